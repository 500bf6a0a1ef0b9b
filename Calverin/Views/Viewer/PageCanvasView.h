#pragma once
// The interactive page viewer: the pages of a review in one scrolling column, zoomed as a whole.
// Rasters are asked for only for pages in or near the visible area, at the size they are shown;
// marks are made when a page first comes near. Keys scroll, and act on the selected finding.
#include "Viewer/PageSheet.h"
#include "Viewer/ViewerModel.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>

#include <vector>

namespace calverin::app {

class PageCanvasView : public QGraphicsView {
  Q_OBJECT
public:
  static constexpr double kPageGap = 12.0;

  explicit PageCanvasView(QWidget* parent = nullptr);
  ~PageCanvasView() override;

  void setModel(ViewerModel* model);
  ViewerModel* model() const { return model_; }
  void setSettings(const ViewerSettings& settings);

  double zoom() const { return zoom_; }
  void setZoom(double zoom);
  // The zoom at which the widest page fills the visible width.
  double fitWidthZoom() const;
  void zoomToFitWidth();

  const std::vector<PageSheet*>& sheets() const { return sheets_; }
  PageSheet* sheet(int page) const;
  // The scene rectangle of a page.
  QRectF pageFrame(int page) const;
  void scrollToPage(int page);
  // Pages whose raster is shown at the size they are seen (for measuring the viewer).
  int pagesWithRaster() const;

  // Every loaded mark in page order, for keyboard and accessibility traversal.
  std::vector<std::pair<PageSheet*, platform::Uuid>> shownMarks() const;

signals:
  void pagesRendered();

protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  void rebuild();
  void updateVisiblePages();
  void scrollBy(double canvasPoints);
  void selectAdjacentMark(bool next);
  void nudgeSelection(double dxPoints, double dyPoints, bool resize);
  void refreshMarks(int page);

  QGraphicsScene scene_;
  QPointer<ViewerModel> model_;
  std::vector<PageSheet*> sheets_;
  std::vector<int> requestedWidth_;
  ViewerSettings settings_;
  double zoom_ = 1.0;
};

}  // namespace calverin::app
