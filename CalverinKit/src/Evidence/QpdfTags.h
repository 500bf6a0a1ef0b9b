#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit::evidence {

// Rewrites a tagged PDF through libqpdf: the document's and every structure element's language,
// and each summary box (structure type `summaryTag`) as a paragraph carrying its actual text, in
// drawing order. Throws std::exception when the file cannot be read or written.
// Kept apart from the drawing code: qpdf's headers compile only as C++17 under clang 16.
std::string retagWithQpdf(std::string_view pdf, std::string_view language, const std::vector<std::string>& actualTexts,
                          std::string_view summaryTag);

}  // namespace calverin::kit::evidence
