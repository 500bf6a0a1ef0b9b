#include "duzadezi/XML/PartTrees.h"

#include <algorithm>

#include "duzadezi/XML/SafeXML.h"

namespace duzadezi {

std::optional<XMLDocument> PartTrees::held(ByteView bytes, const std::string& name) const {
  const auto it = entries_.find(name);
  if (it == entries_.end()) return std::nullopt;
  for (const Entry& entry : it->second) {
    // The same buffer, or other bytes equal to it: a comparison costs far
    // less than a parse.
    if (entry.size != bytes.size()) continue;
    if (entry.data != bytes.data() && !std::equal(bytes.begin(), bytes.end(), entry.data)) continue;
    if (entry.refusal) std::rethrow_exception(entry.refusal);
    return *entry.tree;
  }
  return std::nullopt;
}

XMLDocument PartTrees::parse(ByteView bytes, const std::string& name, std::stop_token stop) {
  if (std::optional<XMLDocument> tree = held(bytes, name)) return std::move(*tree);
  const bool large = bytes.size() > budget_ / 4;
  // The large tree kept goes before another is parsed: two are never held here.
  if (large) dropLarge();
  Entry entry{bytes.data(), bytes.size(), std::nullopt, nullptr, large};
  ++parses_;
  try {
    entry.tree = SafeXML::parse(bytes, name, stop);
  } catch (const SafeXML::Failure&) {
    entry.refusal = std::current_exception();
    entries_[name].push_back(std::move(entry));
    throw;
  }
  XMLDocument tree = *entry.tree;
  // A part of more than a quarter of the budget is not kept: a tree is many
  // times its bytes, and each pass over such a part holds its own while it reads.
  if (large) {
    if (keepLarge_) entries_[name].push_back(std::move(entry));
    return tree;
  }
  // Older trees go first once the parts they hold pass the budget; a caller
  // still holding one keeps it alive.
  shrinkTo(budget_ > bytes.size() ? budget_ - bytes.size() : 0);
  held_ += bytes.size();
  order_.emplace_back(name, bytes.data());
  entries_[name].push_back(std::move(entry));
  return tree;
}

void PartTrees::shrinkTo(std::size_t bytes) noexcept {
  while (held_ > bytes && !order_.empty()) {
    const auto [name, data] = order_.front();
    order_.pop_front();
    if (auto it = entries_.find(name); it != entries_.end())
      std::erase_if(it->second, [&](const Entry& entry) {
        if (entry.data != data || !entry.tree || entry.large) return false;
        held_ -= entry.size;
        return true;
      });
  }
}

void PartTrees::keepLatestLarge(bool keep) noexcept {
  keepLarge_ = keep;
  if (!keep) dropLarge();
}

void PartTrees::dropLarge() noexcept {
  for (auto& [name, versions] : entries_)
    std::erase_if(versions, [](const Entry& entry) { return entry.large && entry.tree; });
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
    it->second.erase(entry);
    return tree;
  }
  return std::nullopt;
}

void PartTrees::forget(const std::vector<std::uint8_t>& bytes) noexcept {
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
