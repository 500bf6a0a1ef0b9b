// Pages, annotations, the content closure and the form of the inventory walks.
#include <algorithm>
#include <map>

#include "calverin/platform/Text.h"
#include "Source/Follow.h"
#include "calverin/pdfreader/Inventory/OpenWalks.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/TextString.h"
#include "Support/SyntaxNames.h"

namespace calverin::pdfreader {

namespace {
pdf::Kind pageNodeKind(const Node& node) {
  if (std::holds_alternative<PDFStream>(node)) return pdf::Kind::stream;
  return std::get<PDFObject>(node).kind();
}
const PDFDict* pageNodeDict(const Node& node) {
  const auto* o = std::get_if<PDFObject>(&node);
  return o ? o->asDict() : nullptr;
}
std::string subtypeText(const PDFObject& v) {
  if (const auto* n = v.asName()) return platform::text::repairedUtf8(n->bytes);
  return {};
}
}  // namespace

// Collects the starting points for walkContentClosure while counting annotations and walking page
// and annotation actions. Contents, Group, AP and MK go into the roots unresolved, because the
// closure follows references itself. The seen sets last for the whole call, so what two pages
// share is handled at the first page that reaches it.
std::vector<PDFObject> OpenWalks::walkPages(const std::vector<PageTree::Page>& pages) {
  std::unordered_set<ObjRef> pagesSeen, arraysSeen, annotsSeen, holdersSeen;
  std::vector<PDFObject> roots;
  for (const auto& page : pages) {
    if (!pagesSeen.insert(page.ref).second) continue;
    const PDFObject pageRef = PDFObject::ref(page.ref);
    auto followed = follow(&pageRef);
    if (!followed) continue;
    const PDFDict* dict = pageNodeDict(followed->node);
    if (!dict) continue;
    const PDFDict pageDict = *dict;
    std::optional<PDFObject> resources;
    // A direct resources dictionary inherited from a holder has no reference of its own for the
    // closure to recognise, so it is deduplicated by its holder here: ten pages inheriting one
    // such dictionary add one root. Referenced resources may be pushed repeatedly, since the
    // closure drops repeats.
    if (page.givenResources) {
      if (page.givenResources->asRef() || !page.resourcesHolder) {
        resources = page.givenResources;
      } else if (holdersSeen.insert(*page.resourcesHolder).second) {
        resources = page.givenResources;
      }
    }
    if (const PDFObject* c = pageDict.value(std::string_view("Contents"))) roots.push_back(*c);
    if (resources) roots.push_back(*resources);
    if (const PDFObject* g = pageDict.value(std::string_view("Group"))) roots.push_back(*g);
    walkAdditionalActions(pageDict.value(std::string_view("AA")));
    for (auto& [ref, annot] : annotations(page.ref, pageDict, arraysSeen)) {
      // Direct annotations have no identity to compare, so they are counted wherever they occur.
      if (ref && !annotsSeen.insert(*ref).second) continue;
      noteObject(Node(PDFObject::dict(annot)), ref, true);
      if (const PDFObject* ap = annot.value(std::string_view("AP"))) roots.push_back(*ap);
      if (const PDFObject* mk = annot.value(std::string_view("MK"))) roots.push_back(*mk);
      const std::string subtype = subtypeText(value("Subtype", annot));
      if (subtype == "Redact") ++foreignRedactMarks;
      if (subtype == "FileAttachment") ++carriers.attachments;
      if (subtype != "Link" && subtype != "Widget" && subtype != "Popup" && subtype != "Redact") ++carriers.comments;
      // walkFields consults the same actionOwners set later, so a widget that is also a form field
      // has its actions walked once.
      if (!ref || actionOwners.insert(*ref).second) {
        walkActions(annot.value(std::string_view("A")));
        walkAdditionalActions(annot.value(std::string_view("AA")));
      }
    }
  }
  return roots;
}

// Returns each usable annotation dictionary with its reference, or with none when it sits directly
// in the array. Null entries are skipped without a count, while entries of another type raise the
// tolerance count and are dropped. A missing, null or unreadable Annots gives an empty list.
std::vector<std::pair<std::optional<ObjRef>, PDFDict>> OpenWalks::annotations(ObjRef page, const PDFDict& dict,
                                                                              std::unordered_set<ObjRef>& seenArrays) {
  std::vector<std::pair<std::optional<ObjRef>, PDFDict>> out;
  const PDFObject* annots = dict.value(std::string_view("Annots"));
  if (!annots || annots->isNull()) return out;
  auto followed = follow(annots);
  if (!followed) return out;
  const auto* object = std::get_if<PDFObject>(&followed->node);
  if (object && object->isNull()) return out;
  if (!object || !object->asArray()) {
    if (strict) throw ObjectError::wrongType("Annots", pdf::Kind::array, pageNodeKind(followed->node), page);
    count(Tolerance::annotsEntryInvalid);
    return out;
  }
  const PDFObject::Array array = *object->asArray();
  if (followed->ref) {
    // An array shared by several pages yields its annotations for the first page alone; later
    // pages get an empty list.
    if (!seenArrays.insert(*followed->ref).second) return out;
    if (counted.insert(*followed->ref).second) scanObjects({*object}, fuel, tolerances, privateKeys);
  }
  for (const PDFObject& element : array) {
    fuel.spend(16);
    if (element.asRef()) {
      auto r = follow(&element);
      if (!r) continue;
      const auto* o = std::get_if<PDFObject>(&r->node);
      if (o && o->isNull()) continue;
      if (o && o->asDict()) {
        out.emplace_back(r->ref, *o->asDict());
      } else {
        count(Tolerance::annotsEntryInvalid);
      }
    } else if (const auto* d = element.asDict()) {
      out.emplace_back(std::nullopt, *d);
    } else {
      count(Tolerance::annotsEntryInvalid);
    }
  }
  return out;
}

// Walks depth first with an explicit stack, so deep nesting cannot exhaust the call stack.
// Children are pushed in reverse so that they pop in document order. The seen set stops cycles,
// for instance a dictionary that refers back to its owner, and is separate from counted: an object
// scanned by an earlier walk must still be descended into here.
void OpenWalks::walkContentClosure(const std::vector<PDFObject>& roots) {
  std::vector<PDFObject> stack(roots.rbegin(), roots.rend());
  std::unordered_set<ObjRef> seen;
  while (!stack.empty()) {
    PDFObject item = std::move(stack.back());
    stack.pop_back();
    fuel.spend(1);
    if (const auto* array = item.asArray()) {
      for (auto it = array->rbegin(); it != array->rend(); ++it) stack.push_back(*it);
    } else if (const auto* dict = item.asDict()) {
      std::uint64_t keyBytes = 0;
      for (const auto& [k, v] : dict->entries()) keyBytes += k.bytes.size();
      // Key bytes are charged apart from the per-item cost, so a dictionary with a few huge keys
      // is not cheap to walk.
      fuel.charge(keyBytes);
      for (auto it = dict->entries().rbegin(); it != dict->entries().rend(); ++it) stack.push_back(it->second);
    } else if (auto ref = item.asRef()) {
      if (!seen.insert(*ref).second) continue;
      fuel.spend(16);
      auto r = follow(&item);
      if (!r) continue;
      if (auto* s = std::get_if<PDFStream>(&r->node)) {
        // The node is our own copy: its dictionary moves into the one object both uses share.
        PDFObject streamDict = PDFObject::dict(std::move(s->dict));
        if (r->ref && counted.insert(*r->ref).second) scanObjects({streamDict}, fuel, tolerances, privateKeys);
        fuel.probe("closure.stream");
        if (r->ref && reader->extentWasSearched(*r->ref)) tolerances.markRisk(Tolerance::lengthRepaired);
        stack.push_back(std::move(streamDict));
      } else {
        const PDFObject& o = std::get<PDFObject>(r->node);
        if (r->ref && counted.insert(*r->ref).second) scanObjects({o}, fuel, tolerances, privateKeys);
        stack.push_back(o);
      }
    }
  }
}

// A direct form has no reference, so the catalog's stands in for it and later errors still have an
// object to name. A form of the wrong type throws in strict mode and otherwise counts as a repair
// and as no form.
std::optional<std::pair<ObjRef, PDFDict>> OpenWalks::acroForm(ObjRef catalogRef, const PDFDict& catalog) {
  const PDFObject* form = catalog.value(std::string_view("AcroForm"));
  if (!form || form->isNull()) return std::nullopt;
  auto r = follow(form);
  if (!r) return std::nullopt;
  const auto* o = std::get_if<PDFObject>(&r->node);
  if (o && o->isNull()) return std::nullopt;
  if (o && o->asDict()) return std::make_pair(r->ref.value_or(catalogRef), *o->asDict());
  if (strict) throw ObjectError::wrongType("AcroForm", pdf::Kind::dict, pageNodeKind(r->node), catalogRef);
  count(Tolerance::fieldTreeRepaired);
  return std::nullopt;
}

void OpenWalks::walkForm(ObjRef catalogRef, const PDFDict& catalog) {
  auto form = acroForm(catalogRef, catalog);
  if (!form) return;
  // For a direct form, form->first is the catalog's reference. Passing that to noteObject would
  // enter the catalog in counted on the strength of the form's contents, so no reference is
  // passed.
  const bool direct = !catalog.value(std::string_view("AcroForm"))->asRef();
  noteObject(Node(PDFObject::dict(form->second)), direct ? std::nullopt : std::optional<ObjRef>(form->first), true);
  if (!value("XFA", form->second).isNull()) {
    const PDFObject needs = value("NeedsRendering", catalog);
    // A NeedsRendering that is absent, false or not a boolean gives the static kind.
    xfa = needs.asBool() == std::optional<bool>(true) ? XFAKind::dynamicForm : XFAKind::staticForm;
  }
  std::vector<FieldNode> fields;
  try {
    fields = walkFields(form->first, form->second, false);
  } catch (const ObjectError& e) {
    // The field tree limit reported against this form is the one failure absorbed here, and
    // recordUnreadable still throws it in strict mode. When it is absorbed, the filled field count
    // stays as it was, because a partial list is not returned.
    if (e.kind() == ObjectError::Case::unreadable && e.ref() == form->first &&
        e.reason().kind == pdf::UnreadableReason::Case::limit && e.reason().limitID == pdf::LimitID::fieldTree) {
      recordUnreadable(e.ref(), e.reason());
      return;
    }
    throw;
  }
  for (const auto& f : fields) {
    if (!f.v || f.v->isNull()) continue;
    // An empty string counts as unfilled; a non-null value of another type counts as filled.
    if (const auto* s = f.v->asString(); s && s->bytes.empty()) continue;
    ++carriers.filledFields;
  }
}

// Works in two passes. The first visits the tree depth first and keeps a frame for each node that
// is a field or has Kids, with its inherited values already merged. The second emits the fields
// without field children, in visiting order, since whether a field has such children is known only
// after its kids were visited. Throws on exceeding the depth or node limit. Full names are built
// only on request, as they cost extra fuel.
std::vector<FieldNode> OpenWalks::walkFields(ObjRef acroFormRef, const PDFDict& form, bool fullNames) {
  static const char* const keys[] = {"FT", "Ff", "V", "DV", "DA", "Q"};
  struct Frame {
    ObjRef ref;
    // An index into frames rather than a pointer, because the vector reallocates as it grows.
    std::optional<std::size_t> parent;
    std::optional<pdf::Bytes> title;
    std::map<std::string, PDFObject> inherited;
    bool isField = false;
    bool hasFieldKid = false;
  };
  struct Entry {
    PDFObject object;
    std::optional<std::size_t> parent;
    std::uint64_t depth;
  };
  std::vector<FieldNode> out;
  const PDFObject* fieldsValue = form.value(std::string_view("Fields"));
  if (!fieldsValue || fieldsValue->isNull()) return out;
  auto fr = follow(fieldsValue);
  if (!fr) return out;
  const auto* fo = std::get_if<PDFObject>(&fr->node);
  if (fo && fo->isNull()) return out;
  if (!fo || !fo->asArray()) {
    if (strict) throw ObjectError::wrongType("Fields", pdf::Kind::array, pageNodeKind(fr->node), acroFormRef);
    count(Tolerance::fieldTreeRepaired);
    return out;
  }
  const PDFObject::Array top = *fo->asArray();
  std::vector<Entry> stack;
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back(Entry{*it, std::nullopt, 1});
  std::vector<Frame> frames;
  std::unordered_set<ObjRef> seen;
  std::uint64_t nodes = 0;
  const pdf::Limits& limits = reader->limits();
  while (!stack.empty()) {
    Entry entry = std::move(stack.back());
    stack.pop_back();
    fuel.spend(16);
    auto ref = entry.object.asRef();
    if (!ref) {
      count(Tolerance::fieldTreeRepaired);
      continue;
    }
    fuel.probe("fields.visited");
    // A node listed twice, or a cycle through Kids, is counted and skipped, so the first parent to
    // reach a node keeps it.
    if (!seen.insert(*ref).second) {
      count(Tolerance::treeNodeRevisited);
      continue;
    }
    fuel.probe("fields.depth");
    // Tested before the node is counted. With fieldNodes at 3 the fourth distinct node throws;
    // with fieldTreeDepth at 2 a top-level field may have kids, but a reference among their own
    // kids throws.
    if (entry.depth > limits.fieldTreeDepth || nodes + 1 > limits.fieldNodes) {
      throw ObjectError::unreadable(acroFormRef, pdf::UnreadableReason::limit(pdf::LimitID::fieldTree));
    }
    ++nodes;
    auto r = follow(&entry.object);
    if (!r) continue;
    const auto* o = std::get_if<PDFObject>(&r->node);
    if (o && o->isNull()) continue;
    if (!o || !o->asDict()) {
      count(Tolerance::fieldTreeRepaired);
      continue;
    }
    const PDFDict node = *o->asDict();
    if (r->ref && counted.insert(*r->ref).second) {
      scanObjects({*o}, fuel, tolerances, privateKeys);
      if (node.duplicateKeys() != 0) tolerances.markRisk(Tolerance::duplicateKey);
    }
    const PDFObject t = value("T", node);
    const PDFObject ft = value("FT", node);
    // A title or a field type is enough to make a node a field. A node with neither, and no Kids,
    // is treated as a bare widget.
    const bool isField = !t.isNull() || !ft.isNull();
    PDFObject kids = value("Kids", node);
    if (!kids.asArray() && !kids.isNull()) {
      count(Tolerance::fieldTreeRepaired);
      kids = PDFObject::null();
    }
    const bool hasKids = kids.asArray() != nullptr;
    // A node with Kids or field keys has its A entry walked only if it is also a Widget; a bare
    // node needs no such test. Annotations already handled by walkPages are in actionOwners and
    // are passed over.
    if (!strict && actionOwners.insert(*ref).second) {
      if (hasKids || isField) {
        if (value("Subtype", node).isName("Widget")) walkActions(node.value(std::string_view("A")));
      } else {
        walkActions(node.value(std::string_view("A")));
      }
      walkAdditionalActions(node.value(std::string_view("AA")));
    }
    // A bare widget gets no frame and does not set hasFieldKid, so a field whose kids are all
    // widgets is still emitted as one field.
    if (!hasKids && !isField) continue;
    Frame frame;
    frame.ref = *ref;
    frame.parent = entry.parent;
    // The parent's merged map is copied first and the node's own non-null values then overwrite
    // it. If a parent has Ff 1 and Q 2 and the kid sets Q 0, the kid ends up with Ff 1 and Q 0.
    if (entry.parent) frame.inherited = frames[*entry.parent].inherited;
    for (const char* key : keys) {
      PDFObject v = value(key, node);
      if (!v.isNull()) frame.inherited[key] = v;
    }
    frame.isField = isField;
    if (isField && entry.parent) frames[*entry.parent].hasFieldKid = true;
    if (const auto* s = t.asString()) frame.title = s->bytes;
    frames.push_back(std::move(frame));
    const std::size_t index = frames.size() - 1;
    if (hasKids) {
      const auto& array = *kids.asArray();
      for (auto it = array.rbegin(); it != array.rend(); ++it) stack.push_back(Entry{*it, index, entry.depth + 1});
    }
  }
  const PDFObject da = value("DA", form);
  const PDFObject q = value("Q", form);
  const PDFObject dr = value("DR", form);
  // Climbs from the field to its root, then joins the decoded titles in reverse with dots. Frames
  // without a title add nothing: a root titled a, an untitled node and a leaf titled b give a.b.
  auto fullName = [&](std::size_t index) {
    std::vector<std::string> parts;
    for (std::optional<std::size_t> at = index; at; at = frames[*at].parent) {
      const Frame& f = frames[*at];
      if (!f.title) continue;
      fuel.charge(f.title->size());
      std::string text = pdf::TextString::decode(*f.title).text;
      fuel.charge(text.size() + 1);
      parts.push_back(std::move(text));
    }
    std::string name;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
      name += (name.empty() && it == parts.rbegin() ? "" : ".") + *it;
    return name;
  };
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const Frame& f = frames[i];
    if (!f.isField || f.hasFieldKid) continue;
    FieldNode n;
    n.ref = f.ref;
    if (fullNames) n.fullName = fullName(i);
    auto get = [&](const char* key) -> std::optional<PDFObject> {
      auto it = f.inherited.find(key);
      if (it == f.inherited.end()) return std::nullopt;
      return it->second;
    };
    n.ft = get("FT");
    n.ff = get("Ff");
    n.v = get("V");
    n.dv = get("DV");
    n.da = get("DA");
    // The form's own DA and Q are a last resort, used when neither the field nor an ancestor
    // supplied one.
    if (!n.da && !da.isNull()) n.da = da;
    n.q = get("Q");
    if (!n.q && !q.isNull()) n.q = q;
    if (!dr.isNull()) n.dr = dr;
    out.push_back(std::move(n));
  }
  return out;
}

}  // namespace calverin::pdfreader
