/*
 * Runs asynchronous operations on a given executor in two ways: a new load asks the running one to
 * stop and takes its place, while serial tasks each wait for the one before. Both give the
 * operation a callback and treat it as finished once that callback has come back through the
 * executor.
 */
#include "calverin/kit/Review/LoadSequence.h"

#include <utility>

namespace calverin::kit {

LoadSequence::LoadSequence(MainExecutor executor) : executor_(std::move(executor)) {}

void LoadSequence::start(Operation operation, std::function<void(bool)> completion) {
  if (task_) task_->stop.request_stop();
  const Token token{++latest_};
  auto task = std::make_shared<Task>();
  task_ = task;
  std::weak_ptr<bool> alive = alive_;
  // The finished callback may come from any thread: it hops back to the confined executor.
  Finished finished = [this, alive, task, token, completion = std::move(completion), executor = executor_]() {
    executor([this, alive, task, token, completion] {
      // Checked on the executor before this is touched, because the callback can outlive the
      // sequence.
      if (alive.expired()) return;
      // A newer start may already have replaced task_, and clearing it then would leave cancel
      // with nothing to stop. The older load's completion still runs, with the token check as its
      // argument.
      if (task_ == task) task_.reset();
      if (completion) completion(isCurrent(token));
    });
  };
  executor_([alive, task, token, operation = std::move(operation), finished = std::move(finished)] {
    if (alive.expired()) return;
    operation(token, task->stop.get_token(), finished);
  });
}

void LoadSequence::cancel() {
  if (task_) task_->stop.request_stop();
  task_.reset();
}

SerialTasks::SerialTasks(MainExecutor executor) : executor_(std::move(executor)) {}

void SerialTasks::enqueue(Operation operation) {
  auto previous = last_;
  auto task = std::make_shared<Task>();
  last_ = task;
  auto run = [this, task, operation = std::move(operation)] {
    operation([this, task] { executor_([this, task] { finish(task); }); });
  };
  executor_([previous, run = std::move(run)]() mutable {
    if (previous && !previous->finished)
      previous->continuations.push_back(std::move(run));
    else
      run();
  });
}

void SerialTasks::finish(const std::shared_ptr<Task>& task) {
  if (task->finished) return;
  // Set before the continuations run, so that work enqueued behind this task from inside one of
  // them starts directly instead of joining a list that has been moved away.
  task->finished = true;
  auto continuations = std::move(task->continuations);
  for (auto& next : continuations) next();
}

void SerialTasks::waitUntilIdle(std::function<void()> then) {
  if (!last_ || last_->finished) {
    then();
    return;
  }
  // Waits for the task that is last at this moment; tasks enqueued later do not delay the call.
  last_->continuations.push_back(std::move(then));
}

}  // namespace calverin::kit
