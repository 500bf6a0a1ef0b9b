// The tour's script against fake review, batch and Office models, on a hand-driven clock, with the
// real sample files copied into a temporary Documents folder.
#include "Tour/Model/TourModels.h"
#include "Tour/Model/TourScript.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace calverin::app;
namespace fs = std::filesystem;

namespace {

// Stands in for the window that draws the cards. It keeps the last request so that tests can read
// what was asked for, and answers as a real placement would: on the anchor when the request names
// a spot, on the content otherwise.
class Stage : public TourStage {
public:
  // When false, only the takeTour anchor is reported as not ready; the other spots stay ready.
  bool takeTourReady = true;
  int beeps = 0;
  // Emptied by hide(), so a test may only look inside it while a card is shown.
  std::optional<TourCardRequest> shown;
  bool anchorReady(TourSpot spot) const override { return spot != TourSpot::takeTour || takeTourReady; }
  bool anchorRegistered(TourSpot) const override { return true; }
  bool sheetAttached(std::optional<TourSpot>) const override { return false; }
  Placement show(const TourCardRequest& request) override {
    shown = request;
    return request.spot ? Placement::anchor : Placement::content;
  }
  void hide() override { shown.reset(); }
  void beep() override { ++beeps; }
};

// A review model without a document behind it. Tests set url, current, toReview and exported by
// hand to play a document's progress, and read the counters to see what the script asked for.
class Review : public TourReview {
public:
  std::optional<QUrl> url;
  Phase current = Phase::empty;
  bool selected = false;
  int selects = 0;
  int focus = 0;
  // Set by a test to play a finished export, and reset by the script through clearExportSuccess().
  bool exported = false;
  bool workbench = false;
  std::int64_t toReview = 7;
  std::optional<QUrl> documentURL() const override { return url; }
  Phase phase() const override { return current; }
  bool hasSelection() const override { return selected; }
  void selectNextToReview() override {
    ++selects;
    selected = true;
  }
  std::int64_t toReviewCount() const override { return toReview; }
  void requestPageFocus() override { ++focus; }
  bool hasExportSuccess() const override { return exported; }
  void clearExportSuccess() override { exported = false; }
  void showWorkbench() override { workbench = true; }
};

// Takes the documents at once but keeps the callback, so that a test decides when the reading
// ends.
class Batch : public TourBatch {
public:
  std::vector<QUrl> docs;
  bool reviewing = false;
  int adds = 0;
  // Empty until add() has been called; a test calls it to end the script's wait.
  std::function<void()> pendingDone;
  std::vector<QUrl> documentURLs() const override { return docs; }
  void add(const std::vector<QUrl>& urls, std::function<void()> done) override {
    ++adds;
    docs = urls;
    pendingDone = std::move(done);
  }
  bool isReviewing() const override { return reviewing; }
};

class Office : public TourOffice {
public:
  std::vector<Item> list;
  // Starts with a value that is neither empty nor an id in the list, so a later match shows that
  // select() really ran.
  std::optional<QByteArray> selected = QByteArray("none yet");
  bool inspecting = false;
  std::vector<Item> items() const override { return list; }
  void select(std::optional<QByteArray> id) override { selected = id; }
  bool isInspecting() const override { return inspecting; }
  void inspect() override { inspecting = true; }
};

// QFile follows symbolic links, so for a link this is the digest of its target.
QByteArray sha256(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
}

// Members are destroyed in reverse order, so the order here matters: the clock and the stage come
// before the tour that refers to them, and the three fakes before the router that points to them.
struct ScriptTest : ::testing::Test {
  QTemporaryDir home;
  ManualScheduler clock;
  Stage stage;
  Tour tour{clock};
  std::unique_ptr<QSettings> settings;
  Review review;
  Batch batch;
  Office office;
  QStringList opened;
  QStringList windows;
  std::shared_ptr<TourRouter> router = std::make_shared<TourRouter>();
  TourScript::Environment env;

  void SetUp() override {
    // The tour keeps a bare pointer, so the stage stays owned by the fixture.
    tour.setStage(&stage);
    // An INI file in the temporary folder keeps the invitation mark out of the user's real
    // settings, and each test starts without it.
    settings = std::make_unique<QSettings>(home.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    router->review = &review;
    router->batch = &batch;
    router->office = &office;
    // Both hooks only record what was asked. Nothing is opened, so a test has to set review.url
    // itself to let the memo arrive.
    router->open = [this](const QStringList& paths) { opened << paths; };
    router->openWindow = [this](const QString& id) { windows << id; };
    env.tour = &tour;
    env.settings = settings.get();
    // Only the path is set; the folder does not exist until a test or the script creates it.
    env.tourFolder = fs::path(home.path().toStdString()) / "Documents" / "Calverin Tour";
    env.samplesFolder = fs::path(CALVERIN_RESOURCES_DIR) / "Tour Samples";
    // British English selects the English samples, which is why the tests compare with
    // tables()[0].
    env.languages = {QStringLiteral("en-GB")};
  }
  fs::path inTour(const QString& name) const { return env.tourFolder / name.toStdString(); }
  QString memo() const { return QString::fromStdString(inTour(TourScript::tables()[0].memo).string()); }
  // Runs the work that is due without letting time pass, so the waits in the tests still count
  // from the moment before the call.
  void settle() {
    clock.runPosted();
    clock.advance(Scheduler::Duration(0));
  }
  // Empty when no card is shown, which lets a title check fail plainly instead of reading an empty
  // optional.
  QString title() const { return tour.shownTitle().value_or(QString()); }
  // Presses the last button, the one that moves the tour on: with two buttons that is press(1). On
  // the export step the last button is Skip, so there this passes the step without an export. A
  // card has to be shown.
  void next() {
    tour.press(static_cast<int>(tour.shownButtons().size()) - 1);
    settle();
  }
};

// Only the language part decides, whether a hyphen or an underscore sets off the region. An
// unknown language and an empty list both fall back to English.
TEST(TourSamples, LanguageTable) {
  struct Case {
    QStringList preferred;
    const char* language;
  };
  const std::vector<Case> cases = {
      {{QStringLiteral("nl-NL")}, "nl"},
      {{QStringLiteral("nl")}, "nl"},
      {{QStringLiteral("fr-BE")}, "fr"},
      {{QStringLiteral("en-GB")}, "en"},
      {{QStringLiteral("de-DE")}, "en"},
      {{}, "en"},
      // Only the first preferred language counts.
      {{QStringLiteral("de"), QStringLiteral("nl")}, "en"},
      {{QStringLiteral("fr_FR")}, "fr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preferred.join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(TourScript::samplesFor(c.preferred).language, QString::fromUtf8(c.language));
  }
  EXPECT_EQ(TourScript::samplesFor({QStringLiteral("nl-NL")}).memo, QStringLiteral("Klachtmemo.pdf"));
  // The French name has the typographic apostrophe, so a name typed with the plain one would not
  // match the file.
  EXPECT_TRUE(TourScript::samplesFor({QStringLiteral("fr")}).notes.contains(QChar(0x2019)));
}

TEST(TourSamples, TheAppFindsTheInstalledSamples) {
  // Has to be set before appEnvironment() looks for the samples.
  qputenv("CALVERIN_RESOURCES", CALVERIN_RESOURCES_DIR);
  const auto environment = TourScript::appEnvironment(nullptr);
  ASSERT_TRUE(environment.samplesFolder.has_value());
  EXPECT_TRUE(fs::is_regular_file(*environment.samplesFolder / "en" / "Grievance memo.pdf"));
  EXPECT_EQ(environment.tourFolder.filename(), "Calverin Tour");
}

// The languages are written in turn into the same folder, without subfolders, and each is compared
// straight after its own write. The export placed there first shows that writing samples does not
// clear the folder.
TEST_F(ScriptTest, WritesEveryLanguageAndLeavesOtherFilesAlone) {
  fs::create_directories(env.tourFolder / "Calverin Exports");
  std::ofstream(env.tourFolder / "Calverin Exports" / "earlier.pdf") << "export";
  for (const auto& samples : TourScript::tables()) {
    SCOPED_TRACE(samples.language.toStdString());
    // An older, edited copy is replaced.
    std::ofstream(inTour(samples.memo)) << "edited";
    ASSERT_TRUE(TourScript::writeSamples(samples, env));
    for (const QString& name : samples.names()) {
      EXPECT_EQ(sha256(inTour(name)), sha256(*env.samplesFolder / samples.language.toStdString() / name.toStdString()));
    }
  }
  EXPECT_TRUE(fs::exists(env.tourFolder / "Calverin Exports" / "earlier.pdf"));
}

TEST_F(ScriptTest, PlantedSymlinkIsReplacedNotFollowed) {
  const auto samples = TourScript::tables()[0];
  fs::create_directories(env.tourFolder);
  const fs::path elsewhere = fs::path(home.path().toStdString()) / "precious.txt";
  std::ofstream(elsewhere) << "keep me";
  const QByteArray before = sha256(elsewhere);
  // The link has the memo's name and leads to a file outside the tour's folder. Writing through it
  // would overwrite that file, which the digest taken before would reveal.
  fs::create_symlink(elsewhere, inTour(samples.memo));
  ASSERT_TRUE(TourScript::writeSamples(samples, env));
  EXPECT_EQ(sha256(elsewhere), before);
  // symlink_status looks at the entry itself. Asking about the path alone would follow the link
  // and be true even if the link were still there.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(inTour(samples.memo))));
}

TEST_F(ScriptTest, SymlinkedTourFolderAndMissingResourcesAreRefused) {
  const fs::path target = fs::path(home.path().toStdString()) / "somewhere";
  fs::create_directories(target);
  fs::create_directories(env.tourFolder.parent_path());
  fs::create_symlink(target, env.tourFolder);
  EXPECT_FALSE(TourScript::writeSamples(TourScript::tables()[0], env));
  EXPECT_TRUE(fs::is_empty(target));
  // Removes the link and not the folder it leads to, so the next refusal can only come from the
  // missing samples.
  fs::remove(env.tourFolder);
  // The copy differs only in its samples folder; it still shares the tour and the settings with
  // env.
  auto missing = env;
  missing.samplesFolder = fs::path(home.path().toStdString()) / "no samples";
  EXPECT_FALSE(TourScript::writeSamples(TourScript::tables()[0], missing));
  // Starting then beeps, starts nothing and leaves the invitation open.
  TourScript::start(router, missing);
  // The count is exactly one: the two refused writeSamples() calls above made no sound, and only
  // start() beeps.
  EXPECT_EQ(stage.beeps, 1);
  EXPECT_FALSE(tour.isRunning());
  EXPECT_FALSE(TourScript::invited(missing));
}

TEST_F(ScriptTest, InvitationIsShownOnceBesideTheCommand) {
  TourScript::invite(router, env);
  EXPECT_FALSE(tour.cardShown());
  // The card comes after a delay of at most 0.6 seconds; before the clock moves there is none.
  clock.advance(Scheduler::Duration(0.6));
  ASSERT_TRUE(tour.cardShown());
  EXPECT_EQ(tour.shownSpot(), TourSpot::takeTour);
  EXPECT_EQ(tour.ringed(), TourSpot::takeTour);
  EXPECT_TRUE(stage.shown->card.hero);
  EXPECT_EQ(stage.shown->edge, TourEdge::maxX);
  EXPECT_FALSE(stage.shown->header);
  EXPECT_EQ(tour.shownButtons().size(), 2u);
  EXPECT_TRUE(tour.shownHasDefault());
  // The mark is set as soon as the card is shown and does not wait for an answer, so closing the
  // card with Escape counts as having been invited.
  EXPECT_TRUE(settings->value(QStringLiteral("tour.invited")).toBool());
  EXPECT_FALSE(tour.isRunning());
  // Escape closes it; the invitation is not offered again.
  tour.handleKey(Tour::Key::escape, {});
  EXPECT_FALSE(tour.cardShown());
  TourScript::invite(router, env);
  clock.advance(Scheduler::Duration(1));
  EXPECT_FALSE(tour.cardShown());
}

TEST_F(ScriptTest, InvitationWithoutCommandSitsOnTheContent) {
  stage.takeTourReady = false;
  // Unlike invite(), this shows the card at once, with no move of the clock. With the anchor not
  // ready the request names no spot, so nothing is ringed and the card lies inside the content.
  TourScript::showInvitation(router, env);
  ASSERT_TRUE(tour.cardShown());
  EXPECT_EQ(tour.shownSpot(), std::nullopt);
  EXPECT_TRUE(stage.shown->inside);
  EXPECT_EQ(tour.ringed(), std::nullopt);
}

TEST_F(ScriptTest, InvitationNotShownWhileATourRuns) {
  TourScript::start(router, env);
  ASSERT_TRUE(tour.isRunning());
  // Clears the mark, so that only the running tour can be what holds the invitation back.
  settings->remove(QStringLiteral("tour.invited"));
  TourScript::showInvitation(router, env);
  // Compares titles because the running tour may have a card of its own on show.
  EXPECT_FALSE(tour.shownTitle() == TourScript::welcomeCard().title);
}

TEST_F(ScriptTest, TakeTheTourStartsAndMarksInvited) {
  TourScript::showInvitation(router, env);
  // Return presses the card's default button. That starts the tour, and starting it writes the
  // samples, as the memo's presence shows.
  tour.handleKey(Tour::Key::returnKey, {});
  EXPECT_TRUE(tour.isRunning());
  EXPECT_TRUE(settings->value(QStringLiteral("tour.invited")).toBool());
  EXPECT_TRUE(fs::is_regular_file(inTour(TourScript::tables()[0].memo)));
}

TEST_F(ScriptTest, ChapterOneOpensTheMemoAndCountsFindingsWhenShown) {
  review.url = QUrl::fromLocalFile(QStringLiteral("/elsewhere/Grievance memo.pdf"));  // same name, not the tour's
  review.current = TourReview::Phase::reviewing;
  TourScript::start(router, env);
  settle();
  EXPECT_TRUE(review.workbench);
  ASSERT_EQ(opened, QStringList{memo()});
  EXPECT_FALSE(tour.cardShown());
  // An older document's failure is not the memo's.
  review.current = TourReview::Phase::failed;
  // The script polls the review, so a change made to the fake is noticed only once an interval has
  // passed.
  clock.advance(Tour::pollInterval);
  EXPECT_TRUE(tour.isRunning());
  review.url = QUrl::fromLocalFile(memo());
  // The right document is open now, but the card still waits until its phase is reviewing.
  review.current = TourReview::Phase::analysing;
  clock.advance(Tour::pollInterval);
  EXPECT_FALSE(tour.cardShown());
  // Changed from 7 just before the card appears: the text has to hold the count of that moment,
  // not the one from the start.
  review.toReview = 12;
  review.current = TourReview::Phase::reviewing;
  clock.advance(Tour::pollInterval);
  ASSERT_EQ(title(), QStringLiteral("Calverin has read the memo"));
  EXPECT_TRUE(stage.shown->card.text.startsWith(QStringLiteral("It proposes 12 redactions")));
  EXPECT_TRUE(stage.shown->card.text.endsWith(QStringLiteral("Your documents never leave this computer.")));
  EXPECT_EQ(stage.shown->header, QStringLiteral("One document"));
  // The first of four steps. The chapter's closing card, "That is one document", comes fifth and
  // is not counted.
  EXPECT_EQ(stage.shown->position, std::make_pair(1, 4));

  next();  // 1.2 selects a finding and focuses the page
  EXPECT_EQ(title(), QStringLiteral("Each box is a proposal"));
  EXPECT_EQ(review.selects, 1);
  EXPECT_EQ(review.focus, 1);
  EXPECT_TRUE(stage.shown->inside);
  next();
  EXPECT_EQ(title(), QStringLiteral("Redact or pseudonymise"));
  // An export made before the step does not count.
  review.exported = true;
  next();
  EXPECT_EQ(title(), QStringLiteral("Export when every box is decided"));
  EXPECT_FALSE(review.exported);
  EXPECT_EQ(tour.shownButtons().back().title, QStringLiteral("Skip"));
  // Several polls pass without an export, and the card has to stay where it is.
  clock.advance(Scheduler::Duration(5));
  EXPECT_EQ(title(), QStringLiteral("Export when every box is decided"));
  review.exported = true;
  clock.advance(Tour::pollInterval);
  settle();
  EXPECT_EQ(title(), QStringLiteral("That is one document"));
}

TEST_F(ScriptTest, MemoAlreadyOpenIsNotOpenedAgain) {
  ASSERT_TRUE(TourScript::writeSamples(TourScript::tables()[0], env));
  // The full path is the same as that of the memo the script would open, so it goes straight to
  // the first card, without a poll.
  review.url = QUrl::fromLocalFile(memo());
  review.current = TourReview::Phase::reviewing;
  TourScript::start(router, env);
  settle();
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(title(), QStringLiteral("Calverin has read the memo"));
}

TEST_F(ScriptTest, MemoThatFailsOrNeverComesEndsTheTour) {
  TourScript::start(router, env);
  settle();
  review.url = QUrl::fromLocalFile(memo());
  review.current = TourReview::Phase::failed;
  clock.advance(Tour::pollInterval);
  EXPECT_FALSE(tour.isRunning());

  // Back to an empty review, so that the second tour waits for a memo that does not arrive.
  review.url.reset();
  review.current = TourReview::Phase::empty;
  TourScript::start(router, env);
  settle();
  // The two moves add up to 900.5 seconds, which puts the limit of the wait between 899.5 and
  // 900.5 seconds, about fifteen minutes.
  clock.advance(Scheduler::Duration(899.5));
  EXPECT_TRUE(tour.isRunning());
  clock.advance(Scheduler::Duration(1));
  EXPECT_FALSE(tour.isRunning());
}

TEST_F(ScriptTest, ChaptersTwoAndThreeDriveBatchAndOffice) {
  // Building the chapters runs nothing; the steps act once tour.start() has them.
  auto chapters = TourScript::chapters(router, TourScript::tables()[0], env);
  ASSERT_EQ(chapters.size(), 3u);
  // Start at chapter 2 directly: its chapters are what is tested here.
  chapters.erase(chapters.begin());
  tour.start(chapters);
  settle();
  EXPECT_EQ(windows, QStringList{QStringLiteral("batch")});
  ASSERT_EQ(batch.adds, 1);
  ASSERT_EQ(batch.docs.size(), 3u);
  // Set before the callback, so that the script finds the batch under review when it goes on. The
  // card then appears within the callback, with no move of the clock.
  batch.reviewing = true;
  batch.pendingDone();
  EXPECT_EQ(title(), QStringLiteral("Three documents from one case"));
  // Three steps; "That is a case" is the closing card and again is not counted.
  EXPECT_EQ(stage.shown->position, std::make_pair(1, 3));
  next();
  next();
  next();
  EXPECT_EQ(title(), QStringLiteral("That is a case"));

  // The notes fail to read: the wait still ends, the file is selected and Inspect chosen.
  const QString notes = QString::fromStdString(inTour(TourScript::tables()[0].notes).string());
  // Leaves the closing card of this chapter and enters the next, which opens the notes and waits
  // without a card.
  next();
  EXPECT_EQ(opened.back(), notes);
  EXPECT_FALSE(tour.cardShown());
  // The first item has the same file name in another folder and is already read. It must not end
  // the wait, so the match has to be on the whole path.
  office.list = {{QByteArray("other"), QUrl::fromLocalFile(QStringLiteral("/x/Investigation notes.docx")), true},
                 {QByteArray("notes"), QUrl::fromLocalFile(notes), false}};
  clock.advance(Tour::pollInterval);
  EXPECT_FALSE(tour.cardShown());
  // Says only that the reading has ended, whatever its result; that is what the script waits for.
  office.list[1].read = true;
  clock.advance(Tour::pollInterval);
  EXPECT_EQ(office.selected, QByteArray("notes"));
  EXPECT_TRUE(office.inspecting);
  EXPECT_EQ(title(), QStringLiteral("What Word keeps that you cannot see"));
  next();
  next();
  EXPECT_EQ(title(), QStringLiteral("That is the tour"));
  // The last card has nothing to skip to, so one button is left.
  EXPECT_EQ(tour.shownButtons().size(), 1u);
}

TEST_F(ScriptTest, SecondStartDoesNotAddTheBatchAgain) {
  auto chapters = TourScript::chapters(router, TourScript::tables()[0], env);
  chapters.erase(chapters.begin());
  // The batch already holds the same three paths that the script would add.
  for (const QString& name :
       {TourScript::tables()[0].memo, TourScript::tables()[0].statement, TourScript::tables()[0].email}) {
    batch.docs.push_back(QUrl::fromLocalFile(QString::fromStdString(inTour(name).string())));
  }
  batch.reviewing = true;
  tour.start(chapters);
  settle();
  // No add means no callback either, so the card has to come from the state of the batch alone.
  EXPECT_EQ(batch.adds, 0);
  EXPECT_EQ(title(), QStringLiteral("Three documents from one case"));
}

TEST_F(ScriptTest, MissingBatchOrOfficeModelEndsQuietly) {
  // Cleared before the chapters are built. The tour has to end by itself, without waiting for a
  // model that is not there.
  router->batch = nullptr;
  auto chapters = TourScript::chapters(router, TourScript::tables()[0], env);
  chapters.erase(chapters.begin());
  tour.start(chapters);
  settle();
  EXPECT_FALSE(tour.isRunning());
}

// The adapter refers to the model and reads its current state, so the model is declared first and
// may change after the adapter is made.
TEST(TourModels, OfficeModelIsSwitchedToInspectAndSelectionCleared) {
  ReziModel model;
  ReziTourModel office(model);
  // Starts from the other mode, so that the switch made by inspect() can be seen.
  model.setMode(ReziModel::Mode::clean);
  EXPECT_FALSE(office.isInspecting());
  office.inspect();
  EXPECT_EQ(model.mode(), ReziModel::Mode::inspect);
  EXPECT_TRUE(office.items().empty());
  office.select(std::nullopt);
  EXPECT_FALSE(model.selection().has_value());
}

}  // namespace
