#pragma once
// Waiting for the shared pool before a process ends. Work still running on the pool while
// static objects are destroyed reads freed memory, so every program's end waits here first.
#include <chrono>

namespace calverin::platform {

// Waits until every task posted to ThreadPool::shared() before the call has finished, at most
// `limit` in all. Returns false when the limit ran out or when called from a pool worker.
bool drainSharedPool(std::chrono::milliseconds limit);

}  // namespace calverin::platform
