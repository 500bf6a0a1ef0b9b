#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calverin/detect/TextModel/FormulaSymbols.h"

using namespace calverin::detect;

namespace {

// A page of a paper that sets formulas, as recognition reads it: its symbols come out as short
// capitalised words, its drawing's labels as single capitals. Its authors and references are
// still names.
const char* const formulaPage =
    "Let Vai2 > Vari and Vun2 \u2264 Vuna hold for every cluster, with \u03be = 2n + 1.\n"
    "Then (Vdi \u2212 Vdj) \u2264 2\u03b4v and Vuh \u2208 [Vul, Vuh] for i < j.\n"
    "Order them so that Vs < Vt < Vg \u2264 Vw = Vx \u2260 Vy.\n"
    "D D\n"
    "Vesa Vv\n"
    "Fig. 3 shows the two robots side by side.\n"
    "Anna Berg showed that the bound holds for any number of robots.\n"
    "[3] Z. Li and K. Ng, Moving many small robots at once, 2019.\n"
    "Contact: Ida Vos <ida.vos@example.org>\n";

// A letter: no formula anywhere.
const char* const letterPage =
    "Dear Mr Vo,\n"
    "Anna Berg <anna.berg@example.org> will call you.\n"
    "See Fig. 2 of the plan; Eva Lind < 18 years.\n"
    "A run of moves is denoted by S . Fig. 4 shows one; ask J. Kim.\n";

GLiNER::Entity entity(const icu::UnicodeString& text, const char* value, GLiNER::Label label, int occurrence = 0) {
  const icu::UnicodeString v = icu::UnicodeString::fromUTF8(value);
  int32_t at = text.indexOf(v);
  for (int k = 0; k < occurrence && at >= 0; ++k) at = text.indexOf(v, at + v.length());
  EXPECT_GE(at, 0) << value;
  return {label, TextRange{at, at + v.length()}, 0.8f};
}

}  // namespace

// Symbols of a formula, a drawing's labels and a numbered figure are no names; names in running
// text, in references and before an e-mail address stay, on a page of formulas as in a letter.
TEST(FormulaSymbols, SymbolsOfAFormulaAreNoNames) {
  struct Case {
    const char* page;
    const char* value;
    int occurrence;
    GLiNER::Label label;
    bool kept;
  };
  using L = GLiNER::Label;
  const std::vector<Case> cases{
      {formulaPage, "Vari", 0, L::person, false},       {formulaPage, "Vai2", 0, L::person, false},
      {formulaPage, "Vuna", 0, L::organization, false}, {formulaPage, "Vdi", 0, L::person, false},
      {formulaPage, "Vuh", 0, L::location, false},      {formulaPage, "D D", 0, L::person, false},
      {formulaPage, "Vesa Vv", 0, L::person, false},    {formulaPage, "Fig", 0, L::person, false},
      {formulaPage, "Anna Berg", 0, L::person, true},   {formulaPage, "Z. Li", 0, L::person, true},
      {formulaPage, "K. Ng", 0, L::person, true},       {formulaPage, "Ida Vos", 0, L::person, true},
      {formulaPage, "Vai2", 0, L::reference, true},     {letterPage, "Vo", 0, L::person, true},
      {letterPage, "Anna Berg", 0, L::person, true},    {letterPage, "Eva Lind", 0, L::person, true},
      {letterPage, "Fig", 0, L::person, false},         {letterPage, "S . Fig", 0, L::person, false},
      {letterPage, "J. Kim", 0, L::person, true},
  };
  for (const auto& c : cases) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(c.page);
    const auto kept = FormulaSymbols::withoutFormulaSymbols(text, {entity(text, c.value, c.label, c.occurrence)});
    EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << c.value;
  }
}
