#pragma once
// Recovers the exact bytes a signature covers: the signed JSON object without its signature
// member. The bytes are scanned, never parsed and re-serialised, so every other byte stays.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::detect {

class SignedJSON {
public:
  SignedJSON() = delete;

  // Removes the first top-level member called `name` together with one adjoining comma.
  // Only compact objects are accepted: no white space before a key or between a key and its
  // colon. Returns nullopt for malformed input and when the member is not at the top level;
  // callers treat that as a signature that cannot be verified. Never throws for any input.
  static std::optional<std::vector<std::uint8_t>> withoutMember(std::string_view name,
                                                                std::span<const std::uint8_t> json);
  static std::optional<std::string> withoutMember(std::string_view name, std::string_view json);
};

}  // namespace calverin::detect
