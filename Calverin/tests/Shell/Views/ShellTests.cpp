#include "calverin/platform/LaunchArguments.h"
#include "Common/Views/Design/AppearanceSetting.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Profiles/Views/ProfilePanel.h"
#include "Profiles/Views/ReasonCodePanel.h"
#include "Settings/Model/SharedSettings.h"
#include "Settings/Views/SettingsView.h"
#include "Shell/Views/AppDelegate.h"
#include "Shell/Views/AppRouter.h"
#include "Shell/Views/CalverinApp.h"
#include "Shell/Views/FileHandoff.h"
#include "Office/Views/OfficeFiles.h"
#include "Office/Views/ReziWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace calverin::app {
namespace {

struct FakeReview : ReviewTarget {
  QStringList dropped;
  QStringList requestedNames;
  QStringList opened;
  bool exporting = false;
  int snapshots = 0;
  void noteDroppedDocuments(const QStringList& paths) override { dropped = paths; }
  void requestOpen(const QString& name, std::function<void()> perform) override {
    requestedNames << name;
    perform();
  }
  void open(const QString& path) override { opened << path; }
  bool isExporting() const override { return exporting; }
  void saveResumeSnapshot() override { ++snapshots; }
};

struct FakeOffice : OfficeTarget {
  QStringList added;
  bool prepared = false;
  void addFiles(const QStringList& paths) override { added << paths; }
  bool hasPreparedFiles() const override { return prepared; }
};

struct FakeBatch : BatchTarget {
  bool changed = false;
  int documents = 0;
  bool changedSinceExport() const override { return changed; }
  int documentCount() const override { return documents; }
};

struct Fixture {
  std::shared_ptr<FakeReview> review = std::make_shared<FakeReview>();
  std::shared_ptr<FakeOffice> office = std::make_shared<FakeOffice>();
  std::shared_ptr<FakeBatch> batch = std::make_shared<FakeBatch>();
  AppRouter router{review, office, batch};
  QStringList windowsOpened;
  void withWindows() {
    router.setOpenWindow([this](const QString& id) { windowsOpened << id; });
  }
};

TEST(LaunchArguments, SkipsOptionsAndTheirValues) {
  const std::set<std::string> existing = {"/doc.pdf", "/folder"};
  const auto exists = [&](const std::string& path) { return existing.count(path) > 0; };
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {{"--profile", "x", "/doc.pdf"}, "/doc.pdf"},
      {{"--render", "/doc.pdf"}, std::nullopt},
      {{"--a", "--b", "/doc.pdf"}, std::nullopt},
      {{"/missing", "/folder"}, "/folder"},
      {{"/missing"}, std::nullopt},
      {{}, std::nullopt},
      {{"--flag"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::LaunchArguments::documentPath(c.arguments, exists), c.expected);
  }
}

TEST(LaunchArguments, TheAppsOwnSwitchesTakeNoValue) {
  const auto exists = [](const std::string& path) { return path == "/doc.pdf"; };
  const auto path = [&](std::vector<std::string> arguments) {
    return platform::LaunchArguments::documentPath(AppDelegate::documentArguments(arguments), exists);
  };
  EXPECT_EQ(path({"Calverin", "--render", "/doc.pdf"}), "/doc.pdf");
  EXPECT_EQ(path({"Calverin", "--stress", "--render", "/doc.pdf"}), "/doc.pdf");
  EXPECT_EQ(path({"Calverin", "--profile", "/doc.pdf"}), std::nullopt);  // a foreign option keeps its value
  EXPECT_EQ(path({"Calverin"}), std::nullopt);
  EXPECT_EQ(path({}), std::nullopt);
}

TEST(CalverinApp, UpdatesAreOffOnlyForWholeRenderOrProbeArguments) {
  EXPECT_FALSE(CalverinApp::updatesEnabled({"Calverin", "--render"}));
  EXPECT_FALSE(CalverinApp::updatesEnabled({"Calverin", "x", "--verifier-probe"}));
  EXPECT_TRUE(CalverinApp::updatesEnabled({"Calverin", "--render=1", "x--verifier-probe"}));
  EXPECT_TRUE(CalverinApp::updatesEnabled({"Calverin"}));
}

TEST(AppRouter, OfficeDocumentsAreJudgedByTheLowerCasedExtension) {
  EXPECT_TRUE(AppRouter::isOfficeDocument(QStringLiteral("/a/Letter.DOCX")));
  EXPECT_TRUE(AppRouter::isOfficeDocument(QStringLiteral("/a/sheet.xlsx")));
  EXPECT_TRUE(AppRouter::isOfficeDocument(QStringLiteral("/a/notes.odt")));
  EXPECT_TRUE(AppRouter::isOfficeDocument(QStringLiteral("/a/table.ods")));
  EXPECT_TRUE(AppRouter::isOfficeDocument(QStringLiteral("/a/macro.docm")));
  EXPECT_FALSE(AppRouter::isOfficeDocument(QStringLiteral("/a/scan.pdf")));
  EXPECT_FALSE(AppRouter::isOfficeDocument(QStringLiteral("/a/README")));
  EXPECT_FALSE(AppRouter::isOfficeDocument(QStringLiteral("/a/file.unknownext")));
  // A file that does not exist is judged all the same: it is never opened.
  EXPECT_TRUE(AppRouter::isOfficeDocument(QStringLiteral("/nowhere/x.docx")));
}

TEST(AppRouter, ThreePdfsOpenTheFirstAndKeepTheRestAsTheDroppedSet) {
  Fixture f;
  f.withWindows();
  f.router.open({QStringLiteral("/a/1.pdf"), QStringLiteral("/a/2.pdf"), QStringLiteral("/a/3.pdf")});
  EXPECT_EQ(f.windowsOpened, QStringList{QStringLiteral("review")});
  EXPECT_EQ(f.review->dropped.size(), 3);
  EXPECT_EQ(f.review->requestedNames, QStringList{QStringLiteral("1.pdf")});
  EXPECT_EQ(f.review->opened, QStringList{QStringLiteral("/a/1.pdf")});
}

TEST(AppRouter, OfficeAndPdfTogetherOpenTheOfficeWindowFirst) {
  Fixture f;
  f.withWindows();
  f.router.open({QStringLiteral("/a/1.docx"), QStringLiteral("/a/2.pdf"), QStringLiteral("/a/3.DOCX")});
  EXPECT_EQ(f.windowsOpened, (QStringList{QStringLiteral("rezi"), QStringLiteral("review")}));
  EXPECT_TRUE(f.review->dropped.isEmpty());
  EXPECT_EQ(f.review->opened, QStringList{QStringLiteral("/a/2.pdf")});
  // Office files are handed over on a later turn of the event loop.
  EXPECT_TRUE(f.office->added.isEmpty());
  QCoreApplication::processEvents();
  EXPECT_EQ(f.office->added, (QStringList{QStringLiteral("/a/1.docx"), QStringLiteral("/a/3.DOCX")}));
}

TEST(AppRouter, OnlyOfficeFilesLeaveTheReviewAloneAndNoWindowIsAskedWithoutAnAction) {
  Fixture f;
  f.router.open({QStringLiteral("/a/1.xlsx")});
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.windowsOpened.isEmpty());
  EXPECT_TRUE(f.review->requestedNames.isEmpty());
  EXPECT_EQ(f.office->added.size(), 1);
  f.router.open({});
  EXPECT_TRUE(f.review->opened.isEmpty());
}

TEST(AppDelegate, FilesWaitForTheRouterThenGoAtOnce) {
  Fixture f;
  AppDelegate delegate({"Calverin"});
  delegate.openFiles({QStringLiteral("/a/1.pdf")});
  EXPECT_EQ(delegate.pending().size(), 1);
  EXPECT_TRUE(f.review->opened.isEmpty());
  delegate.setRouter(&f.router);
  delegate.routePending();
  EXPECT_TRUE(delegate.pending().isEmpty());
  delegate.openFiles({QStringLiteral("/a/2.pdf")});
  EXPECT_EQ(f.review->opened, (QStringList{QStringLiteral("/a/1.pdf"), QStringLiteral("/a/2.pdf")}));
}

TEST(AppDelegate, LaunchArgumentBecomesTheOnlyPendingFile) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("b.pdf"));
  std::ofstream(file.toStdString()) << "%PDF-1.4\n";
  AppDelegate delegate({"Calverin", "--profile", "strict", file.toStdString()});
  delegate.openFiles({QStringLiteral("/earlier.pdf")});
  delegate.didFinishLaunching();
  EXPECT_EQ(delegate.pending(), QStringList{file});
}

// A file manager starts the app with every file chosen (%F): all of them are routed, in order,
// so that a set of PDFs reaches the review window's offer to open them in a batch.
TEST(AppDelegate, EveryDocumentOnTheCommandLineIsPending) {
  QTemporaryDir dir;
  const QString first = dir.filePath(QStringLiteral("a.pdf"));
  const QString second = dir.filePath(QStringLiteral("c d.pdf"));
  std::ofstream(first.toStdString()) << "%PDF-1.4\n";
  std::ofstream(second.toStdString()) << "%PDF-1.4\n";
  AppDelegate delegate({"Calverin", first.toStdString(), "--profile", "strict", dir.filePath("gone.pdf").toStdString(),
                        second.toStdString()});
  delegate.didFinishLaunching();
  EXPECT_EQ(delegate.pending(), (QStringList{first, second}));
  Fixture f;
  delegate.setRouter(&f.router);
  delegate.routePending();
  EXPECT_EQ(f.review->dropped, (QStringList{first, second}));
  EXPECT_EQ(f.review->opened, QStringList{first});
}

TEST(AppDelegate, QuitReasonsComeInOrderAndStressNeverAsks) {
  Fixture f;
  AppDelegate delegate({"Calverin"});
  int asked = 0;
  const auto answerNo = [&](const QString& message, const QString& informative) {
    ++asked;
    EXPECT_EQ(message, QStringLiteral("Quit Calverin?"));
    EXPECT_EQ(informative, QStringLiteral("An export is being written and would be stopped; nothing of it is kept.\n\n"
                                          "The batch's decisions have not been exported and are not saved."));
    return false;
  };
  // Before any window there is no router: quit at once.
  EXPECT_TRUE(delegate.confirmQuit(answerNo));
  delegate.setRouter(&f.router);
  EXPECT_TRUE(delegate.confirmQuit(answerNo));
  f.batch->changed = true;  // no documents: no reason
  EXPECT_TRUE(delegate.quitReasons().isEmpty());
  f.review->exporting = true;
  f.batch->documents = 2;
  EXPECT_FALSE(delegate.confirmQuit(answerNo));
  EXPECT_EQ(asked, 1);
  delegate.setUnsavedProfileCount([] { return 3; });
  EXPECT_EQ(delegate.quitReasons().last(), QStringLiteral("3 profiles in Settings › Profiles have unsaved changes."));

  AppDelegate stress({"Calverin", "--stress"});
  stress.setRouter(&f.router);
  EXPECT_TRUE(stress.confirmQuit(answerNo));
  EXPECT_EQ(asked, 1);
  stress.willTerminate();
  EXPECT_EQ(f.review->snapshots, 1);
}

TEST(FileHandoff, AcceptsOnlyAbsolutePathsOfExistingRegularFiles) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("b.pdf"));
  std::ofstream(file.toStdString()) << "%PDF-1.4\n";
  const QString fifo = dir.filePath(QStringLiteral("pipe"));
  ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
  EXPECT_FALSE(FileHandoff::refusal(file).has_value());
  EXPECT_TRUE(FileHandoff::refusal(QStringLiteral("b.pdf")).has_value());
  EXPECT_TRUE(FileHandoff::refusal(QStringLiteral("file://") + file).has_value());
  EXPECT_TRUE(FileHandoff::refusal(QStringLiteral("https://example.org/x.pdf")).has_value());
  EXPECT_TRUE(FileHandoff::refusal(dir.path()).has_value());
  EXPECT_TRUE(FileHandoff::refusal(fifo).has_value());
  EXPECT_TRUE(FileHandoff::refusal(dir.filePath(QStringLiteral("missing.pdf"))).has_value());

  QStringList delivered;
  FileHandoff handoff([&](const QStringList& paths) { delivered = paths; });
  handoff.Open({file, fifo});
  EXPECT_TRUE(delivered.isEmpty());
  handoff.Open({file});
  EXPECT_EQ(delivered, QStringList{file});
}

TEST(AppearanceSetting, UnknownOrMissingReadsAsSystem) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath(QStringLiteral("s.conf")), QSettings::IniFormat);
  EXPECT_EQ(AppearanceSetting::current(settings), AppearanceSetting::Value::system);
  settings.setValue(QStringLiteral("appearance"), QStringLiteral("sepia"));
  EXPECT_EQ(AppearanceSetting::current(settings), AppearanceSetting::Value::system);
  settings.setValue(QStringLiteral("appearance"), QStringLiteral("dark"));
  EXPECT_EQ(AppearanceSetting::current(settings), AppearanceSetting::Value::dark);
}

TEST(CalverinApp, WindowsAreOnePerIdentifierAndUpdatesAreBuiltOnFirstRead) {
  CalverinApp app({"Calverin", "--render"}, CalverinApp::Options{false});
  EXPECT_FALSE(app.updatesBuilt());
  EXPECT_FALSE(app.updates().enabled());
  EXPECT_EQ(&app.updates(), &app.updates());
  SceneWindow* review = app.openWindow(QStringLiteral("review"));
  ASSERT_NE(review, nullptr);
  EXPECT_EQ(app.openWindow(QStringLiteral("review")), review);
  EXPECT_EQ(review->windowTitle(), QStringLiteral("Calverin"));
  SceneWindow* office = app.openWindow(QStringLiteral("rezi"));
  EXPECT_EQ(office->centralWidget()->minimumSize(), QSize(960, 600));
  EXPECT_EQ(app.openWindow(QStringLiteral("nothing")), nullptr);
  // The first main window shown wires the router and the delegate, once.
  QCoreApplication::processEvents();
  EXPECT_TRUE(app.delegate().launched());
  EXPECT_EQ(app.delegate().router(), &app.router());
  EXPECT_TRUE(app.router().hasOpenWindow());
}

// A batch not yet started reads under the profile the review opens documents under, and both
// windows name the same one.
TEST(CalverinApp, TheBatchNamesTheStartingProfileTheReviewOpensUnder) {
  CalverinApp app({"Calverin", "--render"}, CalverinApp::Options{false});
  app.launch();
  QCoreApplication::processEvents();
  ASSERT_TRUE(app.delegate().launched());
  SceneWindow* batch = app.openWindow(QStringLiteral("batch"));
  ASSERT_NE(batch, nullptr);
  QCoreApplication::processEvents();
  const auto* profile = batch->findChild<QToolButton*>(QStringLiteral("profile"));
  ASSERT_NE(profile, nullptr);
  const QString reviewProfile = QString::fromStdString(app.review().model().chosenProfile().name);
  ASSERT_FALSE(reviewProfile.isEmpty());
  EXPECT_EQ(profile->text(), QStringLiteral("Profile: ") + reviewProfile);
}

TEST(CalverinApp, OfficeAnnouncementsReachTheStatusLineOfEachOfficeWindow) {
  CalverinApp app({"Calverin", "--render"}, CalverinApp::Options{false});
  const QString stopped = QStringLiteral("Export stopped. Nothing was written.");
  for (int opening = 0; opening < 2; ++opening) {
    SceneWindow* window = app.openWindow(QStringLiteral("rezi"));
    ASSERT_NE(window, nullptr);
    auto* office = qobject_cast<ReziWindow*>(window->centralWidget());
    ASSERT_NE(office, nullptr);
    EXPECT_TRUE(office->liveStatus()->text().isEmpty()) << opening;
    // The announcer the Office model speaks through.
    app.rezi().announcer().announce(stopped);
    EXPECT_EQ(office->liveStatus()->text().toStdString(), stopped.toStdString()) << opening;
    // At the window's smallest the status line is shown whole inside it, below the menu bar.
    window->resize(window->minimumSize());
    window->show();
    QCoreApplication::processEvents();
    QLabel* status = office->liveStatus();
    EXPECT_TRUE(status->isVisible()) << opening;
    const QRect shown(status->mapTo(window, QPoint(0, 0)), status->size());
    EXPECT_TRUE(window->rect().contains(shown)) << opening << ": " << shown.bottom() << " in " << window->height();
    EXPECT_GE(office->height(), 600) << opening;
    // A window made again after the first is gone is told as well.
    delete window;
    QCoreApplication::processEvents();
  }
}

TEST(CalverinApp, MainWindowsStartNoLargerThanTheScreen) {
  CalverinApp app({"Calverin", "--render"}, CalverinApp::Options{false});
  const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
  ASSERT_LT(room.width(), 1440) << "the test needs a screen smaller than the review window's default size";
  for (const char* identifier : {"review", "batch"}) {
    SceneWindow* window = app.openWindow(QString::fromLatin1(identifier));
    ASSERT_NE(window, nullptr);
    // Never below what the content needs, which the window system enforces anyway.
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    EXPECT_LE(window->width(), std::max(room.width(), least.width())) << identifier;
    EXPECT_LE(window->height(), std::max(room.height(), least.height())) << identifier;
  }
}

TEST(CalverinApp, TheTextModelStartsLoadingOnlyOnceTheFirstWindowIsDrawn) {
  int started = 0;
  bool shownFirst = false;
  CalverinApp::Options options{false};
  CalverinApp* running = nullptr;
  options.prepareTextModel = [&] {
    ++started;
    SceneWindow* review = running ? running->window(QStringLiteral("review")) : nullptr;
    shownFirst = review != nullptr && review->isVisible();
  };
  CalverinApp app({"Calverin", "--render"}, std::move(options));
  running = &app;
  EXPECT_EQ(started, 0);
  app.launch();
  // Loading takes the library loader's lock, which drawing the window needs too.
  EXPECT_EQ(started, 0);
  for (int tries = 0; tries < 100 && started == 0; ++tries) QTest::qWait(10);
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(shownFirst);
  // Once only, however often windows are drawn again.
  app.openWindow(QStringLiteral("batch"));
  app.window(QStringLiteral("review"))->update();
  QTest::qWait(50);
  EXPECT_EQ(started, 1);
}

TEST(CalverinApp, SettingsAndShortcutsWindowsFitOnTheScreen) {
  CalverinApp app({"Calverin", "--render"}, CalverinApp::Options{false});
  const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
  ASSERT_LT(room.height(), 900) << "the test needs a screen lower than these windows' content";
  for (const char* identifier : {"settings", "shortcuts"}) {
    SceneWindow* window = app.openWindow(QString::fromLatin1(identifier));
    ASSERT_NE(window, nullptr);
    QCoreApplication::processEvents();
    EXPECT_LE(window->height(), room.height()) << identifier;
    EXPECT_LE(window->width(), room.width()) << identifier;
    // What does not fit scrolls, and nothing is cut off for good.
    auto* scroll = qobject_cast<QScrollArea*>(window->centralWidget());
    ASSERT_NE(scroll, nullptr) << identifier;
    EXPECT_LE(window->minimumSizeHint().height(), room.height()) << identifier;
  }
}

TEST(CalverinApp, SettingsWindowShowsTheProfileAndReasonCodePanes) {
  CalverinApp app({"Calverin", "--render"}, CalverinApp::Options{false});
  SceneWindow* window = app.openWindow(QStringLiteral("settings"));
  ASSERT_NE(window, nullptr);
  auto* view = window->findChild<SettingsView*>();
  ASSERT_NE(view, nullptr);
  for (SettingsTab tab : {SettingsTab::profiles, SettingsTab::reasonCodes}) {
    view->tabs()->setCurrentIndex(static_cast<int>(tab));
    QCoreApplication::processEvents();
  }
  EXPECT_NE(window->findChild<ProfilePanel*>(), nullptr);
  EXPECT_NE(window->findChild<ReasonCodePanel*>(), nullptr);
}

TEST(CalverinApp, WindowsWithoutMenusCloseWithTheCloseKey) {
  CalverinApp app({"Calverin", "--render"}, CalverinApp::Options{false});
  ASSERT_NE(app.openWindow(QStringLiteral("review")), nullptr);
  // No menu bar of their own, so no File ▸ Close: the key alone closes them, as it does a review.
  for (const char* identifier : {"shortcuts", "settings", "verify", "reidentify"}) {
    SceneWindow* window = app.openWindow(QString::fromLatin1(identifier));
    ASSERT_NE(window, nullptr) << identifier;
    // Made the key window, as after a click on it, once the last one closed has handed back its focus.
    for (int tries = 0; tries < 100 && QApplication::activeWindow() != window; ++tries) {
      QApplication::setActiveWindow(window);
      QTest::qWait(10);
    }
    ASSERT_EQ(QApplication::activeWindow(), window) << identifier;
    QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible()) << identifier;
  }
  // The review window keeps its own Close, which asks about its document first.
  EXPECT_TRUE(app.window(QStringLiteral("review"))->isVisible());
}

// The text sizes of a window's labels, in points, added up.
double labelText(const SceneWindow& window) {
  double total = 0;
  for (const QLabel* label : window.centralWidget()->findChildren<QLabel*>())
    if (!label->text().isEmpty()) total += label->font().pointSizeF();
  return total;
}

// The colours the labels of a window's content are drawn in.
std::set<QRgb> labelInks(const SceneWindow& window) {
  std::set<QRgb> inks;
  for (const QLabel* label : window.centralWidget()->findChildren<QLabel*>())
    inks.insert(label->palette().color(QPalette::WindowText).rgb());
  return inks;
}

// The lightness of the most opaque pixel a symbol is drawn with: its stroke's.
int strokeLightness(const QIcon& icon) {
  const QImage image = icon.pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
  int alpha = -1;
  int lightness = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.alpha() > alpha) {
        alpha = c.alpha();
        lightness = c.lightness();
      }
    }
  return lightness;
}

TEST(CalverinApp, TextSizeAndAppearanceReachEveryOpenWindowAtOnce) {
  SharedSettings& settings = SharedSettings::shared();
  settings.setValue(QStringLiteral("textSizeStep"), 0);
  settings.setValue(QStringLiteral("appearance"), QStringLiteral("light"));
  AppearanceSetting::apply(QSettings(settings.file(), QSettings::IniFormat));
  CalverinApp app({"Calverin", "--render"}, CalverinApp::Options{false});
  const std::vector<QString> open = {QStringLiteral("review"), QStringLiteral("batch"), QStringLiteral("rezi"),
                                     QStringLiteral("shortcuts")};
  std::map<QString, double> before;
  std::map<QString, qsizetype> toolbars;
  for (const QString& identifier : open) {
    SceneWindow* window = app.openWindow(identifier);
    ASSERT_NE(window, nullptr);
    before[identifier] = labelText(*window);
    toolbars[identifier] = window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly).size();
  }
  QCoreApplication::processEvents();

  // Largest, as View ▸ Text Size or Settings ▸ General writes it.
  settings.setValue(QStringLiteral("textSizeStep"), 2);
  QCoreApplication::processEvents();
  for (const QString& identifier : open) {
    const SceneWindow* window = app.window(identifier);
    EXPECT_GT(labelText(*window), before[identifier]) << identifier.toStdString();
    // The new content's toolbar takes the old one's place.
    EXPECT_EQ(window->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly).size(), toolbars[identifier])
        << identifier.toStdString();
  }
  // Back to Default: the same sizes as before.
  settings.setValue(QStringLiteral("textSizeStep"), 0);
  QCoreApplication::processEvents();
  for (const QString& identifier : open)
    EXPECT_EQ(labelText(*app.window(identifier)), before[identifier]) << identifier.toStdString();

  // Dark: the labels drawn in the tokens' colours take their dark values.
  const QRgb lightSecondary = DesignSystem::inkSecondary().resolve(Appearance::light).rgb();
  const QRgb darkSecondary = DesignSystem::inkSecondary().resolve(Appearance::dark).rgb();
  ASSERT_TRUE(labelInks(*app.window(QStringLiteral("batch"))).count(lightSecondary));
  settings.setValue(QStringLiteral("appearance"), QStringLiteral("dark"));
  AppearanceSetting::apply(QSettings(settings.file(), QSettings::IniFormat));
  QCoreApplication::processEvents();
  for (const QString& identifier : {QStringLiteral("batch"), QStringLiteral("rezi")}) {
    const std::set<QRgb> inks = labelInks(*app.window(identifier));
    EXPECT_FALSE(inks.count(lightSecondary)) << identifier.toStdString();
    EXPECT_TRUE(inks.count(darkSecondary)) << identifier.toStdString();
  }
  // The toolbars' symbols too: drawn in the dark appearance's ink, never the light one's.
  int symbols = 0;
  for (const QToolBar* bar : app.window(QStringLiteral("batch"))->findChildren<QToolBar*>())
    for (const QToolButton* button : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
      // Qt's own extension arrow is the style's, not a symbol of the app's.
      if (button->icon().isNull() || button->objectName().startsWith(QLatin1String("qt_"))) continue;
      ++symbols;
      EXPECT_GT(strokeLightness(button->icon()), 128) << button->text().toStdString();
    }
  EXPECT_GT(symbols, 0);
  settings.setValue(QStringLiteral("appearance"), QStringLiteral("system"));
  AppearanceSetting::apply(QSettings(settings.file(), QSettings::IniFormat));
  QCoreApplication::processEvents();
}

TEST(CalverinApp, AWindowWithASheetUpKeepsItsContentUntilTheSheetCloses) {
  SharedSettings& settings = SharedSettings::shared();
  settings.setValue(QStringLiteral("textSizeStep"), 0);
  CalverinApp app({"Calverin", "--render"}, CalverinApp::Options{false});
  SceneWindow* batch = app.openWindow(QStringLiteral("batch"));
  ASSERT_NE(batch, nullptr);
  QPointer<QWidget> content = batch->centralWidget();
  auto* sheet = new QDialog(batch);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->show();
  settings.setValue(QStringLiteral("textSizeStep"), 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(batch->centralWidget(), content.data());
  sheet->close();
  // Taken up again shortly after the sheet has gone.
  for (int tries = 0; tries < 100 && batch->centralWidget() == content.data(); ++tries) QTest::qWait(20);
  EXPECT_NE(batch->centralWidget(), content.data());
  settings.setValue(QStringLiteral("textSizeStep"), 0);
  QCoreApplication::processEvents();
}

}  // namespace
}  // namespace calverin::app
