#pragma once
// Whether any value of a mapping still stands in a text or in the parts of a
// package. Every spelling sits in two prefix trees, one per folding form, so
// one walk per start position finds any of them without a regular expression.

#include "duzadezi/Package/OfficePackage.h"

#include <unicode/unistr.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duzadezi {

class Mapping;

class MappingScan {
public:
  struct Node {
    std::map<UChar32, std::int32_t> next;  // scalar -> index of the child in the tree
    // Set when a spelling ends here: whether that spelling holds a scalar
    // of a script written without spaces (then no boundary is tested).
    std::optional<bool> unspaced;
  };
  using Tree = std::vector<Node>;  // index 0 is the root

  static constexpr std::size_t formCount = 2;
  // Form 0: NFC, default lower-casing, collapsed white space.
  // Form 1: the replacer's key (NFKC, case folding, NFKC, collapsed white space).
  static icu::UnicodeString fold(std::size_t form, const icu::UnicodeString& text);

  explicit MappingScan(const Mapping& mapping);

  // True when the mapping has no non-empty spelling: nothing is ever found.
  bool isEmpty() const noexcept { return isEmpty_; }

  // Whether any spelling occurs in the text, with neither neighbour a letter
  // or number (no such test for spellings of unspaced scripts).
  bool found(const icu::UnicodeString& text) const;
  bool found(std::string_view utf8) const;

  // The names of the parts whose texts (as the residual scan reads them for
  // a mapping) hold a spelling, each once, in ascending order.
  std::vector<std::string> parts(const OfficePackage& package) const;

  const std::array<Tree, formCount>& trees() const noexcept { return *roots_; }

private:
  bool found(const Tree& tree, const std::vector<UChar32>& scalars) const;

  std::shared_ptr<const std::array<Tree, formCount>> roots_;
  bool isEmpty_ = true;
};

}  // namespace duzadezi
