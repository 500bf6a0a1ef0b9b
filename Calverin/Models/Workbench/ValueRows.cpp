/*
 * Turns the review model's value groups and drawn boxes into the flat list the Values tab shows,
 * and a group's counts into its row's texts and decision square. rows() lays out headers, values
 * and areas in display order, and look() words one value row from the group stored in it. Nothing
 * is cached here, so the rows have to be built again when the model changes. perform() is the way
 * back: it passes a row's action to the model by the value's id.
 */
#include "Models/Workbench/ValueRows.h"

#include <QCoreApplication>

#include "Models/Commands/CategoryMenu.h"

namespace calverin::app::ValueRows {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("ValueRows", text); }
}  // namespace

Look look(const ValueGroup& group, const QString& categoryName) {
  Look out;
  const auto count = static_cast<std::int64_t>(group.occurrences.size());
  // What is neither redacted nor left is undecided: of 5 occurrences with 2 redacted and 1 left, 2
  // are undecided, so the square stays undecided, mixed is set and the phrase is "partly decided".
  const std::int64_t undecided = count - group.redacted - group.left;
  const bool allRemoved = group.redacted == count;
  const bool allLeft = group.left == count;
  out.square = allRemoved ? Decision::approved : allLeft ? Decision::rejected : Decision::undecided;
  // The first test rules out a value with no decision at all. One redacted occurrence among
  // undecided ones is enough to make it mixed.
  out.mixed = undecided < count && !allRemoved && !allLeft;
  if (allRemoved)
    out.statePhrase = group.handling == kit::Handling::pseudonymise ? tr("will be pseudonymised") : tr("will be redacted");
  else if (allLeft)
    out.statePhrase = tr("left visible");
  else if (undecided < count)
    out.statePhrase = tr("partly decided");
  else
    out.statePhrase = tr("not yet decided");
  // The page count is named only from two pages up; a value on one page shows the bare number.
  out.count = group.pages < 2 ? tr("%1").arg(static_cast<qlonglong>(count))
                              : tr("%1 on %2 pages").arg(static_cast<qlonglong>(count)).arg(static_cast<qlonglong>(group.pages));
  out.countWarns = out.mixed;
  if (group.placeholder) out.placeholder = QString::fromStdString(*group.placeholder);
  if (group.attached >= 1) out.addedByHand = tr("%1 added by hand").arg(static_cast<qlonglong>(group.attached));
  out.spokenLabel = QString::fromStdString(group.label) + QStringLiteral(", ") + categoryName;
  out.spokenValue = out.statePhrase + QStringLiteral(", ") + QString::number(count) + tr(" occurrences on ") +
                    QString::number(group.pages) + tr(" pages");
  return out;
}

int squareSide(int textSizeStep) noexcept {
  if (textSizeStep < 0) return 11;
  if (textSizeStep == 0) return 12;
  if (textSizeStep == 1) return 15;
  return 18;
}

bool showsHandlingSwitch(const ReviewModel& model, const ValueGroup& group) {
  if (model.handling().mode != kit::HandlingMode::hybrid) return false;
  // The lookup gives null for an id the index does not hold, which can be the case for a group
  // taken before a rebuild; the switch is then hidden.
  const auto* entity = model.entities().entity(group.id);
  return entity != nullptr && !entity->spellings.empty();
}

QString actionName(Action action, kit::Handling handling) {
  switch (action) {
    case Action::decideAll:
      // The handling changes only the wording of this action; perform approves the occurrences
      // either way.
      return handling == kit::Handling::pseudonymise ? tr("Pseudonymise all") : tr("Redact all");
    case Action::leaveAll: return tr("Leave all visible");
    case Action::showNext: return tr("Show next occurrence");
  }
  return {};
}

void perform(ReviewModel& model, const ValueGroup& group, Action action) {
  switch (action) {
    case Action::decideAll: model.decideEveryOccurrence(group.id, Decision::approved); break;
    case Action::leaveAll: model.decideEveryOccurrence(group.id, Decision::rejected); break;
    case Action::showNext: model.showOccurrence(group.id, 1); break;
  }
}

// Header keys start with "#" to stand apart from the ids. A category header continues with its
// number, so "#areas" can't collide with one.
QString Row::key() const {
  switch (kind) {
    case Kind::value: return QString::fromStdString(group.id);
    case Kind::area: return QString::fromStdString(box.toString());
    case Kind::header: return QStringLiteral("#") + QString::number(static_cast<int>(category));
    case Kind::areasHeader: return QStringLiteral("#areas");
  }
  return {};
}

Row areaRow(const ReviewModel& model, std::int64_t page, const platform::Uuid& box) {
  Row row;
  row.kind = Row::Kind::area;
  row.page = page;
  row.box = box;
  // page is an index from 0, so index 2 is shown as page 3.
  const auto pageNumber = static_cast<qlonglong>(page + 1);
  const auto name = model.areaNames().find(box);
  const bool named = name != model.areaNames().end();
  row.title = named ? name->second : tr("Box on page %1").arg(pageNumber);
  QStringList parts;
  const auto finding = model.detection(box);
  // A plain drawn box gets no category in its caption; one given another category does. The
  // detection can also be absent, and then the category is left out.
  if (finding && finding->category() != PIICategory::manualRedaction) parts << CategoryMenu::title(finding->category());
  // Only a named box needs the page here, because the title of an unnamed one already gives it.
  if (named) parts << tr("p. %1").arg(pageNumber);
  row.caption = parts.join(QStringLiteral(" · "));
  return row;
}

std::vector<Row> rows(const ReviewModel& model) {
  std::vector<Row> out;
  for (const auto& section : model.shownValueGroups()) {
    Row header;
    header.kind = Row::Kind::header;
    header.category = section.category;
    header.title = CategoryMenu::title(section.category);
    // Counts the groups that pass the current filter, not all values of the category.
    header.count = static_cast<std::int64_t>(section.groups.size());
    out.push_back(std::move(header));
    for (const auto& group : section.groups) {
      Row row;
      row.kind = Row::Kind::value;
      row.category = group.category;
      row.title = QString::fromStdString(group.label);
      // The group is copied into the row, so the row does not depend on the section it came from.
      row.group = group;
      out.push_back(std::move(row));
    }
  }
  // Any filter text hides the drawn boxes, even one whose name it matches.
  if (model.valuesFilterText().isEmpty()) {
    const auto areas = model.drawnAreas();
    // Without boxes the header is left out too, so no empty section appears.
    if (!areas.empty()) {
      Row header;
      header.kind = Row::Kind::areasHeader;
      header.title = tr("Areas you drew");
      header.count = static_cast<std::int64_t>(areas.size());
      out.push_back(std::move(header));
      for (const auto& [page, box] : areas) out.push_back(areaRow(model, page, box));
    }
  }
  return out;
}

// Asks valueGroups() and not the filtered shownValueGroups(), so a filter that matches nothing
// leaves an empty list without claiming that the document has no values.
bool showsEmptyState(const ReviewModel& model) { return model.valueGroups().empty() && model.drawnAreas().empty(); }

}  // namespace calverin::app::ValueRows
