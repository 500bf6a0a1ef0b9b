#pragma once
// A value guarded by its own non-recursive lock; the only way to reach it is withLock.
#include <mutex>
#include <type_traits>
#include <utility>

namespace calverin::pdf {

template <typename Value>
class Locked {
public:
  explicit Locked(Value value) : value_(std::move(value)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Runs body with access to the value under the lock; the lock is released on every path,
  // thrown errors pass through unchanged. The body must not enter the same box again.
  template <typename Body>
  auto withLock(Body&& body) -> std::invoke_result_t<Body, Value&> {
    std::lock_guard<std::mutex> guard(lock_);
    return std::forward<Body>(body)(value_);
  }

private:
  std::mutex lock_;
  Value value_;
};

}  // namespace calverin::pdf
