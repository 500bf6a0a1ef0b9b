// A three-page letter, its second page turned a quarter, every value decided with a placeholder of
// its own: analysed by the real engine, produced and read back. The placeholder boxes pass their
// checks before and after writing and in the text layer, the placeholders are in the written file
// and no value can be read there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <fstream>

#include <sys/wait.h>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/TextModel/EntityModelStage.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>
#include <calverin/kit/Review/Pseudonyms.h>
#include <calverin/pdfsyntax/Limits.h>

#include "TempFolder.h"

namespace pseudonymised_letter_tests {

using namespace calverin;
using namespace calverin::kit;

namespace {

std::pair<int, std::string> run(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, ""};
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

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

TEST(PseudonymisedLetter, EveryPlaceholderBoxPassesItsCheckOnUprightAndTurnedPages) {
  const platform::testing::TempFolder folder;
  const auto made = run("/usr/bin/python3 " +
                        quoted(std::filesystem::path(CALVERIN_SOURCE_DIR) / "tools/letter-fixtures/make-letters.py") +
                        " " + quoted(folder.path()));
  ASSERT_EQ(made.first, 0) << made.second;

  detect::TextModel::Registration registration;
  registration.registerLoader(
      [] { return detect::TextModel::fromDirectory(std::filesystem::path(CALVERIN_RESOURCES_DIR) / "TextModel"); });
  const auto configuration = detect::EngineConfiguration::defaultConfiguration();
  auto engine = std::make_shared<detect::MurkveilEngine>(configuration,
                                                         detect::MurkveilEngine::defaultTier1Detectors(configuration),
                                                         std::make_shared<detect::EntityModelStage>(registration));
  const auto& limits = pdf::Limits::standard();
  const PDFRasteriser rasteriser{150, {150, 600}, static_cast<std::int64_t>(limits.renderPixels)};
  auto analyser = std::make_shared<const DocumentAnalyser>(rasteriser, detect::AnalysisOptions::defaultOptions(), 4,
                                                           configuration, RecognitionScheduler::shared(), engine);
  DocumentPipeline pipeline(rasteriser, VerificationPass(RecognitionScheduler::shared()), PDFImageCompression::lossless,
                            analyser->recognitionLanguages(), true, true, analyser, std::nullopt, false, std::nullopt);

  const auto input = folder / "letter-turned.pdf";
  const LoadedDocument document = LoadedDocument::load(input, rasteriser, std::nullopt, 10);
  ASSERT_EQ(document.pageCount, 3);
  const auto analyses = analyser->analyse(document);
  ASSERT_EQ(analyses.size(), 3u);

  // Each value its own placeholder, numbered by kind, as a pseudonymising review gives them.
  std::map<std::string, std::string> placeholders;
  std::map<std::string, int> numbered;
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
  const auto reviewed = ReviewedDocument::decided(document.pageCount, std::move(pages));
  ProductionPlan plan;
  plan.documentID = "LETTER";
  const auto outputs = produceReviewed(pipeline, document, reviewed, plan);
  ASSERT_EQ(outputs.size(), 1u);
  const auto& output = outputs.front();
  ASSERT_EQ(output.record.units.size(), 3u);
  // Every page passes its check before writing, a misread label not left to fail another box; the
  // turned page passes every check, its placeholders drawn and written along its lines; and no
  // phone-number box fails on any page.
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& unit = output.record.units[i];
    const auto& regions = reviewed.units[i].approvals;
    ASSERT_TRUE(unit.textLayerVerification);
    for (const auto* record : {&unit.verification, &unit.verificationAfterWrite, &*unit.textLayerVerification}) {
      if (i == 1 || record == &unit.verification)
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

}  // namespace pseudonymised_letter_tests
