// Cleaning of an OpenDocument package by the user's answers, and resolution
// of tracked changes in one part. Everything edits the workspace in place; on
// any error the caller abandons the workspace, so nothing half-cleaned leaves.

#include "ODFNames.h"
#include "duzadezi/Formats/Images/Images.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Formats/Images/SVG.h"
#include "duzadezi/Model/Allowlist.h"
#include "duzadezi/XML/NamespaceFilterRun.h"
#include "duzadezi/Model/Whitespace.h"
#include "duzadezi/Package/CleanError.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/Package/XMLParts.h"
#include "duzadezi/XML/SafeXML.h"

namespace duzadezi::ODF {

using namespace names;

namespace {

// Compares the local name and the namespace URI, so the prefix a document picks does not matter. A
// mark without the attribute gives nullopt.
std::optional<std::string> changeId(const XMLElement& mark) {
  for (const auto& a : mark.attributes())
    if (a.localName() == std::optional<std::string>("change-id") &&
        a.uri() == std::optional<std::string>(std::string(text)))
      return a.value();
  return std::nullopt;
}

}  // namespace

// --- tracked changes ---

namespace {

// The change marks of a part by change id, each list in document order: found in one walk, so that
// a part of many changes is not searched again for each.
struct Marks {
  // These are handles into the live tree and may point at elements detached since, so they are
  // read through present().
  std::map<std::string, std::vector<XMLElement>> starts, ends, changes;
};

Marks marksOf(const XMLElement& root) {
  Marks marks;
  for (const XMLElement& e : root.eachDescendant()) {
    auto* list = e.isElement(text, "change-start") ? &marks.starts
                 : e.isElement(text, "change-end") ? &marks.ends
                 : e.isElement(text, "change")     ? &marks.changes
                                                   : nullptr;
    if (list == nullptr) continue;
    // A mark without an id is not listed and no rejection can use it. resolveTrackedChanges()
    // still detaches it, since its own search ignores ids.
    if (auto id = changeId(e)) (*list)[*id].push_back(e);
  }
  return marks;
}

// Whether a mark is still in the part: an earlier change may have taken it out.
bool within(const XMLElement& mark, const XMLElement& root) {
  // The climb starts at the parent, so root does not count as within itself. From a detached
  // subtree the climb ends before it meets root.
  for (auto up = mark.parentElement(); up; up = up->parentElement())
    if (*up == root) return true;
  return false;
}

// The filter runs at each call, not when the marks were gathered, so it reflects the changes
// already resolved. An unknown id gives an empty list.
std::vector<XMLElement> present(const std::map<std::string, std::vector<XMLElement>>& list, const std::string& id,
                                const XMLElement& root) {
  std::vector<XMLElement> out;
  if (auto it = list.find(id); it != list.end())
    for (const XMLElement& e : it->second)
      if (within(e, root)) out.push_back(e);
  return out;
}

// Works from the first start and first end with this id, and does nothing if either is gone. In a
// paragraph holding "a", start, "b", end, "c", only "b" is detached; the two marks stay for
// resolveTrackedChanges() to take out.
void removeInsertion(const XMLElement& root, const std::string& id, const Marks& marks) {
  const auto starts = present(marks.starts, id, root);
  const auto ends = present(marks.ends, id, root);
  if (starts.empty() || ends.empty()) return;
  auto p1 = starts.front().parentElement();
  auto p2 = ends.front().parentElement();
  // The walk below goes from sibling to sibling, so it can meet the end only if both marks share a
  // parent.
  if (!p1 || !p2 || !(*p1 == *p2))
    throw CleanError::unsupportedTrackedChange("an insertion spanning paragraphs, rejected");
  // What stands between the start and the end, when the end comes after the start.
  std::vector<XMLNode> between;
  // Nodes are gathered first and detached afterwards, because a detached node could no longer lead
  // to its next sibling.
  XMLNode node = starts.front().nextSibling();
  while (node && !(node == ends.front())) {
    between.push_back(node);
    node = node.nextSibling();
  }
  // The walk ran off the last sibling without meeting the end, so the end stands before the start
  // and nothing is removed.
  if (!node) return;
  for (const XMLNode& n : between) n.detach();
}

// The deleted content is stored in the region, and a change mark shows where it stood. It is put
// back as copies, so one region can serve several marks and the stored original can go later with
// the tracked-changes element.
void restoreDeletion(const XMLElement& root, const Region& region, const Marks& marks) {
  auto deletion = region.element.child(text, "deletion");
  if (!deletion) return;
  std::vector<XMLElement> content;
  // change-info records the change itself, not document text, so it must not be copied into the
  // body.
  for (const auto& c : deletion->childElements())
    if (!c.isElement(office, "change-info")) content.push_back(c);
  for (const auto& mark : present(marks.changes, region.id, root)) {
    auto parent = mark.parentElement();
    if (!parent) continue;
    // Each copy lands just before the mark, in order.
    if (parent->isElement(text, "p") || parent->isElement(text, "h") || parent->isElement(text, "span")) {
      // A paragraph, heading or span cannot hold another paragraph, so only the children of a
      // single stored paragraph go in. With "ab", mark, "cd" and a stored paragraph "X", the
      // result reads "abXcd". No stored content, or two paragraphs, throws.
      if (content.size() != 1 || !(content[0].isElement(text, "p") || content[0].isElement(text, "h")))
        throw CleanError::unsupportedTrackedChange("a deletion across a paragraph break, rejected");
      for (const auto& n : content[0].children()) parent->insertBefore(parent->makeCopy(n), mark);
    } else {
      // Between blocks the stored elements are copied whole, paragraphs included.
      for (const auto& c : content) parent->insertBefore(parent->makeCopy(c), mark);
    }
  }
}

}  // namespace

// For a single change: walks the whole part to find its marks. resolveTrackedChanges() shares one
// Marks between all its changes instead.
void removeInsertion(const XMLElement& root, const std::string& id) { removeInsertion(root, id, marksOf(root)); }

void restoreDeletion(const XMLElement& root, const Region& region) { restoreDeletion(root, region, marksOf(root)); }

// Accepting needs no edit to the text: insertions already stand in it, and deleted content goes
// with the tracked-changes element. Rejecting first undoes each region. The result counts regions,
// not marks.
int resolveTrackedChanges(const XMLElement& root, bool accept) {
  const auto found = regions(root);
  // Searches afresh at each call, since a rejection can take marks out with the inserted text or
  // bring others in with a restored copy.
  auto marks = [&]() {
    std::vector<XMLElement> out;
    for (const auto& e : root.descendants())
      if (e.isElement(text, "change-start") || e.isElement(text, "change-end") || e.isElement(text, "change"))
        out.push_back(e);
    return out;
  };
  // Marks without any region still have to be taken out; the function then returns 0.
  if (found.empty() && marks().empty()) return 0;
  if (!accept) {
    const Marks byId = marksOf(root);
    for (const auto& r : found) {
      // A kind other than these two throws, by which time earlier regions may already have been
      // altered in the tree.
      if (r.kind == "insertion")
        removeInsertion(root, r.id, byId);
      else if (r.kind == "deletion")
        restoreDeletion(root, r, byId);
      else
        throw CleanError::unsupportedTrackedChange("a formatting change, rejected");
    }
  }
  // Marks and regions go last, because the rejections above find their places by the marks and
  // read deleted content from the regions.
  for (const auto& m : marks()) m.detach();
  for (const auto& t : root.descendants(text, "tracked-changes")) t.detach();
  return static_cast<int>(found.size());
}

// --- the whole package ---

namespace {

// Tracked changes are resolved before the other steps, so that text restored by a rejection is
// also searched for comments, hidden text and links. The caller owns aliases and passes the same
// map for each part.
void cleanBody(const XMLElement& root, const CleanChoices& choices, const std::set<std::string>& styles,
               std::map<std::string, std::string>& aliases) {
  // Spreadsheet tracking uses the table namespace, which resolveTrackedChanges() does not handle,
  // so it is refused whatever the user chose.
  if (!root.descendants(table, "tracked-changes").empty())
    throw CleanError::unsupportedTrackedChange("change tracking in a spreadsheet");

  const bool marked = !regions(root).empty() || !root.descendants(text, "change-start").empty() ||
                      !root.descendants(text, "change").empty();
  if (marked) {
    // Without an answer nothing is assumed: the caller has to ask. Any answer other than acceptAll
    // rejects.
    if (!choices.trackedChanges) throw CleanError::choiceRequired({Choice::trackedChanges});
    resolveTrackedChanges(root, *choices.trackedChanges == CleanChoices::TrackedChanges::acceptAll);
  }

  if (choices.keepComments) {
    for (const auto& a : root.descendants(office, "annotation")) {
      for (const auto& c : a.children(dc, "creator")) {
        // Trimming and lowering make " Editor A " and "editor a" one author. The first distinct
        // name becomes "Author 1" (size 0 + 1), the second "Author 2"; as the map only grows, no
        // number is given twice.
        const std::string key = lowered(trimWhitespaceAndNewlines(c.allText()));
        auto it = aliases.find(key);
        if (it == aliases.end()) it = aliases.emplace(key, "Author " + std::to_string(aliases.size() + 1)).first;
        c.setStringValue(it->second);
      }
      // The comment stays, but its date and initials would still point to the author behind the
      // alias.
      for (const auto& c : a.childElements())
        if (c.isElement(dc, "date") || c.isElement(meta, "creator-initials")) c.detach();
    }
  } else {
    // annotation-end marks where a commented range stops, so it must not outlive its comment.
    for (const auto& e : root.descendants())
      if (e.isElement(office, "annotation") || e.isElement(office, "annotation-end")) e.detach();
  }

  auto hidden = hiddenText(root, styles);
  for (auto it = hidden.elements.rbegin(); it != hidden.elements.rend(); ++it) it->detach();
  // Hidden-paragraph fields still in the tree are detached themselves; the paragraphs around them
  // stay.
  for (const auto& e : root.descendants(text, "hidden-paragraph")) e.detach();

  // Matches by suffix, so both rsid and paragraph-rsid of this namespace go.
  auto dropRsids = [](const XMLElement& e) {
    for (const auto& a : e.attributes())
      if (a.uri() == std::optional<std::string>(std::string(officeooo)) && endsWith(a.localName().value_or(""), "rsid"))
        e.removeAttribute(a);
  };
  dropRsids(root);
  for (const auto& e : root.descendants()) dropRsids(e);

  for (const auto& e : root.descendants()) {
    if (!e.isElement(draw, "object") && !e.isElement(draw, "object-ole")) continue;
    // The whole frame goes, so that a replacement picture beside the object does not stay behind.
    auto frame = e.ancestor([](const XMLElement& a) { return a.isElement(draw, "frame"); });
    if (frame)
      frame->detach();
    else
      e.detach();
  }

  for (const auto& e : linkedContent(root)) {
    if (e.isElement(draw, "image")) {
      // The picture itself is embedded here, so it can stay once the attributes that link it
      // elsewhere are gone.
      if (e.child(office, "binary-data")) {
        for (const char* local : {"href", "type", "show", "actuate"}) e.removeAttribute(NS::xlink, local);
        continue;
      }
      // Without embedded data the image is nothing but a link, so its frame goes too.
      auto frame = e.ancestor([](const XMLElement& a) { return a.isElement(draw, "frame"); });
      if (frame)
        frame->detach();
      else
        e.detach();
      continue;
    }
    e.detach();
  }
  for (const auto& e : externalSources(root)) e.detach();
  auto dde = root.descendants(text, "dde-connection");
  // Unwrapped rather than detached, to lose the connection but keep what stands inside it.
  for (auto it = dde.rbegin(); it != dde.rend(); ++it) it->unwrap();
}

void sweepParts(Workspace& workspace) {
  std::set<std::string> paths;
  // Without a manifest the set stays empty, and the loop then drops every part but the two it
  // skips.
  if (auto m = workspace.xml("META-INF/manifest.xml")) paths = manifestPaths(m->rootElement());
  const auto xmlParts = ResidualScan::xmlParts(workspace.package);
  // A copy, because drop() is called while the loop runs.
  const auto names = workspace.package.partNames;
  for (const auto& name : names) {
    if (name == "mimetype" || name == "META-INF/manifest.xml") continue;
    auto disposition = Allowlist::odf(name);
    // A part stays only if the manifest lists it and the allowlist both knows it and lets it pass.
    if (!paths.count(name) || !disposition || !disposition->isPasses()) {
      workspace.drop(name);
      continue;
    }
    if (endsWith(name, ".xml")) {
      if (auto document = workspace.xml(name)) {
        auto root = document->rootElement();
        const std::string ns = root ? root->uri().value_or("") : "";
        // A part whose root has no namespace, or one outside the allowlist, is not filtered.
        if (!ns.empty() && NS::allowlist().count(ns)) {
          auto result = NamespaceFilter::run(*document, false, true, NS::allowlist());
          if (result.nodes + result.attributes > 0) workspace.touch(name);
        }
      }
    }
    if (startsWith(name, "Pictures/")) {
      if (auto bytes = workspace.data(name)) {
        auto stripped = Images::strip(*bytes);
        // Written back only if stripping changed the bytes. A picture that strip() gives no result
        // for keeps its data.
        if (stripped && stripped->data != *bytes) workspace.setData(name, stripped->data);
      }
      if (SVG::isXMLPicture(name, xmlParts)) {
        auto bytes = workspace.data(name);
        if (!bytes) continue;
        auto document = SVG::parse(*bytes, name);
        if (!document) continue;
        auto found = SVG::scan(*document, true);
        const bool nothing = found.metadata + found.scripts + static_cast<std::int64_t>(found.links.size()) == 0;
        // Even with nothing found, the picture is written anew from its parsed form, unless the
        // workspace already holds it as XML.
        if (nothing && workspace.peekXML(name)) continue;
        workspace.setData(name, SafeXML::serialise(*document));
      }
    }
  }
}

// Has to run after sweepParts(), since it compares the entries with the parts that are left.
void pruneManifest(Workspace& workspace) {
  auto document = workspace.xml("META-INF/manifest.xml");
  if (!document) return;
  auto root = document->rootElement();
  if (!root) return;
  const auto& present = workspace.package.partNames;
  for (const auto& entry : root->children(manifest, "file-entry")) {
    auto path = entry.value(manifest, "full-path");
    // "/" stands for the package itself and matches no part name, so it is kept, as is an entry
    // without a path.
    if (!path || *path == "/") continue;
    bool keep;
    // A folder entry lives as long as some part lies under it: "Pictures/" stays for
    // "Pictures/a.png" and goes when the last picture has gone.
    if (endsWith(*path, "/")) {
      keep = false;
      for (const auto& p : present)
        if (startsWith(p, *path)) {
          keep = true;
          break;
        }
    } else {
      keep = std::find(present.begin(), present.end(), *path) != present.end();
    }
    if (!keep) entry.detach();
  }
  workspace.touch("META-INF/manifest.xml");
}

}  // namespace

std::vector<std::string> clean(Workspace& workspace, const CleanChoices& choices) {
  // Read before the loop, while neither part has been edited yet.
  const auto styles = hiddenTextStyles(workspace);
  // Shared by both parts, so that one author gets the same alias in the body and in headers or
  // footers.
  std::map<std::string, std::string> aliases;
  for (const char* part : {"content.xml", "styles.xml"}) {
    auto document = workspace.xml(part);
    if (!document) continue;
    auto root = document->rootElement();
    if (!root) continue;
    cleanBody(*root, choices, styles, aliases);
    workspace.touch(part);
  }

  std::vector<std::string> converted;
  if (workspace.package.format == DocumentFormat::ods) {
    if (auto document = workspace.xml("content.xml"))
      if (auto root = document->rootElement()) {
        // Stays empty unless invisible content is to be removed.
        std::set<std::string> invisibleStyles;
        if (choices.invisibleContent == CleanChoices::Invisible::remove)
          invisibleStyles = invisibleCellStyles(workspace);
        converted = cleanSpreadsheet(*root, choices, invisibleStyles);
        workspace.touch("content.xml");
      }
  }

  if (auto document = workspace.xml("meta.xml"))
    if (auto root = document->rootElement())
      if (auto metaElement = root->child(office, "meta")) {
        // Works by exception: whatever is not named here goes, so a property unknown to this code
        // does not survive.
        for (const auto& c : metaElement->childElements()) {
          if (c.isElement(meta, "document-statistic")) continue;
          if (choices.keepTitle && c.isElement(dc, "title")) continue;
          c.detach();
        }
        workspace.touch("meta.xml");
      }

  if (auto document = workspace.xml("settings.xml"))
    if (auto root = document->rootElement()) {
      for (const auto& item : root->descendants(config, "config-item")) {
        auto name = item.value(config, "name");
        if (name && (*name == "PrinterName" || *name == "PrinterSetup")) item.detach();
      }
      workspace.touch("settings.xml");
    }

  // The order matters: the sweep decides which parts remain, and the manifest is then cut down to
  // them.
  sweepParts(workspace);
  pruneManifest(workspace);
  return converted;
}

}  // namespace duzadezi::ODF
