/*
 * Shows the find matches as a tickable list and passes ticks and selections on to the review
 * model. The list model reads from its own copy of the matches, rows_, so a tick goes to
 * ReviewModel first and reaches the row only when sync() copies the change back. The delegate
 * paints a row from the custom roles that data() answers. In the view, following_ tells a cursor
 * move that came from the model from one the person made, so that the two do not answer each
 * other.
 */
#include "Workbench/FindMatchList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "Commands/MenuFill.h"
#include "Design/DesignSystem.h"
#include "Models/ReviewModel.h"
#include "Models/Workbench/FindTabText.h"

namespace calverin::app {

namespace {

constexpr int kInsetX = 12, kInsetY = 4, kGap = 8, kCheck = 16, kMark = 14;

}  // namespace

// ---- List model

FindMatchListModel::FindMatchListModel(ReviewModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model), rows_(model.matches()) {}

// A valid parent is itself a row, and rows of a flat list have no children.
int FindMatchListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The pointer leads into rows_, so it holds only until sync() next replaces the rows. A row out of
// range gives null, which the callers test for.
const Match* FindMatchListModel::matchAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(row)];
}

QVariant FindMatchListModel::data(const QModelIndex& index, int role) const {
  const Match* m = index.isValid() ? matchAt(index.row()) : nullptr;
  if (!m) return {};
  const auto parts = FindTabText::snippet(*m);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
      // The whole snippet is given here, while paint() may cut it with an ellipsis.
      return FindTabText::pageLabel(*m) + QLatin1Char(' ') + parts.before + parts.text + parts.after;
    case Qt::AccessibleDescriptionRole:
      return FindTabText::accessibleValue(*m) + QStringLiteral(". ") + FindTabText::accessibleHint();
    case Qt::ToolTipRole: return m->covered ? FindMatchListModel::tr("Already covered") : QVariant();
    case Qt::CheckStateRole: return m->included ? Qt::Checked : Qt::Unchecked;
    case PageRole: return FindTabText::pageLabel(*m);
    case BeforeRole: return parts.before;
    case TextRole: return parts.text;
    case AfterRole: return parts.after;
    case CoveredRole: return m->covered;
    case IncludedRole: return m->included;
    default: return {};
  }
}

Qt::ItemFlags FindMatchListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // A covered match is not checkable, in step with setData(), which refuses its tick.
  if (const Match* m = matchAt(index.row()); m && !m->covered) f |= Qt::ItemIsUserCheckable;
  return f;
}

bool FindMatchListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const Match* m = index.isValid() ? matchAt(index.row()) : nullptr;
  if (!m || role != Qt::CheckStateRole || m->covered) return false;
  model_.setMatch(m->id, value.toInt() == Qt::Checked);  // the model's change comes back through sync
  return true;
}

void FindMatchListModel::sync() {
  const auto& now = model_.matches();
  // Rows count as the same only with equal ids in equal order: 1, 2, 3 against 1, 3, 2 leads to a
  // reset. The sizes are compared first because this form of std::equal would read past the end of
  // a shorter rows_.
  const bool sameRows = now.size() == rows_.size() &&
                        std::equal(now.begin(), now.end(), rows_.begin(), [](const Match& a, const Match& b) { return a.id == b.id; });
  if (!sameRows) {
    // A reset clears the view's selection and current row; followCursor() sets them again from the
    // model's cursor.
    beginResetModel();
    rows_ = now;
    endResetModel();
    return;
  }
  // With the same ids in the same places, only rows that differ are announced, so the view keeps
  // its selection and scroll position.
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] == rows_[i]) continue;
    rows_[i] = now[i];
    const auto at = index(static_cast<int>(i));
    emit dataChanged(at, at);
  }
}

// ---- Row painting

FindMatchDelegate::FindMatchDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int FindMatchDelegate::pageWidth() const { return FindTabText::pageLabelMinimumWidth(DesignSystem::textSizeStep()); }

// Shared with mousePressEvent(), so the place that takes a click follows the box that is drawn. A
// row at 0, 0 with a height of 24 has its centre at y = 11, which puts the box at x = 12, y = 3.
QRect FindMatchDelegate::checkRect(const QRect& row) {
  return {row.left() + kInsetX, row.center().y() - kCheck / 2, kCheck, kCheck};
}

// The larger of box and text line, plus 2 * 4 + 4 = 12: a line of 20 gives 32, a line of 14 gives
// 16 + 12 = 28. Neither the option nor the index is read, so rows are equally high, which
// setUniformItemSizes(true) relies on.
QSize FindMatchDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  const QFontMetrics callout(DesignSystem::font(DesignSystem::calloutFont()));
  return {200, std::max(kCheck, callout.height()) + 2 * kInsetY + 4};
}

void FindMatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The painter is shared with the other rows; without the matching restore() this row's font, pen
  // and antialiasing would carry over to them.
  painter->save();
  const QRect row = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  if (selected) painter->fillRect(row, option.palette.brush(QPalette::Highlight));
  const bool covered = index.data(FindMatchListModel::CoveredRole).toBool();
  const bool included = index.data(FindMatchListModel::IncludedRole).toBool();

  QStyleOptionButton box;
  box.rect = checkRect(row);
  box.state = (included ? QStyle::State_On : QStyle::State_Off) | (covered ? QStyle::State_None : QStyle::State_Enabled);
  box.palette = option.palette;
  const QWidget* widget = option.widget;
  (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);

  const QColor ink = selected ? option.palette.color(QPalette::HighlightedText) : DesignSystem::resolve(DesignSystem::ink());
  const QColor secondary = selected ? ink : DesignSystem::resolve(DesignSystem::inkSecondary());
  const QColor tertiary = selected ? ink : DesignSystem::resolve(DesignSystem::inkTertiary());
  int x = box.rect.right() + kGap;
  const QFont mono = DesignSystem::font(DesignSystem::monoSubheadlineFont());
  painter->setFont(mono);
  painter->setPen(tertiary);
  const QRect pageRect(x, row.top(), pageWidth(), row.height());
  painter->drawText(pageRect, Qt::AlignLeft | Qt::AlignVCenter, index.data(FindMatchListModel::PageRole).toString());
  // A label wider than the column moves the snippet further right. With x = 35 and a column of 40,
  // pageRect ends at 74: a label of 30 starts the snippet at 74 + 8 = 82, one of 50 at 85 + 8 =
  // 93.
  x = std::max(pageRect.right(), x + QFontMetrics(mono).horizontalAdvance(index.data(FindMatchListModel::PageRole).toString())) + kGap;

  // Only covered rows give up the 14 + 8 pixels for the checkmark.
  const int right = row.right() - kInsetX - (covered ? kMark + kGap : 0);
  QFont callout = DesignSystem::font(DesignSystem::calloutFont());
  QFont bold = callout;
  bold.setBold(true);
  // Drawn as text, never as markup: document words are shown literally.
  const std::array<std::pair<QString, bool>, 3> runs{{{index.data(FindMatchListModel::BeforeRole).toString(), false},
                                                      {index.data(FindMatchListModel::TextRole).toString(), true},
                                                      {index.data(FindMatchListModel::AfterRole).toString(), false}}};
  // The three runs share one advancing x, and each is cut to the room the earlier ones left. A run
  // that would begin at or past the right edge is skipped, so the width given to elidedText()
  // stays positive.
  for (const auto& [text, strong] : runs) {
    if (text.isEmpty() || x >= right) continue;
    const QFont& font = strong ? bold : callout;
    const QFontMetrics metrics(font);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, right - x);
    painter->setFont(font);
    painter->setPen(strong ? ink : secondary);
    painter->drawText(QRect(x, row.top(), right - x, row.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      shown);
    // Measured on the shortened text in the run's own font, since bold letters are wider.
    x += metrics.horizontalAdvance(shown);
  }
  if (covered) {
    // A checkmark: the match lies under redactions already.
    QPen pen(tertiary, 1.6);
    painter->setPen(pen);
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF o(row.right() - kInsetX - kMark, row.center().y() - kMark / 2.0);
    painter->drawPolyline(QPolygonF{o + QPointF(2, 7), o + QPointF(5.5, 11), o + QPointF(12, 3)});
  }
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.rect = row.adjusted(1, 1, -1, -1);
    focus.palette = option.palette;
    (widget ? widget->style() : QApplication::style())->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
  painter->restore();
}

// ---- View

FindMatchView::FindMatchView(ReviewModel& model, FindMatchListModel* list, QWidget* parent)
    : QListView(parent), model_(model), list_(list) {
  setObjectName(QStringLiteral("findMatches"));
  setAccessibleName(tr("Matches"));
  setModel(list_);
  // The view is the delegate's parent because setItemDelegate() does not take ownership.
  setItemDelegate(new FindMatchDelegate(this));
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const auto index = indexAt(at);
    if (index.isValid()) openRowMenu(index.row(), viewport()->mapToGlobal(at));
  });
  // Connected after setModel(), which connects the view's own reset slot. Qt calls slots in the
  // order of connection, so the new current row is set once the old one has been cleared.
  connect(list_, &QAbstractItemModel::modelReset, this, &FindMatchView::followCursor);
}

void FindMatchView::followCursor() {
  const int row = static_cast<int>(model_.matchCursor());
  if (row < 0 || row >= list_->rowCount()) return;
  // setCurrentIndex() calls currentChanged() before it returns; without the flag that would ask
  // the model to show the match it has just moved to.
  following_ = true;
  const auto index = list_->index(row);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  following_ = false;
  // Scrolled on the next turn, once the rows are laid out.
  QPointer<FindMatchView> self(this);
  // The row is tested again because the list may have become shorter before the timer fires.
  QTimer::singleShot(0, this, [self, row] {
    if (self && row < self->list_->rowCount()) self->scrollTo(self->list_->index(row), QAbstractItemView::EnsureVisible);
  });
}

void FindMatchView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  if (!following_ && current.isValid()) model_.showMatch(current.row());
}

void FindMatchView::openRowMenu(int row, const QPoint& at) {
  const Match* m = list_->matchAt(row);
  if (!m) return;
  QMenu menu(this);
  fillMenu(menu, FindTabText::rowMenu(model_, *m));
  menu.exec(at);
}

void FindMatchView::keyPressEvent(QKeyEvent* event) {
  const int row = currentIndex().isValid() ? currentIndex().row() : -1;
  const bool menuKey = event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
  if (row >= 0 && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    if (const Match* m = list_->matchAt(row)) FindTabText::flipTick(model_, *m);
    event->accept();
    return;
  }
  if (row >= 0 && menuKey) {
    // A menu opened by key has no mouse position, so it opens at the middle of the row.
    openRowMenu(row, viewport()->mapToGlobal(visualRect(currentIndex()).center()));
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void FindMatchView::mousePressEvent(QMouseEvent* event) {
  const auto index = indexAt(event->position().toPoint());
  // The box of 16 takes clicks 4 pixels beyond each side, an area of 24 by 24. Returning before
  // the base class sees the press flips the tick without moving the current row.
  if (index.isValid() && event->button() == Qt::LeftButton &&
      FindMatchDelegate::checkRect(visualRect(index)).adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
    if (const Match* m = list_->matchAt(index.row())) FindTabText::flipTick(model_, *m);
    event->accept();
    return;
  }
  // Taken before the base class moves it. On a new row currentChanged() has already called
  // showMatch() and the comparison below is false, so the match is shown once.
  const QModelIndex before = currentIndex();
  QListView::mousePressEvent(event);
  // A click on the row that was already current shows it again.
  if (index.isValid() && event->button() == Qt::LeftButton && index == before) model_.showMatch(index.row());
}

}  // namespace calverin::app
