#pragma once
// The Office Files window's pure rules: a row's status colour, the preview task's identity, a
// finding's evidence lines, the project value types, the verifier-line forms and the passphrase
// rule. No widgets and no string table here; the views turn these answers into drawn text.
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "duzadezi/Export.h"
#include "duzadezi/Model/Finding.h"
#include "duzadezi/Model/Inventory.h"
#include "Office/Model/ReziModel.h"

namespace calverin::app {

// The four design-system colours a file row may be drawn in.
enum class RowTint { warning, danger, success, inkTertiary };

struct FileRow {
  ReziModel::Item item;
  std::optional<duzadezi::Export::PseudonymOutcome> outcome;

  // A problem first, then a stored export error (unless a new run is under way), then the
  // pseudonymisation outcome before the clean outcome.
  RowTint tint() const;
};

// The facts the pseudonymised preview depends on; the preview task restarts exactly when the key
// changes.
struct PreviewKey {
  std::optional<platform::Uuid> id;
  std::int64_t version = 0;
  bool hasText = false;
  bool active = false;
  bool operator==(const PreviewKey&) const = default;

  static PreviewKey of(const ReziModel& model);
};

// The inventory's evidence lines that belong to `finding`: its own key and every key "<id>/...",
// in key order, each list in its recorded order.
std::vector<std::string> evidenceLines(const duzadezi::Inventory& inventory, const duzadezi::Finding& finding);
// A line shortened for display: more than `limit` characters keeps the first `limit` and "…".
QString shortenedEvidenceLine(const QString& line, int limit = 120);

// The value types a project knows, in the order the type picker offers them.
const std::vector<QString>& valueTypeKeys();
struct ValueTypeWord {
  QString text;
  // A known key's display word is looked up in the string table; a capitalised unknown key is not.
  bool translatable = false;
};
ValueTypeWord valueTypeWord(const QString& key);
// Every word (runs between spaces, tabs and line ends) with its first character upper-case and
// the rest lower-case.
QString capitalisedWords(const QString& text);

// The numbers captured by `pattern` when it matches the whole of `line` (letter case counting);
// nothing when it does not match. Groups that took no part, matched nothing or do not fit a
// signed 64-bit integer are left out.
std::optional<std::vector<std::int64_t>> capturedNumbers(const QString& pattern, const QString& line);

// How one verifier line is to be shown.
struct VerifierLineForm {
  enum class Kind {
    format,  // `text` is an English format with "%lld"/"%@", or a plural pattern, and `arguments` fill it
    prefix,  // `text` is a known prefix, `rest` is shown after its translation unchanged
    whole,   // the line itself is looked up as a key, shown unchanged when there is none
    asIs,    // a known sentence whose number does not fit: shown as it came, in English
  };
  Kind kind = Kind::whole;
  QString text;
  std::vector<std::variant<QString, long long>> arguments;
  QString rest;
  bool operator==(const VerifierLineForm&) const = default;
};
VerifierLineForm verifierLineForm(const QString& line);

// The rule of the project passphrase sheet: at least twelve user-perceived characters, and the
// confirmation equal to the passphrase.
inline constexpr std::size_t kMinimumPassphraseLength = 12;
bool passphraseAcceptable(const QString& passphrase, const QString& confirmation);

}  // namespace calverin::app

namespace calverin::app {

// The words of the file list, its bars and the undecided-files question, in English; the views
// pass them through the string table.
namespace OfficeText {

// The row's status line: the pseudonymisation verdict outranks the cleaning one.
QString statusLine(const FileRow& row);
// The row's symbol: the cleaning verdict outranks the pseudonymisation one.
QString symbolName(const FileRow& row);
// The row's help: the export error, else the problem, and nothing while the file is working.
QString rowHelp(const ReziModel::Item& item);
std::int64_t highRiskCount(const duzadezi::Inventory& inventory);

QString cleanAllLabel(const ReziModel::CleanAllProgress& progress);
QString summaryHeadline(const ReziModel::CleanAllSummary& summary);
bool summaryNeedsSecondLine(const ReziModel::CleanAllSummary& summary);
RowTint summaryTint(const ReziModel::CleanAllSummary& summary);

struct UndecidedQuestion {
  QString title;
  QString message;
  // Empty when no file is ready.
  QString cleanButton;
};
UndecidedQuestion undecidedQuestion(const ReziModel::Candidates& candidates);

// "Project <name>" in Restore mode, else the selected file's name.
QString subtitle(const ReziModel& model);

}  // namespace OfficeText

}  // namespace calverin::app
