/*
 * Keeps undo and redo history as two stacks of action groups. New actions go into the innermost
 * open group, and closing the outermost one pushes it onto the stack that building() selects. undo
 * and redo pop a group and run it backwards, and whatever its actions register becomes the group
 * for the opposite direction.
 */
#include <calverin/platform/UndoRegistry.h>

#include <algorithm>
#include <utility>

namespace calverin::platform {

void UndoRegistry::registerUndo(Target target, Action action) {
  if (!action) return;
  // Without an open group an implicit one is started, which closeEventGroup or the next undo or
  // redo closes.
  if (open_.empty()) open_.push_back(Group{{}, {}, true});
  // A fresh action makes the redo history obsolete, but actions registered by a running undo or
  // redo must leave it alone.
  if (!undoing_ && !redoing_) redoStack_.clear();
  open_.back().entries.push_back(Entry{target, std::move(action)});
  changed();
}

// Names the outermost open group, or else the newest finished one; with neither, the name is
// dropped.
void UndoRegistry::setActionName(std::string name) {
  if (!open_.empty()) {
    open_.front().name = std::move(name);
  } else if (auto& list = building(); !list.empty()) {
    list.back().name = std::move(name);
  } else {
    return;
  }
  changed();
}

void UndoRegistry::beginUndoGrouping() {
  open_.push_back(Group{});
  changed();
}

void UndoRegistry::endUndoGrouping() {
  if (open_.empty()) return;
  Group group = std::move(open_.back());
  open_.pop_back();
  if (!open_.empty()) {
    // A nested group becomes part of its parent; the parent keeps its own name unless it has none.
    auto& parent = open_.back();
    if (parent.name.empty()) parent.name = group.name;
    // Appending in order keeps the reversed replay right across nested groups.
    for (auto& entry : group.entries) parent.entries.push_back(std::move(entry));
  } else if (!group.entries.empty()) {
    push(std::move(group));
  }
  changed();
}

void UndoRegistry::closeEventGroup() {
  if (undoing_ || redoing_) return;
  if (open_.size() == 1 && open_.front().implicit) endUndoGrouping();
}

void UndoRegistry::push(Group group) {
  group.implicit = false;
  auto& list = building();
  list.push_back(std::move(group));
  if (&list == &undoStack_) trim();
}

void UndoRegistry::trim() {
  // Zero means no limit. Otherwise the oldest groups, at the front, go first.
  if (levels_ == 0) return;
  while (undoStack_.size() > levels_) undoStack_.erase(undoStack_.begin());
}

void UndoRegistry::changed() {
  if (onChange_) onChange_();
}

// from must not be empty.
void UndoRegistry::run(std::vector<Group>& from, bool undoing) {
  Group group = std::move(from.back());
  from.pop_back();
  (undoing ? undoing_ : redoing_) = true;
  redoingTarget_ = undoing;
  // The inverse actions registered while this group runs form the opposite group, under the same
  // name unless they rename it.
  open_.push_back(Group{group.name, {}, false});
  // The new group is pushed before the flags are reset, so building() still sees the running undo
  // or redo. This also happens after an exception, which keeps the inverses registered so far.
  auto finish = [&] {
    Group built = std::move(open_.back());
    open_.pop_back();
    if (!built.entries.empty()) push(std::move(built));
    (undoing ? undoing_ : redoing_) = false;
    redoingTarget_ = false;
  };
  try {
    for (auto it = group.entries.rbegin(); it != group.entries.rend(); ++it) it->action();
  } catch (...) {
    finish();
    changed();
    throw;
  }
  finish();
  changed();
}

void UndoRegistry::undo() {
  if (undoing_ || redoing_) return;
  closeEventGroup();
  // An explicit group that is still open blocks undo.
  if (!open_.empty() || undoStack_.empty()) return;
  run(undoStack_, true);
}

void UndoRegistry::redo() {
  if (undoing_ || redoing_) return;
  closeEventGroup();
  if (!open_.empty() || redoStack_.empty()) return;
  run(redoStack_, false);
}

bool UndoRegistry::canUndo() const noexcept {
  // A pending implicit group counts, because undo closes it before looking at the stack.
  if (open_.size() == 1 && open_.front().implicit && !open_.front().entries.empty()) return true;
  return !undoStack_.empty();
}

bool UndoRegistry::canRedo() const noexcept { return !redoStack_.empty(); }

std::string UndoRegistry::undoActionName() const {
  if (open_.size() == 1 && open_.front().implicit && !open_.front().entries.empty()) return open_.front().name;
  return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoRegistry::redoActionName() const { return redoStack_.empty() ? std::string() : redoStack_.back().name; }

void UndoRegistry::removeAllActions(Target target) {
  auto strip = [target](Group& group) {
    std::erase_if(group.entries, [target](const Entry& entry) { return entry.target == target; });
  };
  for (auto* list : {&undoStack_, &redoStack_}) {
    for (auto& group : *list) strip(group);
    std::erase_if(*list, [](const Group& group) { return group.entries.empty(); });
  }
  // Open groups stay even when emptied, since their endUndoGrouping is still to come.
  for (auto& group : open_) strip(group);
  changed();
}

void UndoRegistry::removeAllActions() {
  undoStack_.clear();
  redoStack_.clear();
  for (auto& group : open_) group.entries.clear();
  changed();
}

void UndoRegistry::setLevelsOfUndo(std::size_t levels) {
  levels_ = levels;
  trim();
  changed();
}

}  // namespace calverin::platform
