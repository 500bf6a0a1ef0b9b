/*
 * Records undo actions and queues one deferred group close, which all registrations made before it
 * runs share.
 */
#include "Review/Model/UndoManager.h"

#include <QPointer>

#include "Common/Model/Scheduler.h"

namespace calverin::app {

UndoManager::UndoManager(QObject* parent, Scheduler* scheduler) : QObject(parent), scheduler_(scheduler) {
  registry_.setOnChange([this] { emit changed(); });
}

void UndoManager::registerUndo(const void* target, platform::UndoRegistry::Action action) {
  registry_.registerUndo(target, std::move(action));
  if (closePending_ || registry_.isUndoing() || registry_.isRedoing()) return;
  closePending_ = true;
  // The queued close may run after this object is destroyed; the guarded pointer then turns it
  // into a no-op.
  QPointer<UndoManager> self(this);
  auto close = [self] {
    if (self) self->closeEventGroup();
  };
  if (scheduler_)
    scheduler_->post(close);
  else
    QMetaObject::invokeMethod(this, close, Qt::QueuedConnection);
}

}  // namespace calverin::app
