// A three-page letter, its second page turned a quarter, every value decided with a placeholder of
// its own: analysed by the real engine, produced and read back. The placeholder boxes pass their
// checks before and after writing and in the text layer, the placeholders are in the written file
// and no value can be read there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <fstream>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/TextModel/EntityModelStage.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Review/Pseudonyms.h>
#include <calverin/pdfsyntax/Limits.h>

#include "../Support/Shell.h"
#include "../Support/ShippedModel.h"
#include "TempFolder.h"

namespace pseudonymised_letter_tests {

using namespace calverin;
using namespace calverin::kit;

namespace {

std::pair<int, std::string> run(const std::string& command) { return testshell::run(command, testshell::errorsKept); }

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

std::string regionsNamed(const VerificationRecord& record, const std::vector<ApprovedRegion>& regions) {
  std::string named;
  for (const auto& ref : record.outcome.regions) {
    named += "\n  " + ref.category + " " + ref.regionID;
    for (const auto& r : regions)
      if (r.id == ref.regionID)
        named += " value=" + r.value.value_or("-") + " placeholder=" + r.placeholder.value_or("-") +
                 " label=" + r.expectedLabel.value_or("-") + " at " + std::to_string(r.bounds.x) + "," +
                 std::to_string(r.bounds.y) + " " + std::to_string(r.bounds.width) + "x" +
                 std::to_string(r.bounds.height);
    for (const double b : ref.bounds) named += " " + std::to_string(b);
  }
  return named;
}

}  // namespace

// The letter `name` made afresh, analysed at `dpi`, and every value decided with a placeholder of
// its own, numbered by kind, as a pseudonymising review gives them.
struct Pseudonymised {
  testdetect::ShippedModel model;  // before what reads names through it, so it goes after them
  platform::testing::TempFolder folder;
  std::shared_ptr<const DocumentAnalyser> analyser;
  std::optional<DocumentPipeline> pipeline;
  std::optional<LoadedDocument> document;
  ReviewedDocument reviewed;
  std::map<std::string, int> numbered;
};

void pseudonymise(Pseudonymised& out, const std::string& name, double dpi = 150) {
  const auto& folder = out.folder;
  const auto made = run("/usr/bin/python3 " +
                        quoted(std::filesystem::path(CALVERIN_SOURCE_DIR) / "tools/letter-fixtures/make-letters.py") +
                        " " + quoted(folder.path()));
  ASSERT_EQ(made.first, 0) << made.second;

  const auto& limits = pdf::Limits::standard();
  const PDFRasteriser rasteriser{dpi, {150, 600}, static_cast<std::int64_t>(limits.renderPixels)};
  auto analyser = out.analyser = out.model.analyser(rasteriser);
  out.pipeline.emplace(ProductionSettings{.rasteriser = rasteriser,
                                          .verification = VerificationPass(RecognitionScheduler::shared()),
                                          .recognitionLanguages = analyser->recognitionLanguages(),
                                          .recordInputHash = true,
                                          .searchableOutput = true,
                                          .analyser = analyser});

  const auto& document = out.document.emplace(LoadedDocument::load(folder / name, rasteriser, std::nullopt, 10));
  ASSERT_EQ(document.pageCount, 3);
  const auto analyses = analyser->analyse(document);
  ASSERT_EQ(analyses.size(), 3u);

  // Each value its own placeholder, numbered by kind, as a pseudonymising review gives them.
  std::map<std::string, std::string> placeholders;
  auto& numbered = out.numbered;
  std::vector<ReviewedDocument::PageDecisions> pages;
  for (const auto& analysis : analyses) {
    ReviewedDocument::PageDecisions page;
    page.page = analysis;
    for (const auto& d : analysis.detections) {
      if (d.category() == detect::PIICategory::unreadText || detect::isNotReadByTextModel(d)) continue;
      if (d.category() == detect::PIICategory::face) continue;
      const std::string value = d.matchedText().value_or("");
      const std::string kind(Pseudonyms::prefix(d.category()));
      auto [at, added] = placeholders.try_emplace(kind + "/" + value);
      if (added) at->second = "(" + kind + "-" + std::to_string(++numbered[kind]) + ")";
      page.hidden.emplace(d.id().toString(), ReviewedDocument::Hidden{DecisionOrigin::value, {}, at->second, {}});
    }
    pages.push_back(std::move(page));
  }
  ASSERT_TRUE(numbered.count("PHONE")) << "the phone number is found";
  out.reviewed = ReviewedDocument::decided(document.pageCount, std::move(pages));
}

TEST(PseudonymisedLetter, EveryPlaceholderBoxPassesItsCheckOnUprightAndTurnedPages) {
  Pseudonymised letter;
  ASSERT_NO_FATAL_FAILURE(pseudonymise(letter, "letter-turned.pdf"));
  const auto& [model, folder, analyser, pipeline, document, reviewed, numbered] = letter;
  ProductionPlan plan;
  plan.documentID = "LETTER";
  const auto outputs = produceReviewed(*pipeline, *document, reviewed, plan);
  ASSERT_EQ(outputs.size(), 1u);
  const auto& output = outputs.front();
  ASSERT_EQ(output.record.units.size(), 3u);
  // Every page passes every check, a misread label not left to fail another box before writing, the
  // turned page's placeholders drawn and written along its lines; and no phone-number box fails.
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& unit = output.record.units[i];
    const auto& regions = reviewed.units[i].approvals;
    ASSERT_TRUE(unit.textLayerVerification);
    for (const auto* record : {&unit.verification, &unit.verificationAfterWrite, &*unit.textLayerVerification}) {
      EXPECT_TRUE(record->outcome.isPassed()) << regionsNamed(*record, regions);
      for (const auto& ref : record->outcome.regions)
        EXPECT_NE(ref.category, "phone_number") << regionsNamed(*record, regions);
    }
  }
  const auto written = folder / "written.pdf";
  std::ofstream(written, std::ios::binary)
      .write(reinterpret_cast<const char*>(output.data.data()), static_cast<std::streamsize>(output.data.size()));
  const auto text = run("pdftotext " + quoted(written) + " -");
  ASSERT_EQ(text.first, 0) << text.second;
  EXPECT_NE(text.second.find("(PHONE-1)"), std::string::npos) << text.second;
  for (const char* value : {"794 6012", "0417 1643", "jp.vanderberg@example.nl"})
    EXPECT_EQ(text.second.find(value), std::string::npos) << value << "\n" << text.second;
}

// A short name in running text ("the office of de Wit and van Dam") on a page with a text layer,
// read at `dpi`: its placeholder box covers the name and no more, and every page passes every
// check, the written text layer's too, the placeholders read back as themselves, however small
// they are drawn to fit.
void checkBornLetter(double dpi) {
  Pseudonymised letter;
  ASSERT_NO_FATAL_FAILURE(pseudonymise(letter, "letter-born.pdf", dpi));
  ProductionPlan plan;
  plan.documentID = "LETTER";
  const auto outputs = produceReviewed(*letter.pipeline, *letter.document, letter.reviewed, plan);
  ASSERT_EQ(outputs.size(), 1u);
  const auto& output = outputs.front();
  ASSERT_EQ(output.record.units.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& unit = output.record.units[i];
    const auto& regions = letter.reviewed.units[i].approvals;
    ASSERT_TRUE(unit.textLayerVerification);
    const std::pair<const char*, const VerificationRecord*> checks[] = {{"before writing", &unit.verification},
                                                                        {"after writing", &unit.verificationAfterWrite},
                                                                        {"text layer", &*unit.textLayerVerification}};
    for (const auto& [name, record] : checks)
      EXPECT_TRUE(record->outcome.isPassed()) << name << regionsNamed(*record, regions);
  }
  // No value the letter was made with can be read in the written file.
  std::ifstream truth(letter.folder / "truth.json");
  const auto json = nlohmann::json::parse(truth, nullptr, false);
  ASSERT_TRUE(json.is_object() && json.contains("letter-born.pdf"));
  const auto written = letter.folder / "written.pdf";
  std::ofstream(written, std::ios::binary)
      .write(reinterpret_cast<const char*>(output.data.data()), static_cast<std::streamsize>(output.data.size()));
  auto text = run("pdftotext " + quoted(written) + " -");
  ASSERT_EQ(text.first, 0) << text.second;
  // Words as a reader searches them: one space between each, across lines.
  std::string spaced;
  for (const char c : text.second)
    if (!std::isspace(static_cast<unsigned char>(c)))
      spaced += c;
    else if (!spaced.empty() && spaced.back() != ' ')
      spaced += ' ';
  for (const auto& value : json["letter-born.pdf"]["values"])
    EXPECT_EQ(spaced.find(value.get<std::string>()), std::string::npos) << value << "\n" << spaced;
  // The street read as a place inside the address is hidden with the address, under its label; the
  // firm's web address, which runs the surname into one piece of it, stays as it stands.
  EXPECT_NE(spaced.find("(ADDRESS-1)"), std::string::npos) << spaced;
  EXPECT_NE(spaced.find("www.vanderberg-advies.nl"), std::string::npos) << spaced;
  // The box drawn over "de Wit" holds both its words and reaches neither "of" before it nor "and"
  // after it, all as the text layer places them (in points across the page's 595).
  const auto words = run("pdftotext -f 3 -l 3 -bbox " + quoted(letter.folder / "letter-born.pdf") + " -");
  ASSERT_EQ(words.first, 0) << words.second;
  auto wordAt = [&](const std::string& line, const std::string& word) -> std::pair<double, double> {
    const auto at = words.second.find(">" + word + "</word>", words.second.find(">" + line + "</word>"));
    if (at == std::string::npos) return {0, 0};
    const auto tag = words.second.rfind("<word", at);
    auto attribute = [&](const char* name) {
      return std::stod(words.second.substr(words.second.find(name, tag) + std::strlen(name) + 2));
    };
    return {attribute("xMin"), attribute("xMax")};
  };
  const auto of = wordAt("office", "of"), de = wordAt("office", "de"), wit = wordAt("office", "Wit"),
             andWord = wordAt("office", "and");
  ASSERT_GT(andWord.first, of.second);
  std::optional<ApprovedRegion> name;
  for (const auto& region : letter.reviewed.units[2].approvals)
    if (region.value == "dewit") name = region;
  ASSERT_TRUE(name) << "de Wit is found on the last page";
  const auto& drawn = output.record.units[2].detection.approvedRegions;
  const auto box = std::find_if(drawn.begin(), drawn.end(), [&](const auto& r) { return r.id == name->id; });
  ASSERT_NE(box, drawn.end());
  const double left = box->bounds[0] * 595, right = (box->bounds[0] + box->bounds[2]) * 595;
  EXPECT_GT(left, of.second);
  EXPECT_LE(left, de.first + 0.5);
  EXPECT_GE(right, wit.second - 0.5);
  EXPECT_LT(right, andWord.first);
}

TEST(PseudonymisedLetter, EveryPageWithATextLayerPassesEveryCheck) { checkBornLetter(150); }

TEST(PseudonymisedLetter, ReadAtThreeHundredDotsEveryPagePassesEveryCheck) { checkBornLetter(300); }

}  // namespace pseudonymised_letter_tests
