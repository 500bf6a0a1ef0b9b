/*
 * Checks how redaction profiles are read from JSON, written back and turned into engine settings,
 * analysers, pipelines and output file names, and that the built-in presets and countries agree
 * with this. Most reading tests start from an object with only an id and a name and add one
 * member, so that a result can be traced to that member. Reading is lenient for most settings,
 * which fall back to the standard profile's value or to none, and strict for the id, the name and
 * the rule lists. Tests that write files use a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "calverin/kit/Profiles/Country.h"
#include "calverin/kit/Profiles/Presets.h"
#include "calverin/kit/Profiles/RedactionProfile.h"
#include "TempFolder.h"

namespace redaction_profile_tests {

using namespace calverin::kit;
using calverin::detect::DetectionTier;
using calverin::detect::PIICategory;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The path is initialised from the folder, so the folder has to be declared first.
struct Folder {
  calverin::platform::testing::TempFolder folder;
  fs::path path = folder.path();
};

// Reads a profile that has one member besides the two required ones; everything else takes its
// default.
RedactionProfile withMember(const char* key, json value) {
  json object{{"id", "x"}, {"name", "X"}};
  object[key] = std::move(value);
  return RedactionProfile::fromJSON(object);
}

// Gives 23:00 UTC on the day. An hour this late shows up a conversion to a zone ahead of UTC,
// which would put the next day into a file name.
RedactionProfile::Date day(int y, unsigned m, unsigned d) {
  return std::chrono::sys_days{std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d}} +
         std::chrono::hours(23);
}

// Returns what the command prints and drops its exit status. If the command cannot be started the
// result is empty, so a caller comparing it with expected text fails there.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(RedactionProfile, OnlyIdAndNameReadAsTheStandardProfile) {
  // Members left out must equal those of the standard profile, which makes it the source of every
  // default.
  const auto profile = RedactionProfile::fromText(R"({"id": "mine", "name": "Mine"})");
  RedactionProfile expected = RedactionProfile::standard();
  expected.id = "mine";
  expected.name = "Mine";
  EXPECT_EQ(profile, expected);
  EXPECT_EQ(RedactionProfile::standard().enabledTiers,
            (std::set<DetectionTier>{DetectionTier::deterministic, DetectionTier::fuzzy}));
}

TEST(RedactionProfile, UnreadableValuesFallBackWhole) {
  const auto standard = RedactionProfile::standard();
  // One unknown tier spoils the list: {1, 7} gives the standard tiers, not tier 1 alone. An empty
  // list is readable and means no tiers at all.
  EXPECT_EQ(withMember("enabledTiers", {1, 7}).enabledTiers, standard.enabledTiers);
  EXPECT_EQ(withMember("enabledTiers", {1, 3}).enabledTiers,
            (std::set<DetectionTier>{DetectionTier::deterministic, DetectionTier::optIn}));
  EXPECT_TRUE(withMember("enabledTiers", json::array()).enabledTiers.empty());
  EXPECT_EQ(withMember("enabledTiers", {1.5}).enabledTiers, standard.enabledTiers);
  // The same rule for categories: "personal_name" is lost along with the unknown name next to it.
  EXPECT_TRUE(withMember("disabledCategories", {"personal_name", "no_such"}).disabledCategories.empty());
  EXPECT_EQ(withMember("disabledCategories", {"personal_name"}).disabledCategories,
            std::set{PIICategory::personalName});
  EXPECT_EQ(withMember("compression", "jbig2").compression, PDFImageCompression::lossless);
  EXPECT_EQ(withMember("compression", "bilevel").compression, PDFImageCompression::bilevel);
  // Values are not converted between types. A number in quotes, a fraction for a whole number or a
  // 1 for a boolean all count as unreadable.
  EXPECT_EQ(withMember("dpi", "600").dpi, 300);
  EXPECT_EQ(withMember("dpi", 150).dpi, 150);
  EXPECT_EQ(withMember("version", "2").version, 1);
  EXPECT_EQ(withMember("version", 2.5).version, 1);
  EXPECT_EQ(withMember("version", 4).version, 4);
  EXPECT_EQ(withMember("recordInputHash", 1).recordInputHash, false);
  EXPECT_EQ(withMember("searchableOutput", true).searchableOutput, true);
  // With no default to return to, a partly readable region list becomes no list, rather than just
  // "NL".
  EXPECT_EQ(withMember("activeRegionCodes", {"NL", 3}).activeRegionCodes, std::nullopt);
  EXPECT_EQ(withMember("country", json(nullptr)).country, std::nullopt);
  EXPECT_FLOAT_EQ(withMember("minimumOCRConfidence", "high").minimumOCRConfidence, 0.3f);
  // Beyond what a float holds: kept as the fallback, never as infinity written back as null.
  EXPECT_FLOAT_EQ(withMember("minimumOCRConfidence", 1e300).minimumOCRConfidence, 0.3f);
  EXPECT_FLOAT_EQ(withMember("minimumOCRConfidence", -1e39).minimumOCRConfidence, 0.3f);
  EXPECT_FLOAT_EQ(withMember("minimumOCRConfidence", 0.75).minimumOCRConfidence, 0.75f);
  // A fallback value has to be stable: writing the profile, reading it and writing it again gives
  // the same text.
  const auto confident = withMember("minimumOCRConfidence", 1e300);
  EXPECT_EQ(RedactionProfile::fromText(confident.jsonText()).jsonText(), confident.jsonText());
  EXPECT_EQ(withMember("outputNaming", json::array()).outputNaming, "{name}");
  EXPECT_EQ(withMember("boxWidthStep", "wide").boxWidthStep, std::nullopt);
  // A stamp that lacks some of its members is dropped as a whole.
  EXPECT_EQ(withMember("productionStamp", {{"prefix", "A"}}).productionStamp, std::nullopt);
  // A stamp saved with values the settings form would not give (another version, a hand edit) is
  // kept as it was written; its label stays a page number, never gigabytes of padding.
  const json huge{{"prefix", "A"}, {"start", 1}, {"digits", 2147483647}, {"corner", "bottomRight"}, {"separator", "-"}};
  const auto kept = withMember("productionStamp", huge).productionStamp;
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->digits, 2147483647);
  // The digit count is stored unchanged, so the limit on padding has to be applied when the label
  // is made.
  EXPECT_LE(kept->label(0).size(), 100u);
  const json unpadded{{"prefix", "A"}, {"start", -2}, {"digits", 0}, {"corner", "topLeft"}, {"separator", "-"}};
  const auto old = withMember("productionStamp", unpadded).productionStamp;
  ASSERT_TRUE(old);
  // The number is start plus index, -2 + 0 = -2, placed after prefix and separator, which explains
  // the two hyphens. Index 5 gives 3, and zero digits means no padding.
  EXPECT_EQ(old->label(0), "A--2");
  EXPECT_EQ(old->label(5), "A-3");
}

TEST(RedactionProfile, ReadingFailsOnlyForIdNameAndRuleLists) {
  // Covers a missing, null or wrongly typed id or name, a rule without its regex, a rule list that
  // is not an array, a top level that is not an object, and text that is not JSON. All of them
  // must end in the same exception type.
  for (const char* text :
       {R"({"name": "X"})", R"({"id": 3, "name": "X"})", R"({"id": "x"})", R"({"id": "x", "name": null})",
        R"({"id": "x", "name": "X", "customRules": [{"label": "a"}]})",
        R"({"id": "x", "name": "X", "customRules": {"label": "a", "regex": "b"}})",
        R"({"id": "x", "name": "X", "reviewRules": 5})", R"([1])", R"(not json)"}) {
    EXPECT_THROW(RedactionProfile::fromText(text), ProfileReadError) << text;
  }
  // For a rule list, null counts as left out and gives an empty list; any other wrong type throws.
  EXPECT_TRUE(RedactionProfile::fromText(R"({"id": "x", "name": "X", "customRules": null, "reviewRules": null})")
                  .customRules.empty());
  const auto rules =
      RedactionProfile::fromText(R"({"id": "x", "name": "X", "customRules": [{"label": "a", "regex": "b+"}]})");
  ASSERT_EQ(rules.customRules.size(), 1U);
  EXPECT_EQ(rules.customRules[0].regex(), "b+");
}

TEST(RedactionProfile, UnattendedUseNeedsTheAcknowledgement) {
  const auto profile = withMember("allowUnattended", true);
  EXPECT_TRUE(profile.allowUnattended);
  // The flag alone is not enough: without the date of acknowledgement unattended use stays off.
  // The record carries this effective answer instead of the stored flag, so it does not claim a
  // permission that was not in force.
  EXPECT_FALSE(profile.allowsUnattendedUse());
  EXPECT_FALSE(profile.record().allowUnattended);
  RedactionProfile acknowledged = profile;
  acknowledged.acknowledgedUnattendedOn = "2025-03-09";
  EXPECT_TRUE(acknowledged.allowsUnattendedUse());
  EXPECT_EQ(acknowledged.record(), (ProfileRecord{"x", "X", 1, true}));
}

TEST(RedactionProfile, WrittenJSONIsSortedAndReadsBackEqual) {
  Folder folder;
  std::vector<RedactionProfile> profiles{RedactionProfile::standard()};
  // The two iterators come from separate calls, so Presets::all() has to return the same list each
  // time.
  profiles.insert(profiles.end(), Presets::all().begin(), Presets::all().end());
  // Sets optional members that the standard profile leaves empty, so that their written form is
  // covered too.
  RedactionProfile everything = Presets::litigation();
  everything.customRules = {{"Matter", "M-[0-9]{4}/x"}};
  everything.boxWidthStep = 0.05;
  everything.acknowledgedUnattendedOn = "2025-03-09";
  everything.minimumOCRConfidence = 0.45f;
  profiles.push_back(everything);
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const fs::path file = folder.path / ("profile" + std::to_string(i) + ".json");
    profiles[i].write(file);
    EXPECT_EQ(RedactionProfile::contentsOf(file), profiles[i]) << profiles[i].id;
  }
  // Python re-sorting every object gives the same text: the keys were sorted at every level.
  const std::string check =
      run("/usr/bin/python3 -c 'import json,sys,glob\n"
          "for f in sorted(glob.glob(sys.argv[1] + \"/*.json\")):\n"
          "  t = open(f, encoding=\"utf-8\").read()\n"
          "  print(t == json.dumps(json.loads(t), indent=2, sort_keys=True, ensure_ascii=False) + \"\\n\")' " +
          folder.path.string());
  std::string expected;
  // One "True" per file; a script that fails to run or finds fewer files gives shorter output and
  // fails the comparison.
  for (std::size_t i = 0; i < profiles.size(); ++i) expected += "True\n";
  EXPECT_EQ(check, expected);
  const std::string standardText = RedactionProfile::standard().jsonText();
  // These optional members are left out when they have no value, rather than written as null.
  EXPECT_EQ(standardText.find("productionStamp"), std::string::npos);
  EXPECT_EQ(standardText.find("boxWidthStep"), std::string::npos);
  EXPECT_EQ(standardText.find("\"country\""), std::string::npos);
  // The value is held as a float. Widened to double it would print as 0.30000001192092896; the
  // comma in the search makes sure that the digits stop after 0.3.
  EXPECT_NE(standardText.find("\"minimumOCRConfidence\": 0.3,"), std::string::npos);
  EXPECT_NE(everything.jsonText().find("M-[0-9]{4}/x"), std::string::npos);  // slashes unescaped
}

TEST(RedactionProfile, WriteReplacesAtomicallyAndNeverThroughALink) {
  Folder folder;
  const fs::path file = folder.path / "p.json";
  Presets::foi().write(file);
  // The second write goes to a name that already exists and has to replace the contents
  // completely.
  Presets::sar().write(file);
  EXPECT_EQ(RedactionProfile::contentsOf(file), Presets::sar());
  // Only the owner may read or write the file, whichever permissions new files get by default.
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path target = folder.path / "elsewhere.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // link is made.
  std::ofstream(target) << "keep";
  fs::create_symlink(target, folder.path / "link.json");
  // Writing to a link must throw and leave the file behind it as it was.
  EXPECT_ANY_THROW(Presets::foi().write(folder.path / "link.json"));
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
}

TEST(RedactionProfile, OutputFileNames) {
  struct Case {
    std::string naming, input, extension;
    std::optional<std::string> bates;
    std::string expected;
  };
  const auto date = day(2025, 3, 9);
  // Without a Bates label its placeholder goes together with the separator beside it, so
  // "{name}_{bates}" gives "a". If that leaves nothing, as with "{bates}" alone or an empty
  // template, the input's name is used. Only the last extension is taken off: "Letter.docx.pdf"
  // becomes "Letter.docx". A "{date}" inside the input's name is filled in as well, and
  // placeholders must be in lower case. Slashes, control characters and leading dots are removed,
  // and a name with nothing left becomes "Redacted".
  for (const Case& c : std::vector<Case>{
           {"{bates} {name}", "Minutes.pdf", "pdf", std::nullopt, "Minutes.pdf"},
           {"{bates} {name}", "Minutes.pdf", "pdf", "ABC-000001", "ABC-000001 Minutes.pdf"},
           {"{name}-proposed-release-{date}", "Letter.docx.pdf", "pdf", std::nullopt,
            "Letter.docx-proposed-release-2025-03-09.pdf"},
           {"{bates}", "minutes.final.pdf", "pdf", std::nullopt, "minutes.final.pdf"},
           {"", "README", "png", std::nullopt, "README.png"},
           {"{name}", "{date}.pdf", "pdf", std::nullopt, "2025-03-09.pdf"},
           {"{name}_{bates}", "a.pdf", "tiff", std::nullopt, "a.tiff"},
           {"{NAME}", "a.pdf", "pdf", std::nullopt, "{NAME}.pdf"},
           // Nothing a template, a label or an input name holds can leave the output folder.
           {"{bates} {name}", "a.pdf", "pdf", "../../etc/passwd", "etcpasswd a.pdf"},
           {"../{name}", "a.pdf", "pdf", std::nullopt, "a.pdf"},
           {"{name}", "/home/x/../.hidden.pdf", "pdf", std::nullopt, "hidden.pdf"},
           {"{name}\n\x01x", "a.pdf", "p/d\\f", std::nullopt, "ax.pdf"},
           {"{name}", "...pdf", "pdf", std::nullopt, "Redacted.pdf"},
       }) {
    RedactionProfile profile;
    profile.outputNaming = c.naming;
    EXPECT_EQ(profile.outputFileName(c.input, c.extension, date, c.bates), c.expected) << c.naming << " " << c.input;
  }
  RedactionProfile longName;
  // The template is 300 + 2 + 300 = 602 bytes long. The finished name has to fit into 255 bytes, a
  // common limit for file names, and the shortening must leave the extension whole.
  longName.outputNaming = std::string(300, 'a') + "\xC3\xA9" + std::string(300, 'b');
  const auto name = longName.outputFileName("x.pdf", "pdf", date, std::nullopt);
  EXPECT_LE(name.size(), 255U);
  EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
}

TEST(RedactionProfile, WhatAProfileMakes) {
  RedactionProfile profile = Presets::scans();
  profile.customRules = {{"Matter", "M-[0-9]+"}};
  profile.activeRegionCodes = std::set<std::string>{"NL"};
  // The engine configuration takes tiers, rules and regions from the profile. The image sizes
  // checked below are not set by this test.
  const auto configuration = profile.engineConfiguration();
  EXPECT_EQ(configuration.enabledTiers, profile.enabledTiers);
  EXPECT_EQ(configuration.customPatterns, profile.customRules);
  EXPECT_EQ(configuration.maxImageDimension, 4096);
  EXPECT_EQ(configuration.minimumOCRDimension, 1500);
  EXPECT_EQ(configuration.activeRegionCodes, profile.activeRegionCodes);
  EXPECT_FALSE(configuration.capitalsSecondLook);
  EXPECT_TRUE(configuration.languageHints.empty());
  EXPECT_FLOAT_EQ(profile.analysisOptions().minimumOCRConfidence, 0.2f);
  EXPECT_EQ(profile.rasteriser().defaultDPI, 400);
  EXPECT_EQ(profile.rasteriser().maximumPixelsPerUnit, 80'000'000);

  const DocumentAnalyser first = profile.makeAnalyser();
  const DocumentAnalyser second = profile.makeAnalyser();
  // Engines are separate but the scheduler is one shared object, compared by address below, so
  // recognition work from all these analysers goes through the same scheduler.
  EXPECT_NE(first.engine(), second.engine());  // each analyser has an engine of its own
  EXPECT_EQ(first.maximumInFlightUnits, 4);
  EXPECT_EQ(&first.scheduler(), &RecognitionScheduler::shared());

  RedactionProfile tierOne = profile;
  tierOne.enabledTiers = {DetectionTier::deterministic};
  // An empty list is a value of its own and differs from having no override.
  tierOne.recognitionLanguageOverride = std::vector<std::string>{};
  const DocumentAnalyser noLanguages = tierOne.makeAnalyser();
  // With only the deterministic tier and no optional arguments the pipeline gets no analyser and
  // no accessibility data.
  const auto plain = tierOne.makePipeline(noLanguages, std::nullopt, std::nullopt, false, std::nullopt);
  EXPECT_EQ(plain.analyser, nullptr);
  EXPECT_EQ(plain.accessibility, std::nullopt);
  EXPECT_EQ(plain.compression, PDFImageCompression::lossless);
  EXPECT_EQ(plain.verification.overlapRatioThreshold, 0.35);
  EXPECT_EQ(plain.verification.maximumDilation, 0.004);
  EXPECT_EQ(plain.rasteriser.defaultDPI, 400);
  EXPECT_FALSE(plain.searchableOutput);
  EXPECT_EQ(plain.verification.retries, 2);
  EXPECT_FALSE(plain.archival);
  EXPECT_EQ(plain.textModel, std::nullopt);
  // The second argument is false, yet an analyser is present: the arguments after it are enough to
  // bring one in. The title also switches the accessibility data on.
  const auto titled = tierOne.makePipeline(noLanguages, false, PDFImageCompression::compact, true, "Letter");
  EXPECT_NE(titled.analyser, nullptr);
  ASSERT_TRUE(titled.accessibility);
  // Whether any recognition languages remain can depend on the system, so the "en-US" fallback is
  // checked only when there are none.
  if (noLanguages.recognitionLanguages().empty()) {
    EXPECT_EQ(titled.accessibility->language, "en-US");
  }
  EXPECT_EQ(titled.accessibility->title, "Letter");
  EXPECT_EQ(titled.compression, PDFImageCompression::compact);
  EXPECT_TRUE(titled.keepAllowedDigits);
  // Passing true as the second argument brings in the analyser with no help from the others.
  EXPECT_NE(tierOne.makePipeline(noLanguages, true, std::nullopt, false, std::nullopt).analyser, nullptr);
}

TEST(RedactionProfile, AccessRequests) {
  EXPECT_TRUE(Presets::sar().isAccessRequest());
  RedactionProfile profile;
  EXPECT_FALSE(profile.isAccessRequest());
  // The reason code set alone decides, whatever the profile's id, and it is compared with case:
  // "GDPR-access" does not count.
  profile.reasonCodeSetID = "GDPR-access";
  EXPECT_FALSE(profile.isAccessRequest());
  profile.reasonCodeSetID = "gdpr-access";
  EXPECT_TRUE(profile.isAccessRequest());
}

TEST(Country, CodesAndPresets) {
  // The code for the United Kingdom is "UK"; "GB" is not accepted as another spelling.
  EXPECT_EQ(Country::fromRaw("GB"), std::nullopt);
  for (const auto code : Country::allCases) {
    const Country country{code};
    EXPECT_EQ(Country::fromRaw(country.rawValue()), country);
    std::string lower(country.rawValue());
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    // Codes are read in capitals only, although the preset's id uses the lower-case form, such as
    // "preset.country.nl".
    EXPECT_EQ(Country::fromRaw(lower), std::nullopt);
    const RedactionProfile& preset = country.preset();
    EXPECT_EQ(preset.id, "preset.country." + lower);
    EXPECT_EQ(preset.country, std::string(country.rawValue()));
    EXPECT_EQ(RedactionProfile::fromText(preset.jsonText()), preset);
    const json written = json::parse(preset.jsonText());
    EXPECT_TRUE(written.contains("recognitionLanguageOverride") && written.contains("reasonCodeSetID"));
    // The region list is written only for countries that define one. Canada has none, so its
    // preset reads back as nullopt, which differs from an empty set.
    EXPECT_EQ(written.contains("activeRegionCodes"), country.regionCodes().has_value());
    EXPECT_FALSE(written.contains("productionStamp") || written.contains("boxWidthStep"));
  }
  EXPECT_EQ(Country::fromRaw("UK")->name(), "United Kingdom");
  // A country may use the regions of others: Belgium takes the Dutch and the French ones.
  EXPECT_EQ(Country::fromRaw("BE")->preset().activeRegionCodes, (std::set<std::string>{"NL", "FR"}));
  EXPECT_EQ(Country::fromRaw("CA")->preset().activeRegionCodes, std::nullopt);
  EXPECT_EQ(Country::fromRaw("IE")->recognitionLanguages(), (std::vector<std::string>{"en-IE", "en-GB"}));
  EXPECT_EQ(Country::fromRaw("CA")->recognitionLanguages(), (std::vector<std::string>{"en-CA", "fr-CA"}));
  EXPECT_EQ(Country::fromRaw("NL")->reasonCodeSetID(), "nl-woo");
}

TEST(Presets, ListsAndDescriptions) {
  const auto& all = Presets::all();
  ASSERT_EQ(all.size(), 12U);
  EXPECT_EQ(all.front().id, "preset.country.nl");
  EXPECT_EQ(all.back().id, "preset.journalism");
  std::set<std::string> ids;
  for (const auto& p : all) ids.insert(p.id);
  // As many distinct ids as presets means that no id occurs twice.
  EXPECT_EQ(ids.size(), 12U);
  for (const auto& p : Presets::tasks()) EXPECT_EQ(RedactionProfile::fromText(p.jsonText()), p) << p.id;
  EXPECT_TRUE(json::parse(Presets::litigation().jsonText())["productionStamp"].is_object());
  EXPECT_EQ(json::parse(Presets::journalism().jsonText())["boxWidthStep"], 0.15);
  EXPECT_EQ(Presets::sar().reviewRules.action("personal_name"), ReviewRules::Action::redact);

  EXPECT_EQ(Presets::description(RedactionProfile::standard()), std::nullopt);
  RedactionProfile renamed = Presets::scans();
  // A copy under a new id loses the preset's description.
  renamed.id = "mine";
  EXPECT_EQ(Presets::description(renamed), std::nullopt);
  RedactionProfile irish;
  // Setting the country is enough to get its description; the id need not be that of the country's
  // preset.
  irish.country = "IE";
  EXPECT_EQ(Presets::description(irish), "PPS numbers and Eircodes. FOI Act 2014 section 37.");
  EXPECT_NE(Presets::description(Presets::sar())->find(" \u2014 "), std::string::npos);
  EXPECT_TRUE(Presets::isBuiltIn("preset.sar"));
  EXPECT_TRUE(Presets::isBuiltIn("preset.country.uk"));
  // The standard profile does not count as a built-in preset, and ids are compared with case.
  EXPECT_FALSE(Presets::isBuiltIn("standard"));
  EXPECT_FALSE(Presets::isBuiltIn("PRESET.SAR"));
}

}  // namespace

}  // namespace redaction_profile_tests
