/*
 * Keeps the state of one review window and carries each change on to what depends on it. Setters
 * built on store() assign and signal only when the value differs, then some run a hook: a new
 * selection moves the focused value, a new tool drops the text selection, a new page index starts
 * prefetching. Navigation ends in goToPage(), which updates the history, then the index, then the
 * scroll request. Changes to review data reach the disk through scheduleAutosave(), while work
 * from other threads comes back through MainThread until the destructor closes it.
 */
#include "Review/Model/ReviewModel.h"

#include <algorithm>

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace calverin::app {

// The scheduler is read from env_, not from the parameter, which has been moved from by then. It
// must not be null, since posted load tasks go straight through it.
ReviewModel::ReviewModel(Environment environment, ReviewProfile profile, QObject* parent)
    : QObject(parent),
      env_(std::move(environment)),
      chosenProfile_(std::move(profile)),
      loads_([scheduler = env_.scheduler](std::function<void()> task) { scheduler->post(std::move(task)); }),
      documentToken_(platform::Uuid::random()),
      saveTask_(env_.scheduler) {
  // Without this writer, onResumeWriter() runs the operation on the calling thread.
  if (env_.autosaveInBackground)
    resumeWriter_ = std::make_unique<platform::SerialExecutor>(platform::SerialExecutor::DedicatedThread{});
  // Only a profile the organisation allows is ever read under; no hook runs here.
  const auto managed = managedConfiguration();
  if (managed) chosenProfile_ = managed->resolve(chosenProfile_);
  // Must follow the resolve above: the starting mode comes from the profile actually allowed, not
  // the one passed in.
  handling_ =
      kit::HandlingState(chosenProfile_.pseudonymise ? kit::HandlingMode::pseudonymise : kit::HandlingMode::redact);
  rebuildAnalyser();
  wireExportState();
  if (env_.settings) {
    // Turned off by the organisation: the list kept from before goes as well.
    if ((env_.recentDocumentsDisabled && env_.recentDocumentsDisabled()) ||
        (managed && managed->recentDocumentsDisabled()))
      env_.settings->remove("recentDocuments");
    else
      for (const auto& entry : env_.settings->value("recentDocuments").toStringList())
        recentDocuments_.push_back(QUrl(entry));
  }
}

// The lock is held during the hand-over, so close() cannot return halfway through one. The
// scheduler must therefore queue the task and not run it here: a task that posted again would lock
// the same mutex twice. After close() tasks are dropped silently.
void ReviewModel::MainThread::post(std::function<void()> task) {
  const std::lock_guard lock(mutex_);
  if (scheduler_ != nullptr) scheduler_->post(std::move(task));
}

void ReviewModel::MainThread::close() {
  const std::lock_guard lock(mutex_);
  scheduler_ = nullptr;
}

ReviewModel::~ReviewModel() {
  // Workers may share mainThread_ and outlive the model, so it is closed before anything else
  // goes.
  mainThread_->close();
  // The pending callback captures this model and must not fire once it is gone.
  saveTask_.cancel();
  if (undoManager_) undoManager_->removeAllActions(this);
}

void ReviewModel::announce(const QString& text) {
  if (env_.announcer) env_.announcer->announce(text);
}

// ---- Document and session

void ReviewModel::setPhase(Phase phase) { store(phase_, std::move(phase), &ReviewModel::phaseChanged); }
void ReviewModel::setDocumentName(const QString& name) {
  store(documentName_, name, &ReviewModel::documentNameChanged);
}
void ReviewModel::setDocumentToken(platform::Uuid token) {
  store(documentToken_, token, &ReviewModel::documentTokenChanged);
}
void ReviewModel::setDocumentURL(std::optional<QUrl> url) {
  store(documentURL_, std::move(url), &ReviewModel::documentURLChanged);
}
void ReviewModel::setIsAnalysing(bool on) { store(isAnalysing_, on, &ReviewModel::isAnalysingChanged); }

// ---- Pages

void ReviewModel::setUnits(std::vector<UnitPtr> units) {
  units_ = std::move(units);
  // Slots connected directly run before the map and caches are rebuilt; lookups by page id belong
  // on unitsByIDChanged.
  emit unitsChanged();
  unitsDidChange();
}

void ReviewModel::unitsDidChange() {
  // These caches are worked out from the pages, so none may survive a new set. If two pages shared
  // an id, the later one would win in the map.
  unitsByID_.clear();
  foldedPages_.clear();
  shortFormMatches_.clear();
  otherScriptPages_.reset();
  secondLookParts_ = {};
  writtenBoxes_.clear();
  for (const auto& unit : units_) unitsByID_[unit->id()] = unit;
  emit unitsByIDChanged();
}

void ReviewModel::setUnitByID(const PageID& page, UnitPtr unit) {
  // Changes the map alone; units_, which currentUnit() reads, keeps its entry.
  unitsByID_[page] = std::move(unit);
  emit unitsByIDChanged();
}

// The index is not checked here. One out of range is stored, and currentUnit() then answers null.
// Prefetching runs even when the index stays the same.
void ReviewModel::setCurrentIndex(std::int64_t index) {
  const auto old = currentIndex_;
  store(currentIndex_, index, &ReviewModel::currentIndexChanged);
  prefetchAroundCurrentPage(old);
}

ReviewUnit* ReviewModel::currentUnit() const {
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<std::int64_t>(units_.size())) return nullptr;
  return units_[static_cast<std::size_t>(currentIndex_)].get();
}

// ---- Selection and navigation

void ReviewModel::setSelection(std::optional<platform::Uuid> selection) {
  if (!store(selection_, std::move(selection), &ReviewModel::selectionChanged)) return;
  std::optional<std::string> value;
  if (selection_) value = entities_.entityID(*selection_);
  // setFocusedValue() runs its hook even for an equal value, hence the comparison. Clearing the
  // selection clears the focused value too.
  if (value != focusedValue_) setFocusedValue(std::move(value));
}

void ReviewModel::setTool(Tool tool) {
  if (store(tool_, tool, &ReviewModel::toolChanged)) toolDidChange();
}

void ReviewModel::toolDidChange() { setTextSelection(std::nullopt); }

void ReviewModel::setScrollRequest(std::optional<ScrollRequest> request) {
  store(scrollRequest_, std::move(request), &ReviewModel::scrollRequestChanged);
}

// A count rather than a flag, so asking twice in a row still signals twice.
void ReviewModel::requestPageFocus() {
  ++pageFocusRequest_;
  emit pageFocusRequestChanged();
}

void ReviewModel::goToPage(std::int64_t index, std::optional<Point> point, bool remember) {
  if (index < 0 || index >= static_cast<std::int64_t>(units_.size())) return;
  if (textSelection_ && textSelection_->page != index) setTextSelection(std::nullopt);
  // Going to the page already shown leaves both stacks alone but still issues a scroll request.
  if (remember && index != currentIndex_) {
    if (auto* current = currentUnit()) {
      backStack_.push_back(current->id());
      // With 50 entries kept, the push makes 51 and the oldest is dropped.
      if (backStack_.size() > backStackLimit) backStack_.erase(backStack_.begin());
      emit backStackChanged();
    }
    if (!forwardStack_.empty()) {
      forwardStack_.clear();
      emit forwardStackChanged();
    }
  }
  // The index goes first, so whoever answers the scroll request already finds the new page
  // current.
  setCurrentIndex(index);
  setScrollRequest(ScrollRequest{nextScrollRequestID(), index, point});
}

platform::Uuid ReviewModel::nextScrollRequestID() {
  // The count goes into the last six bytes, clear of the version and variant bits, so every
  // request of this model has an identifier of its own.
  auto bytes = scrollRequestBase_.bytes();
  const std::uint64_t count = ++scrollRequestCount_;
  // The lowest byte of the count lands in byte 15, the next in byte 14: a count of 258 (0x0102)
  // flips byte 15 by 2 and byte 14 by 1. Each call starts from the unchanged base, so identifiers
  // differ until the count passes 48 bits.
  for (std::size_t i = 0; i < 6; ++i) bytes[15 - i] ^= static_cast<std::uint8_t>(count >> (8 * i));
  return platform::Uuid(bytes);
}

// ---- Workbench

void ReviewModel::setWorkbenchTab(WorkbenchTab tab) { store(workbenchTab_, tab, &ReviewModel::workbenchTabChanged); }

// Also stores that the workbench is shown, which setWorkbenchTab() alone does not.
void ReviewModel::showWorkbench(WorkbenchTab tab) {
  setWorkbenchTab(tab);
  if (env_.settings) env_.settings->setValue("showWorkbench", true);
}

void ReviewModel::setFocusedValue(std::optional<std::string> value) {
  // Copied before store() overwrites it, because the hook compares old and new.
  const auto old = focusedValue_;
  store(focusedValue_, std::move(value), &ReviewModel::focusedValueChanged);
  focusedValueDidChange(old);
}

// ---- Values and rules

void ReviewModel::setRules(kit::ReviewRules rules) { store(rules_, std::move(rules), &ReviewModel::rulesChanged); }
void ReviewModel::setHandling(kit::HandlingState handling) {
  store(handling_, std::move(handling), &ReviewModel::handlingChanged);
}

// ---- Export state

void ReviewModel::setWithheld(std::optional<Withheld> withheld) {
  withheld_ = std::move(withheld);
  emit withheldChanged();
}

void ReviewModel::setExportSuccess(std::optional<ExportSuccess> success) {
  store(exportSuccess_, std::move(success), &ReviewModel::exportSuccessChanged);
}

void ReviewModel::setExportProblem(std::optional<QString> problem) {
  // Only the step from no problem to a problem is spoken; a new text replacing an earlier one is
  // not.
  const bool had = exportProblem_.has_value();
  store(exportProblem_, std::move(problem), &ReviewModel::exportProblemChanged);
  if (!had && exportProblem_) announce(tr("Something was not written"));
}

// ---- Saved review

void ReviewModel::setResumeOffer(std::optional<kit::DocumentResume::Snapshot> offer) {
  const bool had = resumeOffer_.has_value();
  store(resumeOffer_, std::move(offer), &ReviewModel::resumeOfferChanged);
  // Dropping the offer takes its question down. A first offer may be asked about again, but one
  // offer replacing another keeps both flags as they were.
  if (!resumeOffer_)
    setOfferQuestion(false);
  else if (!had)
    setOfferQuestionAsked(false);
}

void ReviewModel::setOfferQuestion(bool on) { store(offerQuestion_, on, &ReviewModel::offerQuestionChanged); }
void ReviewModel::setOfferQuestionAsked(bool on) {
  store(offerQuestionAsked_, on, &ReviewModel::offerQuestionAskedChanged);
}

void ReviewModel::setSaveProblem(std::optional<QString> problem) {
  const bool had = saveProblem_.has_value();
  store(saveProblem_, std::move(problem), &ReviewModel::saveProblemChanged);
  if (!had && saveProblem_) announce(tr("Your review could not be saved"));
}

void ReviewModel::scheduleAutosave() {
  if (!resume_ || !isReviewing()) return;
  // Each call puts a new timer in place of the pending one, so a run of quick changes ends in one
  // save after the last.
  saveTask_.replace(autosaveDelay, [this] { autosave(); });
}

// ---- Commands and settings

bool ReviewModel::canRunReviewCommands() const {
  // Without a focus callback the commands stay off.
  const bool focused = env_.pageAreaFocused && env_.pageAreaFocused();
  return focused && (phase_.is(Phase::Kind::reviewing) || phase_.is(Phase::Kind::exporting));
}

bool ReviewModel::advancesAfterDecision() const {
  if (!env_.settings) return true;
  const QVariant stored = env_.settings->value("advanceAfterDecision");
  // Only a stored yes-or-no counts; anything else reads as the default.
  if (stored.typeId() == QMetaType::Bool) return stored.toBool();
  // Settings kept in a text format come back as strings, so the exact words "true" and "false"
  // count as well. A stored "1" falls through to the default, yes.
  if (stored.typeId() == QMetaType::QString) {
    const QString text = stored.toString();
    if (text == "true") return true;
    if (text == "false") return false;
  }
  return true;
}

// Unlike advancesAfterDecision(), this defaults to no: missing settings, an unset key or a stored
// "1" all mean documents are not remembered.
bool ReviewModel::remembersRecentDocuments() const {
  if (!env_.settings) return false;
  const QVariant stored = env_.settings->value("rememberRecentDocuments");
  if (stored.typeId() == QMetaType::Bool) return stored.toBool();
  return stored.typeId() == QMetaType::QString && stored.toString() == "true";
}

}  // namespace calverin::app
