#pragma once
// The interactive page viewer: the pages of a review laid out by the view mode (every page in one
// or two columns, or only the current page or pair), scrolled and zoomed as a whole. Rasters are
// asked for only for pages in or near the visible area, at the size they are shown; marks are made
// when a page first comes near. Keys scroll, and act on the selected finding.
#include "Common/Model/OncePerTurn.h"
#include "Common/Views/Window/WindowFocus.h"
#include "Review/Model/ReviewTypes.h"
#include "Review/Model/Window/ViewMode.h"
#include "Review/Views/Viewer/PageSheet.h"
#include "Review/Views/Viewer/ViewerModel.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPointer>

#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace calverin::app {

class PageCanvasView : public QGraphicsView, public WindowFocus::PageArea {
  Q_OBJECT
public:
  // Space kept around the laid-out pages, and between pages and rows, in page points.
  static const double kMargin;
  static const double kSpacing;
  static constexpr double kMinZoom = 0.25;
  static constexpr double kMaxZoom = 8.0;

  explicit PageCanvasView(QWidget* parent = nullptr);
  ~PageCanvasView() override;

  void setModel(ViewerModel* model);
  ViewerModel* model() const { return model_; }
  void setSettings(const ViewerSettings& settings);
  // A new mode lays the pages out again and shows the current page from its top.
  void setViewMode(ViewMode mode);
  ViewMode viewMode() const { return mode_; }

  double zoom() const { return zoom_; }
  // A fixed magnification (kept when the view is resized).
  void setZoom(double zoom);
  // A zoom choice: a scale, or a fit that is applied again whenever the view's size changes.
  void applyZoom(const Zoom& zoom);
  const Zoom& zoomChoice() const { return zoomChoice_; }
  // The magnification a zoom choice gives for the view's present size, within 0.25 … 8.
  double magnification(const Zoom& zoom) const;
  // The zoom at which the laid-out pages with their margins fill the visible width.
  double fitWidthZoom() const;
  void zoomToFitWidth();

  // The sheets of the laid-out pages, in page order.
  const std::vector<PageSheet*>& sheets() const { return sheets_; }
  // The sheet of a page; none when the view mode does not lay that page out.
  PageSheet* sheet(int page) const;
  std::vector<int> laidOutPages() const;
  // The scene rectangle of a page.
  QRectF pageFrame(int page) const;
  // A page that is not laid out scrolls to the first one that is.
  void scrollToPage(int page);
  // Brings a point of a page (normalised to the page) into view, to the middle when it is not.
  void reveal(int page, QPointF point);
  // Pages whose raster is shown at the size they are seen (for measuring the viewer).
  int pagesWithRaster() const;

  // Every loaded mark in page order, for keyboard and accessibility traversal.
  std::vector<std::pair<PageSheet*, platform::Uuid>> shownMarks() const;

signals:
  void pagesRendered();
  // The magnification shown after a zoom choice was applied.
  void zoomApplied(double magnification);

protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  // The canvas colour around the pages only: each page paints every pixel inside its edges.
  void drawBackground(QPainter* painter, const QRectF& rect) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // What is on screen changes as the view is shown and hidden.
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

private:
  void rebuild();
  // Lays out the pages the view mode shows; sheets of pages still shown are kept.
  void relayout();
  void currentPageMoved(int page);
  // The page of the selected finding when its mark is within `visible` (scene coordinates).
  std::optional<int> selectedPageOnScreen(const QRectF& visible) const;
  void updateVisiblePages();
  void updateRasters();
  // The range of sheets (by index) whose frames may meet the scene's band from `top` to `bottom`:
  // every sheet that does is in it. Rows go down the scene in page order, so it is found by
  // bisection and a turn of the page costs the same however long the document.
  std::pair<std::size_t, std::size_t> sheetsAcross(double top, double bottom) const;
  void scrollBy(double canvasPoints);
  void selectAdjacentMark(bool next);
  void nudgeSelection(double dxPoints, double dyPoints, bool resize);
  void refreshMarks(int page);
  // A new selection changes only the pages holding the finding selected before or now.
  void selectionMoved();

  QGraphicsScene scene_;
  QPointer<ViewerModel> model_;
  std::vector<PageSheet*> sheets_;
  std::map<int, PageSheet*> byPage_;
  std::map<int, int> requestedWidth_;
  ViewerSettings settings_;
  ViewMode mode_ = ViewMode::continuous;
  double zoom_ = 1.0;
  Zoom zoomChoice_ = Zoom::scale(1.0);
  double tallestRow_ = 0;
  // Each sheet's top in the scene, in the sheets' order, and the tallest sheet, as laid out.
  std::vector<double> tops_;
  double tallestSheet_ = 0;
  bool topsInOrder_ = true;
  // Pages given a stand-in or asked for a raster: those that may hold one to give up.
  std::set<int> holding_;
  // A fit changes the scroll bars, which resize the view again: once per turn.
  OncePerTurn fit_{this, [this] {
                     if (zoomChoice_.kind != Zoom::Kind::scale) applyZoom(zoomChoice_);
                   }};
  // Rasters are asked for on the next turn: a zoom or fit that follows in the same turn would
  // otherwise have the first pages drawn at a size never shown.
  OncePerTurn rasters_{this, [this] { updateRasters(); }};
  bool holdCurrent_ = false;  // while the view moves in steps
  // What was last told to the model of the pages on screen.
  std::map<int, double> reportedFractions_;
  std::optional<int> reportedCurrent_;
  std::optional<platform::Uuid> selectedBefore_;  // as the marks on show were last laid out
};

}  // namespace calverin::app
