#pragma once
// The error a parse throws when the task that asked for it has been cancelled.

#include <stdexcept>
#include <stop_token>

namespace duzadezi {

class CancellationError : public std::runtime_error {
public:
  CancellationError() : std::runtime_error("The operation was cancelled.") {}
};

inline void throwIfCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw CancellationError();
}

} // namespace duzadezi
