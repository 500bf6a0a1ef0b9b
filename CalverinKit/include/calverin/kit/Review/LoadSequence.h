#pragma once
// Keeping asynchronous work in order on the GUI thread: the newest load wins (LoadSequence), and
// queued operations run strictly one after another (SerialTasks). Both are confined to one
// executor that the caller injects (the app passes its GUI thread); an operation reports that
// it has finished through the callback it is given, from any thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

namespace calverin::kit {

// Runs a function later on the confined thread, in posting order.
using MainExecutor = std::function<void(std::function<void()>)>;

class LoadSequence {
public:
  struct Token {
    std::uint64_t value = 0;
    friend bool operator==(const Token&, const Token&) = default;
  };
  using Finished = std::function<void()>;
  using Operation = std::function<void(Token, std::stop_token, Finished)>;

  explicit LoadSequence(MainExecutor executor);

  // Cancels the running load, numbers a new one and runs it. `completion` gets whether the load
  // was still the newest when it finished.
  void start(Operation operation, std::function<void(bool)> completion = {});
  bool isCurrent(Token token) const noexcept { return token.value == latest_; }
  bool isRunning() const noexcept { return task_ != nullptr; }
  // Cancels and lets go of the running load; `latest` stays.
  void cancel();
  std::uint64_t latest() const noexcept { return latest_; }

private:
  struct Task {
    std::stop_source stop;
  };
  MainExecutor executor_;
  std::uint64_t latest_ = 0;
  std::shared_ptr<Task> task_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class SerialTasks {
public:
  using Finished = std::function<void()>;
  using Operation = std::function<void(Finished)>;

  explicit SerialTasks(MainExecutor executor);

  // Starts `operation` once every operation enqueued before it has finished.
  void enqueue(Operation operation);
  // Calls `then` once the operation that was last at the time of the call has finished (at
  // once when there is none); operations enqueued later are not waited for.
  void waitUntilIdle(std::function<void()> then);

private:
  struct Task {
    bool finished = false;
    std::vector<std::function<void()>> continuations;
  };
  void finish(const std::shared_ptr<Task>& task);

  MainExecutor executor_;
  std::shared_ptr<Task> last_;
};

}  // namespace calverin::kit
