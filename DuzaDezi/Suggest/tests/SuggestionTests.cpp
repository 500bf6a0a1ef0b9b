/*
 * Checks the suggestion code at two levels. Hand-made detection results go straight into type,
 * group and reading, which fixes the mapping, merging, ordering and line counting without an
 * engine run. Other tests call find on short texts and look at what the real engine yields, mostly
 * with the first tier only. The text model test also registers a model directory, which stays
 * registered for the process.
 */
#include "duzadezi/Suggest/Suggestions.h"

#include <calverin/platform/Uuid.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace duzadezi;
using calverin::detect::DetectionResult;
using calverin::detect::DetectionTier;
using calverin::detect::PIICategory;

namespace {

// Builds a result with a fixed box and detector name, as group looks only at category, text and
// tier.
DetectionResult found(PIICategory category, std::optional<std::string> text,
                      std::optional<DetectionTier> tier = std::nullopt) {
  return DetectionResult(calverin::platform::Uuid::random(), category, {0, 0, 1, 0.1}, 1.0F, std::move(text), "test",
                         tier);
}

}  // namespace

// Covers each outcome of the mapping: directly listed categories, national IDs that become ID,
// those that become SECRET, and categories that give no suggestion.
TEST(Suggestion, TypesByCategory) {
  struct Case {
    PIICategory category;
    std::optional<std::string> type;
  } cases[] = {{PIICategory::usRoutingNumber, "ACCOUNT"},
               {PIICategory::iban, "ACCOUNT"},
               {PIICategory::emailAddress, "EMAIL"},
               {PIICategory::streetAddress, "ADDRESS"},
               {PIICategory::personalName, "PERSON"},
               {PIICategory::organisationName, "ORG"},
               {PIICategory::dateOfBirth, "DATE"},
               {PIICategory::customPattern, "TERM"},
               {PIICategory::longNumericID, "ID"},
               {PIICategory::nlBSN, "ID"},
               {PIICategory::nzNHI, "ID"},
               {PIICategory::hkID, "SECRET"},
               {PIICategory::macAddress, "SECRET"},
               {PIICategory::twARC, std::nullopt},
               {PIICategory::stripeTestKey, std::nullopt},
               {PIICategory::face, std::nullopt},
               {PIICategory::manualRedaction, std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(Suggestions::type(c.category), c.type) << calverin::detect::caseName(c.category);
}

// Eight results shrink to three suggestions. " J " trims to a single character, the result without
// text and the face are skipped, and the uncertain ORG "SMITH" yields to the certain PERSON
// "Smith". The two "Jones" results merge, and the later one makes the entry certain.
TEST(Suggestion, GroupingCertaintyAndOrder) {
  const std::string text = "Smith met Jones. Smith paid. SMITH Ltd. Jones x Jones x Jones Smith Smith";
  auto uncertain = DetectionTier::fuzzy;
  auto certain = DetectionTier::deterministic;
  auto s = Suggestions::group(
      {found(PIICategory::personalName, " J ", certain), found(PIICategory::personalName, "Smith", certain),
       found(PIICategory::organisationName, "SMITH", uncertain), found(PIICategory::personalName, "Jones", uncertain),
       found(PIICategory::personalName, "Jones", certain), found(PIICategory::personalName, std::nullopt, certain),
       found(PIICategory::face, "Face", certain), found(PIICategory::emailAddress, "a@b\nc.example", uncertain)},
      text);
  ASSERT_EQ(s.size(), 3u);
  // Both names occur four times, so the value decides and "Jones" comes first. "SMITH" is not
  // counted for "Smith" because counting respects case.
  EXPECT_EQ(s[0], (Suggestions::Suggestion{"PERSON", "Jones", 4, true}));
  EXPECT_EQ(s[1], (Suggestions::Suggestion{"PERSON", "Smith", 4, true}));
  // This value spans a line break and is not in the text, so its count is the minimum of 1.
  EXPECT_EQ(s[2], (Suggestions::Suggestion{"EMAIL", "a@b\nc.example", 1, false}));
  EXPECT_EQ(s[1].id(), "person|smith");
  // Once certain, a later uncertain detection keeps it certain.
  auto again = Suggestions::group(
      {found(PIICategory::personalName, "Jones", certain), found(PIICategory::personalName, "Jones", uncertain)}, text);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(again[0].certain);
  // Equal counts sort by value.
  auto ties = Suggestions::group(
      {found(PIICategory::personalName, "Zed", certain), found(PIICategory::personalName, "Abe", certain)}, "Zed Abe");
  EXPECT_EQ(ties[0].value, "Abe");
}

// Whitespace-only text returns before an engine is built. In the second text the address stands on
// two lines and must come out as one suggestion counted twice.
TEST(Suggestion, FindRunsTheEngineOverNonBlankLines) {
  EXPECT_TRUE(Suggestions::find("  \n\n \t\n", calverin::detect::EngineConfiguration::tier1Only()).suggestions.empty());
  auto reading = Suggestions::find(
      "Contact: jane.doe@example.com\n\nIBAN GB82 WEST 1234 5698 7654 32\n"
      "Again jane.doe@example.com",
      calverin::detect::EngineConfiguration::tier1Only());
  // Without this flag the test would pass when no suggestion matches, as the checks in the loop
  // would never run.
  bool email = false;
  for (const auto& s : reading.suggestions)
    if (s.type == "EMAIL" && s.value == "jane.doe@example.com") {
      email = true;
      EXPECT_EQ(s.occurrences, 2);
      EXPECT_TRUE(s.certain);
    }
  EXPECT_TRUE(email);
}

// The marks carry no text, so group ignores them and only the line count is affected.
TEST(Suggestion, LinesNotReadByTheTextModel) {
  const auto unread = [](calverin::detect::Rect bounds) {
    return DetectionResult(calverin::platform::Uuid::random(), PIICategory::unreadText, bounds, 0.5F, std::nullopt,
                           calverin::detect::TextModel::unreadDetectorID, std::nullopt);
  };
  // Four lines: bands of 0.25. Two marks on line 1 count once; a sliver of line 2 does not count.
  const std::vector<DetectionResult> marks{unread({0.1, 0.26, 0.2, 0.2}), unread({0.5, 0.25, 0.2, 0.25}),
                                           unread({0, 0.74, 1, 0.02})};
  EXPECT_EQ(Suggestions::reading(marks, "a\nb\nc\nd", 4).linesNotReadByTextModel, 1);
  // A mark the model could not place covers every line.
  EXPECT_EQ(Suggestions::reading({unread(calverin::detect::TextModel::unplacedBounds)}, "a\nb\nc\nd", 4)
                .linesNotReadByTextModel,
            4);
  // An ordinary detection is not an unread mark, so it adds nothing to the count.
  EXPECT_EQ(Suggestions::reading({found(PIICategory::emailAddress, "a@b.org")}, "a@b.org", 1).linesNotReadByTextModel,
            0);
}

// The suite registers the shipped model for its whole process, as the app does at start.
TEST(SuggestionWithTextModel, NamesComeFromTheInstalledModelAndItsRecordIsKept) {
  // Must come before find, which asks for the installed model both to run the fuzzy tier and to
  // fill in the record.
  calverin::detect::TextModel::registerDirectory(std::filesystem::path(CALVERIN_RESOURCES_DIR) / "TextModel");
  const std::string letter = "She met Anna de Vries in Utrecht.\nCall +31 20 123 4567.";
  const auto withModel = Suggestions::find(letter, calverin::detect::EngineConfiguration::defaultConfiguration());
  // Stops the test here if there is no record, since the next line dereferences it.
  ASSERT_TRUE(withModel.model.has_value());
  EXPECT_EQ(withModel.model->id, calverin::detect::TextModel::installed()->record().id);
  const auto person = std::find_if(withModel.suggestions.begin(), withModel.suggestions.end(),
                                   [](const auto& s) { return s.type == "PERSON"; });
  ASSERT_NE(person, withModel.suggestions.end());
  // Only the start is checked, so the test does not depend on how much of the surname the model
  // includes.
  EXPECT_TRUE(person->value.starts_with("Anna")) << person->value;
  // Without the fuzzy tier the model takes no part and is not named.
  const auto tier1 = Suggestions::find(letter, calverin::detect::EngineConfiguration::tier1Only());
  EXPECT_FALSE(tier1.model.has_value());
  EXPECT_TRUE(std::none_of(tier1.suggestions.begin(), tier1.suggestions.end(),
                           [](const auto& s) { return s.type == "PERSON"; }));
}

// A phone number is suggested with its own parentheses or with none: a value that takes only the
// closing one leaves "(" before the placeholder that replaces it.
TEST(Suggestion, PhoneNumbersKeepTheirParenthesesTogether) {
  // Each line holds one number, and the expected value is the exact text to be replaced. The first
  // case puts a no-break space before the parenthesis.
  struct Case {
    std::string line;
    std::string phone;
  } cases[] = {
      {"or phone the National VA Chaplain Center:\u00a0 (757) 728-7069.", "(757) 728-7069"},
      {"Call (757) 728-7069 for information.", "(757) 728-7069"},
      {"Call +1 (757) 728-7069 for information.", "+1 (757) 728-7069"},
      {"Call 757-728-7069 for information.", "757-728-7069"},
      // No opening parenthesis to take: the whole number is still suggested, and nothing of it is left.
      {"Call 757) 728-7069 text", "757) 728-7069"},
  };
  for (const Case& c : cases) {
    const auto reading = Suggestions::find(c.line, calverin::detect::EngineConfiguration::tier1Only());
    std::vector<std::string> phones;
    for (const auto& s : reading.suggestions)
      if (s.type == "PHONE") phones.push_back(s.value);
    // Comparing whole lists also rejects a second, partial suggestion for the same number.
    EXPECT_EQ(phones, std::vector<std::string>{c.phone}) << c.line;
    for (const auto& value : phones) {
      std::string out = c.line;
      // The search resumes at the placeholder just written; it does not contain the phone value,
      // so the loop ends.
      for (auto at = out.find(value); at != std::string::npos; at = out.find(value, at))
        out.replace(at, value.size(), "PHONE-1");
      // If only "757) 728-7069" were taken from "(757) 728-7069", the text would read "(PHONE-1".
      // The next check catches a closing parenthesis left behind in the same way.
      EXPECT_EQ(out.find("(PHONE"), std::string::npos) << out;
      EXPECT_EQ(out.find("PHONE-1)"), std::string::npos) << out;
    }
  }
}
