/*
 * Tests the national identity, tax and health number validators in two ways. A table maps each
 * scheme's name to its function, so a list of hand-picked numbers and the output of an external
 * script can both pick a validator by name. The list pins single rules with valid and nearly valid
 * numbers, while the script run compares the verdicts with those of python-stdnum and lets two
 * described differences pass. That second part starts /usr/bin/python3 as a child process and
 * fails when it yields too few schemes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "calverin/detect/DetectorPacks/NationalIDCheck.h"

namespace check = calverin::detect::NationalIDCheck;

namespace {

// Bridges luhn and verhoeff, which take digit vectors, to the text signature of the table.
// Characters outside ASCII 0 to 9 are dropped, so "4539 1488 0343 6467" loses its spaces and
// leaves 16 values, and an empty string gives an empty vector.
std::vector<int> digitList(const std::string& s) {
  std::vector<int> out;
  for (char c : s)
    if (c >= '0' && c <= '9') out.push_back(c - '0');
  return out;
}

using Check = std::function<bool(std::string_view)>;

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// Lookups use at(), which throws std::out_of_range for an unknown name, so a new name in the case
// list or in the script's output needs its entry here first.
const std::map<std::string, Check>& checks() {
  static const std::map<std::string, Check> table = {
      {"spain", check::spain},
      {"italy", check::italy},
      {"france", check::france},
      {"germany", check::germany},
      {"netherlands", check::netherlands},
      {"poland", check::poland},
      {"sweden", check::sweden},
      {"norway", check::norway},
      {"brazil", check::brazil},
      {"turkey", check::turkey},
      {"romania", check::romania},
      {"czechia", check::czechia},
      {"russiaSNILS", check::russiaSNILS},
      {"russiaINN", check::russiaINN},
      {"korea", check::korea},
      {"japan", check::japan},
      {"thailand", check::thailand},
      {"indonesia", check::indonesia},
      {"belgium", check::belgium},
      {"belgiumEnterprise", check::belgiumEnterprise},
      {"ireland", check::ireland},
      {"quebecRAMQ", check::quebecRAMQ},
      {"unitedStatesMBI", check::unitedStatesMBI},
      {"abaRouting", check::abaRouting},
      {"australiaTFN", check::australiaTFN},
      {"australiaMedicare", check::australiaMedicare},
      {"australiaABN", check::australiaABN},
      {"australiaACN", check::australiaACN},
      {"newZealand", check::newZealand},
      {"newZealandNHI", check::newZealandNHI},
      {"unitedKingdomNHS", check::unitedKingdomNHS},
      {"luxembourg", check::luxembourg},
      {"luhn", [](std::string_view s) { return check::luhn(digitList(std::string(s))); }},
      {"verhoeff", [](std::string_view s) { return check::verhoeff(digitList(std::string(s))); }},
  };
  return table;
}

struct Case {
  const char* check;
  const char* text;
  bool valid;
};

}  // namespace

TEST(NationalIDCheck, KnownNumbers) {
  // Some rows fail although their arithmetic holds: the Dutch 000000000 has a weighted sum of 0,
  // which 11 divides, and must still be refused. For 111222333 the weights 9 down to 2 and then -1
  // give 66, or 6 times 11; a last digit of 4 gives 65 and fails. In the Belgian row 170730031 mod
  // 97 is 40, giving check 57, while 2170730031 mod 97 is 11, giving the printed 86.
  const Case cases[] = {
      {"spain", "12345678Z", true},
      {"spain", "12345678-z", true},
      {"spain", "X1234567L", true},
      {"spain", "12345678A", false},
      {"spain", "+1234567Z", false},
      {"netherlands", "000000000", false},
      {"netherlands", "111222333", true},
      {"netherlands", "111222334", false},
      {"poland", "44051401359", true},
      {"poland", "44051401358", false},
      {"poland", "02811500003", true},   // month digits 81: born in the 1800s
      {"poland", "02131500005", false},  // month digits 13 do not exist
      {"belgium", "00000000196", true},  // month 0, check 96
      {"belgium", "17073003186", true},  // fails as 1917, holds as 2017
      {"belgium", "17073003187", false},
      {"czechia", "7801233540", true},
      {"czechia", "7851233542", false},
      {"czechia", "7813233547", false},  // month digits 13
      {"sweden", "19121212-1212", true},
      {"sweden", "121212-1212", true},
      {"sweden", "121212-1213", false},
      {"newZealand", "49091850", true},  // 8 digits: a 0 goes in front
      {"newZealand", "136410132", true},
      {"newZealand", "150000001", false},
      {"newZealand", "49091851", false},
      {"unitedStatesMBI", "1EG4-TE5-MK73", true},
      {"unitedStatesMBI", "1SG4-TE5-MK73", false},
      {"unitedStatesMBI", "0EG4-TE5-MK73", false},
      {"italy", "RSSMRA85T10A562S", true},
      {"italy", "RSSMRA85T10A562T", false},
      {"italy", "RSSMRALPTLMA562S", false},
      {"france", "255081416802538", true},
      {"france", "2 55 08 14 168 025 38", true},
      {"france", "255082A16802538", false},
      {"germany", "86095742719", true},
      {"germany", "86095742718", false},
      {"germany", "11111111116", false},  // one value four or more times
      {"norway", "01129955151", true},
      {"norway", "01129955152", false},
      {"brazil", "390.533.447-05", true},
      {"brazil", "111.111.111-11", false},
      {"turkey", "10000000146", true},
      {"turkey", "00000000146", false},
      {"romania", "1800101221144", true},
      {"romania", "1800101531144", false},  // county 53
      {"russiaINN", "7707083893", true},
      {"russiaINN", "500100732259", true},
      {"russiaINN", "500100732258", false},
      {"russiaINN", "12345678901", false},
      {"russiaSNILS", "112-233-445 95", true},
      {"russiaSNILS", "112-233-445 96", false},
      {"korea", "971013-9019902", false},  // 9 is not a sex digit here
      {"korea", "971013-1019902", true},
      {"korea", "971313-1019902", false},
      {"japan", "123456789018", true},
      {"japan", "123456789017", false},
      {"thailand", "1101700230708", true},
      {"thailand", "1101700230705", false},
      {"indonesia", "3171011505900001", true},
      {"indonesia", "3171015505900001", true},  // day + 40
      {"indonesia", "9971011505900001", false},
      {"belgiumEnterprise", "0403.170.701", true},
      {"belgiumEnterprise", "2403.170.701", false},
      {"ireland", "1234567T", true},
      {"ireland", "1234567TW", true},
      {"ireland", "1234567FA", true},
      {"ireland", "1234567A", false},
      {"quebecRAMQ", "TREM 5012 1519", true},
      {"quebecRAMQ", "TREM 5013 1519", false},
      {"quebecRAMQ", "TREM 5062 1519", true},  // month above 50
      {"quebecRAMQ", "TREM651215AB", false},
      {"abaRouting", "021000021", true},
      {"abaRouting", "000000000", false},
      {"australiaTFN", "123 456 782", true},
      {"australiaTFN", "123 456 781", false},
      {"australiaMedicare", "2123 45670 1", true},
      {"australiaMedicare", "2123 45670 0", false},
      {"australiaMedicare", "7123 45670 1", false},
      {"australiaABN", "51 824 753 556", true},
      {"australiaABN", "51 824 753 557", false},
      {"australiaACN", "004 085 616", true},
      {"australiaACN", "004 085 617", false},
      {"newZealandNHI", "ZZZ0016", true},
      {"newZealandNHI", "ZZZ0017", false},
      {"newZealandNHI", "ZZZ00AC", true},
      {"newZealandNHI", "ZZZ00AD", false},
      {"newZealandNHI", "IZZ0016", false},  // I is not an NHI letter
      {"unitedKingdomNHS", "943 476 5919", true},
      {"unitedKingdomNHS", "943 476 5918", false},
      {"luxembourg", "1893120105732", true},
      {"luxembourg", "1893120105733", false},
      {"luhn", "", true},
      {"verhoeff", "", true},
      {"luhn", "4539 1488 0343 6467", true},
      {"verhoeff", "2363", true},
      {"verhoeff", "2364", false},
  };
  for (const auto& c : cases) {
    const auto& f = checks().at(c.check);
    // This expectation does not stop the test, so one run reports every wrong row, and the
    // streamed name and text tell which row it was.
    EXPECT_EQ(f(c.text), c.valid) << c.check << " " << c.text;
  }
}

TEST(NationalIDCheck, DigitsOfOtherScriptsCount) {
  // Arabic-Indic digits carry the same values as ASCII ones.
  EXPECT_TRUE(check::netherlands("\u0661\u0661\u0661\u0662\u0662\u0662\u0663\u0663\u0663"));
  // Empty text has to be refused here, unlike in the luhn and verhoeff rows above, where an empty
  // digit list counts as valid.
  EXPECT_FALSE(check::spain(""));
  EXPECT_FALSE(check::italy("\xff\xfe"));  // malformed UTF-8 never crashes
}

// Agrees with python-stdnum on numbers it accepts and on one-digit corruptions of them.
TEST(NationalIDCheck, AgreesWithStdnum) {
  const std::string script = std::string(CALVERIN_SOURCE_DIR) + "/CalverinDetect/tests/tools/stdnum_samples.py";
  // The quotes keep a source path with spaces together as one shell argument. The deleter runs
  // pclose on every way out of the test, and unique_ptr skips it when popen returned null.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("/usr/bin/python3 '" + script + "' 40").c_str(), "r"), pclose);
  // Null means that the pipe or the shell could not be started. A missing python3 shows up later
  // instead, as empty output.
  ASSERT_TRUE(pipe) << "cannot run python3";
  // Where the checks define a scheme differently from stdnum, by design:
  // sweden and norway read the embedded date in the year 2000, so 29 February passes for any
  // birth year and no individual-number range is tied to a century.
  // belgiumEnterprise takes the check as exactly 97 - n mod 97, where stdnum also takes that plus 97.
  const std::set<std::string> dateOnlyDifferences = {"sweden", "norway"};
  // Counts the samples by scheme; only the number of distinct names is used, to show that the
  // script really delivered.
  std::map<std::string, int> seen;
  char line[256];
  int disagreements = 0;
  while (fgets(line, sizeof line, pipe.get())) {
    std::istringstream in(line);
    std::string name, number;
    int stdnumValid = 0;
    // A line has to hold a name, a number without blanks and an integer verdict; anything else is
    // skipped and not counted as seen.
    if (!(in >> name >> number >> stdnumValid)) continue;
    ++seen[name];
    const bool ours = checks().at(name)(number);
    if (ours == (stdnumValid == 1)) continue;
    // Only the lenient direction is excused for these two: a number that stdnum accepts and the
    // check refuses still counts as a disagreement.
    if (dateOnlyDifferences.count(name) && ours && !stdnumValid) continue;
    // Adding 97 to a check leaves two digits only for 01 and 02, giving 98 and 99. Comparing the
    // last two characters as text works because both sides have the same length, so digits sort by
    // value.
    if (name == "belgiumEnterprise" && !ours && stdnumValid && number.substr(number.size() - 2) >= "97") continue;
    ++disagreements;
    ADD_FAILURE() << name << " " << number << ": stdnum " << stdnumValid << ", ours " << ours;
  }
  // Without this floor the test would pass with no comparison made, since a script that prints
  // nothing also produces no disagreements.
  EXPECT_GE(seen.size(), 20u) << "python3-stdnum missing?";
  EXPECT_EQ(disagreements, 0);
}
