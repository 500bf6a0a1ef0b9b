/*
 * Builds the table of country packs on first use and defines most of the checks its patterns name.
 * all() hands out one shared table, which build() fills through spec(), so the patterns, keywords
 * and scores are all set in build(). The validators stand apart from that table: they take a text,
 * turn it into code points, test the length before indexing, then test a checksum or the embedded
 * date. They share no changing state, so they can be called directly and in any order.
 */
#include "CharacterClasses.h"
#include "calverin/detect/DetectorPacks/DetectorPack.h"

#include <array>
#include <map>
#include <set>

namespace calverin::detect::CountryPacks {
namespace {

using namespace packs;
using P = PIICategory;

// Fills in the last two PatternSpec arguments, which are the same for the whole table, so the rows
// below list only what differs.
PatternSpec spec(std::string id, P category, std::string pattern, bool normalizeInput, PatternSpec::Validator validate,
                 std::vector<std::string> keywords, double minimum, std::optional<double> contextless) {
  return PatternSpec(std::move(id), category, std::move(pattern), normalizeInput, std::move(validate),
                     std::move(keywords), minimum, contextless, std::nullopt, false);
}

std::vector<DetectorPack> build() {
  std::vector<DetectorPack> packs;
  // The second character keeps the three shapes apart: 1 or 2, a letter, or 8 or 9. The two ARC
  // rows pass nullptr as validator, so they rest on shape alone and carry 0.85 instead of 1.0.
  packs.push_back(
      {"TWDetectorPack",
       {"TW"},
       {spec("tw.rcid", P::twNationalID, R"(\b[A-Z][12]\d{8}\b)", false, validateRCID, {}, 1.0, std::nullopt),
        spec("tw.arc_old", P::twARC, R"(\b[A-Z]{2}[89]\d{7}\b)", false, nullptr, {}, 0.85, std::nullopt),
        spec("tw.arc_new", P::twARC, R"(\b[A-Z][89]\d{8}\b)", false, nullptr, {}, 0.85, std::nullopt)}});
  // The form in parentheses has no closing \b, because after ")" a word boundary would demand a
  // letter or digit right behind it.
  packs.push_back(
      {"HKDetectorPack",
       {"HK", "MO"},
       {spec("hk.hkid_parens", P::hkID, R"([A-Z]{1,2}\d{6}\([\dA]\))", false, validateHKID, {}, 1.0, std::nullopt),
        spec("hk.hkid_bare", P::hkID, R"(\b[A-Z]{1,2}\d{6}[\dA]\b)", false, validateHKID,
             {"hong kong", "hkid", "身份", "身分"}, 0.9, std::nullopt)}});
  // Twelve bare digits are a common shape, so that row adds keywords and a lower score than the
  // dashed form.
  packs.push_back(
      {"MYDetectorPack",
       {"MY", "SG"},
       {spec("my.nric_dashes", P::myNRIC, R"(\b\d{6}-\d{2}-\d{4}\b)", false, validateMYNRIC, {}, 0.85, std::nullopt),
        spec("my.nric_bare", P::myNRIC, R"(\b\d{12}\b)", false, validateMYNRIC,
             {"mykad", "nric", "kad pengenalan", "malaysia", "identification"}, 0.75, std::nullopt)}});
  // The one row with a contextless value, 0.55 beside its 0.9 minimum; the others pass nullopt.
  packs.push_back({"EGDetectorPack",
                   {"EG"},
                   {spec("eg.nid", P::egNationalID, R"(\b[23]\d{13}\b)", true, validateEgyptianNID,
                         {"رقم", "الهوية", "بطاقة", "القومي", "national", "id", "identification", "egypt", "egyptian"},
                         0.9, 0.55)}});
  packs.push_back({"CNDetectorPack",
                   {"CN", "SG", "MY"},
                   {spec("cn.resident_id_18", P::cnResidentID, R"(\b\d{17}[\dXx]\b)", true, validateCNResidentID18, {},
                         1.0, std::nullopt),
                    spec("cn.resident_id_15", P::cnResidentID, R"(\b\d{15}\b)", true, validateCNResidentID15,
                         {"身份证", "居民", "中华人民共和国", "idcard", "identification"}, 0.8, std::nullopt)}});
  return packs;
}

}  // namespace

const std::vector<DetectorPack>& all() {
  // Built during the first call and kept until the program ends, so callers may hold on to the
  // reference.
  static const std::vector<DetectorPack> packs = build();
  return packs;
}

// The letter becomes a two-digit code whose tens count once and units nine times. A123456789: A is
// 10, giving 1, the digits add 129, and 130 ends in 0, so it passes.
bool validateRCID(std::string_view text) {
  // I, O, W and Z break the alphabetical run, so the codes can't be computed from the letter's
  // position.
  static const std::map<UChar32, int> codes = {
      {'A', 10}, {'B', 11}, {'C', 12}, {'D', 13}, {'E', 14}, {'F', 15}, {'G', 16}, {'H', 17}, {'I', 34},
      {'J', 18}, {'K', 19}, {'L', 20}, {'M', 21}, {'N', 22}, {'O', 35}, {'P', 23}, {'Q', 24}, {'R', 25},
      {'S', 26}, {'T', 27}, {'U', 28}, {'V', 29}, {'W', 32}, {'X', 30}, {'Y', 31}, {'Z', 33}};
  static constexpr std::array<int, 9> weights{8, 7, 6, 5, 4, 3, 2, 1, 1};
  const auto chars = codePoints(text, true);
  if (chars.size() != 10) return false;
  const auto it = codes.find(chars[0]);
  if (it == codes.end()) return false;
  std::vector<int> d;
  for (size_t i = 1; i < chars.size(); ++i)
    if (auto v = digitValue(chars[i])) d.push_back(*v);
  // The loop skips characters that are not digits, so a stray letter shows up here as a count
  // below nine.
  if (d.size() != 9) return false;
  int total = it->second / 10 + (it->second % 10) * 9;
  for (size_t i = 0; i < 9; ++i) total += d[i] * weights[i];
  return total % 10 == 0;
}

std::optional<int> hkLetterValue(char32_t c) {
  if (c < U'A' || c > U'Z') return std::nullopt;
  return static_cast<int>(c - U'A') + 10;
}

// Punctuation is dropped first, so A123456(3) is read as eight characters. The weighted sum is
// 36*9 + 10*8 + 77 = 481, and the check digit 3 makes it 484, which is 11*44.
bool validateHKID(std::string_view text) {
  std::vector<UChar32> chars;
  for (UChar32 c : codePoints(text, true))
    if (u_isalpha(c) || isNumberCharacter(c)) chars.push_back(c);
  std::vector<int> values;
  size_t digitsFrom;
  if (chars.size() == 8) {
    auto first = hkLetterValue(static_cast<char32_t>(chars[0]));
    if (!first) return false;
    // A single-letter number gets 36 in the empty first place, so both lengths share the same
    // eight weights.
    values = {36, *first};
    digitsFrom = 1;
  } else if (chars.size() == 9) {
    auto first = hkLetterValue(static_cast<char32_t>(chars[0]));
    auto second = hkLetterValue(static_cast<char32_t>(chars[1]));
    if (!first || !second) return false;
    values = {*first, *second};
    digitsFrom = 2;
  } else {
    return false;
  }
  for (size_t i = digitsFrom; i < digitsFrom + 6; ++i) {
    auto v = digitValue(chars[i]);
    if (!v) return false;
    values.push_back(*v);
  }
  const UChar32 checkChar = chars.back();
  int check = 0;
  if (checkChar == 'A')
    check = 10;
  else if (auto v = digitValue(checkChar))
    check = *v;
  static constexpr std::array<int, 8> weights{9, 8, 7, 6, 5, 4, 3, 2};
  int s = check;
  for (size_t i = 0; i < 8; ++i) s += values[i] * weights[i];
  return s % 11 == 0;
}

// Dashes fall away, leaving the month at offset 2 and the day at offset 4. There is no checksum,
// and the day may run to 31 whatever the month.
bool validateMYNRIC(std::string_view text) {
  const auto chars = numberCharacters(text);
  if (chars.size() != 12) return false;
  const auto month = parseTwo(chars, 2), day = parseTwo(chars, 4);
  return month && day && *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31;
}

bool validateEgyptianNID(std::string_view text) {
  static const std::set<int> governorates = {1,  2,  3,  4,  11, 12, 13, 14, 15, 16, 17, 18, 19, 21,
                                             22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 88};
  const auto chars = numberCharacters(text);
  if (chars.size() != 14) return false;
  const auto century = digitValue(chars[0]);
  if (!century || (*century != 2 && *century != 3)) return false;
  // Offset 0 holds the century digit and 1 to 2 the year, so 29001011234567 gives month 01, day 01
  // and governorate 12.
  const auto month = parseTwo(chars, 3), day = parseTwo(chars, 5), governorate = parseTwo(chars, 7);
  if (!month || !day || !governorate) return false;
  return *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31 && governorates.count(*governorate);
}

bool validateCNResidentID18(std::string_view text) {
  static constexpr std::array<int, 17> weights{7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
  static constexpr std::array<char, 11> checkChars{'1', '0', 'X', '9', '8', '7', '6', '5', '4', '3', '2'};
  // Upper-casing lets a final x match the X in checkChars.
  const auto chars = codePoints(text, true);
  if (chars.size() != 18) return false;
  int s = 0;
  for (size_t i = 0; i < 17; ++i) {
    auto v = digitValue(chars[i]);
    if (!v) return false;
    s += *v * weights[i];
  }
  // For 11010519491231002X the sum is 167, 167 % 11 is 2, and entry 2 is X.
  return chars[17] == static_cast<UChar32>(checkChars[static_cast<size_t>(s % 11)]);
}

bool validateCNResidentID15(std::string_view text) {
  const auto chars = numberCharacters(text);
  if (chars.size() != 15) return false;
  // The year has two digits here, so the month starts at offset 8; this length has no check
  // character to test.
  const auto month = parseTwo(chars, 8), day = parseTwo(chars, 10);
  return month && day && *month >= 1 && *month <= 12 && *day >= 1 && *day <= 31;
}

}  // namespace calverin::detect::CountryPacks
