#pragma once
// The error a parse throws when the task that asked for it has been cancelled:
// the platform's own, so callers catch one type everywhere.

#include <stop_token>

#include "calverin/platform/Executor.h"

namespace duzadezi {

using CancellationError = calverin::platform::CancellationError;

inline void throwIfCancelled(const std::stop_token& stop) { calverin::platform::checkCancellation(stop); }

}  // namespace duzadezi
