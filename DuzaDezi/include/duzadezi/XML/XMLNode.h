#pragma once
// Handles onto the nodes of a parsed XML tree (the engine's own compact tree).
//
// A handle names a document and a node in it: copying it never copies the node,
// and it stays valid as long as the XMLDocument that owns the node lives. Nodes
// that are detached or created and never inserted are kept by their document
// until it is released, so a handle to a removed node is still safe to read.
// A node moved into another document is copied there (the original is taken
// out of its own): a handle keeps naming the original.
//
// Handles are shallow: a const handle still edits the node it points at, as a
// const pointer would.
//
// Every lookup matches by namespace URI and local name, never by prefix: a
// document may bind any prefix to a namespace. Every walk is iterative, so a
// deep tree cannot exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace duzadezi {

namespace tree {
class Store;
}

class XMLElement;
class XMLAttribute;

enum class XMLNodeKind {
  document,
  element,
  attribute,
  text,  // character data, CDATA sections included (see isCDATA)
  comment,
  processingInstruction,
  other  // DTD, entity and namespace nodes; never produced by the hardened parser
};

// Lazy walks over the tree's own links, in document order, without a list of
// the nodes. The node an iterator stands on must not be detached or moved: a
// pass that takes nodes out steps past one before it goes (or takes the
// copied lists instead).
class XMLNodeWalk {
public:
  enum class Mode { children, childElements, descendants, attributes };
  class iterator {
  public:
    using value_type = XMLElement;
    iterator() = default;
    iterator(tree::Store* doc, std::uint32_t top, std::uint32_t at, Mode mode) noexcept
        : doc_(doc), top_(top), at_(at), mode_(mode) {}
    tree::Store* document() const noexcept { return doc_; }
    std::uint32_t slot() const noexcept { return at_; }
    // Counts the step against the thread's work budget (WorkBudget), and may throw.
    iterator& operator++();
    bool operator==(const iterator& other) const noexcept { return at_ == other.at_; }

  private:
    tree::Store* doc_ = nullptr;
    std::uint32_t top_ = 0;
    std::uint32_t at_ = 0;
    Mode mode_ = Mode::children;
  };
  XMLNodeWalk(tree::Store* doc, std::uint32_t top, Mode mode) noexcept;
  bool empty() const noexcept { return first_ == 0; }

protected:
  tree::Store* doc_;
  std::uint32_t top_;
  std::uint32_t first_;
  Mode mode_;
};

template <typename Node>
class XMLWalk : public XMLNodeWalk {
public:
  using XMLNodeWalk::XMLNodeWalk;
  class iterator : public XMLNodeWalk::iterator {
  public:
    using XMLNodeWalk::iterator::iterator;
    Node operator*() const noexcept { return Node(document(), slot()); }
    iterator& operator++() {
      XMLNodeWalk::iterator::operator++();
      return *this;
    }
  };
  iterator begin() const noexcept { return iterator(doc_, top_, first_, mode_); }
  iterator end() const noexcept { return iterator(doc_, top_, 0, mode_); }
};

class XMLNode {
public:
  XMLNode() = default;
  XMLNode(tree::Store* doc, std::uint32_t index) noexcept : doc_(doc), index_(index) {}

  explicit operator bool() const noexcept { return doc_ != nullptr && index_ != 0; }
  tree::Store* document() const noexcept { return doc_; }
  // The node's record in its document.
  std::uint32_t slot() const noexcept { return index_; }
  bool operator==(const XMLNode& other) const noexcept { return doc_ == other.doc_ && index_ == other.index_; }
  // An order among nodes, for sets and maps of nodes.
  bool operator<(const XMLNode& other) const noexcept {
    return doc_ != other.doc_ ? std::less<const tree::Store*>()(doc_, other.doc_) : index_ < other.index_;
  }

  XMLNodeKind kind() const noexcept;
  bool isCDATA() const noexcept;

  // Qualified name (prefix:local) of an element or attribute, the target of a
  // processing instruction; absent for text, comments and the document.
  std::optional<std::string> name() const;
  // Name without prefix, for elements and attributes.
  std::optional<std::string> localName() const;
  std::optional<std::string> prefix() const;
  // Namespace URI of an element or attribute; absent when it has none.
  std::optional<std::string> uri() const;
  // Whether the node's namespace URI is `uri`, without a copy of either.
  bool hasURI(std::string_view uri) const noexcept;
  // The namespace URI and the local name in place, "" when absent: valid
  // while the document lives and the node is not renamed. For comparisons
  // and look-ups in walks over large trees.
  std::string_view uriView() const noexcept;
  std::string_view localNameView() const noexcept;
  // Whether the local name is `local` (elements and attributes), without a copy.
  bool hasLocalName(std::string_view local) const noexcept;

  // Text of a text node, comment, processing instruction (its data) or
  // attribute; for an element or the document, all text below it in order.
  std::string stringValue() const;
  // Replaces the content; for an element, its children become one text node.
  void setStringValue(std::string_view value) const;

  // Parent element or document; absent for a detached node or the document.
  std::optional<XMLNode> parent() const;
  std::vector<XMLNode> children() const;
  // The child nodes as a lazy walk (see XMLNodeWalk).
  XMLWalk<XMLNode> eachChild() const noexcept;
  std::size_t childCount() const;
  // The first child and the next sibling (attributes: the next attribute); a
  // null handle when there is none.
  XMLNode firstChild() const noexcept;
  XMLNode nextSibling() const noexcept;
  // Position among the parent's children.
  std::optional<std::size_t> index() const;

  std::optional<XMLElement> asElement() const noexcept;

  // Takes the node out of its parent; the document keeps it alive.
  void detach() const;

protected:
  tree::Store* doc_ = nullptr;
  std::uint32_t index_ = 0;
};

class XMLAttribute : public XMLNode {
public:
  XMLAttribute() = default;
  XMLAttribute(tree::Store* doc, std::uint32_t index) noexcept : XMLNode(doc, index) {}
  std::string value() const { return stringValue(); }
  void setValue(std::string_view value) const { setStringValue(value); }
};

// The namespace a query names; absent means "no namespace".
using OptionalNS = std::optional<std::string_view>;

class XMLElement : public XMLNode {
public:
  XMLElement() = default;
  XMLElement(tree::Store* doc, std::uint32_t index) noexcept : XMLNode(doc, index) {}

  // --- matching and navigation ---
  bool isElement(std::string_view ns, std::string_view local) const;
  std::vector<XMLElement> childElements() const;
  std::optional<XMLElement> child(std::string_view ns, std::string_view local) const;
  using XMLNode::children;  // all child nodes, of every kind
  std::vector<XMLElement> children(std::string_view ns, std::string_view local) const;
  // Every element below this one in document order; this one excluded.
  std::vector<XMLElement> descendants() const;
  // Lazy walks (see XMLNodeWalk): child elements, and every element below this one.
  XMLWalk<XMLElement> eachChildElement() const noexcept;
  XMLWalk<XMLElement> eachDescendant() const noexcept;
  std::vector<XMLElement> descendants(std::string_view ns, std::string_view local) const;
  std::vector<XMLElement> descendantsIn(std::string_view ns, const std::set<std::string, std::less<>>& locals) const;
  std::optional<XMLElement> ancestor(const std::function<bool(const XMLElement&)>& test) const;
  std::optional<XMLElement> parentElement() const;

  // --- attributes ---
  std::vector<XMLAttribute> attributes() const;
  // The attributes as a lazy walk (see XMLNodeWalk).
  XMLWalk<XMLAttribute> eachAttribute() const noexcept;
  std::optional<XMLAttribute> attributeNode(OptionalNS ns, std::string_view local) const;
  std::optional<std::string> value(OptionalNS ns, std::string_view local) const;
  void set(OptionalNS ns, std::string_view local, std::string_view value) const;
  bool removeAttribute(OptionalNS ns, std::string_view local) const;
  // Removes this very attribute node (which must belong to this element).
  bool removeAttribute(const XMLAttribute& attribute) const;

  // --- namespaces in scope ---
  // Prefix bound to the URI here; "" for the default namespace; absent when
  // the URI is not in scope.
  std::optional<std::string> resolvePrefix(std::string_view uri) const;
  // URI bound to a prefix here ("" for the default namespace); absent when unbound.
  std::optional<std::string> resolveNamespace(std::string_view prefix) const;
  // Declarations made on this element, in order: (prefix, uri), prefix "" for default.
  std::vector<std::pair<std::string, std::string>> namespaceDeclarations() const;
  // Declares prefix -> uri on this element; false when it already declares the prefix.
  bool declareNamespace(std::string_view prefix, std::string_view uri) const;

  // --- building and editing ---
  XMLElement makeElement(std::string_view ns, std::string_view local) const;
  XMLNode makeText(std::string_view text) const;
  XMLNode makeComment(std::string_view text) const;
  // A deep, independent copy of a node (of any document), made in this
  // element's document and not yet inserted.
  XMLNode makeCopy(const XMLNode& node) const;
  // Gives the element another local name; its prefix and namespace stay.
  void rename(std::string_view local) const;
  // Inserts a node (detaching it first when it has a parent) and declares any
  // namespace it uses that is not in scope at its new place.
  void addChild(const XMLNode& node) const;
  void insertChild(const XMLNode& node, std::size_t index) const;
  // Inserts a node just before `before`, a child of this element (last when `before` is null),
  // without counting positions: a pass that inserts many nodes at one place stays linear.
  void insertBefore(const XMLNode& node, const XMLNode& before) const;
  void unwrap() const;
  void remove() const { detach(); }
  std::string allText() const;
};

}  // namespace duzadezi
