#pragma once
// The tree's own storage, private to the XML layer.
//
// A document keeps its nodes in one table of fixed 32-byte records, linked by
// 32-bit indices, and its names (prefix, local name, namespace URI) once each in
// a table of names. Text of up to 8 bytes stands inside its record; longer text
// lies in blocks of the document's own. A large sheet is mostly small elements,
// attributes and short values: this keeps each at a record, where a general
// tree spends a hundred bytes or more on each and a separate allocation on most.
//
// Records never move once made (the table grows by adding chunks), and none is
// freed before its document: a node taken out stays readable. Names and texts
// are never changed in place; a new value is stored anew.

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "duzadezi/XML/XMLDocument.h"

namespace duzadezi::tree {

using Index = std::uint32_t;
inline constexpr Index nil = 0;
inline constexpr Index documentIndex = 1;
// A string of the name table that stands for "no namespace".
inline constexpr std::uint32_t noNamespace = 0xFFFFFFFFu;

inline constexpr std::string_view xmlNamespace = "http://www.w3.org/XML/1998/namespace";

enum class Kind : std::uint8_t { unused, document, element, attribute, text, cdata, comment, instruction };

inline bool hasChildren(Kind k) { return k == Kind::element || k == Kind::document; }
inline bool hasText(Kind k) {
  return k == Kind::text || k == Kind::cdata || k == Kind::comment || k == Kind::instruction || k == Kind::attribute;
}
inline bool isNamed(Kind k) { return k == Kind::element || k == Kind::attribute; }

enum Flags : std::uint8_t {
  declares = 1,  // the element has namespace declarations of its own
  hasData = 2,   // a processing instruction with data (possibly empty), not without
};

// A text of the document. Up to 8 bytes stand in `bytes`; a longer one lies in
// the text blocks, its block and offset written into `bytes`.
struct Chars {
  std::uint32_t size;
  char bytes[8];
};

struct Node {
  Kind kind;
  std::uint8_t flags;
  std::uint16_t spare;
  Index parent;
  Index prev;
  Index next;
  Index name;  // elements and attributes: their name; instructions: their target
  struct Element {
    Index first;
    Index last;
    Index attributes;
  };
  union {
    Element element;  // also the document's top-level nodes
    Chars text;       // text, CDATA, comments, instruction data, attribute values
  };
};
static_assert(sizeof(Node) == 32, "a node is one 32-byte record");

// A name as the document writes and matches it: the prefix ("" when none), the
// local name and the namespace URI (noNamespace when none), each a string of
// the name table.
struct Name {
  std::uint32_t prefix;
  std::uint32_t local;
  std::uint32_t uri;
  bool operator==(const Name&) const = default;
};

struct NameHash {
  std::size_t operator()(const Name& n) const noexcept {
    return (static_cast<std::size_t>(n.prefix) * 0x9E3779B97F4A7C15ULL) ^
           (static_cast<std::size_t>(n.local) * 0xC2B2AE3D27D4EB4FULL) ^ static_cast<std::size_t>(n.uri);
  }
};

// A namespace declaration made on an element; prefix 0 ("") is the default namespace.
struct Declaration {
  std::uint32_t prefix;
  std::uint32_t uri;
};

class Store {
public:
  Store();
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  Node& at(Index i) noexcept {
    const std::uint64_t v = static_cast<std::uint64_t>(i) + firstChunk;
    const int chunk = 63 - __builtin_clzll(v) - firstChunkBits;
    return chunks_[static_cast<std::size_t>(chunk)][v - (std::uint64_t{firstChunk} << chunk)];
  }
  const Node& at(Index i) const noexcept { return const_cast<Store*>(this)->at(i); }
  Kind kind(Index i) const noexcept { return at(i).kind; }

  // A new record of this kind, all links nil and no text.
  Index make(Kind kind);
  Index count() const noexcept { return count_; }

  // --- texts ---
  Chars store(std::string_view text);
  std::string_view view(const Chars& c) const noexcept {
    if (c.size <= sizeof c.bytes) return {c.bytes, c.size};
    std::uint32_t block, offset;
    std::memcpy(&block, c.bytes, 4);
    std::memcpy(&offset, c.bytes + 4, 4);
    return {blocks_[block].get() + offset, c.size};
  }
  std::string_view text(Index i) const noexcept { return view(at(i).text); }

  // --- names ---
  std::uint32_t intern(std::string_view s);
  // The string's id when the table holds it; nothing is added.
  std::optional<std::uint32_t> lookup(std::string_view s) const {
    auto it = stringIds_.find(s);
    if (it == stringIds_.end()) return std::nullopt;
    return it->second;
  }
  std::string_view string(std::uint32_t id) const noexcept {
    return id == noNamespace ? std::string_view() : std::string_view(strings_[id]);
  }
  Index name(std::string_view prefix, std::string_view local, std::uint32_t uri);
  Index name(const Name& n);
  const Name& nameAt(Index i) const noexcept { return names_[i]; }
  std::uint32_t uriId(std::string_view uri) { return intern(uri); }

  // --- declarations ---
  const std::vector<Declaration>* declarations(Index element) const noexcept {
    if ((at(element).flags & declares) == 0) return nullptr;
    auto it = declarations_.find(element);
    return it == declarations_.end() ? nullptr : &it->second;
  }
  std::vector<Declaration>& declarationsOf(Index element) {
    at(element).flags |= declares;
    return declarations_[element];
  }

  // --- the document ---
  bool hadDeclaration = true;
  std::string version = "1.0";
  int standalone = -1;  // -1 not stated, 0 "no", 1 "yes"

private:
  static constexpr int firstChunkBits = 5;
  static constexpr std::uint64_t firstChunk = std::uint64_t{1} << firstChunkBits;
  std::array<std::unique_ptr<Node[]>, 28> chunks_;
  Index count_ = 0;

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockUsed_ = 0;
  std::size_t blockSize_ = 0;

  std::deque<std::string> strings_;
  std::unordered_map<std::string_view, std::uint32_t> stringIds_;
  std::vector<Name> names_;
  std::unordered_map<Name, Index, NameHash> nameIds_;

  std::unordered_map<Index, std::vector<Declaration>> declarations_;
};

// --- work ---

// The steps taken over trees on this thread, and the most an operation's
// budget allows (see WorkBudget). A walk adds each node it passes; one that
// may throw checks the limit there, one that may not leaves the check to the
// next step, so a budget once spent stays spent.
struct Meter {
  std::uint64_t steps = 0;
  std::uint64_t limit = ~std::uint64_t{0};
};
extern thread_local constinit Meter meter;
[[noreturn]] void overBudget();
inline void count(std::uint64_t n) noexcept { meter.steps += n; }
inline void charge(std::uint64_t n) {
  meter.steps += n;
  if (meter.steps > meter.limit) overBudget();
}

// --- links ---

// Takes a node out of its parent (or an attribute out of its element).
void unlink(Store& s, Index node);
// Links a parentless node under parent before `before` (or last when nil).
void linkBefore(Store& s, Index parent, Index node, Index before);
// Links a parentless attribute last among the element's attributes.
void linkAttribute(Store& s, Index element, Index attribute);
// Moves a node (from anywhere, any document) to a new place and declares the
// namespaces it uses that are not in scope there. A node of another document
// is copied into this one, and the original taken out of its own.
Index moveInto(Store& s, Index parent, Index node, Index before, Store* from);
// A deep copy of a node of `from` (maybe this store itself), made in `to`, without parent.
Index copy(Store& to, const Store& from, Index node);

// The node after n in document order within top, descending into children.
Index following(const Store& s, Index n, Index top);
void appendText(const Store& s, std::string& out, Index top);
// Text as the serialiser can write it and a parser read it back: invalid UTF-8
// and characters XML does not allow become U+FFFD.
std::string cleanText(std::string_view text);
// Comment text that cannot end the comment early ("--" and a final "-" split by a blank).
std::string cleanComment(std::string_view text);

}  // namespace duzadezi::tree
