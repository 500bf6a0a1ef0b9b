#pragma once
// The page viewer's side of a real review: pages, findings and decisions come from the review
// model (every change goes through it, so it is undoable and saved), page images from the
// review's own page-image cache, and what the view shows goes back to the review as viewed pages.
#include "Review/Model/ReviewModel.h"
#include "Review/Model/Window/ContextMenuItems.h"
#include "Review/Views/Viewer/ViewerModel.h"

#include <QPointer>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace calverin::platform {
class SerialExecutor;
}

namespace calverin::app {

class ReviewViewerModel : public ViewerModel {
  Q_OBJECT
public:
  explicit ReviewViewerModel(ReviewModel* model, QObject* parent = nullptr);
  ~ReviewViewerModel() override;

  ReviewModel* review() const { return model_.data(); }
  // What the text-selection menu reaches beyond the model (the clipboard, the value picker).
  void setMenuHooks(ReviewMenuItems::Hooks hooks);

  int pageCount() const override;
  QSizeF pageSize(int page) const override;
  const std::vector<ViewerFinding>& findings(int page) const override;
  std::optional<platform::Uuid> selection() const override;
  void setSelection(std::optional<platform::Uuid> id) override;
  ReviewTool tool() const override;
  // ---- Review commands
  bool fillMarkMenu(QMenu& menu, const platform::Uuid& id) override;
  // ---- End of review commands

  void toggleDecision(const platform::Uuid& id) override;
  void decide(const platform::Uuid& id, kit::Decision decision) override;
  void moveBox(const platform::Uuid& id, detect::Rect bounds) override;
  void markArea(int page, detect::Rect bounds) override;
  void deleteBox(const platform::Uuid& id) override;
  // Draws from the review's cache: the page's reading thumbnail at once, its image once rendered,
  // brought down to the width asked for off the main thread (never drawn larger than rendered).
  void requestRaster(int page, int pixelWidth) override;
  void cancelRaster(int page) override;
  // The page's reading thumbnail, in the screen's own 32-bit format; the same pixels each time
  // while the page stays near.
  QImage standIn(int page) const override;
  bool hasStandIn(int page) const override;
  // The page's thumbnail as handed out with a request, or its stand-in: told apart without
  // converting anything.
  bool isStandIn(int page, const QImage& image) const override;
  void requestThumbnail(int page, int pixelWidth) override;
  // ---- Page viewer: the page's words, read line by line by screen readers
  std::vector<ViewerWord> pageWords(int page) const override;
  // ---- end page viewer

  // The placeholder a finding is written as: its value's current label when pseudonymised.
  std::optional<QString> placeholderOf(const platform::Uuid& finding) const;
  // A page image brought down to a narrower width, as the screen draws it (32-bit, opaque): each
  // pixel the average of the area it covers, worked out on the calling thread alone.
  static QImage shrinkToWidth(const QImage& page, int width);
  // Pages brought down to the width shown so far (for tests and measuring).
  int scalings() const { return scalings_; }
  // Stand-ins converted for the screen so far (for tests and measuring).
  int standInsMade() const { return standInsMade_; }

  bool viewed(int page) const override;
  int undecidedCount(int page) const override;
  int approvedCount(int page) const override;
  void goToPage(int page, bool remember = true) override;
  void noteVisiblePages(const std::map<int, double>& fractions, std::optional<int> current) override;

  bool selectWord(int page, QPointF at) override;
  void selectText(int page, QPointF from, QPointF to) override;
  std::vector<detect::Rect> wordBoxes(int page, QPointF from, QPointF to) const override;
  std::vector<detect::Rect> textSelectionLines(int page) const override;
  void clearTextSelection() override;
  bool fillTextSelectionMenu(QMenu& menu) override;
  void escape() override;

  // The page menu of the sidebar: a whole page redacted, or that redaction taken away.
  std::vector<WrittenBox> writtenBoxes(int page) const override;
  bool canMarkPage(int page) const override;
  bool canUnmarkPage(int page) const override;
  bool withheldInFull(int page) const override;
  void markPage(int page) override;
  void unmarkPage(int page) override;

private:
  void refreshPlaceholders();
  void reloadPages();
  void refreshPage(int page);
  void watchUnit(ReviewUnit* unit);
  void deliverRendered();
  // Answers a waiting page from the review's image: as it is when asked for at least its width,
  // else scaled on the scaler and answered when that is done.
  void deliver(int page, int pixelWidth, const ReviewUnit& unit, const ReviewModel::SharedImage& image);
  void takeScaled(int page, int pixelWidth, std::uint64_t generation, const PageID& id, QImage image);
  // Starts the next scaling when none runs: the waiting page nearest the current one among those
  // the review still wants; pages passed meanwhile are left for when they are wanted again.
  void scaleNext();
  void takeScrollRequest();
  const ReviewUnit* unitAt(int page) const;

  QPointer<ReviewModel> model_;
  std::vector<std::vector<ViewerFinding>> findings_;
  // Pages the view asked an image for that still wait on their render, with the width asked.
  std::map<int, int> waiting_;
  // Pages already brought to the width the view asked for, and the scalings on their way. Both
  // hold only pages the view keeps; a new set of pages starts a new generation.
  struct Scaled {
    int width = 0;
    PageID id;
    QImage image;
  };
  std::map<int, Scaled> scaled_;
  // Pages to scale, with the width, and the one scaling now (one at a time).
  std::map<int, int> toScale_;
  std::optional<std::pair<int, int>> scaling_;
  int scalings_ = 0;
  std::uint64_t generation_ = 0;
  std::unique_ptr<platform::SerialExecutor> scaler_;
  std::optional<ScrollRequest> handledScroll_;
  ReviewMenuItems::Hooks menuHooks_;
  std::vector<QMetaObject::Connection> unitConnections_;
  // Stand-ins made lately, the latest first; each holds its page only weakly.
  struct StandIn {
    std::weak_ptr<const ReviewUnit> unit;
    QImage image;
  };
  mutable std::list<StandIn> standIns_;
  mutable int standInsMade_ = 0;
};

}  // namespace calverin::app
