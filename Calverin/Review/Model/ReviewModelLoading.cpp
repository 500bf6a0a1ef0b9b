// Opening, reading and closing documents: one load at a time, pages analysed one after another
// off the main thread, results checked against the load's token before they touch the model.
#include <QSettings>
#include <QStringList>
#include <QThread>

#include <calverin/detect/Models/Detector.h>
#include <calverin/kit/Review/AnalysisInput.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/platform/Executor.h>

#include "Common/Model/Plural.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/ReviewModelFolding.h"
#include "Review/Model/ReviewModelScripts.h"

namespace calverin::app {

struct ReviewModel::LoadRun {
  QUrl url;
  std::optional<PreparedReading> prepared;
  kit::LoadSequence::Token token;
  std::stop_token stop;
  kit::LoadSequence::Finished finished;
  std::shared_ptr<const kit::LoadedDocument> loaded;
  std::shared_ptr<Session> session;
  std::string documentHash;
  std::int64_t pageCount = 0;
  std::vector<kit::UnitAnalysis> analyses;
  std::map<std::int64_t, kit::AnalysisInput> analysedInputs;
  std::shared_ptr<kit::DocumentAnalyser> analyser;
  // Each page's words folded for find, prepared beside its analysis off the main thread.
  std::map<std::int64_t, std::vector<kit::PhraseSearch::Folded>> folded;
  // The pages in scripts the recognition does not cover, worked out beside the pages.
  std::optional<std::vector<std::int64_t>> otherScriptPages;
  bool ended = false;
  // Pages are read several at a time, as the document's own analysis reads them, and handed on
  // in page order: a page read early waits here for the ones before it.
  struct ReadPage {
    kit::UnitAnalysis analysis;
    std::optional<kit::AnalysisInput> input;
    std::optional<std::vector<kit::PhraseSearch::Folded>> folded;
    platform::Image shown;
  };
  std::int64_t ahead = 1;
  std::int64_t posted = 0;
  std::int64_t returned = 0;  // pages back on the main thread, read or not
  // The load ended while pages were still being read: it is finished when the last comes back,
  // so that no reading outlives the load that asked for it.
  bool endsWhenBack = false;
  std::map<std::int64_t, ReadPage> arrived;
  // A page failed or the load was stopped: the load has ended, the pages still being read are dropped.
  bool dropped = false;
};

namespace {

const pdf::Limits& defaultLimits() {
  static const pdf::Limits limits{};
  return limits;
}

bool isCancellation(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const platform::CancellationError&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void ReviewModel::rebuildAnalyser() {
  rasteriser_ = chosenProfile_.rasteriser();
  emit rasteriserChanged();
  auto& recognition = env_.recognition ? *env_.recognition : kit::RecognitionScheduler::shared();
  analyser_ =
      std::make_shared<kit::DocumentAnalyser>(rasteriser_, chosenProfile_.analysisOptions(), 4,
                                              chosenProfile_.engineConfiguration(), recognition, env_.pageReader);
  emit analyserChanged();
}

// ---- Profile

void ReviewModel::setChosenProfile(ReviewProfile profile) {
  const ReviewProfile old = chosenProfile_;
  // Only a profile the organisation allows is ever read under, however it was chosen.
  if (auto managed = managedConfiguration()) profile = managed->resolve(profile);
  store(chosenProfile_, std::move(profile), &ReviewModel::chosenProfileChanged);
  chosenProfileDidChange(old);
}

void ReviewModel::setPendingProfile(std::optional<ReviewProfile> profile) {
  store(pendingProfile_, std::move(profile), &ReviewModel::pendingProfileChanged);
}

bool ReviewModel::discardsWorkOnReread() const {
  if (!history_.empty() || resumeOffer_) return true;
  for (const auto& unit : units_)
    for (const auto& [id, origin] : unit->origins())
      if (kit::isPersonOrigin(origin)) return true;
  return false;
}

void ReviewModel::chooseProfile(const ReviewProfile& profile) {
  if (isAnalysing_ || phase_.is(Phase::Kind::exporting) || sameProfile(profile, chosenProfile_)) return;
  if (discardsWorkOnReread()) {
    setPendingProfile(profile);
    return;
  }
  setChosenProfile(profile);
}

void ReviewModel::chosenProfileDidChange(const ReviewProfile& old) {
  if (sameProfile(chosenProfile_, old)) return;
  if (onlyRulesDiffer(old, chosenProfile_)) {
    if ((isReviewing() || phase_.is(Phase::Kind::exporting)) && chosenProfile_.reviewRules != rules_)
      applyRules(chosenProfile_.reviewRules);
    return;
  }
  rebuildAnalyser();
  if (rereadsOnProfileChange_ && documentURL_) {
    const QUrl url = *documentURL_;
    QPointer<ReviewModel> self(this);
    scheduler().post([self, url] {
      if (self) self->open(url);
    });
  }
}

// ---- Opening

void ReviewModel::open(const QUrl& url, std::optional<PreparedReading> prepared, std::function<void(bool)> finished) {
  open(url, std::move(prepared), std::nullopt, std::move(finished));
}

void ReviewModel::setOpeningOwnProfile(std::optional<ReviewProfile> profile) {
  store(openingOwnProfile_, std::move(profile), &ReviewModel::openingOwnProfileChanged);
}

const QStringList& ReviewModel::readableTypes() {
  static const QStringList types{"application/pdf", "image/png", "image/jpeg", "image/tiff", "image/heic"};
  return types;
}

void ReviewModel::chooseDocument() {
  if (env_.presentOpenPanel) {
    env_.presentOpenPanel();
    return;
  }
  if (!env_.runOpenPanel) return;
  const auto chosen = env_.runOpenPanel(readableTypes());
  if (!chosen || chosen->isEmpty()) return;
  QPointer<ReviewModel> self(this);
  scheduler().post([self, url = *chosen] {
    if (self) self->open(url);
  });
}

void ReviewModel::open(const QUrl& url, std::optional<PreparedReading> prepared, std::optional<ReviewProfile> profile,
                       std::function<void(bool)> finished) {
  leaveBatchReview();  // batch page review: handed back before anything else changes
  // The reviewer's own profile is back in place before a document is read under any other.
  if (openingOwnProfile_) {
    const ReviewProfile own = *openingOwnProfile_;
    setOpeningOwnProfile(std::nullopt);
    if (!sameProfile(chosenProfile_, own)) adoptProfile(own);
  }
  if (profile && !sameProfile(chosenProfile_, *profile)) {
    setOpeningOwnProfile(chosenProfile_);
    adoptProfile(*profile);
  }
  QPointer<ReviewModel> self(this);
  loads_.start(
      [self, url, prepared = std::move(prepared)](kit::LoadSequence::Token token, std::stop_token stop,
                                                  kit::LoadSequence::Finished done) mutable {
        if (!self) {
          done();
          return;
        }
        self->load(url, std::move(prepared), token, std::move(stop), std::move(done));
      },
      std::move(finished));
}

void ReviewModel::setPendingOpen(std::optional<PendingOpen> pending) {
  pendingOpen_ = std::move(pending);
  emit pendingOpenChanged();
}

void ReviewModel::requestOpen(const QString& name, std::function<void()> perform) {
  if (phase_.is(Phase::Kind::exporting)) {
    setPendingOpen(PendingOpen{name, PendingOpenReason::exporting, std::move(perform)});
    return;
  }
  if (resumeOffer_ && !history_.empty()) {
    setPendingOpen(PendingOpen{name, PendingOpenReason::unsavedDecisions, std::move(perform)});
    return;
  }
  // Decisions in no exported file: the person hears before the review goes. A batch's page review
  // hands its decisions back to the batch instead.
  if (document_ && hasUnexportedChanges_ && !batchReview_ && isReviewing()) {
    // Saved now, so that a failing store is known before the question says they are kept.
    const bool savable = env_.resumeStore && resume_;
    if (savable && !saveProblem_) saveResumeSnapshot();
    if (!savable || saveProblem_) {
      setPendingOpen(PendingOpen{name, PendingOpenReason::losesDecisions, std::move(perform)});
      return;
    }
    if (name != documentName()) {
      setPendingOpen(PendingOpen{name, PendingOpenReason::replacesReview, std::move(perform)});
      return;
    }
  }
  scheduler().post(std::move(perform));
}

void ReviewModel::requestOpen(const QUrl& url) {
  QPointer<ReviewModel> self(this);
  requestOpen(url.fileName(), [self, url] {
    if (self) self->open(url);
  });
}

void ReviewModel::proceedWithPendingOpen() {
  if (!pendingOpen_) return;
  auto pending = std::move(*pendingOpen_);
  setPendingOpen(std::nullopt);
  if (pending.reason == PendingOpenReason::exporting) cancelExport();
  // Waits for the export to end, looking again every 0.05 seconds.
  QPointer<ReviewModel> self(this);
  auto wait = std::make_shared<std::function<void()>>();
  *wait = [self, perform = std::move(pending.perform), weakWait = std::weak_ptr(wait)]() {
    if (!self) return;
    if (self->phase_.is(Phase::Kind::exporting)) {
      if (auto again = weakWait.lock()) self->scheduler().schedule(Scheduler::Duration(0.05), [again] { (*again)(); });
      return;
    }
    perform();
  };
  scheduler().post([wait] { (*wait)(); });
}

void ReviewModel::noteDroppedDocuments(const std::vector<QUrl>& urls) {
  store(droppedSet_, urls, &ReviewModel::droppedSetChanged);
  store(droppedSetNotice_,
        std::optional(Plural::format(tr("{0, plural, one {# document was dropped.} other {# documents were dropped.}} "
                                        "The first is open here; this window takes one at a time."),
                                     {static_cast<long long>(urls.size())})),
        &ReviewModel::droppedSetNoticeChanged);
}

void ReviewModel::dismissDroppedSet() {
  if (droppedSetNotice_) {
    droppedSetNotice_.reset();
    emit droppedSetNoticeChanged();
  }
  store(droppedSet_, std::vector<QUrl>(), &ReviewModel::droppedSetChanged);
}

void ReviewModel::rememberRecentDocument(const QUrl& url) {
  if (!remembersRecentDocuments()) return;
  if (env_.recentDocumentsDisabled && env_.recentDocumentsDisabled()) return;
  if (auto managed = managedConfiguration(); managed && managed->recentDocumentsDisabled()) return;
  auto list = recentDocuments_;
  std::erase(list, url);
  list.insert(list.begin(), url);
  if (list.size() > recentDocumentsLimit) list.resize(recentDocumentsLimit);
  if (env_.settings) {
    QStringList stored;
    for (const auto& entry : list) stored << entry.toString();
    env_.settings->setValue("recentDocuments", stored);
  }
  store(recentDocuments_, std::move(list), &ReviewModel::recentDocumentsChanged);
}

void ReviewModel::clearRecentDocuments() {
  if (env_.settings) env_.settings->remove("recentDocuments");
  store(recentDocuments_, std::vector<QUrl>(), &ReviewModel::recentDocumentsChanged);
}

// ---- Document state

void ReviewModel::setDocument(std::shared_ptr<const kit::LoadedDocument> document, std::shared_ptr<Session> session) {
  document_ = std::move(document);
  emit documentChanged();
  session_ = std::move(session);
  emit sessionChanged();
}

void ReviewModel::setInventory(kit::InventoryRecord inventory) {
  store(inventory_, std::move(inventory), &ReviewModel::inventoryChanged);
}

void ReviewModel::setResume(std::optional<std::string> documentHash) {
  store(resume_, std::move(documentHash), &ReviewModel::resumeChanged);
}

void ReviewModel::setSecondLookDone(bool done) { store(secondLookDone_, done, &ReviewModel::secondLookDoneChanged); }

void ReviewModel::setReadingThumbnails(std::vector<platform::Image> thumbnails) {
  readingThumbnails_ = std::move(thumbnails);
  emit readingThumbnailsChanged();
  // The page shown while reading is one of these: it goes with them.
  if (readingPage_ && *readingPage_ >= static_cast<std::int64_t>(readingThumbnails_.size())) {
    readingPage_.reset();
    readingPageImage_.reset();
    emit readingPageChanged();
  }
}

void ReviewModel::showReadingPage(std::int64_t index) {
  if (!phase_.is(Phase::Kind::analysing) || index < 0 || index >= static_cast<std::int64_t>(readingThumbnails_.size()))
    return;
  if (readingPage_ == index) return;
  if (!session_ && !env_.renderPage) return;
  readingPage_ = index;
  readingPageImage_.reset();
  emit readingPageChanged();
  // Drawn by the document's own session, as the page view's images are, and handed to the page
  // cache when the review starts.
  const auto token = shownLoad_;
  auto session = session_;
  auto render = env_.renderPage;
  QPointer<ReviewModel> self(this);
  std::shared_ptr<MainThread> main = mainThread_;
  platform::ThreadPool::shared().post([self, main, index, token, session, render] {
    std::optional<platform::Image> image;
    try {
      image = render ? render(index) : session->render(index).first;
    } catch (...) {
      image.reset();  // the thumbnail stays the only picture of this page until the review starts
    }
    main->post([self, index, token, image = std::move(image)]() mutable {
      if (!self || !image || self->shownLoad_ != token || self->readingPage_ != index ||
          !self->phase_.is(Phase::Kind::analysing))
        return;
      self->readingPageImage_ = std::move(*image);
      emit self->readingPageChanged();
    });
  });
}

void ReviewModel::resetDocumentViewState() {
  const auto old = currentIndex_;
  store(currentIndex_, std::int64_t{0}, &ReviewModel::currentIndexChanged);
  prefetchAroundCurrentPage(old);
  setSelection(std::nullopt);
  viewedPages_ = {};
  store(backStack_, std::vector<PageID>(), &ReviewModel::backStackChanged);
  store(forwardStack_, std::vector<PageID>(), &ReviewModel::forwardStackChanged);
  setScrollRequest(std::nullopt);
  store(visibleFractions_, std::map<std::int64_t, double>(), &ReviewModel::visibleFractionsChanged);
  viewedRecheck_.cancel();
  store(areaNames_, std::map<platform::Uuid, QString>(), &ReviewModel::areaNamesChanged);
  setNamingArea(std::nullopt);
  setRules(kit::ReviewRules());
  setHandling(
      kit::HandlingState(chosenProfile_.pseudonymise ? kit::HandlingMode::pseudonymise : kit::HandlingMode::redact));
  resetValueState();
  setSearchTerm("");
  setMatches({});
  setMatchCursor(0);
  emptyRasterCache();
}

void ReviewModel::emptyDocumentState() {
  setDocument(nullptr, nullptr);
  shownLoad_.reset();
  setDocumentName("");
  setUnits({});
  store(entities_, kit::EntityIndex(), &ReviewModel::entitiesChanged);
  setSecondLookDone(false);
  resetDocumentViewState();
  setResume(std::nullopt);
  setResumeOffer(std::nullopt);
  setDocumentURL(std::nullopt);
  setInventory(kit::InventoryRecord());
  setReadingThumbnails({});
}

void ReviewModel::setPendingClose(bool on) {
  pendingClose_ = on;
  emit pendingCloseChanged();
}

bool ReviewModel::requestClose() {
  // Decisions made under an unanswered saved-review offer would be lost without a word, and so
  // would those of a review that cannot be saved.
  saveResumeSnapshot();
  if (closingLosesDecisions()) {
    setPendingClose(true);
    return false;
  }
  closeDocument();
  return true;
}

bool ReviewModel::closingLosesDecisions() const noexcept {
  return (resumeOffer_ && !history_.empty()) || (saveProblem_ && hasUnexportedChanges_);
}

void ReviewModel::proceedWithPendingClose() {
  if (!pendingClose_) return;
  setPendingClose(false);
  closeDocument();
}

void ReviewModel::closeDocument() {
  leaveBatchReview();  // batch page review: handed back before the document goes
  if (pendingClose_) setPendingClose(false);
  saveResumeSnapshot();
  loads_.cancel();
  setDocument(nullptr, nullptr);
  shownLoad_.reset();
  setDocumentName("");
  setDocumentURL(std::nullopt);
  setUnits({});
  setWithheld(std::nullopt);
  setExportSuccess(std::nullopt);
  setResume(std::nullopt);
  setResumeOffer(std::nullopt);
  clearHistory();
  store(entities_, kit::EntityIndex(), &ReviewModel::entitiesChanged);
  setSecondLookDone(false);
  store(secondLook_, SecondLook(), &ReviewModel::secondLookChanged);
  resetDocumentViewState();
  setPhase(Phase::empty());
}

std::shared_ptr<ReviewUnit> ReviewModel::makeUnit(kit::UnitAnalysis&& analysis,
                                                  std::optional<kit::AnalysisInput> input) {
  return std::make_shared<ReviewUnit>(std::move(analysis), std::move(input));
}

// ---- The load

void ReviewModel::load(const QUrl& url, std::optional<PreparedReading> prepared, kit::LoadSequence::Token token,
                       std::stop_token stop, kit::LoadSequence::Finished finished) {
  auto run = std::make_shared<LoadRun>();
  run->url = url;
  run->prepared = std::move(prepared);
  run->token = token;
  run->stop = std::move(stop);
  run->finished = std::move(finished);
  setIsAnalysing(true);

  const auto path = url.toLocalFile().toStdString();
  const auto rasteriser = rasteriser_;
  const auto pageLimit = static_cast<std::int64_t>(defaultLimits().workingCopyPages);
  QPointer<ReviewModel> self(this);
  std::shared_ptr<MainThread> main = mainThread_;
  platform::ThreadPool::shared().post([self, main, run, path, rasteriser, pageLimit] {
    std::exception_ptr error;
    try {
      auto loaded = std::make_shared<kit::LoadedDocument>(
          kit::LoadedDocument::load(std::filesystem::path(path), rasteriser, std::nullopt, pageLimit));
      run->documentHash = kit::DocumentResume::documentHash(*loaded->data);
      run->pageCount = loaded->pageCount;
      run->session = std::make_shared<Session>(kit::WorkingDocument<kit::LoadedDocument>{loaded});
      run->loaded = std::move(loaded);
    } catch (...) {
      error = std::current_exception();
    }
    main->post([self, run, error] {
      if (!self) return run->finished();
      if (error) return self->loadFailed(run, error);
      self->loadOpened(run);
    });
  });
}

void ReviewModel::loadOpened(const std::shared_ptr<LoadRun>& run) {
  if (run->stop.stop_requested()) return loadFailed(run, std::make_exception_ptr(platform::CancellationError()));
  leaveBatchReview();  // batch page review: a new load ends it while the old pages are still here
  saveResumeSnapshot();

  setDocument(run->loaded, run->session);
  shownLoad_ = run->token;
  setDocumentName(QString::fromStdString(run->loaded->name));
  setUnits({});
  setWithheld(std::nullopt);
  clearHistory();
  setExportProblem(std::nullopt);
  setExportSuccess(std::nullopt);
  setSaveProblem(std::nullopt);
  // One document's second look must never be reported for the next.
  setSecondLookDone(false);
  resetDocumentViewState();
  setInventory(run->loaded->inventory);
  setPhase(Phase::analysing(0, run->pageCount));
  setReadingThumbnails({});

  if (run->prepared && run->prepared->documentHash == run->documentHash &&
      static_cast<std::int64_t>(run->prepared->analyses.size()) == run->pageCount) {
    bool inOrder = true;
    for (std::size_t i = 0; i < run->prepared->analyses.size(); ++i)
      inOrder = inOrder && run->prepared->analyses[i].index == static_cast<std::int64_t>(i);
    if (inOrder) return prepareUnits(run, run->prepared->analyses, false);
  }
  // A fresh engine for every document: nothing of the last one carries over.
  run->analyser = std::make_shared<kit::DocumentAnalyser>(analyser_->withFreshEngine());
  analyser_ = run->analyser;
  emit analyserChanged();
  // As many pages at once as the analyser reads side by side, within the page budget: one page
  // beyond the recognition slots is drawn while the others are read, so no slot waits on drawing.
  // With a single slot the pages are read strictly one after another, each shown as it is read.
  run->ahead = run->analyser->scheduler().concurrencyLimit() > 1
                   ? std::max<std::int64_t>(run->analyser->unitsAtOnce(*run->loaded), 1)
                   : 1;
  analyseNextPage(run);
}

void ReviewModel::analyseNextPage(const std::shared_ptr<LoadRun>& run) {
  const auto done = static_cast<std::int64_t>(run->analyses.size());
  if (done >= run->pageCount) return prepareUnits(run, std::move(run->analyses), true);
  if (run->stop.stop_requested()) {
    run->dropped = true;
    return loadFailed(run, std::make_exception_ptr(platform::CancellationError()));
  }
  setPhase(Phase::analysing(done + 1, run->pageCount));
  QPointer<ReviewModel> self(this);
  std::shared_ptr<MainThread> main = mainThread_;
  while (run->posted < run->pageCount && run->posted < done + run->ahead) {
    const std::int64_t index = run->posted++;
    platform::ThreadPool::shared().post([self, main, run, index] {
      std::exception_ptr error;
      LoadRun::ReadPage read;
      try {
        if (!run->session->working().primary) throw kit::WorkingDocumentError();
        if (run->stop.stop_requested()) throw platform::CancellationError();
        auto [image, dpi] = run->session->render(index);
        // Held as the engine's image type, so the engine reads the drawn page without copying it.
        const detect::PageImage page(std::move(image));
        auto words = run->session->textLayer(index);
        read.analysis = run->analyser->analyseUnit(index, page, dpi, words, run->stop);
        const auto raster = kit::RasterDigest::digest(page);
        const auto text = kit::TextLayerDigest::digest(words);
        if (raster && text) read.input = kit::AnalysisInput{*raster, *text, kit::AnalysisInput::noUserText()};
        // The reading view's copy of the thumbnail, made here rather than on the main thread.
        read.shown = read.analysis.thumbnail;
      } catch (...) {
        error = std::current_exception();
      }
      if (!error) {
        // The first search would otherwise fold every page on the main thread.
        try {
          read.folded = foldedPageWords(read.analysis.textRegions, read.analysis.textLayer);
        } catch (...) {
          read.folded.reset();  // folded when first searched instead
        }
      }
      main->post([self, run, index, error, read = std::move(read)]() mutable {
        ++run->returned;
        if (run->dropped) {
          if (run->endsWhenBack && run->returned == run->posted) {
            run->endsWhenBack = false;
            if (self && self->loads_.isCurrent(run->token)) self->setIsAnalysing(false);
            run->finished();
          }
          return;
        }
        if (!self) {
          run->dropped = true;
          return run->finished();
        }
        if (error || run->stop.stop_requested()) {
          run->dropped = true;
          return self->loadFailed(run, error ? error : std::make_exception_ptr(platform::CancellationError()));
        }
        run->arrived.emplace(index, std::move(read));
        for (auto next = run->arrived.find(static_cast<std::int64_t>(run->analyses.size())); next != run->arrived.end();
             next = run->arrived.find(static_cast<std::int64_t>(run->analyses.size()))) {
          const std::int64_t at = next->first;
          LoadRun::ReadPage page = std::move(next->second);
          run->arrived.erase(next);
          if (page.input) run->analysedInputs[at] = *page.input;
          if (page.folded) run->folded[at] = std::move(*page.folded);
          self->readingThumbnails_.push_back(std::move(page.shown));
          emit self->readingThumbnailsChanged();
          if (!self->readingPage_) self->showReadingPage(at);
          run->analyses.push_back(std::move(page.analysis));
          // A page read before the one ahead of it still has its own step in the progress.
          const auto done = static_cast<std::int64_t>(run->analyses.size());
          if (done < run->pageCount && run->arrived.count(done))
            self->setPhase(Phase::analysing(done + 1, run->pageCount));
        }
        self->analyseNextPage(run);
      });
    });
  }
}

void ReviewModel::prepareUnits(const std::shared_ptr<LoadRun>& run, std::vector<kit::UnitAnalysis> analyses,
                               bool propagate) {
  QPointer<ReviewModel> self(this);
  std::shared_ptr<MainThread> main = mainThread_;
  QThread* home = thread();
  auto languages = analyser_ ? analyser_->recognitionLanguages() : std::vector<std::string>{};
  // Every page has been read: nothing on the main thread touches the inputs any more.
  platform::ThreadPool::shared().post([self, main, home, run, analyses = std::move(analyses), propagate,
                                       inputs = std::move(run->analysedInputs),
                                       languages = std::move(languages)]() mutable {
    std::exception_ptr error;
    auto units = std::make_unique<std::vector<UnitPtr>>();
    std::vector<std::int64_t> otherScripts;
    try {
      if (propagate) analyses = kit::DocumentAnalyser::propagate(std::move(analyses));
      units->reserve(analyses.size());
      for (auto& analysis : analyses) {
        const auto input = inputs.find(analysis.index);
        auto unit = makeUnit(std::move(analysis), input == inputs.end() ? std::nullopt : std::optional(input->second));
        // Made here, used and freed on the main thread.
        unit->moveToThread(home);
        units->push_back(std::move(unit));
      }
      otherScripts = app::pagesInOtherScripts(*units, languages);
    } catch (...) {
      error = std::current_exception();
      units->clear();
    }
    // The pages go with the task, so none of them is freed on this thread after the main thread
    // has taken them.
    main->post([self, run, error, units = std::shared_ptr(std::move(units)), languages = std::move(languages),
                otherScripts = std::move(otherScripts)]() mutable {
      if (!self) return run->finished();
      if (error) return self->loadFailed(run, error);
      if (run->stop.stop_requested())
        return self->loadFailed(run, std::make_exception_ptr(platform::CancellationError()));
      // Worked out for the languages read in; the model works it out again should they differ now.
      if (self->analyser_ && self->analyser_->recognitionLanguages() == languages)
        run->otherScriptPages = std::move(otherScripts);
      self->finishLoad(run, std::move(*units));
    });
  });
}

void ReviewModel::finishLoad(const std::shared_ptr<LoadRun>& run, std::vector<UnitPtr> units) {
  setDocumentToken(platform::Uuid::random());
  setUnits(std::move(units));
  // The review opens on the page the reviewer was reading, with the picture already drawn for it;
  // otherwise the first page is drawn while the rest of the review is set up.
  const auto readPage = readingPage_;
  const bool onReadPage = readPage && *readPage < static_cast<std::int64_t>(units_.size());
  if (onReadPage && readingPageImage_)
    storeRaster(std::move(*readingPageImage_), units_[static_cast<std::size_t>(*readPage)]->id(),
                RasterKey::standardKey());
  if (!units_.empty()) ensureRaster(units_[onReadPage ? static_cast<std::size_t>(*readPage) : 0]->id());
  foldedPages_ = std::move(run->folded);
  if (run->otherScriptPages) otherScriptPages_ = std::move(run->otherScriptPages);
  setDocumentURL(run->url);
  if (!chosenProfile_.reviewRules.isEmpty()) {
    setRules(chosenProfile_.reviewRules);
    applyRuleChanges(kit::ReviewRules(), rules_, true);
  }
  rebuildEntities();
  absorbCategoryRuleHandlings();
  rebuildDerivedData();
  rememberRecentDocument(run->url);

  setResume(run->documentHash);
  std::optional<kit::DocumentResume::Snapshot> saved;
  if (env_.resumeStore) {
    try {
      saved = onResumeWriter([&] { return env_.resumeStore->load(run->documentHash); });
    } catch (...) {
      saved.reset();  // a record that cannot be read counts as none
    }
  }
  setResumeOffer(saved ? compatibleResumeOffer(*saved) : std::nullopt);
  setReadingThumbnails({});
  setPhase(Phase::reviewing());
  if (onReadPage && *readPage > 0) goToPage(*readPage, std::nullopt, false);
  requestPageFocus();
  announce(documentName_ + ". " + progressText());
  if (loads_.isCurrent(run->token)) setIsAnalysing(false);
  run->finished();
}

void ReviewModel::loadFailed(const std::shared_ptr<LoadRun>& run, std::exception_ptr error) {
  const bool current = loads_.isCurrent(run->token);
  if (current) {
    if (isCancellation(error)) {
      emptyDocumentState();
      setPhase(Phase::empty());
    } else {
      setPhase(Phase::failed(kit::LoaderError::message(error)));
      // Nothing of an earlier document may survive a load that had already replaced it.
      if (shownLoad_ == run->token) {
        setDocumentURL(std::nullopt);
        setResume(std::nullopt);
        setResumeOffer(std::nullopt);
        setSecondLookDone(false);
        resetValueState();
      }
    }
  }
  // Pages still being read keep the load going until they are back.
  if (run->returned < run->posted) {
    run->endsWhenBack = true;
    return;
  }
  if (current) setIsAnalysing(false);
  run->finished();
}

}  // namespace calverin::app
