#pragma once
// Which formulas and defined names depend on what a cleaning run removes.

#include "ExcelInternal.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace duzadezi::excel {

struct Extent {
  std::int64_t rows = 0;
  std::int64_t columns = 0;
};

struct FormulaContext {
  std::set<std::string> removedSheets;  // keys
  std::vector<std::string> allSheets;   // keys, workbook order
  std::set<std::string> removedTables;
  std::map<std::string, Excel::Hidden> hidden;
  std::map<std::string, MaskedCells> invisible;
  std::set<std::string> removedNames;
  std::set<std::string> taintedNames;
  bool clearing = false;

  bool touchesRemovedSheet(const FormulaReferences& refs) const;
  bool touchesCleared(const FormulaReferences::Area& area, const std::string& onSheet, Extent extent) const;
};

// Fills removedNames and taintedNames from the workbook's defined names.
void analyseNames(FormulaContext& context, const std::vector<XMLElement>& definedNames,
                  const std::vector<Excel::Sheet>& sheets, bool removeHiddenSheets);

// Freezes the formulas of one kept sheet that must not be recalculated;
// appends "<sheet name>!<ref>" per frozen cell.
void formulaPass(const FormulaContext& context, const std::string& sheetKey, const std::string& sheetName,
                 const std::vector<XMLElement>& cells, std::vector<std::string>& result);

}  // namespace duzadezi::excel
