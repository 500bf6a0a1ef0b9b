/*
 * Supplies the packs for licence plates, vehicle identification numbers and IMEIs, with the checks
 * their patterns need. Plates mostly rest on their pattern alone, while a vehicle number goes to
 * one of two checks depending on its first character. The packs are built once, on the first call
 * of all(), and PackRegistry places them after the country and national ones.
 */
#include "CharacterClasses.h"
#include "calverin/detect/DetectorPacks/DetectorPack.h"
#include "calverin/detect/DetectorPacks/NationalIDCheck.h"

#include <array>
#include <map>
#include <set>

namespace calverin::detect {
namespace VehicleIDCheck {

using namespace packs;

// Computes the check digit of a 17-character vehicle number and compares it with the ninth
// character.
bool vinNorthAmerica(std::string_view text) {
  // I, O and Q have no entry, so a number that holds one of them is refused in the loop below.
  static const std::map<UChar32, int> transliteration = {{'A', 1}, {'B', 2}, {'C', 3}, {'D', 4}, {'E', 5}, {'F', 6},
                                                         {'G', 7}, {'H', 8}, {'J', 1}, {'K', 2}, {'L', 3}, {'M', 4},
                                                         {'N', 5}, {'P', 7}, {'R', 9}, {'S', 2}, {'T', 3}, {'U', 4},
                                                         {'V', 5}, {'W', 6}, {'X', 7}, {'Y', 8}, {'Z', 9}};
  // The ninth weight is 0 because that place holds the check digit itself, which must not count
  // towards its own sum.
  static constexpr std::array<int, 17> weights{8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
  const auto chars = codePoints(text, true);
  if (chars.size() != 17) return false;
  // One character repeated can satisfy the sum: seventeen 1s give 89, 89 % 11 is 1, and the ninth
  // character is 1. This line refuses such filler.
  if (std::set<UChar32>(chars.begin(), chars.end()).size() < 2) return false;
  int s = 0;
  for (size_t i = 0; i < 17; ++i) {
    int value;
    if (auto d = digitValue(chars[i])) {
      value = *d;
    } else if (auto it = transliteration.find(chars[i]); it != transliteration.end()) {
      value = it->second;
    } else {
      return false;
    }
    s += value * weights[i];
  }
  // A remainder of 10 does not fit in one digit and is written as X.
  const int r = s % 11;
  const UChar32 expected = r == 10 ? 'X' : static_cast<UChar32>('0' + r);
  return chars[8] == expected;
}

// For numbers whose check digit is not tested. It asks for at least one letter and at least four
// number characters, which turns away seventeen plain digits and long words in capitals.
bool vinShape(std::string_view text) {
  bool letter = false;
  int numbers = 0;
  for (UChar32 c : codePoints(text, false)) {
    if (u_isalpha(c)) letter = true;
    if (isNumberCharacter(c)) ++numbers;
  }
  return letter && numbers > 3;
}

bool imei(std::string_view text) {
  std::vector<int> d;
  // Separators are skipped, so "49-015420-323751-8" and the same digits run together are judged
  // alike.
  for (UChar32 c : codePoints(text, false))
    if (auto v = digitValue(c)) d.push_back(*v);
  if (d.size() != 15) return false;
  // Fifteen-digit payment cards start with 34 or 37 and satisfy the Luhn sum too, so they are kept
  // out here.
  if (d[0] == 3 && (d[1] == 4 || d[1] == 7)) return false;
  return NationalIDCheck::luhn(d);
}

}  // namespace VehicleIDCheck

namespace VehicleIDPacks {
namespace {

using P = PIICategory;

// Each L in the pattern becomes the letter class, so "L-\d{3}-L{2}" takes letters from that class
// in both places. The inserted class is not scanned again and may itself contain an L, but the
// pattern cannot use L for anything else.
std::string replaceL(std::string pattern, const std::string& cls) {
  std::string out;
  for (char c : pattern) {
    if (c == 'L')
      out += cls;
    else
      out += c;
  }
  return out;
}

std::vector<DetectorPack> build() {
  const std::vector<std::string> plate = {"kenteken",      "kentekenplaat", "nummerplaat",  "immatriculation", "plaque",
                                          "licence plate", "license plate", "number plate", "registration"};
  const std::vector<std::string> vehicle = {
      "vin", "chassis", "chassisnummer", "châssis", "chassisnr", "voertuigidentificatie", "vehicle identification"};
  // Same argument order as spec() in the national packs, with the script-mapped flag fixed to
  // true.
  auto spec = [](std::string id, P category, std::string pattern, PatternSpec::Validator validate,
                 std::vector<std::string> keywords, double minimum, std::optional<double> contextless,
                 std::optional<DetectionTier> tier, bool anywhere) {
    return PatternSpec(std::move(id), category, std::move(pattern), true, std::move(validate), std::move(keywords),
                       minimum, contextless, tier, anywhere);
  };
  std::vector<DetectorPack> packs;
  // The older series is set to the fuzzy tier and may not fire anywhere; the later ones may. In
  // the older pattern the first three layouts take any letter, the other three no vowels.
  packs.push_back(
      {"NationalIDPack",
       {"NL"},
       {spec(
            "nl.plate_old", P::licensePlateNL,
            replaceL(
                R"(\b(?:[A-Z]{2}-\d{2}-\d{2}|\d{2}-[A-Z]{2}-\d{2}|\d{2}-\d{2}-[A-Z]{2}|L{2}-\d{2}-L{2}|L{2}-L{2}-\d{2}|\d{2}-L{2}-L{2})\b)",
                "[B-DF-HJ-NP-TV-Z]"),
            nullptr, plate, 0.7, 0.7, DetectionTier::fuzzy, false),
        spec(
            "nl.plate", P::licensePlateNL,
            replaceL(
                R"(\b(?:\d{2}-L{3}-\d|\d-L{3}-\d{2}|L{2}-\d{3}-L|L-\d{3}-L{2}|L{3}-\d{2}-L|L-\d{2}-L{3}|\d-L{2}-\d{3}|\d{3}-L{2}-\d)\b)",
                "[BDFGHJKLNPRSTVXZ]"),
            nullptr, plate, 1.0, 1.0, std::nullopt, true)}});
  // The pattern leaves out I, O and U. The validator refuses SS and WW only as the first pair, so
  // "AB-123-SS" still passes.
  packs.push_back({"NationalIDPack",
                   {"FR"},
                   {spec(
                       "fr.plate", P::licensePlateFR, R"(\b[A-HJ-NP-TV-Z]{2}-\d{3}-[A-HJ-NP-TV-Z]{2}\b)",
                       [](std::string_view m) { return !m.starts_with("SS-") && !m.starts_with("WW-"); }, plate, 1.0,
                       1.0, std::nullopt, true)}});
  // The lookbehind in the older form keeps it from matching "ABC-123" inside "1-ABC-123", which
  // belongs to the first pattern.
  packs.push_back(
      {"NationalIDPack",
       {"BE"},
       {spec("be.plate", P::licensePlateBE, R"(\b[12]-[A-Z]{3}-\d{3}\b)", nullptr, plate, 1.0, 1.0, std::nullopt, true),
        spec("be.plate_old", P::licensePlateBE, R"(\b(?<!-)[A-Z]{3}-\d{3}\b)", nullptr, plate, 1.0, std::nullopt,
             std::nullopt, false)}});
  // Any one of these regions switches on all three patterns. The two vehicle patterns cannot both
  // match one number: a first character of 1 to 5 requires the check digit, while a letter or 6 to
  // 9 gets only the looser shape test.
  packs.push_back({"NationalIDPack",
                   {"NL", "BE", "LU", "GB", "IE", "US", "CA", "AU", "NZ", "FR"},
                   {spec("vehicle.vin_na", P::vin, R"(\b[1-5][A-HJ-NPR-Z0-9]{16}\b)", VehicleIDCheck::vinNorthAmerica,
                         vehicle, 1.0, 1.0, std::nullopt, true),
                    spec("vehicle.vin", P::vin, R"(\b[A-HJ-NPR-Z6-9][A-HJ-NPR-Z0-9]{16}\b)", VehicleIDCheck::vinShape,
                         vehicle, 0.7, 0.7, DetectionTier::fuzzy, true),
                    spec("device.imei", P::imei, R"(\b\d{2}[ -]?\d{6}[ -]?\d{6}[ -]?\d\b)", VehicleIDCheck::imei,
                         {"imei"}, 0.7, 0.7, std::nullopt, false)}});
  return packs;
}

}  // namespace

// Built on the first call and shared afterwards, so callers may keep the reference.
const std::vector<DetectorPack>& all() {
  static const std::vector<DetectorPack> packs = build();
  return packs;
}

}  // namespace VehicleIDPacks
}  // namespace calverin::detect
