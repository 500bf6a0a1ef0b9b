/*
 * Gathers the state of one review in a QObject: the phase says whether review work may run, the
 * pages are shared ReviewUnits that carry the findings and decisions, and the entities, rules and
 * handlings sit beside them. store() is the common way to write a member and emit its signal.
 * Signals carry no value, so a listener reads the getter when notified. A rule change shows the
 * path of an edit: the undo step is recorded first, then decisions change on the units, entities
 * and derived data are rebuilt, and the autosave is scheduled last.
 */
#pragma once
// The model behind one review window: the document under review, its pages, the reviewer's
// decisions with named undo steps, navigation, and the saved-review offer. Main thread only;
// every property notifies only when its value changes, except those listed as always notifying.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <calverin/kit/Review/DocumentResume.h>
#include <calverin/kit/Review/EntityIndex.h>
#include <calverin/kit/Review/Handling.h>
#include <calverin/kit/Review/ReviewRules.h>
#include <calverin/kit/Review/ViewedPages.h>

#include "Models/Announcer.h"
#include "Models/ReviewTypes.h"
#include "Models/ReviewUnit.h"
#include "Models/Scheduler.h"
#include "Models/UndoManager.h"

// Only a pointer to it is used here, so the declaration is enough and files including this header
// are spared the Qt one.
class QSettings;

namespace calverin::app {

// Five values are exposed to Qt's property system, and only currentIndex and offerQuestion can be
// written through it; the rest is reached from C++. Many getters return references to live
// members, so a caller that needs the old value across a setter must copy it first, as applyRules
// does with the rules.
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
    // scheduler() dereferences this without a check, so it must not be null. It is a plain
    // pointer, like the two below it, so the model does not keep its target alive.
    Scheduler* scheduler = nullptr;  // required
    Announcer* announcer = nullptr;
    QSettings* settings = nullptr;   // the per-user settings
    // Empty unless set, and calling an empty std::function throws, so test it before the call.
    std::function<bool()> pageAreaFocused;  // the key window's page canvas has the focus
  };

  explicit ReviewModel(Environment environment, QObject* parent = nullptr);
  ~ReviewModel() override;

  // ---- Document and session
  const Phase& phase() const noexcept { return phase_; }
  void setPhase(Phase phase);
  // The gate for changes to the review: applyRules, for one, returns without any effect in another
  // phase.
  bool isReviewing() const noexcept { return phase_.is(Phase::Kind::reviewing); }
  const QString& documentName() const noexcept { return documentName_; }
  void setDocumentName(const QString& name);
  const platform::Uuid& documentToken() const noexcept { return documentToken_; }
  void setDocumentToken(platform::Uuid token);
  const std::optional<QUrl>& documentURL() const noexcept { return documentURL_; }
  void setDocumentURL(std::optional<QUrl> url);
  bool isAnalysing() const noexcept { return isAnalysing_; }
  void setIsAnalysing(bool on);

  // ---- Pages and viewing
  const std::vector<UnitPtr>& units() const noexcept { return units_; }
  void setUnits(std::vector<UnitPtr> units);  // always notifies; rebuilds unitsByID
  // Holds the same units as units(), under their page IDs. Both containers share ownership, so a
  // unit dropped from one lives on while the other still has it.
  const std::unordered_map<PageID, UnitPtr>& unitsByID() const noexcept { return unitsByID_; }
  void setUnitByID(const PageID& page, UnitPtr unit);
  std::int64_t currentIndex() const noexcept { return currentIndex_; }
  void setCurrentIndex(std::int64_t index);
  // A borrowed pointer: ownership stays with the shared pointers in the model, so do not keep it
  // across a change of units.
  ReviewUnit* currentUnit() const;
  const kit::ViewedPages& viewedPages() const noexcept { return viewedPages_; }

  // ---- Selection, tools and navigation
  const std::optional<platform::Uuid>& selection() const noexcept { return selection_; }
  void setSelection(std::optional<platform::Uuid> selection);
  Tool tool() const noexcept { return tool_; }
  void setTool(Tool tool);
  const std::optional<ScrollRequest>& scrollRequest() const noexcept { return scrollRequest_; }
  void setScrollRequest(std::optional<ScrollRequest> request);
  const std::vector<PageID>& backStack() const noexcept { return backStack_; }
  const std::vector<PageID>& forwardStack() const noexcept { return forwardStack_; }
  std::int64_t pageFocusRequest() const noexcept { return pageFocusRequest_; }
  void requestPageFocus();
  // Makes a page current and asks the page view to show it (at a point when given); remembering
  // puts the page that was current on the back stack.
  void goToPage(std::int64_t index, std::optional<Point> point = std::nullopt, bool remember = true);

  // ---- Workbench
  WorkbenchTab workbenchTab() const noexcept { return workbenchTab_; }
  void setWorkbenchTab(WorkbenchTab tab);
  void showWorkbench(WorkbenchTab tab);
  const std::optional<std::string>& focusedValue() const noexcept { return focusedValue_; }
  void setFocusedValue(std::optional<std::string> value);

  // ---- Values and rules
  const kit::EntityIndex& entities() const noexcept { return entities_; }
  const kit::ReviewRules& rules() const noexcept { return rules_; }
  // When rules change, applyRules calls this after recording the undo step and before
  // applyRuleChanges re-decides the findings. Code that needs those findings to follow the new
  // rules goes through applyRules.
  void setRules(kit::ReviewRules rules);
  const kit::HandlingState& handling() const noexcept { return handling_; }
  void setHandling(kit::HandlingState handling);

  // ---- Undo history
  const std::vector<Step>& history() const noexcept { return history_; }
  const std::vector<Step>& future() const noexcept { return future_; }
  std::uint64_t steps() const noexcept { return steps_; }
  // applyRules sets this to a copy of the old rules before it records the undo step, while rules()
  // still returns the same old value.
  const std::optional<kit::ReviewRules>& rulesBeforeChange() const noexcept { return rulesBeforeChange_; }
  void setRulesBeforeChange(std::optional<kit::ReviewRules> rules);
  bool hasUnexportedChanges() const noexcept { return hasUnexportedChanges_; }
  void setHasUnexportedChanges(bool on);
  // Null when no manager is set or once the manager has been destroyed, so check it at each use.
  UndoManager* undoManager() const noexcept { return undoManager_.data(); }
  // Held weakly; a new manager gets 50 levels and the old one loses this model's actions.
  void setUndoManager(UndoManager* manager);

  // Call it before changing any decision, while the pages still hold the state to return to. The
  // pages are borrowed pointers; applyRules passes every unit, because a rule can touch findings
  // anywhere in the document.
  void recordUndoStep(const QString& name, const std::vector<ReviewUnit*>& pages);
  // The inverse is handed the model as its argument, so the closure need not capture a pointer to
  // it.
  void registerUndo(const QString& actionName, std::function<void(ReviewModel&)> inverse);
  void clearHistory();
  Step inverseStep(const Step& step) const;
  void restore(const Step& step);
  void undoStep(std::uint64_t token);
  void redoStep(std::uint64_t token);
  // Both lists are passed by reference, so one body can serve undo, from history to future, and
  // redo, the other way round.
  void moveStep(std::vector<Step>& from, std::vector<Step>& to);
  void putBackUndoAction(std::function<void()> reregister);
  // Runs a closure undo action now when reviewing; otherwise hands it back under its name.
  void performWhenReviewing(const QString& actionName, std::function<void(ReviewModel&)> action);

  // ---- Export state the undo steps touch
  const std::optional<Withheld>& withheld() const noexcept { return withheld_; }
  void setWithheld(std::optional<Withheld> withheld);  // always notifies
  const std::optional<ExportSuccess>& exportSuccess() const noexcept { return exportSuccess_; }
  void setExportSuccess(std::optional<ExportSuccess> success);
  // An absent value means there is no problem to show, which is not the same as an empty text.
  const std::optional<QString>& exportProblem() const noexcept { return exportProblem_; }
  void setExportProblem(std::optional<QString> problem);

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
  // The save the autosave runs; replaced by the resume code.
  void setAutosaveAction(std::function<void()> action) { autosaveAction_ = std::move(action); }

  // ---- Decisions
  ReviewUnit* unit(const platform::Uuid& containing) const;
  // Returns a copy, so changing it does not alter the page; decisions are kept by the unit, apart
  // from the finding.
  std::optional<DetectionResult> detection(const platform::Uuid& withID) const;
  void decide(const platform::Uuid& finding, Decision decision);
  void toggleDecision(const platform::Uuid& finding);

  // ---- Derived data
  void rebuildEntities();
  // In applyRules this runs after rebuildEntities and after the category handlings are absorbed,
  // so it sees the new values of both. Keep that order in other edits that change decisions and
  // handlings.
  void rebuildDerivedData();
  void refreshMatchCoverage();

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
  void scrollRequestChanged();
  void backStackChanged();
  void forwardStackChanged();
  void pageFocusRequestChanged();
  void workbenchTabChanged();
  void focusedValueChanged();
  void entitiesChanged();
  void rulesChanged();
  void handlingChanged();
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

protected:
  // Hooks run after their property is stored, changed or not.
  void unitsDidChange();
  // Takes the old index because currentIndex_ already holds the new one when the hook runs.
  void prefetchAroundCurrentPage(std::int64_t oldIndex);
  void toolDidChange();
  // Here too the previous value has to be passed in, since the member has been overwritten by
  // then.
  void focusedValueDidChange(const std::optional<std::string>& old);

  // Writes a member and reports whether it changed. With 3 stored, storing 3 again returns false
  // and emits nothing; storing 4 assigns first and then emits, so a slot that reads the getter
  // sees 4. Directly connected slots run before this returns, so anything they rely on must be up
  // to date before the call.
  template <typename T, typename U>
  bool store(T& member, U&& value, void (ReviewModel::*signal)()) {
    // Needs an operator== that covers every field that matters: a difference it overlooks is
    // neither stored nor announced.
    if (member == value) return false;
    member = std::forward<U>(value);
    emit(this->*signal)();
    return true;
  }

  Environment env_;

  Phase phase_;
  QString documentName_;
  platform::Uuid documentToken_;
  std::optional<QUrl> documentURL_;
  bool isAnalysing_ = false;

  std::vector<UnitPtr> units_;
  std::unordered_map<PageID, UnitPtr> unitsByID_;
  // Starts at 0 while units_ is still empty, so 0 alone does not prove that there is a current
  // page.
  std::int64_t currentIndex_ = 0;
  kit::ViewedPages viewedPages_;

  // Names the selected finding by its ID rather than by pointer, so it cannot dangle when a page's
  // findings are replaced.
  std::optional<platform::Uuid> selection_;
  Tool tool_ = Tool::select;
  std::optional<ScrollRequest> scrollRequest_;
  // Both stacks hold page IDs, not indexes, so an entry does not depend on a page's position.
  std::vector<PageID> backStack_;
  std::vector<PageID> forwardStack_;
  std::int64_t pageFocusRequest_ = 0;

  WorkbenchTab workbenchTab_ = WorkbenchTab::overview;
  std::optional<std::string> focusedValue_;

  kit::EntityIndex entities_;
  kit::ReviewRules rules_;
  kit::HandlingState handling_;

  std::vector<Step> history_;
  std::vector<Step> future_;
  std::uint64_t steps_ = 0;
  std::optional<kit::ReviewRules> rulesBeforeChange_;
  bool hasUnexportedChanges_ = false;
  // QPointer turns null when the manager is destroyed, so the model never holds a dangling pointer
  // to it.
  QPointer<UndoManager> undoManager_;

  std::optional<Withheld> withheld_;
  std::optional<ExportSuccess> exportSuccess_;
  std::optional<QString> exportProblem_;

  std::optional<kit::DocumentResume::Snapshot> resumeOffer_;
  bool offerQuestion_ = false;
  bool offerQuestionAsked_ = false;
  std::optional<QString> saveProblem_;
  TimerHandle saveTask_;
  // Empty until setAutosaveAction supplies the save, so it has to be tested before it is called.
  std::function<void()> autosaveAction_;
};

}  // namespace calverin::app
