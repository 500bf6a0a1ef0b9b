// Opening a passphrase-sealed key file made of arbitrary bytes, as a pseudonym key file is opened.
// The only outcomes allowed are the payload or the seal's own failure (not a sealed file, wrong
// passphrase, derivation failed); no crash, sanitizer report, other exception or hang. The
// envelope caps the derivation work a file can ask for, so a hostile count cannot stall a run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <calverin/platform/PassphraseSeal.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using calverin::platform::PassphraseSeal;
  const calverin::platform::ByteView envelope(bytes, size);
  static const std::optional<std::string> kinds[] = {std::nullopt, std::string("pseudonymKey")};
  for (const auto& kind : kinds) {
    try {
      (void)PassphraseSeal::open(envelope, "correct horse battery", kind);
    } catch (const PassphraseSeal::Failure&) {}
  }
  return 0;
}
