// Three-page letters whose client comes back on every page (a reference line, a footer, the body)
// and whose values change places from page to page, so a box on one page lies over other text on
// the next: born digital, with pages of three sizes, and with a page turned a quarter. Each is
// reviewed in the review window, every value decided for all its occurrences, and exported through
// the finish sheet into the folder that holds it, with the cover sheet, index and log ticked. Every
// page passes every check, each page's record holds only that page's boxes, pdftotext reads none
// of the values, and the evidence is written.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <QMainWindow>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <calverin/platform/SecretStore.h>

#include "../../Model/Finish/ExportTestSupport.h"
#include "../ReviewWindowRun.h"
#include "../TextLayerReview.h"
#include "Review/Views/Finish/FinishSheet.h"
#include "Review/Views/LiveReview.h"
#include "Review/Views/ReviewWindow.h"

namespace calverin::app {
namespace multi_page_letter_export_tests {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;
using testing::waitFor;

// The letters and the values that must not be readable in an export, from the generator.
struct Letters {
  QTemporaryDir dir;
  fs::path folder;
  std::vector<std::string> values;

  Letters() {
    folder = fs::path(dir.path().toStdString()) / "Letters";
    const auto made =
        run("/usr/bin/python3 " + quoted(fs::path(CALVERIN_SOURCE_DIR) / "tools/letter-fixtures/make-letters.py") +
            " " + quoted(folder) + " 2>&1");
    EXPECT_EQ(made.status, 0) << made.output;
    std::ifstream truth(folder / "truth.json");
    const auto json = nlohmann::json::parse(truth, nullptr, false);
    if (json.is_object() && json.contains("letter-born.pdf"))
      for (const auto& v : json["letter-born.pdf"]["values"]) values.push_back(v.get<std::string>());
  }
};

// The regions each page's record holds, by page.
std::vector<std::vector<std::string>> regionsByPage(const kit::DocumentRecord& document) {
  std::vector<std::vector<std::string>> out;
  for (const auto& unit : document.units) {
    out.emplace_back();
    for (const auto& region : unit.detection.approvedRegions) out.back().push_back(region.id);
  }
  return out;
}

TEST(MultiPageLetterExport, FromTheReviewWindowEveryPagePassesWithOnlyItsOwnBoxes) {
  Letters letters;
  ASSERT_FALSE(letters.values.empty());
  for (const char* name : {"letter-born.pdf", "letter-sizes.pdf", "letter-turned.pdf"}) {
    SCOPED_TRACE(name);
    const fs::path input = letters.folder / name;
    testing::ReviewWindowRun opened(fs::path(letters.dir.path().toStdString()));
    ASSERT_NO_FATAL_FAILURE(opened.drop(input));
    auto& review = opened.review;
    ASSERT_EQ(review.model().units().size(), 3u);

    // The reviewer hides every value the review found, each for all its occurrences.
    std::vector<std::string> groups;
    for (const auto& group : review.model().valueGroups()) groups.push_back(group.id);
    ASSERT_FALSE(groups.empty());
    for (const auto& id : groups) review.model().decideEveryOccurrence(id, Decision::approved);
    std::map<std::string, std::int64_t> pageOfFinding;
    for (const auto& unit : review.model().units())
      for (const auto& d : unit->detections()) pageOfFinding[d.id().toString()] = unit->index();

    auto* sheet = opened.finishSheet();
    ASSERT_TRUE(sheet);
    auto& m = sheet->model();
    if (m.context().consequences.undecided > 0) m.setUndecided(kit::UndecidedPolicy::handle);
    if (m.visibleHighSeverity() > 0) m.setMeansToLeaveVisible(true);
    // The folder the sheet suggests: the one that holds the letter.
    ASSERT_EQ(m.context().suggestedFolder, std::optional<fs::path>(letters.folder));
    m.setFolder(letters.folder);
    for (const auto item :
         {PackageItem::coverSheet, PackageItem::report, PackageItem::redactionIndex, PackageItem::redactionLogCSV})
      m.setItem(item, true);
    ASSERT_TRUE(m.canExport());
    ASSERT_NO_FATAL_FAILURE(opened.exportNow(*sheet));
    EXPECT_FALSE(review.model().exportProblem()) << review.model().exportProblem()->toStdString();

    ASSERT_TRUE(review.model().lastReport());
    ASSERT_EQ(review.model().lastReport()->documents.size(), 1u);
    const auto& document = review.model().lastReport()->documents.front();
    ASSERT_EQ(document.units.size(), 3u);
    const auto regions = regionsByPage(document);
    std::set<std::string> seen;
    for (std::size_t page = 0; page < document.units.size(); ++page) {
      SCOPED_TRACE("page " + std::to_string(page + 1));
      const auto& unit = document.units[page];
      EXPECT_TRUE(unit.verification.outcome.isPassed()) << unit.verification.explanation();
      EXPECT_TRUE(unit.verificationAfterWrite.outcome.isPassed()) << unit.verificationAfterWrite.explanation();
      if (unit.textLayerVerification) {
        EXPECT_TRUE(unit.textLayerVerification->outcome.isPassed());
      }
      EXPECT_FALSE(regions[page].empty());
      for (const auto& id : regions[page]) {
        // A box of this page: a finding of this page, or one production made here alone.
        const auto finding = pageOfFinding.find(id);
        if (finding != pageOfFinding.end()) {
          EXPECT_EQ(finding->second, static_cast<std::int64_t>(page)) << id;
        }
        EXPECT_TRUE(seen.insert(id).second) << id << " is named by two pages";
      }
    }

    const fs::path exports = letters.folder / "Calverin Exports";
    ASSERT_EQ(review.model().lastExportURLs().size(), 1u);
    const fs::path written = review.model().lastExportURLs().front();
    EXPECT_EQ(written.parent_path(), exports);
    EXPECT_EQ(run("qpdf --check " + quoted(written) + " >/dev/null").status, 0);
    const auto text = run("pdftotext " + quoted(written) + " -");
    ASSERT_EQ(text.status, 0);
    for (const auto& value : letters.values) EXPECT_EQ(text.output.find(value), std::string::npos) << value;
    const std::string stem = fs::path(name).stem().string();
    for (const std::string ending : {"-cover-sheet.pdf", "-redaction-index.csv", "-redaction-index.xlsx",
                                     "-redaction-log.csv", "-redaction-log.xlsx"})
      EXPECT_TRUE(fs::exists(exports / (stem + ending))) << stem + ending;
  }
}

// Exported with nothing decided: "Redact them" hid every finding still to review, and the review
// then says so (nothing left to review, each of them redacted); "Leave them visible" hid none,
// and every one is still to review.
TEST(MultiPageLetterExport, AfterExportTheReviewShowsWhatTheUndecidedChoiceDid) {
  Letters letters;
  const struct {
    kit::UndecidedPolicy policy;
    bool hidden;
  } cases[] = {{kit::UndecidedPolicy::handle, true}, {kit::UndecidedPolicy::leaveVisible, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hidden ? "Redact them" : "Leave them visible");
    testing::ReviewWindowRun opened(fs::path(letters.dir.path().toStdString()));
    ASSERT_NO_FATAL_FAILURE(opened.drop(letters.folder / "letter-born.pdf"));
    auto& review = opened.review;
    const std::int64_t before = review.model().toReviewCount();
    ASSERT_GT(before, 0);
    std::vector<platform::Uuid> undecided;
    for (const auto& unit : review.model().units())
      for (const auto& d : unit->undecidedFindings()) undecided.push_back(d.id());

    auto* sheet = opened.finishSheet();
    ASSERT_TRUE(sheet);
    auto& m = sheet->model();
    m.setUndecided(c.policy);
    if (m.visibleHighSeverity() > 0) m.setMeansToLeaveVisible(true);
    m.setFolder(letters.folder / (c.hidden ? "Hidden" : "Visible"));
    ASSERT_TRUE(m.canExport());
    ASSERT_NO_FATAL_FAILURE(opened.exportNow(*sheet));

    EXPECT_EQ(review.model().toReviewCount(), c.hidden ? 0 : before);
    for (const auto& id : undecided) {
      auto* unit = review.model().unit(id);
      ASSERT_TRUE(unit);
      EXPECT_EQ(unit->decision(id), c.hidden ? Decision::approved : Decision::undecided);
    }
    EXPECT_FALSE(review.model().hasUnexportedChanges());
  }
}

}  // namespace
}  // namespace multi_page_letter_export_tests
}  // namespace calverin::app
