// Reading a saved Office cleaning profile made of arbitrary bytes, as the Office window and
// unattended watched folders load one by name. The only failure allowed is ModelJSONError (the
// profile is not JSON, or not a profile); no crash, sanitizer report, other exception or hang.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "duzadezi/Model/ModelJSON.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(bytes, bytes + size);
  } catch (const nlohmann::json::exception&) {
    return 0;  // the loader reports this as ModelJSONError
  }
  try {
    const auto choices = duzadezi::ModelJSON::decodeChoices(parsed);
    // A profile read back is written and read again the same way.
    (void)duzadezi::ModelJSON::decodeChoices(nlohmann::json(duzadezi::ModelJSON::encode(choices)));
  } catch (const duzadezi::ModelJSONError&) {}
  return 0;
}
