/*
 * Cuts a text's words into overlapping windows that fit a cost budget, and joins entity lists in
 * which windows may have found the same range twice. Both work on plain indices and scores and
 * keep no state between calls. Windows come out in text order, and a word too costly for any
 * window is reported as unread instead.
 */
#include <calverin/detect/TextModel/Windows.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>

namespace calverin::detect::Windows {

Split split(const std::vector<int>& costs, int budget, int maxWords, int overlap) {
  if (maxWords < 1) throw std::invalid_argument("a window holds at least one word");
  Split out;
  const int n = static_cast<int>(costs.size());
  int i = 0;
  while (i < n) {
    if (costs[static_cast<size_t>(i)] > budget) {
      out.unread.push_back(i);
      ++i;
      continue;
    }
    long long sum = 0;
    int end = i;
    while (end < n && end - i < maxWords && sum + costs[static_cast<size_t>(end)] <= budget) {
      sum += costs[static_cast<size_t>(end)];
      ++end;
    }
    out.windows.push_back(TextRange{i, end});
    // Leaving here also keeps costs[end] below from reading past the last word.
    if (end >= n) break;
    const int next = costs[static_cast<size_t>(end)];
    int j = 0;
    if (next <= budget && overlap >= 1) {
      long long taken = 0;
      const int length = end - i;
      while (j < overlap) {
        const int candidate = costs[static_cast<size_t>(end - 1 - j)];
        // At most length - 1 words are repeated, so i moves forward and the loop ends.
        if (!(j + 1 < length)) break;
        if (taken + candidate > budget / 2) break;
        // The repeated words must leave room for the next one, or the new window would add
        // nothing. Costs 4, 4, 2, 3 with budget 10 and overlap 2 give [0,3) and [2,4): repeating
        // the second 4 as well would take 6, over half the budget.
        if (taken + candidate + next > budget) break;
        taken += candidate;
        ++j;
      }
    }
    i = end - j;
  }
  return out;
}

std::vector<GLiNER::Entity> merge(const std::vector<GLiNER::Entity>& entities) {
  std::vector<GLiNER::Entity> kept;
  std::map<std::tuple<int, int32_t, int32_t>, size_t> index;
  for (const auto& e : entities) {
    const auto key = std::make_tuple(static_cast<int>(e.label), e.range.lower, e.range.upper);
    const auto it = index.find(key);
    // On equal scores the first one stays; the same range under another label is a separate
    // entity.
    if (it == index.end()) {
      index.emplace(key, kept.size());
      kept.push_back(e);
    } else if (e.score > kept[it->second].score) {
      kept[it->second] = e;
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const GLiNER::Entity& a, const GLiNER::Entity& b) {
    if (a.range.lower != b.range.lower) return a.range.lower < b.range.lower;
    if (a.range.upper != b.range.upper) return a.range.upper < b.range.upper;
    return GLiNER::rawValue(a.label) < GLiNER::rawValue(b.label);
  });
  return kept;
}

}  // namespace calverin::detect::Windows
