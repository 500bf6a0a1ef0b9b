/*
 * Tests the folder of saved cleaning profiles and the JSON that profiles and findings are written
 * in. The first test takes one folder through save, list, load, replace and delete, so its steps
 * build on each other. The second checks that decoding refuses malformed input with ModelJSONError
 * instead of filling in defaults for required members.
 */
#include "ExportTestSupport.h"

#include "duzadezi/Clean.h"
#include "duzadezi/Model/ModelJSON.h"

using namespace duzadezi;
using namespace exporttest;

TEST(CleaningProfile, SaveListLoadDelete) {
  TempDir dir;
  CleanProfiles profiles{dir.path / "profiles"};
  EXPECT_TRUE(profiles.names().empty());  // the folder does not exist yet

  auto choices = CleanChoices::sendingToAColleague(CleanChoices::TrackedChanges::rejectAll);
  choices.allowUnattended = true;
  profiles.save(choices, "Client A/B");
  // A slash in the name is written as %2F, so the profile stays one file in the folder.
  EXPECT_TRUE(fs::exists(dir.path / "profiles" / "Client A%2FB.json"));
  profiles.save(CleanChoices{}, "Größe");
  EXPECT_TRUE(fs::exists(dir.path / "profiles" / "Größe.json"));
  profiles.save(CleanChoices{}, "../escape");
  // Here the dots are escaped as well, which keeps a name such as "../escape" from leaving the
  // folder.
  EXPECT_TRUE(fs::exists(dir.path / "profiles" / "%2E%2E%2Fescape.json"));
  profiles.save(CleanChoices{}, "b");
  profiles.save(CleanChoices{}, "archive");
  profiles.save(CleanChoices{}, "Archive");
  // None of these three may be listed: one has another extension, one has its extension in
  // capitals, and in the last %zz isn't a valid escape.
  ooxmltest::writeFile(dir.path / "profiles" / "notes.txt", {'x'});
  ooxmltest::writeFile(dir.path / "profiles" / "profile.JSON", {'x'});
  ooxmltest::writeFile(dir.path / "profiles" / "bad%zz.json", {'x'});
  // The order is by byte value: "." sorts before letters and capitals before small letters, so
  // "Archive" and "archive" are separate and far apart.
  EXPECT_EQ(profiles.names(),
            (std::vector<std::string>{"../escape", "Archive", "Client A/B", "Größe", "archive", "b"}));

  EXPECT_EQ(profiles.load("Client A/B"), choices);
  // Saving again replaces; the list does not grow.
  profiles.save(CleanChoices{}, "Client A/B");
  EXPECT_EQ(profiles.load("Client A/B"), CleanChoices{});
  EXPECT_EQ(profiles.names().size(), 6u);

  // Compact JSON in the record's member order.
  auto text = ooxmltest::text(ooxmltest::readFile(profiles.file("Client A/B")));
  // Unset options and a false allowUnattended are left out; the two keep flags are written even
  // when false.
  EXPECT_EQ(text, R"({"keepTitle":false,"keepComments":false})");

  profiles.remove("b");
  EXPECT_THROW(profiles.remove("b"), std::filesystem::filesystem_error);
  EXPECT_THROW(profiles.load("b"), std::system_error);
  // A lone brace is incomplete JSON, and the parser's failure has to surface as ModelJSONError.
  ooxmltest::writeFile(profiles.file("broken"), {'{'});
  EXPECT_THROW(profiles.load("broken"), ModelJSONError);
}

TEST(CleaningProfile, ChoicesJSONIsStrict) {
  auto all = CleanChoices::sendingToTheOtherSide(CleanChoices::TrackedChanges::acceptAll);
  // Comparing the text, not the parsed value, also pins the member order.
  EXPECT_EQ(ModelJSON::encode(all).dump(),
            R"({"trackedChanges":"accept_all","hiddenSheets":"remove","hiddenRowsAndColumns":"clear",)"
            R"("invisibleContent":"remove","keepTitle":false,"keepComments":false})");
  EXPECT_EQ(ModelJSON::decodeChoices(nlohmann::json::parse(ModelJSON::encode(all).dump())), all);
  // allowUnattended may be absent and then reads as false. Likewise, a null hiddenSheets below
  // counts as not chosen.
  EXPECT_FALSE(
      ModelJSON::decodeChoices(nlohmann::json::parse(R"({"keepTitle":true,"keepComments":false})")).allowUnattended);
  EXPECT_FALSE(
      ModelJSON::decodeChoices(nlohmann::json::parse(R"({"hiddenSheets":null,"keepTitle":true,"keepComments":false})"))
          .hiddenSheets);
  // In turn: a required member is missing, an option has an unknown value, a flag has the wrong
  // type, and the top level is an array.
  for (const char* bad : {R"({"keepTitle":true})", R"({"hiddenSheets":"hide","keepTitle":true,"keepComments":false})",
                          R"({"keepTitle":"yes","keepComments":false})", "[]"})
    EXPECT_THROW(ModelJSON::decodeChoices(nlohmann::json::parse(bad)), ModelJSONError) << bad;

  // An unknown risk is refused, as is a finding without its parts list.
  EXPECT_THROW(ModelJSON::decodeFinding(
                   nlohmann::json::parse(R"({"id":"W-1","title":"t","risk":"severe","count":1,"parts":[]})")),
               ModelJSONError);
  EXPECT_THROW(ModelJSON::decodeFinding(nlohmann::json::parse(R"({"id":"W-1","title":"t","risk":"low","count":1})")),
               ModelJSONError);
  Finding f{"W-1", "Title", Risk::high, 3, {"a", "b"}};
  EXPECT_EQ(ModelJSON::decodeFinding(ModelJSON::encode(f)), f);
}
