// "Show in Folder" after a real export, through the desktop's own call on the session bus. Runs
// only under show-in-folder-check.sh, which gives it a private bus with a stand-in file manager and
// watches the bus with dbus-monitor; the test writes the URIs it expects the call to carry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <calverin/platform/SecretStore.h>

#include "../../Model/Finish/ExportTestSupport.h"
#include "../TextLayerReview.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Views/LiveReview.h"
#include "Review/Views/Workbench/FileTab.h"
#include "Review/Views/Workbench/Workbench.h"

using namespace calverin::app;

namespace {

using calverin::app::testing::TextLayerOnly;
using calverin::app::testing::waitFor;

}  // namespace

TEST(WorkbenchShowInFolder, SendsEveryWrittenFileToTheFileManager) {
  const QString expectedLog = qEnvironmentVariable("CALVERIN_SHOW_IN_FOLDER_EXPECTED");
  if (expectedLog.isEmpty()) GTEST_SKIP() << "needs show-in-folder-check.sh (a private session bus)";
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("letter.pdf"));
  ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                              {QString::fromUtf8(CALVERIN_SOURCE_DIR) +
                                   QStringLiteral("/Calverin/tests/Review/Views/Workbench/make_carrier_pdf.py"),
                               path, QStringLiteral("Write to ann@example.org today.")}),
            0);
  calverin::kit::RecognitionScheduler recognition{1};
  LiveReview::Options options;
  options.pageReader = std::make_shared<TextLayerOnly>();
  options.recognition = &recognition;
  options.profile.dpi = 36;
  LiveReview review(options);
  auto& model = review.model();
  model.open(QUrl::fromLocalFile(path));
  ASSERT_TRUE(
      waitFor([&] { return model.phase().is(Phase::Kind::reviewing) || model.phase().is(Phase::Kind::failed); }));
  ASSERT_TRUE(model.phase().is(Phase::Kind::reviewing)) << model.phase().message;

  // The real pipeline writes the file; the signing key and ledger live in the test's folder.
  const std::filesystem::path root{dir.path().toStdString()};
  auto services = std::make_shared<calverin::app::testing::FakeServices>();
  services->ledger = calverin::kit::SealedStore::Environment{
      std::make_shared<calverin::platform::InMemorySecretStore>(), root / "support"};
  services->keys = root / "keys";
  model.setExportServices(services);
  FinishPlan plan;
  plan.folder = root / "Out";
  std::filesystem::create_directories(*plan.folder);
  model.exportPlan(plan);
  ASSERT_TRUE(waitFor([&] {
    return !model.isExporting() && (!model.lastExportURLs().empty() || model.exportProblem() || model.withheld());
  }));
  ASSERT_FALSE(model.exportProblem()) << model.exportProblem()->toStdString();
  ASSERT_FALSE(model.lastExportURLs().empty());

  // No hook: the button makes the app's own call.
  Workbench workbench(model, {});
  model.setWorkbenchTab(WorkbenchTab::file);
  workbench.resize(360, 900);
  workbench.refreshNow();
  auto* show = workbench.fileTab()->findChild<QPushButton*>(QStringLiteral("showInFolder"));
  ASSERT_NE(show, nullptr);

  QFile expected(expectedLog);
  ASSERT_TRUE(expected.open(QIODevice::WriteOnly | QIODevice::Truncate));
  for (const auto& written : model.lastExportURLs()) {
    ASSERT_TRUE(std::filesystem::exists(written)) << written;
    // A URI as a file manager parses it: a space in "Calverin Exports" is "%20".
    expected.write(QUrl::fromLocalFile(QString::fromStdString(written.string())).toEncoded() + '\n');
  }
  expected.close();
  show->click();
}
