#include "calverin/pdfsyntax/PDFObject.h"

#include <algorithm>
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

namespace {
std::string_view nameView(const PDFDict::Entry& e) noexcept { return e.first.view(); }
}  // namespace

PDFDict::PDFDict(std::vector<Entry> pairs) {
  if (pairs.size() <= searchedInOrderUpTo) {
    entries_.reserve(pairs.size());
    for (auto& [name, value] : pairs) {
      if (const auto at = find(name.view())) {
        entries_[*at].second = std::move(value);
        ++duplicateKeys_;  // unsigned: wraps by design
        continue;
      }
      entries_.emplace_back(std::move(name), std::move(value));
    }
    return;
  }
  // Positions ordered by name, equal names in input order: each run of one name keeps its first
  // position and takes its last value.
  std::vector<std::size_t> order(pairs.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return nameView(pairs[a]) < nameView(pairs[b]); });
  std::vector<bool> kept(pairs.size(), false);
  for (std::size_t run = 0; run < order.size();) {
    std::size_t next = run + 1;
    while (next < order.size() && nameView(pairs[order[next]]) == nameView(pairs[order[run]])) ++next;
    const std::size_t first = order[run], last = order[next - 1];
    kept[first] = true;
    if (last != first) pairs[first].second = std::move(pairs[last].second);
    duplicateKeys_ += static_cast<std::uint32_t>(next - run - 1);  // unsigned: wraps by design
    run = next;
  }
  entries_.reserve(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (kept[i]) entries_.push_back(std::move(pairs[i]));
  }
  reindex();
}

void PDFDict::reindex() {
  byName_.clear();
  if (entries_.size() <= searchedInOrderUpTo) return;
  byName_.resize(entries_.size());
  for (std::size_t i = 0; i < byName_.size(); ++i) byName_[i] = i;
  std::sort(byName_.begin(), byName_.end(),
            [&](std::size_t a, std::size_t b) { return nameView(entries_[a]) < nameView(entries_[b]); });
}

std::optional<std::size_t> PDFDict::find(std::string_view key) const noexcept {
  if (byName_.empty()) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (nameView(entries_[i]) == key) return i;
    }
    return std::nullopt;
  }
  const auto at = std::lower_bound(byName_.begin(), byName_.end(), key,
                                   [&](std::size_t p, std::string_view k) { return nameView(entries_[p]) < k; });
  if (at == byName_.end() || nameView(entries_[*at]) != key) return std::nullopt;
  return *at;
}

const PDFObject* PDFDict::value(const PDFName& key) const noexcept { return value(key.view()); }

const PDFObject* PDFDict::value(std::string_view key) const {
  const auto at = find(key);
  return at ? &entries_[*at].second : nullptr;
}

std::optional<std::size_t> PDFDict::position(const PDFName& key) const noexcept { return find(key.view()); }

std::vector<PDFName> PDFDict::keys() const {
  std::vector<PDFName> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.push_back(e.first);
  return out;
}

void PDFDict::setValue(std::optional<PDFObject> value, const PDFName& key) {
  if (const auto at = find(key.view())) {
    if (value) {
      entries_[*at].second = std::move(*value);
      return;
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*at));
    reindex();
    return;
  }
  if (!value) return;
  entries_.emplace_back(key, std::move(*value));
  if (byName_.empty()) {
    reindex();
  } else {
    const std::string_view name = key.view();
    const auto at = std::lower_bound(byName_.begin(), byName_.end(), name,
                                     [&](std::size_t p, std::string_view k) { return nameView(entries_[p]) < k; });
    byName_.insert(at, entries_.size() - 1);
  }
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
