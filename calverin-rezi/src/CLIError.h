#pragma once
// A usage error of the tool itself; the description is the message printed.

#include <stdexcept>
#include <string>

namespace calverin::rezi {

class CLIError : public std::runtime_error {
public:
  explicit CLIError(const std::string& description) : std::runtime_error(description) {}
  std::string description() const { return what(); }
};

}  // namespace calverin::rezi
