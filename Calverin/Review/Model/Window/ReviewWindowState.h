#pragma once
// The review window's view state that the review model does not hold yet: which sheet is up, the
// zoom asked for and the scale shown, and the value being renamed. Each
// setter notifies only on change, so sheets and alerts are raised and dismissed by setting these.
#include "Review/Model/ReviewModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

namespace calverin::app {

class ReviewWindowState : public QObject {
  Q_OBJECT
public:
  explicit ReviewWindowState(ReviewModel* model, QObject* parent = nullptr);

  ReviewModel* model() const { return model_.data(); }

  const std::optional<Sheet>& sheet() const noexcept { return sheet_; }
  void setSheet(std::optional<Sheet> sheet);
  const Zoom& zoom() const noexcept { return zoom_; }
  void setZoom(Zoom zoom);
  double displayScale() const noexcept { return displayScale_; }
  void setDisplayScale(double scale);
  // Steps from the scale shown, so zooming from a fitted page continues from its scale.
  void zoomIn();
  void zoomOut();
  const std::optional<std::string>& renamingValue() const noexcept { return renamingValue_; }
  void setRenamingValue(std::optional<std::string> value);

  // Goes to a typed page (the page bar's field): a whole number is clamped to the document; any
  // text ends with the page view taking the focus.
  void goToTypedPage(const QString& typed);
  // The go-to-page sheet: only a page of the document goes; the sheet then closes.
  bool goToSheetPage(const QString& typed);
  // The mark-pages sheet: none when the pages were marked and the sheet closed, else the problem.
  // `word` puts the page reader's English problem into the user's language.
  std::optional<QString> markTypedPages(const QString& typed, const std::function<QString(const QString&)>& word = {});

signals:
  void sheetChanged();
  void zoomChanged();
  void displayScaleChanged();
  void renamingValueChanged();

private:
  QPointer<ReviewModel> model_;
  std::optional<Sheet> sheet_;
  Zoom zoom_ = Zoom::fitWidth();
  double displayScale_ = 1.0;
  std::optional<std::string> renamingValue_;
};

}  // namespace calverin::app
