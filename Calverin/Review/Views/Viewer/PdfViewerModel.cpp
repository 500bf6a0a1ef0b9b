/*
 * Opens a PDF into one to four renderers, each paired with its own thread, and keeps page sizes
 * and findings in memory. Edits change the findings and then emit pageChanged. Raster and
 * thumbnail requests both go through render(), which notes the wanted width in latest_ and
 * pending_ and posts the drawing to the page's lane. The lane claims that width, draws into a
 * pooled buffer and queues the image back to the main thread, where the ready signal is emitted.
 * Lanes share only latest_, the buffer pool and the drawn count with the model; pending_ stays on
 * the main thread.
 */
#include "Review/Views/Viewer/PdfViewerModel.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include <calverin/kit/Records/ReviewDetectorIDs.h>

namespace calverin::app {

namespace {

// 2 GiB, inclusive: a document of exactly this size still passes the checks in open().
constexpr qint64 kMaxPdfBytes = qint64{2} << 30;
// Caps width and height alike, so one page buffer takes at most 8192 × 8192 × 4 bytes, which is
// 256 MiB.
constexpr int kMaxRasterSide = 8192;
constexpr int kMaxLanes = 4;

detect::Rect clampToPage(detect::Rect r) {
  // Origin clamped to 0…1, size cut so the rectangle stays on the page.
  r.x = std::clamp(r.x, 0.0, 1.0);
  r.y = std::clamp(r.y, 0.0, 1.0);
  // Uses the origin already clamped above: x 0.9 with width 0.3 leaves width 0.1, and x 1.2
  // becomes 1.0 with width 0, which moveBox and markArea then refuse.
  r.width = std::max(0.0, std::min(r.width, 1.0 - r.x));
  r.height = std::max(0.0, std::min(r.height, 1.0 - r.y));
  return r;
}

constexpr double kMinimumSide = 0.002;
// Free page buffers kept: enough for the pages around the view and those being drawn.
constexpr std::size_t kKeptBuffers = 8;

// What a page image needs to hand its buffer back when it goes.
struct Lease {
  // Weak, because an image may outlive the model and its pool.
  std::weak_ptr<PageBufferPool> pool;
  std::uint8_t* bytes;
  std::size_t size;
};

// Called by QImage when the last copy sharing the buffer goes, on whatever thread that happens;
// the pool does its own locking.
void returnLease(void* info) {
  auto* lease = static_cast<Lease*>(info);
  if (const auto pool = lease->pool.lock()) {
    pool->give(lease->bytes, lease->size);
  } else {
    // The pool is gone, so the buffer is freed here; it came from malloc and must go back through
    // free.
    std::free(lease->bytes);
  }
  delete lease;
}

}  // namespace

PageBufferPool::~PageBufferPool() {
  // Frees only the buffers waiting for reuse; those still held by images are freed by returnLease.
  for (auto& [size, bytes] : free_) std::free(bytes);
}

std::uint8_t* PageBufferPool::take(std::size_t size) {
  {
    const std::lock_guard lock(mutex_);
    for (auto it = free_.begin(); it != free_.end(); ++it) {
      // Only an exact size matches, so the image's stride and height always fit the buffer without
      // slack.
      if (it->first != size) continue;
      std::uint8_t* bytes = it->second;
      free_.erase(it);
      ++reused_;
      return bytes;
    }
  }
  return static_cast<std::uint8_t*>(std::malloc(size));
}

void PageBufferPool::give(std::uint8_t* bytes, std::size_t size) {
  std::uint8_t* drop = nullptr;
  {
    const std::lock_guard lock(mutex_);
    free_.emplace_back(size, bytes);
    // With a limit of 8, handing back a ninth buffer pushes out the one that has waited longest.
    if (free_.size() > keep_) {
      // The oldest goes: after a zoom its size is the one least likely to come back.
      drop = free_.front().second;
      free_.erase(free_.begin());
    }
  }
  // Freed outside the lock so other lanes need not wait; nothing happens when drop is null.
  std::free(drop);
}

std::size_t PageBufferPool::reused() const {
  const std::lock_guard lock(mutex_);
  return reused_;
}

std::unique_ptr<PdfViewerModel> PdfViewerModel::open(const QString& path, QObject* parent) {
  QFile file(path);
  // The size is checked before reading, so an oversized file is never loaded into memory.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPdfBytes) return nullptr;
  const QByteArray bytes = file.readAll();
  return open(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()),
              parent);
}

std::unique_ptr<PdfViewerModel> PdfViewerModel::open(std::span<const std::uint8_t> view, QObject* parent) {
  if (view.size() > static_cast<std::size_t>(kMaxPdfBytes)) return nullptr;
  auto renderer = platform::PdfRenderer::open(view);
  // A locked document is never asked for its pages.
  if (!renderer || renderer->isLocked()) return nullptr;
  std::vector<Page> pages;
  for (int i = 0; i < renderer->pageCount(); ++i) {
    const auto box = renderer->cropBox(i);
    // One page without a box fails the whole document, as skipping it would shift the index of
    // every later page.
    if (!box) return nullptr;
    // Turned by 90 or 270 degrees, the page is shown with its sides swapped: 595 × 842 becomes 842
    // × 595.
    const bool quarter = (box->rotation % 180) != 0;
    pages.push_back({quarter ? QSizeF(box->height, box->width) : QSizeF(box->width, box->height), {}});
  }
  std::vector<std::unique_ptr<platform::PdfRenderer>> renderers;
  renderers.push_back(std::move(renderer));
  // Half the hardware threads, between 1 and 4: 6 threads give 3 lanes, 16 give 4, and an unknown
  // count (0) gives 1.
  const int lanes = std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 2, 1, kMaxLanes);
  for (int i = 1; i < lanes && renderers.front()->pageCount() > 1; ++i) {
    auto more = platform::PdfRenderer::open(view);
    // Failing to open a further renderer is no error: the document works with the lanes it has, if
    // more slowly.
    if (!more || more->isLocked()) break;
    renderers.push_back(std::move(more));
  }
  return std::unique_ptr<PdfViewerModel>(new PdfViewerModel(std::move(renderers), std::move(pages), parent));
}

// latest_ gets two slots per page, so page 3 has its raster at 6 and its thumbnail at 7. A vector
// of atomics cannot grow, so the page count must stay fixed from here on.
PdfViewerModel::PdfViewerModel(std::vector<std::unique_ptr<platform::PdfRenderer>> renderers, std::vector<Page> pages,
                               QObject* parent)
    : ViewerModel(parent),
      pages_(std::move(pages)),
      latest_(std::make_shared<std::vector<std::atomic<int>>>(pages_.size() * 2)),
      buffers_(std::make_shared<PageBufferPool>(kKeptBuffers)) {
  for (auto& renderer : renderers) {
    lanes_.push_back({std::shared_ptr<platform::PdfRenderer>(std::move(renderer)),
                      std::make_unique<platform::SerialExecutor>(platform::SerialExecutor::DedicatedThread{})});
  }
}

PdfViewerModel::~PdfViewerModel() {
  // What is still queued is no longer wanted.
  for (auto& width : *latest_) width.store(0);
  // Zero matches no requested width, so queued renders skip themselves and joining waits only for
  // the work already running.
  for (Lane& lane : lanes_) lane.thread.reset();
  lanes_.clear();
}

QSizeF PdfViewerModel::pageSize(int page) const {
  if (page < 0 || page >= pageCount()) return {};
  return pages_[static_cast<std::size_t>(page)].size;
}

const std::vector<ViewerFinding>& PdfViewerModel::findings(int page) const {
  // Static, so the returned reference stays valid for a page out of range.
  static const std::vector<ViewerFinding> none;
  if (page < 0 || page >= pageCount()) return none;
  return pages_[static_cast<std::size_t>(page)].findings;
}

// Searches page by page for the id. The pointer holds only until that page's findings are next
// added to or erased from.
ViewerFinding* PdfViewerModel::findingRef(const platform::Uuid& id, int* page) {
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    for (ViewerFinding& f : pages_[p].findings) {
      if (f.detection.id() == id) {
        if (page != nullptr) *page = static_cast<int>(p);
        return &f;
      }
    }
  }
  return nullptr;
}

void PdfViewerModel::setSelection(std::optional<platform::Uuid> id) {
  if (selection_ == id) return;
  selection_ = id;
  emit selectionChanged();
}

void PdfViewerModel::toggleDecision(const platform::Uuid& id) {
  int page = 0;
  if (ViewerFinding* f = findingRef(id, &page)) {
    // An undecided finding becomes approved on the first toggle, and from then on it alternates.
    f->decision = f->decision == kit::Decision::approved ? kit::Decision::rejected : kit::Decision::approved;
    emit pageChanged(page);
  }
}

void PdfViewerModel::decide(const platform::Uuid& id, kit::Decision decision) {
  int page = 0;
  if (ViewerFinding* f = findingRef(id, &page)) {
    f->decision = decision;
    emit pageChanged(page);
  }
}

void PdfViewerModel::moveBox(const platform::Uuid& id, detect::Rect bounds) {
  int page = 0;
  ViewerFinding* f = findingRef(id, &page);
  if (f == nullptr) return;
  const detect::Rect clamped = clampToPage(bounds);
  if (clamped.width <= kMinimumSide || clamped.height <= kMinimumSide) return;
  const auto& d = f->detection;
  // Rebuilt with the same id, so the selection still finds it; decision, reason and placeholder
  // are left untouched.
  f->detection = detect::DetectionResult(d.id(), d.category(), clamped, d.confidence(), d.matchedText(), d.detectorID(),
                                         d.tierOverride());
  emit pageChanged(page);
}

void PdfViewerModel::markArea(int page, detect::Rect bounds) {
  if (page < 0 || page >= pageCount()) return;
  const detect::Rect clamped = clampToPage(bounds);
  if (clamped.width <= kMinimumSide || clamped.height <= kMinimumSide) return;
  ViewerFinding box{
      detect::DetectionResult(detect::DetectionResult::freshID(), detect::PIICategory::manualRedaction, clamped, 1.0f,
                              std::nullopt, std::string(kit::ReviewDetectorIDs::manual), std::nullopt),
      kit::Decision::approved, std::nullopt};
  // Read before the box is moved into the list.
  const platform::Uuid id = box.detection.id();
  pages_[static_cast<std::size_t>(page)].findings.push_back(std::move(box));
  // Announced before the selection, so listeners can already find the box when selectionChanged
  // names it.
  emit pageChanged(page);
  setSelection(id);
}

void PdfViewerModel::deleteBox(const platform::Uuid& id) {
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    auto& list = pages_[p].findings;
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const ViewerFinding& f) { return f.detection.id() == id; });
    if (it == list.end()) continue;
    // Only boxes the review made can be deleted; detector findings are decided instead.
    const std::string& detector = it->detection.detectorID();
    if (!kit::ReviewDetectorIDs::isReviewBox(detector)) return;
    list.erase(it);
    // Cleared so the selection does not name a box that no longer exists.
    if (selection_ == id) setSelection(std::nullopt);
    emit pageChanged(static_cast<int>(p));
    return;
  }
}

void PdfViewerModel::addFinding(int page, ViewerFinding finding) {
  if (page < 0 || page >= pageCount()) return;
  pages_[static_cast<std::size_t>(page)].findings.push_back(std::move(finding));
  emit pageChanged(page);
}

void PdfViewerModel::requestRaster(int page, int pixelWidth) { render(page, pixelWidth, false); }
void PdfViewerModel::requestThumbnail(int page, int pixelWidth) { render(page, pixelWidth, true); }

void PdfViewerModel::cancelRaster(int page) {
  if (page < 0 || page >= pageCount()) return;
  // Only the raster's slot; a thumbnail wanted for the same page is still drawn. A render already
  // claimed by its lane also runs on and is delivered.
  const auto place = static_cast<std::size_t>(page) * 2;
  (*latest_)[place].store(0);
  // Without this, asking again for the same width would be taken as already queued and never
  // drawn.
  pending_.erase(place);
}

void PdfViewerModel::render(int page, int pixelWidth, bool thumbnail) {
  if (page < 0 || page >= pageCount() || pixelWidth <= 0) return;
  const QSizeF size = pageSize(page);
  const int width = std::min(pixelWidth, kMaxRasterSide);
  const int height =
      std::min(kMaxRasterSide, std::max(1, static_cast<int>(width * size.height() / size.width() + 0.5)));
  // The resolution at which the page fills the width: 1000 pixels for 595 points gives about 121
  // dpi, and a height of 1415 for 842 points.
  const double dpi = 72.0 * width / size.width();
  const std::size_t place = static_cast<std::size_t>(page) * 2 + (thumbnail ? 1 : 0);
  // Asked again while the same render is queued or running: that one answers both.
  if (const auto it = pending_.find(place); it != pending_.end() && it->second == width) return;
  // A new width replaces the old one: after 800 and then 1200, the slot holds 1200, so the queued
  // 800 job finds no match and skips itself.
  pending_[place] = width;
  (*latest_)[place].store(width);
  QPointer<PdfViewerModel> self(this);
  // A page stays on one lane, so each renderer is used from a single thread: with 4 lanes, page 5
  // goes to lane 1.
  Lane& lane = lanes_[static_cast<std::size_t>(page) % lanes_.size()];
  std::shared_ptr<platform::PdfRenderer> renderer = lane.renderer;
  auto latest = latest_;
  auto pool = buffers_;
  auto drawn = drawn_;
  // The job holds its own shared pointers, so it need not read the model's members from the lane's
  // thread.
  lane.thread->post([self, renderer, latest, pool, drawn, place, page, dpi, width, height, thumbnail] {
    // Overtaken by a newer request or a cancel while queued: that one decides.
    // Claimed, so a repeat of the same request queued behind this one is skipped too.
    int expected = width;
    if (!(*latest)[place].compare_exchange_strong(expected, 0)) return;
    const auto finish = [self, place, width](std::function<void()> deliver) {
      // Back to the main thread; dropped if the model went away meanwhile.
      QMetaObject::invokeMethod(
          self.data(),
          [self, place, width, deliver = std::move(deliver)] {
            if (!self) return;
            // A newer width may have been asked for during the drawing; its entry must stay, or a
            // repeat would be queued twice.
            if (const auto it = self->pending_.find(place); it != self->pending_.end() && it->second == width) {
              self->pending_.erase(it);
            }
            // Empty after a failed render: only the pending entry is cleared, and no signal is
            // sent.
            if (deliver) deliver();
          },
          Qt::QueuedConnection);
    };
    // Drawn straight in the screen's own pixel order into a buffer from the pool; the image hands
    // it back when it goes.
    static_assert(std::endian::native == std::endian::little, "screen pixels are B, G, R, X bytes");
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    std::uint8_t* memory = pool->take(bytes);
    if (memory == nullptr) {
      finish(nullptr);
      return;
    }
    try {
      renderer->renderForScreen(page, dpi, width, height, memory, stride);
    } catch (const std::exception&) {
      // A page the library cannot draw stays blank; the next request may try again.
      pool->give(memory, bytes);
      finish(nullptr);
      return;
    }
    drawn->fetch_add(1);
    // From here the image owns the buffer through the lease, so it must not also be given back by
    // hand.
    QImage image(memory, width, height, static_cast<qsizetype>(stride), QImage::Format_RGB32, returnLease,
                 new Lease{pool, memory, bytes});
    finish([self, page, image, thumbnail] {
      if (thumbnail) {
        emit self->thumbnailReady(page, image);
      } else {
        emit self->rasterReady(page, image);
      }
    });
  });
}

std::vector<ViewerWord> PdfViewerModel::pageWords(int page) const {
  std::vector<ViewerWord> result;
  if (page < 0 || page >= pageCount()) return result;
  // The range is checked above because words() does not check it.
  for (auto& [text, bounds] : words(page)) result.push_back({QString::fromStdString(text), bounds});
  return result;
}

std::vector<std::pair<std::string, detect::Rect>> PdfViewerModel::words(int page) const {
  std::promise<std::vector<platform::PdfRenderer::Word>> promise;
  auto future = promise.get_future();
  std::shared_ptr<platform::PdfRenderer> renderer = lanes_.front().renderer;
  // Runs on the first lane, whose thread alone may use that renderer, so the caller also waits for
  // renders queued there before it.
  lanes_.front().thread->post([&promise, renderer, page] { promise.set_value(renderer->words(page)); });
  const QSizeF size = pageSize(page);
  std::vector<std::pair<std::string, detect::Rect>> result;
  for (const auto& w : future.get()) {
    // Points become shares of the displayed page: x 59.5 on a page 595 wide gives 0.1.
    result.emplace_back(w.text, detect::Rect{w.x / size.width(), w.y / size.height(), w.width / size.width(),
                                             w.height / size.height()});
  }
  return result;
}

}  // namespace calverin::app
