#pragma once

#include "duzadezi/XML/XMLDocument.h"

#include <optional>
#include <string>
#include <vector>

namespace duzadezi {

// One entry of a relationships part, its target resolved to a part name.
struct Relationship {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;
  // The part the target designates; absent for an external target.
  std::optional<std::string> resolved;

  friend bool operator==(const Relationship&, const Relationship&) = default;

  // The relationships of a parsed relationships part, in document order
  // (duplicates kept); entries lacking Id, Type or Target are skipped.
  static std::vector<Relationship> parse(const XMLDocument& document, const std::string& source);

  // One "Relationship" element (any namespace) read as `parse` reads it;
  // absent when it is not one or lacks an unprefixed Id, Type or Target.
  static std::optional<Relationship> read(const XMLElement& element, const std::string& source);
};

}  // namespace duzadezi
