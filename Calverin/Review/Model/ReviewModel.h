#pragma once
// The model behind one review window: the document under review, its pages, the reviewer's
// decisions with named undo steps, navigation, and the saved-review offer. Main thread only;
// every property notifies only when its value changes, except those listed as always notifying.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <calverin/kit/Batch/BatchExport.h>
#include <calverin/kit/Evidence/ReasonCodeSet.h>
#include <calverin/kit/Profiles/ManagedConfiguration.h>
#include <calverin/kit/Review/Pseudonyms.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Records/InventoryRecord.h>
#include <calverin/kit/Intake/LoadedDocument.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/kit/Review/DocumentResume.h>
#include <calverin/kit/Review/DocumentSession.h>
#include <calverin/kit/Review/LoadSequence.h>
#include <calverin/kit/Review/EntityIndex.h>
#include <calverin/kit/Records/Handling.h>
#include <calverin/kit/Review/NameLinking.h>
#include <calverin/kit/Review/ReviewRules.h>
#include <calverin/kit/Review/ViewedPages.h>
#include <calverin/platform/Executor.h>

#include "Common/Model/Announcer.h"
#include "Common/Model/Scheduler.h"
#include "Review/Model/Finish/EvidenceSource.h"
#include "Review/Model/Finish/ExportServices.h"
#include "Review/Model/Finish/FinishPlan.h"
#include "Review/Model/ReviewProfile.h"
#include "Review/Model/ReviewTypes.h"
#include "Review/Model/ReviewUnit.h"
#include "Review/Model/UndoManager.h"

class QSettings;

namespace calverin::app {

class ReviewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString documentName READ documentName NOTIFY documentNameChanged)
  Q_PROPERTY(qint64 currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
  Q_PROPERTY(bool hasUnexportedChanges READ hasUnexportedChanges NOTIFY hasUnexportedChangesChanged)
  Q_PROPERTY(bool offerQuestion READ offerQuestion WRITE setOfferQuestion NOTIFY offerQuestionChanged)
  Q_PROPERTY(bool isAnalysing READ isAnalysing NOTIFY isAnalysingChanged)

public:
  using UnitPtr = std::shared_ptr<ReviewUnit>;
  static constexpr std::size_t undoLevels = 50;

  // What the model needs from the app around it; tests pass fakes.
  struct Environment {
    Scheduler* scheduler = nullptr;  // required
    Announcer* announcer = nullptr;
    QSettings* settings = nullptr;          // the per-user settings
    std::function<bool()> pageAreaFocused;  // the key window's page canvas has the focus
    // Reads page images; none means the detection engine does.
    std::shared_ptr<kit::PageImageReader> pageReader;
    kit::RecognitionScheduler* recognition = nullptr;  // none: the app-wide one
    // Where reviews are saved for resuming; none saves nothing.
    std::shared_ptr<const kit::DocumentResume> resumeStore;
    // Autosaves are sealed and written on a thread of their own, so the keyring and the disk
    // never hold up the window; off, the timer's save runs where it fires.
    bool autosaveInBackground = false;
    // Whether the organisation turned recent documents off.
    std::function<bool()> recentDocumentsDisabled;
    // The organisation's managed configuration, read afresh on every use; none means unmanaged.
    std::function<std::optional<kit::ManagedConfiguration>()> managedConfiguration;
    // The router's own open panel (review and Office types, several files); when set, the
    // model's panel is not used.
    std::function<void()> presentOpenPanel;
    // The model's own open panel: one file of the given MIME types, none when cancelled.
    std::function<std::optional<QUrl>(const QStringList& types)> runOpenPanel;
    // Whether a screen reader is running; spoken summaries of moves are skipped without one.
    std::function<bool()> screenReaderRunning;
    // Draws one page of the open document, off the main thread; none: the document session does.
    std::function<platform::Image(std::int64_t index)> renderPage;
    // While the reviewer pages on faster than pages are drawn, renders wait until the current
    // page has stood still for as long as a render takes, but never longer than this.
    std::chrono::milliseconds renderHoldLimit{150};
  };

  using Session = kit::DocumentSession<kit::LoadedDocument>;
  // losesDecisions: decisions that neither a saved review nor an exported file holds.
  enum class PendingOpenReason { exporting, unsavedDecisions, replacesReview, losesDecisions };
  struct PendingOpen {
    QString name;
    PendingOpenReason reason = PendingOpenReason::exporting;
    std::function<void()> perform;
  };
  // One finished analysis of a document, handed over with the digest of the bytes it read.
  struct PreparedReading {
    std::vector<kit::UnitAnalysis> analyses;
    std::string documentHash;
  };
  static constexpr std::size_t recentDocumentsLimit = 10;

  explicit ReviewModel(Environment environment, ReviewProfile profile = {}, QObject* parent = nullptr);
  ~ReviewModel() override;

  // ---- Document and session
  const Phase& phase() const noexcept { return phase_; }
  void setPhase(Phase phase);
  bool isReviewing() const noexcept { return phase_.is(Phase::Kind::reviewing); }
  const QString& documentName() const noexcept { return documentName_; }
  void setDocumentName(const QString& name);
  const platform::Uuid& documentToken() const noexcept { return documentToken_; }
  void setDocumentToken(platform::Uuid token);
  const std::optional<QUrl>& documentURL() const noexcept { return documentURL_; }
  void setDocumentURL(std::optional<QUrl> url);
  bool isAnalysing() const noexcept { return isAnalysing_; }
  void setIsAnalysing(bool on);

  // ---- Loading, profile and analysis
  const ReviewProfile& chosenProfile() const noexcept { return chosenProfile_; }
  void setChosenProfile(ReviewProfile profile);
  const std::optional<ReviewProfile>& pendingProfile() const noexcept { return pendingProfile_; }
  void setPendingProfile(std::optional<ReviewProfile> profile);
  void chooseProfile(const ReviewProfile& profile);
  bool discardsWorkOnReread() const;
  const kit::PDFRasteriser& rasteriser() const noexcept { return rasteriser_; }
  const std::shared_ptr<kit::DocumentAnalyser>& analyser() const noexcept { return analyser_; }
  const std::shared_ptr<const kit::LoadedDocument>& document() const noexcept { return document_; }
  const std::shared_ptr<Session>& session() const noexcept { return session_; }
  const kit::InventoryRecord& inventory() const noexcept { return inventory_; }
  const std::vector<platform::Image>& readingThumbnails() const noexcept { return readingThumbnails_; }
  // While a document is read, one of the pages read so far drawn at full size, so the reviewer can
  // start reading page 1 while page 30 is still being read; the first page read shows by itself.
  const std::optional<std::int64_t>& readingPage() const noexcept { return readingPage_; }
  // None while the chosen page is still being drawn.
  const std::optional<platform::Image>& readingPageImage() const noexcept { return readingPageImage_; }
  // Pages not read yet, and any page once the reading has ended, are ignored.
  void showReadingPage(std::int64_t index);
  const std::optional<kit::LoadSequence::Token>& shownLoad() const noexcept { return shownLoad_; }
  const std::optional<std::string>& resume() const noexcept { return resume_; }
  kit::LoadSequence& loads() noexcept { return loads_; }

  // Starts reading a document; the newest load wins. `finished` gets whether this load was still
  // the newest when it ended (not whether the file could be read: that is the phase).
  void open(const QUrl& url, std::optional<PreparedReading> prepared = std::nullopt,
            std::function<void(bool)> finished = {});
  // As above, reading under `profile` when given; the reviewer's own profile is kept in
  // openingOwnProfile and comes back with the next open.
  void open(const QUrl& url, std::optional<PreparedReading> prepared, std::optional<ReviewProfile> profile,
            std::function<void(bool)> finished);
  const std::optional<ReviewProfile>& openingOwnProfile() const noexcept { return openingOwnProfile_; }
  void setOpeningOwnProfile(std::optional<ReviewProfile> profile);
  // The MIME types the model's own open panel accepts, in order.
  static const QStringList& readableTypes();
  // The Open command: the router's panel when there is one, else the model's own, whose choice
  // opens at once (not through requestOpen).
  void chooseDocument();
  // Switches the chosen profile without reading the document again, as the organisation allows.
  void adoptProfile(const ReviewProfile& profile);
  // The Close command: asks first (pendingClose) when decisions made under an unanswered
  // saved-review offer would be lost; true when the document was closed.
  bool requestClose();
  // Decisions made under an unanswered saved-review offer, or in a review that cannot be saved
  // and is not exported: closing or quitting now would lose them.
  bool closingLosesDecisions() const noexcept;
  bool pendingClose() const noexcept { return pendingClose_; }
  void setPendingClose(bool on);  // always notifies; false is the reviewer declining
  void proceedWithPendingClose();
  // Every path that opens a document in the window: parked while an export runs, while decisions
  // made under an unanswered saved-review offer would be lost, and before replacing a review whose
  // decisions no exported file holds (saying whether its saved review keeps them).
  void requestOpen(const QString& name, std::function<void()> perform);
  void requestOpen(const QUrl& url);
  const std::optional<PendingOpen>& pendingOpen() const noexcept { return pendingOpen_; }
  void setPendingOpen(std::optional<PendingOpen> pending);  // always notifies
  void proceedWithPendingOpen();
  void noteDroppedDocuments(const std::vector<QUrl>& urls);
  const std::vector<QUrl>& droppedSet() const noexcept { return droppedSet_; }
  const std::optional<QString>& droppedSetNotice() const noexcept { return droppedSetNotice_; }
  void dismissDroppedSet();
  void closeDocument();
  void rememberRecentDocument(const QUrl& url);
  const std::vector<QUrl>& recentDocuments() const noexcept { return recentDocuments_; }
  void clearRecentDocuments();
  void resetDocumentViewState();
  static std::shared_ptr<ReviewUnit> makeUnit(kit::UnitAnalysis&& analysis, std::optional<kit::AnalysisInput> input);

  // ---- Pages and viewing
  const std::vector<UnitPtr>& units() const noexcept { return units_; }
  void setUnits(std::vector<UnitPtr> units);  // always notifies; rebuilds unitsByID
  const std::unordered_map<PageID, UnitPtr>& unitsByID() const noexcept { return unitsByID_; }
  void setUnitByID(const PageID& page, UnitPtr unit);
  std::int64_t currentIndex() const noexcept { return currentIndex_; }
  void setCurrentIndex(std::int64_t index);
  ReviewUnit* currentUnit() const;
  const kit::ViewedPages& viewedPages() const noexcept { return viewedPages_; }

  // ---- Page images: at most six kept, least recently used first out, never the current page's.
  // Held by shared pointer so the view and the scaler share the pixels, and an evicted image lives
  // on for as long as anyone still draws from it.
  static constexpr std::size_t rasterLimit = 6;
  using SharedImage = std::shared_ptr<const platform::Image>;
  const std::map<RasterKey, SharedImage>& rasters() const noexcept { return rasters_; }
  const std::vector<RasterKey>& rasterOrder() const noexcept { return rasterOrder_; }
  const std::set<RasterKey>& rastersInFlight() const noexcept { return rastersInFlight_; }
  // Whether the page at this index still wants its image: near the current page, or in view.
  bool rasterWanted(std::int64_t index) const;
  // A pure lookup: the use order does not change.
  const platform::Image* cachedRaster(const ReviewUnit& unit) const;
  SharedImage sharedRaster(const ReviewUnit& unit) const;
  void ensureRaster(const PageID& page);
  void touchRaster(const RasterKey& key);
  void storeRaster(platform::Image image, const PageID& page, const pdfreader::ContentKey& key);
  void emptyRasterCache();
  double displayScale() const noexcept { return displayScale_; }
  void setDisplayScale(double scale);

  // ---- Selection, tools and navigation
  const std::optional<platform::Uuid>& selection() const noexcept { return selection_; }
  void setSelection(std::optional<platform::Uuid> selection);
  Tool tool() const noexcept { return tool_; }
  void setTool(Tool tool);
  const std::optional<TextSelection>& textSelection() const noexcept { return textSelection_; }
  void setTextSelection(std::optional<TextSelection> selection);
  // Text selection and hit-testing on a page's markable words.
  std::optional<TextSelection> textSelection(std::int64_t page, std::int64_t first, std::int64_t last) const;
  bool selectWord(std::int64_t page, const Point& at);
  void selectText(std::int64_t page, const Point& from, const Point& to);
  std::vector<Rect> wordBoxes(std::int64_t page, const Point& from, const Point& to) const;
  static std::vector<DetectionResult> manualBoxes(const std::vector<Rect>& lines, const std::vector<std::string>& texts,
                                                  PIICategory category);
  const std::optional<ScrollRequest>& scrollRequest() const noexcept { return scrollRequest_; }
  void setScrollRequest(std::optional<ScrollRequest> request);
  const std::vector<PageID>& backStack() const noexcept { return backStack_; }
  const std::vector<PageID>& forwardStack() const noexcept { return forwardStack_; }
  std::int64_t pageFocusRequest() const noexcept { return pageFocusRequest_; }
  void requestPageFocus();
  // Makes a page current and asks the page view to show it (at a point when given); remembering
  // puts the page that was current on the back stack.
  void goToPage(std::int64_t index, std::optional<Point> point = std::nullopt, bool remember = true);
  static constexpr std::size_t backStackLimit = 50;
  // Moves the current page by an offset, clamped to the pages; not remembered.
  void goToPageOffsetBy(std::int64_t offset);
  void goBack();
  void goForward();
  void finishScrollRequest(const ScrollRequest& request);
  const std::map<std::int64_t, double>& visibleFractions() const noexcept { return visibleFractions_; }
  void noteVisiblePage(const std::map<std::int64_t, double>& fractions, std::int64_t page, bool holdCurrent);
  void updateViewedPages();
  static constexpr Scheduler::Duration viewedRecheckDelay{1.05};
  void escape();
  void selectAndReveal(const platform::Uuid& finding);
  // The findings still to review in page order (of one tier when given).
  std::vector<platform::Uuid> findingsToReview(std::optional<kit::Confidence::Tier> tier = std::nullopt) const;
  void selectNextToReview(std::int64_t step, std::optional<kit::Confidence::Tier> tier = std::nullopt,
                          bool announce = true);
  void selectAdjacentFinding(std::int64_t step);
  void revealNextUnreadLine(std::int64_t step, bool notReadByTextModel);
  // Speaks the decided finding's new state, the selected finding and the progress, when a screen
  // reader runs.
  void announceForVoiceOver(const std::optional<platform::Uuid>& decided);
  // The overview's document-wide counts are ReviewCounts' (Workbench), kept per page between changes.

  // ---- Workbench
  WorkbenchTab workbenchTab() const noexcept { return workbenchTab_; }
  void setWorkbenchTab(WorkbenchTab tab);
  void showWorkbench(WorkbenchTab tab);
  const std::optional<std::string>& focusedValue() const noexcept { return focusedValue_; }
  void setFocusedValue(std::optional<std::string> value);
  ValuesFilter valuesFilter() const noexcept { return valuesFilter_; }
  void setValuesFilter(ValuesFilter filter);
  const QString& valuesFilterText() const noexcept { return valuesFilterText_; }
  void setValuesFilterText(const QString& text);
  const std::map<std::string, std::int64_t>& occurrenceCursor() const noexcept { return occurrenceCursor_; }

  // ---- Values and rules
  const kit::EntityIndex& entities() const noexcept { return entities_; }
  const kit::ReviewRules& rules() const noexcept { return rules_; }
  void setRules(kit::ReviewRules rules);
  const kit::HandlingState& handling() const noexcept { return handling_; }
  void setHandling(kit::HandlingState handling);
  const std::vector<EntityEdit>& entityEdits() const noexcept { return entityEdits_; }
  void setEntityEdits(std::vector<EntityEdit> edits);
  const std::map<std::string, std::string>& placeholderNames() const noexcept { return placeholderNames_; }
  void setPlaceholderNames(std::map<std::string, std::string> names);
  // The shared body of value edits: one named closure action that puts the old edits, handling
  // and names back, then the new ones stored and the values rebuilt.
  void commitValueChange(const QString& undoName, std::vector<EntityEdit> edits, kit::HandlingState handling,
                         std::map<std::string, std::string> placeholderNames);
  const std::vector<ValueGroup>& valueGroups() const noexcept { return valueGroups_; }
  std::optional<ValueGroup> valueGroup(const std::string& withID) const;
  // The same group in place, without a copy: valid until the value groups next change, so a
  // caller that changes the model on the way keeps a copy (valueGroup) instead.
  const ValueGroup* findValueGroup(const std::string& withID) const;
  kit::Handling handling(const std::string& ofValue) const;
  std::vector<ValueGroup> pickableValues() const;
  void decideEveryOccurrence(const std::string& ofValue, Decision decision);
  void decideEveryOccurrenceOfFinding(const platform::Uuid& finding, Decision decision);
  void attach(const platform::Uuid& finding, const std::string& toValue);
  void removeFromValue(const platform::Uuid& finding);
  void decideSelection(Decision decision);
  void toggleSelectedDecision();
  void decideFocusedValue(Decision decision);

  // ---- Value edits and the value list
  void merge(const std::string& value, const std::string& into);
  void split(const std::string& value);
  void useAutomaticName(const std::string& forValue);
  // Throws kit::PlaceholderName::Problem and changes nothing when the name cannot be used.
  void renamePlaceholder(const std::string& ofValue, const std::string& to);
  void dismissSuggestion(const kit::NameLinking::Suggestion& suggestion);
  const std::set<std::string>& dismissedSuggestions() const noexcept { return dismissedSuggestions_; }
  const std::vector<kit::NameLinking::Suggestion>& valueSuggestions() const noexcept { return valueSuggestions_; }
  const std::vector<std::string>& namesInOtherScripts() const noexcept { return namesInOtherScripts_; }
  // The labels an export handling undecided findings would give pseudonymised values now.
  const kit::Pseudonyms& labelsNow() const noexcept { return labelsNow_; }
  // The Office project whose placeholders the review shows and the export takes (chosen in the
  // finish sheet); none numbers the values for this export alone. A project that cannot be
  // opened shows the review's own numbers, and the export says why it cannot use it.
  const std::optional<std::string>& placeholderProject() const noexcept { return placeholderProject_; }
  void setPlaceholderProject(std::optional<std::string> project);
  // Labels `own` gives, taken through `mapping` as an export with that project gives them: each
  // value the project knows takes its placeholder, a new one is numbered after the project's.
  kit::Pseudonyms throughProject(const kit::Pseudonyms& own, const duzadezi::Mapping& mapping) const;
  // The entities `own` labels, each marked decided (approved) when someone decided it.
  std::vector<kit::EntityIndex::Entity> projectEntities(const kit::Pseudonyms& own) const;
  struct ValueSection {
    PIICategory category = PIICategory::personalName;
    std::vector<ValueGroup> groups;
    friend bool operator==(const ValueSection&, const ValueSection&) = default;
  };
  std::vector<ValueSection> shownValueGroups() const;
  static QString categoryName(PIICategory category);
  static std::optional<std::string> nextUndecidedValue(std::size_t after, const std::vector<ValueGroup>& in);
  std::string displayLabel(const ValueGroup& group) const;
  std::vector<ValueGroup> mergeTargets(const ValueGroup& group) const;
  void showOccurrence(const std::string& ofValue, std::int64_t step);
  std::vector<std::pair<std::int64_t, platform::Uuid>> drawnAreas() const;
  struct FindingContext {
    std::string before, text, after;
    friend bool operator==(const FindingContext&, const FindingContext&) = default;
  };
  FindingContext context(const platform::Uuid& ofFinding) const;

  // ---- Handling
  void setHandling(kit::Handling handling, const std::string& forValue);
  void setHandlingMode(kit::HandlingMode mode);
  // Adds a term to the always-redact list, or to the never-redact list, moving it off the other.
  void addRuleTerm(const QString& term, bool neverRedact);
  // Every category found but unread notes and manual boxes, with its count, in category-group order.
  std::vector<std::pair<PIICategory, std::int64_t>> categoriesFound() const;
  // Applies changed review rules to the pages as one "Rules" step.
  void applyRules(const kit::ReviewRules& rules);
  // Re-decides findings by the rules: those the rules named before or name now, or all of them.
  void applyRuleChanges(const kit::ReviewRules& from, const kit::ReviewRules& to, bool all);
  std::vector<kit::Handling> categoryRuleHandlings() const;
  void absorbCategoryRuleHandlings();
  std::int64_t toReviewCount() const;
  QString progressText() const;
  void cancelExport();  // ReviewModelExport.cpp

  // ---- Find
  bool isSearchPresented() const noexcept { return isSearchPresented_; }
  void setIsSearchPresented(bool on);
  const QString& searchTerm() const noexcept { return searchTerm_; }
  void setSearchTerm(const QString& term);
  const FindMode& findMode() const noexcept { return findMode_; }
  void setFindMode(FindMode mode);
  const QString& customPattern() const noexcept { return customPattern_; }
  void setCustomPattern(const QString& pattern);
  const std::optional<QString>& patternProblem() const noexcept { return patternProblem_; }
  bool findWholeWords() const noexcept { return findWholeWords_; }
  void setFindWholeWords(bool on);
  const std::vector<Match>& matches() const noexcept { return matches_; }
  std::int64_t matchCursor() const noexcept { return matchCursor_; }
  static constexpr Scheduler::Duration searchDelay{0.12};

  void runFind();
  const std::vector<kit::PhraseSearch::Folded>& foldedWords(const ReviewUnit& unit);
  static bool isCovered(const std::vector<Rect>& boxes, const ReviewUnit& unit);
  void setMatch(const platform::Uuid& id, bool included);
  void showMatch(std::int64_t index);
  void stepMatch(std::int64_t by);
  std::int64_t matchesToRedactCount() const;
  void redactTickedMatches();
  std::vector<SelectionMatch> selectionMatches();
  std::vector<platform::Uuid> boxSelectionMatches(PIICategory category, const QString& undoName);

  // ---- Undo history
  const std::vector<Step>& history() const noexcept { return history_; }
  const std::vector<Step>& future() const noexcept { return future_; }
  std::uint64_t steps() const noexcept { return steps_; }
  const std::optional<kit::ReviewRules>& rulesBeforeChange() const noexcept { return rulesBeforeChange_; }
  void setRulesBeforeChange(std::optional<kit::ReviewRules> rules);
  bool hasUnexportedChanges() const noexcept { return hasUnexportedChanges_; }
  void setHasUnexportedChanges(bool on);
  UndoManager* undoManager() const noexcept { return undoManager_.data(); }
  // Held weakly; a new manager gets 50 levels and the old one loses this model's actions.
  void setUndoManager(UndoManager* manager);

  void recordUndoStep(const QString& name, const std::vector<ReviewUnit*>& pages);
  void registerUndo(const QString& actionName, std::function<void(ReviewModel&)> inverse);
  void clearHistory();
  Step inverseStep(const Step& step) const;
  void restore(const Step& step);
  void undoStep(std::uint64_t token);
  void redoStep(std::uint64_t token);
  void moveStep(std::vector<Step>& from, std::vector<Step>& to);
  void putBackUndoAction(std::function<void()> reregister);
  // Runs a closure undo action now when reviewing; otherwise hands it back under its name.
  void performWhenReviewing(const QString& actionName, std::function<void(ReviewModel&)> action);

  // ---- Export state the undo steps touch
  const std::optional<Withheld>& withheld() const noexcept { return withheld_; }
  void setWithheld(std::optional<Withheld> withheld);  // always notifies
  const std::optional<ExportSuccess>& exportSuccess() const noexcept { return exportSuccess_; }
  void setExportSuccess(std::optional<ExportSuccess> success);
  const std::optional<QString>& exportProblem() const noexcept { return exportProblem_; }
  void setExportProblem(std::optional<QString> problem);

  bool secondLookDone() const noexcept { return secondLookDone_; }
  // The reviewer's confirmation from the checklist; kept through later changes of the review.
  void setSecondLookDone(bool done);
  const SecondLook& secondLook() const noexcept { return secondLook_; }
  void updateSecondLook();
  using ShortFormPlaces = std::vector<std::pair<std::int64_t, std::array<std::vector<kit::PhraseSearch::Match>, 2>>>;
  // Where a form stands on every page (recognised words, text layer); cached per load.
  const ShortFormPlaces& matchesOfShortForm(const std::string& form);
  const std::vector<std::int64_t>& pagesInOtherScripts();

  // ---- Saved review
  const std::optional<kit::DocumentResume::Snapshot>& resumeOffer() const noexcept { return resumeOffer_; }
  void setResumeOffer(std::optional<kit::DocumentResume::Snapshot> offer);
  bool offerQuestion() const noexcept { return offerQuestion_; }
  void setOfferQuestion(bool on);
  bool offerQuestionAsked() const noexcept { return offerQuestionAsked_; }
  void setOfferQuestionAsked(bool on);
  const std::optional<QString>& saveProblem() const noexcept { return saveProblem_; }
  void setSaveProblem(std::optional<QString> problem);
  void scheduleAutosave();
  void saveResumeSnapshot();
  void restoreResumeSnapshot();
  std::optional<kit::DocumentResume::Snapshot> compatibleResumeOffer(
      const kit::DocumentResume::Snapshot& snapshot) const;
  // "Start Fresh": the offer dropped, its record deleted, the present review saved.
  void declineResumeOffer();
  kit::DocumentResume::Snapshot makeResumeSnapshot() const;

  // ---- Decisions
  ReviewUnit* unit(const platform::Uuid& containing) const;
  std::optional<DetectionResult> detection(const platform::Uuid& withID) const;
  void decide(const platform::Uuid& finding, Decision decision);
  void toggleDecision(const platform::Uuid& finding);

  // ---- Box edits and marks
  static constexpr Rect defaultBox{0.35, 0.48, 0.30, 0.04};
  static constexpr Rect pageMark{0.0005, 0.0005, 0.999, 0.999};
  void markArea(std::int64_t page, const Rect& rect);
  void addDefaultBox();
  void moveBox(const platform::Uuid& box, const Rect& to);
  void changeCategory(const std::vector<platform::Uuid>& boxes, PIICategory to);
  void deleteBox(const platform::Uuid& box);
  void applyReasonCode(const std::optional<std::string>& code, const std::optional<kit::ReasonCodeSet>& from);
  void nameArea(const platform::Uuid& box, const QString& name);
  void markPages(const std::vector<std::int64_t>& pages);
  void removePageMarks(const std::vector<std::int64_t>& pages);
  bool isMarkedPage(std::int64_t page) const;
  std::vector<platform::Uuid> boxTextSelection(PIICategory category, const QString& undoName);
  void redactSelectedText();
  void pseudonymiseSelectedText(PIICategory as);
  void redactAllMatchesOfSelection();
  void redactSelection(const std::string& sameAs);
  void redactAllMatches(const std::string& sameAs);
  // Each place the last export's check read outside every box, and where no finding of its page
  // stands, becomes a finding of that page still to decide (one undo step), the first selected:
  // the person redacts it or leaves it visible and exports again. The ids, in page order.
  std::vector<platform::Uuid> decideRefusedPlaces();
  const std::optional<platform::Uuid>& namingArea() const noexcept { return namingArea_; }
  void setNamingArea(std::optional<platform::Uuid> box);
  const std::map<platform::Uuid, QString>& areaNames() const noexcept { return areaNames_; }
  const std::optional<std::string>& defaultReasonCode() const noexcept { return defaultReasonCode_; }
  const std::optional<kit::ReasonCodeSet>& reasonCodeSet() const noexcept { return reasonCodeSet_; }
  void setReasonCodeSet(std::optional<kit::ReasonCodeSet> set);

  // ---- Derived data
  void rebuildEntities();
  void rebuildDerivedData();
  // After one finding's decision changed: only what that decision can change is worked out again.
  void refreshAfterDecision(const platform::Uuid& finding);
  // The same after the decisions of several findings changed: the values they belong to, the
  // labels when a value starts or stops taking one, and the second look of their pages. Gives
  // what rebuildDerivedData() gives, without working out every value again.
  void refreshAfterDecisions(const std::vector<platform::Uuid>& findings);
  void refreshMatchCoverage();
  // The coverage of the matches on these pages only, after decisions there changed.
  void refreshMatchCoverage(const std::set<std::int64_t>& pages);
  // Entities, values, matches and autosave, in that order, after a change of boxes.
  void refreshAfterBoxChange();

  // ---- Commands and settings
  bool canRunReviewCommands() const;
  bool advancesAfterDecision() const;
  bool remembersRecentDocuments() const;
  static constexpr Scheduler::Duration autosaveDelay{2.0};

  Scheduler& scheduler() const noexcept { return *env_.scheduler; }
  void announce(const QString& text);

signals:
  void phaseChanged();
  void documentNameChanged();
  void documentTokenChanged();
  void documentURLChanged();
  void isAnalysingChanged();
  void unitsChanged();
  void unitsByIDChanged();
  void currentIndexChanged();
  void selectionChanged();
  void toolChanged();
  void textSelectionChanged();
  void scrollRequestChanged();
  void backStackChanged();
  void forwardStackChanged();
  void pageFocusRequestChanged();
  void workbenchTabChanged();
  void focusedValueChanged();
  void entitiesChanged();
  void rulesChanged();
  void handlingChanged();
  void entityEditsChanged();
  void valueGroupsChanged();
  void areaNamesChanged();
  void defaultReasonCodeChanged();
  void reasonCodeSetChanged();
  void isSearchPresentedChanged();
  void searchTermChanged();
  void findModeChanged();
  void customPatternChanged();
  void patternProblemChanged();
  void findWholeWordsChanged();
  void matchesChanged();
  void matchCursorChanged();
  void placeholderNamesChanged();
  void historyChanged();
  void futureChanged();
  void stepsChanged();
  void rulesBeforeChangeChanged();
  void hasUnexportedChangesChanged();
  void undoManagerChanged();
  void withheldChanged();
  void exportSuccessChanged();
  void exportProblemChanged();
  void resumeOfferChanged();
  void offerQuestionChanged();
  void offerQuestionAskedChanged();
  void saveProblemChanged();
  void chosenProfileChanged();
  void pendingProfileChanged();
  void documentChanged();
  void sessionChanged();
  void inventoryChanged();
  void readingThumbnailsChanged();
  void readingPageChanged();
  void analyserChanged();
  void rasteriserChanged();
  void pendingOpenChanged();
  void droppedSetChanged();
  void droppedSetNoticeChanged();
  void recentDocumentsChanged();
  void resumeChanged();
  void secondLookDoneChanged();
  void secondLookChanged();
  void openingOwnProfileChanged();
  void pendingCloseChanged();
  void visibleFractionsChanged();
  void valuesFilterChanged();
  void valuesFilterTextChanged();
  void dismissedSuggestionsChanged();
  void valueSuggestionsChanged();
  void namesInOtherScriptsChanged();
  void namingAreaChanged();
  void rastersChanged();
  void rasterOrderChanged();
  void rastersInFlightChanged();
  void displayScaleChanged();

protected:
  // Hooks run after their property is stored, changed or not.
  void unitsDidChange();
  void prefetchAroundCurrentPage(std::int64_t oldIndex);
  void toolDidChange();
  void focusedValueDidChange(const std::optional<std::string>& old);

  template <typename T, typename U>
  bool store(T& member, U&& value, void (ReviewModel::*signal)()) {
    if (member == value) return false;
    member = std::forward<U>(value);
    emit(this->*signal)();
    return true;
  }

  struct LoadRun;
  void load(const QUrl& url, std::optional<PreparedReading> prepared, kit::LoadSequence::Token token,
            std::stop_token stop, kit::LoadSequence::Finished finished);
  void loadOpened(const std::shared_ptr<LoadRun>& run);
  void analyseNextPage(const std::shared_ptr<LoadRun>& run);
  // Spreads values across the pages (unless already spread) and builds the pages off the main
  // thread, then finishes the load with them if it is still wanted.
  void prepareUnits(const std::shared_ptr<LoadRun>& run, std::vector<kit::UnitAnalysis> analyses, bool propagate);
  void finishLoad(const std::shared_ptr<LoadRun>& run, std::vector<UnitPtr> units);
  void loadFailed(const std::shared_ptr<LoadRun>& run, std::exception_ptr error);
  void rebuildAnalyser();
  void chosenProfileDidChange(const ReviewProfile& old);
  void setDocument(std::shared_ptr<const kit::LoadedDocument> document, std::shared_ptr<Session> session);
  void setInventory(kit::InventoryRecord inventory);
  void setResume(std::optional<std::string> documentHash);
  void setReadingThumbnails(std::vector<platform::Image> thumbnails);
  void emptyDocumentState();
  void setMatches(std::vector<Match> matches);
  void setMatchCursor(std::int64_t cursor);
  void setPatternProblem(std::optional<QString> problem);
  void resetValueState();
  void rebuildLabelsNow();
  // A value's row of the values list, from the pages' decisions and the labels now.
  ValueGroup makeValueGroup(const kit::EntityIndex::Entity& entity) const;
  // handling(ofValue:) with the value in hand, without looking it up again by id.
  kit::Handling valueHandling(const kit::EntityIndex::Entity& entity) const;
  // Whether an export handling undecided findings gives the value a label now.
  bool takesLabelNow(const kit::EntityIndex::Entity& entity) const;
  // The second look's short forms, worked out again only for pages whose decisions changed since
  // the last time; everything when the pages or their findings changed.
  void refreshSecondLookForms(bool everything);
  void advanceAfterDecision();
  std::optional<kit::ManagedConfiguration> managedConfiguration() const;

  Environment env_;
  // Hands work finished off the main thread back to it, for as long as this model lives: a page
  // still being read or drawn when the model goes never reaches a scheduler that went with it.
  class MainThread {
  public:
    explicit MainThread(Scheduler* scheduler) : scheduler_(scheduler) {}
    void post(std::function<void()> task);
    void close();

  private:
    std::mutex mutex_;
    Scheduler* scheduler_;
  };
  std::shared_ptr<MainThread> mainThread_ = std::make_shared<MainThread>(env_.scheduler);

  ReviewProfile chosenProfile_;
  std::optional<ReviewProfile> pendingProfile_;
  bool rereadsOnProfileChange_ = true;
  kit::PDFRasteriser rasteriser_;
  std::shared_ptr<kit::DocumentAnalyser> analyser_;
  kit::LoadSequence loads_;
  std::optional<kit::LoadSequence::Token> shownLoad_;
  std::shared_ptr<const kit::LoadedDocument> document_;
  std::shared_ptr<Session> session_;
  kit::InventoryRecord inventory_;
  std::vector<platform::Image> readingThumbnails_;
  std::optional<std::int64_t> readingPage_;
  std::optional<platform::Image> readingPageImage_;
  std::optional<std::string> resume_;
  std::optional<PendingOpen> pendingOpen_;
  std::optional<ReviewProfile> openingOwnProfile_;
  bool pendingClose_ = false;
  std::vector<QUrl> droppedSet_;
  std::optional<QString> droppedSetNotice_;
  std::vector<QUrl> recentDocuments_;
  bool secondLookDone_ = false;
  SecondLook secondLook_;
  std::map<std::string, ShortFormPlaces> shortFormMatches_;
  // What the second look was last worked out from, per page, and what it found.
  struct SecondLookParts {
    std::vector<const ReviewUnit*> units;
    std::vector<std::uint64_t> detectionsSeen;
    std::vector<std::uint64_t> decisionsSeen;
    std::vector<std::vector<Rect>> approvedBoxes;
    std::vector<std::vector<std::string>> forms;  // the name pieces each page's redacted names give
    std::map<std::string, std::int64_t> formUses;
    struct OpenPlaces {
      std::int64_t total = 0;
      std::map<std::int64_t, std::int64_t> byPage;  // only pages with places left open
    };
    std::map<std::string, OpenPlaces> openPlaces;
    std::vector<std::int64_t> emptyPages;
  };
  SecondLookParts secondLookParts_;
  // Where each value's row stands in valueGroups_, as of the last full rebuild.
  std::unordered_map<std::string, std::size_t> valueRows_;
  std::optional<std::vector<std::int64_t>> otherScriptPages_;

  Phase phase_;
  QString documentName_;
  platform::Uuid documentToken_;
  std::optional<QUrl> documentURL_;
  bool isAnalysing_ = false;

  std::vector<UnitPtr> units_;
  std::unordered_map<PageID, UnitPtr> unitsByID_;
  std::int64_t currentIndex_ = 0;
  kit::ViewedPages viewedPages_;
  std::map<std::int64_t, double> visibleFractions_;
  TimerHandle viewedRecheck_{env_.scheduler};
  std::map<RasterKey, SharedImage> rasters_;
  std::vector<RasterKey> rasterOrder_;
  std::set<RasterKey> rastersInFlight_;
  // Renders waiting for their turn, and the pages they are still wanted for.
  struct RenderQueue;
  std::shared_ptr<RenderQueue> renderQueue_;
  void noteRasterWants();
  double displayScale_ = 1.0;

  std::optional<platform::Uuid> selection_;
  Tool tool_ = Tool::select;
  std::optional<TextSelection> textSelection_;
  std::optional<ScrollRequest> scrollRequest_;
  // Scroll requests are named from one random identifier and a count: a page turn asking the
  // system for fresh random bytes cost more than the rest of the request.
  platform::Uuid scrollRequestBase_ = platform::Uuid::random();
  std::uint64_t scrollRequestCount_ = 0;
  platform::Uuid nextScrollRequestID();
  std::vector<PageID> backStack_;
  std::vector<PageID> forwardStack_;
  std::int64_t pageFocusRequest_ = 0;

  WorkbenchTab workbenchTab_ = WorkbenchTab::overview;
  std::optional<std::string> focusedValue_;
  ValuesFilter valuesFilter_ = ValuesFilter::all;
  QString valuesFilterText_;
  std::map<std::string, std::int64_t> occurrenceCursor_;
  std::set<std::string> dismissedSuggestions_;
  std::vector<kit::NameLinking::Suggestion> valueSuggestions_;
  std::vector<std::string> namesInOtherScripts_;
  kit::Pseudonyms labelsNow_;
  std::optional<std::string> placeholderProject_;
  std::optional<duzadezi::Mapping> projectMapping_;
  std::optional<platform::Uuid> namingArea_;

  kit::EntityIndex entities_;
  kit::ReviewRules rules_;
  kit::HandlingState handling_;
  std::vector<EntityEdit> entityEdits_;
  std::vector<ValueGroup> valueGroups_;
  std::map<platform::Uuid, QString> areaNames_;
  std::optional<std::string> defaultReasonCode_;
  std::optional<kit::ReasonCodeSet> reasonCodeSet_;
  bool isSearchPresented_ = false;
  QString searchTerm_;
  FindMode findMode_;
  QString customPattern_;
  std::optional<QString> patternProblem_;
  bool findWholeWords_ = true;
  std::vector<Match> matches_;
  std::int64_t matchCursor_ = 0;
  TimerHandle searchDebounce_{env_.scheduler};
  std::map<std::int64_t, std::vector<kit::PhraseSearch::Folded>> foldedPages_;
  std::map<std::string, std::string> placeholderNames_;

  std::vector<Step> history_;
  std::vector<Step> future_;
  std::uint64_t steps_ = 0;
  std::optional<kit::ReviewRules> rulesBeforeChange_;
  bool hasUnexportedChanges_ = false;
  QPointer<UndoManager> undoManager_;

  std::optional<Withheld> withheld_;
  std::optional<ExportSuccess> exportSuccess_;
  std::optional<QString> exportProblem_;

  std::optional<kit::DocumentResume::Snapshot> resumeOffer_;
  bool offerQuestion_ = false;
  bool offerQuestionAsked_ = false;
  std::optional<QString> saveProblem_;
  TimerHandle saveTask_;
  // The timer's save: the record is made here and written on the writer, when there is one.
  void autosave();
  void reportSave(const std::optional<std::string>& failure);
  // Runs one store operation on the writer (after the saves queued there) or, without one, here.
  template <typename F>
  auto onResumeWriter(F&& operation) {
    return resumeWriter_ ? resumeWriter_->run(std::forward<F>(operation)) : operation();
  }
  // Counts every save begun: a background save reports only while no later one has begun.
  std::uint64_t saveSerial_ = 0;
  // Every read and write of this model's saved review, one at a time in the order asked.
  std::unique_ptr<platform::SerialExecutor> resumeWriter_;

  // ==== Export: the finish sheet's context, the single-document export, its records and its
  // evidence. Members in ReviewModelExport.cpp; everything on the main thread.
public:
  // The app's identity, wording, stores and production; none until the app sets them.
  void setExportServices(std::shared_ptr<ExportServices> services);
  const std::shared_ptr<ExportServices>& exportServices() const noexcept { return exportServices_; }

  ExportConsequences exportConsequences() const;
  std::int64_t leftVisibleCount(PIICategory category) const;
  // The boxes an export fills, per page index (every page a key), and for one page or finding.
  std::map<std::int64_t, std::vector<kit::ApprovedRegion>> approvedRegions(
      UndecidedPolicy undecided, const std::optional<kit::Pseudonyms>& pseudonyms) const;
  std::vector<kit::ApprovedRegion> approvedRegions(const ReviewUnit& unit, UndecidedPolicy undecided,
                                                   const std::optional<kit::Pseudonyms>& pseudonyms) const;
  kit::ApprovedRegion approvedRegion(const DetectionResult& finding, const ReviewUnit& unit,
                                     const std::optional<kit::Pseudonyms>& pseudonyms) const;
  bool usesReasonCodes() const;
  // What the page viewer draws as the export's fills on a page: kept per page until that page's
  // state or the settings they are drawn by change, as the view asks on every selection. The
  // kept list itself, valid until the next call for the page or until the pages change.
  const std::vector<kit::ApprovedRegion>& writtenBoxes(const ReviewUnit& unit) const;
  // The labels an export assigns under a policy: values handled by pseudonymising with at least
  // one finding acted on, custom names reserved first.
  kit::Pseudonyms exportPseudonyms(UndecidedPolicy undecided) const;
  // The output's extension by the loaded document's output format ("pdf" without a document),
  // and its file name from the profile's naming with an optional Bates range.
  std::string outputExtension() const;
  std::string exportFileName(const std::optional<std::string>& bates) const;

  FinishContext makeFinishContext() const;
  const std::optional<FinishDraft>& finishDraft() const noexcept { return finishDraft_; }
  void setFinishDraft(std::optional<FinishDraft> draft);

  // Starts the export of a plan (stopping a running one); returns at once.
  void exportPlan(FinishPlan plan);
  bool isExporting() const noexcept { return exportRunning_; }
  void runExport(FinishPlan plan);
  void performExport(const std::filesystem::path& exportsFolder);
  // The completion after the outputs are in place: sidecars, key, signed report, Bates record,
  // evidence. Throws when the report cannot be assembled or signed.
  void finishExport(const std::vector<kit::DocumentPipeline::Output>& outputs,
                    const std::vector<std::filesystem::path>& urls, const std::vector<std::filesystem::path>& intended,
                    const std::optional<kit::ReasonCodeSetRecord>& reasonCodes,
                    const std::optional<kit::Pseudonyms>& pseudonyms, const platform::SecureBytes& keyPassphrase,
                    const std::vector<kit::KeptAnywayRecord>& keptAnyway);
  void keepWithheldOutputs();
  void writePseudonymKey(const std::optional<kit::Pseudonyms>& pseudonyms,
                         const std::vector<kit::PseudonymKey::Place>& places, const std::filesystem::path& namedAfter);
  kit::RedactionReportV3 makeReport(const std::vector<kit::DocumentPipeline::Output>& outputs,
                                    const std::optional<kit::ReasonCodeSetRecord>& reasonCodes, bool pseudonymised,
                                    const std::optional<std::vector<kit::KeptAnywayRecord>>& keptAnyway);
  std::optional<QString> withheldProblem(const std::vector<kit::DocumentPipeline::Output>& outputs,
                                         const std::vector<std::string>& names) const;
  std::optional<std::filesystem::path> writeAuditSidecar(const kit::DocumentPipeline::Output& output,
                                                         const std::filesystem::path& beside);

  // The review as an evidence source: the folder the last export wrote into and its files.
  std::optional<std::filesystem::path> evidenceFolder() const;
  std::optional<std::map<std::string, std::string>> writtenFiles() const;
  EvidenceSource& evidence();
  std::optional<QString> writePackage(const FinishPlan& plan, const std::vector<std::filesystem::path>& outputs);

  const std::optional<FinishPlan>& plan() const noexcept { return plan_; }
  const std::optional<std::filesystem::path>& exportFolder() const noexcept { return exportFolder_; }
  const std::optional<kit::ProductionStamp>& exportStamp() const noexcept { return exportStamp_; }
  bool hasKeyPassphrase() const noexcept { return !keyPassphrase_.empty(); }
  const std::optional<std::filesystem::path>& keyWritten() const noexcept { return keyWritten_; }
  const std::optional<std::vector<std::uint8_t>>& keyFile() const noexcept { return keyFile_; }
  const std::optional<QString>& keyProblem() const noexcept { return keyProblem_; }
  const std::optional<kit::RedactionReportV3>& lastReport() const noexcept { return lastReport_; }
  const std::vector<std::filesystem::path>& lastExportURLs() const noexcept { return lastExportURLs_; }
  const std::map<std::int64_t, kit::VerificationRecord>& verification() const noexcept { return verification_; }
  // The refused place Show Next Place brought into view last, by its position among them; none
  // again once the checks are replaced.
  std::optional<std::size_t> shownRefusedPlace() const noexcept { return shownRefusedPlace_; }
  void setShownRefusedPlace(std::optional<std::size_t> place) noexcept { shownRefusedPlace_ = place; }
  const std::optional<kit::ContainerRecord>& container() const noexcept { return container_; }

  Q_SIGNAL void finishDraftChanged();
  Q_SIGNAL void isExportingChanged();
  Q_SIGNAL void planChanged();
  Q_SIGNAL void exportFolderChanged();
  Q_SIGNAL void exportStampChanged();
  Q_SIGNAL void keyPassphraseChanged();
  Q_SIGNAL void keyWrittenChanged();
  Q_SIGNAL void keyFileChanged();
  Q_SIGNAL void keyProblemChanged();
  Q_SIGNAL void lastReportChanged();
  Q_SIGNAL void lastExportURLsChanged();
  Q_SIGNAL void verificationChanged();
  Q_SIGNAL void containerChanged();

protected:
  struct ExportRun;
  struct WithheldExport {
    std::vector<kit::DocumentPipeline::Output> outputs;
    std::vector<std::filesystem::path> intended;
    std::optional<kit::ReasonCodeSetRecord> reasonCodes;
    std::optional<kit::Pseudonyms> pseudonyms;
    std::optional<ProjectJoin> project;
    platform::SecureBytes keyPassphrase;
    UndecidedPolicy undecided = UndecidedPolicy::handle;
  };
  // Takes back the values an export added to a project when its output was not written after all.
  void leaveProject(const std::optional<ProjectJoined>& joined);
  // The chosen project read again, after an export added values to it.
  void reloadPlaceholderProject();
  // After a file is written: the findings nobody decided that it hid are decided as hidden.
  void takeWrittenDefaults(UndecidedPolicy undecided);
  // A new or closed document drops the last export's state and the kept sheet draft.
  void wireExportState();
  void finishProduction(const std::shared_ptr<ExportRun>& run, std::vector<kit::DocumentPipeline::Output> outputs);
  void exportFailed(const std::shared_ptr<ExportRun>& run, std::exception_ptr error);
  void setExportRunning(bool running);
  void setKeyPassphrase(platform::SecureBytes passphrase);
  void setLastReport(std::optional<kit::RedactionReportV3> report);
  void setLastExportURLs(std::vector<std::filesystem::path> urls);
  QString sentence(const std::exception& error) const;

  std::shared_ptr<ExportServices> exportServices_;
  std::unique_ptr<EvidenceSource> evidence_;
  std::optional<FinishDraft> finishDraft_;
  bool exportRunning_ = false;
  std::stop_source exportStop_;
  std::uint64_t exportGeneration_ = 0;
  std::optional<FinishPlan> plan_;
  struct KeptWrittenBoxes {
    std::uint64_t revision = 0;
    std::optional<std::string> defaultReasonCode;
    bool keepAllowedDigits = false;
    double step = 0;
    std::vector<kit::ApprovedRegion> boxes;
  };
  mutable std::unordered_map<PageID, KeptWrittenBoxes> writtenBoxes_;
  std::optional<std::filesystem::path> exportFolder_;
  std::optional<kit::ProductionStamp> exportStamp_;
  platform::SecureBytes keyPassphrase_;
  std::optional<std::filesystem::path> keyWritten_;
  std::optional<std::vector<std::uint8_t>> keyFile_;
  std::optional<QString> keyProblem_;
  std::optional<kit::RedactionReportV3> lastReport_;
  std::vector<std::filesystem::path> lastExportURLs_;
  std::map<std::int64_t, kit::VerificationRecord> verification_;
  std::optional<std::size_t> shownRefusedPlace_;
  std::optional<kit::ContainerRecord> container_;
  std::optional<WithheldExport> withheldExport_;
  // ==== End of export

  // ==== Batch page review: one document of a batch reviewed here page by page, its boxes and
  // viewed pages handed back to the batch. Members in ReviewModelBatch.cpp; main thread only.
public:
  using BatchPageReview = kit::BatchExport::PageReview;
  using BatchApprovals = decltype(BatchPageReview::approvals);
  struct BatchReview {
    std::string documentID;
    QString name;
    std::function<void(BatchPageReview)> onReturn;
    ReviewProfile ownProfile;  // the reviewer's profile before the batch's was taken
  };
  const std::optional<BatchReview>& batchReview() const noexcept { return batchReview_; }
  // Opens a batch document under the batch's profile with the batch's boxes laid on; `analyses`
  // and `hash` are used only as a pair. `finished` runs once the load has ended.
  void openBatchDocument(const QUrl& url, const std::string& id, const QString& name,
                         std::optional<std::vector<kit::UnitAnalysis>> analyses, std::optional<std::string> hash,
                         BatchApprovals approvals, ReviewProfile profile, std::function<void(BatchPageReview)> onReturn,
                         std::function<void()> finished = {});
  void beginPageReview(const QUrl& url, const std::string& documentID, const QString& name, ReviewProfile profile,
                       std::optional<PreparedReading> prepared, BatchApprovals approvals,
                       std::function<void(BatchPageReview)> onReturn, std::function<void()> finished = {});
  // Hands the boxes and viewed pages back; the review goes on.
  void returnToBatch();
  // Hands back a last time and ends the review; the reviewer's own profile comes back.
  void leaveBatchReview();
  Q_SIGNAL void batchReviewChanged();

protected:
  void layOnBatchApprovals(const BatchApprovals& approvals);
  std::optional<BatchReview> batchReview_;
  // ==== End of batch page review
};

}  // namespace calverin::app
