/*
 * Tries to replace one approved box by smaller boxes that leave a chosen part of the value
 * visible, such as its last four digits. The split reads the line, picks the character ranges to
 * hide, turns them into positions across the page, and then reads the line again with those pieces
 * blanked. Pieces are returned only when that second reading gives exactly the kept text, white
 * space aside. Ranges and offsets count user-perceived characters, so they must come from the same
 * segmentation of the same text.
 */
#include "calverin/kit/Writers/PartialRedaction.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/platform/Text.h>
#include <calverin/platform/vision/ImageOps.h>

#include "RasterText.h"

namespace calverin::kit {

namespace {

// The text cut into user-perceived characters.
std::vector<std::string> characters(std::string_view text) {
  std::vector<std::string> out;
  const icu::UnicodeString utf16 = platform::text::toUtf16(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  // Without a break iterator the list stays empty, and hiddenRanges then finds nothing to split.
  if (U_FAILURE(status) || !it) return out;
  it->setText(utf16);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    out.push_back(platform::text::toUtf8(icu::UnicodeString(utf16, start, end - start)));
  }
  return out;
}

UChar32 firstScalar(const std::string& character) {
  const icu::UnicodeString utf16 = platform::text::toUtf16(character);
  // Empty text yields U+0000, which is neither numeric nor white space.
  return utf16.isEmpty() ? 0 : utf16.char32At(0);
}

bool isNumeric(const std::string& character) {
  // Wider than 0 to 9: digits of other scripts, Roman numeral characters and fractions count too.
  const auto type = u_charType(firstScalar(character));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool isWhiteSpace(const std::string& character) { return u_isUWhiteSpace(firstScalar(character)); }

std::string withoutWhiteSpace(std::string_view text) {
  std::string out;
  for (const auto& c : characters(text)) {
    if (!isWhiteSpace(c)) out += c;
  }
  return out;
}

// A rectangle made whole pixels by widening (floor the origin, ceil the far edges).
platform::PixelBox integral(double x, double y, double width, double height) {
  // The far edge is rounded before the origin is subtracted, so no touched pixel is lost: x 10.4
  // with width 5.2 becomes 10 to 16.
  const double x0 = std::floor(x), y0 = std::floor(y);
  return {x0, y0, std::ceil(x + width) - x0, std::ceil(y + height) - y0};
}

const platform::TextRecognizer& defaultRecognizer() {
  // Built on first use and then shared by every call that brings no recogniser of its own.
  static const std::shared_ptr<const platform::TextRecognizer> recognizer = platform::makeTesseractRecognizer();
  return *recognizer;
}

}  // namespace

// Categories are matched exactly; one without a rule yields no keep.
std::optional<PartialRedaction::Keep> PartialRedaction::keep(std::string_view category) {
  if (category == "ssn" || category == "credit_card" || category == "iban") return Keep::lastDigits(4);
  if (category == "date_of_birth") return Keep::year();
  return std::nullopt;
}

std::optional<PartialRedaction::Line> PartialRedaction::recognizeLine(const platform::Image& crop,
                                                                      const std::vector<std::string>& languages,
                                                                      const platform::TextRecognizer& recognizer) {
  platform::RecognitionRequest request;
  request.languages = languages;
  request.languageCorrection = false;
  request.singleBlock = true;  // a crop around one line, not a page
  const auto result = recognizer.recognize(crop, request);
  std::optional<Line> best;
  std::size_t bestDigits = 0;
  const double width = std::max(1, crop.width());
  for (const auto& line : result.lines) {
    std::string text = line.candidates.empty() ? line.text : line.candidates.front();
    std::size_t digits = 0;
    for (const auto& c : characters(text)) digits += isNumeric(c) ? 1 : 0;
    // The line with the most numeric characters wins, since a crop can catch parts of neighbouring
    // lines. The strict comparison keeps the earlier line on a tie, and the first line is taken
    // even if it has no digits.
    if (!best || digits > bestDigits) {
      // The edges are stored as fractions of the crop width, which split turns back into page
      // positions.
      best = Line{std::move(text), line.box.x / width, line.box.maxX() / width};
      bestDigits = digits;
    }
  }
  return best;
}

// Ranges are half open, first included and second excluded. No result means there is no partial
// form to offer: too few digits, no clear year, or nothing left to hide.
std::optional<PartialRedaction::Ranges> PartialRedaction::hiddenRanges(std::string_view text, const Keep& keep) {
  const auto chars = characters(text);
  const std::size_t n = chars.size();
  if (keep.kind == Keep::Kind::lastDigits) {
    std::vector<std::size_t> numeric;
    for (std::size_t i = 0; i < n; ++i) {
      if (isNumeric(chars[i])) numeric.push_back(i);
    }
    // With no more digits than the count, the whole value would stay visible.
    if (keep.count < 0 || numeric.size() <= static_cast<std::size_t>(keep.count)) return std::nullopt;
    if (keep.count == 0) return std::nullopt;  // nothing would be kept
    // Separators between the kept digits stay with them. In "123-45-6789" the fourth digit from
    // the end is at index 7, so 7 to 11 is kept and 0 to 7 is hidden.
    const Range kept{numeric[numeric.size() - static_cast<std::size_t>(keep.count)], numeric.back() + 1};
    return Ranges{{{0, kept.first}}, kept};
  }
  if (n < 4) return std::nullopt;
  for (std::size_t j = 0; j + 4 <= n; ++j) {
    // The four digits must not be part of a longer run, so "19850312" has no year here, while
    // "12/03/1985" keeps 6 to 10 and hides 0 to 6.
    if (j > 0 && isNumeric(chars[j - 1])) continue;
    if (j + 4 < n && isNumeric(chars[j + 4])) continue;
    bool digits = true;
    for (std::size_t k = j; k < j + 4; ++k) digits = digits && isNumeric(chars[k]);
    if (!digits) continue;
    const std::string start = chars[j] + chars[j + 1];
    if (start != "19" && start != "20") continue;
    Ranges ranges{{}, {j, j + 4}};
    // A side holding only white space gets no piece. A bare "1985" therefore has nothing to hide
    // and gives no result.
    const bool before = std::any_of(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(j),
                                    [](const std::string& c) { return !isWhiteSpace(c); });
    const bool after = std::any_of(chars.begin() + static_cast<std::ptrdiff_t>(j + 4), chars.end(),
                                   [](const std::string& c) { return !isWhiteSpace(c); });
    if (before) ranges.hidden.push_back({0, j});
    if (after) ranges.hidden.push_back({j + 4, n});
    if (ranges.hidden.empty()) return std::nullopt;
    return ranges;
  }
  return std::nullopt;
}

// Entry k is the left edge of character k as a fraction of the text width, and a final 1.0 closes
// the last character. A range end equal to the character count is thus a valid index. The widths
// come from the font of rasterTextWidth, not from the scan, so the positions are estimates, which
// split tries with several margins.
std::vector<double> PartialRedaction::glyphOffsets(std::string_view text) {
  const auto chars = characters(text);
  const double width = rasterTextWidth(std::string(text), 100, false);
  std::vector<double> offsets;
  offsets.reserve(chars.size() + 1);
  std::string prefix;
  for (const auto& c : chars) {
    offsets.push_back(width > 0 ? rasterTextWidth(prefix, 100, false) / width : 0);
    prefix += c;
  }
  offsets.push_back(1.0);
  return offsets;
}

ApprovedRegion PartialRedaction::replacement(const ApprovedRegion& region, int index, const detect::Rect& bounds) {
  ApprovedRegion piece = region;
  // Suffixes start at 1: the pieces of region "r" are "r-1" and "r-2". Everything but id and
  // bounds is copied from the region.
  piece.id = region.id + "-" + std::to_string(index + 1);
  piece.bounds = bounds;
  return piece;
}

std::optional<std::vector<ApprovedRegion>> PartialRedaction::split(const ApprovedRegion& region, const Keep& keep,
                                                                   const platform::Image& raster,
                                                                   const std::vector<std::string>& languages,
                                                                   RecognitionScheduler& scheduler,
                                                                   const platform::TextRecognizer* recognizer) {
  const double W = raster.width(), H = raster.height();
  const detect::Rect B{region.bounds.minX(), region.bounds.minY(), region.bounds.maxX() - region.bounds.minX(),
                       region.bounds.maxY() - region.bounds.minY()};
  // The bounds are page fractions. Non-finite values are refused before they reach the rounding
  // and the integer casts.
  if (!(W > 0 && H > 0) || !std::isfinite(B.x) || !std::isfinite(B.y) || !std::isfinite(B.width) ||
      !std::isfinite(B.height))
    return std::nullopt;

  // The crop: the box widened by 1% of the page on each side and by 40% of its height above and below.
  const double pad = 0.4 * B.height;
  platform::PixelBox crop =
      integral((B.minX() - 0.01) * W, (B.minY() - pad) * H, (B.width + 0.02) * W, (B.height + 2 * pad) * H);
  // The widened box may reach past the page, so it is cut back to the raster; a box wholly outside
  // leaves nothing and ends the split.
  const double left = std::max(0.0, crop.x), top = std::max(0.0, crop.y);
  const double right = std::min(W, crop.maxX()), bottom = std::min(H, crop.maxY());
  if (!(right > left && bottom > top)) return std::nullopt;
  crop = {left, top, right - left, bottom - top};
  platform::Image cut;
  try {
    cut = platform::imageops::cropped(raster, crop).converted(platform::Image::Format::rgbx8);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const platform::TextRecognizer& reader = recognizer ? *recognizer : defaultRecognizer();

  // An exception from this first reading is not caught here, unlike one from the readings in the
  // loop below.
  const auto line = scheduler.run([&] { return recognizeLine(cut, languages, reader); });
  if (!line) return std::nullopt;
  const auto ranges = hiddenRanges(line->text, keep);
  if (!ranges) return std::nullopt;
  const auto chars = characters(line->text);
  std::string keptText;
  for (std::size_t i = ranges->kept.first; i < ranges->kept.second; ++i) keptText += chars[i];
  const auto offsets = glyphOffsets(line->text);
  const std::size_t n = chars.size();
  // Gives the left edge of character k as a page fraction. With W 1000, a crop 400 wide starting
  // at 200, a line from 0.1 to 0.9 and offset 0.5, the result is 0.4.
  auto pos = [&](std::size_t k) {
    return (crop.x + (line->minX + (line->maxX - line->minX) * offsets[k]) * crop.width) / W;
  };
  // The mean character width, also a page fraction, so the margins scale with the size of the
  // print.
  const double average = (pos(n) - pos(0)) / static_cast<double>(std::max<std::size_t>(n, 1));
  const std::string wanted = withoutWhiteSpace(keptText);

  std::exception_ptr lastError;
  for (const double multiplier : retryTable) {
    const double margin = multiplier * average;
    std::vector<detect::Rect> pieces;
    bool usable = true;
    for (const auto& [start, end] : ranges->hidden) {
      double x0 = 0, x1 = 0;
      // Hidden ranges never overlap the kept one, so an end beyond the kept start means the range
      // lies after it. The outer edge of each piece is the edge of the original box; only the edge
      // facing the kept text comes from the estimate and moves with the margin.
      if (end > ranges->kept.first) {  // after the kept part
        x0 = pos(start) - margin;
        x1 = B.maxX();
      } else {
        x0 = B.minX();
        x1 = pos(end) + margin;
      }
      // Written as a negation so that NaN fails too. One empty piece rules out this margin, not
      // the whole split.
      if (!(x1 - x0 > 0)) {
        usable = false;
        break;
      }
      pieces.push_back(detect::Rect{x0, B.minY(), x1 - x0, B.height});
    }
    if (!usable) continue;

    // The pieces are blanked as paper for this reading. The pixels left visible are those of the
    // written page, whose pieces are black; but a black block as tall as the value makes the
    // recogniser misjudge the line (the kept 1 of "1234" reads as a bar, the block as letters), so
    // no keep would ever be confirmed, and a sliver of a hidden digit joined to the block is read
    // into the block's letters. On paper the sliver stands alone and is read.
    platform::Image masked = cut;
    for (const auto& piece : pieces) {
      const auto box = integral(piece.x * W, piece.y * H, piece.width * W, piece.height * H);
      // The cut image starts at the crop's corner, so page pixels are shifted by it.
      masked.fillRect(static_cast<int>(box.x - crop.x), static_cast<int>(box.y - crop.y), static_cast<int>(box.width),
                      static_cast<int>(box.height), 255, 255, 255);
    }
    std::optional<Line> second;
    try {
      second = scheduler.run([&] { return recognizeLine(masked, languages, reader); });
    } catch (const std::exception&) {
      // A failed reading does not end the search. The error is rethrown only if no later margin is
      // confirmed, which lets a caller tell a failed reading from an unconfirmed split.
      lastError = std::current_exception();
      continue;
    }
    if (!second) continue;
    // A missing kept digit or a leftover hidden one both make the texts differ, and the next
    // margin is tried.
    if (withoutWhiteSpace(second->text) == wanted) {
      std::vector<ApprovedRegion> out;
      for (std::size_t i = 0; i < pieces.size(); ++i)
        out.push_back(replacement(region, static_cast<int>(i), pieces[i]));
      return out;
    }
  }
  if (lastError) std::rethrow_exception(lastError);
  return std::nullopt;
}

// Same as split, but any exception also becomes an empty result, so the caller cannot tell the two
// apart.
std::optional<std::vector<ApprovedRegion>> PartialRedaction::trySplit(
    const ApprovedRegion& region, const Keep& keep, const platform::Image& raster,
    const std::vector<std::string>& languages, RecognitionScheduler& scheduler,
    const platform::TextRecognizer* recognizer) noexcept {
  try {
    return split(region, keep, raster, languages, scheduler, recognizer);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace calverin::kit
