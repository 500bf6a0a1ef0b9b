/*
 * Builds numbered page labels, draws them into a corner of a page image and stores the stamp's
 * settings as JSON. Labels all come from one function that adds a page offset to the start number,
 * so single labels and ranges share its padding and overflow check. Stamps built from fields are
 * clamped to sensible ranges, but decoded ones are not, so the label code has to cope with any
 * width and with negative numbers.
 */
#include <calverin/kit/Writers/ProductionStamp.h>

#include <nlohmann/json.hpp>

#include "RasterText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <stdexcept>

namespace calverin::kit {

namespace {
// Far more zeros than any page number needs; see label().
constexpr std::size_t maximumPadding = 64;
}  // namespace

// These strings are what the JSON holds. Changing one makes stamps saved with it fail to load as
// an unknown corner.
std::string_view ProductionStamp::rawValue(Corner corner) noexcept {
  switch (corner) {
    case Corner::bottomRight:
      return "bottomRight";
    case Corner::bottomLeft:
      return "bottomLeft";
    case Corner::topRight:
      return "topRight";
    case Corner::topLeft:
      return "topLeft";
  }
  return "bottomRight";
}

std::optional<ProductionStamp::Corner> ProductionStamp::cornerFromRaw(std::string_view raw) noexcept {
  // Searching through rawValue keeps both directions in step. A new corner must be added to this
  // list as well, or it can be saved but not loaded.
  for (Corner c : {Corner::bottomRight, Corner::bottomLeft, Corner::topRight, Corner::topLeft}) {
    if (rawValue(c) == raw) return c;
  }
  return std::nullopt;
}

std::string_view ProductionStamp::title(Corner corner) noexcept {
  switch (corner) {
    case Corner::bottomRight:
      return "Bottom right";
    case Corner::bottomLeft:
      return "Bottom left";
    case Corner::topRight:
      return "Top right";
    case Corner::topLeft:
      return "Top left";
  }
  return "Bottom right";
}

namespace {
// A fixed ASCII set, independent of the locale.
bool isTrimmable(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

ProductionStamp ProductionStamp::fromFields(std::string prefix, std::int64_t start, int digits, Corner corner,
                                            std::string separator, std::optional<std::string> designation) {
  ProductionStamp stamp;
  stamp.prefix = std::move(prefix);
  // Out-of-range numbers are adjusted, not refused: start -5 becomes 0, digits 0 becomes 1 and
  // digits 20 becomes 12.
  stamp.start = std::max<std::int64_t>(start, 0);
  stamp.digits = std::clamp(digits, 1, 12);
  stamp.corner = corner;
  stamp.separator = std::move(separator);
  if (designation) {
    std::string& d = *designation;
    std::size_t b = 0;
    std::size_t e = d.size();
    while (b < e && isTrimmable(d[b])) ++b;
    while (e > b && isTrimmable(d[e - 1])) --e;
    // A designation of nothing but white space is not stored, so draw adds no second line for it.
    if (e > b) stamp.designation = d.substr(b, e - b);
  }
  return stamp;
}

// With prefix "ABC", separator "-", start 1 and 6 digits, offset 41 gives "ABC-000042".
std::string ProductionStamp::label(std::int64_t offset) const {
  // Same result as printf("%0*lld"), without a format string and without the locale.
  std::int64_t number = 0;
  // A number past the 64-bit range is an error, never a wrapped or negative label.
  if (__builtin_add_overflow(start, offset, &number))
    throw std::overflow_error("The Bates number does not fit: choose a smaller start number.");
  char buffer[32];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number < 0 ? -number : number);
  std::string digitsText(buffer, end);
  std::string text;
  if (number < 0) text.push_back('-');
  // A decoded stamp may ask for any width; padding past what any page number needs is a damaged
  // profile asking for gigabytes of zeros, so the padding stops there.
  const std::size_t width = digits > 0 ? std::min<std::size_t>(static_cast<std::size_t>(digits), maximumPadding) : 0;
  // The minus sign counts towards the width, so -5 in 4 digits is "-005". A number longer than the
  // width is never shortened.
  const std::size_t used = digitsText.size() + (number < 0 ? 1 : 0);
  if (used < width) text.append(width - used, '0');
  text += digitsText;
  // Without a prefix the separator is dropped too.
  if (prefix.empty()) return text;
  return prefix + separator + text;
}

std::optional<std::string> ProductionStamp::labelRange(std::int64_t from, std::int64_t count) const {
  if (count < 1) return std::nullopt;
  std::string first = label(from);
  std::int64_t lastOffset = 0;
  // The range includes its first page, hence count - 1: three pages from offset 0 end at offset 2.
  // This checks the offset sum; label checks the sum with the start number.
  if (__builtin_add_overflow(from, count - 1, &lastOffset))
    throw std::overflow_error("The Bates number does not fit: choose a smaller start number.");
  std::string last = label(lastOffset);
  // A single page gives one label instead of "A-A".
  if (first == last) return first;
  return first + "-" + last;
}

std::optional<std::pair<std::string, std::string>> ProductionStamp::firstAndLastLabel(std::int64_t count) const {
  if (count <= 0) return std::nullopt;
  // One page gives the same label twice here, unlike labelRange.
  return std::make_pair(label(0), label(count - 1));
}

platform::Image ProductionStamp::draw(const std::string& text, const platform::Image& page) const {
  // Comes before the page check, so empty text returns even an empty page without an error.
  if (text.empty()) return page;
  if (page.empty()) throw PDFWriterError(PDFWriterError::Kind::rasterUnreadable);
  platform::Image out =
      page.format() == platform::Image::Format::rgbx8 ? page : page.converted(platform::Image::Format::rgbx8);
  const double s = std::min(out.width(), out.height());
  // The text size follows the shorter side, so turning the page does not change it: 1700 by 2200
  // pixels gives 30.6. Below about 334 pixels the minimum of 6 applies.
  double size = s * 0.018;
  if (!(size > 6)) size = 6;
  std::vector<std::string> lines{text};
  if (designation) lines.push_back(*designation);
  const bool left = corner == Corner::bottomLeft || corner == Corner::topLeft;
  const bool bottom = corner == Corner::bottomLeft || corner == Corner::bottomRight;
  drawStampBlock(out, lines, size, left, bottom);
  return out;
}

void to_json(nlohmann::json& json, const ProductionStamp& stamp) {
  json = nlohmann::json::object();
  json["prefix"] = stamp.prefix;
  json["start"] = stamp.start;
  json["digits"] = stamp.digits;
  json["corner"] = std::string(ProductionStamp::rawValue(stamp.corner));
  json["separator"] = stamp.separator;
  // The only optional key: from_json throws if any of the others is absent.
  if (stamp.designation) json["designation"] = *stamp.designation;
}

// Fields are filled as the checks proceed, so after an exception the stamp may be partly
// overwritten.
void from_json(const nlohmann::json& json, ProductionStamp& stamp) {
  stamp.prefix = json.at("prefix").get<std::string>();
  const auto& start = json.at("start");
  const auto& digits = json.at("digits");
  if (!start.is_number_integer() || !digits.is_number_integer()) {
    throw std::invalid_argument("production stamp: start and digits must be integers");
  }
  // A saved stamp is taken as it was written (another version may have saved digits 0 or a
  // negative start); only values that do not fit the fields are refused.
  if (start.is_number_unsigned() && start.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
    throw std::invalid_argument("production stamp: the start number is too large");
  // Each sign is compared in its own 64-bit type before the cast to int; 4294967297 would
  // otherwise typically turn into 1.
  const bool digitsFit = digits.is_number_unsigned()
                             ? digits.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX)
                             : (digits.get<std::int64_t>() >= INT_MIN && digits.get<std::int64_t>() <= INT_MAX);
  if (!digitsFit) throw std::invalid_argument("production stamp: digits must be a whole number of digits");
  stamp.start = start.get<std::int64_t>();
  stamp.digits = static_cast<int>(digits.get<std::int64_t>());
  auto corner = ProductionStamp::cornerFromRaw(json.at("corner").get<std::string>());
  if (!corner) throw std::invalid_argument("production stamp: unknown corner");
  stamp.corner = *corner;
  stamp.separator = json.at("separator").get<std::string>();
  // The target may hold an older designation, which must not survive when the key is absent or
  // null.
  stamp.designation.reset();
  if (auto it = json.find("designation"); it != json.end() && !it->is_null())
    stamp.designation = it->get<std::string>();
}

}  // namespace calverin::kit
