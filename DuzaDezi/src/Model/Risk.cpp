/*
 * Maps risk levels to their raw names and back; an unknown name gives nullopt, while a value
 * outside the enumerators is written as "info".
 */
#include "duzadezi/Model/Risk.h"

namespace duzadezi {

std::string_view rawValue(Risk risk) noexcept {
  switch (risk) {
    case Risk::info:
      return "info";
    case Risk::low:
      return "low";
    case Risk::medium:
      return "medium";
    case Risk::high:
      return "high";
  }
  return "info";
}

template <>
std::optional<Risk> fromRaw<Risk>(std::string_view raw) {
  for (Risk r : {Risk::info, Risk::low, Risk::medium, Risk::high})
    if (rawValue(r) == raw) return r;
  return std::nullopt;
}

}  // namespace duzadezi
