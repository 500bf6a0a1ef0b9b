#pragma once
// Page lists typed by a reviewer ("4–9, 12"), read into 0-based indexes and written back.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit {

struct PageRange {
  PageRange() = delete;

  // The message shown under the field.
  class Problem : public std::runtime_error {
  public:
    explicit Problem(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
    friend bool operator==(const Problem& a, const Problem& b) { return std::string(a.what()) == b.what(); }
  };

  // Sorted, distinct 0-based indexes; throws Problem for the first piece that cannot be read.
  static std::vector<std::int64_t> parse(std::string_view text, std::int64_t pageCount);
  // Runs of pages as "4–9, 12" (en dash, comma and space).
  static std::string format(std::vector<std::int64_t> indexes);
};

}  // namespace calverin::kit
