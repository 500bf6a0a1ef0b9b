#pragma once
// Spreads each found value to its other occurrences on the page, and personal names to their
// separate parts.
#include <set>
#include <string>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/OCRResult.h>

namespace calverin::detect {

class ValuePropagator {
public:
  ValuePropagator() = delete;

  // The new findings only, in the order they were made.
  // `wholeForms` are values to spread that no finding holds as written: a value the layout broke
  // over a line end, written on one line. A finding of one line's part of such a value does not
  // spread itself.
  static std::vector<DetectionResult> propagate(const std::vector<DetectionResult>& results, const OCRResult& ocr,
                                                const std::vector<DetectionResult>& wholeForms = {});
  // Character ranges of `value` in `text`, in order, not overlapping.
  static std::vector<CharRange> occurrences(const std::string& value, const std::string& text, bool caseSensitive);
  static const std::set<PIICategory>& propagating();
  // Whether an occurrence is a different word from a value the model found: the value starts with
  // a capital and the occurrence with a small letter ("Building" found, "building" elsewhere).
  // A model's value spreads only as itself, never onto the common word it is spelled like.
  static bool isCommonWordCopy(const std::string& value, const std::string& occurrence);
  // A character range widened over punctuation glued to it ("Meijer" in "Meijer,"), for placing
  // a box: places inside a recognised word are estimates, and one that stops before a comma can
  // cut the last letter. `starts` are the text's character starts in UTF-16 units.
  static CharRange withGluedPunctuation(CharRange range, const icu::UnicodeString& text,
                                        const std::vector<int32_t>& starts);
};

}  // namespace calverin::detect
