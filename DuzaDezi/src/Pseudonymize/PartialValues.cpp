#include "Pseudonymize/PartialValues.h"

#include "duzadezi/Pseudonymize.h"
#include "Pseudonymize/FoldSupport.h"
#include "Verify/ResidualScan.h"

#include <unicode/uchar.h>

namespace duzadezi {

namespace fs = FoldSupport;

namespace {

// A word of the text, or a placeholder (empty word).
struct Token {
  icu::UnicodeString word;
  bool placeholder = false;
};

// The words of a folded text: runs of letters and numbers; whatever else
// stands between them separates them.
std::vector<icu::UnicodeString> wordsOf(const icu::UnicodeString& folded) {
  std::vector<icu::UnicodeString> out;
  icu::UnicodeString word;
  for (std::int32_t i = 0; i < folded.length();) {
    const UChar32 c = folded.char32At(i);
    i += U16_LENGTH(c);
    if (fs::isLetterOrNumber(c)) {
      word.append(c);
    } else if (!word.isEmpty()) {
      out.push_back(word);
      word.remove();
    }
  }
  if (!word.isEmpty()) out.push_back(word);
  return out;
}

bool hasLetter(const icu::UnicodeString& word) {
  for (std::int32_t i = 0; i < word.length();) {
    const UChar32 c = word.char32At(i);
    if (u_isalpha(c)) return true;
    i += U16_LENGTH(c);
  }
  return false;
}

// The particles and articles a name or a street takes ("de", "van der", "ten"): alone they name
// nobody. A value the rewrite cut short where a longer one stood whole ("de" left of the address
// that took "Oudegracht") has nothing of it left readable when only these stand.
bool isParticle(const icu::UnicodeString& folded) {
  static const std::set<icu::UnicodeString> particles = [] {
    std::set<icu::UnicodeString> out;
    for (const char* w : {"de",  "den", "der", "des", "het", "van", "von", "vom", "zu",    "zum", "zur",   "ten",
                          "ter", "te",  "op",  "di",  "da",  "do",  "du",  "del", "della", "dei", "degli", "dos",
                          "das", "le",  "la",  "les", "al",  "el",  "bin", "ibn", "af",    "av",  "the",   "of"})
      out.insert(icu::UnicodeString::fromUTF8(w));
    return out;
  }();
  return particles.count(folded) != 0;
}

// Words that, standing beside a placeholder, show something of the value they belong to: one with
// a letter that is not a particle.
bool tells(const icu::UnicodeString& word) { return hasLetter(word) && !isParticle(word); }

}  // namespace

PartialValues::PartialValues(const Mapping& mapping) {
  std::set<std::vector<icu::UnicodeString>> seen;
  for (const Mapping::Entity& entity : mapping.entities) {
    if (!entity.placeholder.empty()) placeholders_.insert(Fold::key(fs::utf16(entity.placeholder)));
    for (const std::string& variant : entity.variants) {
      auto words = wordsOf(Fold::key(fs::utf16(variant)));
      if (words.size() < 2 || !seen.insert(words).second) continue;
      const std::size_t index = values_.size();
      for (std::size_t p = 0; p < words.size(); ++p) where_[words[p]].emplace_back(index, p);
      values_.push_back(std::move(words));
    }
  }
}

bool PartialValues::found(const icu::UnicodeString& text) const {
  if (values_.empty() || placeholders_.empty()) return false;
  const icu::UnicodeString folded = Fold::key(text);
  if (folded.indexOf(u'(') < 0) return false;

  // Placeholders first, so their own words ("person", "4") are not read as the text's.
  std::vector<Token> tokens;
  icu::UnicodeString word;
  const auto endWord = [&] {
    if (word.isEmpty()) return;
    tokens.push_back({word, false});
    word.remove();
  };
  for (std::int32_t i = 0; i < folded.length();) {
    const UChar32 c = folded.char32At(i);
    if (c == u'(') {
      const std::int32_t close = folded.indexOf(u')', i);
      if (close > i && placeholders_.count(icu::UnicodeString(folded, i, close + 1 - i)) != 0) {
        endWord();
        tokens.push_back({{}, true});
        i = close + 1;
        continue;
      }
    }
    i += U16_LENGTH(c);
    if (fs::isLetterOrNumber(c))
      word.append(c);
    else
      endWord();
  }
  endWord();

  const auto wordAt = [&](std::ptrdiff_t at) -> const icu::UnicodeString* {
    if (at < 0 || at >= static_cast<std::ptrdiff_t>(tokens.size())) return nullptr;
    const Token& t = tokens[static_cast<std::size_t>(at)];
    return t.placeholder ? nullptr : &t.word;
  };
  // The value's words first..last (inclusive, in value order) stand at `from` on in the text.
  const auto standAt = [&](const std::vector<icu::UnicodeString>& value, std::size_t first, std::size_t last,
                           std::ptrdiff_t from) {
    for (std::size_t w = first; w <= last; ++w) {
      const icu::UnicodeString* t = wordAt(from + static_cast<std::ptrdiff_t>(w - first));
      if (!t || *t != value[w]) return false;
    }
    return true;
  };
  // The placeholder at `k` stands for the value's words i..j; the rest must stand around it.
  const auto spells = [&](const std::vector<icu::UnicodeString>& value, std::size_t i, std::size_t j,
                          std::ptrdiff_t k) {
    const std::size_t n = value.size();
    if (i == 0 && j + 1 == n) return false;
    bool letter = false;
    if (i > 0) {
      if (!standAt(value, 0, i - 1, k - static_cast<std::ptrdiff_t>(i))) return false;
      for (std::size_t w = 0; w < i; ++w) letter = letter || tells(value[w]);
    }
    if (j + 1 < n) {
      if (!standAt(value, j + 1, n - 1, k + 1)) return false;
      for (std::size_t w = j + 1; w < n; ++w) letter = letter || tells(value[w]);
    }
    return letter;
  };

  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (!tokens[k].placeholder) continue;
    const auto at = static_cast<std::ptrdiff_t>(k);
    // The word before the placeholder ends the value's words before it; the word after begins
    // those after it. Either names the values and the places in them to try.
    if (const icu::UnicodeString* before = wordAt(at - 1)) {
      if (auto hit = where_.find(*before); hit != where_.end()) {
        for (const auto& [v, p] : hit->second) {
          const auto& value = values_[v];
          for (std::size_t j = p + 1; j < value.size(); ++j)
            if (spells(value, p + 1, j, at)) return true;
        }
      }
    }
    if (const icu::UnicodeString* after = wordAt(at + 1)) {
      if (auto hit = where_.find(*after); hit != where_.end()) {
        for (const auto& [v, p] : hit->second) {
          if (p == 0) continue;
          const auto& value = values_[v];
          for (std::size_t i = 0; i < p; ++i)
            if (spells(value, i, p - 1, at)) return true;
        }
      }
    }
  }
  return false;
}

bool PartialValues::found(std::string_view utf8) const { return found(fs::utf16(utf8)); }

std::vector<std::string> PartialValues::parts(const OfficePackage& package) const {
  if (values_.empty() || placeholders_.empty()) return {};
  std::set<std::string> result;
  for (const auto& [part, text] : ResidualScan::values(package, true)) {
    if (result.count(part) == 0 && text.find('(') != std::string::npos && found(std::string_view(text)))
      result.insert(part);
  }
  return {result.begin(), result.end()};
}

}  // namespace duzadezi
