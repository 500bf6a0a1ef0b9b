#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../Real.h"
#include "TempFolder.h"

using calverin::platform::testing::TempFolder;
using detecteval::Judgements;

namespace {

bool readText(const TempFolder& folder, const std::string& text, Judgements& into, std::string& error) {
  const auto path = folder / "judged.tsv";
  std::ofstream(path) << text;
  return detecteval::readJudgements(path.string(), into, error);
}

}  // namespace

TEST(Judgements, ReadsSampledAndTargetedLines) {
  const TempFolder folder;
  Judgements judged;
  std::string error;
  ASSERT_TRUE(readText(folder,
                       "# a note\n"
                       "prose-en\tpersonal_name\tAnna Bakker\tyes\tsampled\n"
                       "prose-en\tlocation_name\tMonday\tno\ttargeted\n"
                       "prose-en\torganisation_name\tACME\tno\n"
                       "\n"
                       // Judged again for a model: it stays in the sample.
                       "prose-en\tpersonal_name\tAnna Bakker\tyes\ttargeted\n",
                       judged, error))
      << error;
  ASSERT_EQ(judged.size(), 3u);
  const auto& anna = judged.at({"prose-en", "personal_name", "Anna Bakker"});
  EXPECT_TRUE(anna.right);
  EXPECT_TRUE(anna.sampled);
  const auto& monday = judged.at({"prose-en", "location_name", "Monday"});
  EXPECT_FALSE(monday.right);
  EXPECT_FALSE(monday.sampled);
  EXPECT_FALSE(judged.at({"prose-en", "organisation_name", "ACME"}).sampled);
}

// A line that is no judgement stops the run with its line number: counting it as a wrong (or a
// right) finding would change the figures the model card states.
TEST(Judgements, RefusesLinesThatAreNoJudgement) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"prose-en\tpersonal_name\tAnna\t?\t12\n", "judged.tsv:2: judged \"?\""},
      {"prose-en\tpersonal_name\tAnna\tYes\tsampled\n", "judged.tsv:2: judged \"Yes\""},
      {"prose-en\tpersonal_name\tAnna\n", "judged.tsv:2: not a judgement line"},
      {"prose-en\tpersonal_name\tAnna\tno\trandom\n", "judged.tsv:2: \"random\" is neither"},
      {"prose-en\tpersonal_name\tAnna\tno\ttargeted\n", "judged.tsv:2: judged again the other way"},
  };
  for (const auto& [line, why] : cases) {
    const TempFolder folder;
    Judgements judged;
    std::string error;
    EXPECT_FALSE(readText(folder, "prose-en\tpersonal_name\tAnna\tyes\tsampled\n" + line, judged, error)) << line;
    EXPECT_NE(error.find(why), std::string::npos) << line << " gave: " << error;
  }
  Judgements judged;
  std::string error;
  EXPECT_FALSE(detecteval::readJudgements("/nonexistent/judged.tsv", judged, error));
  EXPECT_NE(error.find("/nonexistent/judged.tsv"), std::string::npos);
}

TEST(RealScore, EstimatesWrongFindingsFromTheSampleOnly) {
  detecteval::KindScore k;
  k.findings = {{"personal_name", 30}, {"location_name", 5}, {"email", 2}};
  // 10 judged: 4 of the sample (3 right, 1 wrong), 6 targeted (all wrong); 20 unjudged.
  k.right = {{"personal_name", 3}};
  k.wrong = {{"personal_name", 7}};
  k.unjudged = {{"personal_name", 20}, {"location_name", 5}};
  k.sampledRight = {{"personal_name", 3}};
  k.sampledWrong = {{"personal_name", 1}};
  k.wrong["email"] = 2;
  const auto person = detecteval::estimatedWrong(k, "personal_name");
  ASSERT_TRUE(person);
  // The targeted wrong ones count as known, but give no share: 7 + 20 x 1/4.
  EXPECT_DOUBLE_EQ(*person, 12.0);
  // Unjudged findings of a category never sampled have no estimate rather than none wrong.
  EXPECT_FALSE(detecteval::estimatedWrong(k, "location_name"));
  EXPECT_EQ(detecteval::estimatedWrong(k, "email"), 2.0);
}

TEST(RealScore, JsonNamesTheModelBesideEachKindOfText) {
  detecteval::RealScore score;
  auto& k = score.kinds["manual-de"];
  k.words = 1200;
  k.pages = 3;
  k.findings = {{"personal_name", 4}};
  k.wrong = {{"personal_name", 2}};
  k.unjudged = {{"personal_name", 2}};
  k.sampledWrong = {{"personal_name", 1}};
  std::ostringstream out;
  detecteval::writeRealJson(score, "student-9", "ab12", out);
  const auto j = nlohmann::json::parse(out.str());
  EXPECT_EQ(j["model"]["id"], "student-9");
  EXPECT_EQ(j["model"]["sha256"], "ab12");
  const auto& c = j["kinds"]["manual-de"]["categories"]["personal_name"];
  EXPECT_EQ(j["kinds"]["manual-de"]["words"], 1200);
  EXPECT_EQ(c["findings"], 4);
  EXPECT_EQ(c["wrong"], 2);
  EXPECT_EQ(c["right"], 0);
  EXPECT_EQ(c["unjudged"], 2);
  EXPECT_EQ(c["sampledWrong"], 1);
  EXPECT_EQ(c["sampledRight"], 0);
}
