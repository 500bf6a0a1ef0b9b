/*
 * Turns inventories, verifications, reports and form input into phrases, groups, tints and file
 * paths for display. The functions are free and share no mutable state, so a view can call them
 * again whenever its input changes. Most results are a Phrase holding an unfilled pattern and its
 * arguments, and an empty optional means there is nothing to say. Some build on others: the
 * tracked-changes text on the word counts, the starting-point texts on startingPoint, and the
 * pseudonym headline on cleanHeadline for failures. writeReportPair differs in that it writes to
 * disk, taking the paths reportPair derives.
 */
#include "Office/Model/OfficePanelRules.h"

#include <QRegularExpression>
#include <QStringList>

#include <unicode/unistr.h>

#include <algorithm>

#include "calverin/platform/FileWriter.h"
#include "calverin/platform/Text.h"

namespace calverin::app {

namespace {

using duzadezi::CleanChoices;
using duzadezi::Risk;
using Result = duzadezi::Verification::Result;

constexpr std::size_t kEvidenceShown = 6;
constexpr std::size_t kFormulasShown = 24;

bool isSpaceOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Narrower than QString::trimmed(): line breaks and other white space at the ends stay. For text
// of nothing but spaces and tabs, start reaches end, the second loop does not run and the result
// is empty.
QString trimSpacesAndTabs(const QString& text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isSpaceOrTab(text[start])) ++start;
  while (end > start && isSpaceOrTab(text[end - 1])) --end;
  // For a tab, a space, "ab" and a space, start is 2 and end is 4, so two characters are taken
  // from index 2.
  return text.mid(start, end - start);
}

// Counts what a reader sees as characters, not UTF-16 units, so a letter with a combining accent
// or an emoji made of several units counts once. Both length rules below, for spellings and for
// passphrases, rest on this.
std::size_t graphemes(const QString& text) {
  // QString and ICU both hold UTF-16, so the units are handed over as they are; the length is
  // passed explicitly and counts units.
  return platform::text::graphemeCount(
      icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), static_cast<int32_t>(text.size())));
}

}  // namespace

// Goes through the findings once per heading, so groups follow the order of the headings table
// while findings within a group keep their inventory order.
std::vector<FindingGroup> findingGroups(const duzadezi::Inventory& inventory) {
  struct Heading {
    Risk risk;
    const char* text;
  };
  // The order of this table is the order on screen. A risk level missing from it would drop its
  // findings from the result without notice.
  static constexpr Heading headings[] = {
      {Risk::high, "High risk"}, {Risk::medium, "Medium"}, {Risk::low, "Low"}, {Risk::info, "For information"}};
  std::vector<FindingGroup> groups;
  for (const Heading& heading : headings) {
    FindingGroup group;
    group.risk = heading.risk;
    group.heading = QString::fromLatin1(heading.text);
    for (const auto& finding : inventory.findings) {
      if (finding.id == "PKG-1" || finding.risk != heading.risk) continue;
      // The total adds up occurrences, not findings: two findings with counts 3 and 4 give a total
      // of 7.
      group.total += finding.count;
      group.findings.push_back(finding);
    }
    if (!group.findings.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

RevealedEvidence revealedEvidence(const duzadezi::Inventory& inventory, const duzadezi::Finding& finding) {
  RevealedEvidence shown;
  const auto lines = evidenceLines(inventory, finding);
  // Both limits are tested, so a finding with fewer lines than the cap shows them all and one with
  // none gives an empty result.
  for (std::size_t i = 0; i < lines.size() && i < kEvidenceShown; ++i) {
    shown.lines.push_back(shortenedEvidenceLine(QString::fromStdString(lines[i])));
  }
  // The subtraction is unsigned and would wrap round for short lists, hence the test first. Nine
  // lines give six shown and more = 3; exactly six leave more at 0.
  if (lines.size() > kEvidenceShown) shown.more = static_cast<std::int64_t>(lines.size() - kEvidenceShown);
  return shown;
}

// Adds up both evidence lists for the kind, so "inserted" reads "W-4/inserted" and "O-2/inserted".
// A list that is absent adds nothing.
std::int64_t changedWords(const duzadezi::Inventory& inventory, std::string_view kind) {
  std::int64_t words = 0;
  for (const char* prefix : {"W-4/", "O-2/"}) {
    const auto found = inventory.evidence.find(std::string(prefix) + std::string(kind));
    if (found == inventory.evidence.end()) continue;
    for (const std::string& sentence : found->second) {
      // Skipping empty parts keeps white space at the ends of a sentence from counting as words: "
      // two words " adds 2.
      words +=
          QString::fromStdString(sentence).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
    }
  }
  return words;
}

Phrase trackedChangesDetail(const duzadezi::Inventory& inventory) {
  const std::int64_t inserted = changedWords(inventory, "inserted");
  const std::int64_t deleted = changedWords(inventory, "deleted");
  // Without a single counted word the sentence with numbers would say nothing useful, so a general
  // one stands in.
  if (inserted + deleted < 1) return {QStringLiteral("Either choice changes what the document says."), {}, {}};
  // Only the inserted count drives the plural; the deleted count is put in as a plain number. With
  // 1 inserted and 3 deleted it reads "Accepting keeps 1 inserted word and drops 3 deleted".
  return {QStringLiteral("{0, plural, one {Accepting keeps # inserted word} other {Accepting keeps # inserted words}} "
                         "and drops {1} deleted; rejecting does the reverse."),
          {static_cast<long long>(inserted), static_cast<long long>(deleted)},
          {}};
}

// Any option other than 1 is treated as 0.
CleanChoices startingPoint(int option, const CleanChoices& current) {
  CleanChoices choices = option == 1 ? CleanChoices::sendingToAColleague(current.trackedChanges)
                                     : CleanChoices::sendingToTheOtherSide(current.trackedChanges);
  // Carried over so that the title answer can't make a comparison with a starting point fail;
  // startingPointSelection relies on this.
  choices.keepTitle = current.keepTitle;
  return choices;
}

// Finds the selection by rebuilding each starting point from the current answers and comparing the
// whole. Changing one of the other answers by hand therefore gives no selection, and changing it
// back restores it. Option 0 is tried first and wins if both match.
std::optional<int> startingPointSelection(const CleanChoices& current) {
  for (int option : {0, 1}) {
    if (startingPoint(option, current) == current) return option;
  }
  return std::nullopt;
}

// Answers that match neither starting point get the same text as option 0.
QString startingPointDetail(const CleanChoices& current) {
  if (startingPoint(1, current) == current) {
    return QStringLiteral("Removes all hidden content except comments, which are kept with their authors anonymised.");
  }
  return QStringLiteral("Removes all hidden content. You can change any choice below.");
}

// One of these findings with a count above zero is enough; a finding present with a count of zero
// does not show the row.
bool showsCommentsRow(const duzadezi::Inventory& inventory) {
  for (const char* id : {"W-5", "X-2", "X-3", "O-3"}) {
    if (const auto* finding = inventory.finding(id); finding && finding->count > 0) return true;
  }
  return false;
}

QString macroExtension(duzadezi::DocumentFormat format) {
  switch (format) {
    case duzadezi::DocumentFormat::docx:
      return QStringLiteral("docx");
    case duzadezi::DocumentFormat::xlsx:
      return QStringLiteral("xlsx");
    case duzadezi::DocumentFormat::odt:
      return QStringLiteral("odt");
    case duzadezi::DocumentFormat::ods:
      return QStringLiteral("ods");
    case duzadezi::DocumentFormat::iwork:
      return QStringLiteral("iwork");
  }
  // Reached only for a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new format is not handled.
  return QStringLiteral("docx");
}

QString formulaList(const std::vector<std::string>& cells, bool markMore) {
  QStringList shown;
  for (std::size_t i = 0; i < cells.size() && i < kFormulasShown; ++i) shown << QString::fromStdString(cells[i]);
  QString list = shown.join(QStringLiteral("  "));
  // Exactly 24 cells get no mark; the 25th is the first to bring it.
  if (markMore && cells.size() > kFormulasShown) list += QStringLiteral("  …");
  return list;
}

std::optional<Phrase> openQuestionsLine(std::size_t open) {
  if (open == 0) return std::nullopt;
  if (open == 1) return Phrase{QStringLiteral("Decide the question above first."), {}, {}};
  return Phrase{QStringLiteral("Decide the %lld questions above first."), {static_cast<long long>(open)}, {}};
}

// `delivered` matters only when verification failed. A passed or limited result returns from
// inside the switch, while a failed one breaks out to the two endings below.
Phrase cleanHeadline(const duzadezi::Verification& verification, bool delivered) {
  switch (verification.result) {
    case Result::passed:
      return {QStringLiteral("Verified. What you chose to remove is gone, and the file is structurally sound."),
              {},
              QStringLiteral("OutcomeView.headline.passed")};
    case Result::passedWithLimits: {
      // A limited "V-3" check picks the wording about values too short to search for, which also
      // covers parts not fully examined, so it takes precedence over the general wording.
      const bool shortValues =
          std::any_of(verification.checks.begin(), verification.checks.end(),
                      [](const auto& check) { return check.id == "V-3" && check.result == "limited"; });
      if (shortValues) {
        return {QStringLiteral("Verified, with limits: some removed values were too short or numeric to search for, so "
                               "they could not be checked. The checks below say how many, and list any part not fully "
                               "examined."),
                {},
                QStringLiteral("OutcomeView.headline.limitedValues")};
      }
      return {QStringLiteral("Verified, with limits: some parts could not be fully examined. They are listed below."),
              {},
              QStringLiteral("OutcomeView.headline.limited")};
    }
    case Result::failed:
      break;
  }
  if (delivered) {
    return {QStringLiteral("Verification failed. You kept the file anyway; the report says so."),
            {},
            QStringLiteral("OutcomeView.headline.failedKept")};
  }
  return {QStringLiteral("Verification failed, so the file was not delivered. What failed is listed below."),
          {},
          QStringLiteral("OutcomeView.headline.failedWithheld")};
}

// Has its own wording for a pass and for limits; a failure uses the texts and safety keys of
// cleanHeadline.
Phrase pseudonymHeadline(const duzadezi::Verification& verification, bool delivered) {
  switch (verification.result) {
    case Result::passed:
      return {QStringLiteral("Verified. No value in the project is left in the file, and it is structurally sound."),
              {},
              QStringLiteral("PseudonymOutcomeView.headline.passed")};
    case Result::passedWithLimits:
      return {QStringLiteral("Verified, with limits: some parts could not be fully examined."),
              {},
              QStringLiteral("PseudonymOutcomeView.headline.limited")};
    case Result::failed:
      break;
  }
  return cleanHeadline(verification, delivered);
}

RowTint resultTint(Result result) {
  switch (result) {
    case Result::passed:
      return RowTint::success;
    case Result::passedWithLimits:
      return RowTint::warning;
    case Result::failed:
      return RowTint::danger;
  }
  // A value outside the enumerators is shown as danger rather than as a success.
  return RowTint::danger;
}

std::vector<RemovedLine> removedLines(const duzadezi::Report& report) {
  std::vector<RemovedLine> lines;
  for (const auto& line : report.findings) {
    // "PKG-1" is left out here as it is in findingGroups, so the outcome does not report a finding
    // the list never showed.
    if (line.found < 1 || line.id == "PKG-1") continue;
    RemovedLine shown{QString::fromStdString(line.id), QString::fromStdString(line.category), {}};
    // The kept count is mentioned only when something was kept: 5 removed and 0 kept reads "5
    // removed".
    if (line.retained < 1) {
      shown.value = {QStringLiteral("%lld removed"), {static_cast<long long>(line.removed)}, {}};
    } else {
      shown.value = {QStringLiteral("%lld removed, %lld kept"),
                     {static_cast<long long>(line.removed), static_cast<long long>(line.retained)},
                     {}};
    }
    lines.push_back(std::move(shown));
  }
  return lines;
}

QString reportStem(const std::optional<QString>& outputName) {
  if (!outputName) return QStringLiteral("Calverin");
  const std::filesystem::path name(outputName->toStdString());
  // Only the last extension goes: "contract.final.docx" gives "contract.final".
  return QString::fromStdString(name.stem().string());
}

ReportPair reportPair(const std::filesystem::path& chosen) {
  std::filesystem::path base = chosen;
  base.replace_extension();
  std::filesystem::path json = base;
  // Appended, not set with replace_extension, which would cut a second dot part: "a.b.pdf" becomes
  // the base "a.b" and then "a.b.json", not "a.json".
  json += ".json";
  std::filesystem::path pdf = base;
  pdf += ".pdf";
  return {json, pdf};
}

void writeReportPair(const ReportPair& pair, const std::vector<std::uint8_t>& json, const std::string& pdf) {
  {
    // The inner block ends this file's lifetime before the PDF is begun, and the JSON is committed
    // by then.
    platform::PendingFile file(pair.json, 0644);
    file.write(std::span<const std::uint8_t>(json));
    file.commitReplacing();
  }
  // If this half throws, the new JSON stays and may stand beside an older PDF of the same name.
  platform::PendingFile file(pair.pdf, 0644);
  file.write(std::string_view(pdf));
  file.commitReplacing();
}

// The first note is always present, even for a count of 0; the warnings follow in a fixed order,
// each only when it has something to report.
std::vector<Note> restoreNotes(std::int64_t exact, const std::vector<std::string>& tolerant,
                               const std::vector<std::string>& unknown, std::int64_t realValuesAlreadyPresent) {
  const auto joined = [](const std::vector<std::string>& entries) {
    QStringList list;
    for (const auto& entry : entries) list << QString::fromStdString(entry);
    return list.join(QStringLiteral(", "));
  };
  std::vector<Note> notes;
  notes.push_back(
      {{QStringLiteral("{0, plural, one {# placeholder put back exactly.} other {# placeholders put back exactly.}}"),
        {static_cast<long long>(exact)},
        {}},
       RowTint::success});
  if (!tolerant.empty()) {
    notes.push_back(
        {{QStringLiteral("Check these, which were not written exactly as placeholders: %@"), {joined(tolerant)}, {}},
         RowTint::warning});
  }
  if (!unknown.empty()) {
    notes.push_back(
        {{QStringLiteral("Not in the project, so left as they were: %@"), {joined(unknown)}, {}}, RowTint::warning});
  }
  if (realValuesAlreadyPresent >= 1) {
    notes.push_back({{QStringLiteral("{0, plural, one {# real value was already in the text before restoring.} "
                                     "other {# real values were already in the text before restoring.}}"),
                      {static_cast<long long>(realValuesAlreadyPresent)},
                      {}},
                     RowTint::warning});
  }
  return notes;
}

std::optional<Phrase> coverageLine(const std::optional<duzadezi::Inventory>& inventory) {
  if (!inventory) return std::nullopt;
  const QString name = QString::fromStdString(duzadezi::displayName(inventory->format));
  const auto examined = static_cast<long long>(inventory->coverage.examined.size());
  // This format has its own line, counting parts not examined instead of unrecognised ones. It
  // returns before the macro test, so macros are not mentioned for it.
  if (inventory->format == duzadezi::DocumentFormat::iwork) {
    return Phrase{QStringLiteral("{0} · examined {1, plural, one {# part} other {# parts}} · {2} not examined"),
                  {name, examined, static_cast<long long>(inventory->coverage.notExamined.size())},
                  {}};
  }
  const auto unknown = static_cast<long long>(inventory->coverage.unknown.size());
  if (inventory->macroEnabled) {
    return Phrase{QStringLiteral("{0} with macros · examined {1, plural, one {# part} other {# parts}} · {2} "
                                 "unrecognised, removed on export"),
                  {name, examined, unknown},
                  {}};
  }
  return Phrase{
      QStringLiteral("{0} · examined {1, plural, one {# part} other {# parts}} · {2} unrecognised, removed on export"),
      {name, examined, unknown},
      {}};
}

std::vector<std::string> spellingPieces(const QString& spellings) {
  std::vector<std::string> pieces;
  for (const QString& piece : spellings.split(QLatin1Char('|'), Qt::SkipEmptyParts))
    pieces.push_back(piece.toStdString());
  return pieces;
}

bool spellingsAddable(const QString& spellings) { return graphemes(trimSpacesAndTabs(spellings)) >= 2; }

std::optional<QString> trimmedName(const QString& name) {
  QString trimmed = trimSpacesAndTabs(name);
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

// An empty result means the passphrase is accepted. Length is judged first, so a short passphrase
// is reported as short even when the repeat differs too. Nothing is trimmed, so spaces count
// towards the length and the match.
std::optional<Phrase> passphraseMessage(const QString& passphrase, const QString& repeated, bool confirming) {
  if (graphemes(passphrase) < kMinimumPassphraseLength) {
    return Phrase{QStringLiteral("At least %lld characters."), {static_cast<long long>(kMinimumPassphraseLength)}, {}};
  }
  // The repeat is compared only while confirming; otherwise its content is ignored.
  if (confirming && repeated != passphrase) return Phrase{QStringLiteral("Those two do not match."), {}, {}};
  return std::nullopt;
}

}  // namespace calverin::app
