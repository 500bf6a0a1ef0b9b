/*
 * Finds the catalog and flattens the page tree under it into a list of pages in document order.
 * `walk` goes depth first with its own stack, and each stack item carries the attributes gathered
 * from its ancestors, so `page` can build a finished page from the merged set without climbing
 * back up. Damage to the catalog or the tree root throws, while an unreadable object further down
 * is noted in the shared `UnreadableMap` and the walk goes on. Deviations from the expected
 * structure go to the tolerance counter, and work is paid for from the shared fuel.
 */
#include "calverin/pdfreader/Document/PageTree.h"

#include <cmath>
#include <unordered_set>

#include "Source/Follow.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "Support/SyntaxNames.h"

namespace calverin::pdfreader::PageTree {

using pdf::PDFFailure;
using pdf::PDFName;

namespace {

// Absorbs just the `unreadable` kind; any other error is thrown on, so callers can pass whatever
// `ObjectError` they caught.
void record(UnreadableMap& unreadable, const ObjectError& e) {
  if (e.kind() != ObjectError::Case::unreadable) throw e;
  unreadable.emplace(e.ref(), e.reason());
}

// A value made direct; an unreadable object is recorded and reads as `fallback`.
PDFObject directOr(const PDFObject* value, const SourceReader& reader, pdf::Fuel& fuel, pdf::ToleranceCounter& tol,
                   UnreadableMap& unreadable, bool& failed) {
  // Reset on entry, so a flag shared by several calls reflects the last one. It lets a caller tell
  // a real null from an object that could not be read.
  failed = false;
  try {
    return support::resolveValue(reader, value ? *value : PDFObject::null(), fuel, tol);
  } catch (const ObjectError& e) {
    record(unreadable, e);
    failed = true;
    return PDFObject::null();
  }
}

// Strict counterpart of `directOr`: a missing entry, any `ObjectError`, or a value that is not a
// dictionary becomes the given damage, because nothing can be walked without this object.
std::pair<ObjRef, PDFDict> resolveDict(ObjRef ref, const SourceReader& reader, pdf::Fuel& fuel,
                                       pdf::ToleranceCounter& tol, pdf::Damage damage) {
  fuel.spend(16);
  auto entry = reader.entry(ref, fuel, tol);
  if (!entry) throw PDFFailure::damaged(damage);
  Node node;
  try {
    node = support::resolveNode(reader, ref, *entry, fuel, tol);
  } catch (const ObjectError&) {
    throw PDFFailure::damaged(damage);
  }
  const PDFObject* o = std::get_if<PDFObject>(&node);
  if (!o || !o->asDict()) throw PDFFailure::damaged(damage);
  // The dictionary is copied out because `node` ends with this call.
  return {ref, *o->asDict()};
}

void scanNode(const PDFDict& dict, pdf::Fuel& fuel, pdf::ToleranceCounter& tol, PrivateKeyTally& keys) {
  fuel.probe("pagetree.duplicateKey");
  scanObjects({PDFObject::dict(dict)}, fuel, tol, keys);
  if (dict.duplicateKeys() != 0) tol.markRisk(Tolerance::duplicateKey);
}

}  // namespace

// PDF lets a page take these four attributes from its ancestors. `walk` merges exactly this list,
// so `page` can find no other key in the merged set.
const std::vector<PDFName>& inheritableKeys() {
  static const std::vector<PDFName> keys{PDFName("Resources"), PDFName("MediaBox"), PDFName("CropBox"),
                                         PDFName("Rotate")};
  return keys;
}

// A null value reads as absent. The pointer leads into `in`, so it holds just as long as that map
// keeps the entry.
const PDFObject* inherited(const PDFName& key, const Inherited& in) {
  auto it = in.find(key);
  if (it == in.end() || it->second.isNull()) return nullptr;
  return &it->second;
}

std::pair<ObjRef, PDFDict> catalog(const SourceReader& reader, pdf::Fuel& fuel, pdf::ToleranceCounter& tol) {
  const PDFObject* root = reader.trailer().value(std::string_view("Root"));
  // A Root written directly in the trailer is refused too, since the catalog's reference is needed
  // as its identity later on.
  if (!root || !root->asRef()) throw PDFFailure::damaged(pdf::Damage::noCatalog);
  return resolveDict(*root->asRef(), reader, fuel, tol, pdf::Damage::noCatalog);
}

Walked walk(const SourceReader& reader, const std::pair<ObjRef, PDFDict>& cat, pdf::Fuel& fuel,
            pdf::ToleranceCounter& tol, UnreadableMap& unreadable, PrivateKeyTally& keys) {
  const pdf::Limits& limits = reader.limits();
  scanNode(cat.second, fuel, tol, keys);
  const PDFObject* pages = cat.second.value(std::string_view("Pages"));
  Item rootItem;
  if (pages && pages->asDict()) {
    // A Pages dictionary written inside the catalog has no reference of its own, so it goes by the
    // catalog's.
    rootItem.ref = cat.first;
    rootItem.dict = *pages->asDict();
  } else if (pages && pages->asRef()) {
    auto [ref, dict] = resolveDict(*pages->asRef(), reader, fuel, tol, pdf::Damage::noPageTree);
    rootItem.ref = ref;
    rootItem.dict = std::move(dict);
  } else {
    throw PDFFailure::damaged(pdf::Damage::noPageTree);
  }
  Walked out;
  out.root = rootItem.ref;
  // Copied now because the item is moved onto the stack and emptied during the walk, while Count
  // is checked after it.
  const PDFDict rootDict = *rootItem.dict;
  std::unordered_set<ObjRef> visited;
  std::vector<Item> stack;
  stack.push_back(std::move(rootItem));
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    fuel.spend(16);
    fuel.probe("pagetree.visited");
    // `out.nodes` holds intermediate nodes, so a tree that loops back to an ancestor stops here. A
    // leaf is not in it: a page listed twice in Kids gives two pages.
    if (out.nodes.count(item.ref) != 0) {
      tol.record(Tolerance::pageTreeShared);
      continue;
    }
    PDFDict dict;
    // The root arrives with its dictionary in hand; kids carry a bare reference and are loaded
    // when popped.
    if (item.dict) {
      dict = std::move(*item.dict);
    } else {
      fuel.spend(16);
      std::optional<XrefEntry> entry;
      // Object number 0 heads the free list in PDF and cannot name a page, so it is treated as
      // missing without a lookup.
      if (item.ref.num != 0) entry = reader.store().entry(item.ref.num);
      if (!entry) {
        tol.record(Tolerance::missingObject);
        tol.record(Tolerance::pageTreeDirectKid);
        continue;
      }
      fuel.probe("reference.generation");
      // The number alone is not enough: a kid `7 1 R` is dropped if the entry for object 7 expects
      // generation 0.
      if (entry->referenceGeneration() != item.ref.gen) {
        tol.record(Tolerance::generationMismatch);
        tol.record(Tolerance::pageTreeDirectKid);
        continue;
      }
      Node node;
      try {
        node = support::resolveNode(reader, item.ref, *entry, fuel, tol);
      } catch (const ObjectError& e) {
        record(unreadable, e);
        continue;
      }
      const PDFObject* o = std::get_if<PDFObject>(&node);
      if (!o || !o->asDict()) {
        tol.record(Tolerance::pageTreeDirectKid);
        continue;
      }
      dict = *o->asDict();
    }
    bool failed = false;
    // An unreadable Kids reads as null here. A node typed Pages then ends up without kids, and an
    // untyped one is taken for a page.
    PDFObject kids = directOr(dict.value(std::string_view("Kids")), reader, fuel, tol, unreadable, failed);
    PDFObject type = directOr(dict.value(std::string_view("Type")), reader, fuel, tol, unreadable, failed);
    bool intermediate = false;
    bool typed = true;
    if (type.isName("Pages")) {
      intermediate = true;
    } else if (type.isName("Page")) {
      intermediate = false;
    } else {
      typed = false;
      // Without a usable Type the shape decides: a Kids array makes it an intermediate node,
      // anything else a page.
      intermediate = kids.asArray() != nullptr;
    }
    // Must happen before the kids are popped, or a cycle would not be noticed.
    if (intermediate) out.nodes.insert(item.ref);
    // Unlike `out.nodes`, this set includes pages, so a page reached twice is scanned and its
    // private keys tallied once.
    const bool firstVisit = visited.insert(item.ref).second;
    if (!typed && firstVisit) tol.record(Tolerance::pageTreeKindGuessed);
    fuel.probe("pagetree.depth");
    if (item.depth > limits.pageTreeDepth) throw PDFFailure::limit(pdf::LimitID::pageTree, item.depth);
    if (firstVisit) scanNode(dict, fuel, tol, keys);

    // Starts from the ancestors' values; the node's own entries then replace them key by key for
    // itself and its kids.
    Inherited merged = item.inherited;
    std::optional<ObjRef> holder = item.resourcesHolder;
    for (const PDFName& key : inheritableKeys()) {
      const PDFObject* value = dict.value(key);
      if (!value || value->isNull()) continue;
      bool replace = true;
      if (auto ref = value->asRef()) {
        try {
          support::Followed f = support::followReference(reader, *ref, fuel, tol);
          const PDFObject* o = f.node ? std::get_if<PDFObject>(&*f.node) : nullptr;
          // A reference that leads to null or to nothing leaves the ancestor's value in place, as
          // an unreadable one does. A stream counts as a value here.
          replace = f.node && (!o || !o->isNull());
        } catch (const ObjectError& e) {
          record(unreadable, e);
          replace = false;
        }
      }
      if (!replace) continue;
      // Stored as written, possibly still a reference; `page` resolves it later.
      merged[key] = *value;
      // Remembers which node supplied the Resources, which may be far above the page that uses
      // them.
      if (key.view() == "Resources") holder = item.ref;
    }

    if (intermediate) {
      if (const auto* array = kids.asArray()) {
        // Pushed in reverse so the first kid is popped first: Kids `[4 0 R 5 0 R]` pushes 5, then
        // 4, and the whole subtree of 4 is finished before 5 starts.
        for (auto it = array->rbegin(); it != array->rend(); ++it) {
          if (auto kid = it->asRef()) {
            stack.push_back(Item{*kid, std::nullopt, merged, holder, item.depth + 1});
          } else {
            tol.record(Tolerance::pageTreeDirectKid);
            // Other readers differ on a page written directly inside Kids: some show it.
            if (it->asDict()) tol.markRisk(Tolerance::pageTreeDirectKid);
          }
        }
      } else {
        tol.record(Tolerance::pageTreeDirectKid);
        // A Pages node without Kids: readers disagree on whether it is a page.
        tol.markRisk(Tolerance::pageTreeDirectKid);
      }
    } else {
      // Tested before the page is built, so a limit of 100 accepts 100 pages and throws on the
      // next.
      if (out.pages.size() >= limits.pages) throw PDFFailure::limit(pdf::LimitID::pageTree, limits.pages + 1);
      out.pages.push_back(page(item.ref, dict, merged, holder, reader, fuel, tol, unreadable));
    }
  }
  bool failed = false;
  PDFObject count = directOr(rootDict.value(std::string_view("Count")), reader, fuel, tol, unreadable, failed);
  // Count is compared with the pages really found and does not change the list: a Count of 10 with
  // 9 pages found is recorded as a mismatch. The kind test must come before `asInt` is
  // dereferenced.
  if (failed || count.kind() != pdf::Kind::integer || *count.asInt() != static_cast<std::int64_t>(out.pages.size())) {
    tol.record(Tolerance::countMismatch);
    // Readers that trust Count show another number of pages.
    if (!failed && count.kind() == pdf::Kind::integer) tol.markRisk(Tolerance::countMismatch);
  }
  if (out.pages.empty()) throw PDFFailure::damaged(pdf::Damage::noPages);
  return out;
}

// Accepts four numbers, direct or by reference, and gives nothing for any other shape or for an
// unreadable element.
std::optional<pdf::PDFRect> rect(const PDFObject& value, const SourceReader& reader, pdf::Fuel& fuel,
                                 pdf::ToleranceCounter& tol, UnreadableMap& unreadable) {
  bool failed = false;
  PDFObject direct = directOr(&value, reader, fuel, tol, unreadable, failed);
  const auto* array = direct.asArray();
  if (!array || array->size() != 4) return std::nullopt;
  double n[4];
  for (int i = 0; i < 4; ++i) {
    const PDFObject& element = (*array)[static_cast<std::size_t>(i)];
    std::optional<double> number = element.asNumber();
    if (auto ref = element.asRef()) {
      try {
        support::Followed f = support::followReference(reader, *ref, fuel, tol);
        const PDFObject* o = f.node ? std::get_if<PDFObject>(&*f.node) : nullptr;
        if (o) number = o->asNumber();
      } catch (const ObjectError& e) {
        record(unreadable, e);
        return std::nullopt;
      }
    }
    if (!number) return std::nullopt;
    n[i] = *number;
  }
  // Opposite corners may come in any order: `[612 792 0 0]` becomes 0, 0, 612, 792.
  pdf::PDFRect r{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
  // Zero width or height is refused, and the negated form makes a NaN coordinate fail as well.
  if (!(r.x0 < r.x1 && r.y0 < r.y1)) return std::nullopt;
  return r;
}

Page page(ObjRef ref, const PDFDict& dict, const Inherited& in, std::optional<ObjRef> holder,
          const SourceReader& reader, pdf::Fuel& fuel, pdf::ToleranceCounter& tol, UnreadableMap& unreadable) {
  Page p;
  p.ref = ref;
  p.resourcesHolder = holder;
  std::optional<pdf::PDFRect> media;
  if (const PDFObject* v = inherited(PDFName("MediaBox"), in)) media = rect(*v, reader, fuel, tol, unreadable);
  if (!media) {
    tol.record(Tolerance::mediaBoxMissing);
    // US Letter in points: 8.5 by 11 inches at 72 points to the inch.
    media = pdf::PDFRect{0, 0, 612, 792};
  }
  p.mediaBox = *media;
  p.cropBox = p.mediaBox;
  if (const PDFObject* v = inherited(PDFName("CropBox"), in)) {
    std::optional<pdf::PDFRect> crop = rect(*v, reader, fuel, tol, unreadable);
    // The crop box is clipped to the media box: with media 0, 0, 612, 792, a crop of -10, 0, 300,
    // 900 becomes 0, 0, 300, 792. If nothing is left, the media box set above stays.
    pdf::PDFRect cut = crop ? crop->intersection(p.mediaBox) : pdf::PDFRect{};
    if (!crop || !(cut.x0 < cut.x1 && cut.y0 < cut.y1)) {
      tol.record(Tolerance::boxInvalid);
    } else {
      p.cropBox = cut;
    }
  }
  if (const PDFObject* v = inherited(PDFName("Rotate"), in)) {
    bool failed = false;
    PDFObject r = directOr(v, reader, fuel, tol, unreadable, failed);
    std::optional<std::int64_t> value;
    if (!failed) {
      if (r.kind() == pdf::Kind::integer) {
        value = *r.asInt();
      } else if (const auto* real = r.asReal()) {
        const double d = real->value;
        // A real is accepted if it is whole, so 90.0 passes and 90.5 does not. The upper bound is
        // strict because 2^63 does not fit in an int64 and the cast would be undefined.
        if (std::isfinite(d) && std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
          value = static_cast<std::int64_t>(d);
        }
      }
    }
    if (!value || *value % 90 != 0) {
      tol.record(Tolerance::rotateInvalid);
      p.rotate = 0;
    } else {
      std::int64_t m = *value % 360;
      // `%` keeps the sign in C++, so -90 gives -90 and becomes 270, while 450 gives 90.
      if (m < 0) m += 360;
      p.rotate = static_cast<int>(m);
    }
  }
  {
    bool failed = false;
    // UserUnit is read from the page's own dictionary because it is not inheritable.
    PDFObject unit = directOr(dict.value(std::string_view("UserUnit")), reader, fuel, tol, unreadable, failed);
    if (!failed && !unit.isNull()) {
      // A value that is not a number turns into 0 and so fails the test below.
      const double u = unit.asNumber().value_or(0);
      if (!(u > 0 && std::isfinite(u))) {
        tol.record(Tolerance::boxInvalid);
      } else {
        p.userUnit = u;
      }
    }
  }
  if (const PDFObject* v = inherited(PDFName("Resources"), in)) {
    // Kept as written next to the resolved form; if the object is unreadable, `resources` is null
    // but the reference survives here.
    p.givenResources = *v;
    bool failed = false;
    p.resources = directOr(v, reader, fuel, tol, unreadable, failed);
  }
  return p;
}

}  // namespace calverin::pdfreader::PageTree
