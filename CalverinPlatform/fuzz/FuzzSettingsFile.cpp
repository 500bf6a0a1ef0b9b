// Reading the per-user settings file made of arbitrary bytes, as the programs that do not use Qt
// read the app's settings. Unreadable lines are skipped; no crash, sanitizer report, exception or
// hang, and every value read can be asked for by its key.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <calverin/platform/IniSettings.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const auto settings = calverin::platform::IniSettings::parse(text);
  for (const auto& [key, value] : settings.values()) {
    (void)value;
    if (!settings.value(key)) __builtin_trap();
  }
  return 0;
}
