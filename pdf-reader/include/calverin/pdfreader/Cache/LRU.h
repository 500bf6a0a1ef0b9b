/*
 * Keeps values by key in one hash map and their order of use in a second, from a rising tick to
 * the key. An insert or a hit takes a fresh tick, so the lowest live tick marks the entry to drop
 * next. The two maps and the running total must change together, or eviction would look up an
 * entry that is gone.
 */
#pragma once
// A least-recently-used map bounded by the sum of its entries' costs.
// Not thread-safe by itself: the engine caches keep each one behind its own lock.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

namespace calverin::pdfreader {

template <class Key, class Value, class Hash = std::hash<Key>>
class LRU {
public:
  explicit LRU(std::int64_t budget) : standardBudget_(budget), budget_(budget) {}

  std::int64_t standardBudget() const { return standardBudget_; }
  std::int64_t budget() const { return budget_; }
  std::int64_t total() const { return total_; }
  std::size_t size() const { return entries_.size(); }
  bool contains(const Key& key) const { return entries_.count(key) != 0; }

  // A hit becomes the most recently used entry.
  std::optional<Value> value(const Key& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // The old tick is left as a gap and not reused; evict steps over it.
    order_.erase(it->second.tick);
    it->second.tick = next_;
    order_.emplace(next_, key);
    ++next_;
    return it->second.value;
  }

  void insert(Value value, std::int64_t cost, const Key& key) {
    // The old entry goes even when the new value is then refused for costing more than the whole
    // budget, so a stale value can't be served.
    remove(key);
    if (cost > budget_) return;
    evict(cost);
    entries_.emplace(key, Entry{std::move(value), cost, next_});
    order_.emplace(next_, key);
    ++next_;
    total_ += cost;
  }

  // Removes least recently used entries until `incoming` more fits the budget.
  void evict(std::int64_t incoming) {
    // With a budget of 100, a total of 90 and 30 incoming, the target is 70.
    const std::int64_t target = budget_ - incoming;
    while (total_ > target && oldest_ < next_) {
      auto it = order_.find(oldest_);
      if (it != order_.end()) {
        auto entry = entries_.find(it->second);
        total_ -= entry->second.cost;
        entries_.erase(entry);
        order_.erase(it);
      }
      ++oldest_;
    }
  }

  template <class Predicate>
  void removeIf(Predicate matches) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (matches(it->first)) {
        order_.erase(it->second.tick);
        total_ -= it->second.cost;
        it = entries_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void setBudget(std::int64_t bytes) {
    // With a constructor budget of 100, 500 becomes 100 and -5 becomes 0.
    budget_ = std::clamp<std::int64_t>(bytes, 0, standardBudget_);
    evict(0);
  }

  void empty() {
    entries_.clear();
    order_.clear();
    // Ticks keep rising after a clear, so the cursor jumps past the dead ones.
    oldest_ = next_;
    total_ = 0;
  }

private:
  struct Entry {
    Value value;
    std::int64_t cost;
    std::uint64_t tick;
  };

  void remove(const Key& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    order_.erase(it->second.tick);
    total_ -= it->second.cost;
    entries_.erase(it);
  }

  std::int64_t standardBudget_;
  std::int64_t budget_;
  std::unordered_map<Key, Entry, Hash> entries_;
  std::unordered_map<std::uint64_t, Key> order_;
  std::uint64_t next_ = 0;
  std::uint64_t oldest_ = 0;
  std::int64_t total_ = 0;
};

}  // namespace calverin::pdfreader
