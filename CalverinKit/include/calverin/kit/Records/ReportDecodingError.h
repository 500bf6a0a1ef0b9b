#pragma once
// A stored report or record that cannot be read: the member at fault and what was wrong with it.
#include <stdexcept>
#include <string>

namespace calverin::kit {

class ReportDecodingError : public std::runtime_error {
public:
  explicit ReportDecodingError(const std::string& message) : std::runtime_error(message) {}
  ReportDecodingError(std::string member, std::string description)
      : std::runtime_error("The report cannot be read: member \"" + member + "\" " + description + "."),
        member_(std::move(member)),
        description_(std::move(description)) {}

  // Empty when the text is not JSON at all.
  const std::string& member() const noexcept { return member_; }
  const std::string& description() const noexcept { return description_; }

private:
  std::string member_;
  std::string description_;
};

}  // namespace calverin::kit
