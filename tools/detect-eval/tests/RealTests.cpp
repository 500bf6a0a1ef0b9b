#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <calverin/detect/Engine/MurkveilEngine.h>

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
      {"prose-en\tpersonal_name\tBob\tno\ttargeted\tstudent-9\n", "judged.tsv:2: a model to draw from"},
      {"prose-en\tpersonal_name\tAnna\tyes\tsampled\tstudent-9\nprose-en\tpersonal_name\tAnna\tyes\tsampled\tstudent-"
       "8\n",
       "judged.tsv:3: drawn again from another model"},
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

TEST(RealScore, CountsPagesWordsAndJudgedFindingsPerKindOfText) {
  using namespace calverin::detect;
  const MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  const TempFolder folder;
  std::ofstream(folder / "manual-en.txt") << "Report bugs to anna.bakker@example.com please\n\f\n"
                                          << "Or write to the list at team@example.org\n\f\n";
  std::ofstream(folder / "notes.md") << "not a kind of text: mail piet@example.com\n";
  Judgements judged;
  judged[{"manual-en", "email_address", "anna.bakker@example.com"}] = {true, true, {}};
  judged[{"manual-en", "email_address", "team@example.org"}] = {false, false, {}};
  const auto score = detecteval::scoreRealText(engine, folder.path().string(), judged, nullptr);
  ASSERT_EQ(score.kinds.size(), 1u);
  const auto& k = score.kinds.at("manual-en");
  EXPECT_EQ(k.pages, 2);
  EXPECT_EQ(k.words, 12);
  EXPECT_EQ(k.findings.at("email_address"), 2);
  EXPECT_EQ(k.right.at("email_address"), 1);
  EXPECT_EQ(k.wrong.at("email_address"), 1);
  EXPECT_EQ(k.sampledRight.at("email_address"), 1);
  EXPECT_EQ(k.sampledWrong.count("email_address"), 0u);
  // A folder that is not there gives no kinds of text (the tool then stops) rather than a crash.
  EXPECT_TRUE(detecteval::scoreRealText(engine, (folder / "missing").string(), judged, nullptr).kinds.empty());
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
  k.drawnWrong = {{"personal_name", 1}};
  std::ostringstream out;
  detecteval::writeRealJson(score, {"student-9", "ab12", "2026-12-17T05:55:47Z"}, out);
  const auto j = nlohmann::json::parse(out.str());
  EXPECT_EQ(j["model"]["id"], "student-9");
  EXPECT_EQ(j["model"]["sha256"], "ab12");
  EXPECT_EQ(j["measuredAt"], "2026-12-17T05:55:47Z");
  const auto& c = j["kinds"]["manual-de"]["categories"]["personal_name"];
  EXPECT_EQ(j["kinds"]["manual-de"]["words"], 1200);
  EXPECT_EQ(c["findings"], 4);
  EXPECT_EQ(c["wrong"], 2);
  EXPECT_EQ(c["right"], 0);
  EXPECT_EQ(c["unjudged"], 2);
  EXPECT_EQ(c["sampledWrong"], 1);
  EXPECT_EQ(c["sampledRight"], 0);
  EXPECT_EQ(c["drawnWrong"], 1);
  EXPECT_EQ(c["drawnRight"], 0);
}

// A sample drawn from the measured model's own unjudged findings gives the share for the findings
// still unjudged; older samples, drawn from other models' findings, then count as judged findings only.
TEST(RealScore, EstimatesFromTheSampleDrawnFromTheMeasuredModel) {
  const TempFolder folder;
  Judgements judged;
  std::string error;
  ASSERT_TRUE(readText(folder,
                       "prose-en\tpersonal_name\tAnna Bakker\tyes\tsampled\n"
                       "prose-en\tpersonal_name\tMonday\tno\tsampled\tstudent-9\n"
                       "prose-en\tpersonal_name\tPiet Jansen\tyes\tsampled\tstudent-9\tsigns a quote; unsure\n",
                       judged, error))
      << error;
  EXPECT_TRUE(judged.at({"prose-en", "personal_name", "Anna Bakker"}).drawnFrom.empty());
  EXPECT_EQ(judged.at({"prose-en", "personal_name", "Monday"}).drawnFrom, "student-9");
  EXPECT_EQ(judged.at({"prose-en", "personal_name", "Piet Jansen"}).drawnFrom, "student-9");

  detecteval::KindScore k;
  // 40 findings: 10 judged in older rounds (8 of an old sample, all right; 2 targeted, wrong),
  // 4 of the sample drawn from this model (1 right, 3 wrong) and 26 unjudged.
  k.findings = {{"personal_name", 40}, {"location_name", 6}};
  k.right = {{"personal_name", 9}};
  k.wrong = {{"personal_name", 5}};
  k.unjudged = {{"personal_name", 26}, {"location_name", 6}};
  k.sampledRight = {{"personal_name", 9}};
  k.sampledWrong = {{"personal_name", 3}};
  k.drawnRight = {{"personal_name", 1}};
  k.drawnWrong = {{"personal_name", 3}};
  k.sampledRight["location_name"] = 1;
  k.sampledWrong["location_name"] = 1;
  // 5 known wrong + 26 x 3/4, not 26 x 3/12 from the samples of all rounds together.
  EXPECT_DOUBLE_EQ(*detecteval::estimatedWrong(k, "personal_name"), 5.0 + 26.0 * 3.0 / 4.0);
  // Without a sample drawn from this model the older samples' share still applies.
  EXPECT_DOUBLE_EQ(*detecteval::estimatedWrong(k, "location_name"), 3.0);

  // Scoring counts a finding as drawn only when the run measures the model it was drawn from.
  using namespace calverin::detect;
  const MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  std::ofstream(folder / "manual-en.txt") << "Report bugs to anna.bakker@example.com please\n";
  Judgements mail;
  mail[{"manual-en", "email_address", "anna.bakker@example.com"}] = {false, true, "student-9"};
  const auto mine = detecteval::scoreRealText(engine, folder.path().string(), mail, nullptr, "student-9");
  EXPECT_EQ(mine.kinds.at("manual-en").drawnWrong.at("email_address"), 1);
  EXPECT_EQ(mine.kinds.at("manual-en").sampledWrong.at("email_address"), 1);
  const auto other = detecteval::scoreRealText(engine, folder.path().string(), mail, nullptr, "student-8");
  EXPECT_EQ(other.kinds.at("manual-en").drawnWrong.count("email_address"), 0u);
  EXPECT_EQ(other.kinds.at("manual-en").sampledWrong.at("email_address"), 1);
}
