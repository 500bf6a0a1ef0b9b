/*
 * Lays the panes out in one splitter and keeps them in step with the settings. Two stored booleans
 * decide which side panes show: the setters write them and then call apply(), while a drag of a
 * divider goes the other way, through collapseChanged(), from the sizes to the settings. Divider
 * positions are restored or worked out once, at the first show, and saved on drags after that.
 */
#include "Common/Views/Design/SplitPanes.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QShowEvent>

#include "Common/Views/Design/DesignSystem.h"

namespace calverin::app {

// With scale 1.5 the review widths 300 and 360 become 450 and 540, and the maximum rises from 520
// to 540 so that the ideal still fits. Adding 0.5 before the cast rounds to the nearest whole.
SplitPaneWidths SplitPaneWidths::withInspectorScaled(double scale) const {
  SplitPaneWidths out = *this;
  const double by = std::max(1.0, scale);
  out.inspectorMin = static_cast<int>(inspectorMin * by + 0.5);
  out.inspectorIdeal = static_cast<int>(inspectorIdeal * by + 0.5);
  out.inspectorMax = std::max(inspectorMax, out.inspectorIdeal);
  return out;
}

// Compares the body font at the user's step with the one at step 0: 16 points against 13 gives
// about 1.23. A font without a point size gives 1, which also avoids dividing by zero.
double SplitPanes::textScale() {
  const double standard = DesignSystem::font(DesignSystem::bodyFont(), 0).pointSizeF();
  if (standard <= 0) return 1.0;
  return std::max(1.0, DesignSystem::font(DesignSystem::bodyFont()).pointSizeF() / standard);
}

// `sidebar`, `content` and `settings` must not be null: all three are used before the constructor
// returns. The splitter becomes the parent of the panes.
SplitPanes::SplitPanes(QString name, SplitPaneWidths widths, QString sidebarKey, QString inspectorKey, QWidget* sidebar,
                       QWidget* content, QWidget* inspector, std::shared_ptr<QSettings> settings, QWidget* parent)
    : QWidget(parent),
      name_(std::move(name)),
      widths_(widths),
      sidebarKey_(std::move(sidebarKey)),
      inspectorKey_(std::move(inspectorKey)),
      settings_(std::move(settings)),
      sidebar_(sidebar),
      inspector_(inspector) {
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setObjectName(QStringLiteral("SplitPanes.") + name_);
  splitter_->setHandleWidth(1);
  sidebar->setMinimumWidth(widths_.sidebarMin);
  sidebar->setMaximumWidth(widths_.sidebarMax);
  content->setMinimumWidth(widths_.content);
  splitter_->addWidget(sidebar);
  splitter_->addWidget(content);
  // Indexes follow the order of addWidget(): 0 sidebar, 1 content, 2 inspector. A collapsible pane
  // can be dragged to 0 in spite of its minimum width.
  splitter_->setCollapsible(0, true);
  splitter_->setCollapsible(1, false);
  // The content takes up any change of the window's width.
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  if (inspector_ != nullptr) {
    inspector_->setMinimumWidth(widths_.inspectorMin);
    inspector_->setMaximumWidth(widths_.inspectorMax);
    splitter_->addWidget(inspector_);
    splitter_->setCollapsible(2, true);
    splitter_->setStretchFactor(2, 0);
  }
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(splitter_);
  connect(splitter_, &QSplitter::splitterMoved, this, [this] {
    collapseChanged();
    // Until the first show has placed the dividers, a save would replace the stored positions with
    // provisional ones.
    if (placed_) settings_->setValue(savedSizesKey(), splitter_->saveState());
  });
  apply();
}

QString SplitPanes::savedSizesKey() const { return QStringLiteral("NSSplitView Subview Frames SplitPanes.") + name_; }

bool SplitPanes::showsSidebar() const { return settings_->value(sidebarKey_, true).toBool(); }
bool SplitPanes::showsInspector() const {
  return inspector_ != nullptr && settings_->value(inspectorKey_, true).toBool();
}

void SplitPanes::setShowsSidebar(bool shown) {
  if (settings_->value(sidebarKey_, true).toBool() == shown) return;
  settings_->setValue(sidebarKey_, shown);
  apply();
}

void SplitPanes::setShowsInspector(bool shown) {
  if (inspector_ == nullptr || settings_->value(inspectorKey_, true).toBool() == shown) return;
  settings_->setValue(inspectorKey_, shown);
  apply();
}

void SplitPanes::apply() {
  sidebar_->setVisible(showsSidebar());
  if (inspector_ != nullptr) inspector_->setVisible(showsInspector());
}

// Writes the settings directly, and only where they differ; the setters would call apply() in the
// middle of the drag.
void SplitPanes::collapseChanged() {
  const QList<int> sizes = splitter_->sizes();
  const bool sidebarShown = sizes.value(0) > 0 && sidebar_->isVisible();
  const bool inspectorShown = inspector_ != nullptr && sizes.value(2) > 0 && inspector_->isVisible();
  if (settings_->value(sidebarKey_, true).toBool() != sidebarShown) settings_->setValue(sidebarKey_, sidebarShown);
  if (inspector_ != nullptr && settings_->value(inspectorKey_, true).toBool() != inspectorShown) {
    settings_->setValue(inspectorKey_, inspectorShown);
  }
}

void SplitPanes::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Later shows keep the dividers where they are.
  if (placed_) return;
  placed_ = true;
  const QVariant saved = settings_->value(savedSizesKey());
  // A state that cannot be restored falls through to the ideal widths. After a restore, the two
  // settings decide what is visible.
  if (saved.isValid() && splitter_->restoreState(saved.toByteArray())) {
    apply();
    return;
  }
  // First appearance: the side panes at their ideal widths, the content takes the rest.
  const int total = std::max(width(), widths_.sidebarIdeal + widths_.content + widths_.inspectorIdeal);
  QList<int> sizes{showsSidebar() ? widths_.sidebarIdeal : 0, 0};
  if (inspector_ != nullptr) sizes.append(showsInspector() ? widths_.inspectorIdeal : 0);
  // For review widths in a window 1200 wide: 1200 - 168 - 360 leaves 672 for the content.
  sizes[1] = total - sizes[0] - (inspector_ != nullptr ? sizes[2] : 0);
  splitter_->setSizes(sizes);
}

}  // namespace calverin::app
