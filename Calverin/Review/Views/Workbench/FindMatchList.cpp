/*
 * Shows the find matches as painted rows and turns clicks, keys and accessibility actions into
 * calls on ReviewModel. The list model keeps an id and two flags per row and looks the match
 * itself up on demand, so a row whose id no longer fits gives nothing until sync() has run. The
 * delegate measures and paints with the same wrapping routine, whose line count sets the row
 * height. Changes made in ReviewModel come back through sync() and followCursor(), where
 * following_ stops the selection from asking for the same match again.
 */
#include "Review/Views/Workbench/FindMatchList.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "Common/Views/Design/DesignSystem.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Workbench/FindTabText.h"
#include "Review/Views/Commands/MenuFill.h"

namespace calverin::app {

namespace {

constexpr int kInsetX = 12, kInsetY = 4, kGap = 8, kCheck = 16, kMark = 14;

}  // namespace

// ---- List model

FindMatchListModel::FindMatchListModel(ReviewModel& model, QObject* parent)
    : QAbstractListModel(parent), model_(model) {
  for (const auto& m : model_.matches()) rows_.push_back({m.id, m.covered, m.included});
}

int FindMatchListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The row number doubles as the position in the model's matches, and the id check covers the time
// between a change there and the next sync(). With rows A, B, C and matches now A, C, row 0 still
// gives A, while rows 1 and 2 give null. The pointer leads into the model's own container, so do
// not keep it across a call that may change the matches.
const Match* FindMatchListModel::matchAt(int row) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
  const auto& now = model_.matches();
  const auto at = static_cast<std::size_t>(row);
  if (at >= now.size() || now[at].id != rows_[at].id) return nullptr;
  return &now[at];
}

// A row without a live match answers with an empty value for each role. Flags are read from the
// match itself; the copies in rows_ serve sync() alone.
QVariant FindMatchListModel::data(const QModelIndex& index, int role) const {
  const Match* m = index.isValid() ? matchAt(index.row()) : nullptr;
  if (!m) return {};
  // The context is made only for the roles that show it: painting asks for flags far more often.
  const auto parts = [&] { return FindTabText::snippet(*m); };
  switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
      const auto p = parts();
      return FindTabText::pageLabel(*m) + QLatin1Char(' ') + p.before + p.text + p.after;
    }
    case Qt::AccessibleDescriptionRole:
      return FindTabText::accessibleValue(*m) + QStringLiteral(". ") + FindTabText::accessibleHint();
    case Qt::ToolTipRole:
      return m->covered ? FindMatchListModel::tr("Already covered") : QVariant();
    case Qt::CheckStateRole:
      return m->included ? Qt::Checked : Qt::Unchecked;
    case PageRole:
      return FindTabText::pageLabel(*m);
    case BeforeRole:
      return parts().before;
    case TextRole:
      return parts().text;
    case AfterRole:
      return parts().after;
    case CoveredRole:
      return m->covered;
    case IncludedRole:
      return m->included;
    default:
      return {};
  }
}

Qt::ItemFlags FindMatchListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (const Match* m = matchAt(index.row()); m && !m->covered) f |= Qt::ItemIsUserCheckable;
  return f;
}

// Writes to ReviewModel and leaves rows_ as it is, so the old copies let sync() see the difference
// and emit dataChanged. A partly checked value counts as unticked.
bool FindMatchListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const Match* m = index.isValid() ? matchAt(index.row()) : nullptr;
  if (!m || role != Qt::CheckStateRole || m->covered) return false;
  model_.setMatch(m->id, value.toInt() == Qt::Checked);  // the model's change comes back through sync
  return true;
}

// Ids are compared by position, so an added, removed or moved match takes the reset path. With
// equal ids, dataChanged goes out for the rows that differ: if only B's tick flips in A, B, it is
// emitted once, for row 1, and the selection that a reset would clear is kept.
void FindMatchListModel::sync() {
  const auto& now = model_.matches();
  const bool sameRows =
      now.size() == rows_.size() &&
      std::equal(now.begin(), now.end(), rows_.begin(), [](const Match& a, const Shown& b) { return a.id == b.id; });
  if (!sameRows) {
    beginResetModel();
    rows_.clear();
    rows_.reserve(now.size());
    for (const auto& m : now) rows_.push_back({m.id, m.covered, m.included});
    // Raised before endResetModel, whose listeners may already ask for the generation and must see
    // the new count.
    ++generation_;
    endResetModel();
    return;
  }
  // Texts of a match never change under the same id: only its flags are compared.
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i].covered == rows_[i].covered && now[i].included == rows_[i].included) continue;
    rows_[i] = {now[i].id, now[i].covered, now[i].included};
    const auto at = index(static_cast<int>(i));
    emit dataChanged(at, at);
  }
}

// ---- Row painting

FindMatchDelegate::FindMatchDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

int FindMatchDelegate::pageWidth() const { return FindTabText::pageLabelMinimumWidth(DesignSystem::textSizeStep()); }

namespace {
// The first line of a row's context, where the tick box, the page and the checkmark sit.
QRect firstLineOf(const QRect& row) {
  const QFontMetrics callout(DesignSystem::font(DesignSystem::calloutFont()));
  // With the row's top at 100 and a callout height of 18, the line starts at 106 and is 18 tall. A
  // smaller font still gets 16, so the tick box fits.
  return {row.left(), row.top() + kInsetY + 2, row.width(), std::max(kCheck, callout.height())};
}
}  // namespace

// Shared by paint and the view's hit test, so a click lands on the box as drawn.
QRect FindMatchDelegate::checkRect(const QRect& row) {
  const QRect line = firstLineOf(row);
  return {row.left() + kInsetX, line.center().y() - kCheck / 2, kCheck, kCheck};
}

// Greedy wrap: tokens are placed one after another, with x as the pen position on the current
// line. Neighbours of equal strength on one line merge into one piece, so a piece can be drawn in
// one call with one font. The runs "see ", strong "Ann" and " here" give the tokens "see", " ",
// "Ann" and " here", and on one wide line the three pieces "see ", "Ann" and " here".
std::vector<FindMatchDelegate::Piece> FindMatchDelegate::wrapContext(const std::vector<Run>& runs, int width,
                                                                     const QFontMetrics& regular,
                                                                     const QFontMetrics& strong) {
  std::vector<Piece> out;
  if (width <= 0) return out;
  // Words keep the space before them, so a break at a space drops nothing but that space.
  struct Token {
    QString text;
    bool strong;
  };
  std::vector<Token> tokens;
  for (const auto& run : runs) {
    qsizetype at = 0;
    while (at < run.text.size()) {
      // The search starts one past the token's first character, so a leading space is not taken as
      // its end and each pass moves forward.
      qsizetype end = run.text.indexOf(QLatin1Char(' '), at + 1);
      if (end < 0) end = run.text.size();
      tokens.push_back({run.text.mid(at, end - at), run.strong});
      at = end;
    }
  }
  const auto advance = [&](const QString& text, bool isStrong) {
    return (isStrong ? strong : regular).horizontalAdvance(text);
  };
  int line = 0, x = 0;
  const auto place = [&](const QString& text, bool isStrong) {
    if (!out.empty() && out.back().line == line && out.back().strong == isStrong)
      out.back().text += text;
    else
      out.push_back({line, x, text, isStrong});
    x += advance(text, isStrong);
  };
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    QString text = tokens[k].text;
    const bool isStrong = tokens[k].strong;
    if (x == 0) {
      // A line never starts with the space a break left behind.
      while (text.startsWith(QLatin1Char(' '))) text.remove(0, 1);
      if (text.isEmpty()) continue;
    }
    if (x + advance(text, isStrong) <= width) {
      place(text, isStrong);
      continue;
    }
    const bool lastLine = line + 1 >= maxContextLines;
    if (x > 0 && !lastLine) {
      ++line;
      x = 0;
      // The loop's ++k undoes this, so the same token is read again, now at x == 0, where its
      // leading space is dropped. Since x was above 0, an earlier token was placed and k is at
      // least 1.
      --k;  // the word starts the next line
      continue;
    }
    // The last line, or one word wider than a line: cut it, mark the cut and stop on the last line.
    QString rest = text;
    // The joined rest begins with text that does not fit, so the line ends in the elision mark.
    // Adding stops at 512 characters, which keeps a very long context from being measured whole;
    // the later words take the strength of the first one.
    if (lastLine)
      for (std::size_t r = k + 1; r < tokens.size() && rest.size() < 512; ++r) rest += tokens[r].text;
    const QString cut = (isStrong ? strong : regular).elidedText(rest, Qt::ElideRight, width - x);
    if (!cut.isEmpty()) place(cut, isStrong);
    if (lastLine) break;
    // A word too wide for an earlier line is cut there, and the next word starts the line below.
    ++line;
    x = 0;
  }
  return out;
}

// Measured from the row's left edge: the page label starts at 12 + 16 + 8 = 36, and a label 50
// wide over a minimum of 40 puts the context at 36 + 50 + 8 = 94. The minimum lines up rows with
// short labels; a longer label shifts its own row only.
int FindMatchDelegate::contextLeft(const QModelIndex& index) const {
  const QFontMetrics mono(DesignSystem::font(DesignSystem::monoSubheadlineFont()));
  const int page = kInsetX + kCheck + kGap;
  return page + std::max(pageWidth(), mono.horizontalAdvance(index.data(FindMatchListModel::PageRole).toString())) +
         kGap;
}

namespace {

std::vector<FindMatchDelegate::Run> contextRuns(const QModelIndex& index) {
  return {{index.data(FindMatchListModel::BeforeRole).toString(), false},
          {index.data(FindMatchListModel::TextRole).toString(), true},
          {index.data(FindMatchListModel::AfterRole).toString(), false}};
}

QFont boldOf(QFont font) {
  font.setBold(true);
  return font;
}

}  // namespace

// A covered row also gives up the checkmark's column: at 300 wide with the context starting at 94,
// the text gets 300 - 12 - 22 - 94 = 172. The count is taken from the last piece, and a context
// without pieces still takes one line.
int FindMatchDelegate::contextLines(const QModelIndex& index, int rowWidth) const {
  const QFont callout = DesignSystem::font(DesignSystem::calloutFont());
  const bool covered = index.data(FindMatchListModel::CoveredRole).toBool();
  const int width = rowWidth - kInsetX - (covered ? kMark + kGap : 0) - contextLeft(index);
  const auto pieces = wrapContext(contextRuns(index), width, QFontMetrics(callout), QFontMetrics(boldOf(callout)));
  return pieces.empty() ? 1 : pieces.back().line + 1;
}

// The extra 4 is the 2 pixels firstLineOf adds above the text, given below it as well. With a
// callout height of 17 and two lines the row is 17 + 17 + 8 + 4 = 46 tall. Without a known width
// it counts as one line.
QSize FindMatchDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QFontMetrics callout(DesignSystem::font(DesignSystem::calloutFont()));
  int rowWidth = option.rect.width();
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) rowWidth = view->viewport()->width();
  const int lines = rowWidth > 0 ? contextLines(index, rowWidth) : 1;
  return {200, std::max(kCheck, callout.height()) + (lines - 1) * callout.height() + 2 * kInsetY + 4};
}

void FindMatchDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  const QRect row = option.rect;
  const bool selected = option.state & QStyle::State_Selected;
  if (selected) painter->fillRect(row, option.palette.brush(QPalette::Highlight));
  const bool covered = index.data(FindMatchListModel::CoveredRole).toBool();
  const bool included = index.data(FindMatchListModel::IncludedRole).toBool();
  const QFont callout = DesignSystem::font(DesignSystem::calloutFont());
  const QFont bold = boldOf(callout);
  const QFontMetrics calloutMetrics(callout);
  // Every item sits on the first line of the context, as the row is read.
  const QRect firstLine = firstLineOf(row);

  QStyleOptionButton box;
  box.rect = checkRect(row);
  // A covered row's box keeps its tick state but is drawn disabled, as setData refuses to change
  // it.
  box.state =
      (included ? QStyle::State_On : QStyle::State_Off) | (covered ? QStyle::State_None : QStyle::State_Enabled);
  box.palette = option.palette;
  const QWidget* widget = option.widget;
  (widget ? widget->style() : QApplication::style())
      ->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);

  const QColor ink =
      selected ? option.palette.color(QPalette::HighlightedText) : DesignSystem::resolve(DesignSystem::ink());
  const QColor secondary = selected ? ink : DesignSystem::resolve(DesignSystem::inkSecondary());
  const QColor tertiary = selected ? ink : DesignSystem::resolve(DesignSystem::inkTertiary());
  const QFont mono = DesignSystem::font(DesignSystem::monoSubheadlineFont());
  painter->setFont(mono);
  painter->setPen(tertiary);
  const int pageX = box.rect.right() + kGap;
  painter->drawText(QRect(pageX, firstLine.top(), pageWidth() + 200, firstLine.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, index.data(FindMatchListModel::PageRole).toString());

  const int left = row.left() + contextLeft(index);
  const int right = row.right() - kInsetX - (covered ? kMark + kGap : 0);
  // Drawn as text, never as markup: document words are shown literally.
  const auto pieces = wrapContext(contextRuns(index), right - left, calloutMetrics, QFontMetrics(bold));
  for (const auto& piece : pieces) {
    painter->setFont(piece.strong ? bold : callout);
    painter->setPen(piece.strong ? ink : secondary);
    // Lines step by the callout height, as in sizeHint. With a height of 14 the first line is 16
    // tall, so its text starts 1 pixel down and the second line's at 15.
    const int top =
        firstLine.top() + (firstLine.height() - calloutMetrics.height()) / 2 + piece.line * calloutMetrics.height();
    painter->drawText(QRect(left + piece.x, top, right - left - piece.x + 1, calloutMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece.text);
  }
  if (covered) {
    // A checkmark: the match lies under redactions already.
    QPen pen(tertiary, 1.6);
    painter->setPen(pen);
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF o(row.right() - kInsetX - kMark, firstLine.center().y() - kMark / 2.0);
    painter->drawPolyline(QPolygonF{o + QPointF(2, 7), o + QPointF(5.5, 11), o + QPointF(12, 3)});
  }
  if (option.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    focus.rect = row.adjusted(1, 1, -1, -1);
    focus.palette = option.palette;
    (widget ? widget->style() : QApplication::style())
        ->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
  painter->restore();
}

// ---- View

FindMatchView::FindMatchView(ReviewModel& model, FindMatchListModel* list, QWidget* parent)
    : QListView(parent), model_(model), list_(list) {
  installAccessibleRows();
  setObjectName(QStringLiteral("findMatches"));
  setAccessibleName(tr("Matches"));
  setModel(list_);
  setItemDelegate(new FindMatchDelegate(this));
  // Rows are one or two lines tall by their context, laid out again when the width changes; a long
  // list is laid out in slices between events.
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);
  setLayoutMode(QListView::Batched);
  setBatchSize(200);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const auto index = indexAt(at);
    if (index.isValid()) openRowMenu(index.row(), viewport()->mapToGlobal(at));
  });
  // Connected after setModel, so the view's own reset handling, which clears the current row, runs
  // first and the row chosen by followCursor stays.
  connect(list_, &QAbstractItemModel::modelReset, this, &FindMatchView::followCursor);
}

// The cursor can move while the list still has its old rows. A position beyond them is skipped
// here and picked up again by the reset that sync() brings.
void FindMatchView::followCursor() {
  const int row = static_cast<int>(model_.matchCursor());
  if (row < 0 || row >= list_->rowCount()) return;
  // setCurrentIndex calls currentChanged before it returns, and this flag keeps that from calling
  // showMatch for the match that is already the model's current one.
  following_ = true;
  const auto index = list_->index(row);
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  following_ = false;
  // Scrolled on the next turn, once the rows are laid out.
  QPointer<FindMatchView> self(this);
  QTimer::singleShot(0, this, [self, row] {
    if (self && row < self->list_->rowCount())
      self->scrollTo(self->list_->index(row), QAbstractItemView::EnsureVisible);
  });
}

void FindMatchView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  // Reached by arrow keys and by clicks on another row; the row number is passed on as the match's
  // position.
  if (!following_ && current.isValid()) model_.showMatch(current.row());
}

// Serves mouse and keyboard alike. exec runs its own event loop, in which the matches may change,
// so m is not read after it.
void FindMatchView::openRowMenu(int row, const QPoint& at) {
  const Match* m = list_->matchAt(row);
  if (!m) return;
  QMenu menu(this);
  fillMenu(menu, FindTabText::rowMenu(model_, *m));
  menu.exec(at);
}

QStringList FindMatchView::rowActionNames(int row) const {
  const Match* m = list_->matchAt(row);
  if (!m) return {};
  return {QAccessibleActionInterface::pressAction(), FindTabText::rowActionName(*m)};
}

void FindMatchView::doRowAction(int row, const QString& name) {
  const Match* m = list_->matchAt(row);
  if (!m) return;
  if (name == QAccessibleActionInterface::pressAction()) {
    model_.showMatch(row);
  } else if (name == FindTabText::rowActionName(*m)) {
    const Match match = *m;  // flipping may refill the rows
    FindTabText::flipTick(model_, match);
  }
}

// Space and the menu keys need a current row; without one they go to QListView like other keys.
// Space is consumed even when the row has no live match, so the base class does not act on it.
void FindMatchView::keyPressEvent(QKeyEvent* event) {
  const int row = currentIndex().isValid() ? currentIndex().row() : -1;
  const bool menuKey =
      event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
  if (row >= 0 && event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
    if (const Match* m = list_->matchAt(row)) FindTabText::flipTick(model_, *m);
    event->accept();
    return;
  }
  if (row >= 0 && menuKey) {
    openRowMenu(row, viewport()->mapToGlobal(visualRect(currentIndex()).center()));
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void FindMatchView::mousePressEvent(QMouseEvent* event) {
  const auto index = indexAt(event->position().toPoint());
  // The click area reaches 4 pixels beyond the box on each side, 24 by 24 around a box of 16.
  // Returning before the base call leaves the current row alone, so ticking does not call
  // showMatch.
  if (index.isValid() && event->button() == Qt::LeftButton &&
      FindMatchDelegate::checkRect(visualRect(index)).adjusted(-4, -4, 4, 4).contains(event->position().toPoint())) {
    if (const Match* m = list_->matchAt(index.row())) FindTabText::flipTick(model_, *m);
    event->accept();
    return;
  }
  // Kept from before the base call, which moves the current index. A press on another row shows
  // its match through currentChanged, which stays silent when the row is the same.
  const QModelIndex before = currentIndex();
  QListView::mousePressEvent(event);
  // A click on the row that was already current shows it again.
  if (index.isValid() && event->button() == Qt::LeftButton && index == before) model_.showMatch(index.row());
}

QString FindMatchView::rowValue(int row) const {
  const Match* m = list_->matchAt(row);
  return m ? FindTabText::accessibleValue(*m) : QString();
}

}  // namespace calverin::app
