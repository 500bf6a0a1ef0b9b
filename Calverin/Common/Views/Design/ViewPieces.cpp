/*
 * Builds the small widgets and layouts that views share, taking colours and fonts from
 * DesignSystem. Labels and fills resolve their colour once, into the widget's palette, whereas
 * Rule and DropTargetRing resolve theirs at each paint. The column widgets have two forms: an
 * interactive one with a splitter or scroll area, and a static one with fixed geometry, chosen by
 * a constructor argument.
 */
#include "Common/Views/Design/ViewPieces.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace calverin::app {

namespace {
constexpr const char* kStaticRenderProperty = "calverinStaticRender";
}  // namespace

// Resolves for the appearance current now; after a change of appearance it has to be called again.
void setInk(QLabel* label, const ColorToken& ink) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, DesignSystem::resolve(ink));
  label->setPalette(palette);
}

void setFill(QWidget* widget, const ColorToken& fill) {
  // A plain QWidget does not paint its Window colour unless this is on.
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, DesignSystem::resolve(fill));
  widget->setPalette(palette);
}

// Without flags the text is plain, wraps and cannot be selected; each look flag changes one of
// these.
QLabel* inkLabel(const QString& text, const FontToken& font, const ColorToken& ink, QWidget* parent, LabelLook look,
                 std::optional<int> step) {
  auto* label = new QLabel(parent);
  // As plain text, a string such as "<b>x</b>" shows its tags; with autoText Qt may read it as
  // markup.
  if (!hasLook(look, LabelLook::autoText)) label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setWordWrap(!hasLook(look, LabelLook::singleLine));
  // Tests whether a step was given, not its value: an explicit 0 means the system size, and no
  // step means the user's setting.
  label->setFont(step ? DesignSystem::font(font, *step) : DesignSystem::font(font));
  setInk(label, ink);
  if (hasLook(look, LabelLook::selectable)) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent, LabelLook look) {
  return inkLabel(text, DesignSystem::calloutFont(), DesignSystem::inkSecondary(), parent, look);
}

void setStaticRender(QWidget* widget, bool value) { widget->setProperty(kStaticRenderProperty, value); }

// The nearest widget that has the property decides, so false on a child overrides true on its
// parent. An invalid QVariant means it was not set at that level.
bool isStaticRender(const QWidget* widget) {
  for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    const QVariant value = w->property(kStaticRenderProperty);
    if (value.isValid()) return value.toBool();
  }
  return false;
}

SectionLabel::SectionLabel(const QString& text, std::optional<QString> trailing, bool flush, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(8);
  layout->setContentsMargins(flush ? 0 : 16, 16, flush ? 0 : 16, 8);
  text_ = new QLabel(text, this);
  text_->setFont(DesignSystem::font(DesignSystem::bodySemiboldFont()));
  setInk(text_, DesignSystem::ink());
  // Both labels sit on one baseline although their fonts differ in size.
  layout->addWidget(text_, 0, Qt::AlignBaseline);
  layout->addStretch(1);
  if (trailing) {
    trailing_ = new QLabel(*trailing, this);
    trailing_->setFont(DesignSystem::font(DesignSystem::calloutFont()));
    setInk(trailing_, DesignSystem::inkTertiary());
    layout->addWidget(trailing_, 0, Qt::AlignBaseline);
  }
  setAccessibleName(text);
  setAccessibleDescription(tr("Heading"));
}

namespace {

template <class Box>
Box* boxOn(QWidget* host, const QMargins& margins, int spacing) {
  auto* box = new Box(host);
  box->setContentsMargins(margins);
  // A negative spacing keeps the style's own; 0 is a real value and closes the gaps.
  if (spacing >= 0) box->setSpacing(spacing);
  return box;
}

}  // namespace

QVBoxLayout* columnOn(QWidget* host, const QMargins& margins, int spacing) {
  return boxOn<QVBoxLayout>(host, margins, spacing);
}

QHBoxLayout* rowOn(QWidget* host, const QMargins& margins, int spacing) {
  return boxOn<QHBoxLayout>(host, margins, spacing);
}

QScrollArea* framelessScroll(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  // The content follows the viewport's width instead of staying at its own size.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  return scroll;
}

// Returns the inner row for the caller to fill. The outer column has no margins, so the rule runs
// edge to edge while the row is inset by 16 at the sides. An edge other than top or bottom draws
// no rule. `bar` must not have a layout yet.
QHBoxLayout* panelBarRow(QWidget* bar, Qt::Edge rule, int inset, int spacing) {
  setFill(bar, DesignSystem::panel());
  auto* outer = new QVBoxLayout(bar);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(16, inset, 16, inset);
  row->setSpacing(spacing);
  if (rule == Qt::TopEdge) outer->addWidget(new Rule(Qt::Horizontal, bar));
  outer->addLayout(row);
  if (rule == Qt::BottomEdge) outer->addWidget(new Rule(Qt::Horizontal, bar));
  return row;
}

Rule::Rule(Qt::Orientation axis, QWidget* parent) : QWidget(parent), axis_(axis) {
  // Widget sizes are whole numbers: a thickness of 0.5 has to round up to 1, since truncating
  // would leave a rule of no height.
  const int extent = static_cast<int>(std::ceil(thickness()));
  if (axis_ == Qt::Horizontal) {
    setFixedHeight(extent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(extent);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
}

void Rule::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const double t = thickness();
  // Only the exact thickness is filled, which may be less than the widget's extent.
  const QRectF area = axis_ == Qt::Horizontal ? QRectF(0, 0, width(), t) : QRectF(0, 0, t, height());
  painter.fillRect(area, DesignSystem::resolve(DesignSystem::rule()));
}

Notice::Notice(const QString& text, const ColorToken& tint, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(8);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("tintBar"));
  bar->setFixedWidth(3);
  bar->setAutoFillBackground(true);
  QPalette barPalette = bar->palette();
  barPalette.setColor(QPalette::Window, DesignSystem::resolve(tint));
  bar->setPalette(barPalette);
  // Added without an alignment, the bar stretches to the full height of the row, beside text that
  // may wrap over several lines.
  bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  layout->addWidget(bar);
  // autoText means that markup in the text is rendered, unlike in a default inkLabel().
  text_ = secondaryLabel(text, this, LabelLook::autoText | LabelLook::selectable);
  layout->addWidget(text_, 1, Qt::AlignTop);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  // One element for screen readers: the statement itself.
  setAccessibleName(text);
}

SplitColumns::SplitColumns(int leadingWidth, QWidget* leading, QWidget* trailing, bool staticRender, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (staticRender) {
    // The static form takes the width as given, without the clamp below, and has no handle to
    // drag.
    leading->setFixedWidth(leadingWidth);
    layout->addWidget(leading, 0, Qt::AlignTop);
    layout->addWidget(new Rule(Qt::Vertical, this));
    layout->addWidget(trailing, 1, Qt::AlignTop);
    return;
  }
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  leading->setMinimumWidth(kLeadingMinimum);
  leading->setMaximumWidth(kLeadingMaximum);
  trailing->setMinimumWidth(kTrailingMinimum);
  splitter->addWidget(leading);
  splitter->addWidget(trailing);
  splitter->setChildrenCollapsible(false);
  splitter->setStretchFactor(1, 1);
  // The start width is clamped to the same bounds as the pane. The stretch factor then gives extra
  // width to the trailing pane.
  splitter->setSizes({std::clamp(leadingWidth, kLeadingMinimum, kLeadingMaximum), kTrailingMinimum});
  layout->addWidget(splitter);
}

ScrollColumn::ScrollColumn(QWidget* content, bool staticRender, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (staticRender) {
    // The content keeps its own height; what does not fit is clipped at the bottom.
    auto* clip = new QWidget(this);
    clip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    content->setParent(clip);
    content->move(0, 0);
    layout->addWidget(clip);
    // No layout manages the content inside the clip, so it would keep an arbitrary size without
    // this.
    content->resize(content->sizeHint());
    return;
  }
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always on, so the content's width does not jump when its height passes that of the viewport.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);
  layout->addWidget(scroll);
}

DropTargetRing::DropTargetRing(QWidget* parent) : QWidget(parent) {
  // Clicks and drags go through to the views beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  // Over the whole window it draws nothing until files hover, yet while on show every repaint
  // beneath it paints it too and no view under it can scroll by moving its pixels: it shows only
  // while targeted.
  if (parent != nullptr) hide();
}

// As a child widget it is shown and raised above its siblings while targeted. Without a parent its
// visibility is left to the caller, and only the drawing changes.
void DropTargetRing::setTargeted(bool targeted) {
  if (targeted_ == targeted) return;
  targeted_ = targeted;
  if (parentWidget() != nullptr) {
    setVisible(targeted);
    if (targeted) raise();
  }
  update();
}

void DropTargetRing::paintEvent(QPaintEvent* /*event*/) {
  if (!targeted_) return;
  QPainter painter(this);
  QPen pen(DesignSystem::resolve(DesignSystem::accent()), lineWidth());
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  pen.setMiterLimit(10);
  painter.setPen(pen);
  // Stroked inside the bounds: the rectangle is inset by half the line width.
  const double half = lineWidth() / 2.0;
  painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

// Passes on local files only, and does not call `then` when there are none; the result is true
// either way.
bool collectDroppedURLs(const QMimeData& data, std::function<void(const QStringList&)> then) {
  QStringList paths;
  for (const QUrl& url : data.urls()) {
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  }
  if (!paths.isEmpty() && then) {
    // Runs from the event loop, after the drop handler has returned, so the paths are copied out
    // of the mime data first. The timer has no context object: whatever `then` refers to must
    // still exist when it runs.
    QTimer::singleShot(0, [paths, then = std::move(then)] { then(paths); });
  }
  return true;
}

// Can be called repeatedly, for example after a change of parent: it acts only when the top window
// differs from the one in `watched`, moving the filter from the old to the new. A widget that is
// its own window gets no filter.
void filterTopWindow(QWidget* self, QObject*& watched) {
  QWidget* top = self->window();
  if (top != self && watched != top) {
    if (watched) watched->removeEventFilter(self);
    top->installEventFilter(self);
    watched = top;
  }
}

bool askDestructive(QWidget* parent, const QString& title, const QString& message, const QString& action,
                    const QString& cancel) {
  QMessageBox box(QMessageBox::Warning, title, title, QMessageBox::NoButton, parent);
  box.setInformativeText(message);
  QPushButton* chosen = box.addButton(action, QMessageBox::DestructiveRole);
  box.addButton(cancel, QMessageBox::RejectRole);
  box.exec();
  // Blocks until answered. Cancelling, or closing the box with Escape, gives false, so only a
  // click on the action itself confirms.
  return box.clickedButton() == chosen;
}

}  // namespace calverin::app
