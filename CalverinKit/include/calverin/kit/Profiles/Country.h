#pragma once
// The countries with a freedom-of-information preset: their languages, regional identifier
// packs and reason-code set, and the profile built from them.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <calverin/kit/Profiles/RedactionProfile.h>

namespace calverin::kit {

struct Country {
  enum class Code { netherlands, belgium, france, canada, unitedKingdom, ireland };
  static constexpr std::array<Code, 6> allCases{Code::netherlands, Code::belgium,       Code::france,
                                                Code::canada,      Code::unitedKingdom, Code::ireland};

  Code code = Code::netherlands;

  // Exact, case-sensitive: "GB" or "nl" give none.
  static std::optional<Country> fromRaw(std::string_view raw) noexcept;

  std::string_view rawValue() const noexcept;
  std::string_view name() const noexcept;
  std::string_view reasonCodeSetID() const noexcept;
  std::vector<std::string> recognitionLanguages() const;
  std::optional<std::set<std::string>> regionCodes() const;
  std::string_view description() const noexcept;
  // Built once per country.
  const RedactionProfile& preset() const;

  friend bool operator==(const Country&, const Country&) = default;
  friend auto operator<=>(const Country&, const Country&) = default;
};

}  // namespace calverin::kit
