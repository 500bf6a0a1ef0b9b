// The receipt after a real export of the review model: its digest is the written file's SHA-256 as
// sha256sum computes it, its page count is the one pdfinfo reads, its counts follow the decisions.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <calverin/kit/Evidence/ReportID.h>
#include <calverin/platform/Crypto.h>

#include "../../../Common/Model/TestSupport.h"
#include "../Finish/ExportTestSupport.h"
#include "Review/Model/Workbench/FileTabText.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;

// Writes one PDF with a page per unit and records every check as passed, without rendering.
class PlainProduction : public testing::FakeServices {
public:
  // Returns one output for the whole request. Each reviewed unit adds a record and a page in the
  // same order, so the page count of the file equals the number of units.
  std::vector<kit::DocumentPipeline::Output> produce(ProductionRequest request, const Progress&,
                                                     std::stop_token) override {
    kit::DocumentPipeline::Output o;
    std::vector<std::vector<std::string>> pages;
    o.record.documentID = request.documentID;
    o.record.outputContainer.format = "pdf";
    for (const auto& u : request.reviewed.units) {
      kit::UnitRecord r;
      r.unit.kind = kit::UnitKind::pdfPage;
      r.unit.pageIndex = u.index;
      for (const auto& a : u.approvals) r.detection.approvedRegions.push_back(kit::ApprovedRegionRecord::from(a));
      r.detection.approvedCount = static_cast<std::int64_t>(u.approvals.size());
      // The list is still empty only for the first unit, because the record is appended after this
      // test. So one failed page among otherwise passed ones is what the withheld export below
      // rests on.
      if (failCheck && o.record.units.empty()) r.verificationAfterWrite.outcome = kit::VerificationOutcome::failed({});
      o.record.units.push_back(r);
      pages.push_back({"page " + std::to_string(u.index + 1)});
    }
    o.data = testing::makePdf(pages);
    // The digest is taken over the finished bytes, so it must come after the data is set. The
    // prefix is part of the stored value.
    o.record.outputSHA256 =
        "sha256:" + platform::hexEncode(platform::crypto::sha256(platform::ByteView(o.data.data(), o.data.size())));
    o.guarantees = {kit::GuaranteeRecord::irreversibleFill()};
    return {std::move(o)};
  }
  // Set before the export starts to make the first page fail its check.
  bool failCheck = false;
};

}  // namespace

TEST(WorkbenchReceipt, MatchesTheWrittenFile) {
  QTemporaryDir dir;
  testing::LoadHarness h{dir.path()};
  auto services = std::make_shared<PlainProduction>();
  auto secrets = std::make_shared<platform::InMemorySecretStore>();
  const fs::path root{dir.path().toStdString()};
  fs::create_directories(root / "In");
  fs::create_directories(root / "Out");
  services->ledger = kit::SealedStore::Environment{secrets, root / "support"};
  services->keys = root / "keys";
  h.model->setExportServices(services);
  const auto url = testing::writeFile(QString::fromStdString((root / "In").string()), "letter.pdf",
                                      testing::makePdf({{"Write to ann@example.org today"}, {"Nothing here"}, {"x"}}));
  ASSERT_TRUE(h.openAndWait(url));
  // Opening a document is not enough for a receipt; it takes an export.
  EXPECT_FALSE(FileTabText::receipt(*h.model));

  FinishPlan plan;
  plan.folder = root / "Out";
  h.model->exportPlan(plan);
  ASSERT_TRUE(h.clock.runUntil([&] { return !h.model->isExporting(); }));
  // The results are read only after the work posted by the finished export has run.
  h.clock.runPosted();
  ASSERT_FALSE(h.model->exportProblem()) << h.model->exportProblem()->toStdString();

  const auto receipt = FileTabText::receipt(*h.model);
  ASSERT_TRUE(receipt);
  const fs::path written = h.model->lastExportURLs().front();
  EXPECT_EQ(receipt->fileName.toStdString(), written.filename().string());
  // The digest is computed again by a separate tool from the file on disk, so a match shows that
  // the bytes written are the bytes that were hashed. The cut drops the file name that sha256sum
  // prints after the 64 digits.
  const auto sum = testing::run("sha256sum " + testing::quoted(written) + " | cut -c1-64");
  ASSERT_EQ(sum.status, 0);
  EXPECT_EQ(receipt->sha256.toStdString(), "sha256:" + sum.output.substr(0, 64));
  // The short form drops the prefix and shows the first sixteen digits in groups of four, an
  // ellipsis and the last four.
  EXPECT_EQ(FileTabText::groupedDigest(receipt->sha256).toStdString(),
            sum.output.substr(0, 4) + " " + sum.output.substr(4, 4) + " " + sum.output.substr(8, 4) + " " +
                sum.output.substr(12, 4) + " \u2026 " + sum.output.substr(60, 4));
  // The sed expression leaves just the number and its line break, which is why a line break is
  // added to the receipt's count below.
  const auto pages = testing::run("pdfinfo " + testing::quoted(written) + " | sed -n 's/^Pages: *//p'");
  EXPECT_EQ(std::to_string(receipt->pageCount) + "\n", pages.output);
  // The receipt's id is derived from the output digest in the report, so it can be recomputed from
  // the file.
  EXPECT_EQ(receipt->id.toStdString(), kit::ReportID::make(h.model->lastReport()->documents.front().outputSHA256));
  // The counts are read by position, so their number is asserted before they are indexed.
  ASSERT_EQ(receipt->counts.size(), 4u);
  EXPECT_EQ(receipt->counts[0].first, QStringLiteral("Redacted"));
  EXPECT_EQ(receipt->counts[3].first, QStringLiteral("Not checked"));
  EXPECT_EQ(receipt->counts[2].second, 0);  // every page passed its check
}

TEST(WorkbenchReceipt, WithheldExportWritesNothingAndShowsNoReceipt) {
  QTemporaryDir dir;
  testing::LoadHarness h{dir.path()};
  auto services = std::make_shared<PlainProduction>();
  // A single failed page must withhold the whole document, even though the second page passes.
  services->failCheck = true;
  auto secrets = std::make_shared<platform::InMemorySecretStore>();
  const fs::path root{dir.path().toStdString()};
  fs::create_directories(root / "In");
  fs::create_directories(root / "Out");
  services->ledger = kit::SealedStore::Environment{secrets, root / "support"};
  services->keys = root / "keys";
  h.model->setExportServices(services);
  const auto url = testing::writeFile(QString::fromStdString((root / "In").string()), "letter.pdf",
                                      testing::makePdf({{"Write to ann@example.org today"}, {"Nothing here"}}));
  ASSERT_TRUE(h.openAndWait(url));
  FinishPlan plan;
  plan.folder = root / "Out";
  h.model->exportPlan(plan);
  ASSERT_TRUE(h.clock.runUntil([&] { return !h.model->isExporting(); }));
  h.clock.runPosted();
  // Asserted first, so that the empty list below is put down to the withholding and not to an
  // export that never got that far.
  ASSERT_TRUE(h.model->withheld());
  EXPECT_TRUE(h.model->lastExportURLs().empty());
  EXPECT_FALSE(FileTabText::receipt(*h.model)) << "no receipt for a file that was not written";
  // The listing would also show a partial or temporary file left behind. Its status is checked
  // because a find that failed could print nothing too.
  const auto files = testing::run("find " + testing::quoted(root / "Out") + " -type f");
  EXPECT_EQ(files.status, 0);
  EXPECT_EQ(files.output, "") << "the export folder stays empty";
}

}  // namespace calverin::app
