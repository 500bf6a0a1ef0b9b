// Actions, names, optional content, permissions, metadata and the outline of the inventory walks.
#include "Source/Follow.h"
#include "calverin/pdfreader/Inventory/OpenWalks.h"
#include "calverin/pdfreader/Inventory/XMPScanner.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/TextString.h"
#include "Support/SyntaxNames.h"

namespace calverin::pdfreader {

namespace {
// Null for a stream, although a stream has a dictionary too. The pointer leads into `node`, so
// callers copy the dictionary if they need it longer.
const PDFDict* dictOf(const Node& node) {
  const auto* o = std::get_if<PDFObject>(&node);
  return o ? o->asDict() : nullptr;
}
pdf::Kind kindOf(const Node& node) {
  if (std::holds_alternative<PDFStream>(node)) return pdf::Kind::stream;
  return std::get<PDFObject>(node).kind();
}
}  // namespace

// Counts script-like actions reachable from one value: a single action, an array of them, or a
// reference to either, along with whatever their Next entries lead to. An explicit stack replaces
// recursion, so a long Next chain does not deepen the call stack. The `actions` set belongs to the
// object and outlives the call, so an indirect action reached from several places is counted once.
void OpenWalks::walkActions(const PDFObject* object) {
  std::vector<PDFObject> stack{object ? *object : PDFObject::null()};
  while (!stack.empty()) {
    PDFObject item = std::move(stack.back());
    stack.pop_back();
    if (const auto* array = item.asArray()) {
      // Charged by size before the elements are copied, so a huge array is paid for up front.
      fuel.charge(array->size());
      for (auto it = array->rbegin(); it != array->rend(); ++it) stack.push_back(*it);
      continue;
    }
    if (item.isNull()) continue;
    fuel.spend(16);
    if (auto ref = item.asRef()) {
      // Marked before it is followed, which ends Next cycles and also avoids a second try at a
      // reference that failed. Direct actions have no reference and are counted wherever they
      // occur.
      if (!actions.insert(*ref).second) continue;
    }
    auto r = follow(&item);
    if (!r) continue;
    if (r->ref && item.asRef()) scanOnce(r->node, *r->ref);
    const auto* o = std::get_if<PDFObject>(&r->node);
    if (!o) continue;
    // A referenced array goes back on the stack so that its elements pass through the array branch
    // above.
    if (o->asArray() && item.asRef()) {
      stack.push_back(*o);
      continue;
    }
    const PDFDict* d = o->asDict();
    if (!d) continue;
    const PDFDict action = *d;
    const PDFObject s = value("S", action);
    // Launch counts as a script as well. A Rendition action does so just when it carries a JS
    // entry that is not null.
    if (s.isName("JavaScript") || s.isName("Launch"))
      ++carriers.scripts;
    else if (s.isName("Rendition") && !value("JS", action).isNull())
      ++carriers.scripts;
    // Next holds one action or an array of them; array elements are pushed in reverse to be
    // handled in their written order.
    if (const PDFObject* next = action.value(std::string_view("Next"))) {
      if (const auto* array = next->asArray()) {
        for (auto it = array->rbegin(); it != array->rend(); ++it) stack.push_back(*it);
      } else {
        stack.push_back(*next);
      }
    }
  }
}

// The dictionary maps trigger events to actions. The event names do not matter here, so each value
// is simply handed to `walkActions`.
void OpenWalks::walkAdditionalActions(const PDFObject* object) {
  if (!object) return;
  auto r = follow(object);
  if (!r) return;
  const PDFDict* d = dictOf(r->node);
  if (!d) return;
  const PDFDict aa = *d;
  if (r->ref && object->asRef()) scanOnce(r->node, *r->ref);
  for (const auto& [key, v] : aa.entries()) walkActions(&v);
}

// Counts embedded files and document-level scripts by walking their name trees.
void OpenWalks::walkNames(ObjRef catalogRef, const PDFDict& catalog) {
  const PDFObject* namesValue = catalog.value(std::string_view("Names"));
  if (!namesValue) return;
  auto r = follow(namesValue);
  if (!r) return;
  const PDFDict* d = dictOf(r->node);
  if (!d) return;
  const PDFDict names = *d;
  if (r->ref && namesValue->asRef()) scanOnce(r->node, *r->ref);
  // The object that physically holds the names dictionary: its own if it is indirect, otherwise
  // the catalog. A tree root written directly in that dictionary is attributed to it.
  const ObjRef rootRef = namesValue->asRef() ? *r->ref : catalogRef;
  const std::pair<const char*, std::int64_t*> trees[] = {{"EmbeddedFiles", &carriers.attachments},
                                                         {"JavaScript", &carriers.scripts}};
  for (const auto& [key, counter] : trees) {
    const PDFObject* v = names.value(std::string_view(key));
    if (!v) continue;
    // Each tree has its own guard, so an unreadable attachments tree does not keep the scripts
    // from being counted.
    try {
      NameTree::Result tree;
      if (const auto* direct = v->asDict()) {
        tree = NameTree::walk(*direct, rootRef, NameTree::Kind::names, *reader, reader->limits(), fuel, tolerances);
      } else if (auto ref = v->asRef()) {
        auto followed = follow(v);
        if (!followed) continue;
        // A reference to null means there is no tree. `followed` serves for this test alone; the
        // walk starts again from the reference.
        if (const auto* o = std::get_if<PDFObject>(&followed->node); o && o->isNull()) continue;
        tree = NameTree::walk(*ref, NameTree::Kind::names, *reader, reader->limits(), fuel, tolerances);
      } else {
        continue;
      }
      // The counter is raised after the walk and these scans succeed, so a tree that fails partway
      // adds nothing to it.
      for (const auto& [nodeRef, nodeDict] : tree.nodes) scanOnce(Node(PDFObject::dict(nodeDict)), nodeRef);
      *counter += static_cast<std::int64_t>(tree.entries.size());
    } catch (const ObjectError& e) {
      if (e.kind() != ObjectError::Case::unreadable) throw;
      recordUnreadable(e.ref(), e.reason());
    }
  }
}

// Looks at the default configuration D and counts the groups in its OFF list. Groups hidden by
// other configurations are not counted.
void OpenWalks::walkOptionalContent(const PDFDict& catalog) {
  const PDFObject* ocValue = catalog.value(std::string_view("OCProperties"));
  if (!ocValue) return;
  auto r = follow(ocValue);
  if (!r || !dictOf(r->node)) return;
  const PDFDict oc = *dictOf(r->node);
  if (r->ref && ocValue->asRef()) scanOnce(r->node, *r->ref);
  const PDFObject* dValue = oc.value(std::string_view("D"));
  if (!dValue) return;
  auto dr = follow(dValue);
  if (!dr || !dictOf(dr->node)) return;
  const PDFDict config = *dictOf(dr->node);
  if (dr->ref && dValue->asRef()) scanOnce(dr->node, *dr->ref);
  const PDFObject off = value("OFF", config);
  const auto* array = off.asArray();
  if (!array) return;
  const PDFObject::Array groups = *array;
  for (const PDFObject& g : groups) {
    fuel.spend(16);
    // Optional content groups are indirect objects in PDF, so a direct element cannot name one.
    if (!g.asRef()) continue;
    auto gr = follow(&g);
    if (!gr || !dictOf(gr->node)) continue;
    if (gr->ref) scanOnce(gr->node, *gr->ref);
    ++carriers.hiddenLayers;
  }
}

void OpenWalks::walkPermissionsAndActions(const PDFDict& catalog) {
  if (const PDFObject* permsValue = catalog.value(std::string_view("Perms"))) {
    auto r = follow(permsValue);
    if (r && dictOf(r->node)) {
      const PDFDict perms = *dictOf(r->node);
      if (r->ref && permsValue->asRef()) scanOnce(r->node, *r->ref);
      // Either entry is enough; a reference that resolves to null should not count, hence `value`
      // and not a test for the key.
      usageRights = !value("UR", perms).isNull() || !value("UR3", perms).isNull();
    }
  }
  if (const PDFObject* open = catalog.value(std::string_view("OpenAction"))) {
    auto r = follow(open);
    // OpenAction may also be a destination such as `[3 0 R /Fit]`. `walkActions` would unpack that
    // array and treat the page as an action, so just dictionaries are passed. The unresolved value
    // is handed over so that its reference enters `actions`.
    if (r && dictOf(r->node)) walkActions(open);
  }
  walkAdditionalActions(catalog.value(std::string_view("AA")));
}

// Reads conformance claims from the document's XMP stream. Absent or null metadata passes
// silently; anything else that yields no claims set is counted as `metadataUnreadable`.
void OpenWalks::walkMetadata(const PDFDict& catalog) {
  const PDFObject* meta = catalog.value(std::string_view("Metadata"));
  if (!meta || meta->isNull()) return;
  auto r = follow(meta);
  if (!r) {
    count(Tolerance::metadataUnreadable);
    return;
  }
  if (const auto* o = std::get_if<PDFObject>(&r->node); o && o->isNull()) return;
  // A stream must be an indirect object, so metadata written directly in the catalog cannot be
  // one.
  if (!meta->asRef() || !r->ref) {
    count(Tolerance::metadataUnreadable);
    return;
  }
  scanOnce(r->node, *r->ref);
  if (!std::holds_alternative<PDFStream>(r->node)) {
    count(Tolerance::metadataUnreadable);
    return;
  }
  std::shared_ptr<const pdf::Bytes> data;
  try {
    data = reader->streamData(*r->ref, pdf::StreamRole::xmp, fuel, tolerances);
  } catch (const ObjectError& e) {
    if (e.kind() != ObjectError::Case::unreadable) throw;
    recordUnreadable(e.ref(), e.reason());
    count(Tolerance::metadataUnreadable);
    return;
  } catch (const Deferred&) {
    // `Deferred` carries no reason that is used here, so the stream is recorded under its own
    // reference as a syntax problem.
    recordUnreadable(*r->ref, pdf::UnreadableReason::of(pdf::UnreadableReason::Case::syntax));
    count(Tolerance::metadataUnreadable);
    return;
  }
  auto found = XMPScanner::claims(*data, reader->limits(), fuel);
  if (auto* set = std::get_if<std::set<Claim>>(&found)) {
    // Replaces the set held so far; nothing is merged.
    claims = std::move(*set);
  } else {
    count(Tolerance::metadataUnreadable);
  }
}

// ---- outline ----------------------------------------------------------------------------------

void OpenWalks::countBookmarks(ObjRef catalogRef, const PDFDict& catalog) {
  try {
    // Titles are not needed for a count, so passing false skips decoding them.
    carriers.bookmarks += static_cast<std::int64_t>(walkOutlines(catalogRef, catalog, false).size());
  } catch (const ObjectError& e) {
    // Just the outline item limit is absorbed. The throw comes before the addition, so `bookmarks`
    // keeps its old value; other errors go on to the caller.
    if (e.kind() == ObjectError::Case::unreadable && e.reason().kind == pdf::UnreadableReason::Case::limit &&
        e.reason().limitID == pdf::LimitID::trees) {
      recordUnreadable(e.ref(), e.reason());
      return;
    }
    throw;
  }
}

// Compares a link as written with the one the walk implies; an absent key equals null. Where null
// is expected, a reference to a missing object or to a null one also matches, so a Prev of `9 0 R`
// on a first item is fine if there is no object 9.
bool OpenWalks::linkMatches(const PDFDict& item, std::string_view key, const PDFObject& expected) {
  const PDFObject* v = item.value(key);
  const PDFObject actual = v ? *v : PDFObject::null();
  if (actual == expected) return true;
  if (expected.isNull() && actual.asRef()) {
    fuel.spend(16);
    auto entry = reader->entry(*actual.asRef(), fuel, tolerances);
    if (!entry) return true;
    try {
      Node n = support::resolveNode(*reader, *actual.asRef(), *entry, fuel, tolerances);
      const auto* o = std::get_if<PDFObject>(&n);
      return o && o->isNull();
    } catch (const ObjectError&) {
      // An unreadable object cannot be shown to be null, so it counts as a mismatch.
      return false;
    }
  }
  return false;
}

// Builds the outline in two passes. The first follows First and Next to collect items in reading
// order; those two links alone decide the structure. The second goes backwards to work out which
// items are open and how many descendants are visible. Parent, Prev, Last and Count are checked
// against the result, and a disagreement is counted as `outlineRepaired`.
std::vector<OutlineNode> OpenWalks::walkOutlines(ObjRef catalogRef, const PDFDict& catalog, bool titles) {
  struct Item {
    ObjRef ref;
    PDFDict dict;
    std::string title;
    std::optional<std::size_t> parent;
    std::vector<std::size_t> children;
  };
  struct Entry {
    ObjRef ref;
    std::optional<std::size_t> parent;
    std::optional<ObjRef> previous;
  };
  std::vector<OutlineNode> result;
  const PDFObject* outlinesValue = catalog.value(std::string_view("Outlines"));
  if (!outlinesValue || outlinesValue->isNull()) return result;
  auto rr = follow(outlinesValue);
  if (!rr) return result;
  if (const auto* o = std::get_if<PDFObject>(&rr->node); o && o->isNull()) return result;
  const PDFDict* rootDict = dictOf(rr->node);
  if (!rootDict) {
    if (strict) throw ObjectError::wrongType("Outlines", pdf::Kind::dict, kindOf(rr->node), catalogRef);
    count(Tolerance::outlineRepaired);
    return result;
  }
  const PDFDict root = *rootDict;
  const bool viaRef = outlinesValue->asRef().has_value() && rr->ref.has_value();
  const ObjRef rootRef = viaRef ? *rr->ref : catalogRef;
  if (viaRef) scanOnce(rr->node, rootRef);
  // The root is seen from the start, so a link back to it is caught like any other repeat.
  std::unordered_set<ObjRef> seen{rootRef};
  // Parents are stored before their children, and the backward pass below depends on that order.
  // Links between items are indexes because growing the vector would invalidate pointers.
  std::vector<Item> items;
  std::vector<std::size_t> topLevel;
  std::vector<Entry> stack;
  const PDFObject* first = root.value(std::string_view("First"));
  if (first && first->asRef()) {
    stack.push_back(Entry{*first->asRef(), std::nullopt, std::nullopt});
  } else if (first && !first->isNull()) {
    count(Tolerance::outlineRepaired);
  }
  const std::uint64_t limit = reader->limits().outlineItems;
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    fuel.spend(16);
    fuel.probe("outline.visited");
    // The repeated item's own links are not followed again, which ends loops through Next or
    // First.
    if (!seen.insert(e.ref).second) {
      count(Tolerance::treeNodeRevisited);
      continue;
    }
    fuel.probe("outline.items");
    // Reported against the outline root, because the limit concerns the outline as a whole and not
    // this item.
    if (items.size() >= limit) {
      throw ObjectError::unreadable(rootRef, pdf::UnreadableReason::limit(pdf::LimitID::trees));
    }
    const PDFObject refObject = PDFObject::ref(e.ref);
    auto r = follow(&refObject);
    // Skipping an item also loses the siblings after it, as they can be reached just through its
    // Next.
    if (!r) continue;
    if (const auto* o = std::get_if<PDFObject>(&r->node); o && o->isNull()) continue;
    const PDFDict* d = dictOf(r->node);
    if (!d) {
      count(Tolerance::outlineRepaired);
      continue;
    }
    const PDFDict dict = *d;
    if (r->ref) scanOnce(r->node, *r->ref);
    std::string title;
    if (titles) {
      const PDFObject t = value("Title", dict);
      if (const auto* s = t.asString()) {
        fuel.probe("outline.title");
        fuel.charge(s->bytes.size());
        title = pdf::TextString::decode(s->bytes).text;
        fuel.charge(title.size());
      }
    }
    items.push_back(Item{e.ref, dict, std::move(title), e.parent, {}});
    const std::size_t index = items.size() - 1;
    ObjRef expectedParent = rootRef;
    if (e.parent) {
      items[*e.parent].children.push_back(index);
      expectedParent = items[*e.parent].ref;
    } else {
      topLevel.push_back(index);
    }
    if (!linkMatches(dict, "Parent", PDFObject::ref(expectedParent))) count(Tolerance::outlineRepaired);
    // `e.previous` is the item whose Next led here; a first child has none and should have no
    // Prev.
    if (!linkMatches(dict, "Prev", e.previous ? PDFObject::ref(*e.previous) : PDFObject::null())) {
      count(Tolerance::outlineRepaired);
    }
    // Next is pushed before First, so the children are popped before the following sibling. If A
    // has child B and sibling C, the order is A, B, C.
    const PDFObject* next = dict.value(std::string_view("Next"));
    if (next && next->asRef())
      stack.push_back(Entry{*next->asRef(), e.parent, e.ref});
    else if (next && !next->isNull())
      count(Tolerance::outlineRepaired);
    const PDFObject* kid = dict.value(std::string_view("First"));
    if (kid && kid->asRef())
      stack.push_back(Entry{*kid->asRef(), index, std::nullopt});
    else if (kid && !kid->isNull())
      count(Tolerance::outlineRepaired);
  }
  std::vector<bool> open(items.size(), false);
  std::vector<std::int64_t> visible(items.size(), 0);
  // A child counts as one, plus its own visible descendants if it is open: two children, one of
  // them open with 3 visible, give 5.
  auto visibleCount = [&](const std::vector<std::size_t>& children) {
    std::int64_t n = 0;
    for (std::size_t c : children) n += 1 + (open[c] ? visible[c] : 0);
    return n;
  };
  // Backwards, because children have higher indexes and their `open` and `visible` must be final
  // before the parent adds them up.
  for (std::size_t k = items.size(); k-- > 0;) {
    Item& item = items[k];
    fuel.charge(item.children.size() + 1);
    visible[k] = visibleCount(item.children);
    const PDFObject countValue = value("Count", item.dict);
    if (item.children.empty()) {
      // A leaf may leave Count out or set it to 0.
      if (!countValue.isNull() && !(countValue.kind() == pdf::Kind::integer && *countValue.asInt() == 0)) {
        count(Tolerance::outlineRepaired);
      }
    } else if (countValue.kind() != pdf::Kind::integer) {
      count(Tolerance::outlineRepaired);
    } else {
      const std::int64_t c = *countValue.asInt();
      // A positive Count means open, a negative one closed. The magnitude is the number of
      // descendants shown when the item is open, so it is compared without its sign. Zero on an
      // item with children leaves it closed and is a mismatch.
      open[k] = c > 0;
      // Negating INT64_MIN would overflow, so it is capped at INT64_MAX.
      const std::int64_t magnitude = c < 0 ? (c == INT64_MIN ? INT64_MAX : -c) : c;
      if (magnitude != visible[k]) count(Tolerance::outlineRepaired);
    }
    const PDFObject last = item.children.empty() ? PDFObject::null() : PDFObject::ref(items[item.children.back()].ref);
    if (!linkMatches(item.dict, "Last", last)) count(Tolerance::outlineRepaired);
  }
  const PDFObject lastTop = topLevel.empty() ? PDFObject::null() : PDFObject::ref(items[topLevel.back()].ref);
  if (!linkMatches(root, "Last", lastTop)) count(Tolerance::outlineRepaired);
  const PDFObject rootCount = value("Count", root);
  if (rootCount.isNull()) {
    // The root may omit Count as long as no item is open.
    if (std::find(open.begin(), open.end(), true) != open.end()) count(Tolerance::outlineRepaired);
  } else if (rootCount.kind() != pdf::Kind::integer || *rootCount.asInt() != visibleCount(topLevel)) {
    count(Tolerance::outlineRepaired);
  }
  for (std::size_t k = 0; k < items.size(); ++k) {
    // Items keep their positions, so the parent index is also valid in the result.
    result.push_back(OutlineNode{items[k].ref, items[k].title, open[k], items[k].parent});
  }
  return result;
}

}  // namespace calverin::pdfreader
