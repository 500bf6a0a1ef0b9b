/*
 * Runs the inventory walks in a fixed order and supplies the reference-following helpers they
 * share. The page walk comes first because the roots it returns feed the content closure. The
 * shared counted set keeps an object that several walks reach from being scanned twice. An
 * unreadable object ends the run with an error in strict mode; otherwise it is recorded and the
 * walk goes on without it.
 */
#include "calverin/pdfreader/Inventory/OpenWalks.h"

#include "Source/Follow.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "Support/SyntaxNames.h"

namespace calverin::pdfreader {

namespace {
pdf::PDFObject asObject(const Node& node) {
  if (const auto* s = std::get_if<PDFStream>(&node)) return PDFObject::dict(s->dict);
  return std::get<PDFObject>(node);
}
}  // namespace

void OpenWalks::run(ObjRef catalogRef, const PDFDict& catalog, const std::vector<PageTree::Page>& pages) {
  std::vector<PDFObject> roots = walkPages(pages);
  walkContentClosure(roots);
  walkForm(catalogRef, catalog);
  countBookmarks(catalogRef, catalog);
  walkNames(catalogRef, catalog);
  walkOptionalContent(catalog);
  walkPermissionsAndActions(catalog);
  walkMetadata(catalog);
  for (const auto& page : pages) {
    const auto& m = page.mediaBox;
    const auto& c = page.cropBox;
    if (m.x0 != c.x0 || m.y0 != c.y0 || m.x1 != c.x1 || m.y1 != c.y1) ++carriers.croppedPages;
  }
}

// An empty result means the target was unreadable and has already been recorded. A missing object,
// or a reference that leads to nothing, gives a null node instead, so callers test for both.
std::optional<Resolved> OpenWalks::follow(const PDFObject* object) {
  if (!object) return Resolved{std::nullopt, Node(PDFObject::null())};
  auto ref = object->asRef();
  if (!ref) return Resolved{std::nullopt, Node(*object)};
  try {
    support::Followed f = support::followReference(*reader, *ref, fuel, tolerances);
    if (!f.node) return Resolved{f.ref, Node(PDFObject::null())};
    return Resolved{f.ref, std::move(*f.node)};
  } catch (const ObjectError& e) {
    if (e.kind() != ObjectError::Case::unreadable) throw;
    recordUnreadable(e.ref(), e.reason());
    return std::nullopt;
  }
}

void OpenWalks::recordUnreadable(ObjRef ref, const pdf::UnreadableReason& reason) {
  if (strict) throw ObjectError::unreadable(ref, reason);
  unreadable.emplace(ref, reason);
}

void OpenWalks::scanOnce(const Node& node, ObjRef ref) {
  if (counted.insert(ref).second) scanObjects({asObject(node)}, fuel, tolerances, privateKeys);
}

void OpenWalks::noteObject(const Node& node, std::optional<ObjRef> ref, bool markDuplicateRisk) {
  if (ref) scanOnce(node, *ref);
  if (markDuplicateRisk) {
    const PDFDict* d = nullptr;
    if (const auto* s = std::get_if<PDFStream>(&node))
      d = &s->dict;
    else
      d = std::get<PDFObject>(node).asDict();
    if (d && d->duplicateKeys() != 0) tolerances.markRisk(Tolerance::duplicateKey);
  }
}

// A PDFObject cannot hold a stream, so a stream target comes back as its reference. Absent and
// unreadable values both read as null here.
PDFObject OpenWalks::value(std::string_view key, const PDFDict& dict) {
  const PDFObject* v = dict.value(key);
  if (!v) return PDFObject::null();
  auto r = follow(v);
  if (!r) return PDFObject::null();
  if (!r->ref || !v->asRef()) return std::get<PDFObject>(r->node);
  scanOnce(r->node, *r->ref);
  if (std::holds_alternative<PDFStream>(r->node)) return PDFObject::ref(*r->ref);
  return std::get<PDFObject>(r->node);
}

}  // namespace calverin::pdfreader
