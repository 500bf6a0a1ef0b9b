#pragma once
// Names the model reads in mathematics: the symbols of a formula ("Vai2 > Vari", "𝑉𝑢𝑙"), the
// labels of a drawn figure ("D D"), and a numbered figure or equation ("Fig. 3") are nobody's name.
#include <vector>

#include <unicode/unistr.h>

#include <calverin/detect/TextModel/GLiNER.h>

namespace calverin::detect::FormulaSymbols {

// `entities` without the names, organisations and places that stand for symbols of mathematics
// in `text` (the page text the entities' ranges point into, lines parted by line feeds).
std::vector<GLiNER::Entity> withoutFormulaSymbols(const icu::UnicodeString& text, std::vector<GLiNER::Entity> entities);

}  // namespace calverin::detect::FormulaSymbols
