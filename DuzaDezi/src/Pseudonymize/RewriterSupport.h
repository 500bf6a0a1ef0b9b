#pragma once
// What the package rewriters share: namespaces, text helpers and the formula
// rewrites, each taking the same path for every TextRewriter.

#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "Pseudonymize/Pseudonymizer.h"
#include "duzadezi/Pseudonymize.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/XMLNode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {
class Workspace;
}

namespace duzadezi::Pseudonymizer::detail {

// The shared namespace names, under the short names the rewriters use.
inline constexpr std::string_view wNS = NS::wordprocessingML;
inline constexpr std::string_view aNS = NS::drawingML;
inline constexpr std::string_view chartNS = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr std::string_view xmlNS = NS::xml;
inline constexpr std::string_view sheetNS = NS::spreadsheetML;
inline constexpr std::string_view hyperlinkType = ooxml::hyperlinkType;
inline constexpr std::string_view tableType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/table";
inline constexpr std::string_view drawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";

inline constexpr std::string_view calcextNS = "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0";

// Lower-case old sheet or table name -> new name.
using Renames = std::map<std::string, std::string>;

// The root element of a part, read through the workspace; absent when the
// package lacks the part or the document has no root.
std::optional<XMLElement> rootOf(Workspace& workspace, const std::string& part);

std::vector<XMLNode> asNodes(const std::vector<XMLElement>& elements);
std::int64_t across(const TextRewriter& rewriter, const std::vector<XMLNode>& nodes);

// The text-bearing nodes of an OpenDocument paragraph or heading, and of a
// DrawingML paragraph.
std::vector<XMLNode> paragraphNodes(const XMLElement& paragraph);
std::vector<XMLNode> drawingNodes(const XMLElement& element);

// A formula with its sheet (table) references renamed and the content of its
// string literals passed through the rewriter; references are touched only
// when something was renamed. Changes here are not counted.
std::string rewriteFormula(const std::string& formula, const Renames& renames, std::u32string_view terminators,
                           std::u32string_view openers, const TextRewriter& rewriter);
// Sheet references alone.
std::string renameSheets(const std::string& formula, const Renames& renames, std::u32string_view terminators,
                         std::u32string_view openers);

// A new sheet name made safe and unique: forbidden characters become "-", the
// name is cut to `limit` characters (0: no limit), and " 2", " 3" ... make it
// unique against `taken` (lower-cased names), which then holds it.
std::string uniqueSheetName(const std::string& name, std::set<std::string>& taken, std::size_t limit);

bool endsWith(std::string_view text, std::string_view tail) noexcept;

}  // namespace duzadezi::Pseudonymizer::detail
