/*
 * Checks the model's own state without loading a document: when its setters emit signals or speak
 * an announcement, which flags follow from others, and which settings it reads. Values go in
 * through the setters or the settings file, and the effects are counted in connected slots or read
 * back from the harness's announcer.
 */
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "../../Common/Model/TestSupport.h"

using namespace calverin::app;
using namespace calverin::app::testing;

TEST(ReviewModelState, EqualValuesNotifyNobodyAndHooksSeeOnlyChanges) {
  Harness h;
  auto& model = *h.model;
  int phase = 0, tool = 0;
  QObject::connect(&model, &ReviewModel::phaseChanged, [&] { ++phase; });
  QObject::connect(&model, &ReviewModel::toolChanged, [&] { ++tool; });
  // A fresh model already has this phase and this tool, so the first two calls change nothing and
  // must stay silent.
  model.setPhase(Phase::empty());
  model.setTool(Tool::select);
  EXPECT_EQ(phase, 0);
  EXPECT_EQ(tool, 0);
  // Three calls give two signals: going from 1 to 2 of 3 is a change, the repeated 2 of 3 is not.
  model.setPhase(Phase::analysing(1, 3));
  model.setPhase(Phase::analysing(2, 3));
  model.setPhase(Phase::analysing(2, 3));
  EXPECT_EQ(phase, 2) << "the payload counts in the comparison";
}

TEST(ReviewModelState, UnitsAlwaysNotifyAndRebuildTheIndexByPage) {
  Harness h;
  int units = 0, byID = 0;
  QObject::connect(h.model.get(), &ReviewModel::unitsChanged, [&] { ++units; });
  QObject::connect(h.model.get(), &ReviewModel::unitsByIDChanged, [&] { ++byID; });
  auto pages = std::vector{page(0, {}), page(1, {})};
  h.model->setUnits(pages);
  // The very same units are set again and still announced, unlike the phase and the tool. The
  // index shares the unit objects with the list, which the pointer comparison below confirms.
  h.model->setUnits(pages);
  EXPECT_EQ(units, 2);
  EXPECT_EQ(byID, 2);
  EXPECT_EQ(h.model->unitsByID().at(PageID{1}).get(), pages[1].get());
}

TEST(ReviewModelState, ResumeOfferFlags) {
  Harness h;
  auto& m = *h.model;
  calverin::kit::DocumentResume::Snapshot a;
  a.documentName = "a.pdf";
  auto b = a;
  b.documentName = "b.pdf";
  m.setOfferQuestionAsked(true);
  m.setResumeOffer(a);
  EXPECT_FALSE(m.offerQuestionAsked()) << "a new offer has not been asked about";
  m.setOfferQuestionAsked(true);
  m.setOfferQuestion(true);
  // One offer replacing another keeps both flags; only going from no offer to one resets the asked
  // flag. Withdrawing the offer below also takes the open question away.
  m.setResumeOffer(b);
  EXPECT_TRUE(m.offerQuestionAsked());
  EXPECT_TRUE(m.offerQuestion());
  m.setResumeOffer(std::nullopt);
  EXPECT_FALSE(m.offerQuestion());
}

TEST(ReviewModelState, ProblemsAreAnnouncedOnlyWhenTheyAppear) {
  Harness h;
  h.model->setExportProblem(QString("disk full"));
  h.model->setExportProblem(QString("other"));
  h.model->setSaveProblem(QString("keyring locked"));
  // Three problems give two announcements, because the second export text replaced one that was
  // already showing.
  EXPECT_EQ(h.announcer.said, (QStringList{"Something was not written", "Your review could not be saved"}));
}

TEST(ReviewModelState, CommandsRunOnlyWithThePageFocusedWhileReviewingOrExporting) {
  Harness h;
  // The page has the focus here, so the phase alone is what refuses. Further down the focus alone
  // refuses, while the phase stays reviewing.
  h.model->setPhase(Phase::analysing(1, 2));
  EXPECT_FALSE(h.model->canRunReviewCommands());
  h.model->setPhase(Phase::reviewing());
  EXPECT_TRUE(h.model->canRunReviewCommands());
  h.pageFocused = false;
  EXPECT_FALSE(h.model->canRunReviewCommands());
  h.pageFocused = true;
  h.model->setPhase(Phase::exporting(1, 2));
  EXPECT_TRUE(h.model->canRunReviewCommands());
}

TEST(ReviewModelState, SettingsDefaultsAndTheWorkbenchSwitch) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
  ManualScheduler clock;
  ReviewModel::Environment env;
  env.scheduler = &clock;
  env.settings = &settings;
  ReviewModel model(env);
  EXPECT_TRUE(model.advancesAfterDecision());
  EXPECT_FALSE(model.remembersRecentDocuments());
  // Settings are read at each call, so values written here take effect without rebuilding the
  // model.
  settings.setValue("advanceAfterDecision", 7);
  EXPECT_TRUE(model.advancesAfterDecision()) << "a value of another type reads as the default";
  settings.setValue("advanceAfterDecision", false);
  EXPECT_FALSE(model.advancesAfterDecision());
  // Choosing a tab also stores that the workbench is shown.
  model.showWorkbench(WorkbenchTab::values);
  EXPECT_EQ(model.workbenchTab(), WorkbenchTab::values);
  EXPECT_TRUE(settings.value("showWorkbench").toBool());
  EXPECT_EQ(title(WorkbenchTab::file), "File");
  EXPECT_EQ(title(ValuesFilter::toReview), "To Review");
}
