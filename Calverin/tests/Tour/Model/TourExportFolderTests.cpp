// The tour tells its user that the tour's own folder will do for the memo's export. That folder
// holds the memo, so the ordinary rule (never export into the folder of an original) would refuse
// it; the tour's samples alone may, and their copies land in its "Calverin Exports". Everything
// else, a user's file of the same name or a user's file put into the tour folder, is refused.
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

TEST(TourExportFolder, OnlyTheToursOwnSamplesMayExportIntoTheirFolder) {
  QTemporaryDir dir;
  const fs::path root(dir.path().toStdString());
  const fs::path tour = root / "Documents" / "Calverin Tour";
  const fs::path own = root / "Case";
  fs::create_directories(tour);
  fs::create_directories(own);
  writeSmallPdf(tour / "Grievance memo.pdf");
  writeSmallPdf(tour / "Klachtmemo.pdf");
  writeSmallPdf(tour / "letter.pdf");
  writeSmallPdf(own / "Grievance memo.pdf");
  fs::create_directory_symlink(own, root / "Linked Tour");
  fs::create_directory_symlink(tour, root / "Link to tour");

  struct Case {
    const char* what;
    fs::path chosen;
    fs::path input;
    fs::path tourFolder;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"the memo into the tour folder", tour, tour / "Grievance memo.pdf", tour, true},
      {"another language's sample", tour, tour / "Klachtmemo.pdf", tour, true},
      {"the tour folder spelt another way", tour / "." / ".." / "Calverin Tour", tour / "Grievance memo.pdf", tour,
       true},
      {"the tour folder reached through a link", root / "Link to tour", tour / "Grievance memo.pdf", tour, true},
      {"a user's file put into the tour folder", tour, tour / "letter.pdf", tour, false},
      {"a user's file of the memo's name in its own folder", own, own / "Grievance memo.pdf", tour, false},
      {"the memo exported into another folder it is not in", own, tour / "Grievance memo.pdf", tour, false},
      {"a tour folder that is a symlink", root / "Linked Tour", root / "Linked Tour" / "Grievance memo.pdf",
       root / "Linked Tour", false},
      {"a sample that is not there", tour, tour / "Rota change email.pdf", tour, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TourFolder::allowsExportInto(c.chosen, c.input, c.tourFolder), c.allowed) << c.what;
  }
}

TEST(TourExportFolder, AppFolderIsInTheUsersDocuments) {
  QTemporaryDir dir;
  const fs::path home(dir.path().toStdString());
  TemporaryHome scoped(home);
  EXPECT_EQ(TourFolder::appFolder(), home / "Documents" / "Calverin Tour");
}

// The review model's export with the real folder rule and real production: the tour's memo goes
// into the tour folder's "Calverin Exports"; a user's own document chosen with its own folder is
// still refused and nothing is made there.
TEST(TourExportFolder, TheToursExportSucceedsWhereAUsersOwnIsRefused) {
  QTemporaryDir dir;
  const fs::path root(dir.path().toStdString());
  TemporaryHome scoped(root / "home");
  const fs::path tour = TourFolder::appFolder();
  fs::create_directories(tour);
  fs::create_directories(root / "Case");
  writeSmallPdf(tour / "Grievance memo.pdf");
  writeSmallPdf(root / "Case" / "letter.pdf");
  const auto secrets = std::make_shared<platform::InMemorySecretStore>();

  struct Case {
    fs::path input;
    bool written;
  };
  for (const Case& c : {Case{tour / "Grievance memo.pdf", true}, Case{root / "Case" / "letter.pdf", false}}) {
    SCOPED_TRACE(c.input.string());
    testing::LoadHarness h(QString::fromStdString((root / "support").string()));
    auto services = std::make_shared<testing::FakeServices>();
    services->ledger = kit::SealedStore::Environment{secrets, root / "support"};
    services->keys = root / "keys";
    // As the app sets it: the tour folder's exception to the folder rule.
    services->setFolderException(
        [](const fs::path& chosen, const fs::path& input) { return TourFolder::allowsExportInto(chosen, input); });
    h.model->setExportServices(services);
    ASSERT_TRUE(h.openAndWait(QUrl::fromLocalFile(QString::fromStdString(c.input.string()))));
    FinishPlan plan;
    plan.folder = c.input.parent_path();  // what the sheet suggests: the original's own folder
    h.model->exportPlan(plan);
    ASSERT_TRUE(h.clock.runUntil([&] { return !h.model->isExporting(); }, std::chrono::seconds(60)));
    h.clock.runPosted();

    const fs::path exports = c.input.parent_path() / "Calverin Exports";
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
      EXPECT_FALSE(fs::exists(exports));
    }
  }
}

}  // namespace
}  // namespace calverin::app
