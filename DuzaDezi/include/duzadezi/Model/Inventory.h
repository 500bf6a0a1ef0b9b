#pragma once

#include "duzadezi/Model/Choice.h"
#include "duzadezi/Model/Coverage.h"
#include "duzadezi/Model/Finding.h"
#include "duzadezi/Model/DocumentFormat.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

// The result of inspecting one Office file.
struct Inventory {
  DocumentFormat format = DocumentFormat::docx;
  bool macroEnabled = false;
  std::vector<Finding> findings;
  std::vector<Choice> required;
  Coverage coverage;
  // Evidence per key ("W-4" or a qualified key such as "W-4/deleted"); a
  // sorted map keeps reports stable from run to run.
  std::map<std::string, std::vector<std::string>> evidence;

  // Records count occurrences of a finding in one part; a count below 1
  // records nothing. Evidence is trimmed and empty texts dropped.
  void add(std::string_view id, std::string_view title, Risk risk, std::int64_t count, std::string_view part,
           const std::vector<std::string>& evidenceTexts = {});
  void require(Choice choice);
  std::int64_t count(std::string_view id) const;
  const Finding* finding(std::string_view id) const;
};

}  // namespace duzadezi
