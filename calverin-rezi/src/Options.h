#pragma once
// The words after the command word: files, valued options and flags.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calverin::rezi {

struct Options {
  std::vector<std::string> files;
  std::map<std::string, std::string> values;
  std::set<std::string> flags;

  static const std::set<std::string> valued;

  explicit Options(const std::vector<std::string>& arguments);

  bool has(const std::string& name) const { return flags.count(name) > 0 || values.count(name) > 0; }
  bool flag(const std::string& name) const { return flags.count(name) > 0; }
  std::optional<std::string> value(const std::string& name) const;
};

}  // namespace calverin::rezi
