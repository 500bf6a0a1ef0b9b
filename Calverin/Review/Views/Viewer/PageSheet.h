#pragma once
// One page of the interactive viewer: its raster, a mark for every marked finding, and the
// pointer gestures that select, flip, draw, move and resize boxes.
#include "calverin/kit/Writers/PageGeometry.h"
#include "Review/Model/Window/ViewMode.h"
#include "Review/Views/Viewer/MarkStyle.h"
#include "Review/Views/Viewer/ViewerModel.h"

#include <QGraphicsObject>
#include <QImage>
#include <QPointer>

#include <map>
#include <optional>

namespace calverin::app {

struct ViewerSettings {
  bool outlined = false;
  SuggestionDisplay suggestions = SuggestionDisplay::all;
  bool showLowConfidence = false;
  bool reduceMotion = false;
  bool operator==(const ViewerSettings&) const = default;
};

// Which of a page's findings get a mark, in the page's order.
std::vector<const ViewerFinding*> visibleFindings(const std::vector<ViewerFinding>& findings,
                                                  const std::optional<platform::Uuid>& selection,
                                                  SuggestionDisplay suggestions, bool showLowConfidence);

// The rectangle a finding's mark shows: for an approved finding the written box that is its own,
// else the first that covers 90% of it, else its bounds; any other finding its own bounds.
detect::Rect writtenRect(const ViewerFinding& finding, const std::vector<WrittenBox>& boxes);

// How a mark that an export fills shows its label among the filled boxes it overlaps, as the
// export writes them: boxes that overlap (one with the next, in a chain) take one placeholder, the
// largest box's, written over all of them; with a plain box among them, none.
struct SharedLabel {
  bool showsLabel = true;   // draws its own label
  bool isPseudonym = true;  // still shown as a placeholder's box
  bool liesAbove = false;   // drawn over the boxes it overlaps, so its placeholder stays whole
  bool operator==(const SharedLabel&) const = default;
};
// One answer per box; `placeholders` says which boxes carry one.
std::vector<SharedLabel> sharedLabels(const std::vector<detect::Rect>& boxes, const std::vector<bool>& placeholders);

enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

// A normalised rectangle with one corner moved, standardised.
detect::Rect resizeRect(detect::Rect r, Corner corner, double dx, double dy);

// Draws an image filtered into a rectangle, as QPainter::drawImage with smooth scaling does, pixel
// for pixel, a band of rows at a time: the raster engine hands a fill of more rows than a band to
// its thread pool and waits for it, which cost a page turn more than the drawing itself.
// Unsmoothed, each pixel is the image pixel under it: the cheap drawing of a stand-in.
void drawScaledImage(QPainter& painter, const QRectF& target, const QImage& image, bool smooth = true);

class MarkItem;

class PageSheet : public QGraphicsObject {
  Q_OBJECT
public:
  PageSheet(ViewerModel* model, int page, QGraphicsItem* parent = nullptr);

  int page() const { return page_; }
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  void setSettings(const ViewerSettings& settings);
  void setRaster(const QImage& image);
  // Shows the page's stand-in until its raster comes; the model is asked for it only when the
  // sheet is drawn (pages passed in a run of page turns never are).
  void showStandIn();
  bool hasRaster() const { return !raster_.isNull() || standInDue_; }
  // Whether the raster shown is the page's stand-in, not its rendered image.
  bool showsStandIn() const { return standIn_; }
  int rasterWidth() const { return raster_.width(); }
  // Zoom factor of the view: lines and tolerances keep their size on screen.
  void setScale(double zoom);
  double onePoint() const { return onePoint_; }
  bool marksLoaded() const { return marksLoaded_; }
  void loadMarks();
  // Lays the marks out; `rereadWritten` false keeps the written boxes last read (the pointer moved).
  void layoutMarks(bool rereadWritten = true);

  // A normalised rectangle in sheet coordinates and back, by the shared page geometry; a dragged
  // rectangle is clamped to the page.
  QRectF viewRect(const detect::Rect& r) const;
  QPointF normalisedPoint(QPointF p) const;
  detect::Rect normalisedRect(QPointF a, QPointF b) const;

  std::optional<platform::Uuid> markAt(QPointF p) const;
  std::optional<Corner> handleAt(QPointF p) const;
  const std::vector<const ViewerFinding*>& shown() const { return shown_; }
  MarkItem* markItem(const platform::Uuid& id) const;
  // Whether the finding is one of this page's, shown or not.
  bool holds(const std::optional<platform::Uuid>& id) const;
  QString toolTipAt(QPointF p) const;

  // The accessible answers for one finding; empty when it is not shown here.
  struct Accessibility {
    QString label;
    QString value;
    bool isSelected = false;
  };
  Accessibility accessibility(const platform::Uuid& id) const;
  const ViewerModel* model() const { return model_; }
  ViewerModel* model() { return model_; }

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

private:
  kit::PageGeometry geometry() const;
  struct Press {
    QPointF start;
    QPointF current;
    std::optional<platform::Uuid> mark;
    std::optional<Corner> handle;
    std::optional<detect::Rect> adjusting;
  };
  void drawRaster(QPainter& painter, const QRectF& page) const;
  // The device pixels the raster goes on to one for one, when it was drawn for the size the page
  // has on screen; none when it is scaled over the page.
  std::optional<QRect> pixelPlacement(const QPainter& painter, const QRectF& page) const;
  // Whether drawing the raster writes every pixel that filling the page white would.
  bool rasterCovers(const QPainter& painter, const QRectF& page) const;
  void setHovered(std::optional<platform::Uuid> id);
  void updateCursor(QPointF p);
  // Whether a point lies on a line of the text selection of this page (grown by 4 screen points).
  bool onTextSelection(QPointF p) const;

  QPointer<ViewerModel> model_;
  int page_;
  std::vector<WrittenBox> written_;
  QSizeF size_;
  ViewerSettings settings_;
  double onePoint_ = 1.0;
  QImage raster_;
  bool standIn_ = false;
  bool standInDue_ = false;
  bool marksLoaded_ = false;
  std::map<platform::Uuid, MarkItem*> marks_;
  std::vector<const ViewerFinding*> shown_;
  std::optional<platform::Uuid> hovered_;
  std::optional<Press> press_;
  std::optional<QRectF> rubberBand_;
  // The words a text drag would select, shown while it lasts (sheet coordinates).
  std::vector<QRectF> dragWords_;
  double nextZ_ = 1;
  int clickCount_ = 1;
};

// One marked finding, drawn as the fixed stack of layers the mark style describes.
class MarkItem : public QGraphicsItem {
public:
  struct Look {
    MarkStyle style;
    bool isSelected = false;
    bool isHovered = false;
    std::optional<QString> reasonCode;
    std::optional<QString> placeholder;
    bool attached = false;
    // False where a larger box it overlaps writes the placeholder for both.
    bool showsLabel = true;
    std::optional<QString> labelText() const;
    bool operator==(const Look&) const = default;
  };
  explicit MarkItem(QGraphicsItem* parent);
  void setFrame(const QRectF& frame);
  // Its place among the page's marks (later ones lie above), set once when it is made.
  void setOrder(double order);
  // Lifted over every other mark of the page, or back in its place.
  void setAbove(bool above);
  bool liesAbove() const { return above_; }
  // Redraws only when the look or the scale changed: a page's layout after one decision then
  // repaints the marks that changed, not every mark on the page.
  void setLook(const Look& look, double onePoint);
  // The tooltip of the finding's mark, worked out again only when what it is made of changed.
  void setTitle(const detect::DetectionResult& finding);
  const Look& look() const { return look_; }
  QRectF frame() const { return QRectF(pos(), size_); }
  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
  // Whether the label fits a box of this size on screen.
  static bool labelFits(const QSizeF& size, double onePoint, const QString& text);

private:
  // What a mark's title is made of: the category, the detector (for unread text) and the text.
  struct Titled {
    detect::PIICategory category;
    std::string detector;
    std::optional<std::string> text;
  };
  QSizeF size_;
  Look look_;
  double onePoint_ = 1.0;
  double order_ = 0;
  bool above_ = false;
  std::optional<Titled> titled_;
};

}  // namespace calverin::app
