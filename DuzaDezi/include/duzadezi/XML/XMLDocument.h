#pragma once
// A parsed XML document. Copies share one tree (reference semantics), so a
// document cached by one owner and edited through another copy is one document.
// The tree is not safe for concurrent use: one task at a time.

#include <memory>
#include <optional>
#include <vector>

#include "duzadezi/XML/XMLNode.h"

struct _xmlDoc;

namespace duzadezi {

class XMLDocument {
public:
  // Takes ownership of a libxml2 document; used by the XML layer itself.
  // `hadDeclaration` tells the serialiser whether to write an XML declaration.
  static XMLDocument adopt(_xmlDoc* doc, bool hadDeclaration);

  XMLDocument(const XMLDocument&) = default;
  XMLDocument& operator=(const XMLDocument&) = default;
  XMLDocument(XMLDocument&&) noexcept = default;
  XMLDocument& operator=(XMLDocument&&) noexcept = default;
  ~XMLDocument() = default;

  bool operator==(const XMLDocument& other) const noexcept { return impl_ == other.impl_; }

  std::optional<XMLElement> rootElement() const;
  // The document node: its children are the top-level nodes.
  XMLNode node() const;
  std::vector<XMLNode> children() const;

  bool hadDeclaration() const noexcept;
  _xmlDoc* raw() const noexcept;
  // Whether this is the only copy sharing the tree.
  bool soleHolder() const noexcept { return impl_.use_count() == 1; }

  struct Impl;

private:
  explicit XMLDocument(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace duzadezi
