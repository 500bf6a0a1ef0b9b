#pragma once

#include "duzadezi/XML/XMLDocument.h"

#include <map>
#include <optional>
#include <string>

namespace duzadezi {

// The media types a package declares in "[Content_Types].xml". Lookups
// ignore letter case.
struct ContentTypes {
  // Lower-cased extension as written (no dot removed) -> content type.
  std::map<std::string, std::string> defaults;
  // Percent-decoded part name without its leading "/", lower-cased -> content type.
  std::map<std::string, std::string> overrides;

  ContentTypes() = default;
  explicit ContentTypes(const XMLDocument& document);

  // The override for the part, else the default for its extension.
  std::optional<std::string> type(const std::string& part) const;
};

}  // namespace duzadezi
