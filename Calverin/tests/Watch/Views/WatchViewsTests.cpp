// The watch-folder pane and the start screen's list of waiting documents, over a real watch
// service watching folders in a temporary directory.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>

#include "Profiles/Model/ProfileStore.h"
#include "TempFolder.h"
#include "Watch/Model/WatchService.h"
#include "Watch/Views/DesktopNotices.h"
#include "Watch/Views/WatchPanel.h"
#include "Watch/Views/WatchQueueList.h"

namespace {

namespace fs = std::filesystem;
using calverin::app::FolderBookmark;
using calverin::app::LoginItem;
using calverin::app::ProfileStore;
using calverin::app::WatchPanel;
using calverin::app::WatchQueueList;
using calverin::app::WatchService;
using calverin::kit::WatchedFolder;
using calverin::platform::testing::TempFolder;

// Polls done() between short turns of the event loop, so events posted to this thread still get
// delivered while a test waits. The condition is tested before the clock, so one that already
// holds returns true without processing events. False means the time ran out, and the caller has
// to check for it.
bool spinUntil(const std::function<bool()>& done, int seconds = 30) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > seconds * 1000) return false;
    // The 10 is an upper limit in milliseconds; with nothing pending the call returns at once and
    // the loop goes round again.
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// Gives posted events, and the events those post in turn, five turns to run. It waits for no
// condition, so work on another thread needs spinUntil instead.
void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Creates a file whose access and modification times lie a minute back, far beyond the 100 ms
// settle time the fixture configures.
void writeOld(const fs::path& file) {
  // The temporary stream is closed at the end of this statement. A stream still open could flush
  // later and renew the modification time set below.
  std::ofstream(file) << "x\n";
  const struct timespec times[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// A login item that is never registered and refuses to be; the text it throws is what the pane is
// expected to show.
class RefusingLogin : public LoginItem {
public:
  Status status() const override { return Status::notRegistered; }
  void registerItem() override { throw std::runtime_error("the autostart folder is read-only"); }
  void unregisterItem() override {}
};

// Collects the label texts anywhere below root. A null name, QString(), matches labels of every
// name; otherwise the object name must be equal.
QStringList texts(QWidget* root, const QString& objectName) {
  QStringList found;
  for (auto* label : root->findChildren<QLabel*>(objectName))
    if (label->parentWidget() != nullptr) found << label->text();
  return found;
}

// Gives each test its own temporary folders and a service whose analysis and login item are
// replaced. Nothing is watched until a test calls start or adds a folder through the pane.
class WatchViews : public ::testing::Test {
protected:
  // Must stay the first member: the initializers of input and output use it, and it is destroyed
  // last, after the service that works on paths inside it.
  TempFolder dir;
  fs::path input = dir / "in";
  fs::path output = dir / "out";
  std::unique_ptr<ProfileStore> profiles;
  std::unique_ptr<WatchService> service;

  // Can be called again within one test: existing directories are accepted and the stores are
  // replaced by new ones. Files already in the input folder stay there.
  void SetUp() override {
    fs::create_directories(input);
    fs::create_directories(output);
    fs::create_directories(dir / "OfficeProfiles");
    profiles = std::make_unique<ProfileStore>(dir / "Profiles");
    WatchService::Environment env;
    env.settings =
        std::make_shared<QSettings>(QString::fromStdString((dir / "settings.ini").string()), QSettings::IniFormat);
    env.loginItem = std::make_shared<RefusingLogin>();
    env.cleanProfiles = duzadezi::CleanProfiles{dir / "OfficeProfiles"};
    env.settle = std::chrono::milliseconds(100);
    // Ignores the document's bytes and reports three findings for each, so one-line text files can
    // pass as PDFs. The list's "3 found" comes from here.
    env.analyse = [](std::vector<std::uint8_t>, const std::string&, const calverin::kit::RedactionProfile&,
                     std::stop_token) { return 3; };
    service = std::make_unique<WatchService>(env);
  }
  // Lets running work finish, for up to 30 seconds, before the service and the temporary folder go
  // away.
  void TearDown() override {
    spinUntil([&] { return service->busy() == 0; });
  }

  // Every folder made here has the same input and output paths; only id and name tell two of them
  // apart.
  WatchedFolder folder(const std::string& id, const std::string& name) {
    WatchedFolder f;
    f.id = id;
    f.name = name;
    f.inputBookmark = FolderBookmark::make(input);
    f.outputBookmark = FolderBookmark::make(output);
    f.profileID = "standard";
    return f;
  }

  // The files are in place before the service starts, and the wait ends when the queue holds
  // exactly count entries. The function has to return void because ASSERT_TRUE leaves it with a
  // plain return.
  void queueFiles(int count) {
    for (int i = 0; i < count; ++i) writeOld(input / ("doc" + std::to_string(i) + ".pdf"));
    service->start({folder("A", "Inbox")}, {});
    ASSERT_TRUE(spinUntil([&] { return service->queue().size() == static_cast<std::size_t>(count); }));
  }
};

TEST_F(WatchViews, theListShowsTheOldestWaitingDocumentsAndHowManyMore) {
  struct Case {
    int waiting;
    int rows;
    bool more;
  };
  // With room for five rows, seven waiting documents give five rows and the line "2 more after
  // these"; five fill the rows exactly and need no such line.
  for (const Case c : {Case{0, 0, false}, Case{5, 5, false}, Case{7, 5, true}}) {
    // Each case needs a service with an empty queue. The files of the previous case remain, and
    // queueFiles writes them again under the same names: doc0 to doc4, then doc0 to doc6.
    SetUp();
    if (c.waiting > 0) queueFiles(c.waiting);
    std::vector<fs::path> reviewed;
    WatchQueueList list(
        *service, [&](const fs::path& url) { reviewed.push_back(url); }, 5);
    EXPECT_EQ(list.isVisibleTo(nullptr), c.waiting > 0);
    EXPECT_EQ(list.reviewButtons().size(), c.rows);
    EXPECT_EQ(list.dismissButtons().size(), c.rows);
    // An empty queue has no first entry or button, so the indexing below must not be reached.
    if (c.waiting == 0) continue;
    EXPECT_EQ(list.header()->text(), "Waiting for review");
    EXPECT_EQ(list.count()->text(), QString::number(c.waiting));
    EXPECT_EQ(list.more()->isVisibleTo(&list), c.more);
    if (c.more) {
      EXPECT_EQ(list.more()->text(), "2 more after these");
    }
    EXPECT_EQ(list.reviewButtons()[0]->accessibleName(),
              "Review " + QString::fromStdString(service->queue()[0].url.filename().string()));
    EXPECT_TRUE(list.reviewButtons()[0]->accessibleDescription().startsWith("Inbox \u00b7 3 found \u00b7 "));
    EXPECT_EQ(list.dismissButtons()[0]->toolTip(), "Dismiss. The file stays in the folder.");

    // Review hands over the file and takes the row away; the next one moves up.
    const fs::path first = service->queue()[0].url;
    // The path was copied before the click because the click shortens the queue. No events are
    // processed before the checks, so the list has to be up to date when click() returns.
    list.reviewButtons()[0]->click();
    EXPECT_EQ(reviewed, std::vector<fs::path>{first});
    EXPECT_EQ(list.count()->text(), QString::number(c.waiting - 1));
    // Of seven, six remain and five rows are still filled; of five, four remain and a row
    // disappears.
    EXPECT_EQ(list.reviewButtons().size(), std::min(c.waiting - 1, 5));
    // Dismiss leaves the file where it is.
    const fs::path second = service->queue()[0].url;
    list.dismissButtons()[0]->click();
    EXPECT_EQ(service->queue().size(), static_cast<std::size_t>(c.waiting - 2));
    EXPECT_TRUE(fs::exists(second));
    // Still one: dismissing does not call the review callback.
    EXPECT_EQ(reviewed.size(), 1u);
    // The next pass replaces the service, so its work has to end first.
    spinUntil([&] { return service->busy() == 0; });
  }
}

TEST_F(WatchViews, namesFromTheFolderAreShownAsTheyAreNeverAsMarkup) {
  // Holds tags as well as a literal "&amp;", which would turn into "&" if the name were read as
  // markup.
  const std::string name = "<b>Invoice<img src=x> &amp; co.pdf";
  writeOld(input / name);
  service->start({folder("A", "<i>Inbox</i>")}, {});
  ASSERT_TRUE(spinUntil([&] { return service->queue().size() == 1u; }));
  WatchQueueList list(
      *service, [](const fs::path&) {}, 5);
  list.resize(900, 200);
  WatchPanel panel(*service, *profiles);
  std::map<QWidget*, int> outside;
  for (QWidget* root : std::initializer_list<QWidget*>{&list, &panel}) {
    for (const QLabel* label : root->findChildren<QLabel*>()) {
      // A name shortened to its width shows its whole self in the tooltip.
      if (!label->text().contains(QLatin1Char('<')) && !label->toolTip().contains(QLatin1String("&lt;"))) continue;
      ++outside[root];
      // QLabel's default format guesses from the text whether it is rich text, so plain text has
      // to be set explicitly.
      EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    }
  }
  // The file's and the folder's name in the list, the folder's in the pane.
  EXPECT_EQ(outside[&list], 2);
  EXPECT_GE(outside[&panel], 1);
  // The full name in the tooltip reads as the name, not as markup.
  const auto names = list.findChildren<QLabel*>();
  const auto titled = std::find_if(names.begin(), names.end(), [](const QLabel* l) { return !l->toolTip().isEmpty(); });
  ASSERT_NE(titled, names.end());
  QTextDocument shown;
  // Qt shows tooltips that look like rich text as such, so the tooltip carries an escaped name.
  // Decoding it as HTML must give back the exact name, including "&amp;", which has to be escaped
  // as "&amp;amp;" to survive.
  shown.setHtml((*titled)->toolTip());
  EXPECT_EQ(shown.toPlainText().toStdString(), name);
}

TEST(DesktopNotices, BodiesAreEscapedOnlyForServersThatReadMarkup) {
  using calverin::app::DesktopNotices;
  const QString name = QStringLiteral("<b>Invoice</b> & co.pdf arrived");
  const QString escaped = QStringLiteral("&lt;b&gt;Invoice&lt;/b&gt; &amp; co.pdf arrived");
  // Both lists contain "body"; only "body-markup" makes the difference.
  EXPECT_EQ(DesktopNotices::body(name, QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}), escaped);
  EXPECT_EQ(DesktopNotices::body(name, QStringList{QStringLiteral("body"), QStringLiteral("actions")}), name);
  // Not known yet: escaped, so nothing is read as markup.
  EXPECT_EQ(DesktopNotices::body(name, std::nullopt), escaped);
}

TEST_F(WatchViews, anEmptyPaneOffersOnlyTheAddButtonAndTheLoginSwitch) {
  WatchPanel panel(*service, *profiles);
  EXPECT_TRUE(texts(&panel, QString()).contains("No folders watched yet."));
  EXPECT_FALSE(texts(&panel, QString()).contains("Recent activity"));
  EXPECT_TRUE(panel.officePickers().isEmpty());
  EXPECT_EQ(panel.addButton()->text(), "Add Folder\u2026");
  EXPECT_FALSE(panel.loginSwitch()->isChecked());
  // Refused by the system: the switch springs back and the line says why.
  panel.loginSwitch()->click();
  settle();
  EXPECT_FALSE(panel.loginSwitch()->isChecked());
  // The line joins the pane's own prefix with the text thrown by RefusingLogin. Comparing whole
  // lists also proves that one refusal leaves one line.
  EXPECT_EQ(texts(&panel, "activity"),
            QStringList{"Could not enable launch at login: the autostart folder is read-only"});
}

// All cases share one pane and one service, so their order matters: the second shows that
// cancelling clears the problem left by the first, and the number of folders accumulates.
TEST_F(WatchViews, addingAFolderTakesTwoChoicesAndSaysWhyNothingWasAdded) {
  WatchPanel panel(*service, *profiles);
  fs::create_symlink(input, dir / "link");
  fs::create_directories(input / "inside");
  struct Case {
    std::string label;
    std::optional<fs::path> in;
    std::optional<fs::path> out;
    std::optional<QString> problem;  // "" for none
    bool added;
  };
  const std::vector<Case> cases = {
      {"second cancelled", input, std::nullopt,
       "No folder was added: \u201cin\u201d needs somewhere to write redacted documents to.", false},
      {"first cancelled clears it", std::nullopt, std::nullopt, std::nullopt, false},
      {"same folder through a link", input, dir / "link", "No folder was added: The output folder can't be", false},
      {"output inside the input", input, input / "inside", std::nullopt, true},
      {"already watched", input, output, std::nullopt, true},
  };
  std::size_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    int asked = 0;
    std::vector<QString> messages;
    WatchPanel::Panels panels;
    // The first question is answered with c.in, any later one with c.out; nullopt stands for a
    // cancelled dialog. The lambda refers to locals of this pass, so a new set is installed before
    // each addFolder.
    panels.chooseFolder = [&](const QString&, const QString& message, bool) -> std::optional<fs::path> {
      messages.push_back(message);
      return ++asked == 1 ? c.in : c.out;
    };
    panels.managed = [] { return calverin::kit::ManagedConfiguration::unmanaged(); };
    panel.setPanels(panels);
    panel.addFolder();
    if (c.problem) {
      ASSERT_TRUE(panel.problem().has_value());
      EXPECT_TRUE(panel.problem()->startsWith(*c.problem)) << panel.problem()->toStdString();
    } else {
      EXPECT_FALSE(panel.problem().has_value());
    }
    // The second question is expected only when the first was answered; at(1) throws, and so fails
    // the test, if it was not asked.
    if (c.in) {
      EXPECT_EQ(messages.at(1),
                "Step 2 of 2, for documents read from \u201cin\u201d. Redacted documents are written here.");
    }
    if (c.added) ++expected;
    ASSERT_EQ(service->folders().size(), expected);
  }
  const auto& added = service->folders().back();
  EXPECT_EQ(added.name, "in");
  EXPECT_EQ(added.mode, WatchedFolder::Mode::queueForReview);
  EXPECT_TRUE(added.isEnabled);
  EXPECT_EQ(added.officeProfile, std::nullopt);
  EXPECT_EQ(added.profileID, "standard");
  // The same input folder was added twice, so the ids have to differ although both entries are
  // named "in".
  EXPECT_NE(service->folders()[0].id, added.id);
  EXPECT_TRUE(service->isMonitored(added.id));
  settle();
  EXPECT_EQ(texts(&panel, "folderSubtitle"),
            QStringList({"Queues for review \u00b7 Profile: Standard", "Queues for review \u00b7 Profile: Standard"}));
}

TEST_F(WatchViews, theOfficeFilesPickerOffersFitProfilesAndStopWatchingAsksFirst) {
  // No profile called "Removed" exists in the profile folder, which is still empty here. The
  // picker therefore has one entry and selects none.
  auto stored = folder("A", "Inbox");
  stored.officeProfile = "Removed";
  stored.mode = WatchedFolder::Mode::applyAndWrite;
  service->start({stored, folder("B", "Other")}, {});
  WatchPanel panel(*service, *profiles);
  auto pickers = panel.officePickers();
  ASSERT_EQ(pickers.size(), 2);
  EXPECT_EQ(pickers[0]->count(), 1);
  EXPECT_EQ(pickers[0]->currentIndex(), -1) << "a stored profile no longer offered shows no choice";
  EXPECT_EQ(texts(&panel, "officeHint"),
            QStringList({"Cleaned with no one reviewing them; each report says so",
                         "To clean them unattended, save a profile for watch folders in the Office window"}));

  duzadezi::CleanChoices fit;
  fit.trackedChanges = duzadezi::CleanChoices::TrackedChanges::rejectAll;
  fit.hiddenSheets = duzadezi::CleanChoices::HiddenSheets::remove;
  fit.hiddenRowsAndColumns = duzadezi::CleanChoices::HiddenCells::clear;
  fit.invisibleContent = duzadezi::CleanChoices::Invisible::remove;
  fit.allowUnattended = true;
  // Saved through a separate object over the same directory, so the service's own CleanProfiles
  // can learn of it only from disk.
  duzadezi::CleanProfiles{dir / "OfficeProfiles"}.save(fit, "Watch");
  // The offered names are read afresh whenever the rows are drawn.
  pickers = panel.officePickers();
  // activated is emitted directly because QComboBox sends it only for a user's choice, not for
  // setCurrentIndex. Entry 0 means no profile, which this folder already has, so the choice serves
  // to redraw the rows. The pickers are fetched again afterwards, since a redraw may replace them.
  emit pickers[1]->activated(0);
  settle();
  pickers = panel.officePickers();
  ASSERT_EQ(pickers[1]->count(), 2);
  EXPECT_EQ(pickers[1]->itemText(1), "Clean with \u201cWatch\u201d, unreviewed");
  emit pickers[1]->activated(1);
  settle();
  EXPECT_EQ(service->folders()[1].officeProfile, std::optional<std::string>("Watch"));
  // The newest line comes first. value(0) gives an empty string when there is no line, so the
  // comparison fails without reading out of range.
  EXPECT_EQ(texts(&panel, "activity").value(0),
            "Other: Office files are cleaned with \u201cWatch\u201d, with no one reviewing them");
  pickers = panel.officePickers();
  EXPECT_EQ(pickers[1]->currentIndex(), 1);
  emit pickers[1]->activated(0);
  settle();
  EXPECT_EQ(service->folders()[1].officeProfile, std::nullopt);
  EXPECT_EQ(texts(&panel, "activity").value(0), "Other: Office files wait for review");

  // Cancelled: nothing changes. Confirmed: only the folder whose button was pressed goes.
  QString asked;
  WatchPanel::Panels panels;
  bool answer = false;
  // Captures answer by reference, so setting it to true further down changes the reply without
  // installing the panels again.
  panels.confirmStop = [&](const QString& title, const QString& message) {
    asked = title + " / " + message;
    return answer;
  };
  panel.setPanels(panels);
  panel.stopButtons()[0]->click();
  EXPECT_EQ(asked,
            "Stop watching this folder? / Inbox is no longer read. Nothing already written is removed, and the "
            "folder itself is untouched.");
  EXPECT_EQ(service->folders().size(), 2u);
  EXPECT_FALSE(panel.removing().has_value());
  answer = true;
  panel.stopButtons()[0]->click();
  settle();
  ASSERT_EQ(service->folders().size(), 1u);
  // Both entries watch the same path, so this also shows that removal goes by the entry and not by
  // its directory.
  EXPECT_EQ(service->folders()[0].id, "B");
  EXPECT_EQ(texts(&panel, "activity").value(0), "Inbox: no longer watched");
  EXPECT_EQ(panel.stopButtons()[0]->accessibleName(), "Stop watching Other");
  EXPECT_TRUE(fs::exists(input));

  // Only the newest eight lines are shown, equal ones each.
  for (int i = 0; i < 10; ++i) service->setLaunchAtLogin(true);
  settle();
  EXPECT_EQ(texts(&panel, "activity").size(), WatchPanel::kRecentShown);
}

}  // namespace
