/*
 * Sends log lines to standard error through one writer whose static mutex keeps lines from
 * different threads apart. Errors are always written; information lines only when debugging is on,
 * and the same switch decides whether a detail is printed or masked.
 */
#include "Engine/DetectLog.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>

namespace calverin::detect::log {

bool debugEnabled() {
  // The variable is read once, at the first call, so changing it later has no effect; a value such
  // as "true" leaves debugging off.
  static const bool enabled = [] {
    const char* v = std::getenv("CALVERIN_DETECT_DEBUG");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return enabled;
}

namespace {

void write(std::string_view level, std::string_view category, std::string_view message,
           std::string_view privateDetail) {
  static std::mutex lock;
  std::lock_guard guard(lock);
  std::cerr << "com.tollerbylab.calverin.detect [" << category << "] " << level << ": " << message;
  if (!privateDetail.empty()) std::cerr << " " << (debugEnabled() ? privateDetail : std::string_view("<private>"));
  std::cerr << '\n';
}

}  // namespace

void error(std::string_view category, std::string_view message, std::string_view privateDetail) {
  write("error", category, message, privateDetail);
}

void info(std::string_view category, std::string_view message, std::string_view privateDetail) {
  if (!debugEnabled()) return;
  write("info", category, message, privateDetail);
}

}  // namespace calverin::detect::log
