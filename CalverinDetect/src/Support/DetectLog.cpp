/*
 * Sends the module's messages and timing spans to the platform log under one subsystem name.
 * error() and info() differ only in level and share write(), which decides whether the private
 * detail is left out, printed openly or marked private. That choice rests on an environment switch
 * read once per process.
 */
#include "Support/DetectLog.h"

#include <cstdlib>
#include <cstring>

namespace calverin::detect::log {

bool debugEnabled() {
  // The static is initialised on the first call, so later changes to the variable have no effect.
  // Only the exact text "1" turns it on; "true" or "01" does not.
  static const bool enabled = [] {
    const char* v = std::getenv("CALVERIN_DETECT_DEBUG");
    return v != nullptr && std::strcmp(v, "1") == 0;
  }();
  return enabled;
}

namespace {

// The message is always logged as public, so anything sensitive must come in through
// privateDetail.
void write(platform::LogLevel level, std::string_view category, std::string_view message,
           std::string_view privateDetail) {
  const platform::Log log{std::string(subsystem), std::string(category)};
  const std::string text(message);
  if (privateDetail.empty()) {
    log.log(level, "{}", platform::publicValue(text));
  } else if (debugEnabled()) {
    log.log(level, "{} {}", platform::publicValue(text), platform::publicValue(std::string(privateDetail)));
  } else {
    log.log(level, "{} {}", platform::publicValue(text), platform::privateValue(std::string(privateDetail)));
  }
}

}  // namespace

void error(std::string_view category, std::string_view message, std::string_view privateDetail) {
  write(platform::LogLevel::error, category, message, privateDetail);
}

void info(std::string_view category, std::string_view message, std::string_view privateDetail) {
  write(platform::LogLevel::info, category, message, privateDetail);
}

platform::LogSpan performance(std::string name) {
  // The category is fixed here, so one Log serves every span; write() builds its own because the
  // category changes from call to call.
  static const platform::Log log{std::string(subsystem), "Performance"};
  return log.span(std::move(name));
}

}  // namespace calverin::detect::log
