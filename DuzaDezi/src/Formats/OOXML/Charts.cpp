/*
 * Finds chart parts by their declared content type, then counts or removes their links to embedded
 * workbooks, or turns formula references into literal values. Each operation starts from
 * chartParts, works on the parsed document the workspace hands out, and calls touch on a part it
 * has edited. A chart that has no document or no root is skipped.
 */
#include "duzadezi/Formats/OOXML/Charts.h"

#include "duzadezi/Model/Inventory.h"
#include "duzadezi/Package/ContentTypes.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/Namespaces.h"

#include <map>
#include <set>
#include <vector>

namespace duzadezi {

namespace {

constexpr std::string_view c = Charts::chartNS;

// Without a content types part there is no result; chartParts then returns an empty list, and the
// operations built on it do nothing.
std::optional<ContentTypes> readContentTypes(Workspace& workspace) {
  const auto document = workspace.xml("[Content_Types].xml");
  if (!document) return std::nullopt;
  return ContentTypes(*document);
}

}  // namespace

std::vector<std::string> Charts::chartParts(Workspace& workspace) {
  std::vector<std::string> out;
  const auto types = readContentTypes(workspace);
  if (!types) return out;
  for (const std::string& name : workspace.package.partNames)
    if (workspace.package.contains(name) && types->type(name) == contentType) out.push_back(name);
  return out;
}

void Charts::inspectEmbeddings(Workspace& workspace, std::string_view rule, Inventory& inventory) {
  for (const std::string& part : chartParts(workspace)) {
    const auto document = workspace.xml(part);
    const auto root = document ? document->rootElement() : std::nullopt;
    if (!root) continue;
    const auto count = static_cast<std::int64_t>(root->descendants(c, "externalData").size());
    inventory.add(rule, "Embedded objects and chart workbooks", Risk::high, count, part);
  }
}

void Charts::removeEmbeddings(Workspace& workspace) {
  for (const std::string& part : chartParts(workspace)) {
    const auto document = workspace.xml(part);
    const auto root = document ? document->rootElement() : std::nullopt;
    if (!root) continue;
    auto embedded = root->descendants(c, "externalData");
    if (embedded.empty()) continue;
    // The first relationship of each id names the workbook that goes; looked up once for all.
    std::map<std::string, std::string> targets;
    for (const Relationship& r : workspace.relationships(part))
      if (!targets.count(r.id)) targets.emplace(r.id, r.resolved.value_or(""));
    std::set<std::string> ids;
    std::vector<std::string> removed;
    for (XMLElement& element : embedded) {
      // Read before the element is removed. An element without an id still goes, but no
      // relationship is removed for it.
      const auto id = element.value(NS::relationships, "id");
      element.remove();
      if (!id) continue;
      const auto found = targets.find(*id);
      if (found == targets.end() || found->second.empty()) continue;
      // Two elements that share rId1 queue its workbook once, because the insert succeeds only the
      // first time.
      if (ids.insert(*id).second) removed.push_back(found->second);
    }
    if (!ids.empty()) workspace.removeRelationships(part, [&](const Relationship& r) { return ids.count(r.id) > 0; });
    workspace.removeOOXMLParts(removed);
    workspace.touch(part);
  }
}

// Replaces each numRef or strRef whose formula text passes the test, and returns how many were
// replaced over all charts. References without an f child stay as they are.
std::int64_t Charts::literalise(Workspace& workspace, const std::function<bool(const std::string&)>& test) {
  std::int64_t total = 0;
  for (const std::string& part : chartParts(workspace)) {
    const auto document = workspace.xml(part);
    const auto root = document ? document->rootElement() : std::nullopt;
    if (!root) continue;
    std::int64_t replaced = 0;
    for (XMLElement& ref : root->descendantsIn(c, {"numRef", "strRef"})) {
      const auto f = ref.child(c, "f");
      if (!f || !test(f->stringValue())) continue;
      const bool numeric = ref.localName() == "numRef";
      const auto cache = ref.child(c, numeric ? "numCache" : "strCache");
      auto parent = ref.parentElement();
      if (!parent) continue;
      // Under tx the literal is a single v with text. Elsewhere a numRef becomes a numLit, and a
      // strRef a strLit, holding what its cache held.
      const bool title = parent->isElement(c, "tx");
      // Created at the reference so that it takes the document's prefix, and placed before
      // children move in so no declarations repeat; put before the reference rather than at a
      // counted position, so that many references side by side are replaced in one pass.
      const XMLElement literal = ref.makeElement(c, title ? "v" : (numeric ? "numLit" : "strLit"));
      parent->insertBefore(literal, ref);
      // The cache was looked up before this and is still read below, after its reference has left
      // the tree.
      ref.remove();
      if (title) {
        std::string text;
        if (cache) {
          // Only the first cached value is used; with no cache or no value the v element is left
          // with empty text.
          const auto values = cache->descendants(c, "v");
          if (!values.empty()) text = values.front().stringValue();
        }
        literal.setStringValue(text);
      } else if (cache) {
        for (const XMLElement& child : cache->childElements()) {
          // The cache's extension list is not carried over into the literal.
          if (child.isElement(c, "extLst")) continue;
          literal.addChild(child);
        }
      }
      ++replaced;
    }
    if (replaced > 0) workspace.touch(part);
    total += replaced;
  }
  return total;
}

}  // namespace duzadezi
