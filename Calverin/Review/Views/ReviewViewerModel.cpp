#include "Review/Views/ReviewViewerModel.h"

#include "Profiles/Model/ReasonCodeStore.h"
#include "Review/Model/Commands/MarkMenu.h"
#include "Review/Views/Commands/MenuFill.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <calverin/platform/Executor.h>

namespace calverin::app {

namespace {

QImage::Format qtFormat(const platform::Image& image) {
  return image.format() == platform::Image::Format::gray8 ? QImage::Format_Grayscale8 : QImage::Format_RGBX8888;
}

// A page image over the cache's own pixels: the image holds them, so they outlive an eviction
// from the cache for as long as the view or the scaler still draws from them. Read-only, so any
// writer gets its own copy.
QImage sharedImage(const ReviewModel::SharedImage& image) {
  if (!image || image->empty()) return {};
  auto* keep = new ReviewModel::SharedImage(image);
  return QImage(
      static_cast<const uchar*>(image->row(0)), image->width(), image->height(),
      static_cast<qsizetype>(image->stride()), qtFormat(*image),
      [](void* kept) { delete static_cast<ReviewModel::SharedImage*>(kept); }, keep);
}

// A page's reading thumbnail without a copy of its pixels: the image keeps its page alive (the
// thumbnail never changes while the page exists), so every row and placeholder shares them.
QImage sharedThumbnail(const std::shared_ptr<ReviewUnit>& unit) {
  const platform::Image& image = unit->thumbnail();
  if (image.empty()) return {};
  const auto format = qtFormat(image);
  auto* keep = new std::shared_ptr<const ReviewUnit>(unit);
  return QImage(
      static_cast<const uchar*>(image.row(0)), image.width(), image.height(), static_cast<qsizetype>(image.stride()),
      format, [](void* kept) { delete static_cast<std::shared_ptr<const ReviewUnit>*>(kept); }, keep);
}

// A thumbnail in the screen's 32-bit opaque format, in one pass on this thread: the image library
// spreads even a thumbnail's conversion over its thread pool and waits for it there, which on a
// busy machine cost more than the page turn that asked for it. Written into `spare` when nothing
// else holds it and it has the size: fresh memory for every page drawn cost a fault per page.
QImage screenStandIn(const QImage& thumbnail, QImage spare) {
  const auto format = thumbnail.format();
  if (format != QImage::Format_Grayscale8 && format != QImage::Format_RGBX8888)
    return thumbnail.convertToFormat(QImage::Format_RGB32);
  QImage out = spare.isDetached() && spare.size() == thumbnail.size() && spare.format() == QImage::Format_RGB32
                   ? std::move(spare)
                   : QImage(thumbnail.size(), QImage::Format_RGB32);
  if (out.isNull()) return out;
  const int width = thumbnail.width();
  for (int y = 0; y < thumbnail.height(); ++y) {
    const uchar* from = thumbnail.constScanLine(y);
    auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
    if (format == QImage::Format_Grayscale8) {
      for (int x = 0; x < width; ++x) to[x] = qRgb(from[x], from[x], from[x]);
    } else {
      for (int x = 0; x < width; ++x, from += 4) to[x] = qRgb(from[0], from[1], from[2]);
    }
  }
  return out;
}

// Scaled copies kept beyond the pages still waiting, nearest the current page first.
constexpr std::size_t kScaledLimit = 8;
// Stand-ins kept: more than the pages a window shows at once.
constexpr std::size_t kStandInLimit = 16;

// How the source spans of one axis fall on the target: for each target position its first source
// position and the weights of the sources it covers, in 1/4096ths that add up to 4096.
struct Spans {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<int> offset;
  std::vector<std::uint32_t> weights;
};

Spans spans(int from, int to) {
  Spans s;
  s.first.resize(static_cast<std::size_t>(to));
  s.count.resize(static_cast<std::size_t>(to));
  s.offset.resize(static_cast<std::size_t>(to));
  const double step = static_cast<double>(from) / to;
  for (int t = 0; t < to; ++t) {
    const double begin = t * step, end = std::min<double>(from, (t + 1) * step);
    const int first = std::min(from - 1, static_cast<int>(begin));
    const int last = std::max(first, std::min(from - 1, static_cast<int>(std::ceil(end)) - 1));
    s.first[static_cast<std::size_t>(t)] = first;
    s.count[static_cast<std::size_t>(t)] = last - first + 1;
    s.offset[static_cast<std::size_t>(t)] = static_cast<int>(s.weights.size());
    std::uint32_t given = 0;
    for (int i = first; i <= last; ++i) {
      const double covered = std::min<double>(end, i + 1) - std::max<double>(begin, i);
      auto w = static_cast<std::uint32_t>(std::lround(std::max(0.0, covered) / step * 4096));
      if (i == last) w = 4096 - std::min<std::uint32_t>(given, 4096);
      given += w;
      s.weights.push_back(w);
    }
  }
  return s;
}

// The area average of an 8-bit grey or R, G, B, X page into 0xffRRGGBB pixels. Done here rather
// than by the image library, which would spread it over the pool that the screen's own drawing
// waits on.
QImage areaAverage(const QImage& page, int width, int height) {
  const bool grey = page.format() == QImage::Format_Grayscale8;
  const int channels = grey ? 1 : 3;
  const int bytes = grey ? 1 : 4;
  const Spans across = spans(page.width(), width);
  const Spans down = spans(page.height(), height);
  QImage out(width, height, QImage::Format_RGB32);
  if (out.isNull()) return out;
  const auto row = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  std::vector<std::uint32_t> line(row), sum(row);
  int lineOf = -1;  // a source row on the border of two target rows is worked across once
  for (int y = 0; y < height; ++y) {
    std::fill(sum.begin(), sum.end(), 0u);
    const auto yi = static_cast<std::size_t>(y);
    for (int k = 0; k < down.count[yi]; ++k) {
      const std::uint32_t wy = down.weights[static_cast<std::size_t>(down.offset[yi] + k)];
      if (wy == 0) continue;
      const int sourceRow = down.first[yi] + k;
      const uchar* source = page.constScanLine(sourceRow);
      // Across first, kept in 1/256ths so the sum down stays within 32 bits.
      for (int x = 0; x < width && sourceRow != lineOf; ++x) {
        const auto xi = static_cast<std::size_t>(x);
        const std::uint32_t* w = across.weights.data() + across.offset[xi];
        const uchar* p = source + static_cast<std::size_t>(across.first[xi]) * bytes;
        std::uint32_t c[3] = {0, 0, 0};
        for (int i = 0; i < across.count[xi]; ++i, p += bytes)
          for (int ch = 0; ch < channels; ++ch) c[ch] += p[ch] * w[i];
        for (int ch = 0; ch < channels; ++ch) line[xi * channels + ch] = (c[ch] + 8) >> 4;
      }
      lineOf = sourceRow;
      for (std::size_t i = 0; i < row; ++i) sum[i] += line[i] * wy;
    }
    auto* target = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const auto at = static_cast<std::size_t>(x) * channels;
      const auto value = [&](int ch) {
        return static_cast<int>(std::min<std::uint32_t>(255, (sum[at + ch] + (1u << 19)) >> 20));
      };
      target[x] = grey ? qRgb(value(0), value(0), value(0)) : qRgb(value(0), value(1), value(2));
    }
  }
  return out;
}

ReviewTool viewerTool(Tool tool) {
  switch (tool) {
    case Tool::markText:
      return ReviewTool::markText;
    case Tool::markArea:
      return ReviewTool::markArea;
    case Tool::select:
      break;
  }
  return ReviewTool::select;
}

Point point(QPointF p) { return {p.x(), p.y()}; }

}  // namespace

ReviewViewerModel::ReviewViewerModel(ReviewModel* model, QObject* parent)
    : ViewerModel(parent),
      model_(model),
      scaler_(std::make_unique<platform::SerialExecutor>(platform::SerialExecutor::DedicatedThread{})) {
  connect(model, &ReviewModel::unitsChanged, this, &ReviewViewerModel::reloadPages);
  connect(model, &ReviewModel::selectionChanged, this, &ViewerModel::selectionChanged);
  connect(model, &ReviewModel::textSelectionChanged, this, &ViewerModel::textSelectionChanged);
  connect(model, &ReviewModel::toolChanged, this, [this] { emit pageChanged(-1); });
  for (auto signal : {&ReviewModel::valueGroupsChanged, &ReviewModel::handlingChanged})
    connect(model, signal, this, &ReviewViewerModel::refreshPlaceholders);
  connect(model, &ReviewModel::currentIndexChanged, this, [this] {
    if (!model_) return;
    setCurrentPage(static_cast<int>(model_->currentIndex()));
    // Pages left unscaled while they were passed are scaled once they are near again.
    deliverRendered();
  });
  connect(model, &ReviewModel::rastersChanged, this, &ReviewViewerModel::deliverRendered);
  // Scroll requests are taken on the next turn, never inside the change that posted them.
  connect(
      model, &ReviewModel::scrollRequestChanged, this, [this] { takeScrollRequest(); }, Qt::QueuedConnection);
  reloadPages();
}

ReviewViewerModel::~ReviewViewerModel() {
  for (const auto& connection : unitConnections_) disconnect(connection);
  // Scalings still running finish here; their answers find no model and are dropped.
  scaler_.reset();
}

void ReviewViewerModel::setMenuHooks(ReviewMenuItems::Hooks hooks) { menuHooks_ = std::move(hooks); }

const ReviewUnit* ReviewViewerModel::unitAt(int page) const {
  if (!model_ || page < 0 || page >= static_cast<int>(model_->units().size())) return nullptr;
  return model_->units()[static_cast<std::size_t>(page)].get();
}

void ReviewViewerModel::watchUnit(ReviewUnit* unit) {
  const auto refresh = [this, unit] { refreshPage(static_cast<int>(unit->index())); };
  for (auto signal : {&ReviewUnit::detectionsChanged, &ReviewUnit::decisionsChanged, &ReviewUnit::reasonCodesChanged}) {
    unitConnections_.push_back(connect(unit, signal, this, refresh));
  }
  // The sidebar's "not viewed" mark goes once the page counts as viewed.
  unitConnections_.push_back(connect(unit, &ReviewUnit::viewedChanged, this,
                                     [this, unit] { emit pageChanged(static_cast<int>(unit->index())); }));
}

void ReviewViewerModel::reloadPages() {
  for (const auto& connection : unitConnections_) disconnect(connection);
  unitConnections_.clear();
  findings_.clear();
  waiting_.clear();
  scaled_.clear();
  toScale_.clear();
  scaling_.reset();
  ++generation_;
  if (!model_) {
    emit pagesChanged();
    return;
  }
  findings_.resize(model_->units().size());
  for (const auto& unit : model_->units()) watchUnit(unit.get());
  for (int page = 0; page < static_cast<int>(findings_.size()); ++page) refreshPage(page);
  emit pagesChanged();
  if (!findings_.empty()) setCurrentPage(static_cast<int>(model_->currentIndex()));
}

void ReviewViewerModel::refreshPage(int page) {
  const ReviewUnit* unit = unitAt(page);
  if (unit == nullptr || page >= static_cast<int>(findings_.size())) return;
  auto& list = findings_[static_cast<std::size_t>(page)];
  list.clear();
  for (const auto& detection : unit->detections()) {
    ViewerFinding finding{detection, unit->decision(detection.id()), std::nullopt, placeholderOf(detection.id())};
    const auto code = unit->reasonCodes().find(detection.id());
    if (code != unit->reasonCodes().end()) finding.reasonCode = QString::fromStdString(code->second);
    list.push_back(std::move(finding));
  }
  emit pageChanged(page);
}

std::optional<QString> ReviewViewerModel::placeholderOf(const platform::Uuid& finding) const {
  if (!model_ || model_->handling().mode == kit::HandlingMode::redact) return std::nullopt;
  const auto value = model_->entities().byDetection.find(finding);
  if (value == model_->entities().byDetection.end()) return std::nullopt;
  if (model_->handling(value->second) != kit::Handling::pseudonymise) return std::nullopt;
  const auto label = model_->labelsNow().label(value->second);
  return label ? std::optional(QString::fromStdString(*label)) : std::nullopt;
}

void ReviewViewerModel::refreshPlaceholders() {
  // Labels move when values start or stop taking one, or the handling changes: only pages whose
  // marks now read otherwise are drawn again.
  for (int page = 0; page < static_cast<int>(findings_.size()); ++page) {
    bool changed = false;
    for (ViewerFinding& f : findings_[static_cast<std::size_t>(page)]) {
      auto now = placeholderOf(f.detection.id());
      if (now == f.placeholder) continue;
      f.placeholder = std::move(now);
      changed = true;
    }
    if (changed) emit pageChanged(page);
  }
}

int ReviewViewerModel::pageCount() const { return static_cast<int>(findings_.size()); }

QSizeF ReviewViewerModel::pageSize(int page) const {
  const ReviewUnit* unit = page < pageCount() ? unitAt(page) : nullptr;
  if (unit == nullptr) return {};
  return QSizeF(unit->pointSize().width, unit->pointSize().height);
}

// ---- Page viewer: the page's words, read line by line by screen readers
std::vector<ViewerWord> ReviewViewerModel::pageWords(int page) const {
  std::vector<ViewerWord> words;
  const ReviewUnit* unit = page < pageCount() ? unitAt(page) : nullptr;
  if (unit == nullptr) return words;
  for (const detect::OCRTextRegion& word : unit->words())
    words.push_back({QString::fromStdString(word.text), word.bounds});
  return words;
}
// ---- end page viewer

const std::vector<ViewerFinding>& ReviewViewerModel::findings(int page) const {
  static const std::vector<ViewerFinding> none;
  if (page < 0 || page >= pageCount()) return none;
  return findings_[static_cast<std::size_t>(page)];
}

std::optional<platform::Uuid> ReviewViewerModel::selection() const {
  return model_ ? model_->selection() : std::nullopt;
}

void ReviewViewerModel::setSelection(std::optional<platform::Uuid> id) {
  if (model_) model_->setSelection(id);
}

ReviewTool ReviewViewerModel::tool() const { return model_ ? viewerTool(model_->tool()) : ReviewTool::select; }

void ReviewViewerModel::toggleDecision(const platform::Uuid& id) {
  if (model_) model_->toggleDecision(id);
}

void ReviewViewerModel::decide(const platform::Uuid& id, kit::Decision decision) {
  if (model_) model_->decide(id, decision);
}

void ReviewViewerModel::moveBox(const platform::Uuid& id, detect::Rect bounds) {
  if (model_) model_->moveBox(id, bounds);
}

void ReviewViewerModel::markArea(int page, detect::Rect bounds) {
  if (model_) model_->markArea(page, bounds);
}

void ReviewViewerModel::deleteBox(const platform::Uuid& id) {
  if (model_) model_->deleteBox(id);
}

// ---- Page images

void ReviewViewerModel::requestRaster(int page, int pixelWidth) {
  const ReviewUnit* unit = page < pageCount() ? unitAt(page) : nullptr;
  if (unit == nullptr) return;
  const ReviewModel::SharedImage image = model_->sharedRaster(*unit);
  const bool first = waiting_.insert_or_assign(page, pixelWidth).second && !scaled_.contains(page);
  const auto kept = scaled_.find(page);
  const bool atOnce = image != nullptr && (image->empty() || pixelWidth <= 0 || pixelWidth >= image->width() ||
                                           (kept != scaled_.end() && kept->second.width == pixelWidth));
  // The reading's thumbnail stands in until the page is drawn: never a blank page under its marks.
  // Handed out as it is: a view converts it for the screen only if it ever draws it, and in a run
  // of page turns most pages asked for are passed before they are drawn.
  if (first && !atOnce) emit rasterReady(page, sharedThumbnail(model_->units()[static_cast<std::size_t>(page)]));
  if (image != nullptr)
    deliver(page, pixelWidth, *unit, image);
  else
    model_->ensureRaster(unit->id());
}

QImage ReviewViewerModel::standIn(int page) const {
  if (unitAt(page) == nullptr || page >= pageCount()) return {};
  const std::shared_ptr<ReviewUnit>& unit = model_->units()[static_cast<std::size_t>(page)];
  for (auto it = standIns_.begin(); it != standIns_.end(); ++it) {
    if (it->unit.lock() != unit) continue;
    standIns_.splice(standIns_.begin(), standIns_, it);
    return standIns_.front().image;
  }
  // The painter scales a 32-bit opaque image straight onto the screen; a grey or RGBX one it
  // converts pixel by pixel on every frame, which cost more than a page turn.
  QImage image = sharedThumbnail(unit);
  if (image.isNull()) return {};
  QImage spare;
  if (standIns_.size() >= kStandInLimit) {
    spare = std::move(standIns_.back().image);
    standIns_.pop_back();
  }
  image = screenStandIn(image, std::move(spare));
  ++standInsMade_;
  standIns_.push_front({unit, image});
  return image;
}

bool ReviewViewerModel::hasStandIn(int page) const {
  const ReviewUnit* unit = page < pageCount() ? unitAt(page) : nullptr;
  return unit != nullptr && !unit->thumbnail().empty();
}

bool ReviewViewerModel::isStandIn(int page, const QImage& image) const {
  if (image.isNull() || unitAt(page) == nullptr || page >= pageCount()) return false;
  const std::shared_ptr<ReviewUnit>& unit = model_->units()[static_cast<std::size_t>(page)];
  const platform::Image& thumbnail = unit->thumbnail();
  if (!thumbnail.empty() && image.constBits() == static_cast<const uchar*>(thumbnail.row(0))) return true;
  return std::any_of(standIns_.begin(), standIns_.end(), [&](const StandIn& kept) {
    return kept.image.constBits() == image.constBits() && kept.unit.lock() == unit;
  });
}

void ReviewViewerModel::cancelRaster(int page) {
  waiting_.erase(page);
  scaled_.erase(page);
}

void ReviewViewerModel::deliverRendered() {
  if (!model_) return;
  // Delivering may emit, and the view may ask again meanwhile: walk a copy.
  const auto waiting = waiting_;
  for (const auto& [page, width] : waiting) {
    const ReviewUnit* unit = page < pageCount() ? unitAt(page) : nullptr;
    const ReviewModel::SharedImage image = unit != nullptr ? model_->sharedRaster(*unit) : nullptr;
    if (unit == nullptr) {
      waiting_.erase(page);
    } else if (image != nullptr) {
      deliver(page, width, *unit, image);
    }
  }
}

void ReviewViewerModel::deliver(int page, int pixelWidth, const ReviewUnit& unit,
                                const ReviewModel::SharedImage& image) {
  // Never larger than it was drawn: the view scales it up as it paints.
  if (image->empty() || pixelWidth <= 0 || pixelWidth >= image->width()) {
    waiting_.erase(page);
    emit rasterReady(page, sharedImage(image));
    return;
  }
  const auto kept = scaled_.find(page);
  if (kept != scaled_.end() && kept->second.width == pixelWidth && kept->second.id == unit.id()) {
    waiting_.erase(page);
    emit rasterReady(page, kept->second.image);
    return;
  }
  toScale_[page] = pixelWidth;
  scaleNext();
}

void ReviewViewerModel::scaleNext() {
  if (scaling_ || !model_) return;
  const auto current = model_->currentIndex();
  auto next = toScale_.end();
  for (auto it = toScale_.begin(); it != toScale_.end();) {
    const auto [page, width] = *it;
    const auto waiting = waiting_.find(page);
    const ReviewUnit* unit = unitAt(page);
    // Given up, asked at another width, not cached now (it comes again once stored), or passed.
    if (waiting == waiting_.end() || waiting->second != width || unit == nullptr ||
        model_->sharedRaster(*unit) == nullptr || !model_->rasterWanted(page)) {
      it = toScale_.erase(it);
      continue;
    }
    if (next == toScale_.end() || std::abs(page - current) < std::abs(next->first - current)) next = it;
    ++it;
  }
  if (next == toScale_.end()) return;
  const auto [page, pixelWidth] = *next;
  toScale_.erase(next);
  const ReviewUnit& unit = *unitAt(page);
  scaling_ = {page, pixelWidth};
  ++scalings_;
  // The review may drop its image while the scaling runs: the scaler holds the pixels with it.
  QImage source = sharedImage(model_->sharedRaster(unit));
  QPointer<ReviewViewerModel> self(this);
  scaler_->post([self, page, pixelWidth, generation = generation_, id = unit.id(), source = std::move(source)] {
    QImage scaled = shrinkToWidth(source, pixelWidth);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, page, pixelWidth, generation, id, scaled = std::move(scaled)]() mutable {
          if (self) self->takeScaled(page, pixelWidth, generation, id, std::move(scaled));
        },
        Qt::QueuedConnection);
  });
}

void ReviewViewerModel::takeScaled(int page, int pixelWidth, std::uint64_t generation, const PageID& id, QImage image) {
  if (generation != generation_) return;  // drawn for pages that have gone since
  scaling_.reset();
  const ReviewUnit* unit = unitAt(page);
  const auto waiting = waiting_.find(page);
  // Given up, or asked at another width meanwhile: the next page's turn.
  if (unit == nullptr || unit->id() != id || waiting == waiting_.end() || waiting->second != pixelWidth) {
    scaleNext();
    return;
  }
  // Kept while the view keeps the page, so coming back to it needs no new scaling.
  scaled_[page] = Scaled{pixelWidth, id, image};
  while (scaled_.size() > kScaledLimit) {
    const int current = model_ ? static_cast<int>(model_->currentIndex()) : 0;
    auto farthest = std::max_element(scaled_.begin(), scaled_.end(), [current](const auto& a, const auto& b) {
      return std::abs(a.first - current) < std::abs(b.first - current);
    });
    scaled_.erase(farthest);
  }
  waiting_.erase(page);
  emit rasterReady(page, image);
  scaleNext();
}

QImage ReviewViewerModel::shrinkToWidth(const QImage& page, int width) {
  if (page.isNull() || width <= 0 || width >= page.width()) return page;
  const int height =
      std::max(1, static_cast<int>(std::lround(static_cast<double>(page.height()) * width / page.width())));
  const auto format = page.format();
  if (format == QImage::Format_Grayscale8 || format == QImage::Format_RGBX8888) return areaAverage(page, width, height);
  // Anything else (a page with transparency) the image library scales, then made ready to draw.
  QImage scaled = page.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  return scaled.convertToFormat(scaled.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

void ReviewViewerModel::requestThumbnail(int page, int /*pixelWidth*/) {
  const ReviewUnit* unit = page < pageCount() ? unitAt(page) : nullptr;
  if (unit == nullptr) return;
  // The reading's own thumbnail: the sidebar never renders a page.
  QMetaObject::invokeMethod(
      this,
      [this, page, token = model_->documentToken(), units = model_->units().size()] {
        const ReviewUnit* u =
            model_ && model_->documentToken() == token && model_->units().size() == units ? unitAt(page) : nullptr;
        if (u != nullptr) emit thumbnailReady(page, sharedThumbnail(model_->units()[static_cast<std::size_t>(page)]));
      },
      Qt::QueuedConnection);
}

// ---- Where the view is

bool ReviewViewerModel::viewed(int page) const {
  const ReviewUnit* unit = unitAt(page);
  return unit != nullptr && unit->viewed();
}

int ReviewViewerModel::undecidedCount(int page) const {
  const ReviewUnit* unit = unitAt(page);
  return unit == nullptr ? 0 : static_cast<int>(unit->undecidedFindings().size());
}

int ReviewViewerModel::approvedCount(int page) const {
  const ReviewUnit* unit = unitAt(page);
  return unit == nullptr ? 0 : static_cast<int>(unit->approvedDetections().size());
}

void ReviewViewerModel::goToPage(int page, bool remember) {
  if (model_) model_->goToPage(page, std::nullopt, remember);
}

void ReviewViewerModel::noteVisiblePages(const std::map<int, double>& fractions, std::optional<int> current) {
  if (!model_) return;
  std::map<std::int64_t, double> shares;
  for (const auto& [page, share] : fractions) shares[page] = share;
  model_->noteVisiblePage(shares, current.value_or(static_cast<int>(model_->currentIndex())), !current);
  for (const auto& [page, share] : fractions) {
    const ReviewUnit* unit = share > 0 ? unitAt(page) : nullptr;
    if (unit != nullptr) model_->ensureRaster(unit->id());
  }
  // A page in view is wanted however far it is from the current one.
  deliverRendered();
}

void ReviewViewerModel::takeScrollRequest() {
  if (!model_ || !model_->scrollRequest() || model_->scrollRequest() == handledScroll_) return;
  const ScrollRequest request = *model_->scrollRequest();
  handledScroll_ = request;
  const int page = static_cast<int>(request.page);
  if (request.point)
    emit revealRequested(page, QPointF(request.point->x, request.point->y));
  else
    emit goToPageRequested(page);
  // The view carries a request out as it is asked, so it is done here.
  if (model_) model_->finishScrollRequest(request);
}

// ---- Text selection

bool ReviewViewerModel::selectWord(int page, QPointF at) {
  if (!model_) return false;
  const auto before = model_->textSelection();
  const bool selected = model_->selectWord(page, point(at));
  return selected && model_->textSelection() != before;
}

void ReviewViewerModel::selectText(int page, QPointF from, QPointF to) {
  if (model_) model_->selectText(page, point(from), point(to));
}

std::vector<detect::Rect> ReviewViewerModel::wordBoxes(int page, QPointF from, QPointF to) const {
  if (!model_) return {};
  std::vector<detect::Rect> boxes;
  for (const Rect& r : model_->wordBoxes(page, point(from), point(to))) boxes.push_back(r);
  return boxes;
}

std::vector<detect::Rect> ReviewViewerModel::textSelectionLines(int page) const {
  if (!model_ || !model_->textSelection() || model_->textSelection()->page != page) return {};
  return model_->textSelection()->lines;
}

void ReviewViewerModel::clearTextSelection() {
  if (model_) model_->setTextSelection(std::nullopt);
}

bool ReviewViewerModel::fillTextSelectionMenu(QMenu& menu) {
  if (!model_ || !model_->textSelection()) return false;
  ReviewMenuItems::Hooks hooks = menuHooks_;
  QPointer<ReviewModel> m = model_;
  if (!hooks.copyText) hooks.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  hooks.attachSelectedText = [m](const std::string& value) {
    if (m) m->redactSelection(value);
  };
  hooks.attachAllMatchesOfSelection = [m](const std::string& value) {
    if (m) m->redactAllMatches(value);
  };
  fillMenu(menu, menuEntries(ReviewMenuItems::textSelectionCommands(*model_, hooks)));
  return true;
}

void ReviewViewerModel::escape() {
  if (model_) model_->escape();
}

std::vector<WrittenBox> ReviewViewerModel::writtenBoxes(int page) const {
  const ReviewUnit* unit = unitAt(page);
  if (unit == nullptr) return {};
  const auto& regions = model_->writtenBoxes(*unit);
  std::vector<WrittenBox> boxes;
  boxes.reserve(regions.size());
  for (const auto& region : regions) boxes.push_back({region.id, region.bounds});
  return boxes;
}

// ---- The sidebar's page menu

bool ReviewViewerModel::canMarkPage(int page) const {
  const ReviewUnit* unit = unitAt(page);
  return unit != nullptr && model_->isReviewing() && !unit->hasWholePageBox();
}

bool ReviewViewerModel::canUnmarkPage(int page) const {
  return unitAt(page) != nullptr && model_->isReviewing() && model_->isMarkedPage(page);
}

bool ReviewViewerModel::withheldInFull(int page) const {
  const ReviewUnit* unit = unitAt(page);
  return unit != nullptr && unit->hasWholePageBox();
}

void ReviewViewerModel::markPage(int page) {
  if (model_) model_->markPages({page});
}

void ReviewViewerModel::unmarkPage(int page) {
  if (model_) model_->removePageMarks({page});
}

// ---- Review commands
bool ReviewViewerModel::fillMarkMenu(QMenu& menu, const platform::Uuid& id) {
  if (!model_) return false;
  fillMenu(menu, MarkMenu::make(*model_, id, menuHooks_, ReasonCodeStore::shared()));
  return true;
}
// ---- End of review commands

}  // namespace calverin::app
