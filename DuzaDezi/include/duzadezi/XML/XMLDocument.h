#pragma once
// A parsed XML document. Copies share one tree (reference semantics), so a
// document cached by one owner and edited through another copy is one document.
// The tree is not safe for concurrent use: one task at a time.

#include <memory>
#include <optional>
#include <vector>

#include "duzadezi/XML/XMLNode.h"

namespace duzadezi {

class XMLDocument {
public:
  // Takes a tree the XML layer built.
  explicit XMLDocument(std::shared_ptr<tree::Store> store) : impl_(std::move(store)) {}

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

  // Whether the parsed part began with an XML declaration (the serialiser
  // writes one exactly then).
  bool hadDeclaration() const noexcept;
  tree::Store& store() const noexcept { return *impl_; }
  // Whether this is the only copy sharing the tree.
  bool soleHolder() const noexcept { return impl_.use_count() == 1; }

private:
  std::shared_ptr<tree::Store> impl_;
};

}  // namespace duzadezi
