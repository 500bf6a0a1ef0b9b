/*
 * Presents a ReviewModel to the page viewer through the ViewerModel interface. Model and unit
 * signals lead to reloadPages or refreshPage, which rebuild the findings_ cache and then announce
 * it; edits go the other way, straight to the model, and come back as those signals. Page images
 * are asked for with requestRaster, kept in waiting_ while they are drawn, and sent out by
 * deliverRendered. Pages are zero-based indices into the model's units. Without a model, queries
 * give empty answers and edits do nothing.
 */
#include "Review/ReviewViewerModel.h"

#include "Commands/MenuFill.h"
#include "Models/Commands/MarkMenu.h"
#include "Models/Profiles/ReasonCodeStore.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QMenu>
#include <QMetaObject>

#include <algorithm>
#include <utility>

namespace calverin::app {

namespace {

// A view of the image's pixels, no copy: used at once, while the image is held.
QImage viewOf(const platform::Image& image) {
  if (image.empty()) return {};
  const auto format =
      image.format() == platform::Image::Format::gray8 ? QImage::Format_Grayscale8 : QImage::Format_RGBX8888;
  return QImage(image.row(0), image.width(), image.height(), static_cast<qsizetype>(image.stride()), format);
}

// A deep copy, since the receiver may keep the image after the source pixels are released.
QImage toQImage(const platform::Image& image) { return viewOf(image).copy(); }

// The page's image at the width it is shown, never larger than it was drawn: the view keeps no
// more pixels than it shows.
QImage atWidth(const platform::Image& image, int pixelWidth) {
  const QImage whole = viewOf(image);
  // The copy is needed because whole only borrows its pixels. For a raster 1700 wide, a request
  // for 850 is scaled down, while one for 2400, or for 0, gets all 1700.
  if (whole.isNull() || pixelWidth <= 0 || pixelWidth >= whole.width()) return whole.copy();
  return whole.scaledToWidth(pixelWidth, Qt::SmoothTransformation);
}

ReviewTool viewerTool(Tool tool) {
  switch (tool) {
    case Tool::markText:
      return ReviewTool::markText;
    case Tool::markArea:
      return ReviewTool::markArea;
    // Leaves the switch for the shared return, which also covers a value outside the named tools.
    case Tool::select:
      break;
  }
  return ReviewTool::select;
}

Point point(QPointF p) { return {p.x(), p.y()}; }

}  // namespace

ReviewViewerModel::ReviewViewerModel(ReviewModel* model, QObject* parent) : ViewerModel(parent), model_(model) {
  connect(model, &ReviewModel::unitsChanged, this, &ReviewViewerModel::reloadPages);
  connect(model, &ReviewModel::selectionChanged, this, &ViewerModel::selectionChanged);
  connect(model, &ReviewModel::textSelectionChanged, this, &ViewerModel::textSelectionChanged);
  // A tool change belongs to no single page, and -1 is no valid page index.
  connect(model, &ReviewModel::toolChanged, this, [this] { emit pageChanged(-1); });
  connect(model, &ReviewModel::currentIndexChanged, this, [this] {
    if (model_) setCurrentPage(static_cast<int>(model_->currentIndex()));
  });
  // This signal does not say which raster arrived, so each waiting page is looked up again.
  connect(model, &ReviewModel::rastersChanged, this, &ReviewViewerModel::deliverRendered);
  // Scroll requests are taken on the next turn, never inside the change that posted them.
  connect(
      model, &ReviewModel::scrollRequestChanged, this, [this] { takeScrollRequest(); }, Qt::QueuedConnection);
  reloadPages();
}

// Cut here, while findings_ and waiting_ still exist; QObject would drop the connections only
// after this class's members are gone.
ReviewViewerModel::~ReviewViewerModel() {
  for (const auto& connection : unitConnections_) disconnect(connection);
}

void ReviewViewerModel::setMenuHooks(ReviewMenuItems::Hooks hooks) { menuHooks_ = std::move(hooks); }

// A non-null result also means model_ is set, which is why callers that hold a unit use model_
// without a check of their own.
const ReviewUnit* ReviewViewerModel::unitAt(int page) const {
  if (!model_ || page < 0 || page >= static_cast<int>(model_->units().size())) return nullptr;
  return model_->units()[static_cast<std::size_t>(page)].get();
}

void ReviewViewerModel::watchUnit(ReviewUnit* unit) {
  // The index is read when the signal fires, not when the connection is made.
  const auto refresh = [this, unit] { refreshPage(static_cast<int>(unit->index())); };
  // These three change what a ViewerFinding holds, so the page's list is rebuilt; the viewed mark
  // below is not part of it and needs only the signal.
  for (auto signal : {&ReviewUnit::detectionsChanged, &ReviewUnit::decisionsChanged, &ReviewUnit::reasonCodesChanged}) {
    unitConnections_.push_back(connect(unit, signal, this, refresh));
  }
  // The sidebar's "not viewed" mark goes once the page counts as viewed.
  unitConnections_.push_back(connect(unit, &ReviewUnit::viewedChanged, this,
                                     [this, unit] { emit pageChanged(static_cast<int>(unit->index())); }));
}

void ReviewViewerModel::reloadPages() {
  // Old units are disconnected first, so none of them can refresh a page of the new set. Waiting
  // requests go too, as their page numbers belong to the old one.
  for (const auto& connection : unitConnections_) disconnect(connection);
  unitConnections_.clear();
  findings_.clear();
  waiting_.clear();
  if (!model_) {
    emit pagesChanged();
    return;
  }
  // Sized before the loop, because refreshPage ignores pages beyond findings_.
  findings_.resize(model_->units().size());
  for (const auto& unit : model_->units()) watchUnit(unit.get());
  for (int page = 0; page < static_cast<int>(findings_.size()); ++page) refreshPage(page);
  emit pagesChanged();
  // The current page is set after pagesChanged, when listeners have heard of the new pages.
  if (!findings_.empty()) setCurrentPage(static_cast<int>(model_->currentIndex()));
}

void ReviewViewerModel::refreshPage(int page) {
  const ReviewUnit* unit = unitAt(page);
  if (unit == nullptr || page >= static_cast<int>(findings_.size())) return;
  auto& list = findings_[static_cast<std::size_t>(page)];
  // Rebuilt in place, so a reference obtained from findings() sees the new content, but references
  // to its elements do not survive.
  list.clear();
  for (const auto& detection : unit->detections()) {
    ViewerFinding finding{detection, unit->decision(detection.id()), std::nullopt};
    const auto code = unit->reasonCodes().find(detection.id());
    // A detection without a code keeps an empty optional, which differs from an empty string.
    if (code != unit->reasonCodes().end()) finding.reasonCode = QString::fromStdString(code->second);
    list.push_back(std::move(finding));
  }
  emit pageChanged(page);
}

int ReviewViewerModel::pageCount() const { return static_cast<int>(findings_.size()); }

QSizeF ReviewViewerModel::pageSize(int page) const {
  // The test against pageCount() matters when the model's units have changed but reloadPages has
  // not yet run: pages not yet announced are treated as absent.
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
  // The function returns a reference, so the empty answer has to be an object that outlives the
  // call.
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

// This and the other edits leave findings_ alone. The list changes when the unit signals the
// result, so an edit the model turns down leaves nothing to undo here.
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
  // A cached raster is delivered before this returns. Otherwise the thumbnail is sent only when
  // the page was not waiting already, while a repeated request just replaces the width: asked for
  // 800 and then 1200 before the page is drawn, the view gets one thumbnail and a raster no wider
  // than 1200.
  const ReviewUnit* unit = page < pageCount() ? unitAt(page) : nullptr;
  if (unit == nullptr) return;
  if (const platform::Image* image = model_->cachedRaster(*unit)) {
    waiting_.erase(page);
    emit rasterReady(page, atWidth(*image, pixelWidth));
    return;
  }
  // The reading's thumbnail stands in until the page is drawn: never a blank page under its marks.
  if (waiting_.insert_or_assign(page, pixelWidth).second) emit rasterReady(page, toQImage(unit->thumbnail()));
  // Called once the page is in waiting_, so deliverRendered finds it even if the raster becomes
  // ready during this call.
  model_->ensureRaster(unit->id());
}

// Only the delivery is dropped; the model is not told to stop drawing.
void ReviewViewerModel::cancelRaster(int page) { waiting_.erase(page); }

void ReviewViewerModel::deliverRendered() {
  if (!model_) return;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    // Copied out of the map, as the entry is erased before the values are used.
    const auto [page, width] = *it;
    const ReviewUnit* unit = page < pageCount() ? unitAt(page) : nullptr;
    const platform::Image* image = unit != nullptr ? model_->cachedRaster(*unit) : nullptr;
    if (unit == nullptr) {
      it = waiting_.erase(it);
    } else if (image != nullptr) {
      // Erased before the signal, so a slot that asks for the same page again creates a new entry
      // that this loop does not then remove.
      it = waiting_.erase(it);
      emit rasterReady(page, atWidth(*image, width));
    } else {
      ++it;
    }
  }
}

void ReviewViewerModel::requestThumbnail(int page, int /*pixelWidth*/) {
  const ReviewUnit* unit = page < pageCount() ? unitAt(page) : nullptr;
  // The answer comes on a later turn of the event loop, unlike a cached raster, so the caller
  // never receives it inside its own request.
  if (unit == nullptr) return;
  // The reading's own thumbnail: the sidebar never renders a page.
  QMetaObject::invokeMethod(
      this,
      [this, page, token = model_->documentToken(), units = model_->units().size()] {
        // The document may have changed while the call was queued. Both the token and the unit
        // count must match, or the page number could pick a page from another document.
        const ReviewUnit* u =
            model_ && model_->documentToken() == token && model_->units().size() == units ? unitAt(page) : nullptr;
        if (u != nullptr) emit thumbnailReady(page, toQImage(u->thumbnail()));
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
  // With no current page reported, the model's own index is passed on and the last argument is
  // true to mark it as filled in.
  model_->noteVisiblePage(shares, current.value_or(static_cast<int>(model_->currentIndex())), !current);
  for (const auto& [page, share] : fractions) {
    // Only pages that show are drawn: shares of 0.7, 0.3 and 0 for pages 2, 3 and 4 ask for pages
    // 2 and 3.
    const ReviewUnit* unit = share > 0 ? unitAt(page) : nullptr;
    if (unit != nullptr) model_->ensureRaster(unit->id());
  }
}

void ReviewViewerModel::takeScrollRequest() {
  // The call is queued, so several signals can arrive for one request, or the request may be gone
  // by now; one already handled is not carried out twice.
  if (!model_ || !model_->scrollRequest() || model_->scrollRequest() == handledScroll_) return;
  // A copy, because slots run by the signals below may change the model's request.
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
  // Kept to tell a new selection from a repeated one: selecting the word that is already selected
  // returns false.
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
  // The selection lies on one page, so the others have no lines to show.
  if (!model_ || !model_->textSelection() || model_->textSelection()->page != page) return {};
  return model_->textSelection()->lines;
}

void ReviewViewerModel::clearTextSelection() {
  if (model_) model_->setTextSelection(std::nullopt);
}

bool ReviewViewerModel::fillTextSelectionMenu(QMenu& menu) {
  if (!model_ || !model_->textSelection()) return false;
  // A copy, so the hooks set below stay out of menuHooks_.
  ReviewMenuItems::Hooks hooks = menuHooks_;
  // Menu actions run later, when the model may be gone; the guarded pointer then reads null and
  // they do nothing.
  QPointer<ReviewModel> m = model_;
  // The clipboard is used only when no copy hook was given, whereas the two attach hooks below are
  // replaced whatever the caller set.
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
  std::vector<WrittenBox> boxes;
  for (const auto& region : model_->writtenBoxes(*unit)) boxes.push_back({region.id, region.bounds});
  return boxes;
}

// ---- The sidebar's page menu

bool ReviewViewerModel::canMarkPage(int page) const {
  // A page that already has a whole-page box cannot be marked again, and marks change only while
  // the model is reviewing.
  const ReviewUnit* unit = unitAt(page);
  return unit != nullptr && model_->isReviewing() && !unit->hasWholePageBox();
}

bool ReviewViewerModel::canUnmarkPage(int page) const {
  // Asks for a page mark rather than for any whole-page box, so withheldInFull can be true where
  // this is false.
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
  // False means nothing was added for want of a model; true does not promise that the menu has
  // entries.
  if (!model_) return false;
  fillMenu(menu, MarkMenu::make(*model_, id, menuHooks_, ReasonCodeStore::shared()));
  return true;
}
// ---- End of review commands

}  // namespace calverin::app
