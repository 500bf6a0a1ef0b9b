#pragma once
// A review's page side over one PDF: page sizes, findings kept in memory, and page rasters drawn
// by the PDF renderer on its own thread (the renderer is not thread-safe).
#include "calverin/platform/Executor.h"
#include "calverin/platform/PdfRenderer.h"
#include "Review/Views/Viewer/ViewerModel.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace calverin::app {

// Page buffers handed back when the image that held them goes, so scrolling a long document
// reuses a few buffers instead of faulting in and clearing fresh memory for every page.
class PageBufferPool {
public:
  explicit PageBufferPool(std::size_t keep) : keep_(keep) {}
  ~PageBufferPool();
  PageBufferPool(const PageBufferPool&) = delete;
  PageBufferPool& operator=(const PageBufferPool&) = delete;

  // A buffer of exactly `size` bytes (malloc'd), reused when one is free; null when out of memory.
  std::uint8_t* take(std::size_t size);
  // Kept for reuse up to the pool's limit, freed otherwise.
  void give(std::uint8_t* bytes, std::size_t size);
  std::size_t reused() const;

private:
  mutable std::mutex mutex_;
  std::size_t keep_;
  std::vector<std::pair<std::size_t, std::uint8_t*>> free_;
  std::size_t reused_ = 0;
};

class PdfViewerModel : public ViewerModel {
  Q_OBJECT
public:
  // Nothing when the file cannot be read as an unlocked PDF.
  static std::unique_ptr<PdfViewerModel> open(const QString& path, QObject* parent = nullptr);
  // The same from bytes already read, so the pages shown are those that were analysed.
  static std::unique_ptr<PdfViewerModel> open(std::span<const std::uint8_t> bytes, QObject* parent = nullptr);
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
  void cancelRaster(int page) override;
  void requestThumbnail(int page, int pixelWidth) override;
  std::vector<ViewerWord> pageWords(int page) const override;

  // Pages drawn so far, and page buffers that were reused (for tests and measuring).
  int pagesDrawn() const { return drawn_->load(); }
  std::size_t buffersReused() const { return buffers_->reused(); }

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
  // The width last asked for, by page and kind (rasters at even, thumbnails at odd places), read
  // by the lanes: a render that a newer request or a cancel overtook before it started is skipped.
  std::shared_ptr<std::vector<std::atomic<int>>> latest_;
  // What is queued or being drawn, by the same place: the same request again is not queued twice.
  std::map<std::size_t, int> pending_;
  std::shared_ptr<PageBufferPool> buffers_;
  std::shared_ptr<std::atomic<int>> drawn_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace calverin::app
