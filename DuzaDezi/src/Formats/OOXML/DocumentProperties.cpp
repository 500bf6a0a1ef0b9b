/*
 * Finds the core, extended and custom properties parts of a package, reports their contents to the
 * inventory and strips them. Inspecting and cleaning both start from all, so they cover the same
 * parts, including duplicates and parts known only by content type. Core and extended parts stay
 * in the package with elements taken out, while custom parts are removed whole together with the
 * references to them.
 */
#include "duzadezi/Formats/OOXML/DocumentProperties.h"

#include "duzadezi/Formats/OOXML/Links.h"
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Package/Workspace.h"

#include <algorithm>

namespace duzadezi {

// Local names of the extended properties that inspectParts reports and clean removes; both use
// this one set, so a name added here changes both. The namespace of an element is not compared.
const std::set<std::string, std::less<>>& Properties::appFields() {
  static const std::set<std::string, std::less<>> fields{"Company",       "Manager",       "Template",    "TotalTime",
                                                         "HyperlinkBase", "TitlesOfParts", "HeadingPairs"};
  return fields;
}

namespace {

constexpr std::string_view coreContentType = "application/vnd.openxmlformats-package.core-properties+xml";
constexpr std::string_view appContentType = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
constexpr std::string_view customContentType = "application/vnd.openxmlformats-officedocument.custom-properties+xml";
// Some writers relate the core properties with this type, under the
// document's namespace instead of the package's; some write either in other
// letters.
constexpr std::string_view coreDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/metadata/core-properties";

// Compares without regard to case. Texts of different byte length count as different before
// anything is lowercased.
bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ooxml::lowercased(a) == ooxml::lowercased(b);
}

// Folds a missing name, a missing document and a missing root into one empty result, so callers
// need a single test.
std::optional<XMLElement> rootOf(Workspace& workspace, const std::optional<std::string>& part) {
  if (!part) return std::nullopt;
  auto doc = workspace.xml(*part);
  if (!doc) return std::nullopt;
  return doc->rootElement();
}

}  // namespace

// Every properties part the package holds, not only the first one its root
// relationships name: a second part (docProps/core1.xml), one related with
// another type, or one only declared by its content type, is read by other
// programs all the same. Root relationships first, in their order, then the
// parts whose declared content type says what they are, in package order.
Properties::Found Properties::all(Workspace& workspace) {
  Found found;
  // Keeps a list free of absent parts and repeats: a core part found through its relationship and
  // again through its content type appears once, at the place where it was first found.
  const auto add = [&workspace](std::vector<std::string>& list, const std::string& part) {
    if (!workspace.package.contains(part)) return;
    if (std::find(list.begin(), list.end(), part) == list.end()) list.push_back(part);
  };
  for (const auto& rel : workspace.relationships("")) {
    if (rel.external || !rel.resolved) continue;
    if (sameText(rel.type, ooxml::corePropertiesType) || sameText(rel.type, coreDocumentType))
      add(found.core, *rel.resolved);
    else if (sameText(rel.type, ooxml::extendedPropertiesType))
      add(found.app, *rel.resolved);
    else if (sameText(rel.type, ooxml::customPropertiesType))
      add(found.custom, *rel.resolved);
  }
  // The second pass finds parts by declared type alone, whether or not a root relationship leads
  // to them.
  if (const auto types = workspace.xml(std::string(ooxml::contentTypesPart))) {
    const ContentTypes declared(*types);
    for (const std::string& name : workspace.package.partNames) {
      const auto type = declared.type(name);
      if (!type) continue;
      if (sameText(*type, coreContentType))
        add(found.core, name);
      else if (sameText(*type, appContentType))
        add(found.app, name);
      else if (sameText(*type, customContentType))
        add(found.custom, name);
    }
  }
  return found;
}

// Names at most one part of each kind. Unlike all, it compares relationship types exactly and
// ignores content types.
Properties::Names Properties::parts(Workspace& workspace) {
  auto relationships = workspace.relationships("");
  auto find = [&](std::string_view type) -> std::optional<std::string> {
    for (const auto& rel : relationships) {
      if (rel.type != type || rel.external) continue;
      // Only the first such relationship decides.
      if (rel.resolved && workspace.package.contains(*rel.resolved)) return rel.resolved;
      return std::nullopt;
    }
    return std::nullopt;
  };
  return {find(ooxml::corePropertiesType), find(ooxml::extendedPropertiesType), find(ooxml::customPropertiesType)};
}

// Hands over one part at a time with the other two names empty, so that every finding is filed
// under the part it came from.
void Properties::inspect(Workspace& workspace, const Ids& ids, Inventory& inventory) {
  const Found found = all(workspace);
  for (const std::string& core : found.core)
    inspectParts(workspace, ids, inventory, {core, std::nullopt, std::nullopt});
  for (const std::string& app : found.app) inspectParts(workspace, ids, inventory, {std::nullopt, app, std::nullopt});
  for (const std::string& custom : found.custom)
    inspectParts(workspace, ids, inventory, {std::nullopt, std::nullopt, custom});
}

void Properties::inspectParts(Workspace& workspace, const Ids& ids, Inventory& inventory, const Names& names) {
  if (auto root = rootOf(workspace, names.core)) {
    static constexpr std::string_view title = "Authors, dates and other document properties";
    for (const XMLElement& child : root->childElements()) {
      std::string value = child.stringValue();
      // Elements without text add nothing to the inventory.
      if (value.empty()) continue;
      if (child.isElement(ooxml::dublinCoreNS, "title")) {
        inventory.add(ids.core, title, Risk::medium, 1, *names.core, {});
        // The title is kept apart: cleaning may keep it.
        inventory.evidence[ids.core + "/title"].push_back(value);
      } else {
        inventory.add(ids.core, title, Risk::medium, 1, *names.core, {value});
      }
    }
  }
  if (auto root = rootOf(workspace, names.app)) {
    for (const XMLElement& child : root->childElements())
      if (appFields().count(child.localName().value_or("")))
        inventory.add(ids.app, "Company, manager and template", Risk::medium, 1, *names.app, {child.allText()});
  }
  if (auto root = rootOf(workspace, names.custom)) {
    std::vector<std::string> texts;
    auto children = root->childElements();
    for (const XMLElement& child : children) texts.push_back(child.allText());
    // Counts one per property but at least one, so a custom part with three children counts 3 and
    // one with none still counts 1.
    inventory.add(ids.custom, "Custom properties", Risk::medium,
                  std::max<std::int64_t>(1, static_cast<std::int64_t>(children.size())), *names.custom, texts);
  }
}

// With keepTitle set, the Dublin Core title is the one child of a core part's root that stays. The
// extended part loses only the names in appFields, so its other elements remain.
void Properties::clean(Workspace& workspace, bool keepTitle) {
  const Found found = all(workspace);
  for (const std::string& core : found.core) {
    auto root = rootOf(workspace, core);
    if (!root) continue;
    for (XMLElement child : root->childElements())
      if (!(keepTitle && child.isElement(ooxml::dublinCoreNS, "title"))) child.remove();
    // Called for every core part that has a root, even when no child was removed.
    workspace.touch(core);
  }
  for (const std::string& app : found.app) {
    auto root = rootOf(workspace, app);
    if (!root) continue;
    for (XMLElement child : root->childElements())
      if (appFields().count(child.localName().value_or(""))) child.remove();
    workspace.touch(app);
  }
  // Removed as whole parts, so the relationships that lead to them have to be dealt with too; the
  // helper does both.
  Links::removeWithReferences(workspace, std::vector<std::string>(found.custom.begin(), found.custom.end()));
}

}  // namespace duzadezi
