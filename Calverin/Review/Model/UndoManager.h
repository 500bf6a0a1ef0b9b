#pragma once
// The review window's undo manager: the platform's undo registry, with the group of one input
// event closed on the next turn of the event loop and a signal for the Edit menu.
#include <QObject>
#include <QString>

#include <calverin/platform/UndoRegistry.h>

namespace calverin::app {

class Scheduler;

class UndoManager : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool canUndo READ canUndo NOTIFY changed)
  Q_PROPERTY(bool canRedo READ canRedo NOTIFY changed)
  Q_PROPERTY(QString undoActionName READ undoActionName NOTIFY changed)
  Q_PROPERTY(QString redoActionName READ redoActionName NOTIFY changed)

public:
  // Without a scheduler the event group closes through a queued call on this object's thread.
  explicit UndoManager(QObject* parent = nullptr, Scheduler* scheduler = nullptr);

  platform::UndoRegistry& registry() noexcept { return registry_; }
  const platform::UndoRegistry& registry() const noexcept { return registry_; }

  void registerUndo(const void* target, platform::UndoRegistry::Action action);
  void setActionName(const QString& name) { registry_.setActionName(name.toStdString()); }
  void removeAllActions(const void* target) { registry_.removeAllActions(target); }
  void setLevelsOfUndo(std::size_t levels) { registry_.setLevelsOfUndo(levels); }
  std::size_t levelsOfUndo() const noexcept { return registry_.levelsOfUndo(); }
  bool isUndoing() const noexcept { return registry_.isUndoing(); }
  bool isRedoing() const noexcept { return registry_.isRedoing(); }
  int groupingLevel() const noexcept { return registry_.groupingLevel(); }

  bool canUndo() const noexcept { return registry_.canUndo(); }
  bool canRedo() const noexcept { return registry_.canRedo(); }
  QString undoActionName() const { return QString::fromStdString(registry_.undoActionName()); }
  QString redoActionName() const { return QString::fromStdString(registry_.redoActionName()); }

public slots:
  void undo() { registry_.undo(); }
  void redo() { registry_.redo(); }
  void closeEventGroup() {
    closePending_ = false;
    registry_.closeEventGroup();
  }

signals:
  void changed();

private:
  platform::UndoRegistry registry_;
  Scheduler* scheduler_;
  bool closePending_ = false;
};

}  // namespace calverin::app
