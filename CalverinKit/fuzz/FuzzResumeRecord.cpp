// The saved review of a document decoded from arbitrary JSON text, as a resume record's contents
// are once unsealed (a record another version wrote, or one damaged before it was sealed). The
// only outcomes allowed are a snapshot, a JSON parse error or DecodingError; what the review
// window asks of a snapshot must then hold up.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include <calverin/kit/Records/Coding.h>
#include <calverin/kit/Review/DocumentResume.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using calverin::kit::DocumentResume;
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  const auto parsed = nlohmann::json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return 0;
  try {
    const auto snapshot = parsed.get<DocumentResume::Snapshot>();
    (void)snapshot.hasWork();
    (void)snapshot.decidedCount();
    (void)calverin::kit::secondsSinceReferenceDate(snapshot.savedAt);
    for (const auto& unit : snapshot.units) {
      for (const auto& entry : unit.entries) (void)entry.rect();
    }
    (void)nlohmann::json(snapshot).dump();
  } catch (const calverin::kit::DecodingError&) {
  } catch (const nlohmann::json::exception&) {}
  return 0;
}
