#include "duzadezi/XML/XMLDocument.h"

#include "TreeInternals.h"

namespace duzadezi {

XMLDocument::Impl::Impl(xmlDocPtr d, bool decl) : doc(d), hadDeclaration(decl) { doc->_private = this; }

XMLDocument::Impl::~Impl() {
  // Decide which floating nodes are still parentless before freeing any:
  // freeing one may free another that was re-inserted below it.
  std::vector<xmlNodePtr> roots;
  for (xmlNodePtr n : floating)
    if (n->parent == nullptr) roots.push_back(n);
  for (xmlNodePtr n : roots) {
    if (n->type == XML_ATTRIBUTE_NODE)
      xmlFreeProp(reinterpret_cast<xmlAttrPtr>(n));
    else
      xmlFreeNode(n);
  }
  xmlFreeDoc(doc);
  for (xmlNsPtr ns : loose) xmlFreeNs(ns);
}

XMLDocument XMLDocument::adopt(_xmlDoc* doc, bool hadDeclaration) {
  return XMLDocument(std::make_shared<Impl>(doc, hadDeclaration));
}

std::optional<XMLElement> XMLDocument::rootElement() const {
  xmlNodePtr root = xmlDocGetRootElement(impl_->doc);
  if (root == nullptr) return std::nullopt;
  return XMLElement(root);
}

XMLNode XMLDocument::node() const { return XMLNode(reinterpret_cast<xmlNodePtr>(impl_->doc)); }

std::vector<XMLNode> XMLDocument::children() const { return node().children(); }

bool XMLDocument::hadDeclaration() const noexcept { return impl_->hadDeclaration; }

_xmlDoc* XMLDocument::raw() const noexcept { return impl_->doc; }

}  // namespace duzadezi
