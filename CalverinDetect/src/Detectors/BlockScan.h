#pragma once
// The block scan shared by the structured-identifier steps: matches in each block's normalised
// text, then the alternative (and, when asked, assumed) readings of blocks without a match.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calverin/detect/Detectors/RegularExpression.h"
#include "calverin/detect/Models/DetectionResult.h"
#include "calverin/detect/Models/OCRResult.h"

namespace calverin::detect::scan {

struct Spec {
  std::string pattern;
  uint32_t options = 0;
  PIICategory category{};
  RegularExpression::Validator validate;  // null accepts every match
  float primaryConfidence = 1.0f;
  float alternativeConfidence = 0.95f;
  std::string detectorID;  // id "." suffix
  bool everyGroup = false;
  const std::vector<std::string>* requireLabel = nullptr;
  bool boundsToWordEnd = false;
  bool acceptsAssumedReadings = false;
  // When not empty: every match holds one of these UTF-16 units, so a text without any of them is
  // not searched (a cheap test before the expression runs over every position).
  std::u16string_view requiredUnits;
};

// Compiles through the ASCII-bounded cache; null when the pattern does not compile.
RegexPtr compiled(const std::string& pattern, uint32_t options = 0);

std::vector<DetectionResult> run(const OCRResult& ocr, const Spec& spec);

// Whether a label stands before a match that starts at UTF-16 offset `matchStart` of `text`,
// read in block `blockIndex` (24 characters; previous block; next block for right-to-left text).
bool isLabelled(const OCRResult& ocr, int blockIndex, const icu::UnicodeString& text, int32_t matchStart,
                const std::vector<std::string>& keywords, int radius = 24);

int countNumbers(const icu::UnicodeString& s);

}  // namespace calverin::detect::scan
