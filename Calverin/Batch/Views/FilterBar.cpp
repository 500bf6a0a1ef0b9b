/*
 * Turns clicks on the decision segments, the category picker and the document limit into changes
 * of the batch model's filter, and draws that filter back. A handler copies the filter, changes
 * one field and hands the copy to the model, so the other limits stay in force; the controls are
 * set again in refresh when a model signal arrives. The count has two sources: the listed number
 * is pushed in through setShown, while the total is read from the model. The constructor builds
 * the widgets once and ends with refresh, so the bar matches the model from the start.
 */
#include "Batch/Views/FilterBar.h"

#include <algorithm>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

#include "Batch/Views/BatchPieces.h"
#include "Batch/Views/BatchSymbols.h"
#include "Common/Model/Plural.h"

namespace calverin::app {

using FilterDecision = kit::EntityFilter::Decision;

namespace {

// The widest a document's name is drawn in the limit button, in pixels; a longer name is shortened
// in the middle.
constexpr int kLimitWidth = 220;

// The switch has no default, so a compiler that checks enum switches can point at a decision added
// without a title. The empty string covers a value outside the enumerators.
QString segmentTitle(FilterDecision d) {
  switch (d) {
    case FilterDecision::all:
      return EntityMap::FilterBar::tr("All");
    case FilterDecision::undecided:
      return EntityMap::FilterBar::tr("To decide");
    case FilterDecision::redacted:
      return EntityMap::FilterBar::tr("Redact");
    case FilterDecision::leftVisible:
      return EntityMap::FilterBar::tr("Leave visible");
  }
  return {};
}

}  // namespace

EntityMap::FilterBar::FilterBar(BatchModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("filterBar"));
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(16, 8, 16, 8);
  row_ = new batch::TwoPartRow(this);
  outer->addWidget(row_);
  auto* row = row_->leading();
  row->setSpacing(12);
  auto* end = row_->trailing();
  end->setSpacing(12);

  decision_ = new QWidget(this);
  decision_->setAccessibleName(tr("Show values by decision"));
  segmentGrid_ = new QGridLayout(decision_);
  segmentGrid_->setContentsMargins(0, 0, 0, 0);
  segmentGrid_->setSpacing(0);
  segments_ = new QButtonGroup(decision_);
  segments_->setExclusive(true);
  for (std::size_t i = 0; i < kit::EntityFilter::allDecisions.size(); ++i) {
    auto* segment = new QToolButton(decision_);
    segment->setCheckable(true);
    segment->setAutoRaise(false);
    segment->setText(segmentTitle(kit::EntityFilter::allDecisions[i]));
    segment->setAccessibleName(segment->text());
    batch::sizeForTextStep(segment);
    // A segment keeps the width of its title; at a large text size the bar wraps instead.
    segment->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The id is the position in allDecisions. The click handler, refresh and decisionSegments all
    // rely on it.
    segments_->addButton(segment, static_cast<int>(i));
    segmentGrid_->addWidget(segment, 0, static_cast<int>(i));
  }
  // idClicked comes from a click and not from setChecked, so refresh can check a segment without
  // setting the filter again. The clamp keeps the index within the four decisions.
  connect(segments_, &QButtonGroup::idClicked, this, [this](int i) {
    auto f = model_.filter();
    f.decision = kit::EntityFilter::allDecisions[static_cast<std::size_t>(std::clamp(i, 0, 3))];
    model_.setFilter(f);
  });
  row->addWidget(decision_, 0);

  category_ = new QComboBox(this);
  category_->setAccessibleName(tr("Show values by category"));
  category_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  category_->setFont(
      DesignSystem::font(DesignSystem::textSizeStep() < 1 ? DesignSystem::calloutFont() : DesignSystem::bodyFont()));
  connect(category_, &QComboBox::activated, this, [this](int i) {
    if (filling_) return;
    auto f = model_.filter();
    const QVariant raw = category_->itemData(i);
    // The "Every category" row carries no data, so its QVariant is invalid and the category limit
    // is lifted. The other rows carry a category's raw value, which is turned back into the
    // category here.
    f.category = raw.isValid() ? detect::piiCategoryFromRaw(raw.toString().toStdString()) : std::nullopt;
    model_.setFilter(f);
  });
  // With the document limit and the count: when the bar is too narrow for one line, the picker
  // goes to the second with them rather than squeezing the segments.
  end->addWidget(category_, 0);

  limit_ = new QToolButton(this);
  limit_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  limit_->setLayoutDirection(Qt::RightToLeft);  // the clear mark after the name
  limit_->setToolTip(tr("Showing the values in this document. Click to show every document's."));
  limit_->setAccessibleDescription(tr("Shows the values in every document"));
  batch::sizeForTextStep(limit_);
  connect(limit_, &QToolButton::clicked, this, [this] {
    auto f = model_.filter();
    f.documentID.reset();
    model_.setFilter(f);
  });
  end->addWidget(limit_, 0);
  end->addStretch(1);

  count_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this);
  end->addWidget(count_, 0);

  for (auto signal : {&BatchModel::filterChanged, &BatchModel::entitiesVersionChanged, &BatchModel::documentsChanged}) {
    connect(&model_, signal, this, &FilterBar::refresh);
  }
  refresh();
}

void EntityMap::FilterBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSegments();
}

// Adds up the segments' preferred widths and compares them with the room between the outer
// margins. With widths 60, 80, 70 and 100 the sum is 310; the margins take 32, so a bar narrower
// than 342 gets two rows. There segment 2 goes to row 1, column 0 and segment 3 to row 1, column
// 1. The grid is rebuilt only when the answer changes, so most steps of a resize leave it alone.
void EntityMap::FilterBar::placeSegments() {
  const QList<QToolButton*> segments = decisionSegments();
  int oneRow = 0;
  for (const QToolButton* segment : segments) oneRow += segment->sizeHint().width();
  const QMargins margins = layout()->contentsMargins();
  const bool twoRows = oneRow > width() - margins.left() - margins.right();
  if (twoRows == segmentsInTwoRows_) return;
  segmentsInTwoRows_ = twoRows;
  for (int i = 0; i < segments.size(); ++i) {
    segmentGrid_->removeWidget(segments[i]);
    // On two rows each segment fills its column, so the pairs line up without gaps between them.
    segments[i]->setSizePolicy(twoRows ? QSizePolicy::Minimum : QSizePolicy::Fixed, QSizePolicy::Fixed);
    segmentGrid_->addWidget(segments[i], twoRows ? i / 2 : 0, twoRows ? i % 2 : i);
  }
}

QList<QToolButton*> EntityMap::FilterBar::decisionSegments() const {
  QList<QToolButton*> out;
  for (auto* b : segments_->buttons()) out << static_cast<QToolButton*>(b);
  // Sorted by id, since placeSegments derives a segment's row and column from its place in this
  // list. The cast above holds because the constructor puts nothing but tool buttons in the group.
  std::sort(out.begin(), out.end(), [this](auto* a, auto* b) { return segments_->id(a) < segments_->id(b); });
  return out;
}

std::vector<detect::PIICategory> EntityMap::FilterBar::presentCategories() const {
  std::vector<detect::PIICategory> present;
  for (const auto& e : model_.entities()) {
    if (std::find(present.begin(), present.end(), e.category) == present.end()) present.push_back(e.category);
  }
  // Ordinary string order of the shown names (code points, case-sensitive), not a collation.
  std::stable_sort(present.begin(), present.end(), [](auto a, auto b) {
    // Compared as UTF-32 because QString's own order goes by UTF-16 units, which puts characters
    // beyond U+FFFF before some that lie below it.
    return batch::categoryName(a).toStdU32String() < batch::categoryName(b).toStdU32String();
  });
  return present;
}

void EntityMap::FilterBar::setShown(int shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  refresh();
}

void EntityMap::FilterBar::refresh() {
  const auto& f = model_.filter();
  // Looks the button up by the decision's numeric value, while the ids are positions in
  // allDecisions, so the enumerators and that array must keep the same order.
  if (auto* current = segments_->button(static_cast<int>(f.decision))) current->setChecked(true);

  filling_ = true;
  {
    // Clearing and refilling moves the picker's current index; with its signals blocked nobody
    // takes that for a choice. filling_ guards the handler in the same way.
    const QSignalBlocker block(category_);
    category_->clear();
    category_->addItem(tr("Every category"));
    category_->insertSeparator(1);
    for (const auto c : presentCategories()) {
      category_->addItem(batch::categoryName(c), batch::qs(std::string(detect::rawValue(c))));
    }
    // Row 0 is "Every category" and row 1 the separator, so categories start at row 2. findData
    // gives -1 for a category that no value has now, and the picker then shows row 0; the model's
    // filter is not changed here.
    const int at = f.category ? category_->findData(batch::qs(std::string(detect::rawValue(*f.category)))) : 0;
    category_->setCurrentIndex(std::max(0, at));
  }
  filling_ = false;

  // Stays null without a document limit, and also when the limiting id matches no document in the
  // batch; the limit button is hidden in both cases.
  const kit::BatchDocument* limited = nullptr;
  if (f.documentID) {
    for (const auto& d : model_.documents()) {
      if (d.id == *f.documentID) {
        limited = &d;
        break;
      }
    }
  }
  limit_->setVisible(limited != nullptr);
  if (limited) {
    const QString name = batch::qs(limited->name);
    limit_->setText(limit_->fontMetrics().elidedText(name, Qt::ElideMiddle, kLimitWidth));
    limit_->setIcon(BatchSymbols::icon(QStringLiteral("xmark.circle.fill"), batch::tone(DesignSystem::inkTertiary())));
    // The button's text may be shortened, so the full name goes here for assistive technologies.
    limit_->setAccessibleName(tr("Only values in %1").arg(name));
  }

  // Any departure from a default filter shows the count. The plural follows the total, not the
  // listed number: 1 listed out of 12 reads "1 of 12 values".
  const bool filtered = f != kit::EntityFilter{};
  count_->setVisible(filtered);
  count_->setText(Plural::format(tr("{0} of {1, plural, one {# value} other {# values}}"),
                                 {static_cast<long long>(shown_), static_cast<long long>(model_.entities().size())}));
  row_->fit();
}

}  // namespace calverin::app
