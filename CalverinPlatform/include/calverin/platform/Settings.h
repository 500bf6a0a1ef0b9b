#pragma once
// Read access to preferences for code outside the GUI. The application writes its settings with
// QSettings (INI form); organisations may force values in a root-owned JSON file. Keys use "/"
// between groups, as QSettings does ("Review/showHints").
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace calverin::platform {

using SettingValue = std::variant<std::string, std::vector<std::string>, bool, std::int64_t, double>;

class Settings {
public:
  virtual ~Settings() = default;

  virtual std::optional<SettingValue> value(std::string_view key) const = 0;
  // True when an organisation fixed this key, so the user cannot change it.
  virtual bool isManaged(std::string_view /*key*/) const { return false; }

  // Typed reads. A value that does not convert cleanly reads as absent, so the caller's default
  // applies: strings "true"/"false"/"1"/"0" are booleans, decimal strings are numbers.
  std::optional<std::string> string(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  // A single string reads as a one-element list.
  std::optional<std::vector<std::string>> stringList(std::string_view key) const;

  // The user's settings file under managed settings from /etc/calverin/managed.json. Missing or
  // unreadable files read as empty; this never throws for file content.
  static std::shared_ptr<const Settings> loadDefault();
};

// A fixed map, for tests and for code that builds settings itself.
class InMemorySettings final : public Settings {
public:
  InMemorySettings() = default;
  explicit InMemorySettings(std::map<std::string, SettingValue, std::less<>> values, bool managed = false);
  void set(std::string key, SettingValue value);
  void remove(std::string_view key);
  std::optional<SettingValue> value(std::string_view key) const override;
  bool isManaged(std::string_view key) const override;

private:
  std::map<std::string, SettingValue, std::less<>> values_;
  bool managed_ = false;
};

// Looks keys up in order; the first layer holding a key wins.
class LayeredSettings final : public Settings {
public:
  explicit LayeredSettings(std::vector<std::shared_ptr<const Settings>> layers);
  std::optional<SettingValue> value(std::string_view key) const override;
  bool isManaged(std::string_view key) const override;

private:
  std::vector<std::shared_ptr<const Settings>> layers_;
};

}  // namespace calverin::platform
