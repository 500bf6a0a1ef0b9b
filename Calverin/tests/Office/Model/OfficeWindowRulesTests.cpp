/*
 * Checks the rules behind the Office window: a row's colour, when the preview has to restart,
 * which evidence lines belong to a finding, and how value types, verifier lines and passphrases
 * are read. Nearly all of it is table-driven, with each case's name or input printed on failure.
 * The rules are mostly plain functions of their arguments, so the cases are independent of one
 * another. The exception is the test that follows a live ReziModel, where each step builds on the
 * state left by the one before and the event loop must run for the project to open.
 */
#include <gtest/gtest.h>

#include "Office/Model/OfficeWindowRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace calverin::app {
namespace {

using duzadezi::Verification;
using Result = Verification::Result;

// Sets just the verification result and leaves the url unset, since the colour cases vary nothing
// else about an outcome.
duzadezi::Export::Outcome cleanOutcome(Result result) {
  duzadezi::Export::Outcome outcome;
  outcome.verification.result = result;
  return outcome;
}

duzadezi::Export::PseudonymOutcome pseudonymOutcome(Result result) {
  duzadezi::Export::PseudonymOutcome outcome;
  outcome.verification.result = result;
  return outcome;
}

// An empty optional means the row has no outcome of that kind, which differs from having a failed
// one.
struct TintCase {
  const char* name;
  bool problem;
  bool exportError;
  bool working;
  std::optional<Result> clean;
  std::optional<Result> pseudonym;
  RowTint expected;
};

TEST(FileRowTint, FirstApplyingRuleDecides) {
  // Read together, the cases fix this order: a problem, then an export error unless the file is
  // working again, then the pseudonymisation's result, then the clean's, and last the neutral
  // tint. So a failed export with a new run and an earlier passed clean skips the error and shows
  // success.
  const TintCase cases[] = {
      {"just added", false, false, false, {}, {}, RowTint::inkTertiary},
      {"problem outranks everything", true, true, false, Result::passed, Result::passed, RowTint::warning},
      {"problem while working", true, true, true, {}, {}, RowTint::warning},
      {"failed export", false, true, false, Result::passed, {}, RowTint::danger},
      {"failed export, new run, last outcome passed", false, true, true, Result::passed, {}, RowTint::success},
      {"failed export, new run, no outcome", false, true, true, {}, {}, RowTint::inkTertiary},
      {"cleaned passed, pseudonymised failed", false, false, false, Result::passed, Result::failed, RowTint::danger},
      {"cleaned failed, pseudonymised passed", false, false, false, Result::failed, Result::passed, RowTint::success},
      {"passed with limits is not success", false, false, false, Result::passedWithLimits, {}, RowTint::warning},
      {"pseudonymised with limits", false, false, false, {}, Result::passedWithLimits, RowTint::warning},
      {"clean failed", false, false, false, Result::failed, {}, RowTint::danger},
      {"working alone changes nothing", false, false, true, Result::passed, {}, RowTint::success},
  };
  for (const TintCase& c : cases) {
    FileRow row;
    row.item.id = platform::Uuid::random();
    if (c.problem) row.item.problem = "The file could not be read.";
    if (c.exportError) row.item.exportError = "The export failed.";
    row.item.working = c.working;
    // The clean outcome belongs to the model's item, the pseudonymisation outcome to the row
    // around it. Swapping them would change which result wins when both are set.
    if (c.clean) row.item.outcome = cleanOutcome(*c.clean);
    if (c.pseudonym) row.outcome = pseudonymOutcome(*c.pseudonym);
    EXPECT_EQ(row.tint(), c.expected) << c.name;
  }
}

TEST(PreviewKey, EqualExactlyWhenAllFourFactsAre) {
  const auto a = platform::Uuid::random();
  const auto b = platform::Uuid::random();
  const PreviewKey base{a, 3, true, true};
  struct Case {
    const char* name;
    PreviewKey other;
    bool equal;
  };
  // Apart from the first, each case changes a single field of the base key, so a comparison that
  // forgot a field would fail under that field's name.
  const Case cases[] = {
      {"same facts", PreviewKey{a, 3, true, true}, true},
      {"another file", PreviewKey{b, 3, true, true}, false},
      {"no file", PreviewKey{std::nullopt, 3, true, true}, false},
      {"new mapping version", PreviewKey{a, 4, true, true}, false},
      {"text not read yet", PreviewKey{a, 3, false, true}, false},
      {"left pseudonymise mode", PreviewKey{a, 3, true, false}, false},
  };
  for (const Case& c : cases) {
    // Compared both ways round, so that equality is shown to be symmetric.
    EXPECT_EQ(base == c.other, c.equal) << c.name;
    EXPECT_EQ(c.other == base, c.equal) << c.name;
  }
  // Two keys without a file are equal, so having nothing selected does not count as a change.
  EXPECT_EQ((PreviewKey{std::nullopt, 0, false, false}), (PreviewKey{std::nullopt, 0, false, false}));
}

TEST(PreviewKey, FollowsTheModel) {
  QTemporaryDir dir;
  ReziModel model;
  model.setStore(duzadezi::MappingStore::inMemory(std::filesystem::path(dir.path().toStdString()) / "Projects"));
  const PreviewKey empty = PreviewKey::of(model);
  EXPECT_EQ(empty, PreviewKey::of(model)) << "nothing changed, nothing restarts";
  EXPECT_FALSE(empty.id);
  EXPECT_FALSE(empty.hasText);

  // No file with this id was added to the model. The selection still shows up in the key, and no
  // text can have been read for it.
  const auto file = platform::Uuid::random();
  model.setSelection(file);
  const PreviewKey selected = PreviewKey::of(model);
  EXPECT_NE(selected, empty);
  EXPECT_FALSE(selected.hasText) << "the file's text has not been read";

  // The mode is set before a project is open, to show that active needs both.
  model.setMode(ReziModel::Mode::pseudonymize);
  EXPECT_FALSE(PreviewKey::of(model).active) << "no project is open";
  bool opened = false;
  model.openProject("Matter 12", [&] { opened = true; });
  // The completion callback sets the flag. The loop keeps Qt events flowing until it does, for 60
  // seconds at the most, so a project that never opens fails the assertion below instead of
  // hanging the test.
  QElapsedTimer timer;
  timer.start();
  while (!opened && timer.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_TRUE(opened);
  const PreviewKey active = PreviewKey::of(model);
  EXPECT_TRUE(active.active);
  EXPECT_NE(active, selected);
  // Leaving the mode is enough to make the key inactive; nothing here closes the project.
  model.setMode(ReziModel::Mode::clean);
  EXPECT_FALSE(PreviewKey::of(model).active);
}

TEST(EvidenceLines, OwnKeyAndSlashKeysInKeyOrder) {
  duzadezi::Inventory inventory;
  // Given out of order on purpose. For W-1 the keys that count are W-1 itself and those starting
  // with "W-1/", taken in the order W-1, W-1/, W-1/a, W-1/b, W-1/c. The last has no lines and adds
  // nothing. W-10 and W-1x share the leading characters but lack the slash, and w-1 differs in
  // case.
  inventory.evidence = {
      {"W-1/b", {"b1", "b2"}}, {"W-1", {"own"}},    {"W-1/a", {"a1"}}, {"W-10", {"ten"}}, {"W-1x", {"x"}},
      {"w-1", {"lower"}},      {"W-1/", {"slash"}}, {"W-1/c", {}},     {"W-", {"short"}}, {"V-1", {"other"}},
  };
  duzadezi::Finding finding;
  finding.id = "W-1";
  EXPECT_EQ(evidenceLines(inventory, finding), (std::vector<std::string>{"own", "slash", "a1", "b1", "b2"}));
  // The longer id finds its own lines and takes none from W-1.
  finding.id = "W-10";
  EXPECT_EQ(evidenceLines(inventory, finding), (std::vector<std::string>{"ten"}));
  finding.id = "W-2";
  EXPECT_TRUE(evidenceLines(inventory, finding).empty());
  // If an empty id were treated as a bare prefix it would match all the keys above.
  finding.id = "";
  EXPECT_TRUE(evidenceLines(inventory, finding).empty()) << "an empty id owns only the key \"\" and \"/...\"";
}

TEST(EvidenceLines, LongLinesAreShortenedByCharacter) {
  // 120 characters is the longest line left untouched. One more and the first 120 are kept with an
  // ellipsis after them, so the shortened line is itself 121 characters long.
  EXPECT_EQ(shortenedEvidenceLine(QString(120, QLatin1Char('a'))), QString(120, QLatin1Char('a')));
  EXPECT_EQ(shortenedEvidenceLine(QString(121, QLatin1Char('a'))), QString(120, QLatin1Char('a')) + QChar(0x2026));
  // A character outside the basic plane counts once and is never split.
  QString wide;
  // Each of these characters takes two UTF-16 units, so the string is 242 units long but 121
  // characters.
  for (int i = 0; i < 121; ++i) wide += QString::fromUcs4(U"\U0001F600", 1);
  const QString shortened = shortenedEvidenceLine(wide);
  // 120 whole characters plus the ellipsis. Cutting after 120 units instead would leave 60
  // characters and the ellipsis, 61 in all.
  EXPECT_EQ(shortened.toStdU32String().size(), 121u);
  EXPECT_TRUE(shortened.endsWith(QChar(0x2026)));
}

TEST(ValueTypes, KnownKeysInPickerOrderAndUnknownKeysCapitalised) {
  // The order is part of the contract, as the vectors are compared element by element.
  EXPECT_EQ(valueTypeKeys(), (std::vector<QString>{"PERSON", "ORG", "ADDRESS", "EMAIL", "PHONE", "ID", "ACCOUNT",
                                                   "DATE", "SECRET", "TERM"}));
  struct Case {
    QString key;
    QString text;
    bool translatable;
  };
  // Known keys match exactly: "person" gives the same text as "PERSON" but is not translatable,
  // and a leading space also makes a key unknown. For unknown keys a letter at the start or after
  // a space, tab or line break is raised and the others are lowered, while a hyphen starts no new
  // word. White space is kept as it was, and "é" is raised like any other letter.
  const Case cases[] = {
      {"PERSON", "Person", true},
      {"ORG", "Organisation", true},
      {"ID", "ID", true},
      {"TERM", "Term", true},
      {"person", "Person", false},
      {"VEHICLE", "Vehicle", false},
      {"CASE NUMBER", "Case Number", false},
      {"CASE\tNUMBER\nTWO", "Case\tNumber\nTwo", false},
      {"CASE-NUMBER", "Case-number", false},
      {" PERSON", " Person", false},
      {"élan VITAL", "Élan Vital", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    const ValueTypeWord word = valueTypeWord(c.key);
    EXPECT_EQ(word.text, c.text) << c.key.toStdString();
    EXPECT_EQ(word.translatable, c.translatable) << c.key.toStdString();
  }
}

TEST(VerifierLines, CapturedNumbersMatchTheWholeLine) {
  // The parentheses around "s" are escaped, so the digits are the one captured group.
  const QString pattern = QStringLiteral(R"((\d+) part\(s\) not fully examined)");
  using Numbers = std::optional<std::vector<std::int64_t>>;
  // No value means the line did not match; an empty vector means it matched but gave no usable
  // number. Callers can tell the two apart.
  struct Case {
    QString line;
    Numbers numbers;
  };
  // 9223372036854775807 is the largest 64-bit signed value. One more still matches the pattern but
  // is dropped rather than wrapped or clamped. The same goes for U+0663, a digit outside ASCII. A
  // trailing full stop, a leading space or a capital letter breaks the match altogether.
  const Case cases[] = {
      {"1 part(s) not fully examined", std::vector<std::int64_t>{1}},
      {"007 part(s) not fully examined", std::vector<std::int64_t>{7}},
      {"9223372036854775807 part(s) not fully examined", std::vector<std::int64_t>{9223372036854775807LL}},
      {"9223372036854775808 part(s) not fully examined", std::vector<std::int64_t>{}},
      {"99999999999999999999999 part(s) not fully examined", std::vector<std::int64_t>{}},
      {QString::fromUtf8("\u0663 part(s) not fully examined"), std::vector<std::int64_t>{}},
      {"1 part(s) not fully examined.", std::nullopt},
      {" 1 part(s) not fully examined", std::nullopt},
      {"1 Part(s) not fully examined", std::nullopt},
      {"part(s) not fully examined", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(capturedNumbers(pattern, c.line), c.numbers) << c.line.toStdString();
  // A group that took no part in the match is left out, not read as zero.
  EXPECT_EQ(capturedNumbers(QStringLiteral(R"((\d+)|x(\d*))"), QStringLiteral("x")), std::vector<std::int64_t>{});
}

TEST(VerifierLines, EachLineFindsItsForm) {
  using Kind = VerifierLineForm::Kind;
  using Args = std::vector<std::variant<QString, long long>>;
  // The kind decides which fields carry something: format fills the arguments, prefix puts the
  // remainder of the line in rest, and whole and asIs keep the entire line as text.
  struct Case {
    QString line;
    Kind kind;
    QString text;
    Args arguments;
    QString rest;
  };
  // A count too large for 64 bits matches its form but cannot become an argument, so that line is
  // asIs. A line that fits no form, through an added full stop, a different capital, a lost space
  // or an empty content type, is whole. The leading 0 of the residual line is fixed text and not
  // an argument, hence three arguments for four numbers.
  const Case cases[] = {
      {"re-inspection finds nothing left in 12 categories", Kind::format,
       "re-inspection finds nothing left in %lld categories", Args{12LL}, ""},
      {"0 residual matches across 5 parts; 40 values searched, 3 too short or numeric to search", Kind::format,
       "0 residual matches across %lld parts; %lld values searched, %lld too short or numeric to search",
       Args{5LL, 40LL, 3LL}, ""},
      {"1 part(s) not fully examined", Kind::format,
       "{0, plural, one {# part not fully examined} other {# parts not fully examined}}", Args{1LL}, ""},
      {"007 part(s) not fully examined", Kind::format,
       "{0, plural, one {# part not fully examined} other {# parts not fully examined}}", Args{7LL}, ""},
      {"none of the 8 values in the mapping is anywhere in 4 parts", Kind::format,
       "none of the %lld values in the mapping is anywhere in %lld parts", Args{8LL, 4LL}, ""},
      {"the verifier did not answer within 10 minutes", Kind::format, "the verifier did not answer within %lld minutes",
       Args{10LL}, ""},
      {"content type missing is not on the allowlist", Kind::format, "content type %@ is not on the allowlist",
       Args{QString("missing")}, ""},
      {"content type application/x-evil is not on the allowlist", Kind::format,
       "content type %@ is not on the allowlist", Args{QString("application/x-evil")}, ""},
      {"content type  is not on the allowlist", Kind::whole, "content type  is not on the allowlist", Args{}, ""},
      {"99999999999999999999 part(s) not fully examined", Kind::asIs, "99999999999999999999 part(s) not fully examined",
       Args{}, ""},
      {"re-inspection finds nothing left in 12 categories.", Kind::whole,
       "re-inspection finds nothing left in 12 categories.", Args{}, ""},
      {"still present: author, comments", Kind::prefix, "still present: ", Args{}, "author, comments"},
      {"differs in word/document.xml", Kind::prefix, "differs in ", Args{}, "word/document.xml"},
      {"removed values found in docProps/core.xml", Kind::prefix, "removed values found in ", Args{},
       "docProps/core.xml"},
      {"values from the mapping remain in xl/sharedStrings.xml", Kind::prefix, "values from the mapping remain in ",
       Args{}, "xl/sharedStrings.xml"},
      {"Still present: author", Kind::whole, "Still present: author", Args{}, ""},
      {"still present:author", Kind::whole, "still present:author", Args{}, ""},
      {"placeholders of the project remain in word/document.xml", Kind::whole,
       "placeholders of the project remain in word/document.xml", Args{}, ""},
  };
  for (const Case& c : cases) {
    const VerifierLineForm form = verifierLineForm(c.line);
    EXPECT_EQ(form.kind, c.kind) << c.line.toStdString();
    EXPECT_EQ(form.text, c.text) << c.line.toStdString();
    // Variants are equal only if they hold the same alternative, so this also checks that counts
    // arrive as numbers and content types as strings.
    EXPECT_EQ(form.arguments, c.arguments) << c.line.toStdString();
    EXPECT_EQ(form.rest, c.rest) << c.line.toStdString();
  }
}

TEST(Passphrase, TwelveGraphemesAndEqualEntries) {
  struct Case {
    QString passphrase;
    QString confirmation;
    bool acceptable;
  };
  const QString eAcute = QStringLiteral("e\u0301");  // two code units, one character on screen
  // Eleven accented letters are 22 code units, so counting units would wrongly accept them; twelve
  // are just enough. Equal entries do not excuse a short passphrase, as the empty pair shows, and
  // a difference in case alone makes two entries unequal.
  const Case cases[] = {
      {"correct-horse", "correct-horse", true},
      {"abcdefghijkl", "abcdefghijkl", true},
      {"abcdefghijk", "abcdefghijk", false},
      {"abcdefghijkl", "abcdefghijkL", false},
      {eAcute.repeated(11), eAcute.repeated(11), false},
      {eAcute.repeated(12), eAcute.repeated(12), true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(passphraseAcceptable(c.passphrase, c.confirmation), c.acceptable) << c.passphrase.toStdString();
  }
}

}  // namespace
}  // namespace calverin::app
