/*
 * Turns the raw bytes of PDF text strings and dates into UTF-8 text and UTC instants.
 * TextString::decode picks the encoding from the leading marker bytes and otherwise maps each byte
 * through a 256-entry table; damaged input becomes U+FFFD and raises the repaired flag instead of
 * failing. PDFDate::parse takes the opposite line and returns nullopt for input outside its
 * grammar. The two share no mutable state, and the table is built at compile time.
 */
#include "calverin/pdfsyntax/TextString.h"

#include <array>

#include "calverin/platform/Text.h"

namespace calverin::pdf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Indexed by byte value. Zero marks a byte with no character, such as 0x7F, 0x9F or 0xAD, so
// scalar and byteFor must treat 0 as "unassigned" and never as U+0000.
constexpr std::array<char32_t, 256> kDocEncoding = [] {
  std::array<char32_t, 256> t{};
  t[0x09] = 0x09;
  t[0x0A] = 0x0A;
  t[0x0D] = 0x0D;
  for (char32_t c = 0x20; c <= 0x7E; ++c) t[c] = c;
  for (char32_t c = 0xA1; c <= 0xAC; ++c) t[c] = c;
  for (char32_t c = 0xAE; c <= 0xFF; ++c) t[c] = c;
  constexpr char32_t low[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  for (int i = 0; i < 8; ++i) t[0x18 + i] = low[i];
  constexpr char32_t high[] = {0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
                               0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
                               0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E};
  for (int i = 0; i < 31; ++i) t[0x80 + i] = high[i];
  t[0xA0] = 0x20AC;
  return t;
}();

// Works in two passes: code units become scalars first, then language escapes are cut from the
// scalars, so an escape is recognised by its decoded value whatever the byte order. The flag
// repaired is only ever raised here, never cleared.
std::string decodeUTF16(ByteSpan b, bool bigEndian, bool& repaired) {
  std::u32string scalars;
  const std::size_t units = b.size() / 2;
  auto unitAt = [&](std::size_t i) -> char16_t {
    const std::uint8_t x = b[2 * i], y = b[2 * i + 1];
    return bigEndian ? static_cast<char16_t>(x << 8 | y) : static_cast<char16_t>(y << 8 | x);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = unitAt(i);
    // A high surrogate needs a low one right after it. D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600, and the extra ++i steps over the second unit.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const char16_t v = unitAt(i + 1);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        scalars.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
        ++i;
        continue;
      }
    }
    // An unpaired surrogate costs one replacement and one unit, so the unit after it is still
    // decoded on its own.
    if (u >= 0xD800 && u <= 0xDFFF) {
      scalars.push_back(kReplacement);
      repaired = true;
      continue;
    }
    scalars.push_back(u);
  }
  // The integer division above leaves an odd last byte out of units; it shows up as one
  // replacement.
  if (b.size() % 2 != 0) {
    scalars.push_back(kReplacement);
    repaired = true;
  }
  // Language escapes: everything from one ESC up to and including the next is dropped.
  std::string out;
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    if (scalars[i] == 0x1B) {
      std::size_t close = i + 1;
      while (close < scalars.size() && scalars[close] != 0x1B) ++close;
      // A closed escape disappears without counting as a repair: ESC e n ESC H i gives "Hi". An
      // ESC with no partner is replaced alone and the text after it is kept.
      if (close < scalars.size()) {
        i = close;
        continue;
      }
      platform::text::appendUtf8(out, kReplacement);
      repaired = true;
      continue;
    }
    platform::text::appendUtf8(out, scalars[i]);
  }
  return out;
}

}  // namespace

std::optional<char32_t> PDFDocEncoding::scalar(std::uint8_t byte) noexcept {
  const char32_t c = kDocEncoding[byte];
  if (c == 0) return std::nullopt;
  return c;
}

std::optional<std::uint8_t> PDFDocEncoding::byteFor(char32_t scalar) noexcept {
  // Linear search from byte 0, so the lowest byte wins if a scalar appears twice. Scalar 0 is
  // refused because it would match the unassigned slots.
  for (int b = 0; b < 256; ++b) {
    if (kDocEncoding[static_cast<std::size_t>(b)] == scalar && scalar != 0) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

TextString::Decoded TextString::decode(ByteSpan b) {
  Decoded d;
  // The markers must be tested before the table is used, since 0xFE, 0xFF and 0xEF are also
  // ordinary letters in it. Empty input reaches the last branch and gives empty text with no
  // repair.
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    d.text = decodeUTF16(b.subspan(2), true, d.repaired);
  } else if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    d.text = platform::text::repairedUtf8(b.subspan(3), &d.repaired);
  } else if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    d.text = decodeUTF16(b.subspan(2), false, d.repaired);
    d.repaired = true;  // not a form PDF allows for text strings
  } else {
    for (std::uint8_t byte : b) {
      auto c = PDFDocEncoding::scalar(byte);
      if (!c) d.repaired = true;
      platform::text::appendUtf8(d.text, c.value_or(kReplacement));
    }
  }
  return d;
}

namespace {

// Days since 1970-01-01 of a Gregorian date.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) noexcept {
  // Counts years from March, so the leap day falls at the end of a year. 2024-03-01 has era 5, yoe
  // 24, doy 0 and doe 8766, giving 730485 + 8766 - 719468 = 19783.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool isLeap(int y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

}  // namespace

// The four year digits are required and each later field is optional, but fields can only be left
// off from the end. What follows the last full pair must be a zone, so the stray digit in
// "2024031" is rejected as a bad marker.
std::optional<PDFDate::Parsed> PDFDate::parse(ByteSpan b) {
  std::size_t i = 0;
  if (b.size() >= 2 && b[0] == 'D' && b[1] == ':') i = 2;
  auto twoDigits = [&](int& out) {
    // Moves i only on success, so a failed attempt leaves the position for the zone check.
    if (i + 2 > b.size() || b[i] < '0' || b[i] > '9' || b[i + 1] < '0' || b[i + 1] > '9') return false;
    out = (b[i] - '0') * 10 + (b[i + 1] - '0');
    i += 2;
    return true;
  };
  int century = 0, yy = 0;
  if (!twoDigits(century) || !twoDigits(yy)) return std::nullopt;
  const int year = century * 100 + yy;
  int fields[5] = {1, 1, 0, 0, 0};  // month, day, hour, minute, second
  for (int& f : fields) {
    if (!twoDigits(f)) break;
  }
  const int month = fields[0], day = fields[1], hour = fields[2], minute = fields[3], second = fields[4];
  if (month < 1 || month > 12) return std::nullopt;
  static constexpr int kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int monthLength = month == 2 && isLeap(year) ? 29 : kLengths[month - 1];
  if (day < 1 || day > monthLength || hour > 23 || minute > 59 || second > 59) return std::nullopt;

  Parsed result;
  std::int64_t offset = 0;
  if (i < b.size()) {
    const std::uint8_t marker = b[i++];
    if (marker != 'Z' && marker != '+' && marker != '-') return std::nullopt;
    result.hadZone = true;
    int hours = 0, minutes = 0;
    // The apostrophes and the minutes are optional, and a bare sign counts as offset zero. Digits
    // after Z are consumed but do not shift the time.
    if (twoDigits(hours)) {
      if (i < b.size() && b[i] == '\'') ++i;
      if (twoDigits(minutes)) {
        if (i < b.size() && b[i] == '\'') ++i;
      }
      if (marker != 'Z') {
        if (hours > 23 || minutes > 59) return std::nullopt;
        offset = hours * 3600 + minutes * 60;
        if (marker == '-') offset = -offset;
      }
    }
    if (i != b.size()) return std::nullopt;
  }
  // The offset is local time minus UTC, so it is subtracted: 12:00 with +01'30' is 10:30 UTC.
  // Without a zone the fields are taken as UTC, and hadZone lets the caller tell the difference.
  const std::int64_t seconds = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                               hour * 3600 + minute * 60 + second - offset;
  result.date = std::chrono::sys_seconds(std::chrono::seconds(seconds));
  return result;
}

}  // namespace calverin::pdf
