#pragma once
// Whether a value of a mapping was replaced only in part: a placeholder stands
// where some of the value's words were, and the value's other words still
// stand right beside it, as in "(PERSON-4) 12, 1234 AB Utrecht" for the
// address "Kerkstraat 12, 1234 AB Utrecht". Such a value is not gone.

#include "duzadezi/Package/OfficePackage.h"

#include <unicode/unistr.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duzadezi {

class Mapping;

class PartialValues {
public:
  explicit PartialValues(const Mapping& mapping);

  // Whether the text holds a placeholder of the mapping with words of one
  // value before or after it that, with the placeholder in place of the
  // value's missing words, spell that value, and at least one of those words
  // holds a letter and is no particle or article ("de", "van der").
  bool found(const icu::UnicodeString& text) const;
  bool found(std::string_view utf8) const;

  // The names of the parts whose texts hold such a value, each once, in
  // ascending order.
  std::vector<std::string> parts(const OfficePackage& package) const;

private:
  std::vector<std::vector<icu::UnicodeString>> values_;  // each value's words, of values with two or more
  // word -> (value, position of the word in it)
  std::map<icu::UnicodeString, std::vector<std::pair<std::size_t, std::size_t>>> where_;
  std::set<icu::UnicodeString> placeholders_;  // folded
};

}  // namespace duzadezi
