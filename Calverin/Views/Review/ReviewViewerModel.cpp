#include "Review/ReviewViewerModel.h"

#include "Commands/MenuFill.h"
#include "Models/Commands/MarkMenu.h"
#include "Models/Profiles/ReasonCodeStore.h"

#include <calverin/platform/Executor.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <utility>

namespace calverin::app {

namespace {

QImage toQImage(const platform::Image& image) {
  if (image.empty()) return {};
  const auto format =
      image.format() == platform::Image::Format::gray8 ? QImage::Format_Grayscale8 : QImage::Format_RGBX8888;
  return QImage(image.row(0), image.width(), image.height(), static_cast<qsizetype>(image.stride()), format).copy();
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

}  // namespace

ReviewViewerModel::ReviewViewerModel(ReviewModel* model, QObject* parent) : ViewerModel(parent), model_(model) {
  connect(model, &ReviewModel::unitsChanged, this, &ReviewViewerModel::reloadPages);
  connect(model, &ReviewModel::documentURLChanged, this, &ReviewViewerModel::reloadPages);
  connect(model, &ReviewModel::selectionChanged, this, &ViewerModel::selectionChanged);
  connect(model, &ReviewModel::toolChanged, this, [this] { emit pageChanged(-1); });
  connect(model, &ReviewModel::currentIndexChanged, this, [this] {
    if (model_) setCurrentPage(static_cast<int>(model_->currentIndex()));
  });
  connect(model, &ReviewModel::scrollRequestChanged, this, [this] {
    if (model_ && model_->scrollRequest()) emit goToPageRequested(static_cast<int>(model_->scrollRequest()->page));
  });
  // The page the viewer scrolls to becomes the review's current page.
  connect(this, &ViewerModel::currentPageChanged, this, [this](int page) {
    if (model_ && model_->currentIndex() != page) model_->setCurrentIndex(page);
  });
  reloadPages();
}

ReviewViewerModel::~ReviewViewerModel() {
  for (const auto& connection : unitConnections_) disconnect(connection);
}

void ReviewViewerModel::watchUnit(ReviewUnit* unit) {
  const auto refresh = [this, unit] { refreshPage(static_cast<int>(unit->index())); };
  for (auto signal : {&ReviewUnit::detectionsChanged, &ReviewUnit::decisionsChanged, &ReviewUnit::reasonCodesChanged}) {
    unitConnections_.push_back(connect(unit, signal, this, refresh));
  }
}

void ReviewViewerModel::reloadPages() {
  for (const auto& connection : unitConnections_) disconnect(connection);
  unitConnections_.clear();
  findings_.clear();
  if (!model_) {
    emit pagesChanged();
    return;
  }
  const auto& url = model_->documentURL();
  const platform::Uuid& token = model_->documentToken();
  // A new reading shows its pages before its file's address is set: the last document's renderer
  // must not draw them meanwhile, and what was asked for the last document is no longer wanted.
  if (token != rasterToken_) {
    waitingRasters_.clear();
    waitingThumbnails_.clear();
  }
  if (url != rasterURL_ || token != rasterToken_) {
    rasters_.reset();
    rasterURL_ = url;
    rasterToken_ = token;
    const std::uint64_t opening = ++opening_;
    rastersOpening_ = url && url->isLocalFile();
    if (rastersOpening_) {
      QPointer<ReviewViewerModel> self(this);
      QThread* home = thread();
      // The pages are drawn from the bytes that were read and analysed, not from the file again,
      // which may have changed since.
      std::shared_ptr<const std::vector<std::uint8_t>> read;
      if (const auto& document = model_->document(); document && document->kind == kit::UnitKind::pdfPage) {
        read = document->data;
      }
      platform::ThreadPool::shared().post([self, home, opening, read = std::move(read), path = url->toLocalFile()] {
        auto opened = std::make_shared<std::unique_ptr<PdfViewerModel>>();
        try {
          *opened = read ? PdfViewerModel::open(std::span<const std::uint8_t>(*read)) : PdfViewerModel::open(path);
        } catch (...) {
          opened->reset();  // drawn from the pages' own thumbnails instead
        }
        if (*opened) (*opened)->moveToThread(home);
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) return;
        QMetaObject::invokeMethod(
            app,
            [self, opening, opened] {
              if (self) self->rastersOpened(opening, std::move(*opened));
            },
            Qt::QueuedConnection);
      });
    }
  }
  findings_.resize(model_->units().size());
  for (const auto& unit : model_->units()) watchUnit(unit.get());
  for (int page = 0; page < static_cast<int>(findings_.size()); ++page) refreshPage(page);
  emit pagesChanged();
  if (!findings_.empty()) setCurrentPage(static_cast<int>(model_->currentIndex()));
}

void ReviewViewerModel::rastersOpened(std::uint64_t opening, std::unique_ptr<PdfViewerModel> rasters) {
  // Another document has been shown since: this renderer is not its own.
  if (opening != opening_) return;
  rastersOpening_ = false;
  rasters_ = std::move(rasters);
  if (rasters_) {
    connect(rasters_.get(), &ViewerModel::rasterReady, this, &ViewerModel::rasterReady);
    connect(rasters_.get(), &ViewerModel::thumbnailReady, this, &ViewerModel::thumbnailReady);
  }
  // The pages were laid out from their size as read; a renderer that measures them otherwise (more
  // than the reading's pixel rounding) has the views lay them out again.
  bool resized = false;
  for (int page = 0; rasters_ && page < std::min(pageCount(), rasters_->pageCount()); ++page) {
    const ReviewUnit& unit = *model_->units()[static_cast<std::size_t>(page)];
    const double pixel = unit.pixelSize().width > 0 ? unit.pointSize().width / unit.pixelSize().width : 0;
    const double slack = std::max(0.5, 1.5 * pixel);
    const QSizeF drawn = rasters_->pageSize(page);
    resized = resized || std::abs(drawn.width() - unit.pointSize().width) > slack ||
              std::abs(drawn.height() - unit.pointSize().height) > slack;
  }
  for (const auto& [page, width] : std::exchange(waitingRasters_, {})) requestRaster(page, width);
  for (const auto& [page, width] : std::exchange(waitingThumbnails_, {})) requestThumbnail(page, width);
  if (resized) emit pagesChanged();
}

void ReviewViewerModel::refreshPage(int page) {
  if (!model_ || page < 0 || page >= static_cast<int>(findings_.size()) ||
      page >= static_cast<int>(model_->units().size())) {
    return;
  }
  const ReviewUnit& unit = *model_->units()[static_cast<std::size_t>(page)];
  auto& list = findings_[static_cast<std::size_t>(page)];
  list.clear();
  for (const auto& detection : unit.detections()) {
    ViewerFinding finding{detection, unit.decision(detection.id()), std::nullopt};
    const auto code = unit.reasonCodes().find(detection.id());
    if (code != unit.reasonCodes().end()) finding.reasonCode = QString::fromStdString(code->second);
    list.push_back(std::move(finding));
  }
  emit pageChanged(page);
}

int ReviewViewerModel::pageCount() const { return static_cast<int>(findings_.size()); }

QSizeF ReviewViewerModel::pageSize(int page) const {
  if (page < 0 || page >= pageCount()) return {};
  if (rasters_ && page < rasters_->pageCount()) return rasters_->pageSize(page);
  const auto& size = model_->units()[static_cast<std::size_t>(page)]->pointSize();
  return QSizeF(size.width, size.height);
}

// ---- Page viewer: the page's words, read line by line by screen readers
std::vector<ViewerWord> ReviewViewerModel::pageWords(int page) const {
  std::vector<ViewerWord> words;
  if (!model_ || page < 0 || page >= pageCount()) return words;
  for (const detect::OCRTextRegion& word : model_->units()[static_cast<std::size_t>(page)]->words())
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

void ReviewViewerModel::requestRaster(int page, int pixelWidth) { requestPage(page, pixelWidth, false); }

void ReviewViewerModel::cancelRaster(int page) {
  waitingRasters_.erase(page);
  if (rasters_) rasters_->cancelRaster(page);
}

void ReviewViewerModel::requestThumbnail(int page, int pixelWidth) { requestPage(page, pixelWidth, true); }

void ReviewViewerModel::requestPage(int page, int pixelWidth, bool thumbnail) {
  if (rastersOpening_) {
    (thumbnail ? waitingThumbnails_ : waitingRasters_)[page] = pixelWidth;
  } else if (rasters_) {
    thumbnail ? rasters_->requestThumbnail(page, pixelWidth) : rasters_->requestRaster(page, pixelWidth);
  } else if (!rasterURL_) {
    // A reading's pages arrive just before its file's address: asked again on the next turn, by
    // when the renderer is usually opening, instead of copying every page's picture right now.
    QMetaObject::invokeMethod(
        this,
        [this, page, pixelWidth, thumbnail, opening = opening_] {
          if (opening != opening_) return requestPage(page, pixelWidth, thumbnail);
          drawFromPicture(page, thumbnail);
        },
        Qt::QueuedConnection);
  } else {
    drawFromPicture(page, thumbnail);
  }
}

void ReviewViewerModel::drawFromPicture(int page, bool thumbnail) {
  if (!model_ || page < 0 || page >= pageCount()) return;
  // Not a PDF the renderer reads: the page's own picture, scaled by the view.
  const QImage image = toQImage(model_->units()[static_cast<std::size_t>(page)]->thumbnail());
  if (image.isNull()) return;
  if (thumbnail) {
    emit thumbnailReady(page, image);
  } else {
    emit rasterReady(page, image);
  }
}

// ---- Review commands
bool ReviewViewerModel::fillMarkMenu(QMenu& menu, const platform::Uuid& id) {
  if (!model_) return false;
  fillMenu(menu, MarkMenu::make(*model_, id, ReviewMenuItems::Hooks{}, ReasonCodeStore::shared()));
  return true;
}
// ---- End of review commands

}  // namespace calverin::app
