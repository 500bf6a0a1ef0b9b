// The tour tells its user that the tour's own folder will do for the memo's export: the copy lands
// in its "Calverin Exports", as a user's own document's does when its own folder is chosen. Only a
// document lying in that "Calverin Exports" itself is refused, and nothing is made there.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "../../Common/Model/TestSupport.h"
#include "../../Review/Model/Finish/ExportTestSupport.h"
#include "Tour/Model/TourFolder.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;

// Points the app's Documents folder into a temporary home for one test.
class TemporaryHome {
public:
  explicit TemporaryHome(const fs::path& home)
      : oldHome_(qgetenv("HOME")),
        oldConfig_(qgetenv("XDG_CONFIG_HOME")),
        hadConfig_(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
    fs::create_directories(home / ".config");
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / ".config").string()));
  }
  ~TemporaryHome() {
    qputenv("HOME", oldHome_);
    if (hadConfig_)
      qputenv("XDG_CONFIG_HOME", oldConfig_);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }
  TemporaryHome(const TemporaryHome&) = delete;
  TemporaryHome& operator=(const TemporaryHome&) = delete;

private:
  QByteArray oldHome_;
  QByteArray oldConfig_;
  bool hadConfig_;
};

void writeSmallPdf(const fs::path& file) {
  testing::writeFile(QString::fromStdString(file.parent_path().string()),
                     QString::fromStdString(file.filename().string()),
                     testing::makePdf({{"Write to ann@example.org today"}}));
}

TEST(TourExportFolder, AppFolderIsInTheUsersDocuments) {
  QTemporaryDir dir;
  const fs::path home(dir.path().toStdString());
  TemporaryHome scoped(home);
  EXPECT_EQ(TourFolder::appFolder(), home / "Documents" / "Calverin Tour");
}

// The review model's export with the real folder rule and real production, into the folder the
// sheet suggests: the one that holds the original.
TEST(TourExportFolder, AnOriginalsOwnFolderTakesItsExportInCalverinExports) {
  QTemporaryDir dir;
  const fs::path root(dir.path().toStdString());
  TemporaryHome scoped(root / "home");
  const fs::path tour = TourFolder::appFolder();
  fs::create_directories(tour);
  fs::create_directories(root / "Case" / "Calverin Exports");
  writeSmallPdf(tour / "Grievance memo.pdf");
  writeSmallPdf(root / "Case" / "letter.pdf");
  writeSmallPdf(root / "Case" / "Calverin Exports" / "copy.pdf");
  const auto secrets = std::make_shared<platform::InMemorySecretStore>();

  struct Case {
    fs::path input;
    fs::path folder;
    bool written;
  };
  for (const Case& c :
       {Case{tour / "Grievance memo.pdf", tour, true}, Case{root / "Case" / "letter.pdf", root / "Case", true},
        Case{root / "Case" / "Calverin Exports" / "copy.pdf", root / "Case", false}}) {
    SCOPED_TRACE(c.input.string());
    testing::LoadHarness h(QString::fromStdString((root / "support").string()));
    auto services = std::make_shared<testing::FakeServices>();
    services->ledger = kit::SealedStore::Environment{secrets, root / "support"};
    services->keys = root / "keys";
    h.model->setExportServices(services);
    ASSERT_TRUE(h.openAndWait(QUrl::fromLocalFile(QString::fromStdString(c.input.string()))));
    FinishPlan plan;
    plan.folder = c.folder;
    const auto before = fs::exists(c.folder / "Calverin Exports")
                            ? std::distance(fs::directory_iterator(c.folder / "Calverin Exports"), {})
                            : 0;
    h.model->exportPlan(plan);
    ASSERT_TRUE(h.clock.runUntil([&] { return !h.model->isExporting(); }, std::chrono::seconds(60)));
    h.clock.runPosted();

    const fs::path exports = c.folder / "Calverin Exports";
    if (c.written) {
      ASSERT_FALSE(h.model->exportProblem()) << h.model->exportProblem()->toStdString();
      EXPECT_TRUE(h.model->exportSuccess());
      ASSERT_EQ(h.model->lastExportURLs().size(), 1u);
      const fs::path output = h.model->lastExportURLs().front();
      EXPECT_EQ(output.parent_path(), exports);
      EXPECT_EQ(run("qpdf --check " + quoted(output) + " >/dev/null 2>&1").status, 0);
    } else {
      ASSERT_TRUE(h.model->exportProblem());
      EXPECT_TRUE(h.model->exportProblem()->startsWith("The output folder can't be the folder an original is in ("))
          << h.model->exportProblem()->toStdString();
      EXPECT_FALSE(h.model->exportSuccess());
      EXPECT_EQ(std::distance(fs::directory_iterator(exports), {}), before) << "nothing is made beside the original";
    }
  }
}

}  // namespace
}  // namespace calverin::app
