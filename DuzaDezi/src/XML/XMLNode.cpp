#include "duzadezi/XML/XMLNode.h"

#include <stdexcept>

#include "TreeInternals.h"
#include "calverin/platform/Text.h"

namespace duzadezi {

namespace tree {

std::string owned(const std::string_view s) { return std::string(s); }

std::string cleanText(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const char replacement[] = "\xEF\xBF\xBD";
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char b = static_cast<unsigned char>(in[i]);
    if (b < 0x80) {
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
    if (ok && (cp == 0xFFFE || cp == 0xFFFF)) {
      out += replacement;
      i += n;
      continue;
    }
    if (!ok) {
      out += replacement;
      ++i;
      continue;
    }
    out.append(in.substr(i, n));
    i += n;
  }
  return out;
}

std::string cleanComment(std::string_view text) {
  std::string in = cleanText(text), out;
  for (char c : in) {
    if (c == '-' && !out.empty() && out.back() == '-') out += ' ';
    out += c;
  }
  if (!out.empty() && out.back() == '-') out += ' ';
  return out;
}

XMLDocument::Impl* implOf(xmlNodePtr node) {
  if (node == nullptr || node->doc == nullptr) return nullptr;
  return static_cast<XMLDocument::Impl*>(node->doc->_private);
}

void keepFloating(xmlNodePtr node) {
  if (auto* impl = implOf(node)) impl->floating.insert(node);
}

void unlink(xmlNodePtr node) {
  if (node->parent == nullptr) return;
  xmlUnlinkNode(node);
  keepFloating(node);
}

void linkBefore(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr before) {
  node->parent = parent;
  node->next = before;
  if (before != nullptr) {
    node->prev = before->prev;
    if (before->prev != nullptr)
      before->prev->next = node;
    else
      parent->children = node;
    before->prev = node;
  } else {
    node->prev = parent->last;
    if (parent->last != nullptr)
      parent->last->next = node;
    else
      parent->children = node;
    parent->last = node;
  }
}

xmlNsPtr looseNamespace(xmlDocPtr doc, std::string_view href) {
  auto* impl = static_cast<XMLDocument::Impl*>(doc->_private);
  for (xmlNsPtr ns : impl->loose)
    if (ns->prefix == nullptr && ns->href != nullptr && href == chars(ns->href)) return ns;
  std::string h(href);
  xmlNsPtr ns = xmlNewNs(nullptr, xml(h.c_str()), nullptr);
  if (ns == nullptr) throw std::bad_alloc();
  impl->loose.insert(ns);
  return ns;
}

bool isLoose(xmlNodePtr node, xmlNsPtr ns) {
  auto* impl = implOf(node);
  return impl != nullptr && impl->loose.count(ns) != 0;
}

namespace {

bool sameText(const xmlChar* a, const xmlChar* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return xmlStrEqual(a, b) != 0;
}

// The declaration in scope at `node` for a prefix (null prefix: the default
// namespace), looking only at real declarations.
xmlNsPtr lookupPrefix(xmlNodePtr node, const xmlChar* prefix) {
  for (xmlNodePtr n = node; n != nullptr && n->type == XML_ELEMENT_NODE; n = n->parent)
    for (xmlNsPtr d = n->nsDef; d != nullptr; d = d->next)
      if (sameText(d->prefix, prefix)) return d;
  return nullptr;
}

bool declares(xmlNodePtr node, const xmlChar* prefix) {
  for (xmlNsPtr d = node->nsDef; d != nullptr; d = d->next)
    if (sameText(d->prefix, prefix)) return true;
  return false;
}

xmlNsPtr declareFresh(xmlNodePtr node, const xmlChar* href, const xmlChar* prefix) {
  std::string base = prefix != nullptr ? chars(prefix) : "ns";
  for (int k = 1;; ++k) {
    std::string candidate = base + std::to_string(k);
    if (lookupPrefix(node, xml(candidate.c_str())) == nullptr) return xmlNewNs(node, href, xml(candidate.c_str()));
  }
}

// Declares href under (ideally) `prefix` so that it is in scope at n, a node
// of the subtree `top` that was just moved.
xmlNsPtr declare(xmlNodePtr n, xmlNodePtr top, const xmlChar* href, const xmlChar* prefix) {
  if (prefix == nullptr) {
    // A default declaration only ever goes on the element itself: higher up it
    // would pull unqualified elements into the namespace.
    if (!declares(n, nullptr)) return xmlNewNs(n, href, nullptr);
    return declareFresh(n, href, nullptr);
  }
  if (lookupPrefix(n, prefix) == nullptr && top->type == XML_ELEMENT_NODE) return xmlNewNs(top, href, prefix);
  if (!declares(n, prefix)) return xmlNewNs(n, href, prefix);
  return declareFresh(n, href, prefix);
}

bool isXMLPrefix(const xmlChar* prefix) { return prefix != nullptr && xmlStrEqual(prefix, xml("xml")); }

void fixElement(xmlNodePtr n, xmlNodePtr top) {
  xmlNsPtr ns = n->ns;
  if (ns == nullptr || ns->href == nullptr || ns->href[0] == 0) {
    // An element in no namespace must not fall under a default namespace.
    xmlNsPtr d = lookupPrefix(n, nullptr);
    if (d != nullptr && d->href != nullptr && d->href[0] != 0 && !declares(n, nullptr)) xmlNewNs(n, xml(""), nullptr);
    if (ns != nullptr) n->ns = nullptr;
    return;
  }
  if (isXMLPrefix(ns->prefix)) {
    n->ns = xmlSearchNs(n->doc, n, xml("xml"));
    return;
  }
  xmlNsPtr found = lookupPrefix(n, ns->prefix);
  if (found != nullptr && sameText(found->href, ns->href)) {
    n->ns = found;
    return;
  }
  if (found != nullptr) {
    // The prefix means something else here: use another binding in scope.
    for (xmlNodePtr a = n; a != nullptr && a->type == XML_ELEMENT_NODE; a = a->parent)
      for (xmlNsPtr d = a->nsDef; d != nullptr; d = d->next)
        if (sameText(d->href, ns->href) && lookupPrefix(n, d->prefix) == d) {
          n->ns = d;
          return;
        }
  }
  xmlNsPtr made = declare(n, top, ns->href, ns->prefix);
  if (made != nullptr) n->ns = made;
}

void fixAttribute(xmlNodePtr n, xmlAttrPtr a, xmlNodePtr top) {
  xmlNsPtr ns = a->ns;
  if (ns == nullptr || ns->prefix == nullptr) return;  // unprefixed attributes need no binding
  if (isXMLPrefix(ns->prefix)) {
    a->ns = xmlSearchNs(n->doc, n, xml("xml"));
    return;
  }
  xmlNsPtr found = lookupPrefix(n, ns->prefix);
  if (found != nullptr && sameText(found->href, ns->href)) {
    a->ns = found;
    return;
  }
  if (found != nullptr) {
    for (xmlNodePtr e = n; e != nullptr && e->type == XML_ELEMENT_NODE; e = e->parent)
      for (xmlNsPtr d = e->nsDef; d != nullptr; d = d->next)
        if (d->prefix != nullptr && sameText(d->href, ns->href) && lookupPrefix(n, d->prefix) == d) {
          a->ns = d;
          return;
        }
  }
  xmlNsPtr made = declare(n, top, ns->href, ns->prefix);
  if (made != nullptr) a->ns = made;
}

template <typename F>
void eachElement(xmlNodePtr top, F&& visit) {
  xmlNodePtr n = top;
  while (n != nullptr) {
    if (n->type == XML_ELEMENT_NODE) visit(n);
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != top && n->next == nullptr) n = n->parent;
    if (n == top) break;
    n = n->next;
  }
}

void reconcile(xmlNodePtr top) {
  eachElement(top, [&](xmlNodePtr n) {
    fixElement(n, top);
    for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) fixAttribute(n, a, top);
  });
}

void setDocument(xmlNodePtr top, xmlDocPtr doc, XMLDocument::Impl* from) {
  auto relocate = [&](xmlNsPtr ns) -> xmlNsPtr {
    if (ns != nullptr && from != nullptr && from->loose.count(ns) != 0) return looseNamespace(doc, chars(ns->href));
    return ns;
  };
  // Names and short texts the parser interned belong to the old document's
  // dictionary, which goes with that document: the moved nodes get their own.
  xmlDictPtr oldDict = top->doc != nullptr ? top->doc->dict : nullptr;
  auto rehome = [&](const xmlChar*& s) {
    if (oldDict == nullptr || s == nullptr || oldDict == doc->dict || xmlDictOwns(oldDict, s) != 1) return;
    const xmlChar* copy = doc->dict != nullptr ? xmlDictLookup(doc->dict, s, -1) : xmlStrdup(s);
    if (copy == nullptr) throw std::bad_alloc();
    s = copy;
  };
  auto rehomeText = [&](xmlNodePtr t) {
    t->doc = doc;
    if (t->content == nullptr || t->content == reinterpret_cast<xmlChar*>(&t->properties)) return;
    const xmlChar* content = t->content;
    rehome(content);
    t->content = const_cast<xmlChar*>(content);
  };
  // Attributes' own text children and every node of the subtree.
  xmlNodePtr n = top;
  while (n != nullptr) {
    if (n->type == XML_ELEMENT_NODE || n->type == XML_PI_NODE) rehome(n->name);
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE || n->type == XML_COMMENT_NODE ||
        n->type == XML_PI_NODE)
      rehomeText(n);
    n->doc = doc;
    if (n->type == XML_ELEMENT_NODE) {
      n->ns = relocate(n->ns);
      for (xmlAttrPtr a = n->properties; a != nullptr; a = a->next) {
        rehome(a->name);
        a->doc = doc;
        a->ns = relocate(a->ns);
        for (xmlNodePtr t = a->children; t != nullptr; t = t->next) rehomeText(t);
      }
    }
    if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != top && n->next == nullptr) n = n->parent;
    if (n == top) break;
    n = n->next;
  }
}

}  // namespace

void moveInto(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr before) {
  for (xmlNodePtr a = parent; a != nullptr; a = a->parent)
    if (a == node) throw std::invalid_argument("an element cannot be inserted below itself");
  XMLDocument::Impl* from = implOf(node);
  if (node->parent != nullptr)
    xmlUnlinkNode(node);
  else if (from != nullptr)
    from->floating.erase(node);
  const bool otherDocument = node->doc != parent->doc;
  if (otherDocument) setDocument(node, parent->doc, from);
  linkBefore(parent, node, before);
  // Namespaces are settled when a subtree joins the document, so that one
  // built up on its own gets its declarations once, at its top. A node from
  // another document is settled at once: it must not keep pointing there.
  xmlNodePtr top = parent;
  while (top->parent != nullptr) top = top->parent;
  if (otherDocument || top->type == XML_DOCUMENT_NODE) reconcile(node);
}

void appendText(std::string& out, xmlNodePtr top) {
  xmlNodePtr n = top;
  while (n != nullptr) {
    if ((n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) && n->content != nullptr)
      out += chars(n->content);
    bool descend = (n->type == XML_ELEMENT_NODE || n->type == XML_DOCUMENT_NODE) && n->children != nullptr;
    if (descend) {
      n = n->children;
      continue;
    }
    while (n != top && n->next == nullptr) n = n->parent;
    if (n == top) break;
    n = n->next;
  }
}

}  // namespace tree

using namespace tree;

XMLNodeKind XMLNode::kind() const noexcept {
  switch (node_->type) {
    case XML_DOCUMENT_NODE:
      return XMLNodeKind::document;
    case XML_ELEMENT_NODE:
      return XMLNodeKind::element;
    case XML_ATTRIBUTE_NODE:
      return XMLNodeKind::attribute;
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
      return XMLNodeKind::text;
    case XML_COMMENT_NODE:
      return XMLNodeKind::comment;
    case XML_PI_NODE:
      return XMLNodeKind::processingInstruction;
    default:
      return XMLNodeKind::other;
  }
}

bool XMLNode::isCDATA() const noexcept { return node_->type == XML_CDATA_SECTION_NODE; }

std::optional<std::string> XMLNode::name() const {
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE: {
      std::string local = node_->name != nullptr ? chars(node_->name) : "";
      if (node_->ns != nullptr && node_->ns->prefix != nullptr && node_->ns->prefix[0] != 0)
        return std::string(chars(node_->ns->prefix)) + ":" + local;
      return local;
    }
    case XML_PI_NODE:
      return std::string(node_->name != nullptr ? chars(node_->name) : "");
    default:
      return std::nullopt;
  }
}

std::optional<std::string> XMLNode::localName() const {
  if ((node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) || node_->name == nullptr)
    return std::nullopt;
  return std::string(chars(node_->name));
}

std::optional<std::string> XMLNode::prefix() const {
  if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) return std::nullopt;
  if (node_->ns == nullptr || node_->ns->prefix == nullptr) return std::string();
  return std::string(chars(node_->ns->prefix));
}

std::optional<std::string> XMLNode::uri() const {
  if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE) return std::nullopt;
  if (node_->ns == nullptr || node_->ns->href == nullptr) return std::nullopt;
  return std::string(chars(node_->ns->href));
}

std::string XMLNode::stringValue() const {
  std::string out;
  switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
      appendText(out, node_);
      break;
    case XML_ATTRIBUTE_NODE:
      for (xmlNodePtr t = node_->children; t != nullptr; t = t->next)
        if (t->content != nullptr) out += chars(t->content);
      break;
    default:
      if (node_->content != nullptr) out = chars(node_->content);
  }
  return out;
}

void XMLNode::setStringValue(std::string_view value) const {
  std::string v = node_->type == XML_COMMENT_NODE ? cleanComment(value) : cleanText(value);
  switch (node_->type) {
    case XML_ELEMENT_NODE: {
      while (node_->children != nullptr) unlink(node_->children);
      if (!v.empty()) {
        xmlNodePtr t = xmlNewDocText(node_->doc, xml(v.c_str()));
        if (t == nullptr) throw std::bad_alloc();
        linkBefore(node_, t, nullptr);
      }
      break;
    }
    case XML_ATTRIBUTE_NODE: {
      // Literal text: no entity parsing of the value.
      xmlFreeNodeList(node_->children);
      node_->children = node_->last = nullptr;
      xmlNodePtr t = xmlNewDocText(node_->doc, xml(v.c_str()));
      if (t == nullptr) throw std::bad_alloc();
      t->parent = node_;
      node_->children = node_->last = t;
      break;
    }
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      xmlNodeSetContent(node_, xml(v.c_str()));
      break;
    default:
      break;
  }
}

std::optional<XMLNode> XMLNode::parent() const {
  if (node_->parent == nullptr) return std::nullopt;
  return XMLNode(node_->parent);
}

std::vector<XMLNode> XMLNode::children() const {
  std::vector<XMLNode> out;
  if (node_->type == XML_ATTRIBUTE_NODE) return out;
  for (xmlNodePtr c = node_->children; c != nullptr; c = c->next) out.emplace_back(c);
  return out;
}

std::size_t XMLNode::childCount() const noexcept {
  std::size_t n = 0;
  if (node_->type == XML_ATTRIBUTE_NODE) return 0;
  for (xmlNodePtr c = node_->children; c != nullptr; c = c->next) ++n;
  return n;
}

std::optional<std::size_t> XMLNode::index() const noexcept {
  if (node_->parent == nullptr) return std::nullopt;
  std::size_t i = 0;
  for (xmlNodePtr c = node_->prev; c != nullptr; c = c->prev) ++i;
  return i;
}

std::optional<XMLElement> XMLNode::asElement() const noexcept {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return std::nullopt;
  return XMLElement(node_);
}

void XMLNode::detach() const {
  if (node_ == nullptr || node_->type == XML_DOCUMENT_NODE) return;
  unlink(node_);
}

XMLAttribute::XMLAttribute(_xmlAttr* attr) noexcept : XMLNode(reinterpret_cast<xmlNodePtr>(attr)) {}

_xmlAttr* XMLAttribute::rawAttribute() const noexcept { return reinterpret_cast<xmlAttrPtr>(node_); }

}  // namespace duzadezi
