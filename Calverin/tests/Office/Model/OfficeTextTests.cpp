/*
 * Checks the wording, symbols and colours that OfficeText derives from the model's values. Most
 * tests build plain structs by hand and compare the returned text exactly, so separators, ellipses
 * and singular or plural forms are all pinned. Several tests change the same object step by step,
 * so the order of their statements matters: each expectation depends on what the earlier lines
 * left set. The subtitle test is the one that drives a live ReziModel, and it has to run the Qt
 * event loop until the project has opened.
 */
#include <gtest/gtest.h>

#include "Office/Model/OfficeWindowRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace calverin::app {
namespace {

using Result = duzadezi::Verification::Result;

// The random id keeps items apart even when they share a name. The path is only composed, and no
// file is created at it.
ReziModel::Item fileNamed(const std::string& name) {
  ReziModel::Item item;
  item.id = platform::Uuid::random();
  item.url = std::filesystem::path("/tmp/in") / name;
  return item;
}

TEST(OfficeText, UndecidedQuestionListsFiveNamesThenCountsTheRest) {
  ReziModel::Candidates candidates;
  // Five is the longest list shown in full: with exactly five names there is no "and … more" line.
  for (int i = 1; i <= 5; ++i) candidates.undecided.push_back(fileNamed("f" + std::to_string(i) + ".docx"));
  auto question = OfficeText::undecidedQuestion(candidates);
  EXPECT_EQ(question.title, "5 files still need decisions");
  EXPECT_EQ(question.message,
            "f1.docx\nf2.docx\nf3.docx\nf4.docx\nf5.docx\n\n"
            "They are not cleaned until their questions are answered in the workbench.");
  EXPECT_TRUE(question.cleanButton.isEmpty()) << "no ready file, no clean button";

  // The sixth name is counted instead of listed, 6 - 5 = 1. The ready file added below brings the
  // button in.
  candidates.undecided.push_back(fileNamed("f6.docx"));
  candidates.ready.push_back(fileNamed("r.xlsx"));
  question = OfficeText::undecidedQuestion(candidates);
  EXPECT_EQ(question.title, "6 files still need decisions");
  EXPECT_EQ(question.message,
            "f1.docx\nf2.docx\nf3.docx\nf4.docx\nf5.docx\nand 1 more\n\n"
            "They are not cleaned until their questions are answered in the workbench.");
  EXPECT_EQ(question.cleanButton, "Clean the Ready File…");

  // Leaves only f1.docx undecided, which switches the title to its singular form, while the ready
  // files grow to two and the button starts to name their number.
  candidates.undecided.resize(1);
  candidates.ready.push_back(fileNamed("s.xlsx"));
  question = OfficeText::undecidedQuestion(candidates);
  EXPECT_EQ(question.title, "A file still needs decisions");
  EXPECT_EQ(question.cleanButton, "Clean the 2 Ready Files…");
}

TEST(OfficeText, RowStatusLineAndSymbol) {
  const auto clean = [](Result result, bool delivered) {
    duzadezi::Export::Outcome outcome;
    outcome.verification.result = result;
    // A set url stands for a delivered file. For a failed result it alone separates "kept anyway"
    // from "not delivered".
    if (delivered) outcome.url = "/tmp/out/a.docx";
    return outcome;
  };
  const auto pseudonym = [](Result result, bool delivered) {
    duzadezi::Export::PseudonymOutcome outcome;
    outcome.verification.result = result;
    if (delivered) outcome.url = "/tmp/out/a.docx";
    return outcome;
  };
  duzadezi::Inventory docx;
  docx.format = duzadezi::DocumentFormat::docx;
  duzadezi::Inventory risky = docx;
  // The expected count sums the high findings, 3 + 2 = 5. The medium finding's 9 must stay out of
  // it.
  risky.findings = {{"W-1", "Comments", duzadezi::Risk::high, 3, {}},
                    {"W-2", "Author", duzadezi::Risk::medium, 9, {}},
                    {"W-3", "Tracked changes", duzadezi::Risk::high, 2, {}}};
  // Keeps the high-risk findings of the copy, so the case shows that the iWork format decides the
  // line before any count does.
  duzadezi::Inventory iwork = risky;
  iwork.format = duzadezi::DocumentFormat::iwork;

  struct Case {
    const char* name;
    std::function<void(FileRow&)> setUp;
    QString line;
    QString symbol;
  };
  const Case cases[] = {
      {"not inspected yet", [](FileRow&) {}, "", "doc.text"},
      {"nothing high-risk", [&](FileRow& r) { r.item.inventory = docx; }, "DOCX · no high-risk hidden content",
       "doc.text"},
      {"high-risk items summed", [&](FileRow& r) { r.item.inventory = risky; }, "DOCX · 5 high-risk items", "doc.text"},
      {"iWork is inspect only", [&](FileRow& r) { r.item.inventory = iwork; }, "iWork · inspect only", "doc.text"},
      {"working after a pseudonymisation",
       [&](FileRow& r) {
         // Set together with a finished outcome, to show that work in progress takes over both the
         // line and the symbol.
         r.item.working = true;
         r.outcome = pseudonym(Result::passed, true);
       },
       "Working…", "ellipsis.circle"},
      {"problem", [](FileRow& r) { r.item.problem = "damaged"; }, "Can't be cleaned", "exclamationmark.triangle"},
      {"export failed", [](FileRow& r) { r.item.exportError = "disk full"; }, "Export failed", "xmark.octagon"},
      {"cleaned, failed, kept", [&](FileRow& r) { r.item.outcome = clean(Result::failed, true); },
       "Failed — kept anyway", "xmark.octagon.fill"},
      {"cleaned, failed, discarded", [&](FileRow& r) { r.item.outcome = clean(Result::failed, false); },
       "Failed — not delivered", "xmark.octagon.fill"},
      {"cleaned with limits", [&](FileRow& r) { r.item.outcome = clean(Result::passedWithLimits, true); },
       "Verified, with limits", "checkmark.circle.fill"},
      {"cleaned and verified", [&](FileRow& r) { r.item.outcome = clean(Result::passed, true); },
       "Cleaned and verified", "checkmark.circle.fill"},
      {"cleaned failed then pseudonymised: text from the pseudonymisation, symbol from the clean",
       [&](FileRow& r) {
         // With both outcomes present the line follows the pseudonymisation and the symbol the
         // clean. The next case has no clean outcome, and there the symbol comes from the
         // pseudonymisation.
         r.item.outcome = clean(Result::failed, false);
         r.outcome = pseudonym(Result::passed, true);
       },
       "Pseudonymised and verified", "xmark.octagon.fill"},
      {"pseudonymised with limits", [&](FileRow& r) { r.outcome = pseudonym(Result::passedWithLimits, true); },
       "Pseudonymised, verified with limits", "checkmark.circle.fill"},
  };
  for (const Case& c : cases) {
    // A fresh row for each case, so nothing set by one case reaches the next.
    FileRow row;
    row.item = fileNamed("a.docx");
    c.setUp(row);
    EXPECT_EQ(OfficeText::statusLine(row), c.line) << c.name;
    EXPECT_EQ(OfficeText::symbolName(row), c.symbol) << c.name;
  }
}

TEST(OfficeText, RowHelpIsEmptyWhileWorking) {
  // The fields pile up on one item, which shows the precedence: an export error replaces the
  // problem text, and working silences both.
  auto item = fileNamed("a.docx");
  item.problem = "damaged";
  EXPECT_EQ(OfficeText::rowHelp(item), "damaged");
  item.exportError = "disk full";
  EXPECT_EQ(OfficeText::rowHelp(item), "disk full");
  item.working = true;
  EXPECT_EQ(OfficeText::rowHelp(item), "");
}

TEST(OfficeText, CleanAllProgressNeverCountsBeyondTheTotal) {
  // The label names the file in progress, finished plus one, capped at the total: 0 gives 1, 2
  // gives 3, and 3 would give 4 but stays at 3.
  EXPECT_EQ(OfficeText::cleanAllLabel({3, 0, false}), "Cleaning 1 of 3…");
  EXPECT_EQ(OfficeText::cleanAllLabel({3, 2, false}), "Cleaning 3 of 3…");
  EXPECT_EQ(OfficeText::cleanAllLabel({3, 3, false}), "Cleaning 3 of 3…");
  EXPECT_EQ(OfficeText::cleanAllLabel({3, 1, true}), "Stopping after this file…");
}

TEST(OfficeText, SummaryHeadlineSecondLineAndColour) {
  ReziModel::CleanAllSummary onlyCleaned{4, 0, 0, 0, 0, "/tmp/out"};
  EXPECT_EQ(OfficeText::summaryHeadline(onlyCleaned), "4 cleaned");
  EXPECT_FALSE(OfficeText::summaryNeedsSecondLine(onlyCleaned));
  EXPECT_EQ(OfficeText::summaryTint(onlyCleaned), RowTint::success);

  // Zero counts are dropped from the headline except the cleaned one, which is shown even as 0.
  ReziModel::CleanAllSummary undecided{0, 0, 0, 2, 0, "/tmp/out"};
  EXPECT_EQ(OfficeText::summaryHeadline(undecided), "0 cleaned · 2 need decisions");
  EXPECT_TRUE(OfficeText::summaryNeedsSecondLine(undecided));
  EXPECT_EQ(OfficeText::summaryTint(undecided), RowTint::warning);

  // Five different numbers reveal any mix-up of fields. The headline's order differs from the
  // struct's: the fourth field is named second. Failures outrank open decisions, so the tint is
  // danger and not warning.
  ReziModel::CleanAllSummary all{1, 2, 3, 4, 5, "/tmp/out"};
  EXPECT_EQ(OfficeText::summaryHeadline(all), "1 cleaned · 4 need decisions · 2 withheld · 3 failed · 5 not started");
  EXPECT_EQ(OfficeText::summaryTint(all), RowTint::danger);
}

TEST(OfficeText, SubtitleFollowsTheMode) {
  QTemporaryDir dir;
  ReziModel model;
  model.setStore(duzadezi::MappingStore::inMemory(std::filesystem::path(dir.path().toStdString()) / "Projects"));
  EXPECT_EQ(OfficeText::subtitle(model), "");
  // Restore mode alone gives no subtitle; a project has to be open as well.
  model.setMode(ReziModel::Mode::restore);
  EXPECT_EQ(OfficeText::subtitle(model), "");
  bool opened = false;
  // "%1" and "&" have special meanings in Qt, as an argument marker and a mnemonic marker. The
  // name must come through with both unchanged.
  model.openProject("Matter %1 & 12", [&] { opened = true; });
  QElapsedTimer timer;
  timer.start();
  while (!opened && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(opened);
  EXPECT_EQ(OfficeText::subtitle(model), "Project Matter %1 & 12");
}

}  // namespace
}  // namespace calverin::app
