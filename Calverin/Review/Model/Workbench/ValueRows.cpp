/*
 * Keeps the values in display order and turns them into the flat list of rows that the Values tab
 * shows. The index is first brought up to date with the model, reusing entries for unchanged
 * values, and rows are then filtered from it with a header wherever the category changes. That
 * grouping relies on the index being sorted by category. Row keys and look comparisons let a
 * caller tell which rows are the same and which need redrawing.
 */
#include "Review/Model/Workbench/ValueRows.h"

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "Common/Model/Plural.h"
#include "Review/Model/Commands/CategoryMenu.h"
#include <calverin/detect/Models/CategoryGroup.h>

namespace calverin::app::ValueRows {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ValueRows", text); }
}  // namespace

Look look(const ValueGroup& group, const QString& categoryName) {
  Look out;
  const auto count = static_cast<std::int64_t>(group.occurrences.size());
  // With 5 occurrences, 2 redacted and 1 left, 2 are undecided: the square shows undecided, the
  // value is mixed and the phrase is "partly decided".
  const std::int64_t undecided = count - group.redacted - group.left;
  const bool allRemoved = group.redacted == count;
  const bool allLeft = group.left == count;
  out.square = allRemoved ? Decision::approved : allLeft ? Decision::rejected : Decision::undecided;
  out.mixed = undecided < count && !allRemoved && !allLeft;
  if (allRemoved)
    out.statePhrase =
        group.handling == kit::Handling::pseudonymise ? tr("will be pseudonymised") : tr("will be redacted");
  else if (allLeft)
    out.statePhrase = tr("left visible");
  else if (undecided < count)
    out.statePhrase = tr("partly decided");
  else
    out.statePhrase = tr("not yet decided");
  // The page count is added from two pages on: 5 occurrences on one page read "5", on two pages "5
  // on 2 pages".
  out.count = group.pages < 2 ? tr("%1").arg(static_cast<qlonglong>(count))
                              : Plural::format(tr("{1, plural, one {{0} on # page} other {{0} on # pages}}"),
                                               {static_cast<long long>(count), static_cast<long long>(group.pages)});
  out.countWarns = out.mixed;
  if (group.placeholder) out.placeholder = QString::fromStdString(*group.placeholder);
  if (group.attached >= 1) out.addedByHand = tr("%1 added by hand").arg(static_cast<qlonglong>(group.attached));
  out.spokenLabel = QString::fromStdString(group.label) + QStringLiteral(", ") + categoryName;
  // The state phrase is passed as an argument, so it is already translated when the counts are
  // worded around it.
  out.spokenValue =
      Plural::format(tr("{0}, {1, plural, one {# occurrence} other {# occurrences}} "
                        "{2, plural, one {on # page} other {on # pages}}"),
                     {out.statePhrase, static_cast<long long>(count), static_cast<long long>(group.pages)});
  return out;
}

int squareSide(int textSizeStep) noexcept {
  if (textSizeStep < 0) return 11;
  if (textSizeStep == 0) return 12;
  if (textSizeStep == 1) return 15;
  return 18;
}

// The switch needs the hybrid mode, where values can differ in handling, and a spelling, since a
// value made of boxes over no text has nothing to pseudonymise.
bool showsHandlingSwitch(const ReviewModel& model, const ValueGroup& group) {
  if (model.handling().mode != kit::HandlingMode::hybrid) return false;
  const auto* entity = model.entities().entity(group.id);
  return entity != nullptr && !entity->spellings.empty();
}

QString actionName(Action action, kit::Handling handling) {
  switch (action) {
    case Action::decideAll:
      return handling == kit::Handling::pseudonymise ? tr("Pseudonymise all") : tr("Redact all");
    case Action::leaveAll:
      return tr("Leave all visible");
    case Action::showNext:
      return tr("Show next occurrence");
  }
  return {};
}

void perform(ReviewModel& model, const ValueGroup& group, Action action) {
  switch (action) {
    case Action::decideAll:
      model.decideEveryOccurrence(group.id, Decision::approved);
      break;
    case Action::leaveAll:
      model.decideEveryOccurrence(group.id, Decision::rejected);
      break;
    case Action::showNext:
      model.showOccurrence(group.id, 1);
      break;
  }
}

QString Row::key() const {
  switch (kind) {
    case Kind::value:
      return QString::fromStdString(group().id);
    case Kind::area:
      return QString::fromStdString(box.toString());
    case Kind::header:
      // Headers have no id of their own, so the key is made from the category's number behind a
      // "#".
      return QStringLiteral("#") + QString::number(static_cast<int>(category));
    case Kind::areasHeader:
      return QStringLiteral("#areas");
  }
  return {};
}

bool Row::sameKey(const Row& other) const {
  // The kind is compared first because it decides which field identifies the row. The comparison
  // then reads that field directly, without building key strings.
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::value:
      return group().id == other.group().id;
    case Kind::area:
      return box == other.box;
    case Kind::header:
      return category == other.category;
    case Kind::areasHeader:
      return true;
  }
  return false;
}

bool Row::sameLook(const Row& other) const {
  // The value is compared by shared pointer, not by content. This works because the index keeps
  // the same group object for an unchanged value and makes a new one when anything in it differs.
  return category == other.category && title == other.title && count == other.count && value == other.value &&
         page == other.page && caption == other.caption;
}

Row areaRow(const ReviewModel& model, std::int64_t page, const platform::Uuid& box) {
  Row row;
  row.kind = Row::Kind::area;
  row.page = page;
  row.box = box;
  const auto pageNumber = static_cast<qlonglong>(page + 1);
  const auto name = model.areaNames().find(box);
  const bool named = name != model.areaNames().end();
  row.title = named ? name->second : tr("Box on page %1").arg(pageNumber);
  QStringList parts;
  const auto finding = model.detection(box);
  // A box still in the manualRedaction category has nothing more specific to say, so its category
  // is left out of the caption.
  if (finding && finding->category() != PIICategory::manualRedaction) parts << CategoryMenu::title(finding->category());
  // An unnamed box already has its page in the title. Page index 2 gives "Box on page 3" without a
  // name, or the name with "p. 3" in the caption.
  if (named) parts << tr("p. %1").arg(pageNumber);
  row.caption = parts.join(QStringLiteral(" · "));
  return row;
}

const ValueGroup& Row::group() const {
  // A shared empty group lets a row without a value return a reference too. Its fields are
  // defaults, not data from the document.
  static const ValueGroup none;
  return value ? *value : none;
}

void Index::update(const ReviewModel& model) {
  const auto& groups = model.valueGroups();
  std::unordered_map<std::string_view, const Entry*> before;
  before.reserve(entries_.size());
  // The map's keys and pointers refer into the current entries, so those must stay untouched until
  // the new list replaces them at the end.
  for (const auto& e : entries_) before.emplace(e.group->id, &e);
  std::map<PIICategory, std::string> names, foldedNames;
  for (const auto& g : groups)
    if (!names.contains(g.category)) {
      const auto name = ReviewModel::categoryName(g.category).toStdString();
      names.emplace(g.category, name);
      foldedNames.emplace(g.category, kit::ReviewRules::normalised(name));
    }
  std::vector<Entry> next;
  next.reserve(groups.size());
  for (const auto& g : groups) {
    const auto old = before.find(g.id);
    if (old != before.end() && *old->second->group == g) {
      // Copying the entry shares the old group object, which keeps the row's value pointer equal
      // between updates.
      next.push_back(*old->second);
      continue;
    }
    // A group whose counts changed but whose label did not keeps its folded label, so a decision
    // does not cause the text to be folded again.
    std::string label = old != before.end() && old->second->group->label == g.label
                            ? old->second->label
                            : kit::ReviewRules::normalised(g.label);
    next.push_back({std::make_shared<const ValueGroup>(g), std::move(label), foldedNames.at(g.category)});
  }
  // Sections by list rank, then name, then the category's own order; inside one, the value order.
  std::stable_sort(next.begin(), next.end(), [&](const Entry& x, const Entry& y) {
    const auto& a = *x.group;
    const auto& b = *y.group;
    if (a.category != b.category) {
      const int ra = detect::listRank(a.category), rb = detect::listRank(b.category);
      if (ra != rb) return ra < rb;
      const auto& na = names.at(a.category);
      const auto& nb = names.at(b.category);
      // Names are compared as plain UTF-8 strings, unfolded. The category's own order settles
      // equal names, so two categories never interleave and each gets a single section.
      if (na != nb) return na < nb;
      return a.category < b.category;
    }
    return ValueGroup::sortsBefore(a, b);
  });
  entries_ = std::move(next);
}

std::vector<Row> Index::rows(const ReviewModel& model) const {
  const std::string filter = kit::ReviewRules::normalised(model.valuesFilterText().toStdString());
  const auto shown = [&](const ValueGroup& g) {
    switch (model.valuesFilter()) {
      case ValuesFilter::all:
        return true;
      case ValuesFilter::toReview:
        // Shows a value while at least one occurrence is undecided: 5 occurrences with 2 redacted
        // and 1 left leave 2.
        return static_cast<std::int64_t>(g.occurrences.size()) - g.redacted - g.left > 0;
      case ValuesFilter::lowConfidence:
        return g.lowConfidence > 0;
      case ValuesFilter::redacted:
        return g.redacted > 0;
      case ValuesFilter::left:
        return g.left > 0;
    }
    return true;
  };
  std::vector<Row> out;
  // An index rather than a pointer or reference, because adding rows can move the vector's
  // contents.
  std::size_t header = 0;  // the current section's header row
  for (const auto& e : entries_) {
    // The text may match the value's label or its category's name, so typing a category's name
    // lists its values. Both sides are folded the same way.
    if (!filter.empty() && e.label.find(filter) == std::string::npos && e.category.find(filter) == std::string::npos)
      continue;
    if (!shown(*e.group)) continue;
    // The header is made when the first value that passes the filters arrives, so a section
    // without matches leaves no header. The emptiness test comes first because there is no row to
    // look at yet.
    if (out.empty() || out[header].category != e.group->category) {
      Row h;
      h.kind = Row::Kind::header;
      h.category = e.group->category;
      h.title = CategoryMenu::title(e.group->category);
      header = out.size();
      out.push_back(std::move(h));
    }
    // Counts the values shown, not those in the category, so the number shrinks with the filter.
    ++out[header].count;
    Row row;
    row.kind = Row::Kind::value;
    row.category = e.group->category;
    row.title = QString::fromStdString(e.group->label);
    row.value = e.group;
    out.push_back(std::move(row));
  }
  // Any filter text hides the drawn boxes, even one whose name it matches.
  if (model.valuesFilterText().isEmpty()) {
    // The drawn boxes depend on the filter text alone; the choice of values filter does not hide
    // them.
    const auto areas = model.drawnAreas();
    if (!areas.empty()) {
      Row h;
      h.kind = Row::Kind::areasHeader;
      h.title = tr("Areas you drew");
      h.count = static_cast<std::int64_t>(areas.size());
      out.push_back(std::move(h));
      for (const auto& [page, box] : areas) out.push_back(areaRow(model, page, box));
    }
  }
  return out;
}

// Uses a temporary index, so nothing is carried over between calls. A caller that refreshes often
// keeps its own index to reuse entries.
std::vector<Row> rows(const ReviewModel& model) { return Index(model).rows(model); }

// Looks at the model, not at the filtered rows: a filter that matches nothing does not count as
// empty.
bool showsEmptyState(const ReviewModel& model) { return model.valueGroups().empty() && model.drawnAreas().empty(); }

}  // namespace calverin::app::ValueRows
