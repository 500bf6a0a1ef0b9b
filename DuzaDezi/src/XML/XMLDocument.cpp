#include "duzadezi/XML/XMLDocument.h"

#include <limits>
#include <new>

#include "TreeInternals.h"

namespace duzadezi {

namespace tree {

namespace {

constexpr std::size_t firstBlock = 256;

}  // namespace

Store::Store() {
  strings_.emplace_back();
  stringIds_.emplace(std::string_view(strings_.back()), 0);
  // Held from the start, so that looking up the xml prefix never adds to a
  // tree that several readers share.
  intern("xml");
  make(Kind::unused);    // nil
  make(Kind::document);  // the document node
}

Store::~Store() = default;

Index Store::make(Kind kind) {
  if (count_ == std::numeric_limits<Index>::max()) throw std::bad_alloc();
  const std::uint64_t v = static_cast<std::uint64_t>(count_) + firstChunk;
  const int chunk = 63 - __builtin_clzll(v) - firstChunkBits;
  auto& slot = chunks_[static_cast<std::size_t>(chunk)];
  // A chunk is allocated when its first record is made, and left unwritten
  // beyond the records in use.
  if (!slot) slot.reset(new Node[firstChunk << chunk]);
  const Index i = count_++;
  Node& n = at(i);
  std::memset(&n, 0, sizeof n);
  n.kind = kind;
  return i;
}

Chars Store::store(std::string_view text) {
  Chars c{};
  if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
  c.size = static_cast<std::uint32_t>(text.size());
  if (text.size() <= sizeof c.bytes) {
    if (!text.empty()) std::memcpy(c.bytes, text.data(), text.size());
    return c;
  }
  if (blocks_.empty() || blockSize_ - blockUsed_ < text.size()) {
    // Blocks double in size, so a large part takes few; a text larger than
    // the next block gets one of its own size.
    std::size_t size = blocks_.empty() ? firstBlock : blockSize_ * 2;
    if (size < text.size()) size = text.size();
    if (size > std::numeric_limits<std::uint32_t>::max()) size = text.size();
    if (blocks_.size() >= std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();
    blocks_.emplace_back(new char[size]);
    blockSize_ = size;
    blockUsed_ = 0;
  }
  const auto block = static_cast<std::uint32_t>(blocks_.size() - 1);
  const auto offset = static_cast<std::uint32_t>(blockUsed_);
  std::memcpy(blocks_.back().get() + blockUsed_, text.data(), text.size());
  blockUsed_ += text.size();
  std::memcpy(c.bytes, &block, 4);
  std::memcpy(c.bytes + 4, &offset, 4);
  return c;
}

std::uint32_t Store::intern(std::string_view s) {
  auto it = stringIds_.find(s);
  if (it != stringIds_.end()) return it->second;
  if (strings_.size() >= noNamespace) throw std::bad_alloc();
  const auto id = static_cast<std::uint32_t>(strings_.size());
  strings_.emplace_back(s);
  stringIds_.emplace(std::string_view(strings_.back()), id);
  return id;
}

Index Store::name(const Name& n) {
  auto it = nameIds_.find(n);
  if (it != nameIds_.end()) return it->second;
  if (names_.size() >= std::numeric_limits<Index>::max()) throw std::bad_alloc();
  const auto id = static_cast<Index>(names_.size());
  names_.push_back(n);
  nameIds_.emplace(n, id);
  return id;
}

Index Store::name(std::string_view prefix, std::string_view local, std::uint32_t uri) {
  return name(Name{intern(prefix), intern(local), uri});
}

}  // namespace tree

std::optional<XMLElement> XMLDocument::rootElement() const {
  tree::Store& s = *impl_;
  for (tree::Index c = s.at(tree::documentIndex).element.first; c != tree::nil; c = s.at(c).next)
    if (s.kind(c) == tree::Kind::element) return XMLElement(&s, c);
  return std::nullopt;
}

XMLNode XMLDocument::node() const { return XMLNode(impl_.get(), tree::documentIndex); }

std::vector<XMLNode> XMLDocument::children() const { return node().children(); }

bool XMLDocument::hadDeclaration() const noexcept { return impl_->hadDeclaration; }

}  // namespace duzadezi
