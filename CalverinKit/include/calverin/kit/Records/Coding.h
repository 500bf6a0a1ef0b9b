#pragma once
// Stored forms of review values are read strictly: an unknown text or a missing member is an
// error of its own kind, so callers can tell a damaged record from a failing disk.
#include <stdexcept>
#include <string>

namespace calverin::kit {

class DecodingError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

}  // namespace calverin::kit
