/*
 * Checks two rewrites of formula text: replacing sheet names in references, and passing string
 * literals through a caller's function. Sheet renaming is run in both spreadsheet and OpenDocument
 * notation through two small wrappers around the same function. Everything outside the replaced
 * names or literals has to come back unchanged.
 */
#include "Pseudonymize/FormulaStrings.h"
#include "Pseudonymize/SheetRenaming.h"

#include <gtest/gtest.h>

#include <vector>

namespace formula_strings_tests {

using namespace duzadezi;

namespace {

struct Case {
  std::string formula;
  std::string expected;
};

std::string spreadsheet(const std::string& formula, const std::map<std::string, std::string>& renames) {
  return SheetRenaming::rewrite(formula, renames, U"!", U"");
}

// Here a dot ends the sheet name instead of an exclamation mark. The last argument lists
// characters that may stand before a name, such as the bracket, dollar sign and colon in the cases
// below.
std::string openDocument(const std::string& formula, const std::map<std::string, std::string>& renames) {
  return SheetRenaming::rewrite(formula, renames, U".", U"[$: ");
}

}  // namespace

TEST(SheetRenaming, SpreadsheetReferences) {
  // Keys are in lower case and match any casing; the values are written as given, inside quotes.
  // An apostrophe in a new name is doubled, so Q1!A1 becomes 'Bob''s'!A1.
  const std::map<std::string, std::string> renames = {{"budget", "Plan"}, {"q1", "Bob's"}, {"old sheet", "New"}};
  // A span gets one pair of quotes around both names, even if only one is renamed. Budget is left
  // alone inside a string literal, as part of a longer name such as XBudget, or without the
  // exclamation mark after it.
  const std::vector<Case> cases = {
      {"SUM(Budget!A1)", "SUM('Plan'!A1)"},
      {"'Budget'!A1", "'Plan'!A1"},
      {"BUDGET!A1+budget!B2", "'Plan'!A1+'Plan'!B2"},
      {"Budget:Other!A1", "'Plan:Other'!A1"},
      {"'Other:Budget'!A1", "'Other:Plan'!A1"},
      {"\"Budget!A1\"&Budget", "\"Budget!A1\"&Budget"},
      {"\"say \"\"Budget!A1\"\"\"&Budget!C3", "\"say \"\"Budget!A1\"\"\"&'Plan'!C3"},
      {"A1:B2", "A1:B2"},
      {"Budget", "Budget"},
      {"Q1!A1", "'Bob''s'!A1"},
      {"'Old Sheet'!$A$1", "'New'!$A$1"},
      {"XBudget!A1", "XBudget!A1"},
      {"1Budget!A1", "1Budget!A1"},
      {"_Budget!A1", "_Budget!A1"},
      {"x'Budget'!A1", "x'Plan'!A1"},
      {"'Budget", "'Budget"},
      {"'", "'"},
      {"\"open literal Budget!A1", "\"open literal Budget!A1"},
      {"Other!A1", "Other!A1"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(spreadsheet(c.formula, renames), c.expected) << c.formula;
}

TEST(SheetRenaming, NamesInOtherScripts) {
  // The literals are split because b and e are hex digits and would otherwise be read as part of
  // the escape before them.
  const std::map<std::string, std::string> renames = {{"\xC3\xBC"
                                                       "bersicht",
                                                       "Plan"},
                                                      {"\xE8\xA1\xA8", "T"}};
  EXPECT_EQ(spreadsheet("\xC3\x9C"
                        "bersicht!A1",
                        renames),
            "'Plan'!A1");
  // U followed by a combining diaeresis has to match the key, which holds the single composed
  // letter.
  EXPECT_EQ(spreadsheet("U\xCC\x88"
                        "bersicht!A1",
                        renames),
            "'Plan'!A1");  // decomposed
  EXPECT_EQ(spreadsheet("SUM(\xE8\xA1\xA8!A1)", renames), "SUM('T'!A1)");
  EXPECT_EQ(spreadsheet("x\xE8\xA1\xA8!A1", renames), "x\xE8\xA1\xA8!A1");
}

TEST(SheetRenaming, OpenDocumentReferences) {
  // The a1 entry is a trap: a cell address after the dot must never be taken for a sheet name.
  const std::map<std::string, std::string> renames = {{"budget", "Plan"}, {"a1", "Wrong"}};
  const std::vector<Case> cases = {
      {"of:=SUM([$Budget.A1])", "of:=SUM([$'Plan'.A1])"},
      {"[Budget.A1:Budget.B2]", "['Plan'.A1:'Plan'.B2]"},
      {"[.A1]", "[.A1]"},
      {"['Budget'.A1]", "['Plan'.A1]"},
      {"[$Budget.$A$1:.B2]", "[$'Plan'.$A$1:.B2]"},
      {"[Other.A1]", "[Other.A1]"},
      {"Budget A1", "Budget A1"},
  };
  for (const Case& c : cases) EXPECT_EQ(openDocument(c.formula, renames), c.expected) << c.formula;
}

TEST(FormulaStrings, LiteralsGoThroughTheTransform) {
  std::vector<std::string> seen;
  auto upper = [&seen](const std::string& s) {
    seen.push_back(s);
    std::string out = s;
    // Passing a negative char to toupper is undefined, hence the cast to unsigned char first.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  EXPECT_EQ(FormulaStrings::map("=IF(A1=\"jane\",\"say \"\"hi\"\"\",\"\")&x", upper),
            "=IF(A1=\"JANE\",\"SAY \"\"HI\"\"\",\"\")&x");
  // The function receives the text with doubled quotes already undone, and it is called for an
  // empty literal as well.
  EXPECT_EQ(seen, (std::vector<std::string>{"jane", "say \"hi\"", ""}));

  seen.clear();
  auto quoting = [](const std::string& s) { return "<" + s + "\">"; };
  // A quote added by the function is doubled on the way back: a becomes <a"> and is written as
  // "<a"">".
  EXPECT_EQ(FormulaStrings::map("\"a\"", quoting), "\"<a\"\">\"");

  // A literal open at the end is not transformed.
  EXPECT_EQ(FormulaStrings::map("=\"ok\"&\"open \"\"x", upper), "=\"OK\"&\"open \"x");
  EXPECT_EQ(seen, std::vector<std::string>{"ok"});
  EXPECT_EQ(FormulaStrings::map("no literals", upper), "no literals");
  EXPECT_EQ(FormulaStrings::map("", upper), "");
}

}  // namespace formula_strings_tests
