#pragma once
// Names shared by the spreadsheet rules.

#include "duzadezi/Formats/Excel/Excel.h"
#include "duzadezi/Package/Relationship.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/Namespaces.h"

#include <string>
#include <string_view>
#include <vector>

namespace duzadezi::excel {

inline constexpr std::string_view ns = Excel::mainNS;
inline constexpr std::string_view ooxmlRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline constexpr std::string_view officeRel = "http://schemas.microsoft.com/office/";

inline std::string rel(std::string_view tail) { return std::string(ooxmlRel) + std::string(tail); }
inline std::string officeType(std::string_view tail) { return std::string(officeRel) + std::string(tail); }

// Attribute without a namespace.
inline std::optional<std::string> attr(const XMLElement& e, std::string_view local) {
  return e.value(std::nullopt, local);
}

inline std::optional<XMLElement> rootOf(Workspace& workspace, const std::string& part) {
  auto document = workspace.xml(part);
  if (!document) return std::nullopt;
  return document->rootElement();
}

// A relationship that may be followed: internal, resolved, and in the package.
inline bool followable(const Workspace& workspace, const Relationship& r) {
  return !r.external && r.resolved && workspace.package.contains(*r.resolved);
}

// The saved-folder records (x15ac:absPath) below the workbook root, in any
// namespace, as writers of several versions put them.
inline std::vector<XMLElement> savedFolders(const XMLElement& workbookRoot) {
  std::vector<XMLElement> out;
  for (const XMLElement& e : workbookRoot.descendants())
    if (e.localName() == "absPath") out.push_back(e);
  return out;
}

}  // namespace duzadezi::excel
