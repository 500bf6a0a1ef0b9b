/*
 * Writes clock times as ISO 8601 text in UTC and reads such text back. parse checks the fixed
 * 19-character date and time, then an optional fraction, then a required zone, and does the date
 * arithmetic only once the whole text is used up. Text it does not accept gives nullopt.
 */
#include "calverin/platform/Iso8601.h"

#include <cstdio>

namespace calverin::platform::iso8601 {

namespace {

using namespace std::chrono;

std::string formatImpl(TimePoint time, bool millis) {
  // floor rounds towards the past, so times before 1970 keep a positive time of day: one
  // millisecond before the epoch is 23:59:59.999 on 1969-12-31.
  const auto ms = floor<milliseconds>(time);
  const auto day = floor<days>(ms);
  const year_month_day ymd{day};
  const hh_mm_ss<milliseconds> tod{ms - day};
  char buffer[48];
  const int year = static_cast<int>(ymd.year());
  if (millis) {
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02ld:%02ld:%02lld.%03lldZ", year,
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<long>(tod.hours().count()), static_cast<long>(tod.minutes().count()),
                  static_cast<long long>(tod.seconds().count()), static_cast<long long>(tod.subseconds().count()));
  } else {
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ", year, static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<long>(tod.hours().count()),
                  static_cast<long>(tod.minutes().count()), static_cast<long long>(tod.seconds().count()));
  }
  return buffer;
}

// Needs exactly count digits, with no sign or space. value may hold a partial number after a
// failure.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::string format(TimePoint time) { return formatImpl(time, false); }
std::string formatWithMilliseconds(TimePoint time) { return formatImpl(time, true); }

std::optional<TimePoint> parse(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // The length test comes before the fixed indexes, which go up to 18.
  if (!digits(text, 0, 4, y) || text.size() < 19 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
      !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, h) || text[13] != ':' ||
      !digits(text, 14, 2, mi) || text[16] != ':' || !digits(text, 17, 2, s)) {
    return std::nullopt;
  }
  std::size_t pos = 19;
  nanoseconds fraction{0};
  if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
    ++pos;
    const std::size_t start = pos;
    long long value = 0;
    int used = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      // Digits beyond nanoseconds are dropped.
      if (used < 9) {
        value = value * 10 + (text[pos] - '0');
        ++used;
      }
      ++pos;
    }
    if (pos == start) return std::nullopt;
    // Scales the fraction to nanoseconds: ".5" gives value 5 with one digit used and is padded to
    // 500000000.
    while (used < 9) {
      value *= 10;
      ++used;
    }
    fraction = nanoseconds{value};
  }
  if (pos >= text.size()) return std::nullopt;  // a zone is required: local time is ambiguous
  minutes offset{0};
  if (text[pos] == 'Z' || text[pos] == 'z') {
    ++pos;
  } else if (text[pos] == '+' || text[pos] == '-') {
    const int sign = text[pos] == '-' ? -1 : 1;
    ++pos;
    int oh = 0, om = 0;
    if (!digits(text, pos, 2, oh)) return std::nullopt;
    pos += 2;
    // The colon is optional, so +02:00 and +0200 both give 120 minutes.
    if (pos < text.size() && text[pos] == ':') ++pos;
    if (!digits(text, pos, 2, om)) return std::nullopt;
    pos += 2;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = minutes{sign * (oh * 60 + om)};
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  // ok() refuses dates that do not exist, such as 2023-02-29.
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  // A leap second (":60") is not representable in system_clock; it is refused rather than shifted.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  // The offset is subtracted because it says how far local time is ahead: 12:00+02:00 is 10:00
  // UTC.
  const auto utc = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s} - offset;
  // The clock counts nanoseconds in 64 bits (about 1678 to 2262): a time outside that span is
  // refused, not wrapped round into some other date.
  constexpr sys_seconds earliest = ceil<seconds>(TimePoint::min()) + seconds{1};
  // The second of margin leaves room for the fraction added below. Comparing in whole seconds
  // comes first because the conversion to clock ticks could overflow.
  constexpr sys_seconds latest = floor<seconds>(TimePoint::max()) - seconds{1};
  if (utc < earliest || utc > latest) return std::nullopt;
  return time_point_cast<TimePoint::duration>(utc) + duration_cast<TimePoint::duration>(fraction);
}

}  // namespace calverin::platform::iso8601
