/*
 * Collects findings during an inspection, merging repeated reports by id, and keeps the evidence
 * texts and the choices the user must make alongside them.
 */
#include "duzadezi/Model/Inventory.h"

#include "duzadezi/Model/Whitespace.h"

#include <algorithm>

namespace duzadezi {

// For a known id, only the count and the list of parts change; the title and risk of the first
// report stand. Adding 2 and then 3 from the same part gives a count of 5 and one part.
void Inventory::add(std::string_view id, std::string_view title, Risk risk, std::int64_t count, std::string_view part,
                    const std::vector<std::string>& evidenceTexts) {
  // Returns before evidence is stored, so a zero count leaves no trace.
  if (count < 1) return;
  auto it = std::find_if(findings.begin(), findings.end(), [&](const Finding& f) { return f.id == id; });
  if (it != findings.end()) {
    it->count += count;
    if (std::find(it->parts.begin(), it->parts.end(), part) == it->parts.end()) it->parts.emplace_back(part);
  } else {
    findings.push_back(Finding{std::string(id), std::string(title), risk, count, {std::string(part)}});
  }
  std::vector<std::string> kept;
  for (const auto& text : evidenceTexts) {
    auto trimmed = trimWhitespaceAndNewlines(text);
    if (!trimmed.empty()) kept.push_back(std::move(trimmed));
  }
  // Avoids creating an empty evidence entry for the id.
  if (kept.empty()) return;
  auto& list = evidence[std::string(id)];
  list.insert(list.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
}

void Inventory::require(Choice choice) {
  if (std::find(required.begin(), required.end(), choice) == required.end()) required.push_back(choice);
}

std::int64_t Inventory::count(std::string_view id) const {
  const Finding* f = finding(id);
  return f ? f->count : 0;
}

// The pointer refers into findings, so do not hold it across a later add.
const Finding* Inventory::finding(std::string_view id) const {
  for (const auto& f : findings)
    if (f.id == id) return &f;
  return nullptr;
}

}  // namespace duzadezi
