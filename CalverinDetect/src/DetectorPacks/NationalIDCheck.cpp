/*
 * Decides whether a text satisfies the length, date and checksum rules of many national, tax,
 * health and bank numbers. Formats made of digits go through digits(), which drops separators and
 * letters, while those with meaningful letters work on upper-cased code points. Each checker
 * settles the length first, because the helpers two() and weighted() index without bounds checks.
 * After that come range or date tests and a comparison with the check digits. The lookup tables
 * are constant, so the checkers don't depend on each other or on call order.
 */
#include "calverin/detect/DetectorPacks/NationalIDCheck.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace calverin::detect::NationalIDCheck {
namespace {

// Whole-number value of a code point (decimal digits of every script), if it has one.
std::optional<int> wholeValue(UChar32 c) {
  const double v = u_getNumericValue(c);
  // Fractions such as ½ have no whole value and are dropped, but a single character like the Roman
  // numeral Ⅹ yields 10. Values taken from here can therefore exceed 9.
  if (v == U_NO_NUMERIC_VALUE || v < 0 || v != std::floor(v) || v > 1e6) return std::nullopt;
  return static_cast<int>(v);
}

std::vector<UChar32> codePoints(std::string_view text, bool upper) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Upper-casing can lengthen a text (ß becomes SS), so callers must measure the length on the
  // result.
  if (upper) s.toUpper();
  std::vector<UChar32> out;
  out.reserve(static_cast<size_t>(s.length()));
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    out.push_back(c);
    // A character outside the basic plane takes two UTF-16 units, and stepping by one would read
    // its second half again.
    i += U16_LENGTH(c);
  }
  return out;
}

// Positions count from 1, as in weighted(): two(d, 3, 4) reads d[2] and d[3]. The caller must have
// checked the size.
int two(const std::vector<int>& d, size_t a, size_t b) { return 10 * d[a - 1] + d[b - 1]; }

// Σ w_k · d_(from+k−1), positions 1-based.
long weighted(const std::vector<int>& d, std::initializer_list<int> weights, size_t from = 1) {
  long s = 0;
  size_t i = from - 1;
  // The number of weights decides how many digits are read, so a shorter list leaves the trailing
  // check digits out of the sum.
  for (int w : weights) s += static_cast<long>(w) * d[i++];
  return s;
}

bool isAsciiDigit(UChar32 c) { return c >= '0' && c <= '9'; }
bool isAsciiUpper(UChar32 c) { return c >= 'A' && c <= 'Z'; }

// Removes this one character only; any other separator stays and makes the caller's length or
// digit test fail.
std::vector<UChar32> without(std::vector<UChar32> chars, UChar32 removed) {
  std::erase(chars, removed);
  return chars;
}

// Reads ASCII digits only; a sign or any other character is not a number.
std::optional<int64_t> decimalNumber(const std::vector<UChar32>& chars, size_t from, size_t count) {
  // Eighteen digits stay below the int64_t limit of about 9.2e18, so the loop can't overflow.
  if (from + count > chars.size() || count == 0 || count > 18) return std::nullopt;
  int64_t n = 0;
  for (size_t i = from; i < from + count; ++i) {
    if (!isAsciiDigit(chars[i])) return std::nullopt;
    n = n * 10 + (chars[i] - '0');
  }
  return n;
}

// Multiplication table of the ten-element dihedral group. It is not symmetric (row 1, column 5 is
// 6, but row 5, column 1 is 9), so the running value must stay the row index.
constexpr std::array<std::array<int, 10>, 10> verhoeffD{{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                                                         {1, 2, 3, 4, 0, 6, 7, 8, 9, 5},
                                                         {2, 3, 4, 0, 1, 7, 8, 9, 5, 6},
                                                         {3, 4, 0, 1, 2, 8, 9, 5, 6, 7},
                                                         {4, 0, 1, 2, 3, 9, 5, 6, 7, 8},
                                                         {5, 9, 8, 7, 6, 0, 4, 3, 2, 1},
                                                         {6, 5, 9, 8, 7, 1, 0, 4, 3, 2},
                                                         {7, 6, 5, 9, 8, 2, 1, 0, 4, 3},
                                                         {8, 7, 6, 5, 9, 3, 2, 1, 0, 4},
                                                         {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}}};
// The row is the position from the right modulo 8; row 0 changes nothing, so the check digit
// enters as it is.
constexpr std::array<std::array<int, 10>, 8> verhoeffP{{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                                                        {1, 5, 7, 6, 2, 8, 3, 0, 9, 4},
                                                        {5, 8, 0, 3, 7, 9, 6, 1, 4, 2},
                                                        {8, 9, 1, 6, 0, 4, 3, 5, 2, 7},
                                                        {9, 4, 5, 3, 1, 2, 6, 8, 7, 0},
                                                        {4, 2, 8, 6, 5, 7, 3, 9, 0, 1},
                                                        {2, 7, 9, 3, 8, 0, 6, 4, 1, 5},
                                                        {7, 0, 4, 6, 9, 1, 3, 2, 5, 8}}};

// Values for the odd positions in italy(), built once. Digits 0 to 9 score the same as the letters
// A to J.
const std::map<UChar32, int>& oddValues() {
  static const std::map<UChar32, int> table = [] {
    std::map<UChar32, int> m;
    const int digitValues[10] = {1, 0, 5, 7, 9, 13, 15, 17, 19, 21};
    for (int i = 0; i < 10; ++i) m['0' + i] = digitValues[i];
    const int letterValues[26] = {1,  0,  5, 7, 9, 13, 15, 17, 19, 21, 2,  4,  18,
                                  20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};
    for (int i = 0; i < 26; ++i) m['A' + i] = letterValues[i];
    return m;
  }();
  return table;
}

constexpr std::u16string_view mbiLetters = u"ACDEFGHJKMNPQRTUVWXY";
constexpr std::u16string_view nhiLetters = u"ABCDEFGHJKLMNPQRSTUVWXYZ";

bool inSet(std::u16string_view set, UChar32 c) {
  // Without the range test the cast would cut U+10041 down to 0x41 and take it for A.
  return c < 0x10000 && set.find(static_cast<char16_t>(c)) != std::u16string_view::npos;
}

}  // namespace

// Characters without a whole value are skipped, not refused, so "12-34" and "12a34" both give 1,
// 2, 3, 4.
std::vector<int> digits(std::string_view text) {
  std::vector<int> out;
  for (UChar32 c : codePoints(text, false)) {
    if (auto v = wholeValue(c)) out.push_back(*v);
  }
  return out;
}

bool isDate(int year, int month, int day) noexcept {
  // The month has to be checked before it indexes the length table.
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr std::array<int, 12> lengths{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2000 is a leap year and 1900 is not. Callers that don't know the century pass 2000, which lets
  // 29 February through.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int last = (month == 2 && leap) ? 29 : lengths[static_cast<size_t>(month - 1)];
  return day <= last;
}

// Counts from the right, so the check digit itself is never doubled. 18 gives 8 + 2 = 10 and
// passes. An empty list sums to 0 and passes too, so callers must fix the length.
bool luhn(const std::vector<int>& values) noexcept {
  long total = 0;
  bool doubled = false;
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    const int v = *it;
    // Subtracting 9 equals adding the two digits of the double: 7 becomes 14, then 5.
    total += doubled ? (v < 5 ? 2 * v : 2 * v - 9) : v;
    doubled = !doubled;
  }
  return total % 10 == 0;
}

// Runs from the check digit leftwards and must end at 0. For 2363 the running value goes 3, 1, 4,
// 0.
bool verhoeff(const std::vector<int>& values) noexcept {
  int c = 0;
  size_t i = 0;
  for (auto it = values.rbegin(); it != values.rend(); ++it, ++i) {
    const int n = *it;
    // Values come from wholeValue(), so one above 9 would index past the tables.
    if (n < 0 || n > 9) return false;
    c = verhoeffD[static_cast<size_t>(c)][static_cast<size_t>(verhoeffP[i % 8][static_cast<size_t>(n)])];
  }
  return c == 0;
}

bool netherlands(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 9) return false;
  // The last digit has weight -1. 111222333 gives 69 - 3 = 66, a multiple of 11; the test for 0
  // below turns away nine zeros.
  const long s = weighted(d, {9, 8, 7, 6, 5, 4, 3, 2}) - d[8];
  return s % 11 == 0 && s != 0;
}

bool poland(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 11) return false;
  const int mm = two(d, 3, 4);
  if (mm <= 0) return false;
  int century;
  // The century is folded into the month in steps of 20. Subtracting 1 first keeps month 20 in the
  // lower band, and 32 lands in band 20, meaning December of a 2000s year.
  switch ((mm - 1) / 20 * 20) {
    case 0:
      century = 1900;
      break;
    case 20:
      century = 2000;
      break;
    case 40:
      century = 2100;
      break;
    case 60:
      century = 2200;
      break;
    case 80:
      century = 1800;
      break;
    default:
      return false;
  }
  const int month = (mm - 1) % 20 + 1;
  if (!isDate(century + two(d, 1, 2), month, two(d, 5, 6))) return false;
  const long s = weighted(d, {1, 3, 7, 9, 1, 3, 7, 9, 1, 3});
  // The outer % 10 turns 10 into 0. For 44051401359 the sum is 101, so the last digit must be 9.
  return (10 - s % 10) % 10 == d[10];
}

bool sweden(std::string_view text) noexcept {
  auto d = digits(text);
  // The twelve-digit form starts with the century, which the Luhn sum does not cover.
  if (d.size() == 12) d.erase(d.begin(), d.begin() + 2);
  if (d.size() != 10) return false;
  int day = two(d, 5, 6);
  // A day raised by 60 is accepted, so 63 is read as the 3rd.
  if (day > 60) day -= 60;
  if (!isDate(2000, two(d, 3, 4), day)) return false;
  return luhn(d);
}

bool norway(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 11) return false;
  int day = two(d, 1, 2), month = two(d, 3, 4);
  if (day > 40) day -= 40;
  if (month > 40) month -= 40;
  if (!isDate(2000, month, day)) return false;
  auto check = [&](std::initializer_list<int> w) {
    const long r = weighted(d, w) % 11;
    // A remainder of 1 gives 10, which no single digit equals, so such numbers fail.
    return r == 0 ? 0L : 11 - r;
  };
  // The second sum has ten weights because it also covers the first check digit.
  return check({3, 7, 6, 1, 8, 9, 4, 5, 2}) == d[9] && check({5, 4, 3, 2, 7, 6, 5, 4, 3, 2}) == d[10];
}

bool brazil(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 11) return false;
  // Eleven equal digits satisfy both sums below (all ones: 54 * 10 % 11 = 1), so they need their
  // own test.
  if (std::all_of(d.begin(), d.end(), [&](int v) { return v == d[0]; })) return false;
  const long s1 = weighted(d, {10, 9, 8, 7, 6, 5, 4, 3, 2});
  if ((s1 * 10) % 11 % 10 != d[9]) return false;
  const long s2 = weighted(d, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
  return (s2 * 10) % 11 % 10 == d[10];
}

bool turkey(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 11 || d[0] == 0) return false;
  const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
  const int even = d[1] + d[3] + d[5] + d[7];
  // The difference can be negative, and % keeps the sign: -29 gives -9, then 1 after adding 10.
  const int c10 = ((7 * odd - even) % 10 + 10) % 10;
  if (c10 != d[9]) return false;
  int sum = 0;
  for (size_t i = 0; i < 10; ++i) sum += d[i];
  return sum % 10 == d[10];
}

bool romania(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 13) return false;
  int century;
  // The first digit selects the century; 7, 8 and 9 are read as 1900s.
  switch (d[0]) {
    case 1:
    case 2:
    case 7:
    case 8:
    case 9:
      century = 1900;
      break;
    case 3:
    case 4:
      century = 1800;
      break;
    case 5:
    case 6:
      century = 2000;
      break;
    default:
      return false;
  }
  if (!isDate(century + two(d, 2, 3), two(d, 4, 5), two(d, 6, 7))) return false;
  const int county = two(d, 8, 9);
  if (county < 1 || county > 52) return false;
  const long r = weighted(d, {2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9}) % 11;
  // A remainder of 10 doesn't fit in one digit and is written as 1.
  return (r == 10 ? 1 : r) == d[12];
}

bool czechia(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 10) return false;
  const int mm = two(d, 3, 4);
  std::optional<int> month;
  // The offsets give the separate ranges 1-12, 21-32, 51-62 and 71-82, so at most one fits: 73 is
  // March.
  for (int offset : {0, 20, 50, 70}) {
    if (mm - offset >= 1 && mm - offset <= 12) {
      month = mm - offset;
      break;
    }
  }
  if (!month || !isDate(2000, *month, two(d, 5, 6))) return false;
  long n = 0;
  for (size_t i = 0; i < 9; ++i) n = n * 10 + d[i];
  // The whole ten-digit number must divide by 11; the exception is a first part with remainder 10,
  // whose last digit is written as 0.
  return (10 * n + d[9]) % 11 == 0 || (n % 11 == 10 && d[9] == 0);
}

bool russiaSNILS(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 11) return false;
  const long s = weighted(d, {9, 8, 7, 6, 5, 4, 3, 2, 1});
  long control;
  // Sums below 100 are the control number themselves: 112-233-445 gives 95. Above 101 the
  // remainder is used, and 201 leaves 100, which becomes 0.
  if (s < 100)
    control = s;
  else if (s == 100 || s == 101)
    control = 0;
  else {
    control = s % 101;
    if (control == 100) control = 0;
  }
  return control == two(d, 10, 11);
}

bool russiaINN(std::string_view text) noexcept {
  const auto d = digits(text);
  // Reads d only when called, so the size tests below must come before each use. The second check
  // digit of the long form covers the first one.
  auto c = [&](std::initializer_list<int> w) { return weighted(d, w) % 11 % 10; };
  if (d.size() == 10) return c({2, 4, 10, 3, 5, 9, 4, 6, 8}) == d[9];
  if (d.size() == 12)
    return c({7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == d[10] && c({3, 7, 2, 4, 10, 3, 5, 9, 4, 6, 8}) == d[11];
  return false;
}

bool korea(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 13) return false;
  // No checksum is tested here, only the seventh digit's range and the birth date.
  if (d[6] < 1 || d[6] > 8) return false;
  return isDate(2000, two(d, 3, 4), two(d, 5, 6));
}

bool japan(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 12) return false;
  const long r = weighted(d, {6, 5, 4, 3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  // Remainders 0 and 1 both map to check digit 0.
  return (r < 2 ? 0 : 11 - r) == d[11];
}

bool thailand(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 13 || d[0] == 0) return false;
  const long s = weighted(d, {13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2});
  // Results 10 and 11 shrink to 0 and 1. For 1234567890121 the sum is 352, the remainder 0, and
  // the check digit 1.
  return (11 - s % 11) % 10 == d[12];
}

bool indonesia(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 16) return false;
  const int province = two(d, 1, 2);
  if (province < 11 || province > 94) return false;
  int day = two(d, 7, 8);
  // A day raised by 40 is brought back, so 57 counts as the 17th.
  if (day > 40) day -= 40;
  return isDate(2000, two(d, 9, 10), day);
}

bool belgium(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 11) return false;
  const int serial = 100 * d[6] + 10 * d[7] + d[8];
  if (serial < 1 || serial > 998) return false;
  const int mm = two(d, 3, 4);
  std::optional<int> month;
  for (int offset : {0, 20, 40}) {
    // Zero is allowed here, unlike in czechia(): month 0, 20 or 40 means no date, and the date
    // test is then skipped.
    if (mm - offset >= 0 && mm - offset <= 12) {
      month = mm - offset;
      break;
    }
  }
  if (!month) return false;
  long n = 0;
  for (size_t i = 0; i < 9; ++i) n = n * 10 + d[i];
  const int check = two(d, 10, 11), yy = two(d, 1, 2), dd = two(d, 5, 6);
  // For 850730033 the remainder is 69, so the check is 28. If the check fits but the 1900s date
  // doesn't exist, control falls through to the 2000s reading.
  if (97 - n % 97 == check) {
    if (*month == 0 || isDate(1900 + yy, *month, dd)) return true;
  }
  // For births from 2000 on, a 2 is put before the nine digits ahead of the division.
  if (97 - (2'000'000'000L + n) % 97 != check) return false;
  return *month == 0 || isDate(2000 + yy, *month, dd);
}

bool belgiumEnterprise(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 10 || d[0] > 1) return false;
  long n = 0;
  for (size_t i = 0; i < 8; ++i) n = n * 10 + d[i];
  // The check runs from 1 to 97 and is never 0: 01234567 leaves 48, giving 49.
  return 97 - n % 97 == two(d, 9, 10);
}

bool abaRouting(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 9) return false;
  // Nine zeros sum to 0 and would pass the test below.
  if (std::all_of(d.begin(), d.end(), [](int v) { return v == 0; })) return false;
  const int s = 3 * (d[0] + d[3] + d[6]) + 7 * (d[1] + d[4] + d[7]) + (d[2] + d[5] + d[8]);
  return s % 10 == 0;
}

bool australiaTFN(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 9) return false;
  // The ninth weight covers the check digit, so the sum itself must divide by 11: 123456782 gives
  // 253 = 11 * 23.
  return weighted(d, {1, 4, 3, 7, 5, 8, 6, 9, 10}) % 11 == 0;
}

bool australiaMedicare(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 10 && d.size() != 11) return false;
  if (d[0] < 2 || d[0] > 6 || d[9] == 0) return false;
  // The ninth digit is the check, the tenth must not be 0, and an eleventh is accepted without a
  // test. 2123456701 sums to 170, so its ninth digit is 0.
  return weighted(d, {1, 3, 7, 9, 1, 3, 7, 9}) % 10 == d[8];
}

bool australiaABN(std::string_view text) noexcept {
  auto d = digits(text);
  if (d.size() != 11 || d[0] == 0) return false;
  // The rule weighs the first digit less one; the zero test above keeps it from turning negative.
  d[0] -= 1;
  return weighted(d, {10, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19}) % 89 == 0;
}

bool australiaACN(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 9) return false;
  const long s = weighted(d, {8, 7, 6, 5, 4, 3, 2, 1});
  return (10 - s % 10) % 10 == d[8];
}

bool newZealand(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 8 && d.size() != 9) return false;
  long whole = 0;
  for (int v : d) whole = whole * 10 + v;
  if (whole < 10'000'000 || whole > 150'000'000) return false;
  std::vector<int> base(d.begin(), d.end() - 1);
  // Seven base digits get a leading zero so that both weight lists line up.
  if (base.size() == 7) base.insert(base.begin(), 0);
  long r = weighted(base, {3, 2, 7, 6, 5, 4, 3, 2}) % 11;
  // Remainder 1 would need check digit 10, so a second set of weights is tried; if that gives 1
  // again, the number is not valid.
  if (r == 1) {
    r = weighted(base, {7, 4, 3, 2, 5, 2, 7, 6}) % 11;
    if (r == 1) return false;
  }
  return (r == 0 ? 0 : 11 - r) == d.back();
}

bool unitedKingdomNHS(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 10) return false;
  const long r = weighted(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}) % 11;
  // 943 476 5919 sums to 299 with remainder 2, so the check digit is 9. Remainder 1 gives 10 and
  // never matches.
  return (r == 0 ? 0 : 11 - r) == d[9];
}

bool luxembourg(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 13) return false;
  const int year = 1000 * d[0] + 100 * d[1] + 10 * d[2] + d[3];
  if (!isDate(year, two(d, 5, 6), two(d, 7, 8))) return false;
  std::vector<int> first(d.begin(), d.begin() + 11);
  // The two check digits are independent: each is tested against the same first eleven digits, not
  // against the other.
  std::vector<int> withLuhn = first, withVerhoeff = first;
  withLuhn.push_back(d[11]);
  withVerhoeff.push_back(d[12]);
  return luhn(withLuhn) && verhoeff(withVerhoeff);
}

bool germany(std::string_view text) noexcept {
  const auto d = digits(text);
  if (d.size() != 11 || d[0] == 0) return false;
  std::array<int, 10> counts{};
  for (size_t i = 0; i < 10; ++i) {
    if (d[i] < 0 || d[i] > 9) return false;
    ++counts[static_cast<size_t>(d[i])];
  }
  int repeated = 0;
  for (int c : counts) {
    if (c > 3) return false;
    if (c > 1) ++repeated;
  }
  // Exactly one digit value may repeat among the first ten, two or three times.
  if (repeated != 1) return false;
  int p = 10;
  for (size_t i = 0; i < 10; ++i) {
    const int s = (p + d[i]) % 10;
    // A sum of 0 counts as 10, and 2 * 10 % 11 is 9. This keeps p between 1 and 10.
    p = s == 0 ? 9 : (2 * s) % 11;
  }
  return (p == 1 ? 0 : 11 - p) == d[10];
}

bool spain(std::string_view text) noexcept {
  auto chars = without(codePoints(text, true), '-');
  if (chars.size() != 9) return false;
  // A leading X, Y or Z stands for 0, 1 or 2, so these numbers share the eight-digit calculation.
  if (chars[0] == 'X')
    chars[0] = '0';
  else if (chars[0] == 'Y')
    chars[0] = '1';
  else if (chars[0] == 'Z')
    chars[0] = '2';
  const auto n = decimalNumber(chars, 0, 8);
  if (!n) return false;
  static constexpr std::u16string_view letters = u"TRWAGMYFPDXBNJZSQVHLCKE";
  // 12345678 % 23 is 14, and entry 14 of the string is Z.
  return letters[static_cast<size_t>(*n % 23)] == chars[8];
}

bool italy(std::string_view text) noexcept {
  const auto chars = codePoints(text, true);
  if (chars.size() != 16) return false;
  const auto& odd = oddValues();
  long sum = 0;
  for (size_t pos = 1; pos <= 15; ++pos) {
    const UChar32 c = chars[pos - 1];
    // Positions count from 1. Odd ones use the table; even ones take a digit's own value or a
    // letter's place, with A as 0.
    if (pos % 2 == 1) {
      auto it = odd.find(c);
      if (it == odd.end()) return false;
      sum += it->second;
    } else if (auto v = wholeValue(c)) {
      sum += *v;
    } else if (isAsciiUpper(c)) {
      sum += c - 'A';
    } else {
      return false;
    }
  }
  return static_cast<UChar32>('A' + sum % 26) == chars[15];
}

bool france(std::string_view text) noexcept {
  auto chars = without(codePoints(text, true), ' ');
  if (chars.size() != 15) return false;
  // Department codes 2A and 2B are replaced by 19 and 18 so that the first thirteen characters
  // form a number. A letter anywhere else makes decimalNumber() fail.
  if (chars[5] == '2' && chars[6] == 'A') {
    chars[5] = '1';
    chars[6] = '9';
  } else if (chars[5] == '2' && chars[6] == 'B') {
    chars[5] = '1';
    chars[6] = '8';
  }
  const auto n = decimalNumber(chars, 0, 13);
  const auto key = decimalNumber(chars, 13, 2);
  if (!n || !key) return false;
  return *key == 97 - *n % 97;
}

bool ireland(std::string_view text) noexcept {
  const auto chars = without(codePoints(text, true), ' ');
  if (chars.size() != 8 && chars.size() != 9) return false;
  std::vector<int> d;
  for (size_t i = 0; i < 7; ++i) {
    if (!isAsciiDigit(chars[i])) return false;
    d.push_back(chars[i] - '0');
  }
  if (!u_isalpha(chars[7])) return false;
  if (chars.size() == 9 && !u_isalpha(chars[8])) return false;
  long s = weighted(d, {8, 7, 6, 5, 4, 3, 2});
  // A second letter adds nine times its place in the alphabet, while W adds nothing. 1234567 sums
  // to 112 and needs T; with a final A it is 121 and needs F.
  if (chars.size() == 9 && chars[8] != 'W' && chars[8] < 128) s += 9L * (chars[8] - 64);
  static constexpr std::u16string_view letters = u"WABCDEFGHIJKLMNOPQRSTUV";
  const long index = ((s % 23) + 23) % 23;
  return letters[static_cast<size_t>(index)] == chars[7];
}

bool quebecRAMQ(std::string_view text) noexcept {
  const auto chars = without(codePoints(text, true), ' ');
  if (chars.size() != 12) return false;
  for (size_t i = 0; i < 4; ++i)
    if (!u_isalpha(chars[i])) return false;
  std::vector<int> d;
  for (size_t i = 4; i < 12; ++i) {
    auto v = wholeValue(chars[i]);
    if (!v || *v > 9) return false;
    d.push_back(*v);
  }
  int month = two(d, 3, 4);
  // A month raised by 50 is brought back, so 62 is December. The last two digits take no part in
  // the date.
  if (month > 50) month -= 50;
  return isDate(2000, month, two(d, 5, 6));
}

bool unitedStatesMBI(std::string_view text) noexcept {
  const auto chars = without(codePoints(text, true), '-');
  if (chars.size() != 11) return false;
  static constexpr std::string_view shape = "CAXNAXNAANN";
  for (size_t i = 0; i < 11; ++i) {
    const UChar32 c = chars[i];
    // Stays false unless the character fits its class: C is 1 to 9, N a digit, A a listed letter
    // and X either of the last two.
    bool ok = false;
    switch (shape[i]) {
      case 'C':
        ok = c >= '1' && c <= '9';
        break;
      case 'N':
        ok = isAsciiDigit(c);
        break;
      case 'A':
        ok = inSet(mbiLetters, c);
        break;
      case 'X':
        ok = isAsciiDigit(c) || inSet(mbiLetters, c);
        break;
    }
    if (!ok) return false;
  }
  return true;
}

bool newZealandNHI(std::string_view text) noexcept {
  const auto chars = codePoints(text, true);
  if (chars.size() != 7) return false;
  for (size_t i = 0; i < 3; ++i)
    if (!inSet(nhiLetters, chars[i])) return false;
  if (!isAsciiDigit(chars[3]) || !isAsciiDigit(chars[4])) return false;
  std::vector<int> values;
  for (size_t i = 0; i < 6; ++i) {
    const UChar32 c = chars[i];
    if (inSet(nhiLetters, c))
      values.push_back(static_cast<int>(nhiLetters.find(static_cast<char16_t>(c))) + 1);
    else if (isAsciiDigit(c))
      values.push_back(c - '0');
    else
      return false;
  }
  const long s = weighted(values, {7, 6, 5, 4, 3, 2});
  // The sixth character tells the two layouts apart: a digit here calls for a check digit, a
  // letter for a check letter.
  if (isAsciiDigit(chars[5])) {
    if (!isAsciiDigit(chars[6])) return false;
    // ZZZ0016 sums to 434 with remainder 5, so the check digit is 6. Remainder 0 is refused, and
    // remainder 1 gives 0.
    return s % 11 != 0 && chars[6] - '0' == (11 - s % 11) % 10;
  }
  if (!inSet(nhiLetters, chars[5])) return false;
  return chars[6] == nhiLetters[static_cast<size_t>(22 - s % 23)];
}

}  // namespace calverin::detect::NationalIDCheck
