/*
 * Builds a text block and derives its UTF-16 forms and character count once, reusing the first
 * form when normalising changed nothing. Quarter turns wrap to 0 to 3, so -1 becomes 3. Derived
 * members read text_, not the moved-from parameter, so text_ must be declared before them.
 */
#include "calverin/detect/Models/TextBlock.h"

#include "Normalization/TextSupport.h"

namespace calverin::detect {

TextBlock::TextBlock(std::string text, std::string normalisedText, std::vector<std::string> alternativeCandidates,
                     bool hasSecondaryReading, std::vector<std::string> assumedReadings, Rect bounds, float confidence,
                     int quarterTurns)
    : text_(std::move(text)),
      normalisedText_(std::move(normalisedText)),
      alternativeCandidates_(std::move(alternativeCandidates)),
      hasSecondaryReading_(hasSecondaryReading),
      assumedReadings_(std::move(assumedReadings)),
      bounds_(bounds.standardized()),
      confidence_(confidence),
      quarterTurns_(((quarterTurns % 4) + 4) % 4),
      text16_(text::u16(text_)),
      normalised16_(normalisedText_ == text_ ? text16_ : text::u16(normalisedText_)),
      textChars_(text::characterCount(text16_)) {}

}  // namespace calverin::detect
