/*
 * Filters log messages by a process-wide threshold and passes them as records to one shared sink,
 * which writes lines to stderr unless another is set. Log::write does not test the threshold
 * itself, so callers ask isEnabled first, as LogSpan does. A span logs a begin line when made and
 * an end line with its duration when ended or destroyed, both carrying the same id.
 */
#include "calverin/platform/Log.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "calverin/platform/Iso8601.h"

namespace calverin::platform {

namespace {

// The variable must match a level name exactly, in lower case; anything else falls back to error.
// It is read once, when the threshold is first needed, so later changes to the environment have no
// effect.
LogLevel initialThreshold() noexcept {
  if (const char* env = std::getenv("CALVERIN_LOG_LEVEL")) {
    if (auto level = logLevelFromRaw(env)) return *level;
  }
  return LogLevel::error;
}

// A static inside the function is set up on first use, so code that logs during static
// initialisation finds it ready.
std::atomic<int>& thresholdStorage() noexcept {
  static std::atomic<int> value{static_cast<int>(initialThreshold())};
  return value;
}

class StderrSink final : public LogSink {
public:
  void write(const LogRecord& record) override {
    std::string line;
    line.reserve(record.message.size() + 64);
    line += iso8601::formatWithMilliseconds(record.time);
    line += " [";
    line += record.subsystem;
    line += ':';
    line += record.category;
    line += "] ";
    line += rawValue(record.level);
    line += ": ";
    // One record is one line: control characters cannot forge further records.
    for (char c : record.message) {
      // Compared as unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative
      // and blank them as control characters.
      const auto u = static_cast<unsigned char>(c);
      line += (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    line += '\n';
    // A single write keeps lines from different processes whole.
    std::size_t done = 0;
    // A short write goes on from where it stopped; an error drops the rest of the line.
    while (done < line.size()) {
      const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
};

// The mutex guards the pointer and is also held while the sink writes, so a sink receives one
// record at a time.
struct SinkState {
  std::mutex mutex;
  std::shared_ptr<LogSink> sink = std::make_shared<StderrSink>();
};

SinkState& sinkState() {
  static SinkState state;
  return state;
}

std::atomic<std::uint64_t> nextSpanId{1};

}  // namespace

std::string_view rawValue(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::debug:
      return "debug";
    case LogLevel::info:
      return "info";
    case LogLevel::notice:
      return "notice";
    case LogLevel::error:
      return "error";
    case LogLevel::fault:
      return "fault";
    case LogLevel::off:
      return "off";
  }
  return "off";
}

std::optional<LogLevel> logLevelFromRaw(std::string_view raw) noexcept {
  // A new level must be added here as well as in rawValue, or its name will not be recognised.
  for (LogLevel level :
       {LogLevel::debug, LogLevel::info, LogLevel::notice, LogLevel::error, LogLevel::fault, LogLevel::off}) {
    if (rawValue(level) == raw) return level;
  }
  return std::nullopt;
}

namespace detail {

// Each {} takes the next argument, and doubled braces give one literal brace: "{{{}}}" with the
// argument 7 yields "{7}". A lone brace is copied as it stands, and surplus arguments are ignored.
std::string formatLogMessage(std::string_view format, const std::vector<LogArgument>& arguments) {
  std::string out;
  out.reserve(format.size() + 16 * arguments.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
      out += '}';
      ++i;
    } else if (c == '{' && i + 1 < format.size() && format[i + 1] == '}') {
      if (next < arguments.size()) {
        const LogArgument& argument = arguments[next];
        out += argument.isPrivate ? std::string_view("<private>") : std::string_view(argument.text);
      } else {
        out += "<missing>";
      }
      ++next;
      ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace detail

Log::Log(std::string subsystem, std::string category)
    : subsystem_(std::move(subsystem)), category_(std::move(category)) {}

bool Log::isEnabled(LogLevel level) noexcept {
  // Relies on the levels' numeric values rising with severity, with off the highest. Relaxed order
  // is enough because no other data depends on the threshold.
  return level != LogLevel::off && static_cast<int>(level) >= thresholdStorage().load(std::memory_order_relaxed);
}

LogLevel Log::threshold() noexcept { return static_cast<LogLevel>(thresholdStorage().load()); }

void Log::setThreshold(LogLevel level) noexcept { thresholdStorage().store(static_cast<int>(level)); }

// Null restores the stderr sink. The lock waits for a write in progress, so once the previous sink
// is returned, it gets no more records from here.
std::shared_ptr<LogSink> Log::setSink(std::shared_ptr<LogSink> sink) {
  SinkState& state = sinkState();
  std::lock_guard lock(state.mutex);
  if (!sink) sink = std::make_shared<StderrSink>();
  std::swap(state.sink, sink);
  return sink;
}

// The time is taken before the lock, so records from several threads may arrive slightly out of
// time order. A sink must not log through Log from its own write: the mutex is not recursive.
void Log::write(LogLevel level, std::string message) const {
  LogRecord record{std::chrono::system_clock::now(), level, subsystem_, category_, std::move(message)};
  SinkState& state = sinkState();
  std::lock_guard lock(state.mutex);
  try {
    state.sink->write(record);
  } catch (...) {
    // Logging never takes the program down.
  }
}

LogSpan Log::span(std::string name, LogLevel level) const { return LogSpan(*this, std::move(name), level); }

// The id is drawn even when the level is disabled, so ids in the log may have gaps.
LogSpan::LogSpan(const Log& log, std::string name, LogLevel level)
    : log_(log),
      name_(std::move(name)),
      level_(level),
      id_(nextSpanId.fetch_add(1, std::memory_order_relaxed)),
      start_(std::chrono::steady_clock::now()),
      active_(true) {
  if (Log::isEnabled(level_)) {
    log_.write(level_, "begin " + name_ + " #" + std::to_string(id_));
  }
}

LogSpan::LogSpan(LogSpan&& other) noexcept
    : log_(std::move(other.log_)),
      name_(std::move(other.name_)),
      level_(other.level_),
      id_(other.id_),
      start_(other.start_),
      active_(other.active_) {
  // Leaves the end line to the new span alone; otherwise both destructors would log it.
  other.active_ = false;
}

LogSpan::~LogSpan() { end(); }

void LogSpan::end() noexcept {
  if (!active_) return;
  // Cleared before the level test, so a span ended while disabled stays ended, and the destructor
  // after an explicit end() does nothing.
  active_ = false;
  if (!Log::isEnabled(level_)) return;
  try {
    // Whole microseconds give the three decimals: 1,234,567 ns become 1234 and print as "1.234
    // ms".
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed()).count();
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.3f ms", static_cast<double>(micros) / 1000.0);
    log_.write(level_, "end " + name_ + " #" + std::to_string(id_) + " (" + duration + ")");
  } catch (...) {}
}

// Keeps growing after end(); the steady clock ignores changes to the system time.
std::chrono::steady_clock::duration LogSpan::elapsed() const noexcept {
  return std::chrono::steady_clock::now() - start_;
}

}  // namespace calverin::platform
