// The whole app as a user works it: File ▸ Open and its keys, the settings key, closing a review
// with decisions in it, and quitting with work that would be lost.
#include "../../Common/Views/AppFixture.h"
#include "Review/Views/ReviewWindow.h"
#include "Shell/Views/AppDelegate.h"
#include "Shell/Views/CalverinApp.h"

#include <calverin/kit/Batch/BatchSession.h>
#include <calverin/kit/Review/DocumentResume.h>
#include <calverin/kit/Review/SealedStore.h>
#include <calverin/platform/SecretStore.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>

namespace calverin::app {
namespace {

using testing::Answer;
using testing::App;
using testing::makeLetter;
using testing::menuAction;
using testing::waitFor;

TEST(OpenCloseQuit, FileOpenAndItsKeyRunTheOpenPanelAndOpenTheChoice) {
  App f;
  const QString letter = makeLetter(f.dir.path());
  ASSERT_FALSE(letter.isEmpty());
  int panels = 0;
  QStringList offered;
  // Takes the place of the real panel, which would wait for a user. It records the types it was
  // offered and answers with the letter at once.
  f.app->router().setOpenPanel([&](const QStringList& types) {
    ++panels;
    offered = types;
    return QStringList{letter};
  });
  f.launch();
  QAction* open = f.app->commands().action(QStringLiteral("file.open"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->shortcut(), QKeySequence(QKeySequence::Open));
  open->trigger();
  EXPECT_EQ(panels, 1);
  EXPECT_TRUE(offered.contains(QStringLiteral("application/pdf")));
  ASSERT_TRUE(f.reviewing()) << f.model().phase().message;
  EXPECT_EQ(f.model().documentName(), QStringLiteral("letter.pdf"));

  // The key itself, typed in the review window.
  QTest::keyClick(f.review(), Qt::Key_O, Qt::ControlModifier);
  // One panel from the menu item and one from the key make two, so the key leads to the same
  // panel.
  EXPECT_EQ(panels, 2);
}

TEST(OpenCloseQuit, TheSettingsKeyShownOnTheStartScreenOpensSettings) {
  App f;
  f.launch();
  QAction* settings = menuAction(f.review(), QStringLiteral("Settings…"));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->shortcut(), QKeySequence(QStringLiteral("Ctrl+,")));
  QTest::keyClick(f.review(), Qt::Key_Comma, Qt::ControlModifier);
  // window() gives null until the settings window exists, so its visibility is read only after
  // this wait succeeds.
  ASSERT_TRUE(waitFor([&] { return f.app->window(QStringLiteral("settings")) != nullptr; }, 5000));
  EXPECT_TRUE(f.app->window(QStringLiteral("settings"))->isVisible());
}

TEST(OpenCloseQuit, QuitAsksBeforeClosingAnyWindowAndCancelLeavesThemAllOpen) {
  App f;
  f.launch();
  // A second window is opened so that Cancel can be seen to leave both standing.
  f.app->openWindow(QStringLiteral("rezi"));
  kit::RedactionProfile draft = ProfileStore::standardProfile("draft", "Draft");
  f.app->profiles().setDraft(draft);
  QCoreApplication::processEvents();
  // The exact list shows that the unsaved draft is the only reason to ask, so one question is
  // expected below.
  ASSERT_EQ(f.app->delegate().quitReasons(),
            QStringList{QStringLiteral("1 profile in Settings › Profiles has unsaved changes.")});

  // Set up before the quit is triggered, because the count is checked straight after the trigger
  // with no wait.
  Answer cancel(QStringLiteral("Cancel"));
  QAction* quit = menuAction(f.review(), QStringLiteral("Quit"));
  ASSERT_NE(quit, nullptr);
  quit->trigger();
  EXPECT_EQ(cancel.asked, 1);
  EXPECT_TRUE(f.review()->isVisible());
  EXPECT_TRUE(f.app->window(QStringLiteral("rezi"))->isVisible());
  EXPECT_FALSE(f.app->delegate().quitConfirmed());
}

TEST(OpenCloseQuit, ClosingAReviewKeepsItsDecisionsForTheNextOpening) {
  App f;
  f.launch();
  const QString letter = makeLetter(f.dir.path());
  f.app->router().open({letter});
  ASSERT_TRUE(f.reviewing()) << f.model().phase().message;
  // Copied by value, since closing the review ends the units it comes from. The bounds identify
  // the detection after reopening, while its id is read afresh from the new page.
  const auto decided = f.model().units().front()->detections().front().bounds();
  f.decideOne();
  f.activate();
  f.app->commands().action(QStringLiteral("file.close"))->trigger();
  // Checked without a wait: a decision that can be saved must not hold up the close with a
  // question.
  ASSERT_TRUE(f.model().phase().is(Phase::Kind::empty));

  f.app->router().open({letter});
  ASSERT_TRUE(f.reviewing());
  // Opening the letter again only puts the earlier review on offer. The decision comes back when
  // the snapshot is restored.
  ASSERT_TRUE(f.model().resumeOffer().has_value());
  f.model().restoreResumeSnapshot();
  const ReviewUnit& page = *f.model().units().front();
  const auto& back = page.detections().front();
  EXPECT_EQ(back.bounds(), decided);
  EXPECT_EQ(page.decision(back.id()), Decision::approved);
}

TEST(OpenCloseQuit, ClosingDecisionsThatCannotBeSavedAsksFirst) {
  App f;
  f.launch();
  const QString letter = makeLetter(f.dir.path());
  f.app->router().open({letter});
  ASSERT_TRUE(f.reviewing());
  f.decideOne();
  // Gives the next opening an earlier review to offer, without which the new decision could simply
  // be saved.
  f.model().saveResumeSnapshot();
  // Opened again with the earlier review on offer, and a decision made over it.
  f.app->router().open({letter});
  ASSERT_TRUE(waitFor([&] { return f.model().resumeOffer().has_value(); }));
  // A decision made while the offer is open brings up a question. Not Now leaves the offer
  // standing, and the new decision stays out of the saved review.
  Answer notNow(QStringLiteral("Not Now"));
  f.decideOne();
  ASSERT_TRUE(waitFor([&] { return notNow.asked == 1; }, 5000));
  // Each Answer runs on its own timer. This one is stopped so that only the next Answer reacts to
  // the close question.
  notNow.timer.stop();

  Answer cancel(QStringLiteral("Cancel"));
  f.activate();
  f.app->commands().action(QStringLiteral("file.close"))->trigger();
  ASSERT_TRUE(waitFor([&] { return cancel.asked == 1; }, 5000));
  EXPECT_TRUE(cancel.texts.front().startsWith(QStringLiteral("Close letter.pdf without saving")));
  // Runs whatever the close left waiting in the event loop, so a close that went ahead despite
  // Cancel would show in the next checks.
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.model().phase().is(Phase::Kind::reviewing));
  // Cancel must drop the request itself as well, not just keep the review on screen with a close
  // still pending.
  EXPECT_FALSE(f.model().pendingClose());
  cancel.timer.stop();

  Answer close(QStringLiteral("Close Without Saving"));
  f.activate();
  f.app->commands().action(QStringLiteral("file.close"))->trigger();
  ASSERT_TRUE(waitFor([&] { return f.model().phase().is(Phase::Kind::empty); }, 5000));
}

// Quitting is closing too: decisions made over an earlier review left on offer are in no saved
// review, so the quit question names them and Cancel keeps the review as it was.
TEST(OpenCloseQuit, QuitWithDecisionsThatCannotBeSavedAsksFirst) {
  App f;
  f.launch();
  const QString letter = makeLetter(f.dir.path());
  f.app->router().open({letter});
  ASSERT_TRUE(f.reviewing());
  // The reasons follow unsaved decisions, not the mere presence of an open review: none before a
  // decision, none once it is saved, and one after a decision over the offer.
  EXPECT_TRUE(f.app->delegate().quitReasons().isEmpty()) << "nothing decided yet";
  f.decideOne();
  f.model().saveResumeSnapshot();
  EXPECT_TRUE(f.app->delegate().quitReasons().isEmpty()) << "every decision is in the saved review";
  f.app->router().open({letter});
  ASSERT_TRUE(waitFor([&] { return f.model().resumeOffer().has_value(); }));
  Answer notNow(QStringLiteral("Not Now"));
  f.decideOne();
  ASSERT_TRUE(waitFor([&] { return notNow.asked == 1; }, 5000));
  notNow.timer.stop();
  const QString reason = QStringLiteral("The open review has decisions that are not saved and would be lost.");
  ASSERT_EQ(f.app->delegate().quitReasons(), QStringList{reason});

  Answer cancel(QStringLiteral("Cancel"));
  QAction* quit = menuAction(f.review(), QStringLiteral("Quit"));
  ASSERT_NE(quit, nullptr);
  quit->trigger();
  EXPECT_EQ(cancel.asked, 1);
  EXPECT_TRUE(cancel.texts.join(QStringLiteral("\n")).contains(reason));
  EXPECT_FALSE(f.app->delegate().quitConfirmed());
  EXPECT_TRUE(f.review()->isVisible());
  EXPECT_TRUE(f.model().phase().is(Phase::Kind::reviewing));
  // A visible window alone would not prove that the work survived, so the history is checked too.
  EXPECT_FALSE(f.model().history().empty()) << "the decision is still there";
}

TEST(OpenCloseQuit, LaunchDeletesOldSavedReviewsAndEverySavedBatch) {
  QTemporaryDir dir;
  // Secrets stay in memory and files in the temporary folder, away from the user's own. The
  // delegate below gets the same stores, so it cleans the very folder this test fills.
  auto secrets = std::make_shared<platform::InMemorySecretStore>();
  const kit::SealedStore::Environment stores{secrets, std::filesystem::path(dir.path().toStdString()) / "support"};
  const kit::DocumentResume resume(stores);
  kit::DocumentResume::Snapshot snapshot;
  snapshot.pageCount = 1;
  snapshot.handlingMode = kit::HandlingMode::pseudonymise;
  // The second argument tells saved reviews apart: two different strings give two files, as the
  // count of 2 below confirms.
  resume.save(snapshot, std::string(64, 'a'));
  resume.save(snapshot, std::string(64, 'b'));
  // One of the two was saved 31 days ago.
  const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 31);
  const auto folder = stores.applicationSupport / kit::DocumentResume::directory;
  // Directory order is unspecified, but either file will do, because both hold the same snapshot
  // and only the age set here will differ.
  auto first = std::filesystem::directory_iterator(folder)->path();
  std::filesystem::last_write_time(first, old);
  // This batch is saved just now and must still be gone after launch, so age plays no part for
  // batches.
  kit::SealedStore(kit::BatchSession::savedService, "batch-1", kit::BatchSession::savedDirectory, stores)
      .saveJSON("{}");
  // Confirms both reviews before launch, so the drop to 1 can only come from the launch. The saved
  // batch is not counted among them.
  ASSERT_EQ(resume.storedCount(), 2u);

  AppDelegate delegate({"Calverin"}, stores);
  delegate.didFinishLaunching();
  EXPECT_EQ(resume.storedCount(), 1u);
  // The count alone could hide the wrong deletion. This shows that the review that went is the
  // 31-day-old one and the fresh one stayed.
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(kit::SealedStore::ids(kit::BatchSession::savedDirectory, stores).empty());
}

}  // namespace
}  // namespace calverin::app
