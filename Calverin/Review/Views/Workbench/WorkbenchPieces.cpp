/*
 * Supplies the labels, scroll areas, folding sections and change signal that the column's views
 * are built from. In a FoldedSection the arrow button holds the open state: clicks on the title
 * are forwarded to it, and its toggled signal shows or hides the content and stores the choice.
 * ChangeFeed funnels the signals of the model and its units into schedule(), which raises a flag
 * and starts a zero timer; flush() lowers the flag and emits changed() once.
 */
#include "Review/Views/Workbench/WorkbenchPieces.h"

#include <QLayout>
#include <QPainter>
#include <QScrollArea>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Common/Views/Design/ViewPieces.h"
#include "Review/Model/ReviewModel.h"

namespace calverin::app {

// Three roles are set because labels, text views and buttons each draw their text with a different
// one.
void setLabelColor(QWidget* widget, const ColorToken& color) {
  QPalette palette = widget->palette();
  const QColor resolved = DesignSystem::resolve(color);
  palette.setColor(QPalette::WindowText, resolved);
  palette.setColor(QPalette::Text, resolved);
  palette.setColor(QPalette::ButtonText, resolved);
  widget->setPalette(palette);
}

QLabel* plainLabel(const QString& text, const FontToken& font, const ColorToken& color, bool wraps, QWidget* parent) {
  return inkLabel(text, font, color, parent, wraps ? LabelLook::wrapped : LabelLook::singleLine);
}

QScrollArea* tabScrollArea(QWidget* tab, const QString& accessibleName) {
  // The tab must not have a layout yet, since a widget accepts only one.
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(tab);
  // The content follows the viewport's width, so no sideways scroll bar is needed.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setAccessibleName(accessibleName);
  layout->addWidget(scroll);
  return scroll;
}

QVBoxLayout* tabContentColumn(QWidget* content, const QString& name) {
  content->setObjectName(name);
  auto* column = columnOn(content, {0, 8, 0, 0}, 0);
  // The column is as wide as its pane, whatever a line of text asks: a long line is cut, the
  // column never is (which would hide the end of every wrapped sentence).
  column->setSizeConstraint(QLayout::SetNoConstraint);
  content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  return column;
}

void clearLayout(QLayout* layout) {
  // takeAt() hands over ownership of the item, hence the delete at the end of each round, and
  // returns null once the layout is empty.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // deleteLater() acts only when control is back in the event loop. Without hide() the old
      // widget would stay visible over its replacement until then.
      w->hide();
      w->deleteLater();
    }
    if (QLayout* child = item->layout()) {
      // Emptied first, because deleting a layout does not delete the widgets it arranges.
      clearLayout(child);
      child->deleteLater();
    }
    delete item;
  }
}

ClickForwarder::ClickForwarder(QAbstractButton* target, QObject* parent) : QObject(parent), target_(target) {}

bool ClickForwarder::eventFilter(QObject* watched, QEvent* event) {
  // The guarded pointer turns null when the button is destroyed; the release then takes its normal
  // way. Otherwise the event ends here and the watched widget does not see it.
  if (event->type() == QEvent::MouseButtonRelease && target_) {
    target_->click();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

EmptyNote::EmptyNote(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setText(text);
  setWordWrap(true);
  setFont(DesignSystem::font(DesignSystem::calloutFont()));
  setLabelColor(this, DesignSystem::inkTertiary());
  setAlignment(Qt::AlignLeading | Qt::AlignTop);
  setContentsMargins(16, 0, 16, 12);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The section becomes the parent of `content` and so owns it, but `settings` is only borrowed and
// must outlive the section. `key` serves both as the setting's name and as the arrow's object
// name.
FoldedSection::FoldedSection(const QString& title, QSettings* settings, const QString& key, bool openByDefault,
                             QWidget* content, QWidget* parent)
    : QWidget(parent), content_(content), settings_(settings), key_(key) {
  auto* column = columnOn(this, {0, 0, 0, 0}, 4);
  // The arrow is the control; the title beside it wraps at large text sizes and clicks it too.
  auto* head = new QHBoxLayout;
  head->setSpacing(4);
  header_ = new QToolButton(this);
  header_->setObjectName(key);
  header_->setCheckable(true);
  header_->setAutoRaise(true);
  header_->setAccessibleName(title);
  title_ = plainLabel(title, DesignSystem::bodyFont(), DesignSystem::inkSecondary(), true, this);
  // The forwarder is a child of the label it watches, so the two go together.
  title_->installEventFilter(new ClickForwarder(header_, title_));
  head->addWidget(header_, 0, Qt::AlignTop);
  head->addWidget(title_, 1);
  column->addLayout(head);
  content_->setParent(this);
  column->addWidget(content_);
  // The state is restored before toggled is connected, so opening a view does not write the
  // default into the settings. For the same reason the arrow and the content's visibility have to
  // be set by hand here.
  const bool open = settings_ ? settings_->value(key_, openByDefault).toBool() : openByDefault;
  header_->setChecked(open);
  header_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
  content_->setVisible(open);
  connect(header_, &QToolButton::toggled, this, [this](bool on) {
    header_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(on);
    // Stored at once, so the choice outlives this view and the session.
    if (settings_) settings_->setValue(key_, on);
  });
}

bool FoldedSection::isOpen() const { return header_->isChecked(); }
// Takes the same path as a click, so the new state is also stored; setting the state it already
// has does nothing.
void FoldedSection::setOpen(bool open) { header_->setChecked(open); }

// `painter` must hold a function, since paintEvent() calls it without a test.
Swatch::Swatch(QSize size, Painter painter, QWidget* parent) : QWidget(parent), painter_(std::move(painter)) {
  setFixedSize(size);
  setAccessibleName(QString());
}

void Swatch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  painter_(p, QRectF(rect()));
}

ChangeFeed::ChangeFeed(ReviewModel& model, QObject* parent) : QObject(parent), model_(model) {
  const auto on = [this](auto signal) { connect(&model_, signal, this, &ChangeFeed::schedule); };
  on(&ReviewModel::phaseChanged);
  on(&ReviewModel::unitsChanged);
  on(&ReviewModel::selectionChanged);
  on(&ReviewModel::workbenchTabChanged);
  on(&ReviewModel::entitiesChanged);
  on(&ReviewModel::handlingChanged);
  on(&ReviewModel::valueGroupsChanged);
  on(&ReviewModel::areaNamesChanged);
  on(&ReviewModel::stepsChanged);
  on(&ReviewModel::withheldChanged);
  on(&ReviewModel::inventoryChanged);
  on(&ReviewModel::secondLookChanged);
  on(&ReviewModel::secondLookDoneChanged);
  on(&ReviewModel::chosenProfileChanged);
  on(&ReviewModel::isAnalysingChanged);
  on(&ReviewModel::verificationChanged);
  on(&ReviewModel::containerChanged);
  on(&ReviewModel::lastReportChanged);
  on(&ReviewModel::lastExportURLsChanged);
  on(&ReviewModel::keyWrittenChanged);
  on(&ReviewModel::keyProblemChanged);
  on(&ReviewModel::isExportingChanged);
  // A new set of units needs new connections, besides the notification that unitsChanged already
  // schedules above.
  connect(&model_, &ReviewModel::unitsChanged, this, &ChangeFeed::watchUnits);
  // Covers the units the model already holds at this point.
  watchUnits();
}

void ChangeFeed::watchUnits() {
  // Without this, a unit that stays in the list would gain another set of connections with each
  // unitsChanged.
  for (auto& c : unitConnections_) disconnect(c);
  unitConnections_.clear();
  for (const auto& unit : model_.units()) {
    auto* u = unit.get();
    unitConnections_.push_back(connect(u, &ReviewUnit::decisionsChanged, this, &ChangeFeed::schedule));
    unitConnections_.push_back(connect(u, &ReviewUnit::detectionsChanged, this, &ChangeFeed::schedule));
    unitConnections_.push_back(connect(u, &ReviewUnit::viewedChanged, this, &ChangeFeed::schedule));
    unitConnections_.push_back(connect(u, &ReviewUnit::originsChanged, this, &ChangeFeed::schedule));
  }
}

void ChangeFeed::schedule() {
  // Ten signals in one turn start one timer and lead to one changed().
  if (pending_) return;
  pending_ = true;
  // The zero timer fires after the code now running has returned to the event loop, so listeners
  // see the model after a whole batch of changes.
  QTimer::singleShot(0, this, &ChangeFeed::flush);
}

void ChangeFeed::flush() {
  // discard() leaves the timer running, and this test turns its firing into nothing. The same
  // holds after an explicit flush().
  if (!pending_) return;
  // Lowered before the signal, so a change that a listener makes in response schedules another
  // round and is not lost.
  pending_ = false;
  emit changed();
}

}  // namespace calverin::app
