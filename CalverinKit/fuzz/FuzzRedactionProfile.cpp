// A redaction profile read from arbitrary text, as a profile file is imported or loaded at start.
// Reading is lenient: the only outcomes allowed are a profile or ProfileReadError. A profile that
// was read writes out, and what it writes reads back as the same profile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <calverin/kit/Profiles/RedactionProfile.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using calverin::kit::RedactionProfile;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::string written;
  try {
    written = RedactionProfile::fromText(text).jsonText();
  } catch (const calverin::kit::ProfileReadError&) {
    return 0;
  }
  // What was written is this system's own form: it must read back and write the same bytes.
  if (RedactionProfile::fromText(written).jsonText() != written) std::abort();
  return 0;
}
