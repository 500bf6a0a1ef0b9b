// One finding per value with the right category, whole addresses, the credential rule's limits,
// the tier-1 run on the shared pool, and text analysis whose time stays linear in the input.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PageReadingSupport.h"
#include "calverin/detect/Engine/Deduplication.h"
#include "calverin/detect/Engine/MurkveilEngine.h"
#include "calverin/platform/Executor.h"

using namespace calverin::detect;

namespace {

// This runs during static initialisation, before main starts any test, so engines built in the
// tests find the variable already set. The final argument 0 tells setenv not to overwrite, so a
// CALVERIN_RESOURCES value from the environment takes precedence over the built-in directory.
const bool kResources = (setenv("CALVERIN_RESOURCES", CALVERIN_RESOURCES_DIR, 0), true);

// A non-empty language replaces the whole list of hints with that single one. An empty string
// leaves the default hints as they are, which is what the cases with language "" run under.
EngineConfiguration configurationFor(const std::string& language) {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  if (!language.empty()) c.languageHints = {language};
  return c;
}

// The engine is built anew for each call because the language hint is part of its configuration,
// so one case's hint can't carry over into the next.
std::vector<DetectionResult> analyze(const std::vector<std::string>& lines, const std::string& language) {
  MurkveilEngine engine(configurationFor(language));
  return engine.analyzeText(lines, AnalysisOptions::defaultOptions());
}

// Text for failure messages: one line per finding with its category, value and detector. When a
// count is wrong, this shows which detector made the extra claim. A finding without text prints as
// an empty value.
std::string describe(const std::vector<DetectionResult>& findings) {
  std::string out;
  for (const auto& f : findings)
    out += std::string(rawValue(f.category())) + " '" + f.matchedText().value_or("") + "' (" + f.detectorID() + ")\n";
  return out;
}

struct OneValue {
  const char* what;
  const char* language;
  std::vector<std::string> lines;
  // Compared with the raw name of the category, not with the enumerator.
  const char* category;  // the one category the value must carry
  const char* value;     // the whole value, as written
};

// Values that other detectors also claimed, in whole or in part, under a second category.
const std::vector<OneValue> kOneValueCases = {
    {"IBAN digits are no phone number", "nl-NL", {"Rekening BE02 0240 8476 4540"}, "iban", "BE02 0240 8476 4540"},
    {"IBAN digits are no card number",
     "de-DE",
     {"Konto DE47 4908 6067 8067 1365 80"},
     "iban",
     "DE47 4908 6067 8067 1365 80"},
    {"IBAN letters and digits are no Quebec health number",
     "fr-CA",
     {"IBAN GB21 BARC 7305 2232 1234 56"},
     "iban",
     "GB21 BARC 7305 2232 1234 56"},
    {"Swedish personal number is no phone number",
     "sv-SE",
     {"Personnummer: 811218-9876"},
     "se_personnummer",
     "811218-9876"},
    {"German tax identifier is no phone number", "de-DE", {"Steuer-ID: 86095742719"}, "de_steuer_id", "86095742719"},
    {"Norwegian birth number is no phone number",
     "nb-NO",
     {"Fødselsnummer: 15038510190"},
     "no_fodselsnummer",
     "15038510190"},
    {"Canadian SIN is no phone number", "en-CA", {"SIN: 123 456 782"}, "ca_sin", "123 456 782"},
    {"Dutch BSN is no phone number", "nl-NL", {"BSN 123456782"}, "nl_bsn", "123456782"},
    {"Date of birth is no phone number nor a plain date",
     "nl-NL",
     {"Geboortedatum: 12-03-1980"},
     "date_of_birth",
     "12-03-1980"},
    {"Card digits are no phone numbers",
     "en-GB",
     {"Card number 4111 1111 1111 1111 expires soon"},
     "credit_card",
     "4111 1111 1111 1111"},
    {"IPv4 address is no phone number", "en-GB", {"Server 81.23.145.7 answered"}, "ipv4_address", "81.23.145.7"},
    {"MAC address is no IPv6 address",
     "en-GB",
     {"Adapter 00:1A:2B:3C:4D:5E is up"},
     "mac_address",
     "00:1A:2B:3C:4D:5E"},
    {"Australian TFN is no Canadian SIN", "en-AU", {"TFN: 123 456 782"}, "au_tfn", "123 456 782"},
    {"French NIR that passes Luhn keeps its category", "fr-FR", {"NIR 185057800622349"}, "fr_nir", "185057800622349"},
    {"Phone digits near a reference word are no identification number",
     "en-GB",
     {"Client ref: +31 6 12345678"},
     "phone_number",
     "+31 6 12345678"},
    {"An e-mail address is no high-entropy secret",
     "",
     {"E-mail=fkortman@meijer-verheij.com"},
     "email_address",
     "fkortman@meijer-verheij.com"},
};

// Both the count and the content matter. For "Rekening BE02 0240 8476 4540" a second finding on
// "0240 8476 4540" makes the count 2 and fails, even when the IBAN itself is right.
TEST(DetectionQuality, EachValueGetsOneFindingWithTheRightCategory) {
  ASSERT_TRUE(kResources);
  for (const auto& c : kOneValueCases) {
    SCOPED_TRACE(c.what);
    const auto found = analyze(c.lines, c.language);
    // This must be an ASSERT because the next lines index found[0], which doesn't exist when
    // nothing was found. It also leaves the whole test at the first wrong count, so later cases
    // don't run then.
    ASSERT_EQ(found.size(), 1u) << describe(found);
    EXPECT_EQ(rawValue(found[0].category()), c.category) << describe(found);
    EXPECT_EQ(found[0].matchedText().value_or(""), c.value);
  }
}

// Rules out one category only. Findings of other categories on the same lines are allowed, so a
// row says nothing about what else may be reported.
struct NoFinding {
  const char* what;
  const char* language;
  std::vector<std::string> lines;
  PIICategory absent;
};

// The check covers the whole line, not just the word the case is named after. In the last row an
// idNumber finding on "4711" would fail it just as one on the postcode 65974 would.
const std::vector<NoFinding> kNoFindingCases = {
    {"hyphenated street name is no secret",
     "de-DE",
     {"Strasse=Elena-Schuchhardt-Allee"},
     PIICategory::genericHighEntropySecret},
    {"e-mail address under a key is no secret",
     "",
     {"contact: fkortman@meijer-verheij.com"},
     PIICategory::genericHighEntropySecret},
    {"host and path are no secret",
     "",
     {"homepage=www.meijer-verheij.com/contact/form"},
     PIICategory::genericHighEntropySecret},
    {"file path is no secret",
     "",
     {"logfile: /var/log/calverin/detect-2026.log"},
     PIICategory::genericHighEntropySecret},
    {"postcode before a place is no identification number",
     "de-DE",
     {"Kunden-Nr. 4711, Lieferung nach 65974 Grevesmühlen"},
     PIICategory::idNumber},
};

TEST(DetectionQuality, NoFindingForPublicWordsAndPostcodes) {
  ASSERT_TRUE(kResources);
  for (const auto& c : kNoFindingCases) {
    SCOPED_TRACE(c.what);
    // An empty result passes, since the loop then has nothing to compare. The message describes
    // only the offending finding.
    for (const auto& f : analyze(c.lines, c.language)) EXPECT_NE(f.category(), c.absent) << describe({f});
  }
}

// Counterpart of the test above: the limits that keep addresses and paths out must not also drop
// real secrets. The values are compared without their keys, so "db_secret = " must not be part of
// the match.
TEST(DetectionQuality, SpecificCredentialsAndRandomValuesAreStillSecrets) {
  ASSERT_TRUE(kResources);
  // Two different kinds of secret: 20 characters mixing cases and digits, and 12 plain lower-case
  // letters that only the key "password" marks out.
  const auto found = analyze({"db_secret = Xk0iA8yS3dR1hZ5u0644", "password: correcthorse"}, "");
  // A set drops duplicates, so this test checks which values are found, not how often. Other
  // categories are filtered out before the comparison.
  std::set<std::string> secrets;
  for (const auto& f : found)
    if (f.category() == PIICategory::genericHighEntropySecret) secrets.insert(f.matchedText().value_or(""));
  // A word of letters under a secret's own key is still a secret.
  EXPECT_EQ(secrets, (std::set<std::string>{"Xk0iA8yS3dR1hZ5u0644", "correcthorse"})) << describe(found);
}

struct Address {
  // Only labels the trace when a case fails. It is not passed to the engine, so it can't help an
  // address to be found.
  const char* country;
  std::vector<std::string> lines;
};

// The rows for BE, CH and CA spread the address over two lines, so they also test joining a street
// line with the town line below it.
const std::vector<Address> kAddresses = {
    {"NL", {"Keizersgracht 123, 1015 CJ Amsterdam"}},
    {"BE", {"Rue de la Loi 16", "1000 Bruxelles"}},
    {"DE", {"Elena-Schuchhardt-Allee 8, 88101 Eichstätt"}},
    {"AT", {"Mariahilfer Straße 45, 1060 Wien"}},
    {"CH", {"Bahnhofstrasse 21", "8001 Zürich"}},
    {"FR", {"12 rue de la Paix, 75002 Paris"}},
    {"ES", {"Calle de Alcalá 45, 28014 Madrid"}},
    {"IT", {"Via Roma 10, 00184 Roma RM"}},
    {"PT", {"Rua Augusta 274, 1100-048 Lisboa"}},
    {"GB", {"42 Wellington Road, Manchester M14 6EE"}},
    {"GB", {"14 Larkspur Row, Millbridge MB4 7QT"}},
    {"GB", {"3 Albion Mews, London W2 2AX"}},
    {"IE", {"7 Merrion Square, Dublin 2, D02 XY45"}},
    {"US", {"1600 Main Street, Springfield, IL 62701"}},
    {"CA", {"1000 Rue Sainte-Catherine", "Montréal QC H3B 1A7"}},
};

TEST(DetectionQuality, AddressesAreFoundWhole) {
  ASSERT_TRUE(kResources);
  for (const auto& a : kAddresses) {
    SCOPED_TRACE(a.country);
    std::string whole;
    // Builds the expected value with a line break between lines but none in front: the Belgian row
    // becomes "Rue de la Loi 16", a newline, then "1000 Bruxelles". A finding on either line alone
    // doesn't equal this.
    for (const auto& l : a.lines) whole += (whole.empty() ? "" : "\n") + l;
    // A line of prose before and after: the address must end where it ends.
    std::vector<std::string> lines = {"Please send the signed copy to the address below."};
    lines.insert(lines.end(), a.lines.begin(), a.lines.end());
    lines.push_back("Thank you for your help.");
    // No hint is given for any country, so every address has to be found under the default
    // language settings.
    const auto found = analyze(lines, "");
    bool wholeFound = false;
    // One finding with exactly the whole text is enough. Part of an address, or one that takes in
    // a word of the surrounding prose, doesn't count, but neither does it fail the test by itself.
    for (const auto& f : found)
      if (f.category() == PIICategory::postalAddress && f.matchedText() == whole) wholeFound = true;
    EXPECT_TRUE(wholeFound) << describe(found);
  }
}

// Overlap resolution on its own, over a one-line reading.
DetectionResult finding(PIICategory category, const std::string& value, const OCRResult& ocr,
                        std::optional<DetectionTier> tier = std::nullopt) {
  // Every finding made here gets the bounds of the first text block, so findings from this helper
  // always share a line. A test that needs another line has to build its result directly.
  return DetectionResult(DetectionResult::freshID(), category, ocr.textBlocks[0].bounds(), 1.0f, value,
                         "Test." + std::string(rawValue(category)), tier);
}

// The two values share the group "4540": the IBAN ends with it and the phone number starts with
// it. The IBAN's category is kept and its text grows to the end of the phone number, so the
// trailing "12" isn't lost. The phone number is listed first, so the outcome can't come from input
// order favouring the IBAN.
TEST(DetectionQuality, KeptFindingCoversTheUnionOfOverlappingValues) {
  const OCRResult ocr = MurkveilEngine::textReading({"Pay BE02 0240 8476 4540 12 today"});
  const auto out = Deduplication::resolveOverlaps(
      {finding(PIICategory::phoneNumber, "4540 12", ocr), finding(PIICategory::iban, "BE02 0240 8476 4540", ocr)}, ocr);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].category(), PIICategory::iban);
  EXPECT_EQ(out[0].matchedText(), "BE02 0240 8476 4540 12");
}

// Both findings cover the same nine digits, and the survivor combines them: its category comes
// from one and its tier from the other. Taking over the winner unchanged would lose the stronger
// tier.
TEST(DetectionQuality, KeptFindingTakesTheStrongerTier) {
  const OCRResult ocr = MurkveilEngine::textReading({"Call 123456782 now"});
  const auto out = Deduplication::resolveOverlaps(
      {finding(PIICategory::phoneNumber, "123456782", ocr), finding(PIICategory::nlBSN, "123456782", ocr)}, ocr);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].category(), PIICategory::nlBSN);
  EXPECT_EQ(out[0].tier(), DetectionTier::deterministic);  // the phone number's, stronger than the BSN's default
}

TEST(DetectionQuality, ValueThatAlsoStandsAloneStays) {
  // The digits "0240 8476 4540" occur twice, once inside the IBAN and once after "call". The phone
  // finding is built without a position, only a value and the line's bounds, so it may be dropped
  // only if no occurrence lies outside the IBAN.
  const OCRResult ocr = MurkveilEngine::textReading({"IBAN BE02 0240 8476 4540, or call 0240 8476 4540"});
  const auto out = Deduplication::resolveOverlaps({finding(PIICategory::iban, "BE02 0240 8476 4540", ocr),
                                                   finding(PIICategory::phoneNumber, "0240 8476 4540", ocr)},
                                                  ocr);
  EXPECT_EQ(out.size(), 2u);
}

// Two separate reasons to keep a finding. The phone number's digits also occur in the IBAN, but
// its bounds are those of the second line. The name "BE02" does lie inside the IBAN on the same
// line, but is a personal name.
TEST(DetectionQuality, FindingsOnOtherLinesAndNamesAreLeftAlone) {
  const OCRResult ocr = MurkveilEngine::textReading({"BE02 0240 8476 4540", "0240 8476 4540", "Jan Jansen"});
  // Built by hand because the helper would place it on the first line, where it would overlap the
  // IBAN.
  const DetectionResult phone(DetectionResult::freshID(), PIICategory::phoneNumber, ocr.textBlocks[1].bounds(), 1.0f,
                              std::string("0240 8476 4540"), "Test.phone_number", std::nullopt);
  const DetectionResult name(DetectionResult::freshID(), PIICategory::personalName, ocr.textBlocks[0].bounds(), 0.8f,
                             std::string("BE02"), "Test.personal_name", std::nullopt);
  const auto out =
      Deduplication::resolveOverlaps({finding(PIICategory::iban, "BE02 0240 8476 4540", ocr), phone, name}, ocr);
  EXPECT_EQ(out.size(), 3u);
}

// Runs the same two values through the entry point for page readings, where blocks have positions
// on a page, instead of through analyzeText.
TEST(DetectionQuality, PageReadingsGetOneFindingPerValueToo) {
  ASSERT_TRUE(kResources);
  using calverin::detect::testing::block;
  using calverin::detect::testing::reading;
  const OCRResult ocr = reading({block("Rekening BE02 0240 8476 4540 graag", Rect{0.1, 0.1, 0.8, 0.04}),
                                 block("Adapter 00:1A:2B:3C:4D:5E", Rect{0.1, 0.2, 0.6, 0.04})});
  MurkveilEngine engine(configurationFor("nl-NL"));
  const auto found = engine.detectInText(ocr, PageImage::blank(1, 1), {}, AnalysisOptions::defaultOptions(), false);
  // A multiset keeps duplicates, so a second "iban" finding would give three entries and fail. A
  // plain set would hide it.
  std::multiset<std::string> categories;
  for (const auto& f : found) categories.insert(std::string(rawValue(f.category())));
  EXPECT_EQ(categories, (std::multiset<std::string>{"iban", "mac_address"})) << describe(found);
}

// Records where each tier-1 child ran.
class WhereDetector final : public Detector {
public:
  // Pass the id of the thread that will call the engine, since that thread is allowed to run
  // children too.
  explicit WhereDetector(std::thread::id caller) : caller_(caller) {}
  const std::string& id() const noexcept override { return id_; }
  std::vector<DetectionResult> detect(const PageImage&, const OCRResult*, const EngineConfiguration&,
                                      std::stop_token) const override {
    // Two places are accepted: a worker of the shared pool, or the calling thread itself. Anything
    // else is counted in elsewhere.
    const bool pooled = calverin::platform::ThreadPool::isWorkerThread() || std::this_thread::get_id() == caller_;
    if (!pooled) ++elsewhere;
    ++runs;
    return {};
  }
  // detect is const, hence mutable. The counters are atomic because the test registers this one
  // object several times, and its runs may overlap on different threads.
  mutable std::atomic<int> runs{0}, elsewhere{0};

private:
  std::string id_ = "WhereDetector";
  std::thread::id caller_;
};

// The same probe is registered six times beside the default tier-1 detectors, and the engine is
// called five times, so 6 x 5 = 30 runs are expected. Fewer would mean that a child was skipped or
// that equal detectors were merged.
TEST(DetectionQuality, TierOneChildrenRunOnTheSharedPool) {
  ASSERT_TRUE(kResources);
  auto probe = std::make_shared<WhereDetector>(std::this_thread::get_id());
  std::vector<DetectorPtr> detectors =
      MurkveilEngine::defaultTier1Detectors(EngineConfiguration::defaultConfiguration());
  for (int i = 0; i < 6; ++i) detectors.push_back(probe);
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration(), detectors);
  for (int i = 0; i < 5; ++i) engine.analyzeText({"mail jan@example.org"}, AnalysisOptions::defaultOptions());
  EXPECT_EQ(probe->runs.load(), 30);
  EXPECT_EQ(probe->elsewhere.load(), 0);  // never on a thread started for the call
}

// Appends whole pieces until the size is reached, so the result can be longer than asked: "abc"
// with size 4 gives 6 characters. The pieces used below divide 100000 evenly. The piece must not
// be empty, or the loop would never end.
std::string repeated(const std::string& piece, size_t size) {
  std::string s;
  while (s.size() < size) s += piece;
  return s;
}

// Inputs whose time once grew with the square of a line's length (minutes each, so a return
// shows up as the test's time-out). No clock is asserted here: the benchmark reports the figures.
// One test per input, so the suite runs them side by side.
std::vector<std::string> pathologicalInput(int which) {
  // The number comes from the test parameter. Range(0, 5) excludes its end and yields 0 to 4, with
  // 4 landing in the default branch. A new input needs both a case here and a wider range.
  switch (which) {
    case 0:
      return {repeated("1 ", 100000)};
    case 1:
      return {"AKIA" + repeated("0123456789abcdef", 100000)};
    case 2:
      return {repeated("1-", 100000)};
    case 3:
      return {repeated("DE47 4908 6067 8067 ", 100000)};
    default:
      return std::vector<std::string>(50000, "a");
  }
}

class LinearTime : public ::testing::TestWithParam<int> {};

TEST_P(LinearTime, LongLinesAndManyLinesAreRead) {
  ASSERT_TRUE(kResources);
  const auto lines = pathologicalInput(GetParam());
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  // The findings are ignored; what counts is that the call returns and doesn't throw.
  EXPECT_NO_THROW(engine.analyzeText(lines, AnalysisOptions::defaultOptions()));
}

// 100 KB of "1 ", of hex after "AKIA", of "1-", of IBAN-like groups; 50,000 one-character lines.
INSTANTIATE_TEST_SUITE_P(DetectionQuality, LinearTime, ::testing::Range(0, 5));

}  // namespace
