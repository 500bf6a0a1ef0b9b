#pragma once
// A reviewer's own name for a pseudonymised value, turned into the placeholder that is written:
// upper-case letters, digits and hyphens in parentheses, unique within the document.
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace calverin::kit {

struct PlaceholderName {
  PlaceholderName() = delete;

  static constexpr int maximumLength = 20;

  class Problem : public std::runtime_error {
  public:
    enum class Kind { empty, tooLong, characters, taken };
    explicit Problem(Kind kind);
    Kind kind() const noexcept { return kind_; }
    friend bool operator==(const Problem& a, const Problem& b) noexcept { return a.kind_ == b.kind_; }

  private:
    Kind kind_;
  };

  // "(NAME)"; throws Problem.
  static std::string normalised(std::string_view typed, const std::set<std::string>& taken);
};

}  // namespace calverin::kit
