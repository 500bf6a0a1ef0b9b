// Undo steps: page snapshots kept in the model, closure actions kept by the undo manager, and
// requests that arrive outside the reviewing phase handed back unchanged.
#include <algorithm>
#include <set>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {

// Undo runs on two tracks. For page changes, recordUndoStep puts snapshots on history_ and gives
// the undo manager only a closure with the step's token; undoStep and redoStep then pass the step
// between history_ and future_ through moveStep. Other changes hand registerUndo an inverse
// closure, which performWhenReviewing runs. Page states are read at the moment of recording, so
// recordUndoStep has to run before the pages change.
void ReviewModel::setRulesBeforeChange(std::optional<kit::ReviewRules> rules) {
  store(rulesBeforeChange_, std::move(rules), &ReviewModel::rulesBeforeChangeChanged);
}

void ReviewModel::setHasUnexportedChanges(bool on) {
  store(hasUnexportedChanges_, on, &ReviewModel::hasUnexportedChangesChanged);
}

// The old manager drops its actions for this model, and the new one gets the same limit that caps
// history_, so both lists hold equally many steps.
void ReviewModel::setUndoManager(UndoManager* manager) {
  UndoManager* old = undoManager_.data();
  undoManager_ = manager;
  emit undoManagerChanged();
  if (old == manager) return;
  if (old) old->removeAllActions(this);
  if (manager) manager->setLevelsOfUndo(undoLevels);
}

void ReviewModel::recordUndoStep(const QString& name, const std::vector<ReviewUnit*>& pages) {
  if (pages.empty()) return;
  setWithheld(std::nullopt);
  // A new change makes the undone steps unreachable, since they were taken from a state that no
  // longer follows.
  future_.clear();
  emit futureChanged();
  ++steps_;
  emit stepsChanged();
  Step step;
  step.name = name;
  step.token = steps_;
  step.rules = rulesBeforeChange_;
  for (auto* page : pages) {
    auto it = unitsByID_.find(page->id());
    // A page is kept alive by the step: share the model's own reference to it.
    UnitPtr shared = it != unitsByID_.end() && it->second.get() == page ? it->second : nullptr;
    // Falls back to a search by pointer when the map has no entry for the id or holds another
    // object under it. A page found in neither place is left out of the step.
    if (!shared)
      for (const auto& unit : units_)
        if (unit.get() == page) shared = unit;
    if (!shared) continue;
    step.units.push_back({page->id(), shared, page->state()});
  }
  history_.push_back(std::move(step));
  // The earlier rules belong to this step alone; kept longer, they would be attached to the next
  // one too.
  if (rulesBeforeChange_) setRulesBeforeChange(std::nullopt);
  if (history_.size() > undoLevels) history_.erase(history_.begin());
  emit historyChanged();
  if (undoManager_) {
    // The closure sits in the manager and may outlive the model, hence the guarded pointer.
    QPointer<ReviewModel> self(this);
    const auto token = steps_;
    undoManager_->registerUndo(this, [self, token] {
      if (self) self->undoStep(token);
    });
    undoManager_->setActionName(name);
  }
  setExportSuccess(std::nullopt);
  setHasUnexportedChanges(true);
  if (resumeOffer_ && !offerQuestionAsked_) {
    setOfferQuestionAsked(true);
    setOfferQuestion(true);
  }
}

// Nothing here registers the opposite action, so an inverse that should be redoable must call
// registerUndo itself.
void ReviewModel::registerUndo(const QString& actionName, std::function<void(ReviewModel&)> inverse) {
  if (!undoManager_) return;
  QPointer<ReviewModel> self(this);
  undoManager_->registerUndo(this, [self, actionName, inverse] {
    if (self) self->performWhenReviewing(actionName, inverse);
  });
  undoManager_->setActionName(actionName);
}

void ReviewModel::performWhenReviewing(const QString& actionName, std::function<void(ReviewModel&)> action) {
  if (isReviewing()) {
    action(*this);
    return;
  }
  QPointer<ReviewModel> self(this);
  putBackUndoAction([self, actionName, action] {
    if (self) self->registerUndo(actionName, action);
  });
}

// An undo requested outside reviewing registers its closure on the redo list; the posted redo()
// runs that closure, whose own registration lands on the undo list again. The request ends where
// it began and no page has changed.
void ReviewModel::putBackUndoAction(std::function<void()> reregister) {
  if (!undoManager_) return;
  const bool wasUndoing = undoManager_->isUndoing();
  // Lands on the opposite list; running it once the current request is over moves it back.
  undoManager_->registerUndo(this, std::move(reregister));
  QPointer<UndoManager> manager(undoManager_);
  scheduler().post([manager, wasUndoing] {
    if (!manager || manager->groupingLevel() != 0) return;
    if (wasUndoing)
      manager->redo();
    else
      manager->undo();
  });
}

void ReviewModel::clearHistory() {
  history_.clear();
  emit historyChanged();
  future_.clear();
  emit futureChanged();
  if (undoManager_) undoManager_->removeAllActions(this);
  setHasUnexportedChanges(false);
}

// Captures the present state of the same pages under the same token, so the opposite request finds
// it. Rules are captured only if the step carries some.
Step ReviewModel::inverseStep(const Step& step) const {
  Step inverse;
  inverse.name = step.name;
  inverse.token = step.token;
  if (step.rules) inverse.rules = rules_;
  for (const auto& snapshot : step.units) {
    auto it = unitsByID_.find(snapshot.page);
    if (it == unitsByID_.end() || !it->second) continue;
    inverse.units.push_back({snapshot.page, it->second, it->second->state()});
  }
  return inverse;
}

void ReviewModel::restore(const Step& step) {
  setWithheld(std::nullopt);
  for (const auto& snapshot : step.units) {
    // The unit object goes back into the map before its state is set, and the rebuilds below wait
    // until every page of the step is restored.
    setUnitByID(snapshot.page, snapshot.unit);
    snapshot.unit->setState(snapshot.state);
  }
  if (step.rules) setRules(*step.rules);
  rebuildEntities();
  rebuildDerivedData();
  refreshMatchCoverage();
  scheduleAutosave();
  std::set<std::int64_t> indices;
  for (const auto& snapshot : step.units) {
    auto it = unitsByID_.find(snapshot.page);
    if (it != unitsByID_.end() && it->second) indices.insert(it->second->index());
  }
  // The view moves only when the current page is not among the restored ones, and then to the
  // lowest index.
  if (!indices.empty() && !indices.contains(currentIndex_)) goToPage(*indices.begin(), std::nullopt, false);
}

void ReviewModel::moveStep(std::vector<Step>& from, std::vector<Step>& to) {
  if (!isReviewing() || from.empty()) return;
  Step step = std::move(from.back());
  from.pop_back();
  // The inverse has to be taken before restore overwrites the states it reads.
  to.push_back(inverseStep(step));
  emit historyChanged();
  emit futureChanged();
  restore(step);
}

void ReviewModel::undoStep(std::uint64_t token) {
  // Only the newest step may be undone: a request for token 4 while 5 is on top does nothing.
  if (history_.empty() || history_.back().token != token) return;
  // Copied now because moveStep removes the step from history_.
  const QString name = history_.back().name;
  QPointer<ReviewModel> self(this);
  if (!isReviewing()) {
    putBackUndoAction([self, token, name] {
      if (!self || !self->undoManager_) return;
      self->undoManager_->registerUndo(self, [self, token] {
        if (self) self->undoStep(token);
      });
      self->undoManager_->setActionName(name);
    });
    return;
  }
  moveStep(history_, future_);
  if (undoManager_) {
    undoManager_->registerUndo(this, [self, token] {
      if (self) self->redoStep(token);
    });
    undoManager_->setActionName(name);
  }
}

void ReviewModel::redoStep(std::uint64_t token) {
  if (future_.empty() || future_.back().token != token) return;
  const QString name = future_.back().name;
  QPointer<ReviewModel> self(this);
  if (!isReviewing()) {
    putBackUndoAction([self, token, name] {
      if (!self || !self->undoManager_) return;
      self->undoManager_->registerUndo(self, [self, token] {
        if (self) self->redoStep(token);
      });
      self->undoManager_->setActionName(name);
    });
    return;
  }
  moveStep(future_, history_);
  if (undoManager_) {
    undoManager_->registerUndo(this, [self, token] {
      if (self) self->undoStep(token);
    });
    undoManager_->setActionName(name);
  }
}

}  // namespace calverin::app
