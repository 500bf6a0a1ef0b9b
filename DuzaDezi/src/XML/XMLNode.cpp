/*
 * Edits and reads an XML tree whose nodes live in a Store and refer to each other by Index, with
 * nil meaning none. The free functions in tree clean text, splice nodes in and out of sibling
 * lists, and copy or move whole subtrees; a move that joins a document ends by repairing the
 * namespace declarations of what was moved. XMLNode is a light handle, a store pointer plus an
 * index, that reads through these functions and changes the shared store in place. Names carry
 * their URI as well as their prefix, which is what lets a subtree leave its declarations behind
 * and get new ones later.
 */
#include "duzadezi/XML/XMLNode.h"

#include <stdexcept>

#include "TreeInternals.h"
#include "calverin/platform/Text.h"

namespace duzadezi {

namespace tree {

// Returns the text with whatever XML 1.0 cannot hold replaced by U+FFFD, the three bytes in
// replacement. For example, "a", byte 0x01, "b" comes out as five bytes: a, EF BF BD, b.
std::string cleanText(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const char replacement[] = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
      // Tab, line feed and carriage return are the control characters below 0x20 that XML allows.
      if (b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D)
        out += replacement;
      else
        out += static_cast<char>(b);
      ++i;
      continue;
    }
    const calverin::platform::text::Utf8Unit unit = calverin::platform::text::decodeUtf8(in, i);
    const bool ok = unit.valid();
    const auto cp = static_cast<std::uint32_t>(unit.scalar);
    const std::size_t n = unit.length;
    // These two decode correctly but are not XML characters, so the whole sequence is skipped for
    // one replacement.
    if (ok && (cp == 0xFFFE || cp == 0xFFFF)) {
      out += replacement;
      i += n;
      continue;
    }
    if (!ok) {
      out += replacement;
      // Moves on by a single byte, so that a valid character right after a broken sequence is
      // still found. A broken sequence can therefore give several replacements.
      ++i;
      continue;
    }
    out.append(in.substr(i, n));
    i += n;
  }
  return out;
}

// XML forbids "--" inside a comment and "-" at its end, and the writer puts comment text out
// unescaped, so spaces are added here. "a--b" becomes "a- -b", and "---" becomes "- - - ".
std::string cleanComment(std::string_view text) {
  std::string in = cleanText(text), out;
  for (char c : in) {
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  if (!out.empty() && out.back() == '-') out += ' ';
  return out;
}

// Takes a node, with everything below it, out of its parent's list. The node stays in the store
// and can be linked again. A node without a parent is left alone.
void unlink(Store& s, Index node) {
  Node& n = s.at(node);
  if (n.parent == nil) return;
  Node& p = s.at(n.parent);
  const bool attribute = n.kind == Kind::attribute;
  // Attributes and children hang in separate lists. The child list has both a first and a last
  // index, the attribute list just a first, which is why last is updated for children alone.
  Index& first = attribute ? p.element.attributes : p.element.first;
  if (n.prev != nil)
    s.at(n.prev).next = n.next;
  else
    first = n.next;
  if (n.next != nil)
    s.at(n.next).prev = n.prev;
  else if (!attribute)
    p.element.last = n.prev;
  // Clears the node's own links too, so a loop that unlinks must fetch its next node beforehand or
  // start again from the first.
  n.parent = n.prev = n.next = nil;
}

// Puts node in front of before, or at the end when before is nil. The node must be unlinked
// already, since its old links are overwritten, and before must be another node that is a child of
// parent.
void linkBefore(Store& s, Index parent, Index node, Index before) {
  Node& n = s.at(node);
  Node& p = s.at(parent);
  n.parent = parent;
  n.next = before;
  if (before != nil) {
    Node& b = s.at(before);
    n.prev = b.prev;
    if (b.prev != nil)
      s.at(b.prev).next = node;
    else
      p.element.first = node;
    // The parent's last index needs no change here, because before still follows the new node.
    b.prev = node;
  } else {
    n.prev = p.element.last;
    if (p.element.last != nil)
      s.at(p.element.last).next = node;
    else
      p.element.first = node;
    p.element.last = node;
  }
}

// Appends an attribute, keeping the order of insertion. With no last index to use, it walks the
// list, so the cost grows with the number of attributes.
void linkAttribute(Store& s, Index element, Index attribute) {
  Node& a = s.at(attribute);
  Node& e = s.at(element);
  a.parent = element;
  a.next = nil;
  a.prev = nil;
  if (e.element.attributes == nil) {
    e.element.attributes = attribute;
    return;
  }
  Index last = e.element.attributes;
  while (s.at(last).next != nil) last = s.at(last).next;
  s.at(last).next = attribute;
  a.prev = last;
}

namespace {

// The nearest declaration in scope at `node` for a prefix (0: the default namespace).
const Declaration* lookupPrefix(const Store& s, Index node, std::uint32_t prefix) {
  // The climb ends at the document node or at the top of a detached subtree. It also ends at once
  // when started on an attribute, so callers pass the owning element.
  for (Index n = node; n != nil && s.kind(n) == Kind::element; n = s.at(n).parent)
    if (const auto* list = s.declarations(n))
      for (const Declaration& d : *list)
        if (d.prefix == prefix) return &d;
  return nullptr;
}

// Looks at this element alone, not its ancestors: an outer declaration may be overridden, but two
// for the same prefix on one element would not be well formed.
bool declaresPrefix(const Store& s, Index node, std::uint32_t prefix) {
  if (const auto* list = s.declarations(node))
    for (const Declaration& d : *list)
      if (d.prefix == prefix) return true;
  return false;
}

// Declares prefix -> uri on the element; false (nothing declared) for the
// prefix "xml" or one the element declares already.
bool declare(Store& s, Index element, std::uint32_t uri, std::uint32_t prefix) {
  if (s.string(prefix) == "xml" || declaresPrefix(s, element, prefix)) return false;
  s.declarationsOf(element).push_back(Declaration{prefix, uri});
  return true;
}

// Numbers the prefix until one is unbound at node: for "a" it tries a1, then a2 if a1 is in scope.
// The default prefix has no text to number, so "ns" is used.
std::optional<std::uint32_t> declareFresh(Store& s, Index node, std::uint32_t uri, std::uint32_t prefix) {
  const std::string base = prefix != 0 ? std::string(s.string(prefix)) : "ns";
  for (int k = 1;; ++k) {
    const std::uint32_t candidate = s.intern(base + std::to_string(k));
    if (lookupPrefix(s, node, candidate) == nullptr)
      return declare(s, node, uri, candidate) ? std::optional(candidate) : std::nullopt;
  }
}

// Declares uri under (ideally) `prefix` so that it is in scope at n, a node of
// the subtree `top` that was just moved; the prefix it got.
std::optional<std::uint32_t> declareFor(Store& s, Index n, Index top, std::uint32_t uri, std::uint32_t prefix) {
  if (prefix == 0) {
    // A default declaration only ever goes on the element itself: higher up it
    // would pull unqualified elements into the namespace.
    if (!declaresPrefix(s, n, 0)) return declare(s, n, uri, 0) ? std::optional<std::uint32_t>(0) : std::nullopt;
    // The element already declares a default for something else, so it gets a generated prefix
    // such as ns1.
    return declareFresh(s, n, uri, 0);
  }
  // Nothing binds the prefix, so it can go on the top of the moved subtree, where later nodes
  // using the same prefix find it and need no declaration of their own.
  if (lookupPrefix(s, n, prefix) == nullptr && s.kind(top) == Kind::element)
    return declare(s, top, uri, prefix) ? std::optional(prefix) : std::nullopt;
  // The prefix is bound further up to another URI; a declaration on n overrides that for n and
  // what lies below it.
  if (!declaresPrefix(s, n, prefix)) return declare(s, n, uri, prefix) ? std::optional(prefix) : std::nullopt;
  return declareFresh(s, n, uri, prefix);
}

// Points the node at a name record with the new prefix and URI. The old record is not edited,
// because other nodes can share it, as copies within one store do.
void setPrefix(Store& s, Index n, std::uint32_t prefix, std::uint32_t uri) {
  const Name& old = s.nameAt(s.at(n).name);
  if (old.prefix == prefix && old.uri == uri) return;
  s.at(n).name = s.name(Name{prefix, old.local, uri});
}

// Another prefix declared in scope at n for the URI, that no nearer
// declaration hides; with `prefixed`, only a declaration with a prefix.
std::optional<std::uint32_t> otherBinding(const Store& s, Index n, std::uint32_t uri, bool prefixed) {
  // Comparing addresses is what detects hiding: if an outer element binds a to the URI and an
  // inner one binds a to another, lookupPrefix returns the inner declaration and the outer is
  // passed over.
  for (Index a = n; a != nil && s.kind(a) == Kind::element; a = s.at(a).parent)
    if (const auto* list = s.declarations(a))
      for (const Declaration& d : *list)
        if ((!prefixed || d.prefix != 0) && d.uri == uri && lookupPrefix(s, n, d.prefix) == &d) return d.prefix;
  return std::nullopt;
}

// Makes the element's prefix resolve to its URI at its new place. The URI is what is kept; the
// prefix may change.
void fixElement(Store& s, Index n, Index top) {
  const Name name = s.nameAt(s.at(n).name);
  if (name.uri == noNamespace || s.string(name.uri).empty()) {
    // An element in no namespace must not fall under a default namespace.
    const Declaration* d = lookupPrefix(s, n, 0);
    // Needed just when a default with a URI is inherited. The declaration on n then hides it from
    // n.
    if (d != nullptr && !s.string(d->uri).empty() && !declaresPrefix(s, n, 0)) declare(s, n, s.intern(""), 0);
    setPrefix(s, n, 0, noNamespace);
    return;
  }
  // XML binds this prefix by itself, and declare refuses it, so the name is given the standard URI
  // and nothing is declared.
  if (s.string(name.prefix) == "xml") {
    setPrefix(s, n, name.prefix, s.intern(xmlNamespace));
    return;
  }
  // When the prefix is unbound, the search for another binding is skipped and declareFor is asked
  // to keep the prefix as it is.
  const Declaration* found = lookupPrefix(s, n, name.prefix);
  if (found != nullptr && found->uri == name.uri) return;
  if (found != nullptr) {
    // The prefix means something else here: use another binding in scope.
    if (auto other = otherBinding(s, n, name.uri, false)) {
      setPrefix(s, n, *other, name.uri);
      return;
    }
  }
  if (auto made = declareFor(s, n, top, name.uri, name.prefix)) setPrefix(s, n, *made, name.uri);
}

// Does for attribute a what fixElement does for its element n, looking up scope from n. It asks
// for a binding with a prefix, since the default namespace does not apply to attributes.
void fixAttribute(Store& s, Index n, Index a, Index top) {
  const Name name = s.nameAt(s.at(a).name);
  if (name.uri == noNamespace || name.prefix == 0) return;  // unprefixed attributes need no binding
  if (s.string(name.prefix) == "xml") {
    setPrefix(s, a, name.prefix, s.intern(xmlNamespace));
    return;
  }
  const Declaration* found = lookupPrefix(s, n, name.prefix);
  if (found != nullptr && found->uri == name.uri) return;
  if (found != nullptr) {
    if (auto other = otherBinding(s, n, name.uri, true)) {
      setPrefix(s, a, *other, name.uri);
      return;
    }
  }
  if (auto made = declareFor(s, n, top, name.uri, name.prefix)) setPrefix(s, a, *made, name.uri);
}

// Visits parents before children, so a declaration added higher up is already in scope when the
// nodes below are looked at.
void reconcile(Store& s, Index top) {
  for (Index n = top; n != nil; n = following(s, n, top)) {
    charge(1);
    if (s.kind(n) != Kind::element) continue;
    fixElement(s, n, top);
    for (Index a = s.at(n).element.attributes; a != nil; a = s.at(a).next) fixAttribute(s, n, a, top);
  }
}

}  // namespace

// Gives the next node in document order within the subtree of top, or nil at its end. For a
// holding b and d, with c inside b, the walk from a is b, c, d, nil. It uses links instead of
// recursion, so deep trees need no extra stack, and attributes are not visited.
Index following(const Store& s, Index n, Index top) {
  const Node& node = s.at(n);
  if (hasChildren(node.kind) && node.element.first != nil) return node.element.first;
  while (n != nil && n != top && s.at(n).next == nil) n = s.at(n).parent;
  // Having climbed back to top means the subtree is done; going on would run into top's own
  // siblings.
  return n == nil || n == top ? nil : s.at(n).next;
}

// Copies a subtree into a store, which may be the same one, and returns the new top without a
// parent. The source is left as it was.
Index copy(Store& to, const Store& from, Index node) {
  const bool same = &to == &from;
  // String ids belong to one store, so each is interned again in the target. The mark for no
  // namespace is not a string and passes unchanged.
  auto string = [&](std::uint32_t id) { return same || id == noNamespace ? id : to.intern(from.string(id)); };
  auto name = [&](Index n) {
    if (same) return n;
    const Name& old = from.nameAt(n);
    return to.name(Name{string(old.prefix), string(old.local), string(old.uri)});
  };
  auto one = [&](Index src) {
    const Node& n = from.at(src);
    // A document node is copied as an element that takes over its children; the kind tested for
    // the name below is the source's, so it gets none.
    const Index made = to.make(n.kind == Kind::document ? Kind::element : n.kind);
    Node& m = to.at(made);
    m.flags = n.flags & hasData;
    if (n.kind == Kind::element || n.kind == Kind::attribute || n.kind == Kind::instruction) m.name = name(n.name);
    if (hasText(n.kind)) m.text = to.store(from.view(n.text));
    if (n.kind == Kind::element) {
      if (const auto* list = from.declarations(src)) {
        // The source list is read to its end before the target's list is requested, which matters
        // when both are in one store.
        std::vector<Declaration> copied;
        for (const Declaration& d : *list) copied.push_back(Declaration{string(d.prefix), string(d.uri)});
        to.declarationsOf(made) = std::move(copied);
      }
      for (Index a = n.element.attributes; a != nil; a = from.at(a).next) {
        const Index ca = to.make(Kind::attribute);
        to.at(ca).name = name(from.at(a).name);
        to.at(ca).text = to.store(from.view(from.at(a).text));
        linkAttribute(to, made, ca);
      }
    }
    return made;
  };
  const Index root = one(node);
  // A work list replaces recursion. One turn copies all children of a node in order, so the order
  // in which nodes are taken does not affect the result.
  std::vector<std::pair<Index, Index>> pending{{node, root}};
  while (!pending.empty()) {
    const auto [src, dst] = pending.back();
    pending.pop_back();
    if (!hasChildren(from.kind(src))) continue;
    for (Index c = from.at(src).element.first; c != nil; c = from.at(c).next) {
      const Index made = one(c);
      linkBefore(to, dst, made, nil);
      if (from.kind(c) == Kind::element) pending.emplace_back(c, made);
    }
  }
  return root;
}

// Moves node under parent and returns its index, which differs from the one passed in when the
// node came from another store; callers must go on with the returned one.
Index moveInto(Store& s, Index parent, Index node, Index before, Store* from) {
  const bool otherDocument = from != nullptr && from != &s;
  if (otherDocument) {
    const Index made = copy(s, *from, node);
    // Unlinked after the copy, so an exception while copying leaves the source tree whole.
    unlink(*from, node);
    node = made;
  } else {
    // Checks parent and its ancestors before anything changes, because linking a node below itself
    // would close a loop that no walk could leave.
    for (Index a = parent; a != nil; a = s.at(a).parent)
      if (a == node) throw std::invalid_argument("an element cannot be inserted below itself");
    unlink(s, node);
  }
  linkBefore(s, parent, node, before);
  // Namespaces are settled when a subtree joins the document, so that one
  // built up on its own gets its declarations once, at its top.
  Index top = parent;
  while (s.at(top).parent != nil) top = s.at(top).parent;
  // A copy from another store is repaired even when its new parent is detached, as the
  // declarations it relied on may have stayed with its old ancestors.
  if (otherDocument || s.kind(top) == Kind::document) reconcile(s, node);
  return node;
}

// Adds text and CDATA in document order; comments and instructions give nothing. For
// <a>x<b>y</b>z</a> it appends "xyz".
void appendText(const Store& s, std::string& out, Index top) {
  for (Index n = top; n != nil; n = following(s, n, top)) {
    charge(1);
    const Kind k = s.kind(n);
    if (k == Kind::text || k == Kind::cdata) out += s.text(n);
  }
}

}  // namespace tree

using namespace tree;

// CDATA is reported as text; isCDATA tells the two apart.
XMLNodeKind XMLNode::kind() const noexcept {
  switch (doc_->kind(index_)) {
    case Kind::document:
      return XMLNodeKind::document;
    case Kind::element:
      return XMLNodeKind::element;
    case Kind::attribute:
      return XMLNodeKind::attribute;
    case Kind::text:
    case Kind::cdata:
      return XMLNodeKind::text;
    case Kind::comment:
      return XMLNodeKind::comment;
    case Kind::instruction:
      return XMLNodeKind::processingInstruction;
    default:
      return XMLNodeKind::other;
  }
}

bool XMLNode::isCDATA() const noexcept { return doc_->kind(index_) == Kind::cdata; }

std::optional<std::string> XMLNode::name() const {
  const Node& n = doc_->at(index_);
  // An instruction's target is held in the local part and returned without a prefix.
  if (n.kind == Kind::instruction) return std::string(doc_->string(doc_->nameAt(n.name).local));
  if (!isNamed(n.kind)) return std::nullopt;
  const Name& name = doc_->nameAt(n.name);
  std::string out(doc_->string(name.prefix));
  if (!out.empty()) out += ':';
  out += doc_->string(name.local);
  return out;
}

std::optional<std::string> XMLNode::localName() const {
  const Node& n = doc_->at(index_);
  if (!isNamed(n.kind)) return std::nullopt;
  return std::string(doc_->string(doc_->nameAt(n.name).local));
}

std::optional<std::string> XMLNode::prefix() const {
  const Node& n = doc_->at(index_);
  if (!isNamed(n.kind)) return std::nullopt;
  return std::string(doc_->string(doc_->nameAt(n.name).prefix));
}

// Absent both for nodes without a name and for names in no namespace.
std::optional<std::string> XMLNode::uri() const {
  const Node& n = doc_->at(index_);
  if (!isNamed(n.kind)) return std::nullopt;
  const std::uint32_t uri = doc_->nameAt(n.name).uri;
  if (uri == noNamespace) return std::nullopt;
  return std::string(doc_->string(uri));
}

bool XMLNode::hasURI(std::string_view uri) const noexcept {
  const Node& n = doc_->at(index_);
  if (!isNamed(n.kind)) return false;
  const std::uint32_t id = doc_->nameAt(n.name).uri;
  return id != noNamespace && doc_->string(id) == uri;
}

// Returns a view without copying, so it must not be kept longer than the store's strings.
std::string_view XMLNode::uriView() const noexcept {
  const Node& n = doc_->at(index_);
  if (!isNamed(n.kind)) return {};
  return doc_->string(doc_->nameAt(n.name).uri);
}

std::string_view XMLNode::localNameView() const noexcept {
  const Node& n = doc_->at(index_);
  if (!isNamed(n.kind)) return {};
  return doc_->string(doc_->nameAt(n.name).local);
}

bool XMLNode::hasLocalName(std::string_view local) const noexcept {
  // The kind is tested as well because a node without a name gives an empty view, which would
  // match an empty argument.
  return localNameView() == local && isNamed(doc_->kind(index_));
}

std::string XMLNode::stringValue() const {
  const Node& n = doc_->at(index_);
  if (hasChildren(n.kind)) {
    std::string out;
    appendText(*doc_, out, index_);
    return out;
  }
  if (hasText(n.kind)) return std::string(doc_->view(n.text));
  return {};
}

// On an element this replaces all children by one text node, or by none for an empty value, and
// keeps the attributes. Removed children are just unlinked. Documents ignore the call; other nodes
// get their own text replaced.
void XMLNode::setStringValue(std::string_view value) const {
  const Kind k = doc_->kind(index_);
  std::string v = k == Kind::comment ? cleanComment(value) : cleanText(value);
  if (k == Kind::element) {
    while (doc_->at(index_).element.first != nil) unlink(*doc_, doc_->at(index_).element.first);
    if (!v.empty()) {
      const Index t = doc_->make(Kind::text);
      doc_->at(t).text = doc_->store(v);
      linkBefore(*doc_, index_, t, nil);
    }
    return;
  }
  if (k == Kind::document || k == Kind::unused) return;
  // Stored before the node is fetched, so that no reference is held across a call that changes the
  // store.
  const Chars stored = doc_->store(v);
  Node& n = doc_->at(index_);
  n.text = stored;
  // Without this flag the writer would put out the target alone and leave the data away.
  if (k == Kind::instruction) n.flags |= hasData;
}

std::optional<XMLNode> XMLNode::parent() const {
  const Index p = doc_->at(index_).parent;
  if (p == nil) return std::nullopt;
  return XMLNode(doc_, p);
}

std::vector<XMLNode> XMLNode::children() const {
  std::vector<XMLNode> out;
  for (XMLNode c : eachChild()) out.push_back(c);
  return out;
}

std::size_t XMLNode::childCount() const {
  std::size_t n = 0;
  for (auto it = eachChild().begin(), end = eachChild().end(); it != end; ++it) ++n;
  return n;
}

XMLNode XMLNode::firstChild() const noexcept {
  const Node& n = doc_->at(index_);
  if (!hasChildren(n.kind) || n.element.first == nil) return {};
  return XMLNode(doc_, n.element.first);
}

// On an attribute this gives the next attribute, as both lists use the same links. An empty handle
// marks the end.
XMLNode XMLNode::nextSibling() const noexcept {
  count(1);
  const Index next = doc_->at(index_).next;
  if (next == nil) return {};
  return XMLNode(doc_, next);
}

// The position is counted back over the previous siblings, so it costs more the further along the
// node is. An attribute is counted among the attributes.
std::optional<std::size_t> XMLNode::index() const {
  if (doc_->at(index_).parent == nil) return std::nullopt;
  std::size_t i = 0;
  for (Index c = doc_->at(index_).prev; c != nil; c = doc_->at(c).prev) ++i;
  charge(i + 1);
  return i;
}

std::optional<XMLElement> XMLNode::asElement() const noexcept {
  // Accepts an empty handle, so the result of firstChild or nextSibling can be passed on untested.
  if (doc_ == nullptr || index_ == nil || doc_->kind(index_) != Kind::element) return std::nullopt;
  return XMLElement(doc_, index_);
}

// The subtree stays in the store. Its names keep their URIs, so moveInto can declare them again if
// it is put back.
void XMLNode::detach() const {
  if (doc_ == nullptr || index_ == nil || doc_->kind(index_) == Kind::document) return;
  unlink(*doc_, index_);
}

}  // namespace duzadezi
