#pragma once

// Private to the package layer: the text operations part names need.

#include <optional>
#include <string>
#include <string_view>

namespace duzadezi::PackageText {

inline constexpr const char* contentTypesPart = "[Content_Types].xml";

// Unicode default lower-casing (not locale-tailored).
std::string lowercased(std::string_view text);

bool endsWith(std::string_view text, std::string_view suffix) noexcept;
bool startsWith(std::string_view text, std::string_view prefix) noexcept;

}  // namespace duzadezi::PackageText
