#pragma once
// The page viewer's side of a real review: pages, findings and decisions come from the review
// model (every change goes through it, so it is undoable and saved), page rasters from the PDF
// renderer over the same file.
#include "Viewer/PdfViewerModel.h"
#include "Models/ReviewModel.h"

#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace calverin::app {

class ReviewViewerModel : public ViewerModel {
  Q_OBJECT
public:
  explicit ReviewViewerModel(ReviewModel* model, QObject* parent = nullptr);
  ~ReviewViewerModel() override;

  ReviewModel* review() const { return model_.data(); }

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
  void requestRaster(int page, int pixelWidth) override;
  void cancelRaster(int page) override;
  void requestThumbnail(int page, int pixelWidth) override;
  // ---- Page viewer: the page's words, read line by line by screen readers
  std::vector<ViewerWord> pageWords(int page) const override;
  // ---- end page viewer

private:
  void reloadPages();
  void refreshPage(int page);
  void watchUnit(ReviewUnit* unit);
  void rastersOpened(std::uint64_t opening, std::unique_ptr<PdfViewerModel> rasters);
  void requestPage(int page, int pixelWidth, bool thumbnail);
  void drawFromPicture(int page, bool thumbnail);

  QPointer<ReviewModel> model_;
  std::vector<std::vector<ViewerFinding>> findings_;
  // Rasters of the open PDF; none for documents the renderer cannot read (images are drawn from
  // the page's own thumbnail).
  std::unique_ptr<PdfViewerModel> rasters_;
  std::optional<QUrl> rasterURL_;
  platform::Uuid rasterToken_;
  // The renderer is opened off the GUI thread (reading and parsing a large scan takes long enough
  // to freeze the window as the review appears); what the viewer asks for meanwhile waits here.
  std::uint64_t opening_ = 0;
  bool rastersOpening_ = false;
  std::map<int, int> waitingRasters_;
  std::map<int, int> waitingThumbnails_;
  std::vector<QMetaObject::Connection> unitConnections_;
};

}  // namespace calverin::app
