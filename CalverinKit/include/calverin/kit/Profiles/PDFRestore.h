#pragma once
// Restores the true values of a pseudonymised PDF from its opened key: every label of the text
// layer the key knows becomes its value, in the text layer and in the picture, where the key's
// original pixels are painted back when it holds them for this very file and the value is
// written into the box otherwise. The result is a new PDF in memory; the input is not changed.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Pipeline/PseudonymKey.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/platform/Image.h>

namespace calverin::kit {

struct PDFRestore {
  PDFRestore() = delete;

  struct Restored {
    WriterBytes data;
    std::int64_t placesRestored = 0;
    std::int64_t placesFromOriginal = 0;
  };

  // Throws the loader's, the rasteriser's and the writer's errors; nothing is returned in part.
  static Restored restore(const std::vector<std::uint8_t>& pdf, const PseudonymKey::Contents& key,
                          const PDFRasteriser& rasteriser);

  // The page with each picture scaled into its rectangle (fractions from the top-left corner,
  // rounded outwards to whole pixels), later ones over earlier ones. Throws PDFWriterError
  // (rasterUnreadable) for a page that cannot be drawn into.
  static platform::Image drawOriginals(const std::vector<std::pair<detect::Rect, platform::Image>>& originals,
                                       const platform::Image& page);

  static std::string hexDigits(const std::array<std::uint8_t, 32>& digest);
};

}  // namespace calverin::kit
