/*
 * Answers whether any spelling from a mapping is still present in a text or package. The
 * constructor folds each variant, and each line of it, into one prefix tree per folding form;
 * found folds the text the same way and walks the trees from every start position. Spellings and
 * text must go through the same fold, or equal words would take different paths. After
 * construction the trees are only read.
 */
#include "Pseudonymize/MappingScan.h"

#include "duzadezi/Pseudonymize.h"
#include "Verify/ResidualScan.h"
#include "Pseudonymize/FoldSupport.h"

#include <set>

namespace duzadezi {

namespace fs = FoldSupport;

namespace {

std::vector<UChar32> scalars(const icu::UnicodeString& text) {
  std::vector<UChar32> out;
  out.reserve(static_cast<std::size_t>(text.length()));
  // Steps by whole code points: a surrogate pair is two UTF-16 units but gives one scalar, so the
  // reserved length is an upper bound.
  for (std::int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    out.push_back(c);
    i += U16_LENGTH(c);
  }
  return out;
}

}  // namespace

icu::UnicodeString MappingScan::fold(std::size_t form, const icu::UnicodeString& text) {
  if (form == 0) {
    // ASCII is its own NFC form and lower-cases letter by letter.
    return Fold::collapsingWhitespace(fs::isASCII(text) ? fs::asciiLower(text) : fs::lower(fs::nfc(text)));
  }
  return Fold::key(text);
}

MappingScan::MappingScan(const Mapping& mapping) {
  std::set<std::string> seen;
  std::vector<icu::UnicodeString> spellings;
  for (const Mapping::Entity& entity : mapping.entities) {
    for (const std::string& v : entity.variants) {
      // The set drops only repeated whole values. A line that repeats one does no harm: its key
      // walks the same nodes and sets the same flag.
      if (!v.empty() && seen.insert(v).second) spellings.push_back(fs::utf16(v));
      // Each line of a value over several paragraphs is looked for on its own: a line left
      // behind is the value left readable.
      for (const icu::UnicodeString& line : fs::lineParts(fs::utf16(v))) spellings.push_back(line);
    }
  }
  isEmpty_ = spellings.empty();
  auto trees = std::make_shared<std::array<Tree, formCount>>();
  for (std::size_t form = 0; form < formCount; ++form) {
    Tree& tree = (*trees)[form];
    tree.emplace_back();
    for (const icu::UnicodeString& spelling : spellings) {
      // A spelling taken with its sentence's full stop is looked for without it too.
      const icu::UnicodeString key = fs::withoutTrailingPunctuation(fold(form, spelling));
      if (key.isEmpty()) continue;
      std::int32_t at = 0;
      for (UChar32 c : scalars(key)) {
        auto hit = tree[static_cast<std::size_t>(at)].next.find(c);
        if (hit != tree[static_cast<std::size_t>(at)].next.end()) {
          at = hit->second;
          continue;
        }
        // Nodes are linked by index because appending may move the vector's storage. With "ann"
        // then "anna", the first key makes nodes 1 to 3 and flags 3; the second reuses them and
        // adds node 4.
        const auto child = static_cast<std::int32_t>(tree.size());
        tree.emplace_back();
        tree[static_cast<std::size_t>(at)].next.emplace(c, child);
        at = child;
      }
      tree[static_cast<std::size_t>(at)].unspaced = Fold::isUnspaced(key);
    }
  }
  roots_ = std::move(trees);
}

bool MappingScan::found(const Tree& tree, const std::vector<UChar32>& s) const {
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool leftFree = i == 0 || !fs::isLetterOrNumber(s[i - 1]);
    std::size_t at = 0;
    for (std::size_t j = i; j < n; ++j) {
      auto hit = tree[at].next.find(s[j]);
      if (hit == tree[at].next.end()) break;
      at = static_cast<std::size_t>(hit->second);
      const auto& unspaced = tree[at].unspaced;
      if (!unspaced) continue;
      if (*unspaced) return true;
      // A failed boundary test doesn't end the walk, as a longer spelling may still fit. With keys
      // "ann" and "anna" and the text "anna", the match at j = 2 fails on the following "a", and j
      // = 3 succeeds at the end of the text.
      const bool rightFree = j + 1 == n || !fs::isLetterOrNumber(s[j + 1]);
      if (leftFree && rightFree) return true;
    }
  }
  return false;
}

bool MappingScan::found(const icu::UnicodeString& text) const {
  if (isEmpty_) return false;
  for (std::size_t form = 0; form < formCount; ++form) {
    if (found((*roots_)[form], scalars(fold(form, text)))) return true;
  }
  return false;
}

bool MappingScan::found(std::string_view utf8) const {
  if (isEmpty_) return false;
  return found(fs::utf16(utf8));
}

std::vector<std::string> MappingScan::parts(const OfficePackage& package) const {
  if (isEmpty_) return {};
  std::set<std::string> result;
  for (const auto& [part, text] : ResidualScan::values(package, true)) {
    // A part can come with several texts; once one has matched, the rest are skipped without being
    // folded.
    if (result.count(part) == 0 && found(std::string_view(text))) result.insert(part);
  }
  return {result.begin(), result.end()};
}

}  // namespace duzadezi
