/*
 * Turns each legal citation found in a block of recognised text into an informational finding with
 * full confidence. The page image is not consulted; without recognised text or with the
 * informational tier switched off the result is empty.
 */
#include "calverin/detect/Detectors/LegalReferenceDetector.h"

#include "Normalization/TextSupport.h"
#include "calverin/detect/Detectors/LegalReferences.h"

namespace calverin::detect {

std::vector<DetectionResult> LegalReferenceDetector::detect(const PageImage&, const OCRResult* ocr,
                                                            const EngineConfiguration& configuration,
                                                            std::stop_token) const {
  std::vector<DetectionResult> out;
  if (ocr == nullptr || !configuration.enabledTiers.contains(DetectionTier::informational)) return out;
  for (size_t i = 0; i < ocr->textBlocks.size(); ++i) {
    const TextBlock& block = ocr->textBlocks[i];
    const icu::UnicodeString& t = block.normalisedText16();
    const auto ranges = LegalReferences::ranges(t);
    if (ranges.empty()) continue;
    const auto bounds = text::graphemeBounds(t);
    for (const auto& r : ranges) {
      Rect box = block.bounds();
      if (ocr->boundsResolver) {
        // Ranges count UTF-16 units while the resolver takes grapheme indices, so start and end
        // round outwards to whole characters. A range beyond the block's own character count keeps
        // the whole block's box.
        const CharRange c{text::charIndexFloor(bounds, r.location), text::charIndexCeil(bounds, r.end())};
        if (c.end <= block.textCharacterCount())
          if (auto tight = ocr->boundsResolver->tightBounds(c, static_cast<int>(i))) box = *tight;
      }
      out.emplace_back(DetectionResult::freshID(), PIICategory::legalReference, box, 1.0f,
                       text::u8(t, r.location, r.end()), id_ + ".legal_reference", std::nullopt);
    }
  }
  return out;
}

}  // namespace calverin::detect
