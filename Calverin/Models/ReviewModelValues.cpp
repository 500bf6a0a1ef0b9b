// Values: the entity index over the pages' findings, the reviewer's regrouping of it, and what is
// derived from it.
#include "Models/ReviewModel.h"

namespace calverin::app {

// Passes the field's change signal to store along with the new list; the index itself changes only
// when rebuildEntities runs.
void ReviewModel::setEntityEdits(std::vector<EntityEdit> edits) {
  store(entityEdits_, std::move(edits), &ReviewModel::entityEditsChanged);
}

void ReviewModel::setPlaceholderNames(std::map<std::string, std::string> names) {
  store(placeholderNames_, std::move(names), &ReviewModel::placeholderNamesChanged);
}

// Leaves entities_ alone, so the index keeps its old content until rebuildEntities runs again.
void ReviewModel::resetValueState() {
  setEntityEdits({});
  setPlaceholderNames({});
  setFocusedValue(std::nullopt);
}

// Builds the index anew on each call: the findings of all pages go in first, then the reviewer's
// edits are laid over them. A regrouping therefore has to be recorded in entityEdits_; one made on
// entities_ directly would be lost at the next rebuild.
void ReviewModel::rebuildEntities() {
  kit::EntityIndex index;
  index.setRules(rules_);
  std::vector<kit::EntityIndex::UnitDetection> all;
  for (const auto& page : units_)
    for (const auto& d : page->detections()) all.emplace_back(static_cast<int>(page->index()), d);
  index.add(all, documentToken_.toString(), documentName_.toStdString());
  // Replayed oldest first, because attach and removeFromValue check a new edit against an index
  // that already holds the earlier ones.
  for (const auto& edit : entityEdits_) {
    switch (edit.kind) {
      case EntityEdit::Kind::merge: index.merge(edit.from, edit.into); break;
      case EntityEdit::Kind::split: index.split(edit.from); break;
      case EntityEdit::Kind::attach: index.attach(edit.finding, edit.into); break;
      case EntityEdit::Kind::detach: index.detach(edit.finding); break;
    }
  }
  store(entities_, std::move(index), &ReviewModel::entitiesChanged);
}

void ReviewModel::rebuildDerivedData() {}

void ReviewModel::refreshMatchCoverage() {}

void ReviewModel::commitValueChange(const QString& undoName, std::vector<EntityEdit> edits,
                                    kit::HandlingState handling, std::map<std::string, std::string> names) {
  // Copied before the setters below overwrite them. The undo handler hands them back to this same
  // method, which registers the state it replaces in turn, so an undo records its own reversal.
  auto oldEdits = entityEdits_;
  auto oldHandling = handling_;
  auto oldNames = placeholderNames_;
  registerUndo(undoName, [undoName, oldEdits, oldHandling, oldNames](ReviewModel& model) {
    model.commitValueChange(undoName, oldEdits, oldHandling, oldNames);
  });
  setEntityEdits(std::move(edits));
  setHandling(std::move(handling));
  setPlaceholderNames(std::move(names));
  // Reads entityEdits_, so it has to come after setEntityEdits.
  rebuildEntities();
  rebuildDerivedData();
  scheduleAutosave();
}

void ReviewModel::attach(const platform::Uuid& finding, const std::string& toValue) {
  if (!isReviewing() || !entities_.entity(toValue)) return;
  // The finding already belongs to this value; returning here keeps an edit without effect out of
  // the list and out of undo.
  if (entities_.entityID(finding) == toValue) return;
  auto edits = entityEdits_;
  edits.push_back(EntityEdit::attach(finding, toValue));
  commitValueChange(tr("Same As"), std::move(edits), handling_, placeholderNames_);
}

void ReviewModel::removeFromValue(const platform::Uuid& finding) {
  // A finding the index does not report as attached is left alone, with no edit and no undo step.
  if (!isReviewing() || !entities_.isAttached(finding)) return;
  auto edits = entityEdits_;
  edits.push_back(EntityEdit::detach(finding));
  commitValueChange(tr("Remove from Value"), std::move(edits), handling_, placeholderNames_);
}

std::int64_t ReviewModel::toReviewCount() const {
  std::int64_t count = 0;
  for (const auto& unit : units_) count += static_cast<std::int64_t>(unit->undecidedFindings().size());
  return count;
}

QString ReviewModel::progressText() const {
  const auto count = toReviewCount();
  return count == 0 ? tr("Every finding decided") : tr("%1 to review").arg(static_cast<qlonglong>(count));
}

}  // namespace calverin::app
