#pragma once
// Where a software update stands, and what the user can do about it. Plain values: the app's
// update controller holds one, its settings pane shows the line and one button per action.
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace calverin::platform {

enum class UpdateAction { install, installAndRelaunch, later, skip, cancel };

class UpdateStatus {
public:
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Checking {
    bool operator==(const Checking&) const = default;
  };
  struct UpToDate {
    std::string checkedAt;
    bool operator==(const UpToDate&) const = default;
  };
  struct Available {
    std::string version;
    std::optional<std::string> notes;
    bool operator==(const Available&) const = default;
  };
  struct Downloading {
    std::optional<double> fraction;
    bool operator==(const Downloading&) const = default;
  };
  struct Extracting {
    bool operator==(const Extracting&) const = default;
  };
  struct ReadyToInstall {
    std::string version;
    bool operator==(const ReadyToInstall&) const = default;
  };
  struct Installing {
    bool operator==(const Installing&) const = default;
  };
  struct Failed {
    std::string reason;
    bool operator==(const Failed&) const = default;
  };
  using Value =
      std::variant<Idle, Checking, UpToDate, Available, Downloading, Extracting, ReadyToInstall, Installing, Failed>;

  UpdateStatus() = default;
  UpdateStatus(Value value) : value_(std::move(value)) {}  // NOLINT: a status is its case
  const Value& value() const { return value_; }

  // The status line; none while idle.
  std::optional<std::string> line(const std::string& appName) const;
  std::vector<UpdateAction> offers() const;
  bool isBusy() const;
  // "YYYY-MM-DD" of a moment, in UTC.
  static std::string day(long long secondsSinceEpoch);

  bool operator==(const UpdateStatus&) const = default;

private:
  Value value_ = Idle{};
};

}  // namespace calverin::platform
