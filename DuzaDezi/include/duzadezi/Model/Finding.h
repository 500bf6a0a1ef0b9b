#pragma once

#include "duzadezi/Model/Risk.h"

#include <cstdint>
#include <string>
#include <vector>

namespace duzadezi {

// One kind of hidden or identifying content found in an Office file.
struct Finding {
  std::string id;
  std::string title;
  Risk risk = Risk::info;
  std::int64_t count = 0;
  std::vector<std::string> parts;

  bool operator==(const Finding&) const = default;
};

}  // namespace duzadezi
