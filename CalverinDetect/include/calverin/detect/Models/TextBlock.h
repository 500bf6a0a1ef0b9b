#pragma once
// One block (normally one line) of recognised text. Fixed at creation.
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include <calverin/detect/Models/Rect.h>

namespace calverin::detect {

class TextBlock {
public:
  TextBlock(std::string text, std::string normalisedText, std::vector<std::string> alternativeCandidates,
            bool hasSecondaryReading, std::vector<std::string> assumedReadings, Rect bounds, float confidence,
            int quarterTurns = 0);

  const std::string& text() const noexcept { return text_; }
  // `text` after script normalisation and homoglyph folding; as many characters as `text`.
  const std::string& normalisedText() const noexcept { return normalisedText_; }
  // Other readings, normalised; the first is the second pass's when hasSecondaryReading.
  const std::vector<std::string>& alternativeCandidates() const noexcept { return alternativeCandidates_; }
  bool hasSecondaryReading() const noexcept { return hasSecondaryReading_; }
  // Readings that assume right-to-left digit order.
  const std::vector<std::string>& assumedReadings() const noexcept { return assumedReadings_; }
  const Rect& bounds() const noexcept { return bounds_; }
  float confidence() const noexcept { return confidence_; }
  // Which way the block's text runs on the page (TextDirection): 0 upright.
  int quarterTurns() const noexcept { return quarterTurns_; }

  // UTF-16 forms, made once (the pattern searches work on these).
  const icu::UnicodeString& text16() const noexcept { return text16_; }
  const icu::UnicodeString& normalisedText16() const noexcept { return normalised16_; }
  int32_t textCharacterCount() const noexcept { return textChars_; }

private:
  std::string text_;
  std::string normalisedText_;
  std::vector<std::string> alternativeCandidates_;
  bool hasSecondaryReading_;
  std::vector<std::string> assumedReadings_;
  Rect bounds_;
  float confidence_;
  int quarterTurns_ = 0;
  icu::UnicodeString text16_;
  icu::UnicodeString normalised16_;
  int32_t textChars_ = 0;
};

}  // namespace calverin::detect
