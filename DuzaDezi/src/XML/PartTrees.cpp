#include "duzadezi/XML/PartTrees.h"

#include <algorithm>

#include "duzadezi/XML/SafeXML.h"

namespace duzadezi {

template <typename F>
void PartTrees::matching(ByteView bytes, const std::string& name, F&& each) const {
  const auto it = entries_.find(name);
  if (it == entries_.end()) return;
  for (const Entry& entry : it->second) {
    // The same buffer, or other bytes equal to it: a comparison costs far
    // less than a parse.
    if (entry.size != bytes.size()) continue;
    if (entry.data != bytes.data() && !std::equal(bytes.begin(), bytes.end(), entry.data)) continue;
    if (each(entry)) return;
  }
}

std::optional<XMLDocument> PartTrees::held(ByteView bytes, const std::string& name) const {
  std::optional<XMLDocument> tree;
  matching(bytes, name, [&](const Entry& entry) {
    if (entry.refusal) std::rethrow_exception(entry.refusal);
    tree = entry.tree;
    return tree.has_value();
  });
  return tree;
}

bool PartTrees::accepted(ByteView bytes, const std::string& name) const {
  bool found = false;
  matching(bytes, name, [&](const Entry& entry) { return found = !entry.refusal; });
  return found;
}

XMLDocument PartTrees::parse(ByteView bytes, const std::string& name, std::stop_token stop) {
  if (std::optional<XMLDocument> tree = held(bytes, name)) return std::move(*tree);
  const bool large = bytes.size() > budget_ / 4;
  // The large tree kept goes before another is parsed: two are never held here.
  if (large) dropLarge();
  ++parses_;
  std::optional<XMLDocument> parsed;
  auto& versions = entries_[name];
  try {
    parsed.emplace(SafeXML::parse(bytes, name, stop.stop_possible() ? stop : stop_));
  } catch (const SafeXML::Failure&) {
    versions.push_back(Entry{bytes.data(), bytes.size(), std::nullopt, std::current_exception(), large});
    throw;
  }
  XMLDocument tree = std::move(*parsed);
  // The record of this buffer, left when its tree was let go, takes the tree.
  auto entry = std::find_if(versions.begin(), versions.end(), [&](const Entry& e) {
    return e.data == bytes.data() && e.size == bytes.size() && !e.refusal;
  });
  if (entry == versions.end())
    entry = versions.insert(versions.end(), Entry{bytes.data(), bytes.size(), std::nullopt, nullptr, large});
  // A part of more than a quarter of the budget is not kept: a tree is many
  // times its bytes, and each pass over such a part holds its own while it reads.
  if (large) {
    if (keepLarge_) entry->tree = tree;
    return tree;
  }
  entry->tree = tree;
  // Older trees go first once the parts they hold pass the budget; a caller
  // still holding one keeps it alive.
  shrinkTo(budget_ > bytes.size() ? budget_ - bytes.size() : 0);
  held_ += bytes.size();
  order_.emplace_back(name, bytes.data());
  return tree;
}

void PartTrees::shrinkTo(std::size_t bytes) noexcept {
  while (held_ > bytes && !order_.empty()) {
    const auto [name, data] = order_.front();
    order_.pop_front();
    if (auto it = entries_.find(name); it != entries_.end())
      for (Entry& entry : it->second) {
        if (entry.data != data || !entry.tree || entry.large) continue;
        held_ -= entry.size;
        entry.tree.reset();
      }
  }
}

void PartTrees::keepLatestLarge(bool keep) noexcept {
  keepLarge_ = keep;
  if (!keep) dropLarge();
}

void PartTrees::dropLarge() noexcept {
  for (auto& [name, versions] : entries_)
    for (Entry& entry : versions)
      if (entry.large) entry.tree.reset();
}

std::optional<XMLDocument> PartTrees::takeLarge(ByteView bytes, const std::string& name) {
  const auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  for (auto entry = it->second.begin(); entry != it->second.end(); ++entry) {
    if (!entry->large || !entry->tree || entry->size != bytes.size()) continue;
    if (entry->data != bytes.data() && !std::equal(bytes.begin(), bytes.end(), entry->data)) continue;
    // A tree someone is still reading must not change under them.
    if (!entry->tree->soleHolder()) return std::nullopt;
    XMLDocument tree = std::move(*entry->tree);
    entry->tree.reset();
    return tree;
  }
  return std::nullopt;
}

void PartTrees::forget(ByteView bytes) noexcept {
  for (auto& [name, versions] : entries_)
    std::erase_if(versions, [&](const Entry& entry) {
      if (entry.data != bytes.data() || entry.size != bytes.size()) return false;
      if (entry.tree && !entry.large) held_ -= entry.size;
      return true;
    });
  std::erase_if(order_, [&](const auto& held) { return held.second == bytes.data(); });
}

XMLDocument parseWith(PartTrees* trees, std::span<const std::uint8_t> bytes, const std::string& name,
                      std::stop_token stop) {
  if (trees != nullptr) return trees->parse(bytes, name, std::move(stop));
  return SafeXML::parse(bytes, name, std::move(stop));
}

}  // namespace duzadezi
