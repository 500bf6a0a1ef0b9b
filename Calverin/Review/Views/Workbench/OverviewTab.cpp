/*
 * Draws the overview column of a review and keeps it in step with the model. Each call to rebuild
 * gathers everything the column shows into one value and compares it with the value the widgets on
 * show were made from. Equal values cost a repaint of the page strip at most, changed counts go
 * into the existing widgets, and a change of make-up has the column built again. Clicks on bars,
 * cells, buttons and the tick box go straight to the review model, and their effect comes back
 * through the next rebuild. The pointers kept to bars, strip, note and tallies belong to the
 * content on show, so they must be renewed whenever that content is replaced.
 */
#include "Review/Views/Workbench/OverviewTab.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "Common/Model/Plural.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Views/Viewer/MarkStyle.h"
#include "Review/Views/Workbench/FitLayout.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace calverin::app {

namespace {

// Replaces the alpha of the resolved colour rather than multiplying it: a token that resolves half
// transparent still comes out at 0.14 when 0.14 is asked for.
QColor withAlpha(const ColorToken& token, double alpha) {
  QColor c = DesignSystem::resolve(token);
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

// Space is left above and at the sides but none below, so the section that follows sets its own
// distance from the line.
QWidget* ruleAbove() {
  auto* holder = new QWidget;
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(16, 16, 16, 0);
  layout->addWidget(new Rule(Qt::Horizontal));
  return holder;
}

// One checklist row: state icon, sentence, and the row's one step.
QWidget* readinessRow(ReviewModel& model, const ReadinessItem& item) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("readinessRow"));
  auto* layout = rowOn(row, {0, 0, 0, 0}, 8);
  // Copied into a local so the painter can capture it by value: the painter runs on later
  // repaints, when `item` may be gone.
  const bool done = item.done;
  auto* icon = new Swatch(QSize(12, 12), [done](QPainter& p, const QRectF& r) {
    const QRectF dot = r.adjusted(1, 1, -1, -1);
    p.setPen(Qt::NoPen);
    p.setBrush(DesignSystem::resolve(done ? DesignSystem::success() : DesignSystem::warning()));
    p.drawEllipse(dot);
    if (done) {
      p.setPen(QPen(Qt::white, 1.5));
      // The tick's three points are measured from the dot. For a 12 by 12 rectangle at the origin
      // the dot spans 1 to 11, which gives (3.5, 6), (5.5, 8.5) and (9, 3.5). The shape tells a
      // done row from an open one without relying on the colour.
      p.drawPolyline(QPolygonF{QPointF(dot.left() + 2.5, dot.center().y()),
                               QPointF(dot.center().x() - 0.5, dot.bottom() - 2.5),
                               QPointF(dot.right() - 2, dot.top() + 2.5)});
    }
  });
  layout->addWidget(icon, 0, Qt::AlignVCenter);
  auto* text =
      plainLabel(item.text, DesignSystem::bodyFont(), done ? DesignSystem::inkSecondary() : DesignSystem::ink(), true);
  layout->addWidget(text, 1);
  row->setAccessibleName(item.text);
  if (item.action) {
    auto* button = new QPushButton(item.action->title, row);
    button->setAutoDefault(false);
    button->setFont(DesignSystem::font(DesignSystem::bodyFont()));
    button->setAccessibleName(item.action->title);
    // Titles can repeat from row to row, so the row's sentence goes along as the description and
    // says what the button is about.
    button->setAccessibleDescription(item.text);
    // A done row keeps its step but shows it as a flat, link-like button, so the open rows stand
    // out.
    if (done) {
      button->setFlat(true);
      button->setCursor(Qt::PointingHandCursor);
      button->setMinimumHeight(24);
      setLabelColor(button, DesignSystem::accent());
    }
    // The action is copied into the handler because the item belongs to a value that a later
    // rebuild replaces. The model is held by reference and has to outlive the row.
    const auto action = *item.action;
    QObject::connect(button, &QPushButton::clicked, row, [&model, action] { Checklist::perform(model, action); });
    layout->addWidget(button, 0, Qt::AlignVCenter);
  }
  return row;
}

}  // namespace

// ---- Category bars

CategoryBar::CategoryBar(Overview::CategoryRow row, std::int64_t scale, QString name, QWidget* parent,
                         kit::HandlingMode mode)
    : QAbstractButton(parent), row_(row), scale_(scale), name_(std::move(name)), mode_(mode) {
  // Both column widths depend on the text size step and are read once, here. A new step therefore
  // needs new bars, which is why the tab does not update in place across a change of step.
  std::tie(nameWidth_, countWidth_) = Overview::categoryColumnWidths(DesignSystem::textSizeStep());
  setFont(DesignSystem::font(DesignSystem::calloutFont()));
  setText(name_);
  setAccessibleName(name_);
  setAccessibleDescription(Overview::categoryAccessibilityValue(row_, mode_) + QStringLiteral(". ") +
                           tr("Shows this category's values"));
  setToolTip(Overview::categoryAccessibilityValue(row_, mode_));
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The height follows the wrapped name but stays between one and two lines. The 60 added to the
// width covers the two 8-point gaps and leaves 44 for the bar itself, as long as the total fits
// its column.
QSize CategoryBar::sizeHint() const {
  const QFontMetrics fm(font());
  const QRect text = fm.boundingRect(QRect(0, 0, nameWidth_, 1000), Qt::TextWordWrap, name_);
  return {nameWidth_ + countWidth_ + 60, std::max(fm.lineSpacing(), std::min(text.height(), fm.lineSpacing() * 2))};
}

// The row must be for the same category, because the name is not touched. Equal input returns
// early, so a caller can pass the shared scale to a whole set of bars and repaint just those that
// differ.
void CategoryBar::setRow(const Overview::CategoryRow& row, std::int64_t scale) {
  if (row == row_ && scale == scale_) return;
  row_ = row;
  scale_ = scale;
  setAccessibleDescription(Overview::categoryAccessibilityValue(row_, mode_) + QStringLiteral(". ") +
                           tr("Shows this category's values"));
  setToolTip(Overview::categoryAccessibilityValue(row_, mode_));
  update();
}

// Lengths are in proportion to a scale shared by the bars, so they can be compared with one
// another. With a scale of 20 and a width of 200 one finding is 10 wide, and 5 redacted, 3
// undecided and 2 left give 50, 30 and 20. A scale of zero counts as 1, which avoids dividing by
// zero.
std::array<double, 3> CategoryBar::segments(const Overview::CategoryRow& row, std::int64_t scale, double width) {
  const double unit = width / static_cast<double>(std::max<std::int64_t>(scale, 1));
  return {static_cast<double>(row.redacted) * unit, static_cast<double>(row.undecided) * unit,
          static_cast<double>(row.left) * unit};
}

void CategoryBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect r = rect();
  p.setFont(font());
  p.setPen(DesignSystem::resolve(DesignSystem::inkSecondary()));
  const QFontMetrics fm(font());
  QString shown = name_;
  // A name that needs more than two lines is cut to about two lines' worth of text. One average
  // character is held back because wrapping at words loses some room at the line end: a column of
  // 116 and a character of 7 give 116 * 2 - 7 = 225.
  if (fm.boundingRect(QRect(0, 0, nameWidth_, 1000), Qt::TextWordWrap, name_).height() > fm.lineSpacing() * 2)
    shown = fm.elidedText(name_, Qt::ElideRight, nameWidth_ * 2 - fm.averageCharWidth());
  p.drawText(QRect(0, 0, nameWidth_, r.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shown);
  const QString total = QString::number(row_.total());
  // A total wider than its column takes the room it needs, and the bar gives it up, down to a
  // width of zero.
  const int countWidth = std::max(countWidth_, fm.horizontalAdvance(total));
  p.setPen(DesignSystem::resolve(DesignSystem::inkTertiary()));
  p.drawText(QRect(r.width() - countWidth, 0, countWidth, r.height()), Qt::AlignRight | Qt::AlignVCenter, total);
  const double barLeft = nameWidth_ + 8;
  const double barWidth = std::max(0.0, r.width() - countWidth - 8 - barLeft);
  const double top = (r.height() - 10) / 2.0;
  const auto seg = segments(row_, scale_, barWidth);
  double x = barLeft;
  p.fillRect(QRectF(x, top, seg[0], 10), DesignSystem::resolve(DesignSystem::ink()));
  x += seg[0];
  // Skipped when nothing is undecided, because the outline would leave a visible line even for an
  // empty segment. The two plain fills need no such test: at zero width they paint nothing.
  if (seg[1] > 0) {
    const QRectF undecided(x, top, seg[1], 10);
    p.fillRect(undecided, withAlpha(DesignSystem::markIdentified(), 0.14));
    p.setPen(QPen(DesignSystem::resolve(DesignSystem::markIdentified()), 1));
    p.drawRect(undecided.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  x += seg[1];
  p.fillRect(QRectF(x, top, seg[2], 10), DesignSystem::resolve(DesignSystem::inkTertiary()));
  if (hasFocus()) {
    p.setPen(QPen(DesignSystem::resolve(DesignSystem::accent()), 1));
    p.drawRect(r.adjusted(0, 0, -1, -1));
  }
}

// ---- Density

namespace {

// The strip as an adjustable element: its value is the current page, stepping moves one page.
class DensityAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  DensityAccessible(DensityStrip* strip, ReviewModel& model)
      : QAccessibleWidget(strip, QAccessible::Slider), model_(model) {}
  // The base class offers no value interface. Without this override valueInterface() would return
  // null, and the strip would have no value to read or step.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    auto* strip = static_cast<DensityStrip*>(widget());
    if (t == QAccessible::Name) return strip->accessibleName();
    if (t == QAccessible::Value) return strip->density().accessibilityValue();
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override { return QVariant::fromValue(model_.currentIndex() + 1); }
  // Values here count pages from 1 while the model's index counts from 0. Asking for page 5 while
  // index 2 is current moves by 5 - 1 - 2 = 2 pages. Out-of-range requests stop at the first or
  // last page, and the inner max keeps the upper bound from falling below the lower one when there
  // are no pages, which std::clamp does not allow.
  void setCurrentValue(const QVariant& value) override {
    const auto pages = static_cast<qlonglong>(model_.units().size());
    const qlonglong page = std::clamp<qlonglong>(value.toLongLong(), 1, std::max<qlonglong>(pages, 1));
    model_.goToPageOffsetBy(page - 1 - model_.currentIndex());
  }
  QVariant maximumValue() const override { return QVariant::fromValue(static_cast<qlonglong>(model_.units().size())); }
  QVariant minimumValue() const override { return QVariant::fromValue(1LL); }
  QVariant minimumStepSize() const override { return QVariant::fromValue(1LL); }

private:
  ReviewModel& model_;
};

}  // namespace

// The order in the body matters. The factory has to be installed before the accessible element is
// queried, and `model_` has to be set before that, because the factory reads it through model().
DensityStrip::DensityStrip(ReviewModel& model, Overview::Density density, QWidget* parent)
    : QWidget(parent), model_(model), density_(std::move(density)) {
  // One factory for every strip: each strip makes its own accessible element.
  static const bool installed = [] {
    QAccessible::installFactory([](const QString& key, QObject* object) -> QAccessibleInterface* {
      // The key is the class name with its namespace, so renaming or moving the class means
      // changing this string too. The match is also what makes the cast below valid.
      if (key != QLatin1String("calverin::app::DensityStrip")) return nullptr;
      auto* strip = static_cast<DensityStrip*>(object);
      return new DensityAccessible(strip, strip->model());
    });
    return true;
  }();
  (void)installed;
  // With a screen reader running, the widget's base constructor already cached a plain element
  // (this object was still a bare QWidget then): drop it so the adjustable one is made.
  if (QAccessible::isActive())
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(this); cached && !cached->valueInterface())
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
  setObjectName(QStringLiteral("density"));
  setFixedHeight(20);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("Findings per page"));
  setAccessibleDescription(density_.accessibilityValue());
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The outline follows the current page; nothing else of the column changes on a page turn.
  connect(&model_, &ReviewModel::currentIndexChanged, this, qOverload<>(&QWidget::update));
}

void DensityStrip::setDensity(Overview::Density density) {
  if (density == density_) return;
  density_ = std::move(density);
  // Emptying the image is what makes the next paint draw the cells again: the test there looks at
  // size, pixel ratio and ink, and none of them changes when the counts do.
  cells_ = QImage();
  setAccessibleDescription(density_.accessibilityValue());
  update();
}

// Paints in two layers: the cells, kept as an image until something they depend on changes, and
// the current page's outline, drawn fresh each time. Turning a page in a long document then costs
// one image copy and one rectangle.
void DensityStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto n = density_.counts.size();
  const double width = this->width();
  // With one page, or none, the cell takes the whole width, which also avoids dividing by zero.
  const double w = n <= 1 ? width : width / static_cast<double>(n);
  const double ratio = devicePixelRatioF();
  const QRgb ink = withAlpha(DesignSystem::ink(), 1.0).rgba();
  // The image is held in device pixels, so its size is checked against the logical size times the
  // ratio: 200 by 20 at a ratio of 1.5 needs 300 by 30. Comparing the ink catches a change of
  // appearance.
  if (cells_.isNull() || cells_.size() != (QSizeF(size()) * ratio).toSize() || cells_.devicePixelRatio() != ratio ||
      cellsInk_ != ink) {
    cells_ = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    cells_.setDevicePixelRatio(ratio);
    cells_.fill(Qt::transparent);
    cellsInk_ = ink;
    QPainter c(&cells_);
    for (std::size_t i = 0; i < n; ++i) {
      // Cells wider than 4 give up one point as a gap. In a strip 200 wide, 40 pages give cells of
      // 5 drawn 4 wide, and 100 pages give cells of 2 that touch. With 500 pages a cell is 0.4 and
      // is drawn 0.5 wide, so it does not fade out.
      const double cell = std::max(0.5, w > 4 ? w - 1 : w);
      c.fillRect(QRectF(w * static_cast<double>(i), 0, cell, height()),
                 withAlpha(DesignSystem::ink(), density_.opacity(i)));
    }
  }
  p.drawImage(QPointF(0, 0), cells_);
  if (n > 0) {
    p.setPen(QPen(DesignSystem::resolve(DesignSystem::accent()), 2));
    p.setBrush(Qt::NoBrush);
    // The outline is at least 2 wide, so the current page can still be found when the cells are
    // thinner than that.
    p.drawRect(QRectF(w * static_cast<double>(model_.currentIndex()), 1, std::max(w, 2.0), height() - 2));
  }
}

void DensityStrip::mousePressEvent(QMouseEvent* event) {
  // pageAt may give no page for a position, and then the press does nothing.
  if (auto page = density_.pageAt(event->position().x(), width())) model_.goToPage(*page, std::nullopt, true);
}

void DensityStrip::keyPressEvent(QKeyEvent* event) {
  // Adjustable: one page on or back.
  if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up) {
    model_.goToPageOffsetBy(1);
  } else if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down) {
    model_.goToPageOffsetBy(-1);
  } else {
    // Other keys go to the base class, which leaves them unaccepted, so they can still reach the
    // parent widget.
    QWidget::keyPressEvent(event);
    return;
  }
  update();
}

// ---- Legend pieces

TallyList::TallyList(const Overview::Tally& rows, QWidget* parent) : QWidget(parent), rows_(rows) {
  // The layout has to be in place before make() runs, because make() fetches it from the widget
  // and casts it to a vertical box.
  columnOn(this, {0, 0, 0, 0}, 4);
  make();
}

// Builds the rows from `rows_` after deleting the previous ones; deleting a widget also takes it
// out of the layout. Afterwards `shown_` matches `rows_` index by index, or holds just the
// placeholder when there are no rows.
void TallyList::make() {
  for (auto& [row, count] : shown_) delete row;
  shown_.clear();
  auto* column = static_cast<QVBoxLayout*>(layout());
  if (rows_.empty()) {
    auto* none = plainLabel(QObject::tr("Nothing yet."), DesignSystem::calloutFont(), DesignSystem::inkTertiary());
    column->addWidget(none);
    // The placeholder has no number label, hence the null. setRows never reaches it, because it
    // does not count an empty list as having the same labels.
    shown_.emplace_back(none, nullptr);
  }
  for (const auto& [label, count] : rows_) {
    auto* row = new QWidget(this);
    row->setAccessibleName(label + QStringLiteral(" ") + QString::number(count));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(secondaryLabel(label), 1);
    auto* number = plainLabel(QString::number(count), DesignSystem::calloutFont(), DesignSystem::ink());
    layout->addWidget(number);
    column->addWidget(row);
    shown_.emplace_back(row, number);
  }
}

void TallyList::setRows(const Overview::Tally& rows) {
  if (rows == rows_) return;
  // The same labels in the same order mean that each number can be rewritten where it stands. A
  // label added, removed or moved has the rows made again.
  const bool sameLabels = rows.size() == rows_.size() && !rows.empty() &&
                          std::equal(rows.begin(), rows.end(), rows_.begin(),
                                     [](const auto& a, const auto& b) { return a.first == b.first; });
  rows_ = rows;
  if (!sameLabels) {
    make();
    return;
  }
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const auto& [label, count] = rows_[i];
    // The spoken name contains the count, so it has to change together with the visible number.
    shown_[i].first->setAccessibleName(label + QStringLiteral(" ") + QString::number(count));
    shown_[i].second->setText(QString::number(count));
  }
}

QWidget* makeTally(const Overview::Tally& rows, QWidget* parent) { return new TallyList(rows, parent); }

// Each sample repeats a page mark in small, with the outline inset by half the pen width so the
// stroke stays inside the swatch: 0.75 for a pen of 1.5 and 1 for a pen of 2. The samples are
// fixed once made, so a change of `outlined` or `mode` needs a new key.
QWidget* makeMarkKey(bool outlined, QWidget* parent, kit::HandlingMode mode) {
  auto* holder = new QWidget(parent);
  auto* column = columnOn(holder, {0, 0, 0, 0}, 8);
  const auto row = [&](const QString& text, Swatch::Painter painter) {
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    line->addWidget(new Swatch(QSize(28, 12), std::move(painter)));
    // Labels wrap, so the largest text sizes never make the column wider than its pane.
    line->addWidget(secondaryLabel(text), 1);
    column->addLayout(line);
  };
  row(Overview::toDecideMark(mode), [](QPainter& p, const QRectF& r) {
    p.fillRect(r, withAlpha(DesignSystem::markIdentified(), 0.14));
    p.setPen(QPen(DesignSystem::resolve(DesignSystem::markIdentified()), 2));
    p.drawRect(r.adjusted(1, 1, -1, -1));
  });
  if (outlined) {
    row(Overview::decidedMark(mode, true), [](QPainter& p, const QRectF& r) {
      p.fillRect(r, withAlpha(DesignSystem::markRedaction(), 0.3));
      p.setPen(QPen(DesignSystem::resolve(DesignSystem::markRedaction()), 1.5));
      p.drawRect(r.adjusted(0.75, 0.75, -0.75, -0.75));
    });
  } else {
    row(Overview::decidedMark(mode, false),
        [](QPainter& p, const QRectF& r) { p.fillRect(r, DesignSystem::resolve(DesignSystem::markRedaction())); });
  }
  row(QObject::tr("Left visible"), [](QPainter& p, const QRectF& r) {
    p.setPen(QPen(withAlpha(DesignSystem::markSuggestion(), 0.6), 1.5));
    p.drawLine(QPointF(r.left(), r.bottom() - 0.75), QPointF(r.right(), r.bottom() - 0.75));
  });
  row(QObject::tr("Could not be read: look at it"), [](QPainter& p, const QRectF& r) {
    p.fillRect(r, withAlpha(DesignSystem::markSuggestion(), 0.04));
    p.setPen(QPen(DesignSystem::resolve(DesignSystem::markAttention()), 1.5));
    p.drawRect(r.adjusted(0.75, 0.75, -0.75, -0.75));
    p.fillRect(QRectF(r.left(), r.top(), 3, r.height()), DesignSystem::resolve(DesignSystem::markAttention()));
  });
  row(QObject::tr("Selected"), [](QPainter& p, const QRectF& r) {
    p.setPen(QPen(DesignSystem::resolve(DesignSystem::markSelection()), 2));
    p.drawRect(r.adjusted(1, 1, -1, -1));
  });
  return holder;
}

// ---- The tab

OverviewTab::OverviewTab(ReviewModel& model, QSettings* settings, QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings) {
  setObjectName(QStringLiteral("overviewTab"));
  // The counts and the scroll area have to exist before rebuild() is called: it reads the first
  // for the checklist and the second for the scroll position.
  counts_ = new ReviewCountsCache(model_, this);
  scroll_ = tabScrollArea(this, tr("Overview"));
  rebuild();
}

// Whatever affects the widgets has to be part of this value, because rebuild decides by comparing
// it. Something left out would go on showing its old state until another field changed.
OverviewTab::Shown OverviewTab::shown() {
  Shown shown;
  std::tie(shown.open, shown.passed) =
      Checklist::split(Checklist::items(Checklist::Input::of(model_, counts_->counts())));
  shown.secondLookDone = model_.secondLookDone();
  auto summary = summaries_.summary(model_);
  shown.categories = std::move(summary.categories);
  shown.pages = static_cast<std::int64_t>(model_.units().size());
  // Below four pages there is no density at all, and the tab then leaves the whole section out.
  if (shown.pages >= 4) shown.density = Overview::Density::ofCounts(std::move(summary.perPage));
  // Without settings the marks count as filled, the same as when the setting is absent.
  shown.outlined = settings_ && settings_->value(QStringLiteral("outlineRedactions"), false).toBool();
  shown.mode = model_.handling().mode;
  shown.sources = std::move(summary.sources);
  shown.origins = std::move(summary.origins);
  // Text size and appearance are not shown as such, but fonts and colours are fixed when the
  // widgets are made. Keeping both here turns a change of either into a full rebuild.
  shown.textSizeStep = DesignSystem::textSizeStep();
  shown.appearance = static_cast<int>(DesignSystem::currentAppearance());
  return shown;
}

namespace {

// One of the tab's sections: a named holder whose column is inset 16 points at the sides.
std::pair<QWidget*, QVBoxLayout*> section(const QString& name, int spacing, QWidget* parent) {
  auto* holder = new QWidget(parent);
  holder->setObjectName(name);
  return {holder, columnOn(holder, {16, 0, 16, 0}, spacing)};
}

}  // namespace

// Open items come first and in full, while the passed ones are folded away behind a line with
// their number. That line is left out when nothing has passed.
QWidget* OverviewTab::checklist(const Shown& shown, QWidget* parent) {
  const auto [holder, column] = section(QStringLiteral("checklist"), 8, parent);
  const auto& passed = shown.passed;
  for (const auto& item : shown.open) column->addWidget(readinessRow(model_, item));
  if (!passed.empty()) {
    auto* rows = new QWidget;
    auto* list = columnOn(rows, {0, 0, 0, 0}, 8);
    for (const auto& item : passed) list->addWidget(readinessRow(model_, item));
    column->addWidget(new FoldedSection(Plural::format(tr("{0, plural, one {# check passed} other {# checks passed}}"),
                                                       {static_cast<qlonglong>(passed.size())}),
                                        settings_, QStringLiteral("overviewPassed"), false, rows));
  }
  column->addSpacing(4);
  // The box and its sentence apart, so the sentence wraps at large text sizes.
  const QString sentence = tr("I have looked over the pages myself");
  auto* tickRow = new QHBoxLayout;
  tickRow->setSpacing(6);
  auto* tick = new QCheckBox(holder);
  tick->setObjectName(QStringLiteral("secondLookDone"));
  tick->setAccessibleName(sentence);
  // The state is set before the signal is connected, so building the section does not report a
  // change to the model.
  tick->setChecked(shown.secondLookDone);
  connect(tick, &QCheckBox::toggled, this, [this](bool on) { model_.setSecondLookDone(on); });
  auto* tickText = plainLabel(sentence, DesignSystem::bodyFont(), DesignSystem::ink(), true, holder);
  // The label is not part of the check box, so it gets the box as its buddy and passes its clicks
  // on through the filter, which the label owns.
  tickText->setBuddy(tick);
  tickText->installEventFilter(new ClickForwarder(tick, tickText));
  tickRow->addWidget(tick, 0, Qt::AlignTop);
  tickRow->addWidget(tickText, 1);
  column->addLayout(tickRow);
  column->addWidget(plainLabel(tr("None of these stops an export. The report records each of them."),
                               DesignSystem::calloutFont(), DesignSystem::inkTertiary(), true));
  return holder;
}

// Fills `bars_` in the order of `shown.categories`; updateInPlace relies on matching positions to
// hand each bar its new counts.
QWidget* OverviewTab::categoryBars(const Shown& shown, QWidget* parent) {
  const auto [holder, column] = section(QStringLiteral("categoryBars"), 4, parent);
  const auto& rows = shown.categories;
  if (rows.empty()) {
    // The bars of the section being replaced are about to be deleted, so the pointers have to go
    // even when no new bars follow.
    bars_.clear();
    column->addWidget(plainLabel(tr("Nothing was found."), DesignSystem::calloutFont(), DesignSystem::inkTertiary()));
    return holder;
  }
  const auto scale = Overview::categoryScale(rows);
  bars_.clear();
  for (const auto& row : rows) {
    const QString name = categoryName(row.category);
    auto* bar = new CategoryBar(row, scale, name, holder, shown.mode);
    bars_.push_back(bar);
    bar->setObjectName(QString::fromUtf8(detect::rawValue(row.category).data()));
    connect(bar, &QAbstractButton::clicked, this, [this, name] {
      // The filter is widened to all first, so that a narrower one chosen earlier does not hide
      // some of this category's values. The name is captured by value because the handler runs
      // long after the loop.
      model_.setValuesFilter(ValuesFilter::all);
      model_.setValuesFilterText(name);
      model_.showWorkbench(WorkbenchTab::values);
    });
    column->addWidget(bar);
  }
  // The key: one row when it fits, else a column.
  const auto keyItems = [mode = shown.mode](QBoxLayout* layout) {
    const auto item = [layout](const QString& text, Swatch::Painter painter) {
      auto* pair = new QHBoxLayout;
      pair->setSpacing(4);
      pair->addWidget(new Swatch(QSize(10, 10), std::move(painter)));
      pair->addWidget(plainLabel(text, DesignSystem::calloutFont(), DesignSystem::inkTertiary()));
      layout->addLayout(pair);
    };
    item(Overview::decidedKey(mode),
         [](QPainter& p, const QRectF& r) { p.fillRect(r, DesignSystem::resolve(DesignSystem::ink())); });
    item(tr("To decide"), [](QPainter& p, const QRectF& r) {
      p.fillRect(r, withAlpha(DesignSystem::markIdentified(), 0.14));
      p.setPen(QPen(DesignSystem::resolve(DesignSystem::markIdentified()), 1));
      p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
    });
    item(tr("Left visible"),
         [](QPainter& p, const QRectF& r) { p.fillRect(r, DesignSystem::resolve(DesignSystem::inkTertiary())); });
  };
  auto* key = new FitLayout(holder);
  key->setObjectName(QStringLiteral("categoryKey"));
  auto* wide = new QWidget;
  auto* wideRow = rowOn(wide, {0, 0, 0, 0}, 12);
  keyItems(wideRow);
  wideRow->addStretch(1);
  auto* narrow = new QWidget;
  auto* narrowColumn = columnOn(narrow, {0, 0, 0, 0}, 4);
  keyItems(narrowColumn);
  // The order decides: the first alternative that fits is shown, and the last one when none does.
  // Added the other way round, the narrow column would win wherever it fits, even with room for
  // the row.
  key->addAlternative(wide);
  key->addAlternative(narrow);
  column->addSpacing(4);
  column->addWidget(key);
  return holder;
}

QWidget* OverviewTab::legend(const Shown& shown, QWidget* parent) {
  auto* holder = new QWidget(parent);
  auto* column = columnOn(holder, {16, 16, 16, 16}, 8);
  column->addWidget(new FoldedSection(tr("What the marks mean"), settings_, QStringLiteral("overviewMarks"), true,
                                      makeMarkKey(shown.outlined, nullptr, shown.mode)));
  // Both tallies are kept so that new counts can reach them. The legend is never replaced on its
  // own, so the pointers hold until the whole content is made again.
  sourceTally_ = new TallyList(shown.sources);
  originTally_ = new TallyList(shown.origins);
  column->addWidget(
      new FoldedSection(tr("How they were found"), settings_, QStringLiteral("overviewSources"), false, sourceTally_));
  column->addWidget(new FoldedSection(Overview::originsTitle(shown.mode), settings_, QStringLiteral("overviewOrigins"),
                                      false, originTally_));
  return holder;
}

// Swaps the widgets at the same place in the layout and points the caller's member at the new one.
// replaceWidget hands back the layout item of the old widget, which the caller has to delete; the
// widget itself is let go separately below.
void OverviewTab::replaceSection(QWidget*& old, QWidget* made) {
  if (auto* item = content_->layout()->replaceWidget(old, made)) delete item;
  // Out of the tree at once, deleted once the event that led here is over.
  old->hide();
  old->setParent(nullptr);
  old->deleteLater();
  old = made;
}

// The tests that return false come before any change, so a refusal leaves the widgets as they were
// for the full rebuild. They cover what cannot be patched: fonts, colours, the key of the marks,
// and whether the density section and its note exist.
bool OverviewTab::updateInPlace(const Shown& was, const Shown& now) {
  if (content_ == nullptr || now.pages != was.pages || now.outlined != was.outlined || now.mode != was.mode ||
      now.textSizeStep != was.textSizeStep || now.appearance != was.appearance ||
      now.density.has_value() != was.density.has_value())
    return false;
  if (now.density && now.density->note().has_value() != was.density->note().has_value()) return false;

  if (now.open != was.open || now.passed != was.passed || now.secondLookDone != was.secondLookDone)
    replaceSection(checklist_, checklist(now, content_));
  // Sizes are compared first, so std::equal does not run past the shorter list. The same
  // categories in another order do not pass, since the bars are matched by position.
  const bool sameCategories = !now.categories.empty() && now.categories.size() == was.categories.size() &&
                              std::equal(now.categories.begin(), now.categories.end(), was.categories.begin(),
                                         [](const auto& a, const auto& b) { return a.category == b.category; });
  if (sameCategories) {
    // One changed count can change the scale, and with it the length of the other bars, so each
    // bar is given the new scale.
    const auto scale = Overview::categoryScale(now.categories);
    for (std::size_t i = 0; i < bars_.size() && i < now.categories.size(); ++i)
      bars_[i]->setRow(now.categories[i], scale);
  } else if (now.categories != was.categories) {
    // Also taken when the list becomes empty or stops being empty, which swaps the bars and their
    // key for the placeholder or back.
    replaceSection(categories_, categoryBars(now, content_));
  }
  if (now.density) {
    strip_->setDensity(*now.density);
    // A note label on show means the old density had a note, and the test above made sure that the
    // new one has one too, so the optional holds a value here.
    if (densityNote_ != nullptr) densityNote_->setText(*now.density->note());
    strip_->update();  // the current page's outline
  }
  sourceTally_->setRows(now.sources);
  originTally_->setRows(now.origins);
  return true;
}

void OverviewTab::rebuild() {
  Shown now = shown();
  // Most changes (a page turned, a finding selected) leave the rows as they are: making them
  // again and laying them out cost milliseconds each time.
  if (built_ == now) {
    if (strip_ != nullptr) strip_->update();  // the current page's outline
    return;
  }
  // A decision changes counts: the rows on show take them in place, which costs far less than
  // the whole tab made and laid out again on every key.
  if (built_ && updateInPlace(*built_, now)) {
    built_ = std::move(now);
    return;
  }
  // Read before the swap, because the new content would otherwise start at the top and the reader
  // would lose their place.
  const int scrolled = scroll_->verticalScrollBar()->value();
  auto* content = new QWidget;
  auto* column = tabContentColumn(content, QStringLiteral("overviewContent"));
  column->addWidget(new SectionLabel(tr("Before you export")));
  checklist_ = checklist(now, content);
  column->addWidget(checklist_);
  column->addWidget(ruleAbove());
  column->addWidget(new SectionLabel(tr("By category")));
  categories_ = categoryBars(now, content);
  column->addWidget(categories_);
  const auto pages = now.pages;
  // Cleared because the section may be left out this time. A pointer kept from the previous
  // content would be used by a later repaint or update after its widget was deleted.
  strip_ = nullptr;
  densityNote_ = nullptr;
  if (now.density) {
    column->addWidget(ruleAbove());
    column->addWidget(new SectionLabel(tr("Where they are"), tr("pages 1\u2013%1").arg(pages)));
    auto* density = new QWidget(content);
    auto* stack = columnOn(density, {16, 0, 16, 0}, 4);
    auto* strip = new DensityStrip(model_, *now.density, density);
    stack->addWidget(strip);
    strip_ = strip;
    if (auto note = strip->density().note()) {
      densityNote_ = plainLabel(*note, DesignSystem::calloutFont(), DesignSystem::inkTertiary(), true);
      stack->addWidget(densityNote_);
    }
    column->addWidget(density);
  }
  column->addWidget(ruleAbove());
  column->addWidget(legend(now, content));
  column->addStretch(1);
  scroll_->setWidget(content);  // deletes the previous content
  content_ = content;
  scroll_->verticalScrollBar()->setValue(scrolled);
  // Set last, once the widgets really show this value; the next call compares against it.
  built_ = std::move(now);
}

}  // namespace calverin::app
