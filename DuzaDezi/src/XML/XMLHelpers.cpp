// Element operations that every Office rule uses: lookups by namespace URI and
// local name, attribute edits, new elements, unwrapping and text.

#include <stdexcept>

#include "TreeInternals.h"
#include "duzadezi/XML/XMLNode.h"

namespace duzadezi {

using namespace tree;

namespace {

bool matches(const Store& s, Index n, std::string_view ns, std::string_view local) {
  const Name& name = s.nameAt(s.at(n).name);
  // string(noNamespace) is an empty view, so without the first test a name in no namespace would
  // match an empty ns.
  return name.uri != noNamespace && s.string(name.local) == local && s.string(name.uri) == ns;
}

// The nearest declaration of the prefix, from the node itself upwards. The pointer leads into that
// element's list, so it holds only until the list grows.
const Declaration* inScope(const Store& s, Index node, std::uint32_t prefix) {
  for (Index n = node; n != nil && s.kind(n) == Kind::element; n = s.at(n).parent)
    if (const auto* list = s.declarations(n))
      for (const Declaration& d : *list)
        if (d.prefix == prefix) return &d;
  return nullptr;
}

// The prefix of the nearest declaration in scope for the URI that no nearer
// declaration of its prefix hides; with `prefixed`, only declarations with a prefix.
std::optional<std::uint32_t> bindingFor(Store& s, Index node, std::string_view uri, bool prefixed) {
  // The xml prefix is bound without a declaration. The store interned it when constructed, so this
  // adds nothing.
  if (uri == xmlNamespace) return s.intern("xml");
  for (Index n = node; n != nil && s.kind(n) == Kind::element; n = s.at(n).parent)
    if (const auto* list = s.declarations(n))
      for (const Declaration& d : *list) {
        if (s.string(d.uri) != uri) continue;
        if (prefixed && d.prefix == 0) continue;
        // Compares addresses, not values: if a nearer element declares the same prefix, inScope
        // returns that declaration instead. With p bound to A outside and to B inside, a search
        // for A from inside skips p and goes on.
        if (inScope(s, node, d.prefix) == &d) return d.prefix;
      }
  return std::nullopt;
}

// The node after n in document order that is not below n, within top.
Index after(const Store& s, Index n, Index top) noexcept {
  // Climbs until some node has a next sibling. Reaching top ends the walk, even when top has
  // siblings of its own.
  while (n != nil && n != top && s.at(n).next == nil) {
    n = s.at(n).parent;
    count(1);
  }
  return n == nil || n == top ? nil : s.at(n).next;
}

// The first element at or after n in document order, descending into elements only.
Index elementFrom(const Store& s, Index n, Index top) noexcept {
  // Going on with after() rather than next lets the search climb out of a finished level. In
  // <a><b>text</b><c/></a>, starting at the text leads to c.
  while (n != nil && s.kind(n) != Kind::element) {
    n = after(s, n, top);
    count(1);
  }
  return n;
}

Index elementSibling(const Store& s, Index n) noexcept {
  // Stays on one level, unlike elementFrom. It cannot throw, so skipped nodes are only counted,
  // and the next charge() checks the limit.
  while (n != nil && s.kind(n) != Kind::element) {
    n = s.at(n).next;
    count(1);
  }
  return n;
}

template <typename F>
void visitDescendants(const Store& s, Index top, F&& visit) {
  // Visits elements in document order, without top itself. The links of n are read after visit
  // returns, so visit must leave n where it is.
  for (Index n = elementFrom(s, s.at(top).element.first, top); n != nil;) {
    charge(1);
    visit(n);
    const Index first = s.at(n).element.first;
    n = elementFrom(s, first != nil ? first : after(s, n, top), top);
  }
}

}  // namespace

XMLNodeWalk::XMLNodeWalk(tree::Store* doc, std::uint32_t top, Mode mode) noexcept
    : doc_(doc), top_(top), first_(nil), mode_(mode) {
  // No document or no node gives an empty walk, as does a node that cannot have children.
  if (doc == nullptr || top == nil) return;
  const Node& t = doc->at(top);
  // Element links and text share the same bytes of a record, so the links may be read only once
  // the kind is known to have them.
  if (!hasChildren(t.kind)) return;
  switch (mode) {
    case Mode::attributes:
      if (t.kind == Kind::element) first_ = t.element.attributes;
      break;
    case Mode::children:
      first_ = t.element.first;
      break;
    case Mode::childElements:
      first_ = elementSibling(*doc, t.element.first);
      break;
    case Mode::descendants:
      first_ = elementFrom(*doc, t.element.first, top);
      break;
  }
}

XMLNodeWalk::iterator& XMLNodeWalk::iterator::operator++() {
  // Charged before the move, so a spent budget throws with the iterator still on its node. The
  // next position is read from the current node only now, so a loop that unlinks that node loses
  // its way; the functions returning vectors suit such edits.
  charge(1);
  const Store& s = *doc_;
  switch (mode_) {
    case Mode::children:
    case Mode::attributes:
      at_ = s.at(at_).next;
      break;
    case Mode::childElements:
      at_ = elementSibling(s, s.at(at_).next);
      break;
    case Mode::descendants: {
      const Index first = s.at(at_).element.first;
      at_ = elementFrom(s, first != nil ? first : after(s, at_, top_), top_);
      break;
    }
  }
  return *this;
}

XMLWalk<XMLNode> XMLNode::eachChild() const noexcept {
  return XMLWalk<XMLNode>(doc_, index_, XMLNodeWalk::Mode::children);
}

XMLWalk<XMLElement> XMLElement::eachChildElement() const noexcept {
  return XMLWalk<XMLElement>(doc_, index_, XMLNodeWalk::Mode::childElements);
}

XMLWalk<XMLElement> XMLElement::eachDescendant() const noexcept {
  return XMLWalk<XMLElement>(doc_, index_, XMLNodeWalk::Mode::descendants);
}

bool XMLElement::isElement(std::string_view ns, std::string_view local) const {
  // The kind must be tested first: a text record keeps name 0 from make(), and 0 is also the index
  // of the first name stored, so matches() alone could accept it.
  return doc_->kind(index_) == Kind::element && matches(*doc_, index_, ns, local);
}

std::vector<XMLElement> XMLElement::childElements() const {
  std::vector<XMLElement> out;
  for (XMLElement e : eachChildElement()) out.push_back(e);
  return out;
}

std::optional<XMLElement> XMLElement::child(std::string_view ns, std::string_view local) const {
  // Looks at direct children only and stops at the first match, so later siblings cost nothing.
  for (XMLElement e : eachChildElement())
    if (matches(*doc_, e.slot(), ns, local)) return e;
  return std::nullopt;
}

std::vector<XMLElement> XMLElement::children(std::string_view ns, std::string_view local) const {
  std::vector<XMLElement> out;
  for (XMLElement e : eachChildElement())
    if (matches(*doc_, e.slot(), ns, local)) out.push_back(e);
  return out;
}

std::vector<XMLElement> XMLElement::descendants() const {
  std::vector<XMLElement> out;
  // The list is complete before the caller sees it, so the tree may be edited while going through
  // it.
  visitDescendants(*doc_, index_, [&](Index n) { out.emplace_back(doc_, n); });
  return out;
}

std::vector<XMLElement> XMLElement::descendants(std::string_view ns, std::string_view local) const {
  std::vector<XMLElement> out;
  visitDescendants(*doc_, index_, [&](Index n) {
    if (matches(*doc_, n, ns, local)) out.emplace_back(doc_, n);
  });
  return out;
}

std::vector<XMLElement> XMLElement::descendantsIn(std::string_view ns,
                                                  const std::set<std::string, std::less<>>& locals) const {
  std::vector<XMLElement> out;
  // One pass finds several local names at once. The set's transparent comparison takes the
  // string_view as it is, without building a string for each element.
  visitDescendants(*doc_, index_, [&](Index n) {
    const Name& name = doc_->nameAt(doc_->at(n).name);
    if (name.uri == noNamespace || doc_->string(name.uri) != ns) return;
    if (locals.count(doc_->string(name.local)) != 0) out.emplace_back(doc_, n);
  });
  return out;
}

std::optional<XMLElement> XMLElement::ancestor(const std::function<bool(const XMLElement&)>& test) const {
  // Starts at the parent, so the element itself is not tested, and ends below the document node.
  for (Index n = doc_->at(index_).parent; n != nil && doc_->kind(n) == Kind::element; n = doc_->at(n).parent) {
    charge(1);
    XMLElement e(doc_, n);
    if (test(e)) return e;
  }
  return std::nullopt;
}

std::optional<XMLElement> XMLElement::parentElement() const {
  const Index p = doc_->at(index_).parent;
  // A top-level element has the document node as its parent, which is not an element and so gives
  // nothing.
  if (p == nil || doc_->kind(p) != Kind::element) return std::nullopt;
  return XMLElement(doc_, p);
}

std::vector<XMLAttribute> XMLElement::attributes() const {
  std::vector<XMLAttribute> out;
  for (XMLAttribute a : eachAttribute()) out.push_back(a);
  return out;
}

XMLWalk<XMLAttribute> XMLElement::eachAttribute() const noexcept {
  return XMLWalk<XMLAttribute>(doc_, index_, XMLNodeWalk::Mode::attributes);
}

std::optional<XMLAttribute> XMLElement::attributeNode(OptionalNS ns, std::string_view local) const {
  if (doc_->kind(index_) != Kind::element) return std::nullopt;
  for (Index a = doc_->at(index_).element.attributes; a != nil; a = doc_->at(a).next) {
    charge(1);
    const Name& name = doc_->nameAt(doc_->at(a).name);
    if (doc_->string(name.local) != local) continue;
    if (!ns) {
      // Without ns, both forms of "no namespace" count: the noNamespace mark and an empty URI. A
      // search for plain id therefore passes over r:id when r is bound to a URI. Prefixes are not
      // compared.
      if (name.uri == noNamespace || doc_->string(name.uri).empty()) return XMLAttribute(doc_, a);
    } else if (name.uri != noNamespace && doc_->string(name.uri) == *ns) {
      return XMLAttribute(doc_, a);
    }
  }
  return std::nullopt;
}

std::optional<std::string> XMLElement::value(OptionalNS ns, std::string_view local) const {
  auto a = attributeNode(ns, local);
  // A missing attribute gives nullopt, so callers can tell it from one with an empty value.
  if (!a) return std::nullopt;
  return a->value();
}

void XMLElement::set(OptionalNS ns, std::string_view local, std::string_view value) const {
  if (auto a = attributeNode(ns, local)) {
    a->setValue(value);
    return;
  }
  Name name{0, doc_->intern(local), noNamespace};
  if (ns) {
    // No prefix in scope: the attribute carries the URI but is written bare.
    name.uri = doc_->intern(*ns);
    // Only a declaration with a prefix will do, because in XML the default namespace does not
    // apply to attributes.
    if (auto prefix = bindingFor(*doc_, index_, *ns, true)) name.prefix = *prefix;
  }
  const Index made = doc_->make(Kind::attribute);
  doc_->at(made).name = doc_->name(name);
  doc_->at(made).text = doc_->store(cleanText(value));
  // Linked last, when name and value are in place: if storing either throws, the element's
  // attribute list is unchanged.
  linkAttribute(*doc_, index_, made);
}

bool XMLElement::removeAttribute(OptionalNS ns, std::string_view local) const {
  auto a = attributeNode(ns, local);
  if (!a) return false;
  return removeAttribute(*a);
}

bool XMLElement::removeAttribute(const XMLAttribute& attribute) const {
  if (attribute.document() != doc_ || doc_->kind(index_) != Kind::element) return false;
  // Searching this element's own list proves that the attribute belongs here. One from another
  // element, or one already removed, gives false and is left alone.
  for (Index a = doc_->at(index_).element.attributes; a != nil; a = doc_->at(a).next)
    if (a == attribute.slot()) {
      unlink(*doc_, a);
      return true;
    }
  return false;
}

std::optional<std::string> XMLElement::resolvePrefix(std::string_view uri) const {
  // The default namespace counts here, so the result may be "", which means bound without a
  // prefix; nullopt means not bound at all.
  auto prefix = bindingFor(*doc_, index_, uri, false);
  if (!prefix) return std::nullopt;
  return std::string(doc_->string(*prefix));
}

std::optional<std::string> XMLElement::resolveNamespace(std::string_view prefix) const {
  if (prefix == "xml") return std::string(xmlNamespace);
  // lookup() adds nothing to the table, so asking for an unknown prefix leaves the document
  // unchanged. A prefix the table does not hold cannot have been declared.
  auto id = doc_->lookup(prefix);
  if (!id) return std::nullopt;
  const Declaration* d = inScope(*doc_, index_, *id);
  if (d == nullptr) return std::nullopt;
  return std::string(doc_->string(d->uri));
}

std::vector<std::pair<std::string, std::string>> XMLElement::namespaceDeclarations() const {
  std::vector<std::pair<std::string, std::string>> out;
  // Lists only what this element declares itself; bindings inherited from ancestors are left out.
  if (const auto* list = doc_->declarations(index_))
    for (const Declaration& d : *list) out.emplace_back(doc_->string(d.prefix), doc_->string(d.uri));
  return out;
}

bool XMLElement::declareNamespace(std::string_view prefix, std::string_view uri) const {
  if (prefix == "xml" || prefix == "xmlns") return false;
  const std::uint32_t p = doc_->intern(prefix);
  // Only this element's list is checked, so a prefix declared by an ancestor can be bound anew
  // here and hides the outer one. A second declaration on the same element is refused, even with
  // the same URI.
  if (const auto* list = doc_->declarations(index_))
    for (const Declaration& d : *list)
      if (d.prefix == p) return false;
  doc_->declarationsOf(index_).push_back(Declaration{p, doc_->intern(uri)});
  return true;
}

XMLElement XMLElement::makeElement(std::string_view ns, std::string_view local) const {
  // The prefix is the one in scope at this element. With none bound, the name is bare but still
  // carries the URI, and moveInto declares what is missing where the element is placed. Until then
  // it has no parent.
  const std::uint32_t prefix = bindingFor(*doc_, index_, ns, false).value_or(0);
  const Index made = doc_->make(Kind::element);
  doc_->at(made).name = doc_->name(Name{prefix, doc_->intern(local), doc_->intern(ns)});
  return XMLElement(doc_, made);
}

XMLNode XMLElement::makeText(std::string_view text) const {
  const Index made = doc_->make(Kind::text);
  // Cleaned before it is stored, so the tree holds only characters that can be written out and
  // read back.
  doc_->at(made).text = doc_->store(cleanText(text));
  return XMLNode(doc_, made);
}

XMLNode XMLElement::makeComment(std::string_view text) const {
  const Index made = doc_->make(Kind::comment);
  doc_->at(made).text = doc_->store(cleanComment(text));
  return XMLNode(doc_, made);
}

XMLNode XMLElement::makeCopy(const XMLNode& node) const {
  if (!node || node.kind() == XMLNodeKind::document)
    throw std::invalid_argument("only elements, text, comments, instructions and attributes can be copied");
  // The copy belongs to this element's document, whichever document the node comes from, and is
  // not linked anywhere yet.
  return XMLNode(doc_, copy(*doc_, *node.document(), node.slot()));
}

void XMLElement::rename(std::string_view local) const {
  // Nodes with equal names share one entry of the name table, so the record is pointed at another
  // entry. Changing the entry in place would rename every node that uses it.
  const Name old = doc_->nameAt(doc_->at(index_).name);
  doc_->at(index_).name = doc_->name(Name{old.prefix, doc_->intern(local), old.uri});
}

namespace {

// Runs before any link is touched, so a refused node stays where it was. Attributes are refused
// because they hang on a list of their own, not among the children.
void checkChild(const XMLNode& node) {
  if (!node || node.kind() == XMLNodeKind::document || node.kind() == XMLNodeKind::attribute)
    throw std::invalid_argument("only elements, text, comments and processing instructions can be children");
}

}  // namespace

void XMLElement::addChild(const XMLNode& node) const {
  checkChild(node);
  moveInto(*doc_, index_, node.slot(), nil, node.document());
}

void XMLElement::insertChild(const XMLNode& node, std::size_t index) const {
  checkChild(node);
  // Positions count without the node itself.
  if (node.document() == doc_ && doc_->at(node.slot()).parent == index_) unlink(*doc_, node.slot());
  // With children a, b, c, inserting a at 2 first leaves b, c; two steps then reach nil, which
  // means last, giving b, c, a. An index past the end also appends.
  Index before = doc_->at(index_).element.first;
  for (std::size_t i = 0; i < index && before != nil; ++i) {
    before = doc_->at(before).next;
    charge(1);
  }
  moveInto(*doc_, index_, node.slot(), before, node.document());
}

void XMLElement::insertBefore(const XMLNode& node, const XMLNode& before) const {
  checkChild(node);
  // A node put before itself is already in place; moving it would take away the very sibling it is
  // to stand before.
  if (node == before) return;
  // An empty `before` means last. Any other must be a child of this element, or the node would be
  // linked into a foreign list.
  if (before && (before.document() != doc_ || doc_->at(before.slot()).parent != index_))
    throw std::invalid_argument("a node is inserted before a child of the element it goes into");
  moveInto(*doc_, index_, node.slot(), before ? before.slot() : nil, node.document());
}

void XMLElement::unwrap() const {
  const Index parent = doc_->at(index_).parent;
  // A top-level or parentless element stays as it is, since its children need a parent element to
  // go to.
  if (parent == nil || doc_->kind(parent) != Kind::element) return;
  std::vector<Index> kids;
  // The children are gathered first because unlinking breaks the chain being followed. The charges
  // fall here too, so a budget spent in this loop throws before anything has moved.
  for (Index c = doc_->at(index_).element.first; c != nil; c = doc_->at(c).next) {
    charge(1);
    kids.push_back(c);
  }
  // Read while the element is still linked. Placing each child before this same sibling keeps
  // their order: a, w(x, y), b becomes a, x, y, b. When nil, they go last.
  const Index next = doc_->at(index_).next;
  for (Index c : kids) unlink(*doc_, c);
  unlink(*doc_, index_);
  // Each child lands where this element stood, in order; namespaces declared
  // only on this element are declared again where a child needs them.
  for (Index c : kids) moveInto(*doc_, parent, c, next, doc_);
}

std::string XMLElement::allText() const {
  std::string out;
  appendText(*doc_, out, index_);
  return out;
}

}  // namespace duzadezi
