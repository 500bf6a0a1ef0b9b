#pragma once
// Partial keeps: the last digits of a card, account or social security number, or the year of a
// date of birth, left readable in a burnt-in box. The line under the box is read, the kept
// characters located, everything else masked and the crop read again; only when that second
// reading shows exactly the kept characters are the pieces still to fill answered. In every
// other case nothing is answered and the whole box is filled.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <calverin/kit/Records/ApprovedRegion.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/platform/Image.h>
#include <calverin/platform/vision/TextRecognizer.h>

namespace calverin::kit {

struct PartialRedaction {
  struct Keep {
    enum class Kind { lastDigits, year };
    Kind kind = Kind::lastDigits;
    int count = 0;  // lastDigits only
    static Keep lastDigits(int count) { return {Kind::lastDigits, count}; }
    static Keep year() { return {Kind::year, 0}; }
    friend bool operator==(const Keep&, const Keep&) = default;
  };

  // One recognised line of a crop; edges as fractions of the crop's width.
  struct Line {
    std::string text;
    double minX = 0;
    double maxX = 0;
    friend bool operator==(const Line&, const Line&) = default;
  };

  // Half-open ranges of character (grapheme) positions.
  using Range = std::pair<std::size_t, std::size_t>;
  struct Ranges {
    std::vector<Range> hidden;
    Range kept;
    friend bool operator==(const Ranges&, const Ranges&) = default;
  };

  // Margin multipliers tried in turn, in average character widths.
  static constexpr double retryTable[5] = {0, 0.15, -0.15, 0.3, -0.3};

  // By the category's stored text, exactly.
  static std::optional<Keep> keep(std::string_view category);

  // The pieces of `region` still to fill, or none (fill the whole box). Readings run one after
  // another in slots of `scheduler`; a failed first reading is thrown, as is the last failed
  // second reading when no attempt confirmed the keep. Without a recogniser, Tesseract reads.
  static std::optional<std::vector<ApprovedRegion>> split(const ApprovedRegion& region, const Keep& keep,
                                                          const platform::Image& raster,
                                                          const std::vector<std::string>& languages,
                                                          RecognitionScheduler& scheduler,
                                                          const platform::TextRecognizer* recognizer = nullptr);
  // The same with any error turned into none.
  static std::optional<std::vector<ApprovedRegion>> trySplit(
      const ApprovedRegion& region, const Keep& keep, const platform::Image& raster,
      const std::vector<std::string>& languages, RecognitionScheduler& scheduler,
      const platform::TextRecognizer* recognizer = nullptr) noexcept;

  // The line with the most numeric characters (the earlier on a tie), or none.
  static std::optional<Line> recognizeLine(const platform::Image& crop, const std::vector<std::string>& languages,
                                           const platform::TextRecognizer& recognizer);
  static std::optional<Ranges> hiddenRanges(std::string_view text, const Keep& keep);
  // Where each character starts, as a fraction of the line's Helvetica width, then 1.0.
  static std::vector<double> glyphOffsets(std::string_view text);
  // A copy of the region with id "<id>-<index+1>" and the given bounds.
  static ApprovedRegion replacement(const ApprovedRegion& region, int index, const detect::Rect& bounds);
};

}  // namespace calverin::kit
