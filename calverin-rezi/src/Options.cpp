/*
 * Sorts words in one pass, with the valued set deciding whether an option takes the word after it.
 */
#include "Options.h"

namespace calverin::rezi {

// An option that takes a value must be listed here; otherwise it is stored as a flag and its value
// ends up among the files.
const std::set<std::string> Options::valued{"out",          "suffix",    "tracked-changes", "hidden-sheets",
                                            "hidden-cells", "invisible", "project",         "terms"};

Options::Options(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    if (word.rfind("--", 0) == 0) {
      std::string name = word.substr(2);
      // The next word is the value whatever it looks like, even "--json".
      if (valued.count(name) > 0 && i + 1 < arguments.size()) {
        // A repeated option keeps its last value. "--out a --out b" gives b.
        values[name] = arguments[i + 1];
        ++i;
      } else {
        flags.insert(std::move(name));
      }
    } else {
      files.push_back(word);
    }
  }
}

std::optional<std::string> Options::value(const std::string& name) const {
  auto it = values.find(name);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

}  // namespace calverin::rezi
