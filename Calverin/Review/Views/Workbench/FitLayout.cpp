#include "Review/Views/Workbench/FitLayout.h"

#include <algorithm>

#include <QEvent>
#include <QResizeEvent>

namespace calverin::app {

namespace {
// The width a child needs shown whole: its natural width, or the width it is fixed to.
int naturalWidth(const QWidget* child) {
  return std::max({child->sizeHint().width(), child->minimumSizeHint().width(), child->minimumWidth()});
}
}  // namespace

FitLayout::FitLayout(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed); }

void FitLayout::addAlternative(QWidget* child) {
  child->setParent(this);
  child->hide();
  alternatives_.push_back(child);
  choose();
}

QWidget* FitLayout::chosenWidget() const {
  return chosen_ >= 0 ? alternatives_[static_cast<std::size_t>(chosen_)] : nullptr;
}

QSize FitLayout::sizeHint() const {
  if (alternatives_.empty()) return {0, 0};
  // Wide enough for the first alternative, as tall as the one shown.
  const auto* shown = chosenWidget();
  return {naturalWidth(alternatives_.front()), shown ? shown->sizeHint().height() : 0};
}

QSize FitLayout::minimumSizeHint() const {
  if (alternatives_.empty()) return {0, 0};
  const auto* shown = chosenWidget();
  return {0, shown ? shown->sizeHint().height() : 0};
}

void FitLayout::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  choose();
}

bool FitLayout::event(QEvent* event) {
  // A child's text or font changed: its natural width may have too.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) choose();
  return QWidget::event(event);
}

void FitLayout::choose() {
  if (alternatives_.empty()) return;
  int pick = static_cast<int>(alternatives_.size()) - 1;
  for (std::size_t i = 0; i < alternatives_.size(); ++i) {
    if (naturalWidth(alternatives_[i]) <= width()) {
      pick = static_cast<int>(i);
      break;
    }
  }
  const bool changed = pick != chosen_;
  chosen_ = pick;
  for (std::size_t i = 0; i < alternatives_.size(); ++i) {
    auto* child = alternatives_[i];
    if (static_cast<int>(i) == pick) {
      child->setGeometry(0, 0, width(), height());
      child->show();
    } else {
      child->hide();
    }
  }
  if (changed) updateGeometry();
}

}  // namespace calverin::app
