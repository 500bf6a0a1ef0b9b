#pragma once
// The verifier's reading of an Office package: the texts of its parts, and
// which removed values are still among them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <optional>
#include <utility>

#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Package/XMLParts.h"
#include "duzadezi/XML/PartTrees.h"
#include "duzadezi/XML/XMLNode.h"

namespace duzadezi::ResidualScan {

// One text of a part in which removed values are looked for, lowercased.
struct Reading {
  std::string part;
  std::string text;
  bool raw = false;  // a decoding of the part's bytes, not one text of its parsed XML
  bool operator==(const Reading&) const = default;
};

// Attributes a reading leaves out.
using SkipRule = std::function<bool(const XMLElement& element, const XMLAttribute& attribute)>;

// The readings of every part, in package order. Parts that parse safely as XML
// give their texts, attribute values and joined texts; all other parts, and XML
// that is refused, give decodings of their bytes. Never fails. With `trees`,
// parts are parsed there, shared with other passes.
std::vector<Reading> readings(const OfficePackage& package, bool forMapping, const SkipRule& skipping = {},
                              PartTrees* trees = nullptr);

// The readings reduced to (part, text).
std::vector<std::pair<std::string, std::string>> values(const OfficePackage& package, bool forMapping,
                                                        const SkipRule& skipping = {});

// Texts, comments, processing instructions and attribute values of a node and
// everything under it, depth first in document order (not lowercased).
std::vector<std::string> textAndAttributes(const XMLNode& node, const SkipRule& skipping = {});

// Whether an attribute names a font, a style family, a content type or a
// relationship type rather than holding a value.
bool isVocabulary(const XMLElement& element, const XMLAttribute& attribute);

// Lowercase with the full Unicode mapping, no locale tailoring.
std::string lowercased(const std::string& text);

// A trie over the UTF-8 bytes of the searchable values: one pass per text
// counts all of them.
class NeedleCounter {
public:
  explicit NeedleCounter(const std::vector<std::string>& values);
  // Calls `found` once per counted occurrence: any position, leftmost first,
  // never overlapping another occurrence of the same value. `text` is lowercased.
  void scan(const std::string& text, const std::function<void(int)>& found) const;

  // The same count over one text handed over in pieces: between pieces only
  // the bytes a value could still begin in are kept, so a value that spans
  // pieces is counted as it would be in the joined text.
  class Stream {
  public:
    Stream(const NeedleCounter& counter, std::function<void(int)> found);
    void add(std::string_view piece);
    // Counts what begins in the bytes still kept; call once, after the last piece.
    void finish();

  private:
    const NeedleCounter& counter_;
    std::function<void(int)> found_;
    std::string pending_;     // the bytes from the first position not yet counted
    std::size_t offset_ = 0;  // where pending_ begins in the joined text
    std::unordered_map<std::int32_t, std::size_t> lastEnd_;
  };

private:
  struct Node {
    std::vector<std::pair<std::uint8_t, std::int32_t>> next;  // sorted by byte
    std::int32_t needle = -1;
  };
  std::int32_t child(std::int32_t node, std::uint8_t byte) const;
  // Counts the values that begin before `end` in `text`, which begins at
  // `offset` of the whole; `lastEnd` holds where each value was last counted.
  void count(std::string_view text, std::size_t end, std::size_t offset,
             std::unordered_map<std::int32_t, std::size_t>& lastEnd, const std::function<void(int)>& found) const;
  std::vector<Node> nodes_;
  std::size_t longest_ = 0;         // bytes of the longest value
  std::array<bool, 256> starts_{};  // bytes some value begins with
};

// Per part, per key, how often the body reported the key; a part read both as
// text and raw counts the larger of the two, never their sum.
template <typename Key>
std::map<std::string, std::map<Key, long>> tally(
    const std::vector<Reading>& readings,
    const std::function<void(const Reading&, const std::function<void(const Key&)>&)>& body) {
  std::map<std::string, std::map<Key, long>> text, raw;
  for (const Reading& reading : readings) {
    auto& counts = (reading.raw ? raw : text)[reading.part];
    body(reading, [&counts](const Key& key) { ++counts[key]; });
  }
  for (auto& [part, counts] : raw) {
    auto& merged = text[part];
    for (auto& [key, count] : counts) merged[key] = std::max(merged[key], count);
  }
  return text;
}

struct Outcome {
  std::vector<std::string> residues;  // "<group> in <part>"
  long searched = 0;
  long skipped = 0;
  bool operator==(const Outcome&) const = default;
};

struct Visible {
  std::string expected;  // the source's visible text after the chosen resolution
  std::string actual;    // the output's visible text
};

// A visible text handed over line by line, in order: the text is the lines
// joined by line ends, never built whole.
using Lines = std::function<void(const std::function<void(const std::string& line)>& each)>;
struct VisibleLines {
  Lines expected;
  Lines actual;
};

// The text an output keeps on purpose, part by part: what its reader sees,
// what its charts draw, the names of its styles and fonts, its settings.
// Handed to `each(part, text)` when asked for.
using KeptText = std::function<void(const std::function<void(const std::string& part, const std::string& text)>& each)>;

// Which removed values are left in the output beyond what the clean allows.
// A value left beyond that only in text the output keeps on purpose (`kept`,
// asked for only then) is counted as too common to search instead.
Outcome run(const std::map<std::string, std::vector<std::string>>& needles, const OfficePackage& source,
            const OfficePackage& output, const std::optional<Visible>& visible = std::nullopt,
            const std::optional<std::map<std::string, std::vector<std::string>>>& ruleParts = std::nullopt,
            PartTrees* trees = nullptr, const KeptText& kept = {});
// The same, with the visible texts asked for only once both packages are read
// (the output first, then the source), so that a caller can make them from
// the trees those readings leave, and read line by line.
Outcome run(const std::map<std::string, std::vector<std::string>>& needles, const OfficePackage& source,
            const OfficePackage& output, const std::function<VisibleLines()>& visible,
            const std::optional<std::map<std::string, std::vector<std::string>>>& ruleParts = std::nullopt,
            PartTrees* trees = nullptr, const KeptText& kept = {});

}  // namespace duzadezi::ResidualScan
