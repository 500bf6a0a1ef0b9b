#pragma once
// The review's page area: reads the per-user viewing settings and shows either the interactive
// page viewer or, when the window is being rendered statically (into a picture rather than shown),
// the same pages laid out and zoomed the same way, drawn with their marks and without scrolling.
#include "Review/Model/ReviewTypes.h"
#include "Review/Model/Window/ViewMode.h"
#include "Review/Views/Viewer/PageSheet.h"
#include "Review/Views/Viewer/ViewerModel.h"

#include <QImage>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include <map>
#include <memory>

namespace calverin::app {

class PageCanvasView;

// The stored viewing choices; values that are not known raw values read as the defaults.
struct StoredViewing {
  ViewMode viewMode = ViewMode::continuous;
  ViewerSettings settings;
  static StoredViewing read(const QSettings& store, bool reduceMotion);
};

// The pages of a review drawn as a still picture: the layout of the view mode around the current
// page, scaled by the zoom for the size offered, the current page's row 24 × scale from the top.
class StaticPages : public QWidget {
  Q_OBJECT
public:
  StaticPages(ViewerModel* model, ViewMode mode, Zoom zoom, ViewerSettings settings, QWidget* parent = nullptr);

  struct Placement {
    int page = 0;
    QRectF rect;  // in widget coordinates
  };
  // The scale and where each laid-out page goes for a size offered.
  double scale(QSizeF offered) const;
  std::vector<Placement> placements(QSizeF offered) const;
  // The pages' rasters asked for so far, by page.
  const std::map<int, QImage>& rasters() const { return rasters_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  QPointer<ViewerModel> model_;
  ViewMode mode_;
  Zoom zoom_;
  ViewerSettings settings_;
  std::map<int, QImage> rasters_;
};

class DocumentViewer : public QWidget {
  Q_OBJECT
public:
  DocumentViewer(ViewerModel* model, std::shared_ptr<QSettings> store, QWidget* parent = nullptr);

  // The zoom choice; the interactive viewer applies it at once and again on every resize.
  void setZoom(Zoom zoom);
  const Zoom& zoom() const { return zoom_; }
  // Re-reads the stored choices; every open viewer follows whichever view wrote them.
  void reloadSettings();
  const StoredViewing& viewing() const { return viewing_; }
  // The interactive viewer exists from the start (so keys and menus can be attached to it) and is
  // hidden, without its model, when the view turns out to be rendered statically.
  PageCanvasView* interactive() const { return interactive_; }
  // Only once a static render was first shown.
  StaticPages* staticPages() const { return static_; }

signals:
  // The magnification shown: after each zoom of the interactive viewer, or once by a static render.
  void displayScaleChanged(double scale);

protected:
  void showEvent(QShowEvent* event) override;

private:
  QPointer<ViewerModel> model_;
  std::shared_ptr<QSettings> store_;
  StoredViewing viewing_;
  Zoom zoom_ = Zoom::fitWidth();
  PageCanvasView* interactive_ = nullptr;
  StaticPages* static_ = nullptr;
  bool decided_ = false;
};

}  // namespace calverin::app
