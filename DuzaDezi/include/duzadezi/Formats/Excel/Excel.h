#pragma once
// Reading, inspecting and cleaning spreadsheet packages (xlsx, xlsm, xltx).
// Every operation works on a Workspace; elements handed out belong to the
// workspace's parsed documents, so editing them edits the workspace.

#include "duzadezi/Formats/Excel/FormulaReferences.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/Formats/Excel/Runs.h"
#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Model/Inventory.h"
#include "duzadezi/XML/XMLNode.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

class Workspace;
class XMLDocument;

struct Excel {
  static constexpr std::string_view mainNS = NS::spreadsheetML;

  struct Sheet {
    XMLElement element;
    std::string name;
    std::string state = "visible";
    std::optional<std::string> part;
    bool hidden() const { return state == "hidden" || state == "veryHidden"; }
  };

  struct Book {
    std::string part;
    XMLElement root;
    std::vector<Sheet> sheets;
    std::optional<std::string> sharedStringsPart;
  };

  // Hidden rows and columns of one worksheet (1-based numbers).
  struct Hidden {
    std::set<std::int64_t> rows;
    Runs columns;
    bool contains(std::int64_t row, std::int64_t column) const noexcept {
      return rows.count(row) != 0 || columns.contains(column);
    }
    bool empty() const noexcept { return rows.empty() && columns.ranges.empty(); }
  };

  // --- workbook model ---
  // Throws CleanError::internalInconsistency("no workbook part") and parse errors.
  static Book book(Workspace& workspace);
  static std::vector<XMLElement> cells(const std::vector<XMLElement>& rows);
  // The cells of a worksheet root: rows of its first sheetData.
  static std::vector<XMLElement> sheetCells(const XMLElement& worksheetRoot);
  static std::vector<std::string> sharedStrings(Workspace& workspace, const Book& book);
  static std::string stringItemText(const XMLElement& item);
  static std::string displayValue(const XMLElement& cell, const std::vector<std::string>& strings);

  // --- hidden and invisible cells ---
  static Hidden hidden(const XMLElement& worksheetRoot);
  static std::set<std::int64_t> invisibleStyles(Workspace& workspace, const Book& book);
  static bool invisible(const XMLElement& cell, const std::set<std::int64_t>& styles);
  static bool hasContent(const XMLElement& cell);

  // --- inspection ---
  static void inspect(Workspace& workspace, Inventory& inventory);
  static bool removableName(const XMLElement& definedName);
  static std::vector<std::string> protectionHashes(const XMLElement& element);
  static std::vector<std::string> written(const std::optional<XMLDocument>& document,
                                          const std::set<std::string, std::less<>>& attributes);
  static const std::set<std::string, std::less<>>& connectionAttributes();
  static const std::set<std::string, std::less<>>& externalLinkAttributes();

  // --- cleaning ---
  // Returns the converted formulas, each "<sheet name>!<cell>".
  static std::vector<std::string> clean(Workspace& workspace, const CleanChoices& choices);
  static void removeEmptyContainers(const XMLElement& element);
  static void toValue(const XMLElement& cell);
  static void anonymiseComments(Workspace& workspace, const Book& book);
  static void removeNoteShapes(Workspace& workspace, const std::string& sheetPart);
  // The same, leaving the drawings it empties in `emptied` for the caller to remove.
  static void removeNoteShapes(Workspace& workspace, const std::string& sheetPart, std::vector<std::string>& emptied);
  static void rebuildSharedStrings(Workspace& workspace);

  // --- shared helpers ---
  // Optionally signed decimal integer of 64 bits, nothing else.
  static std::optional<std::int64_t> decimal(std::string_view text);
  // A floating-point number, whole text.
  static std::optional<double> number(std::string_view text);
  // The relationships of a part (none without a relationships part).
  static std::vector<struct Relationship> relationshipsOf(Workspace& workspace, const std::string& part);
};

namespace Strings {
// Readable ASCII runs of at least 4 characters: single-byte runs first, then
// runs of little-endian UTF-16.
std::vector<std::string> printable(const std::vector<std::uint8_t>& bytes);
}  // namespace Strings

}  // namespace duzadezi
