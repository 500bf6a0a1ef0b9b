#pragma once
// Reads the INI form QSettings writes: [General] holds top-level keys, other sections are
// groups, "\" in a key separates subgroups, %XX/%UXXXX escape key characters, values may be
// quoted, carry C-style escapes, form comma-separated lists, or use @String()/@ByteArray()/
// @Invalid(). Types other QSettings values (@Variant, @Rect, ...) are skipped.
#include <filesystem>
#include <map>
#include <string>

#include "calverin/platform/Settings.h"

namespace calverin::platform {

class IniSettings final : public Settings {
public:
  IniSettings() = default;
  // Unparseable lines are skipped, as QSettings does.
  static IniSettings parse(std::string_view text);
  // A missing, unreadable or oversized file reads as empty.
  static IniSettings load(const std::filesystem::path& file);

  std::optional<SettingValue> value(std::string_view key) const override;
  const std::map<std::string, SettingValue, std::less<>>& values() const noexcept { return values_; }

  static constexpr std::size_t kMaxFileSize = std::size_t{8} << 20;

private:
  std::map<std::string, SettingValue, std::less<>> values_;
};

}  // namespace calverin::platform
