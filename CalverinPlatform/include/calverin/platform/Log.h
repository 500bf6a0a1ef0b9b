#pragma once
// Diagnostic logging by subsystem and category, to stderr.
//
// Values interpolated into a message are private by default and print as "<private>": file
// names, text, paths and error messages may carry user data. Numbers and booleans are public
// (counts, sizes, durations). Wrap a value in publicValue() only when it can never carry user
// data, and in privateValue() to hide a number.
//
// The threshold comes from CALVERIN_LOG_LEVEL (debug, info, notice, error, fault, off); the
// default is "error", so tests and normal runs stay quiet.
#include <chrono>
#include <concepts>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace calverin::platform {

enum class LogLevel { debug = 0, info = 1, notice = 2, error = 3, fault = 4, off = 5 };

std::string_view rawValue(LogLevel level) noexcept;
std::optional<LogLevel> logLevelFromRaw(std::string_view raw) noexcept;

struct LogRecord {
  std::chrono::system_clock::time_point time;
  LogLevel level;
  std::string subsystem;
  std::string category;
  std::string message;  // private values already elided
};

class LogSink {
public:
  virtual ~LogSink() = default;
  // Called from any thread; calls are serialised by the logging system.
  virtual void write(const LogRecord& record) = 0;
};

template <typename T>
struct PublicLogValue {
  const T& value;
};
template <typename T>
struct PrivateLogValue {
  const T& value;
};
template <typename T>
PublicLogValue<T> publicValue(const T& value) {
  return {value};
}
template <typename T>
PrivateLogValue<T> privateValue(const T& value) {
  return {value};
}

namespace detail {

struct LogArgument {
  std::string text;
  bool isPrivate;
};

template <typename T>
std::string renderLogValue(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return value ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return std::string(std::string_view(value));
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    return value.string();
  } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char>) {
    return std::to_string(value);
  } else {
    std::ostringstream out;
    out << value;
    return out.str();
  }
}

template <typename T>
LogArgument makeLogArgument(const PublicLogValue<T>& v) {
  return {renderLogValue(v.value), false};
}
template <typename T>
LogArgument makeLogArgument(const PrivateLogValue<T>&) {
  return {std::string(), true};
}
template <typename T>
LogArgument makeLogArgument(const T& value) {
  if constexpr ((std::is_arithmetic_v<T> && !std::is_same_v<T, char>) || std::is_enum_v<T>) {
    if constexpr (std::is_enum_v<T>) {
      return {std::to_string(static_cast<std::underlying_type_t<T>>(value)), false};
    } else {
      return {renderLogValue(value), false};
    }
  } else {
    return {std::string(), true};
  }
}

// "{}" takes the next argument, "{{" and "}}" are literal braces.
std::string formatLogMessage(std::string_view format, const std::vector<LogArgument>& arguments);

}  // namespace detail

class LogSpan;

class Log {
public:
  // subsystem: e.g. "calverin"; category: e.g. "intake". Both are public text.
  Log(std::string subsystem, std::string category);

  const std::string& subsystem() const noexcept { return subsystem_; }
  const std::string& category() const noexcept { return category_; }

  static bool isEnabled(LogLevel level) noexcept;
  static LogLevel threshold() noexcept;
  static void setThreshold(LogLevel level) noexcept;
  // Replaces where records go (nullptr restores stderr); returns the previous sink.
  static std::shared_ptr<LogSink> setSink(std::shared_ptr<LogSink> sink);

  template <typename... Args>
  void log(LogLevel level, std::string_view format, const Args&... args) const {
    if (!isEnabled(level)) return;
    write(level, detail::formatLogMessage(format, {detail::makeLogArgument(args)...}));
  }
  template <typename... Args>
  void debug(std::string_view format, const Args&... args) const {
    log(LogLevel::debug, format, args...);
  }
  template <typename... Args>
  void info(std::string_view format, const Args&... args) const {
    log(LogLevel::info, format, args...);
  }
  template <typename... Args>
  void notice(std::string_view format, const Args&... args) const {
    log(LogLevel::notice, format, args...);
  }
  template <typename... Args>
  void error(std::string_view format, const Args&... args) const {
    log(LogLevel::error, format, args...);
  }
  template <typename... Args>
  void fault(std::string_view format, const Args&... args) const {
    log(LogLevel::fault, format, args...);
  }

  // A timing span: logs its start and, on end() or destruction, its duration. The name is
  // public text and must not carry user data.
  [[nodiscard]] LogSpan span(std::string name, LogLevel level = LogLevel::debug) const;

private:
  friend class LogSpan;
  void write(LogLevel level, std::string message) const;

  std::string subsystem_;
  std::string category_;
};

class LogSpan {
public:
  LogSpan(const LogSpan&) = delete;
  LogSpan& operator=(const LogSpan&) = delete;
  LogSpan(LogSpan&& other) noexcept;
  LogSpan& operator=(LogSpan&&) = delete;
  ~LogSpan();

  // Ends the span now (once); later calls and destruction do nothing.
  void end() noexcept;
  std::chrono::steady_clock::duration elapsed() const noexcept;
  std::uint64_t id() const noexcept { return id_; }

private:
  friend class Log;
  LogSpan(const Log& log, std::string name, LogLevel level);

  Log log_;
  std::string name_;
  LogLevel level_;
  std::uint64_t id_;
  std::chrono::steady_clock::time_point start_;
  bool active_;
};

}  // namespace calverin::platform
