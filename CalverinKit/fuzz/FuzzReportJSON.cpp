// A signed report read back from arbitrary text, as the verify window and the batch summary read a
// report a recipient hands over. The only outcomes allowed are a report or ReportDecodingError; a
// report that was read re-encodes, and checking its signature never throws.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include <calverin/kit/Records/RedactionReport.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using calverin::kit::RedactionReportV3;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const std::span<const std::uint8_t> stored(bytes, size);
  try {
    const RedactionReportV3 report = RedactionReportV3::fromJSON(text);
    (void)report.requiredSchemaVersion();
    (void)report.allChecksPassed();
    (void)report.canonicalJSON();
    (void)report.signingBytes();
    (void)report.hasValidSignature();
    (void)report.hasValidSignature(stored);
    static const std::array<std::array<std::uint8_t, 32>, 1> trusted{};
    (void)report.signatureTrust(trusted, stored);
  } catch (const calverin::kit::ReportDecodingError&) {}
  return 0;
}
