/*
 * Checks how the text of a formula is broken down into what it refers to: sheets, sheet spans,
 * other workbooks, defined names, tables and cell areas, plus a flag for formulas whose targets
 * the text alone can't settle. One table of formulas drives the main test, which compares every
 * one of these results for each entry. The static helpers for columns, rows, cells and workbook
 * numbers are then tested at the limits of the grid, and malformed texts come last.
 */
#include "duzadezi/Formats/Excel/FormulaReferences.h"

#include <gtest/gtest.h>

using namespace duzadezi;

namespace {

using Area = FormulaReferences::Area;
using S = std::set<std::string>;

// Takes rows before columns, both counted from 1 with the ends included. It bounds both axes, so
// whole columns such as A:C and whole rows such as 2:5 are built as Area directly, with the open
// axis left empty.
Area cellArea(std::optional<std::string> sheet, std::int64_t r1, std::int64_t r2, std::int64_t c1, std::int64_t c2) {
  return Area{std::move(sheet), ClosedIntRange{r1, r2}, ClosedIntRange{c1, c2}};
}

struct Case {
  const char* formula;
  // Names are expected in lower case with their quoting undone: 'O''Brien''s' is listed as
  // o'brien's.
  S sheets;
  // First and last sheet of a reference across several sheets, in the order written. Both ends
  // also appear in sheets, and quoting the pair as a whole changes nothing.
  std::vector<std::pair<std::string, std::string>> spans;
  // The number in brackets before a sheet. Such a reference yields neither a sheet nor an area, so
  // [1]Prices!A1 leaves just {1}.
  std::set<std::int64_t> books;
  // Words that look like cells but fall outside the grid land here too: XFE1 would be column
  // 16385, A1048577 is one row too far and A0 has no row.
  S names;
  // The word in front of a bracket, in lower case. A bare [Amount] names no table and gives an
  // Area with sheet, rows and columns all unset.
  S tables;
  // Listed in the order they occur in the formula. Corners are sorted, so B2:A1 covers rows 1 to 2
  // and columns 1 to 2, and a span of sheets gives an area on its first sheet only.
  std::vector<Area> areas;
  // Set where the target depends on a computed value (INDIRECT, OFFSET), on a name used as a range
  // end (A1:foo) or on a quote left open. What could be read is still reported beside it.
  bool uncertain;
};

}  // namespace

// Formulas as spreadsheet applications write them into cells, names,
// validations and charts.
TEST(FormulaReferences, TableOfRealFormulas) {
  // Fields are filled by position, so the empty braces have to stay: dropping one would shift the
  // later values into the wrong field.
  const std::vector<Case> cases = {
      {"SUM(Sheet1!A1:B2)", {"sheet1"}, {}, {}, {}, {}, {cellArea("sheet1", 1, 2, 1, 2)}, false},
      {"'My Sheet'!$C$3", {"my sheet"}, {}, {}, {}, {}, {cellArea("my sheet", 3, 3, 3, 3)}, false},
      {"Sheet1:Sheet3!A1",
       {"sheet1", "sheet3"},
       {{"sheet1", "sheet3"}},
       {},
       {},
       {},
       {cellArea("sheet1", 1, 1, 1, 1)},
       false},
      {"'Sheet1:Sheet3'!A1",
       {"sheet1", "sheet3"},
       {{"sheet1", "sheet3"}},
       {},
       {},
       {},
       {cellArea("sheet1", 1, 1, 1, 1)},
       false},
      {"SUM('Jan 2024:Dec 2024'!B2:B9)",
       {"jan 2024", "dec 2024"},
       {{"jan 2024", "dec 2024"}},
       {},
       {},
       {},
       {cellArea("jan 2024", 2, 9, 2, 2)},
       false},
      {"B2:A1", {}, {}, {}, {}, {}, {cellArea(std::nullopt, 1, 2, 1, 2)}, false},
      {"A:C", {}, {}, {}, {}, {}, {Area{std::nullopt, std::nullopt, ClosedIntRange{1, 3}}}, false},
      {"2:5", {}, {}, {}, {}, {}, {Area{std::nullopt, ClosedIntRange{2, 5}, std::nullopt}}, false},
      {"SUM(Data!$A:$A)", {"data"}, {}, {}, {}, {}, {Area{"data", std::nullopt, ClosedIntRange{1, 1}}}, false},
      {"[1]Prices!A1", {}, {}, {1}, {}, {}, {}, false},
      {"'[2]Rate Card'!$B$4*C2", {}, {}, {2}, {}, {}, {cellArea(std::nullopt, 2, 2, 3, 3)}, false},
      {"Table1[Amount]", {}, {}, {}, {}, {"table1"}, {}, false},
      {"SUM(Sales[[#This Row],[Q1]:[Q4]])", {}, {}, {}, {}, {"sales"}, {}, false},
      {"[Amount]", {}, {}, {}, {}, {}, {Area{}}, false},
      {"INDIRECT(A1)", {}, {}, {}, {}, {}, {cellArea(std::nullopt, 1, 1, 1, 1)}, true},
      {"OFFSET(A1,1,1)", {}, {}, {}, {}, {}, {cellArea(std::nullopt, 1, 1, 1, 1)}, true},
      {"TaxRate*2", {}, {}, {}, {"taxrate"}, {}, {}, false},
      {"TRUE", {}, {}, {}, {}, {}, {}, false},
      {"1.5E3", {}, {}, {}, {}, {}, {}, false},
      {"A1:foo", {}, {}, {}, {"foo"}, {}, {cellArea(std::nullopt, 1, 1, 1, 1)}, true},
      {"XFE1+1", {}, {}, {}, {"xfe1"}, {}, {}, false},
      {"A0", {}, {}, {}, {"a0"}, {}, {}, false},
      {"A1048577", {}, {}, {}, {"a1048577"}, {}, {}, false},
      {"'unterminated", {}, {}, {}, {}, {}, {}, true},
      {"\"A1\"&B1", {}, {}, {}, {}, {}, {cellArea(std::nullopt, 1, 1, 2, 2)}, false},
      {"IF(\"say \"\"hi\"\"\"=C3,1,0)", {}, {}, {}, {}, {}, {cellArea(std::nullopt, 3, 3, 3, 3)}, false},
      {"VLOOKUP($A2,'Price List'!$A$2:$D$500,4,FALSE)",
       {"price list"},
       {},
       {},
       {},
       {},
       {cellArea(std::nullopt, 2, 2, 1, 1), cellArea("price list", 2, 500, 1, 4)},
       false},
      {"'O''Brien''s'!A1", {"o'brien's"}, {}, {}, {}, {}, {cellArea("o'brien's", 1, 1, 1, 1)}, false},
      {"_xlnm._FilterDatabase", {}, {}, {}, {"_xlnm._filterdatabase"}, {}, {}, false},
      {"SUMPRODUCT((Ventes!B:B=\"Nord\")*Ventes!C:C)",
       {"ventes"},
       {},
       {},
       {},
       {},
       {Area{"ventes", std::nullopt, ClosedIntRange{2, 2}}, Area{"ventes", std::nullopt, ClosedIntRange{3, 3}}},
       false},
      {"Übersicht!A1+Größe", {"übersicht"}, {}, {}, {"größe"}, {}, {cellArea("übersicht", 1, 1, 1, 1)}, false},
      {"Sheet1!$1:$3", {"sheet1"}, {}, {}, {}, {}, {Area{"sheet1", ClosedIntRange{1, 3}, std::nullopt}}, false},
      {"SUM(A1:A10)/COUNT(B:B)",
       {},
       {},
       {},
       {},
       {},
       {cellArea(std::nullopt, 1, 10, 1, 1), Area{std::nullopt, std::nullopt, ClosedIntRange{2, 2}}},
       false},
      {"SUM(#REF!)", {"ref"}, {}, {}, {}, {}, {}, false},
      {"[1]!Budget", {}, {}, {1}, {}, {}, {}, false},
  };
  for (const auto& c : cases) {
    // The checks below don't stop at a failure, so the trace is what ties each message to its
    // formula.
    SCOPED_TRACE(c.formula);
    const FormulaReferences r(c.formula);
    EXPECT_EQ(r.sheets, c.sheets);
    EXPECT_EQ(r.spans, c.spans);
    EXPECT_EQ(r.externalBooks, c.books);
    EXPECT_EQ(r.names, c.names);
    EXPECT_EQ(r.tables, c.tables);
    EXPECT_EQ(r.areas, c.areas);
    EXPECT_EQ(r.uncertain, c.uncertain);
  }
}

TEST(FormulaReferences, ColumnLettersAndCells) {
  // Letters count in base 26 without a zero digit: XFD is 24*676 + 6*26 + 4 = 16384.
  EXPECT_EQ(FormulaReferences::columnLetters(16384), "XFD");
  EXPECT_EQ(FormulaReferences::columnLetters(27), "AA");
  EXPECT_EQ(FormulaReferences::columnLetters(0), "");
  EXPECT_EQ(FormulaReferences::columnLetters(-3), "");
  EXPECT_EQ(FormulaReferences::columnIndex("xfd"), 16384);
  // Empty text gives 0, the mirror of columnLetters(0), while text that isn't a column gives no
  // value. Callers have to tell the two apart.
  EXPECT_EQ(FormulaReferences::columnIndex(""), 0);
  EXPECT_EQ(FormulaReferences::columnIndex("A1"), std::nullopt);
  // Long letter runs stop at the position cap instead of overflowing.
  EXPECT_EQ(FormulaReferences::columnIndex(std::string(40, 'Z')), std::nullopt);
  // The values sit where the number of letters changes: 26 is Z, 27 is AA, 702 is ZZ and 703 is
  // AAA.
  for (std::int64_t n : {1, 26, 27, 702, 703, 16384})
    EXPECT_EQ(FormulaReferences::columnIndex(FormulaReferences::columnLetters(n)), n);

  // Cell holds the row first, so $B$7 is {7, 2}; the dollar signs are dropped.
  EXPECT_EQ(FormulaReferences::cell("$B$7"), (FormulaReferences::Cell{7, 2}));
  EXPECT_EQ(FormulaReferences::cell("XFD1048576"), (FormulaReferences::Cell{1048576, 16384}));
  EXPECT_EQ(FormulaReferences::cell("XFE1"), std::nullopt);
  EXPECT_EQ(FormulaReferences::cell("ABCD1"), std::nullopt);
  EXPECT_EQ(FormulaReferences::cell("A"), std::nullopt);
  // The row has more digits than a 64-bit integer can hold and must be refused, not wrapped into a
  // valid number.
  EXPECT_EQ(FormulaReferences::cell("A99999999999999999999999"), std::nullopt);
  EXPECT_EQ(FormulaReferences::row("0"), std::nullopt);
  EXPECT_EQ(FormulaReferences::row("$12"), 12);
  EXPECT_EQ(FormulaReferences::column("$AB"), 28);
  EXPECT_EQ(FormulaReferences::column("ABCD"), std::nullopt);
  // Returns the workbook number together with the text after the closing bracket.
  EXPECT_EQ(FormulaReferences::externalIndex("[3]Sheet"), (std::make_pair(std::int64_t{3}, std::string("Sheet"))));
  EXPECT_EQ(FormulaReferences::externalIndex("[]Sheet"), std::nullopt);
  EXPECT_EQ(FormulaReferences::externalIndex("[x]Sheet"), std::nullopt);
}

// Hostile texts never crash and never read past their end.
TEST(FormulaReferences, HostileTexts) {
  for (const char* f : {"", "'", "\"", "[", "[1", "]", "Sheet1!", "Sheet1:", "'a'!", "A1:", ":", "!!!", "((((",
                        "\xff\xfe\xfd", "a[[[[", "[99999999999999999999999]x!A1", "Sheet1:'x", "A1:'b'"}) {
    SCOPED_TRACE(f);
    // Constructing the object is the whole check, since no particular result is promised for these
    // texts.
    const FormulaReferences r(f);
    (void)r;
  }
  // A reader that recursed once per parenthesis could run out of stack at this depth.
  std::string deep(100000, '(');
  EXPECT_TRUE(FormulaReferences(deep).areas.empty());
}
