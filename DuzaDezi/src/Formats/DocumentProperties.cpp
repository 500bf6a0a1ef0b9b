/*
 * Finds, reports and removes the document properties that the package relates to from its root.
 * Inspection and cleaning both walk every part of each kind, through the same helper, so that they
 * cover the same set of parts; a separate lookup names just the first part of each kind. Cleaning
 * edits core and application properties in place and leaves their parts standing, while custom
 * properties go as whole parts.
 */
#include "duzadezi/Formats/DocumentProperties.h"

#include "duzadezi/Formats/Links.h"
#include "duzadezi/Formats/OOXMLNames.h"
#include "duzadezi/Package/Workspace.h"

#include <algorithm>

namespace duzadezi {

// Shared by inspectParts() and clean(), so the fields reported are the fields removed. They are
// compared by local name alone, without the namespace, and any other application field stays
// untouched.
const std::set<std::string, std::less<>>& Properties::appFields() {
  static const std::set<std::string, std::less<>> fields{"Company",       "Manager",       "Template",    "TotalTime",
                                                         "HyperlinkBase", "TitlesOfParts", "HeadingPairs"};
  return fields;
}

Properties::Names Properties::parts(Workspace& workspace) {
  auto relationships = workspace.relationships("");
  auto find = [&](std::string_view type) -> std::optional<std::string> {
    for (const auto& rel : relationships) {
      // External relationships are passed over without deciding anything, so an internal one after
      // them can still be found. An internal one whose target is absent does decide, and gives no
      // part.
      if (rel.type != type || rel.external) continue;
      // Only the first such relationship decides.
      if (rel.resolved && workspace.package.contains(*rel.resolved)) return rel.resolved;
      return std::nullopt;
    }
    return std::nullopt;
  };
  return {find(ooxml::corePropertiesType), find(ooxml::extendedPropertiesType), find(ooxml::customPropertiesType)};
}

namespace {

// Returns nothing for an unset name, for a part without readable XML and for a document without a
// root. Callers can therefore pass a Names value with just one slot filled and skip the others.
std::optional<XMLElement> rootOf(Workspace& workspace, const std::optional<std::string>& part) {
  if (!part) return std::nullopt;
  auto doc = workspace.xml(*part);
  if (!doc) return std::nullopt;
  return doc->rootElement();
}

// Every part the package relates to by the type, not only the first: some
// writers add a second properties part (docProps/core1.xml) and readers show
// what it holds.
std::vector<std::string> every(Workspace& workspace, std::string_view type) {
  std::vector<std::string> out;
  for (const auto& rel : workspace.relationships("")) {
    if (rel.type != type || rel.external || !rel.resolved || !workspace.package.contains(*rel.resolved)) continue;
    // Two relationships to the same part give one entry; otherwise inspect() would count its
    // properties twice. The order of the relationships is kept.
    if (std::find(out.begin(), out.end(), *rel.resolved) == out.end()) out.push_back(*rel.resolved);
  }
  return out;
}

}  // namespace

void Properties::inspect(Workspace& workspace, const Ids& ids, Inventory& inventory) {
  // Each call fills one slot of Names and leaves the other two empty, so a part is inspected for
  // its own kind only.
  for (const std::string& core : every(workspace, ooxml::corePropertiesType))
    inspectParts(workspace, ids, inventory, {core, std::nullopt, std::nullopt});
  for (const std::string& app : every(workspace, ooxml::extendedPropertiesType))
    inspectParts(workspace, ids, inventory, {std::nullopt, app, std::nullopt});
  for (const std::string& custom : every(workspace, ooxml::customPropertiesType))
    inspectParts(workspace, ids, inventory, {std::nullopt, std::nullopt, custom});
}

void Properties::inspectParts(Workspace& workspace, const Ids& ids, Inventory& inventory, const Names& names) {
  if (auto root = rootOf(workspace, names.core)) {
    static constexpr std::string_view title = "Authors, dates and other document properties";
    for (const XMLElement& child : root->childElements()) {
      std::string value = child.stringValue();
      // An element without a value reveals nothing and adds nothing to the count.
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
    // A custom part counts as at least 1, even with no properties in it: 0 children give 1, and 4
    // children give 4.
    inventory.add(ids.custom, "Custom properties", Risk::medium,
                  std::max<std::int64_t>(1, static_cast<std::int64_t>(children.size())), *names.custom, texts);
  }
}

void Properties::clean(Workspace& workspace, bool keepTitle) {
  for (const std::string& core : every(workspace, ooxml::corePropertiesType)) {
    auto root = rootOf(workspace, core);
    if (!root) continue;
    // Everything in the core part goes except, on request, the Dublin Core title. A "title"
    // element from another namespace is removed even then.
    for (XMLElement child : root->childElements())
      if (!(keepTitle && child.isElement(ooxml::dublinCoreNS, "title"))) child.remove();
    workspace.touch(core);
  }
  for (const std::string& app : every(workspace, ooxml::extendedPropertiesType)) {
    auto root = rootOf(workspace, app);
    if (!root) continue;
    for (XMLElement child : root->childElements())
      if (appFields().count(child.localName().value_or(""))) child.remove();
    workspace.touch(app);
  }
  // Custom properties have names chosen freely by users, so there is no list of fields to pick
  // from and the whole part is removed.
  for (const std::string& custom : every(workspace, ooxml::customPropertiesType))
    Links::removeWithReferences(workspace, custom);
}

}  // namespace duzadezi
