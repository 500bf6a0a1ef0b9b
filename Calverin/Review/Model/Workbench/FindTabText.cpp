/*
 * Works out the Find tab's texts, choices and row actions from the model's search mode, matches
 * and cursor. Overloads taking the model gather its values and pass them to overloads on plain
 * values, which can be called without a model. A search that stopped early is recorded on the
 * model by `noteStopped`, and the model overloads of `status` and `emptyState` look at that record
 * before anything else. Ticks and rules change through the model's own operations.
 */
#include "Review/Model/Workbench/FindTabText.h"

#include <set>

#include <QCoreApplication>
#include <QPointer>
#include <QVariant>

#include <calverin/platform/Text.h>

#include "Common/Model/Plural.h"
#include "Review/Model/ReviewModel.h"

namespace calverin::app::FindTabText {

namespace {

namespace PS = kit::PhraseSearch;

QString tr(const char* text) { return QCoreApplication::translate("FindTab", text); }

}  // namespace

// Flattens the two-level mode into one value: the pattern case leaves the first switch and the
// second one picks the pattern.
Kind kind(const FindMode& mode) noexcept {
  switch (mode.kind) {
    case FindMode::Kind::text:
      return Kind::text;
    case FindMode::Kind::custom:
      return Kind::custom;
    case FindMode::Kind::pattern:
      break;
  }
  switch (mode.pattern) {
    case PS::Pattern::numbers:
      return Kind::numbers;
    case PS::Pattern::dates:
      return Kind::dates;
    case PS::Pattern::emailAddresses:
      return Kind::emailAddresses;
  }
  // Reached only with a value outside the enumeration, since each listed pattern returns above.
  return Kind::numbers;
}

// Mirrors `kind` in the other direction, so a new kind needs a case in both, a title, and a place
// in `pickerItems`.
FindMode mode(Kind kind) noexcept {
  switch (kind) {
    case Kind::text:
      return FindMode::text();
    case Kind::numbers:
      return FindMode::of(PS::Pattern::numbers);
    case Kind::dates:
      return FindMode::of(PS::Pattern::dates);
    case Kind::emailAddresses:
      return FindMode::of(PS::Pattern::emailAddresses);
    case Kind::custom:
      return FindMode::custom();
  }
  return FindMode::text();
}

QString title(Kind kind) {
  switch (kind) {
    case Kind::text:
      return tr("Typed text");
    case Kind::numbers:
      return tr("Numbers of six digits or more");
    case Kind::dates:
      return tr("Dates");
    case Kind::emailAddresses:
      return tr("Email addresses");
    case Kind::custom:
      return tr("A pattern (regular expression)");
  }
  return {};
}

std::vector<PickerItem> pickerItems() {
  std::vector<PickerItem> items;
  // An empty kind makes a divider with an empty title. Two of them set typed text and the custom
  // pattern apart from the ready-made patterns.
  auto add = [&](std::optional<Kind> k) { items.push_back({k, k ? title(*k) : QString()}); };
  add(Kind::text);
  add(std::nullopt);
  add(Kind::numbers);
  add(Kind::dates);
  add(Kind::emailAddresses);
  add(std::nullopt);
  add(Kind::custom);
  return items;
}

// The threshold differs by kind: a custom pattern needs one character, a ready-made pattern needs
// no input, and typed text needs two grapheme clusters. A letter with a combining accent is one
// cluster, so alone it is not enough.
bool hasQuery(const FindMode& mode, const QString& searchTerm, const QString& customPattern) {
  switch (mode.kind) {
    case FindMode::Kind::custom:
      return !customPattern.isEmpty();
    case FindMode::Kind::pattern:
      return true;
    case FindMode::Kind::text:
      break;
  }
  // Grapheme clusters of the raw text, white space included.
  return platform::text::graphemeCount(searchTerm.toStdString()) > 1;
}

bool hasQuery(const ReviewModel& model) {
  return hasQuery(model.findMode(), model.searchTerm(), model.customPattern());
}

// The order of the checks matters: a missing query is a plain hint, while a query without matches
// is a warning.
Status status(const FindMode& mode, bool query, const std::vector<Match>& matches, std::int64_t cursor,
              std::int64_t toRedact) {
  if (!query)
    return {mode.kind == FindMode::Kind::custom ? tr("Type a pattern.") : tr("Type at least two characters."), false};
  if (matches.empty()) return {tr("No matches."), true};
  // A set, because a page with several matches counts once: matches on units 0, 0 and 2 make 2
  // pages.
  std::set<std::int64_t> pages;
  for (const auto& m : matches) pages.insert(m.unitIndex);
  // The cursor starts at 0 and the text at 1, so cursor 1 in those three matches reads "2 of 3 on
  // 2 pages".
  const auto c = cursor + 1, n = static_cast<std::int64_t>(matches.size()), p = static_cast<std::int64_t>(pages.size());
  // "on 1 page" for matches all on one page.
  const QString where =
      Plural::format(tr("{2, plural, one {{0} of {1} on # page} other {{0} of {1} on # pages}}"), {c, n, p});
  if (toRedact > 0) return {tr("%1 · %2 not yet redacted").arg(where).arg(toRedact), false};
  return {tr("%1 · all covered").arg(where), false};
}

Status status(const ReviewModel& model) {
  // A stopped search comes first, because the usual texts would present partial results as the
  // whole document's.
  if (const auto page = stoppedAt(model)) return stoppedStatus(*page, model.matches(), model.matchCursor());
  return status(model.findMode(), hasQuery(model), model.matches(), model.matchCursor(), model.matchesToRedactCount());
}

namespace {
// Kept on the model object itself: the search and the tab share it without another model member.
constexpr const char* stoppedProperty = "calverinFindStoppedAtPage";
}  // namespace

void noteStopped(ReviewModel& model, std::optional<std::int64_t> page) {
  // Setting an invalid QVariant removes a dynamic property, so passing no page clears the note. A
  // search that finishes has to do this, or the old stop would still be reported.
  model.setProperty(stoppedProperty, page ? QVariant::fromValue<qlonglong>(*page) : QVariant());
}

std::optional<std::int64_t> stoppedAt(const ReviewModel& model) {
  const QVariant v = model.property(stoppedProperty);
  // Validity, not the number, tells whether a stop was noted, because 0 is a real page index.
  if (!v.isValid()) return std::nullopt;
  return v.toLongLong();
}

QString stoppedProblem(std::int64_t page) {
  return tr("The pattern took too long on page %1, so the search stopped there. Try a simpler pattern, "
            "without a repetition inside a repetition.")
      .arg(page + 1);
}

// Both results are warnings, even with matches, because the pages from the stop onwards were not
// searched.
Status stoppedStatus(std::int64_t page, const std::vector<Match>& matches, std::int64_t cursor) {
  if (matches.empty())
    return {tr("Search stopped on page %1; pages from there on were not searched.").arg(page + 1), true};
  std::set<std::int64_t> pages;
  for (const auto& m : matches) pages.insert(m.unitIndex);
  // The plural follows the page count. Three matches on two pages, cursor 0 and a stop at index 4
  // read "1 of 3 on 2 pages · search stopped on page 5".
  return {Plural::format(tr("{2, plural, one {{0} of {1} on # page · search stopped on page {3}} "
                            "other {{0} of {1} on # pages · search stopped on page {3}}}"),
                         {static_cast<long long>(cursor + 1), static_cast<long long>(matches.size()),
                          static_cast<long long>(pages.size()), QString::number(page + 1)}),
          true};
}

EmptyState emptyState(bool query) {
  if (query) return {tr("No matches"), tr("Matching ignores case and accents. Try fewer words.")};
  return {tr("Search this document"),
          tr("Type a name, number or phrase in the search field, or choose a pattern above.")};
}

EmptyState emptyState(const ReviewModel& model) {
  // The wording says nothing was found, so it fits only while the match list is empty; that is up
  // to the caller.
  if (const auto page = stoppedAt(model))
    return {tr("Search stopped"),
            tr("Nothing was found before page %1, where the pattern took too long.").arg(*page + 1)};
  return emptyState(hasQuery(model));
}

QString pageLabel(const Match& match) { return tr("p. %1").arg(match.unitIndex + 1); }

Snippet snippet(const QString& before, const QString& text, const QString& after) {
  Snippet s;
  // The ellipsis and the space belong to the joint with the matched words; without matched words
  // the context stays as it is. "Dear", "Smith", "of" become "…Dear ", "Smith" and " of…".
  s.before = !before.isEmpty() && !text.isEmpty() ? QStringLiteral("…") + before + QLatin1Char(' ') : before;
  s.text = text;
  s.after = after.isEmpty() ? QString() : QLatin1Char(' ') + after + QStringLiteral("…");
  return s;
}

Snippet snippet(const Match& match) {
  return snippet(QString::fromStdString(match.before), QString::fromStdString(match.text),
                 QString::fromStdString(match.after));
}

QString accessibleValue(const Match& match) {
  // Covered is tested first because the tick has no effect on such a match.
  if (match.covered) return tr("already covered");
  return match.included ? tr("ticked to redact") : tr("not ticked");
}

QString accessibleHint() { return tr("Shows this match on the page"); }

QString rowActionName(const Match& match) {
  // Names what activating the row will do, so it is the opposite of the current tick.
  return match.included ? tr("Don't redact this match") : tr("Redact this match");
}

void flipTick(ReviewModel& model, const Match& match) {
  if (match.covered) return;
  // The new tick comes from the `match` passed in, not from the model, so an outdated copy would
  // set the wrong state.
  model.setMatch(match.id, !match.included);
}

std::vector<MenuEntry> rowMenu(ReviewModel& model, const Match& match) {
  const QString title = match.included ? tr("Don't Redact This Match") : tr("Redact This Match");
  // The handler can run after the model is gone; the QPointer then turns null and the click does
  // nothing. The match is captured by value, so it need not outlive this call.
  QPointer<ReviewModel> self(&model);
  return {MenuEntry::item(title, !match.covered, [self, match] {
    if (self) flipTick(*self, match);
  })};
}

// Negative steps share the smallest width and steps from 2 up share the largest, so any step has a
// result.
int pageLabelMinimumWidth(int step) noexcept {
  if (step < 0) return 39;
  if (step == 0) return 44;
  if (step == 1) return 55;
  return 66;
}

bool smallControls(int step) noexcept { return step < 1; }

bool showsAlwaysRedact(const ReviewModel& model) {
  // One character is enough here, unlike in `hasQuery`. Other modes are left out because they have
  // no typed term to add.
  return model.findMode().kind == FindMode::Kind::text && !model.searchTerm().isEmpty();
}

QString redactTickedTitle(std::int64_t count) { return tr("Redact %1 Ticked").arg(count); }

QString redactTickedHelp() {
  return tr(
      "Covers every ticked match that is not already covered. Ctrl+Z undoes all of these redactions as one step.");
}

QString alwaysRedactHelp() {
  return tr("Adds the term to this document's Rules, so it is covered wherever it appears, now and after any change.");
}

void alwaysRedact(ReviewModel& model) {
  // The same condition that shows the button is checked again, so a call in another mode cannot
  // add a leftover search term as a rule.
  if (!showsAlwaysRedact(model)) return;
  model.addRuleTerm(model.searchTerm(), /*neverRedact=*/false);
}

}  // namespace calverin::app::FindTabText
