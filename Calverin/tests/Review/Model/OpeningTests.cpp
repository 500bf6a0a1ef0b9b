/*
 * Checks how a review model takes on a document and gives it up: which profile applies, whether
 * the document is remembered, and when a question is parked before a review is closed or replaced.
 * Loading goes through work posted to a manual clock, so checks made before a pump or wait see
 * what a call did at once, and later ones see its delayed effects. Organisation policy reaches the
 * model through a callback over a local variable, which lets a test change policy midway. A parked
 * question is answered by clearing it through its setter or by the matching proceed call.
 */
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;
using calverin::detect::PIICategory;
using calverin::kit::ManagedConfiguration;

namespace {

// The shared 36 dpi differs from the 72 and 150 that the lock test sets by hand, so there the
// resolution tells which profile the rasteriser follows.
ReviewProfile profile(std::string id, std::int64_t version = 1) {
  ReviewProfile p;
  p.id = std::move(id);
  p.version = version;
  p.dpi = 36;
  return p;
}

// With `only` set, the choice is limited to `locked`; `recentOff` forbids remembering documents.
// Both are plain bools passed by position, so swapped arguments would still compile and test the
// wrong policy.
ManagedConfiguration managed(std::vector<ReviewProfile> locked, bool only, bool recentOff) {
  return ManagedConfiguration(std::move(locked), std::nullopt, only, false, false, recentOff);
}

}  // namespace

TEST(Opening, AGivenProfileIsUsedForOneDocumentAndTheOwnOneComesBack) {
  QTemporaryDir dir;
  LoadHarness h(dir.path());
  // A copy, not a reference, so it still holds the model's own profile after a later open has put
  // another in its place.
  const auto own = h.model->chosenProfile();
  const auto url = writeFile(dir.path(), "one.pdf", makePdf({{"ann@example.org"}}));

  bool current = false;
  h.model->open(url, std::nullopt, own, [&](bool c) { current = c; });
  EXPECT_FALSE(h.model->openingOwnProfile().has_value()) << "the same id and version: nothing kept";
  ASSERT_TRUE(h.waitForLoad());
  EXPECT_TRUE(current);

  const auto batch = profile("batch");
  h.model->open(url, std::nullopt, batch, {});
  EXPECT_EQ(h.model->chosenProfile().id, "batch");
  // Checked before the load is waited for: the displaced profile is set aside by the open call
  // itself, so it can be restored even though the document is still being read.
  ASSERT_TRUE(h.model->openingOwnProfile().has_value());
  EXPECT_EQ(h.model->openingOwnProfile()->id, own.id);
  ASSERT_TRUE(h.waitForLoad());
  EXPECT_EQ(h.model->phase(), Phase::reviewing());
  EXPECT_EQ(h.model->loads().isRunning(), false) << "adopting the profile read nothing again";

  // Opening without a profile ends the loan: the profile set aside comes back at once and nothing
  // stays kept.
  h.model->open(url);
  EXPECT_EQ(h.model->chosenProfile().id, own.id);
  EXPECT_FALSE(h.model->openingOwnProfile().has_value());
  ASSERT_TRUE(h.waitForLoad());
}

TEST(Opening, TheOrganisationDecidesProfilesAndRecentDocuments) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
  // Only the harness's clock is used here; the model under test is built separately below.
  // Declared earlier, the clock and the settings outlive that model.
  Harness h;
  std::optional<ManagedConfiguration> config = managed({profile("locked-a"), profile("locked-b")}, true, false);
  ReviewModel::Environment env;
  env.scheduler = &h.clock;
  env.settings = &settings;
  // Captured by reference, so each assignment to `config` below counts at the model's next query,
  // without building a new model.
  env.managedConfiguration = [&] { return config; };
  ReviewModel model(env);
  model.adoptProfile(profile("mine"));
  EXPECT_EQ(model.chosenProfile().id, "locked-a") << "only locked profiles: the first one";
  // A profile on the locked list is taken as asked, which shows that the fallback to the first one
  // is only for profiles outside the list.
  model.adoptProfile(profile("locked-b"));
  EXPECT_EQ(model.chosenProfile().id, "locked-b");

  const auto url = QUrl::fromLocalFile("/tmp/a.pdf");
  // The policy in force does not forbid recent documents at this point, so the empty list comes
  // from the missing setting alone.
  model.rememberRecentDocument(url);
  EXPECT_TRUE(model.recentDocuments().empty()) << "never turned on";
  settings.setValue("rememberRecentDocuments", true);
  // The reviewer's setting is now on, which leaves the policy as the only thing that can keep the
  // list empty. Remembering needs both: the setting on and no policy against it.
  config = managed({}, false, true);
  model.rememberRecentDocument(url);
  EXPECT_TRUE(model.recentDocuments().empty()) << "turned off by the organisation";
  config.reset();
  model.rememberRecentDocument(url);
  EXPECT_EQ(model.recentDocuments(), std::vector<QUrl>{url});
}

TEST(Opening, EveryWayAProfileIsChosenPassesTheOrganisationsLock) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
  // Both values must be in place before the model is constructed, because the checks on the list
  // follow construction with no other call between.
  settings.setValue("rememberRecentDocuments", true);
  settings.setValue("recentDocuments", QStringList{"file:///tmp/kept.pdf"});
  ManualScheduler clock;
  auto lockedA = profile("locked-a");
  lockedA.dpi = 72;
  std::optional<ManagedConfiguration> config = managed({lockedA, profile("locked-b")}, true, true);
  ReviewModel::Environment env;
  env.scheduler = &clock;
  env.settings = &settings;
  env.managedConfiguration = [&] { return config; };

  // Created with a profile that is not locked: the first locked one, and reading follows it.
  auto mine = profile("mine");
  mine.dpi = 150;
  ReviewModel model(env, mine);
  EXPECT_EQ(model.chosenProfile().id, "locked-a");
  // 72 belongs to locked-a. A value of 150 would mean the rasteriser had been set up from the
  // requested profile before the lock replaced it.
  EXPECT_EQ(model.rasteriser().defaultDPI, 72);
  // Recent documents turned off by the organisation: the list kept from before is gone too.
  EXPECT_TRUE(model.recentDocuments().empty());
  EXPECT_FALSE(settings.contains("recentDocuments"));

  // Choosing (and confirming a parked choice through the setter) keeps to the lock.
  model.chooseProfile(profile("locked-b"));
  EXPECT_EQ(model.chosenProfile().id, "locked-b");
  // The current profile is locked-b, yet a refused choice moves to the first locked profile
  // instead of leaving the current one in place.
  model.chooseProfile(mine);
  EXPECT_EQ(model.chosenProfile().id, "locked-a");
  model.setChosenProfile(mine);
  EXPECT_EQ(model.chosenProfile().id, "locked-a");

  // Unmanaged: the reviewer's own choice stands.
  config.reset();
  model.chooseProfile(mine);
  EXPECT_EQ(model.chosenProfile().id, "mine");
  EXPECT_EQ(model.rasteriser().defaultDPI, 150);
}

TEST(Opening, ClosingAwayDecisionsUnderAnUnansweredOfferAsksFirst) {
  Harness h;
  const auto a = finding();
  h.review({page(0, {a})});
  // An unanswered offer is not in itself a reason to ask; the second half of the test adds a
  // decision to the same setup, and only then is the close held back.
  h.model->setResumeOffer(calverin::kit::DocumentResume::Snapshot{});
  EXPECT_TRUE(h.model->requestClose()) << "no step yet: closes at once";
  EXPECT_EQ(h.model->phase(), Phase::empty());

  h.review({page(0, {a})});
  h.model->setResumeOffer(calverin::kit::DocumentResume::Snapshot{});
  h.model->decide(a.id(), Decision::approved);
  EXPECT_FALSE(h.model->requestClose());
  EXPECT_TRUE(h.model->pendingClose());
  EXPECT_EQ(h.model->phase(), Phase::reviewing());
  h.model->setPendingClose(false);  // declined
  EXPECT_EQ(h.model->units().size(), 1u);
  // Declining cleared the question but kept the decision, so a new request parks again. Proceeding
  // then drops the units and the unanswered offer together.
  h.model->requestClose();
  h.model->proceedWithPendingClose();
  EXPECT_FALSE(h.model->pendingClose());
  EXPECT_EQ(h.model->phase(), Phase::empty());
  EXPECT_TRUE(h.model->units().empty());
  EXPECT_FALSE(h.model->resumeOffer().has_value());
}

TEST(Opening, TheOpenCommandUsesTheRoutersPanelOrTheModelsOwn) {
  QTemporaryDir dir;
  Harness h;
  int routed = 0;
  QStringList asked;
  ReviewModel::Environment env;
  env.scheduler = &h.clock;
  env.presentOpenPanel = [&] { ++routed; };
  env.runOpenPanel = [&](const QStringList& types) {
    asked = types;
    return std::optional<QUrl>();
  };
  // Both panel callbacks are set, and the router's wins: `asked` stays empty because the model's
  // own panel is never run.
  ReviewModel routedModel(env);
  routedModel.chooseDocument();
  EXPECT_EQ(routed, 1);
  EXPECT_TRUE(asked.isEmpty());

  env.presentOpenPanel = nullptr;
  ReviewModel own(env);
  own.chooseDocument();
  EXPECT_EQ(asked, (QStringList{"application/pdf", "image/png", "image/jpeg", "image/tiff", "image/heic"}));
  // The posted work has to run before the next check means anything; without it, no load would be
  // running simply because nothing had had its turn.
  h.clock.runPosted();
  EXPECT_FALSE(own.loads().isRunning()) << "cancelled: nothing opens";

  // A choice in the model's own panel opens even while an export runs: no question is parked.
  env.runOpenPanel = [&](const QStringList&) { return std::optional(QUrl::fromLocalFile(dir.filePath("x.pdf"))); };
  ReviewModel exporting(env);
  exporting.setPhase(Phase::exporting(1, 3));
  exporting.chooseDocument();
  h.clock.runPosted();
  EXPECT_FALSE(exporting.pendingOpen().has_value());
  EXPECT_TRUE(h.clock.runUntil([&] { return !exporting.loads().isRunning(); }));
  // No x.pdf is ever written to the folder, so a failed load is the proof that the chosen document
  // was really opened.
  EXPECT_TRUE(exporting.phase().is(Phase::Kind::failed)) << "the missing file was read and refused";
}

// Another document never takes the place of decisions no exported file holds without a question,
// and the question says whether a saved review keeps them; a store that cannot save them is found
// out before the question, not after the review has gone.
TEST(Opening, ReplacingAReviewWithDecisionsInNoFileAsksFirst) {
  using Reason = ReviewModel::PendingOpenReason;
  // `opened` is both the name passed to the request and the name the question must show. An empty
  // `asked` means the document opens without a question.
  struct Case {
    const char* name;
    bool storeFails;
    QString opened;
    std::optional<Reason> asked;
  };
  // The reason depends on both inputs. With a working store only a different document raises a
  // question; with a failing one even the same document does, and the reason changes to
  // losesDecisions.
  const std::vector<Case> cases{
      {"another document, the review saved", false, "other.pdf", Reason::replacesReview},
      {"the same document, the review saved", false, "letter.pdf", std::nullopt},
      {"another document, the store failing", true, "other.pdf", Reason::losesDecisions},
      {"the same document, the store failing", true, "letter.pdf", Reason::losesDecisions},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    LoadHarness h(dir.path());
    const auto url = writeFile(dir.path(), "letter.pdf", makePdf({{"Write to ann@example.org today."}}));
    ASSERT_TRUE(h.openAndWait(url));
    ASSERT_TRUE(h.model->isReviewing());
    ASSERT_FALSE(h.model->units().front()->detections().empty());

    // The callback only counts, so letter.pdf stays loaded after the first request and the later
    // steps still work on its review. The count goes from 1 to 2 only when a further request is
    // let through.
    int performed = 0;
    h.model->requestOpen(c.opened, [&] { ++performed; });
    h.clock.runPosted();
    EXPECT_FALSE(h.model->pendingOpen()) << "nothing decided yet: opens at once";
    EXPECT_EQ(performed, 1);

    if (c.storeFails) {
      // Where the saved reviews go is now a file: no review can be saved there.
      const QString support = dir.filePath("support");
      // The folder has to go first, since a file cannot be created under a name that a directory
      // still holds.
      QDir(support).removeRecursively();
      writeFile(dir.path(), "support", {1, 2, 3});
    }
    h.model->decide(h.model->units().front()->detections().front().id(), Decision::approved);
    ASSERT_TRUE(h.model->hasUnexportedChanges());
    h.model->requestOpen(c.opened, [&] { ++performed; });
    h.clock.runPosted();
    if (!c.asked) {
      EXPECT_FALSE(h.model->pendingOpen());
      EXPECT_EQ(performed, 2);
      continue;
    }
    ASSERT_TRUE(h.model->pendingOpen());
    EXPECT_EQ(h.model->pendingOpen()->reason, *c.asked);
    EXPECT_EQ(h.model->pendingOpen()->name, c.opened);
    EXPECT_EQ(h.model->saveProblem().has_value(), c.storeFails);
    EXPECT_EQ(performed, 1) << "parked, not opened";

    h.model->setPendingOpen(std::nullopt);  // Cancel
    // Pumped after the cancel so that a callback left in the queue would show up in the count.
    h.clock.runPosted();
    EXPECT_EQ(performed, 1);
    EXPECT_EQ(h.model->documentName(), "letter.pdf");
    const auto& unit = *h.model->units().front();
    EXPECT_EQ(unit.decision(unit.detections().front().id()), Decision::approved);

    // Nothing is pumped between the request and the answer, so the question has to be parked
    // inside requestOpen itself. The open that follows may be posted, hence the wait for the
    // count.
    h.model->requestOpen(c.opened, [&] { ++performed; });
    h.model->proceedWithPendingOpen();
    EXPECT_TRUE(h.clock.runUntil([&] { return performed == 2; }));
    EXPECT_FALSE(h.model->pendingOpen());
  }
}
