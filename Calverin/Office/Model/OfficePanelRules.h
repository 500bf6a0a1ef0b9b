#pragma once
// The rules of the Office Files window's panes that need no widget: what the findings, decisions,
// outcomes, restore notes, values and passphrase sheet say and when. Texts come back in English
// with their arguments; the views look them up in the string table and fill them.
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "duzadezi/Export.h"
#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Report.h"
#include "Office/Model/OfficeWindowRules.h"

namespace calverin::app {

// One text to show: an English format ("%lld" for an integer, "%@" for text) with its values, and
// for a fixed safety claim the catalogue key it is kept under.
// `english` is a printf-style text ("%lld", "%@"), or, for a text with a count, a plural pattern
// ("{0, plural, one {# part} other {# parts}}") filled with the arguments in order.
struct Phrase {
  QString english;
  std::vector<std::variant<QString, long long>> arguments;
  QString safetyKey;  // without "SAFETY::"; empty for an ordinary text
  bool operator==(const Phrase&) const = default;
};

// --- findings ---
struct FindingGroup {
  duzadezi::Risk risk = duzadezi::Risk::info;
  QString heading;
  std::int64_t total = 0;
  std::vector<duzadezi::Finding> findings;
};
// Highest risk first; the container's editing times are never listed; empty groups are left out.
std::vector<FindingGroup> findingGroups(const duzadezi::Inventory& inventory);
struct RevealedEvidence {
  std::vector<QString> lines;  // at most six, each shortened
  std::int64_t more = 0;       // lines beyond those
};
RevealedEvidence revealedEvidence(const duzadezi::Inventory& inventory, const duzadezi::Finding& finding);

// --- decisions ---
// Words under "W-4/<kind>" and "O-2/<kind>", split at white space.
std::int64_t changedWords(const duzadezi::Inventory& inventory, std::string_view kind);
Phrase trackedChangesDetail(const duzadezi::Inventory& inventory);
// The two starting points for the file's answers: 0 removes everything, 1 keeps comments. Both
// keep the file's tracked-changes and title answers.
duzadezi::CleanChoices startingPoint(int option, const duzadezi::CleanChoices& current);
std::optional<int> startingPointSelection(const duzadezi::CleanChoices& current);
QString startingPointDetail(const duzadezi::CleanChoices& current);
bool showsCommentsRow(const duzadezi::Inventory& inventory);
QString macroExtension(duzadezi::DocumentFormat format);
// The first 24 cell references joined by two spaces; with `markMore`, "  …" when there are more.
QString formulaList(const std::vector<std::string>& cells, bool markMore);
std::optional<Phrase> openQuestionsLine(std::size_t open);

// --- outcomes ---
Phrase cleanHeadline(const duzadezi::Verification& verification, bool delivered);
Phrase pseudonymHeadline(const duzadezi::Verification& verification, bool delivered);
RowTint resultTint(duzadezi::Verification::Result result);
struct RemovedLine {
  QString id;
  QString category;
  Phrase value;
};
std::vector<RemovedLine> removedLines(const duzadezi::Report& report);
// The name proposed for the report pair: "<output name less extension> report", or the product's.
QString reportStem(const std::optional<QString>& outputName);
// The JSON and PDF files of a report pair for the location the person chose.
struct ReportPair {
  std::filesystem::path json;
  std::filesystem::path pdf;
};
ReportPair reportPair(const std::filesystem::path& chosen);
// Writes both files, each under a pending name first and then moved into place (replacing a file
// of that name, never a link or folder). Throws what writing throws; a file already written stays.
void writeReportPair(const ReportPair& pair, const std::vector<std::uint8_t>& json, const std::string& pdf);

// --- restore notes ---
struct Note {
  Phrase text;
  RowTint tint = RowTint::success;
};
std::vector<Note> restoreNotes(std::int64_t exact, const std::vector<std::string>& tolerant,
                               const std::vector<std::string>& unknown, std::int64_t realValuesAlreadyPresent);
// From 640 points up the restore view's panes stand side by side.
inline bool restoreSideBySide(int width) { return width >= 640; }

// --- document pane ---
std::optional<Phrase> coverageLine(const std::optional<duzadezi::Inventory>& inventory);

// --- values ---
inline constexpr std::size_t kSuggestionRows = 40;
inline constexpr std::size_t kLinkRows = 6;
// Pieces between "|", empty ones dropped, not trimmed.
std::vector<std::string> spellingPieces(const QString& spellings);
// At least two characters once spaces and tabs at either end are gone.
bool spellingsAddable(const QString& spellings);
// Spaces and tabs at either end removed; none when nothing is left.
std::optional<QString> trimmedName(const QString& name);

// --- passphrase sheet ---
std::optional<Phrase> passphraseMessage(const QString& passphrase, const QString& repeated, bool confirming);

}  // namespace calverin::app
