#pragma once
// What the page viewer needs of the review: the pages, their findings and decisions, the selected
// finding, the review's tool, page rasters on request, and the actions a page gesture ends in.
#include "calverin/detect/Models/DetectionResult.h"
#include "calverin/kit/Records/Decision.h"
#include "calverin/platform/Uuid.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QMenu;

namespace calverin::app {

struct ViewerFinding {
  detect::DetectionResult detection;
  kit::Decision decision = kit::Decision::undecided;
  std::optional<QString> reasonCode;
  // The label the export writes in its place when its value is pseudonymised ("(PERSON-1)").
  std::optional<QString> placeholder = std::nullopt;
};

enum class ReviewTool { select, markText, markArea };

// A box an export fills on a page, named by the finding it comes from (that finding's id as text).
struct WrittenBox {
  std::string id;
  detect::Rect bounds;
};

// One recognised word of a page, normalised to the page as shown.
struct ViewerWord {
  QString text;
  detect::Rect bounds;
};

class ViewerModel : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

  virtual int pageCount() const = 0;
  // The page as displayed (rotation applied), in points.
  virtual QSizeF pageSize(int page) const = 0;
  virtual const std::vector<ViewerFinding>& findings(int page) const = 0;
  virtual std::optional<platform::Uuid> selection() const = 0;
  virtual void setSelection(std::optional<platform::Uuid> id) = 0;
  virtual ReviewTool tool() const = 0;

  virtual void toggleDecision(const platform::Uuid& id) = 0;
  virtual void decide(const platform::Uuid& id, kit::Decision decision) = 0;
  // Clamps to the page; a result of 0.002 or less in width or height is ignored.
  virtual void moveBox(const platform::Uuid& id, detect::Rect bounds) = 0;
  virtual void markArea(int page, detect::Rect bounds) = 0;
  virtual void deleteBox(const platform::Uuid& id) = 0;
  // Asks for a raster `pixelWidth` wide; the answer comes through rasterReady on the main thread.
  virtual void requestRaster(int page, int pixelWidth) = 0;
  // The page went out of reach before its raster came: a render not yet started is skipped.
  virtual void cancelRaster(int /*page*/) {}
  // What stands in for a page's raster until it comes, at once (none here).
  virtual QImage standIn(int /*page*/) const { return {}; }
  // Whether the page has a stand-in, without making it.
  virtual bool hasStandIn(int page) const { return !standIn(page).isNull(); }
  // Whether an image handed out for the page is what stands in for it, not its rendered image.
  virtual bool isStandIn(int page, const QImage& image) const {
    return !image.isNull() && image.constBits() == standIn(page).constBits();
  }

  // The boxes an export would fill on the page: an approved finding's mark shows its own.
  virtual std::vector<WrittenBox> writtenBoxes(int /*page*/) const { return {}; }

  // The page's recognised words in reading order, for reading the page line by line.
  virtual std::vector<ViewerWord> pageWords(int /*page*/) const { return {}; }

  // Page thumbnails for the sidebar; the answer comes through thumbnailReady.
  virtual void requestThumbnail(int /*page*/, int /*pixelWidth*/) {}
  // ---- Review commands: the box's full right-click menu; false leaves the page its own short one.
  virtual bool fillMarkMenu(QMenu& /*menu*/, const platform::Uuid& /*id*/) { return false; }
  // ---- End of review commands

  // The page the user is on; here a page once current counts as viewed, a review keeps its own.
  int currentPage() const { return currentPage_; }
  void setCurrentPage(int page);
  virtual bool viewed(int page) const { return viewed_.count(page) > 0; }
  // What the view shows: the share of each laid-out page on screen (0 to 1), and the page it
  // counts as current (none while the view moves in steps: the current page stays).
  virtual void noteVisiblePages(const std::map<int, double>& fractions, std::optional<int> current);

  // ---- Text selection with the text tool, over the page's recognised words (points normalised).
  // Selects the word under the point; true when the selection changed to a word.
  virtual bool selectWord(int /*page*/, QPointF /*at*/) { return false; }
  virtual void selectText(int /*page*/, QPointF /*from*/, QPointF /*to*/) {}
  // The words a drag from `from` to `to` would select, one box each.
  virtual std::vector<detect::Rect> wordBoxes(int /*page*/, QPointF /*from*/, QPointF /*to*/) const { return {}; }
  // The lines of the text selection when it lies on `page`.
  virtual std::vector<detect::Rect> textSelectionLines(int /*page*/) const { return {}; }
  virtual void clearTextSelection() {}
  // The text selection's right-click menu; false when there is none.
  virtual bool fillTextSelectionMenu(QMenu& /*menu*/) { return false; }
  // Esc on the page: the most local state goes first.
  virtual void escape() { setSelection(std::nullopt); }
  // Asks the viewer to show a page; remembering puts the page left on the way back.
  virtual void goToPage(int page, bool remember = true);
  // Findings of a page that still need a decision, and boxes that will be redacted.
  virtual int undecidedCount(int page) const;
  virtual int approvedCount(int page) const;
  // Of those, the ones pseudonymised: written as their value's placeholder.
  int pseudonymisedCount(int page) const;

  // ---- The page menu of the sidebar (none of it without a review behind the view).
  virtual bool canMarkPage(int /*page*/) const { return false; }
  virtual bool canUnmarkPage(int /*page*/) const { return false; }
  // The whole page will be redacted.
  virtual bool withheldInFull(int /*page*/) const { return false; }
  virtual void markPage(int /*page*/) {}
  virtual void unmarkPage(int /*page*/) {}

  // The page holding a finding, if any.
  std::optional<int> pageOf(const platform::Uuid& id) const;
  const ViewerFinding* finding(const platform::Uuid& id) const;

signals:
  // Findings, decisions or boxes of a page changed (-1: every page).
  void pageChanged(int page);
  void selectionChanged();
  void rasterReady(int page, const QImage& image);
  void pagesChanged();
  void thumbnailReady(int page, const QImage& image);
  void currentPageChanged(int page);
  void goToPageRequested(int page);
  // Asks the view to bring a point of a page into view (normalised to the page).
  void revealRequested(int page, QPointF point);
  void textSelectionChanged();

private:
  int currentPage_ = 0;
  std::set<int> viewed_;
};

}  // namespace calverin::app
