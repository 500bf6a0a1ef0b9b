// Element operations that every Office rule uses: lookups by namespace URI and
// local name, attribute edits, new elements, unwrapping and text.

#include <atomic>
#include <cstdint>
#include <stdexcept>

#include "TreeInternals.h"
#include "duzadezi/XML/XMLNode.h"

namespace duzadezi {

using namespace tree;

namespace {

// Whether a C string equals a view, stopping at the first difference instead
// of measuring the string first: most names compared differ early.
bool equals(std::string_view v, const xmlChar* c) noexcept {
  for (std::size_t i = 0; i < v.size(); ++i)
    if (c[i] == 0 || static_cast<char>(c[i]) != v[i]) return false;
  return c[v.size()] == 0;
}

// A namespace record's URI, its length measured once and kept on the record:
// walks compare the URIs of thousands of nodes that share a few records, and
// a record's URI never changes once it is made.
std::string_view hrefOf(xmlNsPtr ns) noexcept {
  std::atomic_ref<void*> kept(ns->_private);
  auto length = reinterpret_cast<std::uintptr_t>(kept.load(std::memory_order_relaxed));
  if (length == 0) {
    length = static_cast<std::uintptr_t>(xmlStrlen(ns->href)) + 1;
    kept.store(reinterpret_cast<void*>(length), std::memory_order_relaxed);
  }
  return {chars(ns->href), static_cast<std::size_t>(length - 1)};
}

bool matches(xmlNodePtr n, std::string_view ns, std::string_view local) {
  if (n->name == nullptr || n->ns == nullptr || n->ns->href == nullptr) return false;
  return equals(local, n->name) && hrefOf(n->ns) == ns;
}

bool sameText(const xmlChar* a, const xmlChar* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return xmlStrEqual(a, b) != 0;
}

xmlNsPtr inScope(xmlNodePtr node, const xmlChar* prefix) {
  for (xmlNodePtr n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent)
    for (xmlNsPtr d = n->nsDef; d != nullptr; d = d->next)
      if (sameText(d->prefix, prefix)) return d;
  return nullptr;
}

// The nearest declaration in scope for the URI that no nearer declaration of
// its prefix hides; with `prefixed`, only declarations with a prefix.
xmlNsPtr bindingFor(xmlNodePtr node, std::string_view uri, bool prefixed) {
  if (uri == "http://www.w3.org/XML/1998/namespace") return xmlSearchNs(node->doc, node, xml("xml"));
  for (xmlNodePtr n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent)
    for (xmlNsPtr d = n->nsDef; d != nullptr; d = d->next) {
      if (d->href == nullptr || uri != chars(d->href)) continue;
      if (prefixed && (d->prefix == nullptr || d->prefix[0] == 0)) continue;
      if (inScope(node, d->prefix) == d) return d;
    }
  return nullptr;
}

template <typename F>
void visitDescendants(xmlNodePtr top, F&& visit) {
  xmlNodePtr n = top->children;
  while (n != nullptr) {
    if (n->type == XML_ELEMENT_NODE) {
      visit(n);
      if (n->children != nullptr) {
        n = n->children;
        continue;
      }
    }
    while (n != top && n->next == nullptr) n = n->parent;
    if (n == top) break;
    n = n->next;
  }
}

// The node after n in document order that is not below n, within top.
xmlNodePtr after(xmlNodePtr n, xmlNodePtr top) noexcept {
  while (n != top && n->next == nullptr) n = n->parent;
  return n == top ? nullptr : n->next;
}

// The first element at or after n in document order, descending into elements only.
xmlNodePtr elementFrom(xmlNodePtr n, xmlNodePtr top) noexcept {
  while (n != nullptr && n->type != XML_ELEMENT_NODE) n = after(n, top);
  return n;
}

xmlNodePtr elementSibling(xmlNodePtr n) noexcept {
  while (n != nullptr && n->type != XML_ELEMENT_NODE) n = n->next;
  return n;
}

}  // namespace

XMLNodeWalk::XMLNodeWalk(_xmlNode* top, Mode mode) noexcept : top_(top), first_(nullptr), mode_(mode) {
  if (top == nullptr || top->type == XML_ATTRIBUTE_NODE) return;
  switch (mode) {
    case Mode::attributes:
      if (top->type == XML_ELEMENT_NODE) first_ = reinterpret_cast<xmlNodePtr>(top->properties);
      break;
    case Mode::children:
      first_ = top->children;
      break;
    case Mode::childElements:
      first_ = elementSibling(top->children);
      break;
    case Mode::descendants:
      first_ = top->children != nullptr ? elementFrom(top->children, top) : nullptr;
      break;
  }
}

XMLNodeWalk::iterator& XMLNodeWalk::iterator::operator++() noexcept {
  switch (mode_) {
    case Mode::children:
      at_ = at_->next;
      break;
    case Mode::attributes:
      at_ = reinterpret_cast<xmlNodePtr>(reinterpret_cast<xmlAttrPtr>(at_)->next);
      break;
    case Mode::childElements:
      at_ = elementSibling(at_->next);
      break;
    case Mode::descendants: {
      xmlNodePtr next = at_->children != nullptr ? at_->children : after(at_, top_);
      at_ = next != nullptr ? elementFrom(next, top_) : nullptr;
      break;
    }
  }
  return *this;
}

XMLWalk<XMLNode> XMLNode::eachChild() const noexcept { return XMLWalk<XMLNode>(node_, XMLNodeWalk::Mode::children); }

XMLWalk<XMLElement> XMLElement::eachChildElement() const noexcept {
  return XMLWalk<XMLElement>(node_, XMLNodeWalk::Mode::childElements);
}

XMLWalk<XMLElement> XMLElement::eachDescendant() const noexcept {
  return XMLWalk<XMLElement>(node_, XMLNodeWalk::Mode::descendants);
}

bool XMLNode::hasURI(std::string_view uri) const noexcept {
  if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) return false;
  if (node_->ns == nullptr || node_->ns->href == nullptr) return false;
  return hrefOf(node_->ns) == uri;
}

std::string_view XMLNode::uriView() const noexcept {
  if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) return {};
  if (node_->ns == nullptr || node_->ns->href == nullptr) return {};
  return hrefOf(node_->ns);
}

std::string_view XMLNode::localNameView() const noexcept {
  if ((node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) || node_->name == nullptr) return {};
  return chars(node_->name);
}

bool XMLNode::hasLocalName(std::string_view local) const noexcept {
  if ((node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) || node_->name == nullptr) return false;
  return equals(local, node_->name);
}

bool XMLElement::isElement(std::string_view ns, std::string_view local) const { return matches(node_, ns, local); }

std::vector<XMLElement> XMLElement::childElements() const {
  std::vector<XMLElement> out;
  for (xmlNodePtr c = node_->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.emplace_back(c);
  return out;
}

std::optional<XMLElement> XMLElement::child(std::string_view ns, std::string_view local) const {
  for (xmlNodePtr c = node_->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE && matches(c, ns, local)) return XMLElement(c);
  return std::nullopt;
}

std::vector<XMLElement> XMLElement::children(std::string_view ns, std::string_view local) const {
  std::vector<XMLElement> out;
  for (xmlNodePtr c = node_->children; c != nullptr; c = c->next)
    if (c->type == XML_ELEMENT_NODE && matches(c, ns, local)) out.emplace_back(c);
  return out;
}

std::vector<XMLElement> XMLElement::descendants() const {
  std::vector<XMLElement> out;
  visitDescendants(node_, [&](xmlNodePtr n) { out.emplace_back(n); });
  return out;
}

std::vector<XMLElement> XMLElement::descendants(std::string_view ns, std::string_view local) const {
  std::vector<XMLElement> out;
  visitDescendants(node_, [&](xmlNodePtr n) {
    if (matches(n, ns, local)) out.emplace_back(n);
  });
  return out;
}

std::vector<XMLElement> XMLElement::descendantsIn(std::string_view ns,
                                                  const std::set<std::string, std::less<>>& locals) const {
  std::vector<XMLElement> out;
  visitDescendants(node_, [&](xmlNodePtr n) {
    if (n->name == nullptr || n->ns == nullptr || n->ns->href == nullptr) return;
    if (equals(ns, n->ns->href) && locals.count(std::string_view(chars(n->name))) != 0) out.emplace_back(n);
  });
  return out;
}

std::optional<XMLElement> XMLElement::ancestor(const std::function<bool(const XMLElement&)>& test) const {
  for (xmlNodePtr n = node_->parent; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent) {
    XMLElement e(n);
    if (test(e)) return e;
  }
  return std::nullopt;
}

std::optional<XMLElement> XMLElement::parentElement() const {
  if (node_->parent == nullptr || node_->parent->type != XML_ELEMENT_NODE) return std::nullopt;
  return XMLElement(node_->parent);
}

std::vector<XMLAttribute> XMLElement::attributes() const {
  std::vector<XMLAttribute> out;
  for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next) out.emplace_back(a);
  return out;
}

XMLWalk<XMLAttribute> XMLElement::eachAttribute() const noexcept {
  return XMLWalk<XMLAttribute>(node_, XMLNodeWalk::Mode::attributes);
}

std::optional<XMLAttribute> XMLElement::attributeNode(OptionalNS ns, std::string_view local) const {
  for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next) {
    if (a->name == nullptr || !equals(local, a->name)) continue;
    bool hasNS = a->ns != nullptr && a->ns->href != nullptr && a->ns->href[0] != 0;
    if (!ns) {
      if (!hasNS) return XMLAttribute(a);
    } else if (a->ns != nullptr && a->ns->href != nullptr && equals(*ns, a->ns->href)) {
      return XMLAttribute(a);
    }
  }
  return std::nullopt;
}

std::optional<std::string> XMLElement::value(OptionalNS ns, std::string_view local) const {
  auto a = attributeNode(ns, local);
  if (!a) return std::nullopt;
  return a->value();
}

void XMLElement::set(OptionalNS ns, std::string_view local, std::string_view value) const {
  if (auto a = attributeNode(ns, local)) {
    a->setValue(value);
    return;
  }
  xmlNsPtr binding = nullptr;
  if (ns) {
    binding = bindingFor(node_, *ns, true);
    // No prefix in scope: the attribute carries the URI but is written bare.
    if (binding == nullptr) binding = looseNamespace(node_->doc, *ns);
  }
  std::string name(local), v = cleanText(value);
  xmlAttrPtr made = xmlNewNsProp(node_, binding, xml(name.c_str()), xml(v.c_str()));
  if (made == nullptr) throw std::bad_alloc();
}

bool XMLElement::removeAttribute(OptionalNS ns, std::string_view local) const {
  auto a = attributeNode(ns, local);
  if (!a) return false;
  return removeAttribute(*a);
}

bool XMLElement::removeAttribute(const XMLAttribute& attribute) const {
  xmlAttrPtr target = attribute.rawAttribute();
  for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next)
    if (a == target) {
      unlink(reinterpret_cast<xmlNodePtr>(a));
      return true;
    }
  return false;
}

std::optional<std::string> XMLElement::resolvePrefix(std::string_view uri) const {
  xmlNsPtr d = bindingFor(node_, uri, false);
  if (d == nullptr) return std::nullopt;
  return std::string(d->prefix != nullptr ? chars(d->prefix) : "");
}

std::optional<std::string> XMLElement::resolveNamespace(std::string_view prefix) const {
  std::string p(prefix);
  if (p == "xml") return std::string("http://www.w3.org/XML/1998/namespace");
  xmlNsPtr d = inScope(node_, p.empty() ? nullptr : xml(p.c_str()));
  if (d == nullptr || d->href == nullptr) return std::nullopt;
  return std::string(chars(d->href));
}

std::vector<std::pair<std::string, std::string>> XMLElement::namespaceDeclarations() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (xmlNsPtr d = node_->nsDef; d != nullptr; d = d->next)
    out.emplace_back(d->prefix != nullptr ? chars(d->prefix) : "", d->href != nullptr ? chars(d->href) : "");
  return out;
}

bool XMLElement::declareNamespace(std::string_view prefix, std::string_view uri) const {
  std::string p(prefix), u(uri);
  if (p == "xml" || p == "xmlns") return false;
  return xmlNewNs(node_, xml(u.c_str()), p.empty() ? nullptr : xml(p.c_str())) != nullptr;
}

XMLElement XMLElement::makeElement(std::string_view ns, std::string_view local) const {
  xmlNsPtr binding = bindingFor(node_, ns, false);
  if (binding == nullptr) binding = looseNamespace(node_->doc, ns);
  std::string name(local);
  xmlNodePtr made = xmlNewDocNode(node_->doc, binding, xml(name.c_str()), nullptr);
  if (made == nullptr) throw std::bad_alloc();
  keepFloating(made);
  return XMLElement(made);
}

XMLNode XMLElement::makeText(std::string_view text) const {
  std::string t = cleanText(text);
  xmlNodePtr made = xmlNewDocText(node_->doc, xml(t.c_str()));
  if (made == nullptr) throw std::bad_alloc();
  keepFloating(made);
  return XMLNode(made);
}

XMLNode XMLElement::makeComment(std::string_view text) const {
  std::string t = cleanComment(text);
  xmlNodePtr made = xmlNewDocComment(node_->doc, xml(t.c_str()));
  if (made == nullptr) throw std::bad_alloc();
  keepFloating(made);
  return XMLNode(made);
}

void XMLElement::addChild(const XMLNode& node) const {
  xmlNodePtr n = node.raw();
  if (n == nullptr || n->type == XML_DOCUMENT_NODE || n->type == XML_ATTRIBUTE_NODE)
    throw std::invalid_argument("only elements, text, comments and processing instructions can be children");
  moveInto(node_, n, nullptr);
}

void XMLElement::insertChild(const XMLNode& node, std::size_t index) const {
  xmlNodePtr n = node.raw();
  if (n == nullptr || n->type == XML_DOCUMENT_NODE || n->type == XML_ATTRIBUTE_NODE)
    throw std::invalid_argument("only elements, text, comments and processing instructions can be children");
  if (n->parent == node_) unlink(n);  // positions count without the node itself
  xmlNodePtr before = node_->children;
  for (std::size_t i = 0; i < index && before != nullptr; ++i) before = before->next;
  moveInto(node_, n, before);
}

void XMLElement::unwrap() const {
  xmlNodePtr parent = node_->parent;
  if (parent == nullptr || parent->type != XML_ELEMENT_NODE) return;
  std::vector<xmlNodePtr> kids;
  for (xmlNodePtr c = node_->children; c != nullptr; c = c->next) kids.push_back(c);
  xmlNodePtr after = node_->next;
  for (xmlNodePtr c : kids) unlink(c);
  unlink(node_);
  // Each child lands where this element stood, in order; namespaces declared
  // only on this element are declared again where a child needs them.
  for (xmlNodePtr c : kids) moveInto(parent, c, after);
}

std::string XMLElement::allText() const {
  std::string out;
  appendText(out, node_);
  return out;
}

}  // namespace duzadezi
