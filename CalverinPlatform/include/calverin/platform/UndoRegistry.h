#pragma once
// A window's undo and redo lists. Actions are registered against a target (so one owner can take
// its own back out), gathered into groups (one group per input event when the front end closes
// the open group on the next event-loop turn), named for the Edit menu and kept to a set number of
// levels. An action registered while undoing lands on the redo list, one registered while redoing
// on the undo list, which is how an inverse re-registers itself. Not thread-safe: one thread.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace calverin::platform {

class UndoRegistry {
public:
  using Target = const void*;
  using Action = std::function<void()>;

  UndoRegistry() = default;
  UndoRegistry(const UndoRegistry&) = delete;
  UndoRegistry& operator=(const UndoRegistry&) = delete;

  // Adds an action to the open group; opens one when none is open and groups follow events. A
  // registration outside undo and redo empties the redo list.
  void registerUndo(Target target, Action action);
  // Names the open group, or the last closed group of the list being built when none is open.
  void setActionName(std::string name);

  void beginUndoGrouping();
  // Closes the innermost open group; an empty top-level group is dropped.
  void endUndoGrouping();
  // Closes the group opened for the current event, if one is still open (the front end calls this
  // on the next turn of its event loop).
  void closeEventGroup();
  int groupingLevel() const noexcept { return static_cast<int>(open_.size()); }
  bool groupsByEvent() const noexcept { return groupsByEvent_; }
  void setGroupsByEvent(bool on) noexcept { groupsByEvent_ = on; }

  // Runs the last undo group's actions, newest first. Closes an event group that is still open
  // first; does nothing inside an explicit group or while undoing or redoing.
  void undo();
  void redo();
  bool canUndo() const noexcept;
  bool canRedo() const noexcept;
  bool isUndoing() const noexcept { return undoing_; }
  bool isRedoing() const noexcept { return redoing_; }
  std::string undoActionName() const;
  std::string redoActionName() const;

  // Takes every action of the target out of both lists and the open groups; groups left empty go.
  void removeAllActions(Target target);
  void removeAllActions();

  // 0 means no limit. Lowering it drops the oldest undo groups at once.
  void setLevelsOfUndo(std::size_t levels);
  std::size_t levelsOfUndo() const noexcept { return levels_; }
  std::size_t undoCount() const noexcept { return undoStack_.size(); }
  std::size_t redoCount() const noexcept { return redoStack_.size(); }

  // Called after every change of the lists, names or state, for a front end to refresh its menu.
  void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
  struct Entry {
    Target target;
    Action action;
  };
  struct Group {
    std::string name;
    std::vector<Entry> entries;
    bool implicit = false;
  };

  std::vector<Group>& building() noexcept { return redoingTarget_ ? redoStack_ : undoStack_; }
  void push(Group group);
  void trim();
  void changed();
  void run(std::vector<Group>& from, bool undoing);

  std::vector<Group> undoStack_;
  std::vector<Group> redoStack_;
  std::vector<Group> open_;  // innermost last
  bool undoing_ = false;
  bool redoing_ = false;
  bool redoingTarget_ = false;  // registrations go to the redo list (during an undo)
  bool groupsByEvent_ = true;
  std::size_t levels_ = 0;
  std::function<void()> onChange_;
};

}  // namespace calverin::platform
