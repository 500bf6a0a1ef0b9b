#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

// The parts a cleaned package may keep, and those it always takes out.
struct Allowlist {
  struct Disposition {
    enum class Kind { passes, removed };
    Kind kind = Kind::passes;
    std::vector<std::string> notes;  // passes: what examines the part
    std::string finding;             // removed: the finding that covers it

    static Disposition passes(std::vector<std::string> notes);
    static Disposition removed(std::string finding);
    bool isPasses() const noexcept { return kind == Kind::passes; }
    bool operator==(const Disposition&) const = default;
  };

  // Dispositions of OOXML parts by content type (compared exactly);
  // built once, read-only afterwards.
  static const std::map<std::string, Disposition, std::less<>>& ooxml();

  // Disposition of an OpenDocument archive entry by its path.
  static std::optional<Disposition> odf(std::string_view path);
};

}  // namespace duzadezi
