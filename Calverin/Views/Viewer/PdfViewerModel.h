#pragma once
// A review's page side over one PDF: page sizes, findings kept in memory, and page rasters drawn
// by the PDF renderer on its own thread (the renderer is not thread-safe).
#include "Viewer/ViewerModel.h"
#include "calverin/platform/Executor.h"
#include "calverin/platform/PdfRenderer.h"

#include <QString>

#include <memory>
#include <mutex>

namespace calverin::app {

class PdfViewerModel : public ViewerModel {
  Q_OBJECT
public:
  // Nothing when the file cannot be read as an unlocked PDF.
  static std::unique_ptr<PdfViewerModel> open(const QString& path, QObject* parent = nullptr);
  ~PdfViewerModel() override;

  int pageCount() const override { return static_cast<int>(pages_.size()); }
  QSizeF pageSize(int page) const override;
  const std::vector<ViewerFinding>& findings(int page) const override;
  std::optional<platform::Uuid> selection() const override { return selection_; }
  void setSelection(std::optional<platform::Uuid> id) override;
  ReviewTool tool() const override { return tool_; }
  void setTool(ReviewTool tool) { tool_ = tool; }

  void toggleDecision(const platform::Uuid& id) override;
  void decide(const platform::Uuid& id, kit::Decision decision) override;
  void moveBox(const platform::Uuid& id, detect::Rect bounds) override;
  void markArea(int page, detect::Rect bounds) override;
  void deleteBox(const platform::Uuid& id) override;
  void requestRaster(int page, int pixelWidth) override;
  void requestThumbnail(int page, int pixelWidth) override;
  std::vector<ViewerWord> pageWords(int page) const override;

  void addFinding(int page, ViewerFinding finding);
  // The page's words as the renderer lays them out, normalised (blocking; for tools and tests).
  std::vector<std::pair<std::string, detect::Rect>> words(int page) const;

private:
  struct Page {
    QSizeF size;
    std::vector<ViewerFinding> findings;
  };
  PdfViewerModel(std::vector<std::unique_ptr<platform::PdfRenderer>> renderers, std::vector<Page> pages,
                 QObject* parent);
  ViewerFinding* findingRef(const platform::Uuid& id, int* page = nullptr);
  void render(int page, int pixelWidth, bool thumbnail);

  std::vector<Page> pages_;
  std::optional<platform::Uuid> selection_;
  ReviewTool tool_ = ReviewTool::select;
  // One renderer per thread: the library keeps per-document state that is not thread-safe, and
  // it sets up its drawing anew for every page, so pages are drawn side by side.
  struct Lane {
    std::shared_ptr<platform::PdfRenderer> renderer;
    // Joined first when the lane goes, so no render finishes into a dead model.
    std::unique_ptr<platform::SerialExecutor> thread;
  };
  std::vector<Lane> lanes_;
};

}  // namespace calverin::app
