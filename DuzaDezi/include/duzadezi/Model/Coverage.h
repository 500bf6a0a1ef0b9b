#pragma once

#include <string>
#include <vector>

namespace duzadezi {

// What an inspection examined and what it did not.
struct Coverage {
  struct Entry {
    std::string part;
    std::string reason;
    bool operator==(const Entry&) const = default;
  };

  std::vector<std::string> examined;
  std::vector<Entry> unknown;
  std::vector<Entry> notExamined;

  bool operator==(const Coverage&) const = default;
};

}  // namespace duzadezi
