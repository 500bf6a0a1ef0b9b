#include "Common/Model/OncePerTurn.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace calverin::app {

OncePerTurn::OncePerTurn(QObject* context, std::function<void()> work) : context_(context), work_(std::move(work)) {}

void OncePerTurn::schedule() {
  if (pending_) return;
  pending_ = true;
  // Queued on the context: if it is destroyed first, the call is dropped with it.
  QMetaObject::invokeMethod(
      context_,
      [this] {
        if (!pending_) return;
        pending_ = false;
        work_();
      },
      Qt::QueuedConnection);
}

}  // namespace calverin::app
