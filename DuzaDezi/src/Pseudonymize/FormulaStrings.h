#pragma once
// Passing the string literals of a formula through a transform, so that text
// quoted inside formulas is rewritten like any other text.

#include <functional>
#include <string>
#include <string_view>

namespace duzadezi::FormulaStrings {

// Every complete "..." literal's content (doubled quotation marks read as one)
// goes through `transform`; the result is written back with its quotation
// marks doubled. A literal still open at the end is written as collected,
// without the transform. Never fails. UTF-8 in and out.
std::string map(std::string_view formula, const std::function<std::string(const std::string&)>& transform);

}  // namespace duzadezi::FormulaStrings
