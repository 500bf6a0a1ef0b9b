#pragma once
// Finding a mapping's values in text and writing something else in their
// place. One rewriter interface serves both directions: the Replacer puts
// placeholders in, the restorer's rewriter puts real values back, and every
// package rewriter is written once over TextRewriter.
//
// Positions are UTF-16 code units of the searched text (icu::UnicodeString),
// as the regular-expression engine counts them.

#include "duzadezi/XML/XMLNode.h"

#include <unicode/unistr.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace duzadezi {

class Mapping;

// Failures of pseudonymising whose description is the message shown to the
// person. Declared here because building a Replacer is what raises it; the
// package pseudonymiser shares this one type.
namespace Pseudonymizer {
class Failure : public std::exception {
public:
  enum class Case { mappingTooLarge };

  explicit Failure(Case kind) noexcept : kind_(kind) {}
  Case kind() const noexcept { return kind_; }
  std::string description() const;
  const char* what() const noexcept override;
  friend bool operator==(const Failure& a, const Failure& b) noexcept { return a.kind_ == b.kind_; }

private:
  Case kind_;
};
}  // namespace Pseudonymizer

// A half-open range of UTF-16 code units.
struct TextRange {
  std::int32_t location = 0;
  std::int32_t length = 0;
  std::int32_t end() const noexcept { return location + length; }
  bool operator==(const TextRange&) const = default;
};

// One place to rewrite: a range of the searched text and what goes there (the
// placeholder when pseudonymising, the real value when restoring). UTF-8.
struct TextMatch {
  TextRange range;
  std::string placeholder;
  bool operator==(const TextMatch&) const = default;
};

// A rewritten text and the number of replacements made in it.
struct Rewritten {
  std::string text;
  std::size_t count = 0;
  bool operator==(const Rewritten&) const = default;
};
struct Rewritten16 {
  icu::UnicodeString text;
  std::size_t count = 0;
  bool operator==(const Rewritten16&) const = default;
};

class TextRewriter {
public:
  virtual ~TextRewriter() = default;

  // The places to replace in `text`, in increasing order, never overlapping.
  virtual std::vector<TextMatch> matches(const icu::UnicodeString& text) const = 0;

  // The text with every match replaced (from the last to the first) and the
  // number of matches; the text unchanged and 0 without a match. Never fails.
  Rewritten replace(std::string_view utf8) const;
  Rewritten16 replace(const icu::UnicodeString& text) const;

  // Rewrites one paragraph's text-bearing nodes in place: `across` holds its
  // text nodes (or text elements such as w:t) and space elements
  // (Whitespace::isSpace) in document order. A value running across several
  // nodes is replaced as one: the replacement lands in the node where the
  // value begins, the rest of the value is cut out of the following nodes,
  // and space elements consumed by a match are detached (Word page and
  // column breaks stay). Nodes without a change are not touched. Returns the
  // number of matches.
  std::size_t replace(const std::vector<XMLNode>& across) const;

protected:
  TextRewriter() = default;
  TextRewriter(const TextRewriter&) = default;
  TextRewriter& operator=(const TextRewriter&) = default;
};

// Folding rules deciding when a piece of text counts as a spelling.
namespace Fold {

// Each run of TAB, LF, CR and SPACE becomes one SPACE; nothing is trimmed.
icu::UnicodeString collapsingWhitespace(const icu::UnicodeString& text);
// Whether any scalar is of a script written without spaces between words
// (Thai, Lao, Myanmar, Khmer, CJK, kana, Hangul, ...).
bool isUnspaced(const icu::UnicodeString& text);
bool isUnspaced(UChar32 scalar) noexcept;
// The search key of a spelling: NFKC, full case folding, NFKC, collapsed
// white space. Width variants, ligatures and no-break spaces fall together
// with their plain forms; diacritics stay.
icu::UnicodeString key(const icu::UnicodeString& spelling);

// A folded copy of a text with the way back to the text it came from.
struct Mapped {
  struct Origin {
    std::int32_t start = 0;  // UTF-16 offsets into the unfolded text
    std::int32_t end = 0;
    bool operator==(const Origin&) const = default;
  };

  explicit Mapped(const icu::UnicodeString& text);

  icu::UnicodeString text;
  // One entry per UTF-16 unit of `text`: the character it came from. Absent
  // when `text` has the offsets of the unfolded text.
  std::optional<std::vector<Origin>> origins;
};

}  // namespace Fold

// Puts placeholders in place of a mapping's values: every spelling compiled
// into one alternation, longest key first, matched over folded text with a
// letter-or-number boundary on both sides (none for unspaced scripts).
// Immutable after construction; copies share the compiled pattern, and one
// Replacer may search from several threads at once.
class Replacer final : public TextRewriter {
public:
  using Match = TextMatch;

  // Throws Pseudonymizer::Failure(mappingTooLarge) when the pattern cannot
  // be compiled.
  explicit Replacer(const Mapping& mapping);

  std::vector<TextMatch> matches(const icu::UnicodeString& text) const override;

  // Absent when the mapping has no usable spelling.
  bool hasExpression() const noexcept { return expression_ != nullptr; }
  // Folded key (UTF-16) -> placeholder.
  const std::map<icu::UnicodeString, std::string>& lookup() const noexcept { return lookup_; }

private:
  std::shared_ptr<const icu::RegexPattern> expression_;
  std::map<icu::UnicodeString, std::string> lookup_;
};

}  // namespace duzadezi
