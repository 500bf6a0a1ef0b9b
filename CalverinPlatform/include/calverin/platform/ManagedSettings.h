#pragma once
// Organisation settings: a JSON object in /etc/calverin/managed.json. Honoured only when the
// file (and its folder) belong to root and nobody else can write them; otherwise ignored, so a
// user cannot forge "managed" values. Nested objects form groups ("Review": {"a": 1} is
// "Review/a"); values are strings, booleans, numbers or arrays of strings.
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>

#include "calverin/platform/Settings.h"

namespace calverin::platform {

class ManagedSettings final : public Settings {
public:
  static constexpr const char* kDefaultPath = "/etc/calverin/managed.json";
  static constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

  // Reads kDefaultPath with the root-ownership rule.
  ManagedSettings();
  // For tests: another file, and the owner it must have instead of root.
  ManagedSettings(const std::filesystem::path& file, uid_t requiredOwner);

  std::optional<SettingValue> value(std::string_view key) const override;
  bool isManaged(std::string_view key) const override { return value(key).has_value(); }
  // False when the file was absent, untrusted or malformed.
  bool isLoaded() const noexcept { return loaded_; }

private:
  void load(const std::filesystem::path& file, uid_t requiredOwner);

  std::map<std::string, SettingValue, std::less<>> values_;
  bool loaded_ = false;
};

}  // namespace calverin::platform
