/*
 * Checks the rules behind the office panel: how findings are grouped, which evidence is shown,
 * what the decision texts say, which headline an outcome gets and how names and passphrases are
 * judged. Most tests build a small Inventory, Report or Verification by hand, pass it to one free
 * function and compare the phrase that comes back, whose English template and arguments are held
 * apart. Tables of named cases run through one loop, and the name is streamed into the failure
 * message so that a broken row can be told from its neighbours. The tests of the report pair and
 * the window state each work in a temporary folder of their own.
 */
#include <gtest/gtest.h>

#include "Office/Model/OfficePanelRules.h"
#include "Office/Model/OfficeWindowState.h"

#include <QTemporaryDir>

#include <fstream>
#include <sstream>

namespace calverin::app {
namespace {

using duzadezi::CleanChoices;
using duzadezi::Risk;
using duzadezi::Verification;
using Result = Verification::Result;

// Evidence, coverage and format keep their defaults, so they play no part unless a test sets them
// afterwards.
duzadezi::Inventory inventoryWith(std::vector<duzadezi::Finding> findings) {
  duzadezi::Inventory inventory;
  inventory.findings = std::move(findings);
  return inventory;
}

// The order of the groups comes from the risk and not from the input: W-9 (info) is given before
// W-1 (high), yet "High risk" is expected first. Two medium findings of 3 and 4 become one group
// of 7. PKG-1 gives no group even with a count of 3.
TEST(FindingGroups, HighestRiskFirstEditingTimesNeverListedCountsSummed) {
  struct Case {
    const char* name;
    std::vector<duzadezi::Finding> findings;
    std::vector<std::pair<QString, std::int64_t>> expected;
  };
  const std::vector<Case> cases = {
      {"only editing times", {{"PKG-1", "Editing times", Risk::info, 3, {}}}, {}},
      {"high and info only",
       {{"W-9", "Info", Risk::info, 1, {}}, {"W-1", "Tracked", Risk::high, 2, {}}},
       {{"High risk", 2}, {"For information", 1}}},
      {"two of one risk add up",
       {{"W-2", "A", Risk::medium, 3, {}}, {"W-3", "B", Risk::medium, 4, {}}, {"W-4", "C", Risk::low, 1, {}}},
       {{"Medium", 7}, {"Low", 1}}},
  };
  for (const Case& c : cases) {
    const auto groups = findingGroups(inventoryWith(c.findings));
    std::vector<std::pair<QString, std::int64_t>> got;
    // Heading and total are compared in order, so a right set of groups in the wrong order fails
    // too.
    for (const auto& group : groups) got.emplace_back(group.heading, group.total);
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Evidence is filed under the finding's id, either bare or followed by a slash and a sub-key. Both
// forms are covered here.
TEST(FindingGroups, EvidenceShowsSixLinesThenCountsTheRest) {
  duzadezi::Inventory inventory = inventoryWith({{"W-1", "Comments", Risk::high, 8, {}}});
  for (int i = 0; i < 8; ++i) inventory.evidence["W-1/" + std::to_string(i)] = {"line " + std::to_string(i)};
  // "W-10" is another finding's key, not a sub-key of "W-1".
  inventory.evidence["W-10"] = {"not mine"};
  const auto shown = revealedEvidence(inventory, inventory.findings.front());
  ASSERT_EQ(shown.lines.size(), 6u);
  EXPECT_EQ(shown.lines.front(), QStringLiteral("line 0"));
  EXPECT_EQ(shown.more, 2);
  inventory.evidence.clear();
  // Now the bare id is the key. The finding still has a count of 8, but one line is held and
  // shown, so nothing more is announced: the rest is counted from the evidence, not from the
  // finding.
  inventory.evidence["W-1"] = {"a"};
  const auto one = revealedEvidence(inventory, inventory.findings.front());
  EXPECT_EQ(one.lines.size(), 1u);
  EXPECT_EQ(one.more, 0);
}

// Counts words, not evidence entries, and adds up the Word keys (W-4) and the OpenDocument keys
// (O-2). A run of spaces or a space at either end makes no extra word: "two  words" is 2 and " a b
// " is 2.
TEST(Decisions, TrackedChangesDetailCountsWordsUnderBothFormats) {
  struct Case {
    const char* name;
    std::map<std::string, std::vector<std::string>> evidence;
    Phrase expected;
  };
  // The fallback when no inserted or deleted words are found under the keys that count.
  const Phrase either{QStringLiteral("Either choice changes what the document says."), {}, {}};
  // Argument 0 is the inserted count and picks singular or plural; argument 1 is the deleted
  // count. With W-4 and O-2 together, "x" gives 1 inserted, and "one" plus " a b " gives 1 + 2 = 3
  // deleted, so the text begins "Accepting keeps 1 inserted word and drops 3 deleted".
  const QString format = QStringLiteral(
      "{0, plural, one {Accepting keeps # inserted word} other {Accepting keeps # inserted words}} "
      "and drops {1} deleted; rejecting does the reverse.");
  const std::vector<Case> cases = {
      {"nothing recorded", {}, either},
      {"two words, two spaces between", {{"W-4/inserted", {"two  words"}}}, {format, {2LL, 0LL}, {}}},
      {"OpenDocument and Word together",
       {{"W-4/deleted", {"one"}}, {"O-2/deleted", {" a b "}}, {"O-2/inserted", {"x"}}},
       {format, {1LL, 3LL}, {}}},
      {"other keys do not count", {{"W-4", {"whole"}}, {"W-5/inserted", {"no"}}}, either},
  };
  for (const Case& c : cases) {
    duzadezi::Inventory inventory;
    inventory.evidence = c.evidence;
    EXPECT_EQ(trackedChangesDetail(inventory), c.expected) << c.name;
  }
}

// A starting point resets the choices but carries over the answers on tracked changes and title.
// Index 0 drops comments and index 1 keeps them. The reverse lookup, startingPointSelection, must
// then find the same index again.
TEST(Decisions, StartingPointsKeepTrackedChangesAndTitle) {
  CleanChoices current;
  // Both values are set by hand so that carrying them over can be seen in the results below.
  current.trackedChanges = CleanChoices::TrackedChanges::rejectAll;
  current.keepTitle = true;
  const CleanChoices everything = startingPoint(0, current);
  EXPECT_EQ(everything.trackedChanges, current.trackedChanges);
  EXPECT_TRUE(everything.keepTitle);
  EXPECT_FALSE(everything.keepComments);
  const CleanChoices colleague = startingPoint(1, current);
  EXPECT_TRUE(colleague.keepComments);
  EXPECT_TRUE(colleague.keepTitle);

  struct Case {
    const char* name;
    CleanChoices choices;
    std::optional<int> selection;
    bool colleagueDetail;
  };
  // Differs from starting point 0 in one field alone, which is enough for no starting point to be
  // shown as selected. Keeping the title, as both presets do here, does not stop a match.
  CleanChoices unattended = everything;
  unattended.allowUnattended = true;
  const std::vector<Case> cases = {
      {"remove all", everything, 0, false},
      {"keep comments", colleague, 1, true},
      {"unattended equals neither", unattended, std::nullopt, false},
      {"nothing answered", CleanChoices{}, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(startingPointSelection(c.choices), c.selection) << c.name;
    // Compared with a bool, so the cases without the colleague text check that it is absent.
    EXPECT_EQ(startingPointDetail(c.choices).startsWith(QStringLiteral("Removes all hidden content except comments")),
              c.colleagueDetail)
        << c.name;
  }
}

// The comments row needs a comments finding with a count above zero: W-5 with 0 hides it, O-3 with
// 1 shows it, and W-6 with 4 has no effect on it.
TEST(Decisions, CommentsRowMacrosFormulasAndOpenQuestions) {
  EXPECT_FALSE(showsCommentsRow(inventoryWith({{"W-5", "Comments", Risk::high, 0, {}}})));
  EXPECT_TRUE(showsCommentsRow(inventoryWith({{"O-3", "Comments", Risk::high, 1, {}}})));
  EXPECT_FALSE(showsCommentsRow(inventoryWith({{"W-6", "Other", Risk::high, 4, {}}})));
  EXPECT_EQ(macroExtension(duzadezi::DocumentFormat::xlsx), QStringLiteral("xlsx"));
  EXPECT_EQ(macroExtension(duzadezi::DocumentFormat::iwork), QStringLiteral("iwork"));

  std::vector<std::string> cells;
  // Thirty cells, A1 to A30, are six more than the list shows.
  for (int i = 1; i <= 30; ++i) cells.push_back("A" + std::to_string(i));
  const QString thirty = formulaList(cells, true);
  EXPECT_TRUE(thirty.startsWith(QStringLiteral("A1  A2  ")));
  EXPECT_TRUE(thirty.endsWith(QStringLiteral("A24  …")));
  // The flag decides only about the ellipsis; the cut after the 24th cell stays.
  EXPECT_TRUE(formulaList(cells, false).endsWith(QStringLiteral("A24")));
  // The boundary: with exactly 24 cells nothing is cut, so the flag adds no ellipsis.
  cells.resize(24);
  EXPECT_TRUE(formulaList(cells, true).endsWith(QStringLiteral("A24")));

  // No open question gives no line at all, one gives a fixed sentence, and from two on the number
  // travels as an argument.
  EXPECT_FALSE(openQuestionsLine(0));
  EXPECT_EQ(openQuestionsLine(1)->english, QStringLiteral("Decide the question above first."));
  EXPECT_EQ(openQuestionsLine(2)->arguments, (std::vector<std::variant<QString, long long>>{2LL}));
}

// Each case is run through both headline functions. Delivery decides between the withheld and kept
// texts of a failed result, and there both functions share the same OutcomeView key.
TEST(Outcomes, HeadlineFollowsResultAndDelivery) {
  struct Case {
    const char* name;
    Result result;
    std::vector<Verification::Check> checks;
    bool delivered;
    const char* cleanKey;
    const char* pseudonymKey;
  };
  // The two limited cases differ only in the status of check V-3. The cleaning headline tells them
  // apart, while the pseudonym headline uses one key for both.
  const std::vector<Case> cases = {
      {"passed", Result::passed, {}, true, "OutcomeView.headline.passed", "PseudonymOutcomeView.headline.passed"},
      {"limited by short values",
       Result::passedWithLimits,
       {{"V-3", "limited", "x"}},
       true,
       "OutcomeView.headline.limitedValues",
       "PseudonymOutcomeView.headline.limited"},
      {"V-3 passed: parts, not values",
       Result::passedWithLimits,
       {{"V-3", "passed", "x"}},
       true,
       "OutcomeView.headline.limited",
       "PseudonymOutcomeView.headline.limited"},
      {"failed and withheld",
       Result::failed,
       {},
       false,
       "OutcomeView.headline.failedWithheld",
       "OutcomeView.headline.failedWithheld"},
      {"failed and kept",
       Result::failed,
       {},
       true,
       "OutcomeView.headline.failedKept",
       "OutcomeView.headline.failedKept"},
  };
  for (const Case& c : cases) {
    Verification verification;
    verification.result = c.result;
    verification.checks = c.checks;
    EXPECT_EQ(cleanHeadline(verification, c.delivered).safetyKey, QString::fromLatin1(c.cleanKey)) << c.name;
    EXPECT_EQ(pseudonymHeadline(verification, c.delivered).safetyKey, QString::fromLatin1(c.pseudonymKey)) << c.name;
  }
  EXPECT_EQ(resultTint(Result::passedWithLimits), RowTint::warning);
}

TEST(Outcomes, RemovedLinesLeaveOutNothingFoundAndEditingTimes) {
  duzadezi::Report report;
  // The three numbers are found, removed and kept: W-5 has 3 found, 2 removed and 1 kept. W-1 is
  // left out because its count is 0, PKG-1 although its count is 2.
  report.findings = {{"W-1", "Tracked changes", Risk::high, 0, 0, 0},
                     {"PKG-1", "Editing times", Risk::info, 2, 2, 0},
                     {"W-5", "Comments", Risk::high, 3, 2, 1},
                     {"W-6", "Authors", Risk::medium, 1, 1, 0}};
  const auto lines = removedLines(report);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].id, QStringLiteral("W-5"));
  EXPECT_EQ(lines[0].value.english, QStringLiteral("%lld removed, %lld kept"));
  EXPECT_EQ(lines[0].value.arguments, (std::vector<std::variant<QString, long long>>{2LL, 1LL}));
  // With nothing kept, the "kept" half is dropped instead of reading "0 kept".
  EXPECT_EQ(lines[1].value.english, QStringLiteral("%lld removed"));
}

TEST(Outcomes, ReportPairNamesAndAtomicReplace) {
  EXPECT_EQ(reportStem(std::nullopt), QStringLiteral("Calverin"));
  // Only the extension goes; the bracketed part of the name stays.
  EXPECT_EQ(reportStem(QStringLiteral("Letter (cleaned).docx")), QStringLiteral("Letter (cleaned)"));
  QTemporaryDir dir;
  const std::filesystem::path folder(dir.path().toStdString());
  // The caller names the PDF, and the JSON path is the same stem beside it.
  const ReportPair pair = reportPair(folder / "Letter report.pdf");
  EXPECT_EQ(pair.json, folder / "Letter report.json");
  EXPECT_EQ(pair.pdf, folder / "Letter report.pdf");
  // The JSON exists beforehand and the PDF does not, so one call covers both replacing and
  // creating. The temporary stream closes at the end of the statement, so "old" is on disk before
  // the pair is written.
  std::ofstream(pair.json) << "old";
  writeReportPair(pair, {'{', '}'}, "%PDF-");
  std::stringstream json;
  json << std::ifstream(pair.json).rdbuf();
  EXPECT_EQ(json.str(), "{}");
  // Only the two files: no pending file is left beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
  // A folder in the way is never replaced: the error comes back and the JSON already written stays.
  std::filesystem::remove(pair.pdf);
  // Even an empty folder counts as being in the way.
  std::filesystem::create_directory(pair.pdf);
  EXPECT_ANY_THROW(writeReportPair(pair, {'[', ']'}, "%PDF-"));
  EXPECT_TRUE(std::filesystem::is_directory(pair.pdf));
}

TEST(RestoreNotes, OnlyTheNotesThatApply) {
  struct Case {
    const char* name;
    std::int64_t exact;
    std::vector<std::string> tolerant, unknown;
    std::int64_t present;
    std::vector<QString> expected;
  };
  const QString exactly =
      QStringLiteral("{0, plural, one {# placeholder put back exactly.} other {# placeholders put back exactly.}}");
  const QString already = QStringLiteral(
      "{0, plural, one {# real value was already in the text before restoring.} "
      "other {# real values were already in the text before restoring.}}");
  // The note on exact placeholders comes first in each case, even for a count of 0. The other
  // three appear only when their list has entries or their count is above zero, in the order
  // tolerant, unknown, already present.
  const std::vector<Case> cases = {
      {"all exact", 3, {}, {}, 0, {exactly}},
      {"none exact still says so", 0, {}, {}, 0, {exactly}},
      {"all four",
       1,
       {"(PERSON 1)"},
       {"(ORG-9)", "(X-1)"},
       2,
       {exactly, "Check these, which were not written exactly as placeholders: %@",
        "Not in the project, so left as they were: %@", already}},
  };
  for (const Case& c : cases) {
    const auto notes = restoreNotes(c.exact, c.tolerant, c.unknown, c.present);
    std::vector<QString> got;
    // Only the templates are compared here; an argument is checked after the loop.
    for (const auto& note : notes) got.push_back(note.text.english);
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // Without tolerant entries the note on unknown placeholders moves up to index 1. Its entries are
  // joined with a comma and a space into a single argument.
  const auto notes = restoreNotes(1, {}, {"(ORG-9)", "(X-1)"}, 0);
  EXPECT_EQ(notes[1].text.arguments.front(), (std::variant<QString, long long>(QStringLiteral("(ORG-9), (X-1)"))));
  // The limit is inclusive: 640 is wide enough for two columns, 639 is not.
  EXPECT_FALSE(restoreSideBySide(639));
  EXPECT_TRUE(restoreSideBySide(640));
}

// The last argument is the number of parts to warn about, and its source depends on the format:
// notExamined for iWork, unknown for the Word inventory.
TEST(DocumentPane, CoverageLineByFormatAndMacros) {
  EXPECT_FALSE(coverageLine(std::nullopt));
  duzadezi::Inventory iwork;
  iwork.format = duzadezi::DocumentFormat::iwork;
  iwork.coverage.examined = {"a"};
  iwork.coverage.notExamined = {{"b", "r"}, {"c", "r"}};
  EXPECT_TRUE(coverageLine(iwork)->english.endsWith(QStringLiteral("not examined")));
  EXPECT_EQ(coverageLine(iwork)->arguments.back(), (std::variant<QString, long long>(2LL)));
  // The format is left at its default, which the DOCX argument below relies on.
  duzadezi::Inventory word;
  word.macroEnabled = true;
  word.coverage.unknown = {{"x", "r"}, {"y", "r"}};
  const auto line = coverageLine(word);
  EXPECT_TRUE(line->english.contains(QStringLiteral(" with macros")));
  EXPECT_EQ(line->arguments.back(), (std::variant<QString, long long>(2LL)));
  EXPECT_EQ(line->arguments.front(), (std::variant<QString, long long>(QStringLiteral("DOCX"))));
}

TEST(Values, SpellingsNamesAndPassphrase) {
  // Empty pieces are dropped, but spaces inside a piece are kept, so the second spelling still
  // starts with one.
  EXPECT_EQ(spellingPieces(QStringLiteral("Jan Jansen| J. Jansen||")),
            (std::vector<std::string>{"Jan Jansen", " J. Jansen"}));
  struct Addable {
    const char* text;
    bool addable;
  };
  // At least two characters must remain after trimming. " é " leaves one character, though it
  // takes two bytes in UTF-8, so it is refused.
  for (const Addable& c : {Addable{" a ", false}, Addable{"ab", true}, Addable{"\t\t", false}, Addable{" é ", false}}) {
    EXPECT_EQ(spellingsAddable(QString::fromUtf8(c.text)), c.addable) << c.text;
  }
  EXPECT_FALSE(trimmedName(QStringLiteral("  \t ")));
  EXPECT_EQ(trimmedName(QStringLiteral("  Matter 12 \t")), QStringLiteral("Matter 12"));

  struct Rule {
    const char* passphrase;
    const char* repeated;
    bool confirming;
    const char* message;  // null: accepted
  };
  // "elevenchars" has 11 characters and fails on length even though the repeat matches; "twelve
  // chars" has 12, the space included. The repeat counts only while confirming, so an empty one
  // passes in the fourth rule.
  const std::vector<Rule> rules = {
      {"elevenchars", "elevenchars", true, "At least %lld characters."},
      {"twelve chars", "twelve charz", true, "Those two do not match."},
      {"twelve chars", "twelve chars", true, nullptr},
      {"twelve chars", "", false, nullptr},
      // Twelve user-perceived characters written with combining marks.
      {"e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301", "", false,
       "At least %lld characters."},
  };
  for (const Rule& r : rules) {
    const auto message =
        passphraseMessage(QString::fromUtf8(r.passphrase), QString::fromUtf8(r.repeated), r.confirming);
    if (!r.message)
      EXPECT_FALSE(message) << r.passphrase;
    else
      EXPECT_EQ(message ? message->english : QString(), QString::fromUtf8(r.message)) << r.passphrase;
  }
  // The minimum is passed as an argument and not written into the template. Two empty fields match
  // each other, so the message is still the one about length.
  EXPECT_EQ(passphraseMessage(QString(), QString(), true)->arguments.front(), (std::variant<QString, long long>(12LL)));
}

TEST(WindowState, ProfilesSaveApplyAndDeleteThroughTheModel) {
  QTemporaryDir dir;
  ReziModel model;
  // Declared after the model it is given, so it is destroyed before it.
  OfficeWindowState state(model,
                          duzadezi::CleanProfiles{std::filesystem::path(dir.path().toStdString()) / "OfficeProfiles"});
  state.refreshProfiles();
  EXPECT_TRUE(state.profiles().empty());
  // No file: nothing is saved.
  state.saveProfile("Court", platform::Uuid::random(), false);
  // Saving without a file stores nothing and reports no problem, whereas deleting a name that does
  // not exist does report one.
  EXPECT_TRUE(state.profiles().empty());
  EXPECT_FALSE(state.profileProblem());
  state.deleteProfile("Missing");
  EXPECT_TRUE(state.profileProblem().has_value());
  EXPECT_EQ(state.draftType(), "PERSON");
}

}  // namespace
}  // namespace calverin::app
