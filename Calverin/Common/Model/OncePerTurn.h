#pragma once
// Work asked for any number of times in one turn of the event loop runs once, on the next turn:
// a run of page turns or signals then pays for one layout, title or refresh, not one each.
#include <functional>

class QObject;

namespace calverin::app {

class OncePerTurn {
public:
  // `context` owns this object: its thread runs the work, and the queued run goes with it.
  OncePerTurn(QObject* context, std::function<void()> work);
  OncePerTurn(const OncePerTurn&) = delete;
  OncePerTurn& operator=(const OncePerTurn&) = delete;

  void schedule();
  // The work was done directly: the queued run would only repeat it.
  void cancel() noexcept { pending_ = false; }
  bool pending() const noexcept { return pending_; }

private:
  QObject* context_;
  std::function<void()> work_;
  bool pending_ = false;
};

}  // namespace calverin::app
