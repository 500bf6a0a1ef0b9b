/*
 * Maps each author to a numbered neutral name, in order of first appearance; " Ada " and "ADA"
 * become one key and so share "Author 1".
 */
#include "duzadezi/Formats/OOXML/Links.h"
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Model/Whitespace.h"

namespace duzadezi {

std::string AuthorNames::name(std::string_view author) {
  std::string key = ooxml::lowercased(trimWhitespaceAndNewlines(author));
  auto it = names_.find(key);
  if (it != names_.end()) return it->second;
  std::string neutral = "Author " + std::to_string(names_.size() + 1);
  names_.emplace(std::move(key), neutral);
  return neutral;
}

}  // namespace duzadezi
