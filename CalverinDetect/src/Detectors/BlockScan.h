#pragma once
// The block scan shared by the structured-identifier steps: matches in each block's normalised
// text, then the alternative (and, when asked, assumed) readings of blocks without a match.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "calverin/detect/Normalization/RegularExpression.h"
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
  // When set: a match with this many number groups or more beside it on its line, in a row of
  // many groups (table cells of figures), is a piece of something else, not the value (see
  // groupsBeside).
  int mostGroupsBeside = 0;
};

// Compiles through the ASCII-bounded cache; null when the pattern does not compile.
RegexPtr compiled(const std::string& pattern, uint32_t options = 0);

std::vector<DetectionResult> run(const OCRResult& ocr, const Spec& spec);

// Whether a label stands before a match that starts at UTF-16 offset `matchStart` of `text`,
// read in block `blockIndex` (24 characters; previous block; next block for right-to-left text).
bool isLabelled(const OCRResult& ocr, int blockIndex, const icu::UnicodeString& text, int32_t matchStart,
                const std::vector<std::string>& keywords, int radius = 24);

// Whether block `blockIndex` is a cell of a table column whose header holds one of the keywords:
// read row by row, the column's cells alike in figures and letters stand a row's length apart
// up to the header, which stands above them in their column, and only cells are read between.
bool labelledByColumnHeader(const OCRResult& ocr, int blockIndex, const std::vector<std::string>& keywords,
                            int radius = 24);

int countNumbers(const icu::UnicodeString& s);

// How many groups of figures stand right before and after `match` in `text`, each joined to the
// next by one space or hyphen ("47 036 892 150" holds one group before "036 892 150"; a row of a
// table of figures holds many). A group is a run of letters, digits, commas and full stops that
// holds a digit.
int groupsBeside(const icu::UnicodeString& text, const Utf16Range& match);

// Whether a grouped value's match is cut out of a longer run of figures: a value written in groups
// ends where its number ends, so one group beside it is enough; a value written without separators
// stands beside other figures in tables, so two are needed.
bool cutFromLongerNumber(const icu::UnicodeString& text, const Utf16Range& match);

}  // namespace calverin::detect::scan
