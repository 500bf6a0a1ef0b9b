/*
 * Holds the window's sheet, zoom, shown scale and rename state, and carries typed page input to
 * the model. Each setter returns early on an equal value, so a signal means a real change. Page
 * input goes through the parsers first, and the model moves or marks only if they accept it.
 */
#include "Review/Model/Window/ReviewWindowState.h"

#include "Review/Model/Window/PageNavigation.h"

#include <calverin/kit/Review/PageRange.h>

#include <QCoreApplication>

namespace calverin::app {

ReviewWindowState::ReviewWindowState(ReviewModel* model, QObject* parent) : QObject(parent), model_(model) {
  // A new document starts at fit width with no sheet, alert or rename open.
  connect(model, &ReviewModel::documentTokenChanged, this, [this] {
    setZoom(Zoom::fitWidth());
    setRenamingValue(std::nullopt);
  });
}

void ReviewWindowState::setSheet(std::optional<Sheet> sheet) {
  if (sheet_ == sheet) return;
  sheet_ = sheet;
  emit sheetChanged();
}

void ReviewWindowState::setZoom(Zoom zoom) {
  // Clamping comes before the comparison, so asking for 10 while already at 8 emits nothing.
  if (zoom.kind == Zoom::Kind::scale) zoom.factor = PageNavigation::clampZoom(zoom.factor);
  if (zoom_ == zoom) return;
  zoom_ = zoom;
  emit zoomChanged();
}

void ReviewWindowState::setDisplayScale(double scale) {
  if (displayScale_ == scale) return;
  displayScale_ = scale;
  emit displayScaleChanged();
}

// Steps start from the scale on screen, not from the stored zoom, so they also work from fit
// width: shown at 1.18, zooming in sets 1.25.
void ReviewWindowState::zoomIn() { setZoom(Zoom::scale(PageNavigation::zoomInStep(displayScale_))); }
void ReviewWindowState::zoomOut() { setZoom(Zoom::scale(PageNavigation::zoomOutStep(displayScale_))); }

void ReviewWindowState::setRenamingValue(std::optional<std::string> value) {
  if (renamingValue_ == value) return;
  renamingValue_ = std::move(value);
  emit renamingValueChanged();
}

void ReviewWindowState::goToTypedPage(const QString& typed) {
  if (!model_) return;
  const auto count = static_cast<std::int64_t>(model_->units().size());
  // Text that is not a number leaves the page as it is, but the focus still returns to the page.
  if (const auto page = PageNavigation::typedPage(typed, count)) model_->goToPage(*page, std::nullopt, true);
  model_->requestPageFocus();
}

bool ReviewWindowState::goToSheetPage(const QString& typed) {
  if (!model_) return false;
  const auto target = PageNavigation::sheetTarget(typed, static_cast<std::int64_t>(model_->units().size()));
  // A refused number returns false and leaves the sheet open; it closes only after the page has
  // been changed.
  if (!target) return false;
  model_->goToPage(*target, std::nullopt, true);
  setSheet(std::nullopt);
  return true;
}

std::optional<QString> ReviewWindowState::markTypedPages(const QString& typed,
                                                         const std::function<QString(const QString&)>& word) {
  if (!model_) return std::nullopt;
  // An untouched field marks the page shown; a field of spaces is read (and refused).
  const QString input = typed.isEmpty() ? QString::number(model_->currentIndex() + 1) : typed;
  std::vector<std::int64_t> pages;
  try {
    pages = kit::PageRange::parse(input.toStdString(), static_cast<std::int64_t>(model_->units().size()));
  } catch (const kit::PageRange::Problem& problem) {
    const QString english = QString::fromStdString(problem.description());
    return word ? word(english) : english;
  } catch (const std::exception&) {
    return QCoreApplication::translate("ReviewWindow", "Those pages could not be read.");
  }
  model_->markPages(pages);
  setSheet(std::nullopt);
  // No text means success, except when the model is gone: that returns the same, with the sheet
  // left as it was.
  return std::nullopt;
}

}  // namespace calverin::app
