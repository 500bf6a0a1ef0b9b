/*
 * Builds the Batch window's shared widgets and the helper functions around them. Several of them
 * work out geometry that a plain Qt layout does not settle by itself: WrappingLabel and TwoPartRow
 * measure again in resizeEvent, and HeightFitter does so from an event filter on a bar it does not
 * own. Each of these compares the new result with the present one before applying it, because
 * applying it can trigger another layout pass and so another measurement. Text goes through labels
 * set to Qt::PlainText, and the button and layout helpers at the end are free functions.
 */
#include "Batch/Views/BatchPieces.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Batch/Views/BatchSymbols.h"
#include "Common/Views/Design/ViewPieces.h"

namespace calverin::app {

// The equal stretches above and below keep the group vertically centred. The button is connected
// once, to a lambda that reads run_ at click time, so setContent() can swap the action without
// reconnecting; an empty run_ makes the click do nothing.
EmptyContent::EmptyContent(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(6);
  column->addStretch(1);
  image_ = new QLabel(this);
  image_->setTextFormat(Qt::PlainText);
  image_->setAlignment(Qt::AlignCenter);
  column->addWidget(image_);
  title_ = batch::plainLabel(QString(), DesignSystem::titleFont(), DesignSystem::inkSecondary(), this);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  column->addWidget(title_);
  description_ = batch::plainLabel(QString(), DesignSystem::calloutFont(), DesignSystem::inkTertiary(), this);
  description_->setAlignment(Qt::AlignCenter);
  description_->setWordWrap(true);
  column->addWidget(description_);
  action_ = batch::pushButton(QString(), this, [this] {
    if (run_) run_();
  });
  column->addWidget(action_, 0, Qt::AlignCenter);
  column->addStretch(1);
}

void EmptyContent::setContent(const QString& symbol, const QString& title, const QString& description,
                              const QString& actionTitle, std::function<void()> action) {
  symbol_ = symbol;
  // The symbol is twice the title's line height, so it scales with the title font: a 20 px line
  // gives a 40 px picture.
  const int side = QFontMetrics(DesignSystem::font(DesignSystem::titleFont())).height() * 2;
  image_->setPixmap(BatchSymbols::icon(symbol, batch::tone(DesignSystem::inkTertiary())).pixmap(side, side));
  title_->setText(title);
  description_->setText(description);
  // A hidden widget takes no room in the column, so an empty description or action leaves no gap.
  description_->setVisible(!description.isEmpty());
  action_->setText(actionTitle);
  action_->setAccessibleName(actionTitle);
  action_->setVisible(!actionTitle.isEmpty());
  run_ = std::move(action);
  // Read out as one sentence pair: title "A" with description "B" becomes "A. B", and without a
  // description just "A".
  setAccessibleName(description.isEmpty() ? title : title + QStringLiteral(". ") + description);
}

QString EmptyContent::title() const { return title_->text(); }
// isVisibleTo(this) asks whether the label itself was hidden, so the answer is right even while
// the whole view is not on screen.
QString EmptyContent::description() const { return description_->isVisibleTo(this) ? description_->text() : QString(); }

}  // namespace calverin::app

namespace calverin::app::batch {

QLabel* plainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* plainLabel(const QString& text, const FontToken& font, const ColorToken& ink, QWidget* parent) {
  auto* label = plainLabel(text, parent);
  label->setFont(DesignSystem::font(font));
  setInk(label, ink);
  return label;
}

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

// New text at an unchanged width causes no resize event, so the height is measured here as well.
void WrappingLabel::setWrappedText(const QString& text) {
  setText(text);
  fit();
}

void WrappingLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  fit();
}

// Sets only the minimum height, raising or lowering it as the width changes. Before the first
// layout there may be no width to measure against, and the comparison stops a resize from asking
// for the same height again and again.
void WrappingLabel::fit() {
  if (width() <= 0) return;
  const int needed = heightForWidth(width());
  if (needed > 0 && needed != minimumHeight()) setMinimumHeight(needed);
}

MiddleElidedLabel::MiddleElidedLabel(const QString& text, QWidget* parent) : QLabel(text, parent), full_(text) {
  setTextFormat(Qt::PlainText);
  // Ignored lets the layout make the label narrower than its text; otherwise a long name would
  // hold the column open and never be shortened.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& text) {
  full_ = text;
  setText(text);
  update();
}

QSize MiddleElidedLabel::minimumSizeHint() const {
  // Room for three ellipses is the floor: with a 10 px ellipsis the label can shrink to 30 px.
  return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, QLabel::minimumSizeHint().height()};
}

// Replaces QLabel's own painting. The text is shortened afresh from full_ at each paint, so
// widening the label brings characters back, and the label's text stays complete.
void MiddleElidedLabel::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  const QRect area = contentsRect();
  painter.drawText(area, static_cast<int>(alignment()) | Qt::TextSingleLine,
                   fontMetrics().elidedText(full_, Qt::ElideMiddle, area.width()));
}

namespace {
// Watches one bar and fixes its height to what its layout needs. It is the bar's child, so it is
// destroyed with it.
class HeightFitter : public QObject {
public:
  explicit HeightFitter(QWidget* bar) : QObject(bar), bar_(bar) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == bar_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) fit();
    // Observes only: returning false lets the event go on to the bar.
    return false;
  }
  void fit() {
    auto* layout = bar_->layout();
    // While a bar moves in or out its height is the animation's.
    if (!layout || bar_->width() <= 0 || bar_->property("animating").toBool()) return;
    // Applies pending layout changes first, so the height below is measured from current content.
    layout->activate();
    const int needed =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(bar_->width()) : layout->totalSizeHint().height();
    // Fixing the height sends the bar another Resize event; the second pass finds both limits
    // equal to needed and stops there.
    if (needed > 0 && (bar_->minimumHeight() != needed || bar_->maximumHeight() != needed))
      bar_->setFixedHeight(needed);
  }

private:
  QWidget* bar_;
};
}  // namespace

TwoPartRow::TwoPartRow(QWidget* parent) : QWidget(parent) {
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(6);
  grid_->setColumnStretch(1, 1);
  first_ = new QWidget(this);
  leading_ = new QHBoxLayout(first_);
  leading_->setContentsMargins(0, 0, 0, 0);
  second_ = new QWidget(this);
  trailing_ = new QHBoxLayout(second_);
  trailing_->setContentsMargins(0, 0, 0, 0);
  place(true);
}

// Moves the groups between the two arrangements. removeWidget() only takes them out of the grid
// and deletes nothing. On two lines the second group spans both columns of row 1, so it gets the
// full width.
void TwoPartRow::place(bool oneLine) {
  grid_->removeWidget(first_);
  grid_->removeWidget(second_);
  grid_->addWidget(first_, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  if (oneLine) {
    grid_->addWidget(second_, 0, 1);
  } else {
    grid_->addWidget(second_, 1, 0, 1, 2);
  }
  oneLine_ = oneLine;
}

void TwoPartRow::fit() {
  if (width() <= 0) return;
  // With groups of 200 and 150 and the spacing of 12, one line needs 362 px; at 361 the second
  // group moves below.
  const bool oneLine = width() >= first_->sizeHint().width() + grid_->horizontalSpacing() + second_->sizeHint().width();
  if (oneLine != oneLine_) place(oneLine);
}

void TwoPartRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

// The wider group sets the minimum, not the sum: minimums of 120 and 90 give 120. A minimum based
// on the one-line arrangement would keep the row from ever becoming narrow enough to break.
QSize TwoPartRow::minimumSizeHint() const {
  return {std::max(first_->minimumSizeHint().width(), second_->minimumSizeHint().width()),
          QWidget::minimumSizeHint().height()};
}

// Measures nothing itself: the first fit comes with the bar's next Resize or LayoutRequest event.
void fitHeightToWidth(QWidget* bar) {
  auto* fitter = new HeightFitter(bar);
  bar->installEventFilter(fitter);
}

// The parent is also the connection's context, so the action is not called once the parent is
// gone. The accessible name is set only here; code that changes the title later must change it
// too, as EmptyContent::setContent() does.
QPushButton* pushButton(const QString& title, QWidget* parent, std::function<void()> action) {
  auto* b = new QPushButton(title, parent);
  b->setAccessibleName(title);
  QObject::connect(b, &QPushButton::clicked, parent, [action = std::move(action)] {
    if (action) action();
  });
  return b;
}

void sizeForTextStep(QAbstractButton* button) {
  // The design system's fonts already follow the step; below 1 the control is the small one.
  const bool small = DesignSystem::textSizeStep() < 1;
  QFont font = DesignSystem::font(small ? DesignSystem::calloutFont() : DesignSystem::bodyFont());
  button->setFont(font);
  button->setProperty("controlSize", small ? QStringLiteral("small") : QStringLiteral("regular"));
}

// Deleting a layout item does not delete its widget, so widgets are handled separately, and nested
// layouts are emptied before they are deleted. deleteLater() allows the call to come from a signal
// of one of the widgets being removed.
void clearLayout(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (auto* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    if (auto* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

QString keys(const char* portable) {
  return QKeySequence(QString::fromLatin1(portable)).toString(QKeySequence::NativeText);
}

}  // namespace calverin::app::batch
