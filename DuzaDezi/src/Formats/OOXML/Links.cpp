/*
 * Removes external links and whole parts together with the markup that refers to them by
 * relationship id. The callers first collect the ids to go for each source part, then
 * dropReferences edits that part's XML, and the relationships or parts are removed afterwards.
 * Part names are compared in lowercase when parts are removed.
 */
#include "duzadezi/Formats/OOXML/Links.h"

#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Package/Workspace.h"

namespace duzadezi {

using ooxml::endsWith;

void Links::dropReferences(Workspace& workspace, std::string_view part,
                           const std::set<std::string, std::less<>>& ids) noexcept {
  // An empty name stands for the package itself, whose relationships have no source document to
  // edit.
  if (part.empty()) return;
  try {
    auto doc = workspace.xml(std::string(part));
    if (!doc) return;
    auto root = doc->rootElement();
    if (!root) return;
    // Gathered before any edit, so descendants of an element that has already been removed are
    // still visited.
    std::vector<XMLElement> elements{*root};
    for (XMLElement e : root->descendants()) elements.push_back(e);
    bool matched = false;
    for (XMLElement element : elements) {
      for (const XMLAttribute& attribute : element.attributes()) {
        if (attribute.uri() != ooxml::relationshipsNS || !ids.count(attribute.value())) continue;
        matched = true;
        // A link beside an embedded copy, or a page setup's printer
        // settings: the element stays, only the reference goes. The
        // root element always stays, or the part would not be XML.
        if (attribute.localName() == "link" || element.localName() == "pageSetup" || element == *root) {
          element.removeAttribute(attribute);
        } else {
          // The element goes with all its attributes, so the remaining ones need no look.
          element.remove();
          break;
        }
      }
    }
    if (matched) workspace.touch(std::string(part));
  } catch (...) {
    // An unreadable part keeps its references; never passed on.
  }
}

// Relationship types listed in except keep their external targets; internal relationships are not
// collected here.
void Links::removeLinkedFiles(Workspace& workspace, const std::set<std::string, std::less<>>& except) {
  // A copy, because the loop edits the package; each name is checked again before use.
  const std::vector<std::string> names = workspace.package.partNames;
  for (const auto& name : names) {
    if (!endsWith(name, ".rels")) continue;
    auto source = OPC::source(name);
    if (!source || !workspace.package.contains(name)) continue;
    std::set<std::string, std::less<>> ids;
    for (const auto& rel : workspace.relationships(*source))
      if (rel.external && !except.count(rel.type)) ids.insert(rel.id);
    if (ids.empty()) continue;
    dropReferences(workspace, *source, ids);
    workspace.removeRelationships(*source, [&](const Relationship& rel) { return ids.count(rel.id) > 0; });
  }
}

void Links::removeWithReferences(Workspace& workspace, std::string_view part) {
  removeWithReferences(workspace, std::vector<std::string>{std::string(part)});
}

void Links::removeWithReferences(Workspace& workspace, const std::vector<std::string>& parts) {
  std::set<std::string> removed;
  std::set<std::string> pointers;
  for (const std::string& part : parts) {
    // Absent parts are skipped, and names that differ only in case count once.
    if (!workspace.package.contains(part) || !removed.insert(ooxml::lowercased(part)).second) continue;
    const std::set<std::string> found = workspace.relationshipsPointingAt(part);
    pointers.insert(found.begin(), found.end());
  }
  if (removed.empty()) return;
  // What points at them is read before any of them goes: a part removed may point at another.
  for (const std::string& name : pointers) {
    const auto source = OPC::source(name);
    if (!source) continue;
    std::set<std::string, std::less<>> ids;
    // The set holds lowercase names, so the target is lowercased before the lookup.
    for (const auto& rel : workspace.relationships(*source))
      if (rel.resolved && removed.count(ooxml::lowercased(*rel.resolved))) ids.insert(rel.id);
    if (!ids.empty()) dropReferences(workspace, *source, ids);
  }
  std::vector<std::string> present;
  for (const std::string& part : parts)
    if (workspace.package.contains(part)) present.push_back(part);
  workspace.removeOOXMLParts(present);
}

}  // namespace duzadezi
