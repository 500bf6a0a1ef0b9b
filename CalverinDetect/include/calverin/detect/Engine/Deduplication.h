#pragma once
// Duplicate removal: by place for findings on a page image, by value for plain text.
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/OCRResult.h>

namespace calverin::detect {

class Deduplication {
public:
  Deduplication() = delete;

  static std::vector<DetectionResult> deduplicate(const std::vector<DetectionResult>& results);
  static std::vector<DetectionResult> deduplicateByValue(const std::vector<DetectionResult>& results);
  // 0, 1 or 2: how much the finding's kind and detector vouch for it.
  static int evidence(const DetectionResult& result);

  // One finding per value: where findings of different categories share characters of one line,
  // the value validated by a checksum or a stricter format keeps its category; the weaker findings
  // inside it or across part of it go, and the kept finding widens to the union of the ranges (and
  // takes the stronger tier of the two), so nothing that was marked becomes unmarked. A finding
  // that also stands somewhere it overlaps nothing stronger stays. A piece of a longer finding of
  // its own category goes too. Findings that cannot be placed in one block's text are untouched.
  static std::vector<DetectionResult> resolveOverlaps(const std::vector<DetectionResult>& results,
                                                      const OCRResult& ocr);
  // How strict the written form of a category is (0: not compared with others).
  static int specificity(PIICategory category);
};

}  // namespace calverin::detect
