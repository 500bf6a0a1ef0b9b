/*
 * Draws and drives the list of values and drawn areas: a decision square, a model of rows, a
 * delegate that paints them and a view with menus and keys. The list model owns the rows and
 * either swaps them all or updates them in place. The delegate paints each row without child
 * widgets, and its geometry() serves both painting and clicks, so a click hits what is drawn.
 * Clicks, menus and keys change the review model, not the rows; new rows come in through setRows()
 * or syncRows().
 */
#include "Review/Views/Workbench/ValueRow.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <unordered_map>

#include "Common/Views/Design/DesignSystem.h"
#include "Profiles/Model/ReasonCodeStore.h"
#include "Review/Model/Commands/CategoryMenu.h"
#include "Review/Model/Commands/MarkMenu.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Workbench/ValueMenu.h"
#include "Review/Views/Commands/MenuFill.h"

namespace calverin::app {

// ---- The square

void paintDecisionSquare(QPainter& p, const QRectF& r, Decision decision, bool mixed) {
  p.save();
  // The shapes are upright rectangles, so smoothing is off and their edges stay sharp.
  p.setRenderHint(QPainter::Antialiasing, false);
  const QColor mark = DesignSystem::resolve(DesignSystem::markIdentified());
  const QColor ink = DesignSystem::resolve(DesignSystem::ink());
  const QColor secondary = DesignSystem::resolve(DesignSystem::inkSecondary());
  if (decision == Decision::undecided) {
    QColor tint = mark;
    tint.setAlphaF(0.14f);
    p.fillRect(r, tint);
  }
  if (decision == Decision::approved) p.fillRect(r, ink);
  // mixed matters only while undecided: the left half is filled with ink over the tint. For the
  // other decisions it changes nothing.
  if (decision == Decision::undecided && mixed) p.fillRect(QRectF(r.left(), r.top(), r.width() / 2, r.height()), ink);
  if (decision != Decision::rejected) {
    // Drawn inside the edge.
    const double width = decision == Decision::undecided ? 1.5 : 1.0;
    // A miter join keeps the corners square, and the pen is thicker for an undecided square, which
    // also takes the mark's colour.
    QPen pen(decision == Decision::undecided ? mark : secondary, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The pen is centred on its path, so the rectangle shrinks by half the width: 0.75 on each
    // side for a width of 1.5.
    p.drawRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2));
  }
  // A rejected square has neither frame nor fill, only a 2 pixel bar at its foot: with a side of
  // 14 it covers 12 to 14.
  if (decision == Decision::rejected) p.fillRect(QRectF(r.left(), r.bottom() - 2, r.width(), 2), secondary);
  p.restore();
}

DecisionSquare::DecisionSquare(Decision decision, bool mixed, QWidget* parent)
    : QWidget(parent), decision_(decision), mixed_(mixed) {
  setObjectName(QStringLiteral("decisionSquare"));
  // The side is read once, for the text size step at construction.
  const int side = ValueRows::squareSide(DesignSystem::textSizeStep());
  setFixedSize(side, side);
  // The row's texts carry the meaning.
  setAccessibleName(QString());
  fade_ = new QVariantAnimation(this);
  // The animated value is only the progress of the fade from 0 to 1; paintEvent() turns it into
  // two opacities.
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  fade_->setDuration(DesignSystem::easeFast().milliseconds());
  fade_->setEasingCurve(DesignSystem::easeFast().curve());
  connect(fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void DecisionSquare::setDecision(Decision decision, bool mixed) {
  // Setting the same look again must not start a fade, as the old and the new square would be the
  // same.
  if (decision == decision_ && mixed == mixed_) return;
  from_ = decision_;
  fromMixed_ = mixed_;
  decision_ = decision;
  mixed_ = mixed;
  // Stopping first lets a change in the middle of a fade start again from 0. The fade then begins
  // from the look that was being faded to, not from the blend on screen. With reduced motion
  // nothing starts, animating() stays false and the new look is painted at once.
  fade_->stop();
  if (!DesignSystem::reduceMotion()) fade_->start();
  update();
}

bool DecisionSquare::animating() const { return fade_->state() == QAbstractAnimation::Running; }

QSize DecisionSquare::sizeHint() const { return size(); }

void DecisionSquare::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRectF r(QPointF(0, 0), QSizeF(size()));
  if (animating()) {
    const double t = fade_->currentValue().toDouble();
    // Both looks are painted over each other: at t = 0.25 the old one has opacity 0.75 and the new
    // one 0.25. paintDecisionSquare() saves and restores the painter, so the opacity set here
    // survives the call.
    p.setOpacity(1.0 - t);
    paintDecisionSquare(p, r, from_, fromMixed_);
    p.setOpacity(t);
  }
  paintDecisionSquare(p, r, decision_, mixed_);
}

// ---- The list model

ValueListModel::ValueListModel(QObject* parent) : QAbstractListModel(parent) {}

// Replaces every row with a model reset, which makes views drop their current row and selection.
// The generation number goes up only here, so an update in place by syncRows() leaves it as it
// was. The key lookup is emptied and filled again by the next rowOf().
void ValueListModel::setRows(std::vector<ValueRows::Row> rows) {
  beginResetModel();
  ++generation_;
  rows_ = std::move(rows);
  byKey_.clear();
  keyed_ = false;
  endResetModel();
}

// Takes a fresh set of rows but avoids the reset when the keys are the same in the same order, so
// the view keeps its selection and scroll position. Only rows whose look changed are replaced.
void ValueListModel::syncRows(std::vector<ValueRows::Row> rows) {
  // The sizes are compared first because std::equal reads as many old rows as there are new ones,
  // and would run past the end of a shorter list.
  const bool same = rows.size() == rows_.size() &&
                    std::equal(rows.begin(), rows.end(), rows_.begin(),
                               [](const ValueRows::Row& a, const ValueRows::Row& b) { return a.sameKey(b); });
  if (!same) return setRows(std::move(rows));
  // The changed rows are reported as one span: if rows 2 and 5 changed, the signal covers 2 to 5,
  // including the unchanged 3 and 4. When nothing changed, first stays -1 and no signal is sent.
  // The key lookup remains valid, as no key moved.
  int first = -1, last = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].sameLook(rows_[i])) continue;
    rows_[i] = std::move(rows[i]);
    if (first < 0) first = static_cast<int>(i);
    last = static_cast<int>(i);
  }
  if (first >= 0) emit dataChanged(index(first), index(last));
}

// Gives null outside the list, including for the row -1 of an invalid QModelIndex, so callers can
// pass index.row() as it is and test the result. The pointer refers into rows_ and must not be
// kept across setRows() or syncRows().
const ValueRows::Row* ValueListModel::row(int index) const {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(index)];
}

int ValueListModel::rowOf(const QString& key) const {
  // The lookup is built on the first question after a reset, so a reset nobody asks about costs
  // nothing. Later questions are answered from the map, and an unknown key gives -1.
  if (!keyed_) {
    byKey_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) byKey_.emplace(rows_[i].key(), static_cast<int>(i));
    keyed_ = true;
  }
  const auto it = byKey_.find(key);
  return it == byKey_.end() ? -1 : it->second;
}

// Searches from the top. The kind is tested before group() is read, so only value rows are asked
// for their group.
int ValueListModel::rowOfValue(const std::string& id) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].kind == ValueRows::Row::Kind::value && rows_[i].group().id == id) return static_cast<int>(i);
  return -1;
}

int ValueListModel::rowCount(const QModelIndex& parent) const {
  // A flat list: only the invisible root has children, and a valid parent has none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ValueListModel::data(const QModelIndex& index, int role) const {
  const ValueRows::Row* r = row(index.row());
  if (r == nullptr || index.column() != 0) return {};
  using Kind = ValueRows::Row::Kind;
  switch (role) {
    case Qt::DisplayRole:
      return r->title;
    case KindRole:
      return static_cast<int>(r->kind);
    case KeyRole:
      return r->key();
    case Qt::ToolTipRole:
      // The painted title may be shortened in the middle, so the tooltip carries it in full.
      return r->kind == Kind::value ? QVariant(r->title) : QVariant();
    case Qt::AccessibleTextRole:
      switch (r->kind) {
        case Kind::value:
          // The category title is looked up for the spoken texts; measuring and painting pass an
          // empty one, as they use only the square, the counts and the placeholder.
          return ValueRows::look(r->group(), CategoryMenu::title(r->group().category)).spokenLabel;
        case Kind::header:
        case Kind::areasHeader:
          return r->title + QStringLiteral(", ") + QString::number(r->count);
        case Kind::area:
          // An area titled "Box" with the caption "page 2" is spoken as "Box, page 2", and without
          // a caption as the title alone.
          return r->caption.isEmpty() ? r->title : r->title + QStringLiteral(", ") + r->caption;
      }
      return {};
    case Qt::AccessibleDescriptionRole:
      if (r->kind == Kind::value)
        return ValueRows::look(r->group(), CategoryMenu::title(r->group().category)).spokenValue;
      return {};
    default:
      return {};
  }
}

Qt::ItemFlags ValueListModel::flags(const QModelIndex& index) const {
  const ValueRows::Row* r = row(index.row());
  if (r == nullptr) return Qt::NoItemFlags;
  using Kind = ValueRows::Row::Kind;
  // Headers are not selectable; a drawn box is reached by the keyboard for its "Show".
  if (r->kind == Kind::header || r->kind == Kind::areasHeader) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- The painted row

ValueRowDelegate::ValueRowDelegate(ReviewModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {
  refreshStyle();
}

// Keeps the text size step and the fonts, so that measuring many rows does not fetch them each
// time. All measuring and painting uses these copies, so this has to run again after a change of
// text size, followed by a new layout.
void ValueRowDelegate::refreshStyle() {
  step_ = DesignSystem::textSizeStep();
  label_ = DesignSystem::font(DesignSystem::bodyMediumFont(), step_);
  mono_ = DesignSystem::font(DesignSystem::monoSubheadlineFont(), step_);
  callout_ = DesignSystem::font(DesignSystem::calloutFont(), step_);
  header_ = DesignSystem::font(DesignSystem::subheadlineSemiboldFont(), step_);
  body_ = DesignSystem::font(DesignSystem::bodyFont(), step_);
  // A small control below step 1, a regular one from it.
  segment_ = step_ < 1 ? callout_ : body_;
}

namespace {
constexpr double pad = 8;
constexpr double gap = 8;

// Unrounded widths, so that the sums in twoLines() and geometry() do not gather rounding errors.
double textWidth(const QFont& font, const QString& text) { return QFontMetricsF(font).horizontalAdvance(text); }
}  // namespace

// One line is as high as the tallest thing that can stand on it: the label, the switch or the
// square. The extra 4 is the same that geometry() adds to the switch's height.
double ValueRowDelegate::lineHeight() const {
  return std::max({QFontMetricsF(label_).height(), QFontMetricsF(segment_).height() + 4,
                   static_cast<double>(ValueRows::squareSide(step_))});
}

// Decides whether a row needs a second line at this width. Both sizeHint() and geometry() ask it,
// so the height reserved and the drawing agree as long as they pass the same width.
bool ValueRowDelegate::twoLines(const ValueRows::Row& row, double width) const {
  if (row.kind != ValueRows::Row::Kind::value || width <= 0) return false;
  // Asked for every row on each layout: only widths, no texts built here.
  const bool hybrid = model_.handling().mode == kit::HandlingMode::hybrid;
  // Without the switch a row 256 pixels wide or more stays on one line, and nothing needs
  // measuring.
  if (!hybrid && width >= 240 + 2 * pad) return false;
  const auto look = ValueRows::look(row.group(), QString());
  // The title counts for 120 at most, since it can be shortened. With a square of 14, a title of
  // 200 and a count of 30 this is 14 + 8 + 120 + 4 + 8 + 30 = 184: a row 190 wide offers 174 and
  // splits, one 210 wide offers 194 and does not.
  double needed = ValueRows::squareSide(step_) + gap + std::min(textWidth(label_, row.title), 120.0) + 4 + gap +
                  textWidth(callout_, look.count);
  if (hybrid && ValueRows::showsHandlingSwitch(model_, row.group()))
    needed += gap + textWidth(segment_, tr("Redact")) + textWidth(segment_, tr("Pseudonymise")) + 32;
  // The trailing parts go to a second line rather than squeeze the label to nothing.
  return needed > width - 2 * pad;
}

// Works out where each part of a row lies. paint() draws with it and editorEvent() tests clicks
// with it, so both must pass the same rectangle. Parts a row does not have stay null rectangles,
// which callers test for; a header has none at all.
ValueRowDelegate::Geometry ValueRowDelegate::geometry(const QRect& rect, const ValueRows::Row& row) const {
  Geometry g;
  const QRectF r = QRectF(rect).adjusted(pad, 2, -pad, -2);
  using Kind = ValueRows::Row::Kind;
  if (row.kind == Kind::area) {
    const double w = textWidth(body_, tr("Show"));
    g.show = QRectF(r.right() - w, r.top(), w, r.height());
    // The first 18 pixels are kept for the small dashed box that paint() draws there.
    g.label = QRectF(r.left() + 18, r.top(), g.show.left() - gap - r.left() - 18, r.height());
    return g;
  }
  if (row.kind != Kind::value) return g;
  const auto look = ValueRows::look(row.group(), QString());
  const bool split = twoLines(row, rect.width());
  const double line = lineHeight();
  const QRectF first = split ? QRectF(r.left(), r.top(), r.width(), line) : r;
  const double side = ValueRows::squareSide(step_);
  g.square = QRectF(first.left(), first.center().y() - side / 2, side, side);
  const double textLeft = g.square.right() + gap;
  // The trailing parts: the count at the end, the switch before it; on a second line when split.
  const QRectF trailing = split ? QRectF(textLeft, r.top() + line, r.right() - textLeft, line) : r;
  // right is the free edge and moves leftwards as the count and then the switch take their widths.
  double right = trailing.right();
  const double countWidth = textWidth(callout_, look.count);
  g.count = QRectF(right - countWidth, trailing.top(), countWidth, trailing.height());
  right = g.count.left() - gap;
  if (ValueRows::showsHandlingSwitch(model_, row.group())) {
    // Each title gets 8 pixels of padding on both sides; these two 16s are the 32 that twoLines()
    // adds.
    const double a = textWidth(segment_, tr("Redact")) + 16;
    const double b = textWidth(segment_, tr("Pseudonymise")) + 16;
    const double h = QFontMetricsF(segment_).height() + 4;
    const double top = trailing.center().y() - h / 2;
    if (split) {
      // On its own line the switch still leaves the count its room; its titles elide when narrow.
      const double fit = std::min(1.0, std::max(0.0, right - trailing.left()) / (a + b));
      // Both halves shrink by the same factor: widths of 60 and 100 in a room of 120 give 0.75, so
      // 45 and 75. The factor never exceeds 1, so the switch does not grow to fill the line.
      g.redact = QRectF(trailing.left(), top, a * fit, h);
      g.pseudonymise = QRectF(g.redact.right(), top, b * fit, h);
    } else {
      g.pseudonymise = QRectF(right - b, top, b, h);
      g.redact = QRectF(g.pseudonymise.left() - a, top, a, h);
      right = g.redact.left() - gap;
    }
  }
  // On two lines the trailing parts are below, so the label gets the first line up to its end.
  if (split) right = first.right();
  double left = textLeft;
  const double room = std::max(0.0, right - 4 - left);
  const double placeholderWidth = look.placeholder ? textWidth(mono_, *look.placeholder) : 0;
  const double handWidth = look.addedByHand ? textWidth(callout_, *look.addedByHand) : 0;
  double extras = 0;
  if (look.placeholder) extras += placeholderWidth + gap;
  if (look.addedByHand) extras += handWidth + gap;
  // The label comes first: the placeholder and the hand count take what it leaves.
  const double labelWidth = std::min(textWidth(label_, row.title), std::max(room - extras, std::min(room, 120.0)));
  // With a room of 200 and extras of 110 the label may take max(90, 120) = 120, so a title of 150
  // is shortened to 120 and the extras share the rest. With a room of 80 the label may take all of
  // it.
  g.label = QRectF(left, first.top(), std::max(0.0, labelWidth), first.height());
  left = g.label.right() + gap;
  if (look.placeholder) {
    // Cut to what is left, down to zero; draw() skips a part without width.
    g.placeholder = QRectF(left, first.top(), std::min(placeholderWidth, std::max(0.0, right - left)), first.height());
    left = g.placeholder.right() + gap;
  }
  if (look.addedByHand)
    g.hand = QRectF(left, first.top(), std::min(handWidth, std::max(0.0, right - left)), first.height());
  return g;
}

void ValueRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The rows are read directly from the list model, so an index of another kind of model is not
  // painted.
  const auto* rows = qobject_cast<const ValueListModel*>(index.model());
  const ValueRows::Row* row = rows ? rows->row(index.row()) : nullptr;
  if (row == nullptr) return;
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.text.clear();
  using Kind = ValueRows::Row::Kind;
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // The style draws only the background with hover and selection. Headers cannot be selected and
  // go without it.
  if (row->kind == Kind::value || row->kind == Kind::area)
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, widget);
  p->save();
  const QColor ink = DesignSystem::resolve(DesignSystem::ink());
  const QColor secondary = DesignSystem::resolve(DesignSystem::inkSecondary());
  const QColor tertiary = DesignSystem::resolve(DesignSystem::inkTertiary());
  const auto draw = [p](const QRectF& r, const QFont& font, const QColor& color, const QString& text,
                        Qt::TextElideMode elide, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    // Parts that geometry() squeezed to nothing are left out instead of showing a stray ellipsis.
    if (r.width() <= 0) return;
    p->setFont(font);
    p->setPen(color);
    const QString shown = QFontMetricsF(font).elidedText(text, elide, r.width());
    p->drawText(r, int(align) | Qt::TextSingleLine, shown);
  };
  const QRectF r = QRectF(option.rect).adjusted(pad, 2, -pad, -2);
  switch (row->kind) {
    case Kind::header:
    case Kind::areasHeader: {
      // The header over the areas shows no number, so its count is empty with width 0; the
      // accessible text still speaks it.
      const QString count = row->kind == Kind::header ? QString::number(row->count) : QString();
      const double w = textWidth(header_, count);
      draw(QRectF(r.left(), r.top(), r.width() - w - gap, r.height()), header_, secondary, row->title, Qt::ElideRight,
           Qt::AlignLeft | Qt::AlignBottom);
      draw(QRectF(r.right() - w, r.top(), w, r.height()), header_, secondary, count, Qt::ElideNone,
           Qt::AlignRight | Qt::AlignBottom);
      break;
    }
    case Kind::value: {
      const auto look = ValueRows::look(row->group(), QString());
      const Geometry g = geometry(option.rect, *row);
      paintDecisionSquare(*p, g.square, look.square, look.mixed);
      draw(g.label, label_, ink, row->title, Qt::ElideMiddle);
      if (look.placeholder) draw(g.placeholder, mono_, secondary, *look.placeholder, Qt::ElideRight);
      if (look.addedByHand) draw(g.hand, callout_, tertiary, *look.addedByHand, Qt::ElideRight);
      // geometry() leaves this rectangle null for a row without the switch.
      if (!g.redact.isNull()) {
        const bool enabled = model_.isReviewing();
        const bool pseudo = row->group().handling == kit::Handling::pseudonymise;
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF whole = g.redact.united(g.pseudonymise);
        QColor border = secondary;
        border.setAlphaF(0.5f);
        p->setPen(QPen(border, 1));
        p->setBrush(Qt::NoBrush);
        // The inset of 0.5 puts a 1 pixel line inside the edge instead of half outside it.
        p->drawRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        // The filled half shows the handling now in force. It is drawn after the outline and
        // before the titles, so both titles stay readable on top.
        const QRectF on = pseudo ? g.pseudonymise : g.redact;
        QColor fill = DesignSystem::resolve(DesignSystem::mutedFill());
        p->setBrush(fill);
        p->drawRoundedRect(on.adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        // The titles turn pale while the model is not reviewing, the same state in which
        // editorEvent() ignores clicks on the switch.
        QColor text = enabled ? ink : tertiary;
        draw(g.redact, segment_, text, tr("Redact"), Qt::ElideRight, Qt::AlignCenter);
        draw(g.pseudonymise, segment_, text, tr("Pseudonymise"), Qt::ElideRight, Qt::AlignCenter);
      }
      draw(g.count, callout_, look.countWarns ? DesignSystem::resolve(DesignSystem::warning()) : tertiary, look.count,
           Qt::ElideNone, Qt::AlignRight | Qt::AlignVCenter);
      break;
    }
    case Kind::area: {
      const Geometry g = geometry(option.rect, *row);
      QPen dashed(tertiary, 1, Qt::DashLine);
      p->setPen(dashed);
      p->setBrush(Qt::NoBrush);
      p->drawRect(QRectF(r.left() + 1, r.center().y() - 5, 12, 9));
      const QFontMetricsF bodyMetrics(body_);
      // The title takes only its own width, so the caption follows it directly: in a label 200
      // wide a title of 60 leaves the caption 200 - 60 - 8 = 132.
      const double titleWidth = std::min(g.label.width(), bodyMetrics.horizontalAdvance(row->title));
      draw(QRectF(g.label.left(), g.label.top(), titleWidth, g.label.height()), body_, ink, row->title,
           Qt::ElideMiddle);
      if (!row->caption.isEmpty())
        draw(QRectF(g.label.left() + titleWidth + gap, g.label.top(), g.label.width() - titleWidth - gap,
                    g.label.height()),
             callout_, tertiary, row->caption, Qt::ElideRight);
      draw(g.show, body_, DesignSystem::resolve(DesignSystem::accent()), tr("Show"), Qt::ElideNone);
      break;
    }
  }
  p->restore();
}

QSize ValueRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* rows = qobject_cast<const ValueListModel*>(index.model());
  const ValueRows::Row* row = rows ? rows->row(index.row()) : nullptr;
  using Kind = ValueRows::Row::Kind;
  // Headers are measured by their own font and never split.
  if (row != nullptr && (row->kind == Kind::header || row->kind == Kind::areasHeader))
    return {200, static_cast<int>(QFontMetricsF(header_).height() + 14)};
  // The list's own width decides whether a row needs its second line.
  const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
  const int width = view ? view->viewport()->width() : option.rect.width();
  const bool split = row != nullptr && twoLines(*row, width);
  // A line height of 20 gives a row of 28, or 48 when it splits.
  return {200, static_cast<int>(lineHeight() * (split ? 2 : 1) + 8)};
}

bool ValueRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  // Only the release of the button acts; every other event goes to the base class.
  if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
  const auto* rows = qobject_cast<const ValueListModel*>(model);
  const ValueRows::Row* row = rows ? rows->row(index.row()) : nullptr;
  if (row == nullptr) return false;
  const QPointF at = static_cast<QMouseEvent*>(event)->position();
  const Geometry g = geometry(option.rect, *row);
  if (row->kind == ValueRows::Row::Kind::area && g.show.contains(at)) {
    model_.selectAndReveal(row->box);
    return true;
  }
  // A click on the switch outside a review falls through to the base class and changes nothing in
  // the model.
  if (row->kind == ValueRows::Row::Kind::value && !g.redact.isNull() && model_.isReviewing()) {
    // The id is copied because setHandling() may lead to new rows, and row would then no longer
    // point at this one.
    const std::string id = row->group().id;
    if (g.redact.contains(at)) {
      model_.setHandling(kit::Handling::redact, id);
      return true;
    }
    if (g.pseudonymise.contains(at)) {
      model_.setHandling(kit::Handling::pseudonymise, id);
      return true;
    }
  }
  return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// ---- The list

ValueListView::ValueListView(ReviewModel& model, std::function<void(const std::string&)> rename, QWidget* parent)
    : QListView(parent), model_(model), rename_(std::move(rename)) {
  installAccessibleRows();
  setObjectName(QStringLiteral("valueList"));
  setAccessibleName(tr("Values"));
  rows_ = new ValueListModel(this);
  delegate_ = new ValueRowDelegate(model_, this);
  setModel(rows_);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setMouseTracking(true);
  // A split row is higher than its neighbours, so the view has to ask for each row's size.
  setUniformItemSizes(false);
  setResizeMode(QListView::Adjust);  // rows may take a second line when narrow
  // Long lists are laid out in slices between events, so typing never waits for the whole list.
  setLayoutMode(QListView::Batched);
  // A list of 1000 rows is laid out in five slices.
  setBatchSize(200);
  setFrameShape(QFrame::NoFrame);
}

// Builds the menu for a value or an area. Headers and rows out of range give an empty menu, which
// contextMenuEvent() takes as a sign to open none.
std::vector<MenuEntry> ValueListView::menuFor(int index) const {
  const ValueRows::Row* row = rows_->row(index);
  if (row == nullptr) return {};
  if (row->kind == ValueRows::Row::Kind::value) {
    // The row's spoken actions lead, so the keyboard reaches them where a screen reader does.
    return ValueMenu::make(model_, row->group(), rename_);
  }
  if (row->kind == ValueRows::Row::Kind::area)
    return MarkMenu::make(model_, row->box, ReviewMenuItems::Hooks{}, ReasonCodeStore::shared());
  return {};
}

// Lists the actions by their translated names. doRowAction() finds the action again by comparing
// the same names, so both have to build them the same way.
QStringList ValueListView::rowActionNames(int index) const {
  const ValueRows::Row* row = rows_->row(index);
  QStringList out;
  if (row == nullptr) return out;
  if (row->kind == ValueRows::Row::Kind::value)
    for (const auto action : ValueRows::actions) out << ValueRows::actionName(action, row->group().handling);
  if (row->kind == ValueRows::Row::Kind::area) out << tr("Show");
  return out;
}

void ValueListView::doRowAction(int index, const QString& name) {
  const ValueRows::Row* row = rows_->row(index);
  if (row == nullptr) return;
  if (row->kind == ValueRows::Row::Kind::area && name == tr("Show")) {
    model_.selectAndReveal(row->box);
    return;
  }
  if (row->kind != ValueRows::Row::Kind::value) return;
  const ValueGroup group = row->group();  // the action may rebuild the rows
  // A name can depend on the value's handling, so it is compared with the names for the present
  // handling; a name that matches none of them does nothing.
  for (const auto action : ValueRows::actions)
    if (ValueRows::actionName(action, group.handling) == name) {
      ValueRows::perform(model_, group, action);
      return;
    }
}

void ValueListView::contextMenuEvent(QContextMenuEvent* event) {
  // A menu asked for by the keyboard has no useful mouse position, so it belongs to the current
  // row and opens at that row's lower left corner.
  const QModelIndex index = event->reason() == QContextMenuEvent::Mouse ? indexAt(event->pos()) : currentIndex();
  auto entries = menuFor(index.row());
  if (entries.empty()) return;
  QMenu menu(this);
  fillMenu(menu, entries);
  const QPoint at = event->reason() == QContextMenuEvent::Mouse
                        ? event->globalPos()
                        : viewport()->mapToGlobal(visualRect(index).bottomLeft());
  // exec() returns only when the menu has closed, so entries and menu can live on the stack.
  menu.exec(at);
}

void ValueListView::keyPressEvent(QKeyEvent* event) {
  // Deletes the box selected in the model, which need not be the current row. The key is used up
  // even without a selection and does not reach the list.
  if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
    if (model_.selection()) model_.deleteBox(*model_.selection());
    return;
  }
  // Enter on a drawn area does what its "Show" does; on any other row the list handles the key
  // itself.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    const ValueRows::Row* row = rows_->row(currentIndex().row());
    if (row != nullptr && row->kind == ValueRows::Row::Kind::area) {
      model_.selectAndReveal(row->box);
      return;
    }
  }
  QListView::keyPressEvent(event);
}

}  // namespace calverin::app
