#pragma once
// OpenDocument text documents and spreadsheets: readers of the parsed parts,
// inspection into an Inventory, cleaning by the user's answers, resolution of
// tracked changes and cleaning of spreadsheet bodies. Every element and
// attribute is matched by namespace URI and local name. Repeat counts are
// never expanded: one row or cell element is one entry whatever it repeats.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "duzadezi/Formats/Excel/FormulaReferences.h"
#include "duzadezi/Formats/Excel/Runs.h"
#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Model/Risk.h"
#include "duzadezi/XML/XMLNode.h"

namespace duzadezi {
class Workspace;
}

namespace duzadezi::ODF {

// Positions never pass 2^40.
inline constexpr std::int64_t positionCap = std::int64_t{1} << 40;
inline constexpr std::int64_t maxColumnsRepeated = 16384;
inline constexpr std::int64_t maxRowsRepeated = 1048576;
inline constexpr std::int64_t splitBudget = 1000000;

// a + b held at the cap, also on overflow.
std::int64_t capped(std::int64_t a, std::int64_t b) noexcept;

// --- text readers ---

struct Region {
  std::string id;
  XMLElement element;  // the text:changed-region
  std::string kind;    // local name of its first text-namespace child
};

struct HiddenText {
  std::vector<XMLElement> elements;
  std::vector<std::string> texts;
};

std::set<std::string> manifestPaths(const std::optional<XMLElement>& root);
std::set<std::string> hiddenTextStyles(Workspace& workspace);
std::vector<Region> regions(const XMLElement& root);
std::map<std::string, std::string> insertedText(const XMLElement& root);
HiddenText hiddenText(const XMLElement& root, const std::set<std::string>& hiddenStyles);
// A text field whose text:display is "none": it shows nothing but holds a value.
bool isUnshownField(const XMLElement& element);
std::vector<XMLElement> linkedContent(const XMLElement& root);
std::vector<std::string> linkEvidence(const std::vector<XMLElement>& elements);
std::vector<XMLElement> externalSources(const XMLElement& root);
std::vector<XMLElement> externalRanges(const XMLElement& root);
bool readsOutside(std::string_view formula);

// --- spreadsheet readers ---

struct Table {
  XMLElement element;
  std::string name;
  bool hidden = false;
};

struct Row {
  XMLElement element;
  std::int64_t index = 1;
  std::int64_t repeated = 1;
};

struct Cell {
  XMLElement element;
  std::int64_t column = 1;
  std::int64_t repeated = 1;
  IntRange span() const noexcept { return {column, capped(column, repeated)}; }
};

std::vector<Table> tables(const XMLElement& root);
std::set<std::string> hiddenTableStyles(const XMLElement& root);
bool isNested(const XMLElement& element, const XMLElement& table);
std::vector<Row> rows(const XMLElement& table);
std::vector<Cell> cells(const XMLElement& row);
Runs hiddenRows(const XMLElement& table);
Runs hiddenColumns(const XMLElement& table);
std::string cellText(const XMLElement& cell);
std::string cellValue(const XMLElement& cell);
bool hasContent(const XMLElement& cell);
bool invisible(const XMLElement& cell, const std::set<std::string>& styles);
std::set<std::string> invisibleCellStyles(Workspace& workspace);

// --- inspection and cleaning ---

struct RemovedTitle {
  std::string title;
  Risk risk;
};
// Title and risk of the finding a removed part is reported under.
const std::map<std::string, RemovedTitle, std::less<>>& removedTitles();

void inspect(Workspace& workspace, Inventory& inventory);
// Answers the converted formula cells ("Sheet!B7"); empty for text documents.
std::vector<std::string> clean(Workspace& workspace, const CleanChoices& choices);

int resolveTrackedChanges(const XMLElement& root, bool accept);
void removeInsertion(const XMLElement& root, const std::string& id);
void restoreDeletion(const XMLElement& root, const Region& region);

std::vector<std::string> cleanSpreadsheet(const XMLElement& root, const CleanChoices& choices,
                                          const std::set<std::string>& invisibleStyles);
FormulaReferences references(std::string_view formula);
void clear(const XMLElement& cell);
void split(const XMLElement& cell, IntRange span, const Runs& hidden, std::int64_t& budget);

// Installs inspection and cleaning of OpenDocument and inspection of iWork
// packages into the Office engine's dispatch. Safe to call more than once.
void installRules();

}  // namespace duzadezi::ODF
