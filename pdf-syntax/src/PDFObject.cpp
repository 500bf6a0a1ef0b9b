#include "calverin/pdfsyntax/PDFObject.h"

#include <cstring>

namespace calverin::pdf {

std::size_t hashBytes(ByteSpan bytes) noexcept {
  // FNV-1a: names are short and hashing must not depend on content sizes.
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return static_cast<std::size_t>(h);
}

PDFObject PDFObject::array(Array items) {
  return PDFObject(Storage(std::in_place_index<6>, std::make_shared<const Array>(std::move(items))));
}

PDFObject PDFObject::dict(PDFDict d) {
  return PDFObject(Storage(std::in_place_index<7>, std::make_shared<const PDFDict>(std::move(d))));
}

Kind PDFObject::kind() const noexcept {
  switch (storage_.index()) {
    case 1:
      return Kind::boolean;
    case 2:
      return Kind::integer;
    case 3:
      return Kind::real;
    case 4:
      return Kind::name;
    case 5:
      return Kind::string;
    case 6:
      return Kind::array;
    case 7:
      return Kind::dict;
    case 8:
      return Kind::ref;
    default:
      return Kind::null;
  }
}

std::optional<bool> PDFObject::asBool() const noexcept {
  if (auto p = std::get_if<1>(&storage_)) return *p;
  return std::nullopt;
}

std::optional<std::int64_t> PDFObject::asInt() const noexcept {
  if (auto p = std::get_if<2>(&storage_)) return *p;
  return std::nullopt;
}

std::optional<double> PDFObject::asNumber() const noexcept {
  if (auto p = std::get_if<2>(&storage_)) return static_cast<double>(*p);
  if (auto p = std::get_if<3>(&storage_)) return p->value;
  return std::nullopt;
}

const PDFObject::Array* PDFObject::asArray() const noexcept {
  if (auto p = std::get_if<6>(&storage_)) return p->get();
  return nullptr;
}

const PDFDict* PDFObject::asDict() const noexcept {
  if (auto p = std::get_if<7>(&storage_)) return p->get();
  return nullptr;
}

std::optional<ObjRef> PDFObject::asRef() const noexcept {
  if (auto p = std::get_if<8>(&storage_)) return *p;
  return std::nullopt;
}

bool PDFObject::isName(std::string_view text) const noexcept {
  auto n = asName();
  return n && n->view() == text;
}

bool operator==(const PDFObject& a, const PDFObject& b) noexcept {
  if (a.storage_.index() != b.storage_.index()) return false;
  switch (a.storage_.index()) {
    case 6: {
      const auto& x = *std::get<6>(a.storage_);
      const auto& y = *std::get<6>(b.storage_);
      return &x == &y || x == y;
    }
    case 7: {
      const auto& x = *std::get<7>(a.storage_);
      const auto& y = *std::get<7>(b.storage_);
      return &x == &y || x == y;
    }
    default:
      return a.storage_ == b.storage_;
  }
}

PDFDict::PDFDict(std::vector<Entry> pairs) {
  entries_.reserve(pairs.size());
  for (auto& [name, value] : pairs) {
    auto found = index_.find(name);
    if (found != index_.end()) {
      entries_[found->second].second = std::move(value);
      ++duplicateKeys_;  // unsigned: wraps by design
      continue;
    }
    index_.emplace(name, entries_.size());
    entries_.emplace_back(std::move(name), std::move(value));
  }
}

const PDFObject* PDFDict::value(const PDFName& key) const noexcept {
  auto found = index_.find(key);
  return found == index_.end() ? nullptr : &entries_[found->second].second;
}

const PDFObject* PDFDict::value(std::string_view key) const { return value(PDFName(key)); }

std::optional<std::size_t> PDFDict::position(const PDFName& key) const noexcept {
  auto found = index_.find(key);
  if (found == index_.end()) return std::nullopt;
  return found->second;
}

std::vector<PDFName> PDFDict::keys() const {
  std::vector<PDFName> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

void PDFDict::setValue(std::optional<PDFObject> value, const PDFName& key) {
  auto found = index_.find(key);
  if (found != index_.end()) {
    if (value) {
      entries_[found->second].second = std::move(*value);
      return;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(found->second));
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
    return;
  }
  if (!value) return;
  index_.emplace(key, entries_.size());
  entries_.emplace_back(key, std::move(*value));
}

PDFDict PDFDict::droppingNulls() const {
  std::vector<Entry> kept;
  kept.reserve(entries_.size());
  for (const auto& e : entries_) {
    if (!e.second.isNull()) kept.push_back(e);
  }
  return PDFDict(std::move(kept));
}

}  // namespace calverin::pdf
