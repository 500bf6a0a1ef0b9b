// The Batch window's export over real PDFs read and written by the real session: a box drawn in a
// page review while the export sheet is open is handed back when the export starts, so its words
// are gone from the written file; afterwards the summary shows the green outcome, each row names
// its written file, offers it in the menu and can be dragged out as that file.
#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <calverin/platform/SecretStore.h>

#include "Batch/Views/BatchToolbar.h"
#include "Batch/Views/BatchWindow.h"
#include "Batch/Views/DocumentList.h"
#include "Batch/Views/DragsFile.h"
#include "Batch/Views/ExportItem.h"
#include "Batch/Views/ExportSummary.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;

class SigningServices : public ExportServices {
public:
  explicit SigningServices(fs::path support) : support_(std::move(support)) {}
  kit::ToolRecord producer() const override { return {"Calverin", "1.0", "1", "engine 1"}; }
  kit::RedactionReportV3 signReport(const kit::RedactionReportV3& report) override {
    const std::array<std::uint8_t, 32> seed{9, 9, 9};
    return report.signedWith(seed);
  }
  // As when the keyring could not keep the signing key.
  bool signedWithOneTimeKey(const kit::RedactionReportV3& report) const override {
    return report.signature.has_value();
  }
  kit::SealedStore::Environment ledgerEnvironment() const override {
    return {std::make_shared<platform::InMemorySecretStore>(), support_};
  }
  kit::PseudonymKeyStore keyStore() const override { return kit::PseudonymKeyStore(support_ / "keys"); }

private:
  fs::path support_;
};

bool writePdf(const fs::path& file, const QString& lines) {
  return QProcess::execute(
             QStringLiteral("/usr/bin/python3"),
             {QString::fromUtf8(CALVERIN_SOURCE_DIR) + QStringLiteral("/Calverin/tests/Review/Views/make_pdf.py"),
              QString::fromStdString(file.string()), lines}) == 0;
}

QString pdfText(const fs::path& file) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QString::fromStdString(file.string()), QStringLiteral("-")});
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 180000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST(BatchExportStart, APageReviewMadeWhileTheSheetIsOpenIsInTheExport) {
  if (QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) < 0) GTEST_SKIP() << "no pdftotext";
  QTemporaryDir dir;
  const fs::path root(dir.path().toStdString());
  fs::create_directories(root / "Case 7");
  fs::create_directories(root / "Out");
  std::vector<fs::path> inputs;
  for (int i = 1; i <= 2; ++i) {
    inputs.push_back(root / "Case 7" / ("letter-" + std::to_string(i) + ".pdf"));
    // The first line is no finding of any detector: only a box drawn by hand takes it away.
    ASSERT_TRUE(
        writePdf(inputs.back(), QStringLiteral("Quartermaster Lighthouse|||Write to person%1@example.org").arg(i)));
  }

  QObject context;
  QtScheduler scheduler(&context);
  UndoManager undo{nullptr, &scheduler};
  BatchModel::Environment env;
  env.scheduler = &scheduler;
  env.services = std::make_shared<SigningServices>(root / "support");
  env.managedConfiguration = [] { return std::optional<kit::ManagedConfiguration>(); };
  BatchModel model(env);
  kit::RedactionProfile profile = kit::RedactionProfile::standard();
  profile.id = "export-start";
  profile.enabledTiers = {detect::DetectionTier::deterministic};
  profile.dpi = 72;
  model.selectProfile(profile);

  QMainWindow host;
  BatchWindowHooks hooks;
  hooks.settings = std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
  std::function<void(std::optional<FinishPlan>)> sheet;
  hooks.presentExportSheet = [&](const FinishContext&, std::function<void(std::optional<FinishPlan>)> answer) {
    sheet = std::move(answer);
  };
  // The review window's hand-back: whatever the page review holds when it is asked.
  std::optional<kit::BatchExport::PageReview> inReview;
  std::string inReviewOf;
  int handedBack = 0;
  hooks.returnToBatch = [&] {
    ++handedBack;
    if (inReview) model.storePageReview(*inReview, inReviewOf);
  };
  hooks.openInReview = [](const kit::BatchDocument&) {};
  std::vector<std::vector<fs::path>> revealed;
  hooks.showInFolder = [&](const std::vector<fs::path>& files) { revealed.push_back(files); };
  auto* window = new BatchWindow(model, std::move(hooks), &host, &undo);
  host.setCentralWidget(window);
  host.resize(1200, 800);
  host.show();

  bool added = false;
  model.add(inputs, [&] { added = true; });
  ASSERT_TRUE(waitFor([&] { return added && model.phase().is(BatchModel::Phase::Kind::reviewing); }));
  bool decided = false;
  model.decideAllRemaining(true, [&] { decided = true; });
  ASSERT_TRUE(waitFor([&] { return decided && model.undecidedCount() == 0; }));

  window->toolbar()->exportItem()->exportButton()->click();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(handedBack, 1);
  // With the sheet open, the reviewer draws a box over the first line of the first letter.
  inReviewOf = model.documents().front().id;
  kit::BatchExport::PageReview review;
  review.viewed = {0};
  review.approvals[0] = {kit::ApprovedRegion("hand", "manual", {0.05, 0.08, 0.9, 0.06}, std::nullopt,
                                             kit::RegionSource::manual, std::nullopt, std::nullopt, std::nullopt)};
  inReview = review;
  FinishPlan plan;
  plan.folder = root / "Out";
  sheet(plan);
  EXPECT_EQ(handedBack, 2);
  ASSERT_TRUE(waitFor([&] { return !model.phase().isBusy() && !model.isTracking() && !model.outcomes().empty(); }));
  ASSERT_FALSE(model.exportProblem()) << model.exportProblem()->toStdString();
  ASSERT_EQ(model.writtenCount(), 2);

  const fs::path exports = root / "Out" / "Calverin Exports";
  std::vector<fs::path> written;
  for (const auto& e : fs::directory_iterator(exports)) {
    if (e.path().extension() == ".pdf") written.push_back(e.path());
  }
  std::sort(written.begin(), written.end());
  ASSERT_EQ(written.size(), 2u);
  const QString first = pdfText(written[0]);
  const QString second = pdfText(written[1]);
  EXPECT_FALSE(first.contains(QStringLiteral("Quartermaster"))) << first.toStdString();
  EXPECT_TRUE(second.contains(QStringLiteral("Quartermaster"))) << "only the reviewed page lost its line";
  EXPECT_FALSE(first.contains(QStringLiteral("@example.org")));
  EXPECT_FALSE(second.contains(QStringLiteral("@example.org")));

  // The summary: the green outcome, both written, the folder offered.
  for (int pass = 0; pass < 3; ++pass) QCoreApplication::processEvents();
  ExportSummary* summary = window->summary();
  ASSERT_TRUE(summary->isVisibleTo(window));
  EXPECT_FALSE(summary->showsProblem());
  EXPECT_EQ(summary->summaryLabel()->text(), "2 documents written to Calverin Exports");
  EXPECT_FALSE(summary->warningLabel()->isVisibleTo(summary));
  EXPECT_FALSE(summary->keyLabel()->isVisibleTo(summary));
  // The report was signed with a key the keyring could not keep, and the summary says so.
  EXPECT_TRUE(summary->signingLabel()->isVisibleTo(summary));
  EXPECT_TRUE(summary->signingLabel()->text().contains(QStringLiteral("signed with a one-time key")));
  EXPECT_TRUE(summary->accessibleName().contains(summary->signingLabel()->text()));
  ASSERT_TRUE(summary->showInFolderButton()->isVisibleTo(summary));
  summary->showInFolderButton()->click();
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed.back(), std::vector<fs::path>{exports});

  // Each row names its written file, offers it in the menu and drags it out.
  for (auto* row : window->documentList()->rows()) {
    const auto o = model.outcomes().find(row->documentID());
    ASSERT_NE(o, model.outcomes().end());
    ASSERT_EQ(o->second.files.size(), 1u);
    const fs::path file = o->second.files.front();
    EXPECT_EQ(row->line(), QStringLiteral("Written: ") + QString::fromStdString(file.filename().string()));
    EXPECT_EQ(DragsFile::file(row), std::optional(file));
    EXPECT_EQ(row->toolTip(), "Drag the written file to where it goes");
    auto menu = window->documentList()->menuFor(row->documentID());
    QAction* shown = nullptr;
    for (auto* a : menu->actions()) {
      if (a->text() == "Show Written File in Folder") shown = a;
    }
    ASSERT_NE(shown, nullptr);
    shown->trigger();
    EXPECT_EQ(revealed.back(), std::vector<fs::path>{file});
  }
  const QString shots = qEnvironmentVariable("CALVERIN_SCREENSHOTS");
  if (!shots.isEmpty()) host.grab().save(shots + QStringLiteral("/batch-view-exported.png"));
}

}  // namespace
}  // namespace calverin::app
