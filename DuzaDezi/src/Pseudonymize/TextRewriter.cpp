#include "duzadezi/Pseudonymize.h"
#include "duzadezi/XML/Namespaces.h"

#include "Pseudonymize/ParagraphText.h"
#include "Pseudonymize/FoldSupport.h"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>

namespace duzadezi {

namespace fs = FoldSupport;

// --- Pseudonymizer::Failure ---

namespace Pseudonymizer {
namespace {
constexpr const char* tooLarge =
    "This project has more values than one search can hold, so nothing was "
    "pseudonymised. Split its values into smaller projects.";
}
std::string Failure::description() const { return tooLarge; }
const char* Failure::what() const noexcept { return tooLarge; }
}  // namespace Pseudonymizer

// --- replacing ---

Rewritten16 TextRewriter::replace(const icu::UnicodeString& text) const {
  std::vector<TextMatch> found = matches(text);
  if (found.empty()) return {text, 0};
  icu::UnicodeString out = text;
  // Matches out of order or overlapping (a faulty rewriter) are skipped
  // rather than allowed to garble the text.
  std::int32_t limit = text.length();
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const TextRange& r = it->range;
    if (r.location < 0 || r.length < 0 || r.end() > limit) continue;
    out.replace(r.location, r.length, fs::utf16(it->placeholder));
    limit = r.location;
  }
  return {out, found.size()};
}

Rewritten TextRewriter::replace(std::string_view utf8) const {
  Rewritten16 r = replace(fs::utf16(utf8));
  if (r.count == 0) return {std::string(utf8), 0};
  return {fs::utf8(r.text), r.count};
}

namespace {

constexpr std::string_view W = NS::wordprocessingML;

// Page and column breaks are layout, not white space between words: they stay
// even when their space was part of a value.
bool keepsWhenConsumed(const XMLNode& node) {
  auto element = node.asElement();
  if (!element || !element->isElement(W, "br")) return false;
  auto type = element->value(W, "type");
  return type && *type != "textWrapping";
}

}  // namespace

std::size_t TextRewriter::replace(const std::vector<XMLNode>& across) const {
  struct Buffer {
    XMLNode node;
    bool space = false;
    icu::UnicodeString original;
    icu::UnicodeString text;
    std::int32_t start = 0;
    std::int32_t length = 0;  // before any change
    bool changed = false;
  };
  std::vector<Buffer> buffers;
  buffers.reserve(across.size());
  icu::UnicodeString joined;
  for (const XMLNode& node : across) {
    Buffer b;
    b.node = node;
    b.space = Whitespace::isSpace(node);
    b.original = b.space ? icu::UnicodeString(u' ') : fs::utf16(node.stringValue());
    b.text = b.original;
    b.start = joined.length();
    b.length = b.original.length();
    joined.append(b.original);
    buffers.push_back(std::move(b));
  }
  std::vector<TextMatch> found = matches(joined);
  if (found.empty()) return 0;

  const std::size_t n = buffers.size();
  std::int32_t limit = joined.length();
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const std::int32_t p = it->range.location;
    const std::int32_t q = it->range.end();
    if (it->range.length <= 0 || p < 0 || q > limit) continue;
    limit = p;
    // The buffer where the value begins: the last non-empty one starting at or before p.
    std::size_t first = n;
    for (std::size_t i = 0; i < n && buffers[i].start <= p; ++i) {
      if (buffers[i].length > 0) first = i;
    }
    if (first == n) continue;
    std::size_t last = first;
    while (last + 1 < n && buffers[last + 1].start < q) ++last;

    // A space element cannot carry text: when the value begins in one (a
    // spelling that starts with a line break), the replacement goes to the
    // first text node the value covers, else next to the value.
    std::size_t target = first;
    std::int32_t insertAt = -1;  // offset in the target buffer when the target is outside the value
    if (buffers[first].space) {
      target = n;
      for (std::size_t i = first; i <= last && target == n; ++i) {
        if (!buffers[i].space && buffers[i].length > 0) target = i;
      }
      if (target == n) {
        for (std::size_t i = last + 1; i < n && target == n; ++i) {
          if (!buffers[i].space) {
            target = i;
            insertAt = 0;
          }
        }
      }
      if (target == n) {
        for (std::size_t i = first; i-- > 0 && target == n;) {
          if (!buffers[i].space) {
            target = i;
            insertAt = buffers[i].text.length();
          }
        }
      }
      if (target == n) continue;  // nowhere to write the replacement: leave the nodes as they are
    }

    const icu::UnicodeString replacement = fs::utf16(it->placeholder);
    for (std::size_t i = last + 1; i-- > first;) {
      Buffer& b = buffers[i];
      const std::int32_t from = std::max(p, b.start);
      const std::int32_t to = std::min(q, b.start + b.length);
      if (to <= from) continue;
      if (i == target) {
        b.text.replace(from - b.start, to - from, replacement);
      } else {
        b.text.remove(from - b.start, to - from);
      }
      b.changed = true;
    }
    if (insertAt >= 0) {
      buffers[target].text.insert(insertAt, replacement);
      buffers[target].changed = true;
    }
  }

  for (Buffer& b : buffers) {
    if (!b.changed) continue;
    if (b.space) {
      if (b.text.isEmpty() && !keepsWhenConsumed(b.node)) b.node.detach();
    } else if (b.text != b.original) {
      b.node.setStringValue(fs::utf8(b.text));
    }
  }
  return found.size();
}

// --- folding ---

namespace Fold {

namespace {
bool isFoldSpace(UChar32 c) noexcept { return c == 0x09 || c == 0x0A || c == 0x0D || c == 0x20; }

icu::UnicodeString foldPiece(const icu::UnicodeString& piece) { return fs::nfkc(fs::caseFolded(fs::nfkc(piece))); }
}  // namespace

icu::UnicodeString collapsingWhitespace(const icu::UnicodeString& text) {
  icu::UnicodeString out;
  bool lastSpace = false;
  for (std::int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    i += U16_LENGTH(c);
    if (isFoldSpace(c)) {
      if (!lastSpace) out.append(u' ');
      lastSpace = true;
    } else {
      out.append(c);
      lastSpace = false;
    }
  }
  return out;
}

bool isUnspaced(UChar32 c) noexcept {
  static constexpr std::pair<UChar32, UChar32> ranges[] = {
      {0x0E00, 0x0FFF}, {0x1000, 0x109F}, {0x1100, 0x11FF},   {0x1780, 0x17FF}, {0x1980, 0x19DF}, {0x19E0, 0x19FF},
      {0x1A20, 0x1AAF}, {0x1B00, 0x1B7F}, {0x2E80, 0x2FDF},   {0x3005, 0x3007}, {0x3021, 0x3029}, {0x3038, 0x303B},
      {0x3040, 0x30FF}, {0x3130, 0x318F}, {0x31F0, 0x31FF},   {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
      {0xA960, 0xA97F}, {0xA980, 0xA9DF}, {0xA9E0, 0xA9FF},   {0xAA60, 0xAA7F}, {0xAC00, 0xD7FF}, {0xF900, 0xFAFF},
      {0xFF66, 0xFF9F}, {0xFFA0, 0xFFDC}, {0x20000, 0x3FFFF},
  };
  for (const auto& [low, high] : ranges) {
    if (c >= low && c <= high) return true;
  }
  return false;
}

bool isUnspaced(const icu::UnicodeString& text) {
  for (std::int32_t i = 0; i < text.length();) {
    UChar32 c = text.char32At(i);
    if (isUnspaced(c)) return true;
    i += U16_LENGTH(c);
  }
  return false;
}

// For ASCII, NFKC changes nothing and case folding is lower-casing.
icu::UnicodeString key(const icu::UnicodeString& spelling) {
  return collapsingWhitespace(fs::isASCII(spelling) ? fs::asciiLower(spelling) : foldPiece(spelling));
}

Mapped::Mapped(const icu::UnicodeString& source) {
  bool plain = true;
  for (std::int32_t i = 0; i < source.length() && plain; ++i) {
    UChar c = source.charAt(i);
    if (c >= 0x80 || c == 0x09 || c == 0x0A || c == 0x0D)
      plain = false;
    else if (c == u' ' && i > 0 && source.charAt(i - 1) == u' ')
      plain = false;
  }
  if (plain) {
    text = source;
    for (std::int32_t i = 0; i < text.length(); ++i) {
      UChar c = text.charAt(i);
      if (c >= u'A' && c <= u'Z') text.setCharAt(i, static_cast<UChar>(c + 32));
    }
    return;
  }

  std::vector<Origin> table;
  table.reserve(static_cast<std::size_t>(source.length()));
  // One character iterator per thread, reused: creating one is costly.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) it.reset();
    return it;
  }();
  icu::BreakIterator* characters = iterator.get();
  if (characters) characters->setText(source);
  bool lastSpace = false;
  std::int32_t c = 0;
  while (c < source.length()) {
    std::int32_t next = characters ? characters->following(c) : c + U16_LENGTH(source.char32At(c));
    if (next == icu::BreakIterator::DONE || next <= c) next = source.length();
    const std::int32_t f = next - c;
    icu::UnicodeString piece(source, c, f);
    // A lone ASCII character folds to its lower-case form.
    if (f == 1 && piece.charAt(0) < 0x80) {
      piece = fs::asciiLower(piece);
    } else {
      piece = foldPiece(piece);
    }
    bool onlySpace = !piece.isEmpty();
    for (std::int32_t i = 0; i < piece.length() && onlySpace;) {
      UChar32 s = piece.char32At(i);
      onlySpace = isFoldSpace(s);
      i += U16_LENGTH(s);
    }
    if (!onlySpace) {
      text.append(piece);
      for (std::int32_t i = 0; i < piece.length(); ++i) table.push_back({c, c + f});
      lastSpace = false;
    } else if (lastSpace) {
      table.back().end = c + f;
    } else {
      text.append(u' ');
      table.push_back({c, c + f});
      lastSpace = true;
    }
    c = next;
  }
  if (characters) {
    static const icu::UnicodeString nothing;  // do not keep a reference to the caller's text
    characters->setText(nothing);
  }
  origins = std::move(table);
}

}  // namespace Fold

// --- Replacer ---

namespace {

// The key as a pattern that matches exactly itself: ASCII characters other
// than letters and digits are written as code-point escapes, so no spelling
// can change the pattern's structure.
// A street's name and a house number: two words or more, one of them a number, one of three
// letters or more.
bool streetAndNumber(const icu::UnicodeString& key) {
  bool number = false, name = false, space = false;
  std::int32_t letters = 0;
  for (std::int32_t i = 0; i < key.length();) {
    const UChar32 c = key.char32At(i);
    i += U16_LENGTH(c);
    if (u_isalpha(c)) {
      name = name || ++letters >= 3;
      continue;
    }
    letters = 0;
    if (u_isdigit(c)) number = true;
    if (c == u' ') space = true;
  }
  return number && name && space;
}

void appendLiteral(icu::UnicodeString& pattern, const icu::UnicodeString& key) {
  for (std::int32_t i = 0; i < key.length();) {
    UChar32 c = key.char32At(i);
    i += U16_LENGTH(c);
    bool alnum = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (c < 0x80 && !alnum) {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\x{%X}", static_cast<unsigned>(c));
      pattern.append(icu::UnicodeString(escape, -1, icu::UnicodeString::kInvariant));
    } else {
      pattern.append(c);
    }
  }
}

}  // namespace

Replacer::Replacer(const Mapping& mapping) {
  struct Entry {
    icu::UnicodeString key;
    std::string placeholder;
    std::size_t size;
  };
  // Keys in entity and variant order, so that where two spellings fold to one key (they differ
  // only in case, width or a trailing full stop) the value the project knew first keeps its
  // placeholder, whichever spelling a later export added.
  std::vector<Entry> entries;
  for (const Mapping::Entity& entity : mapping.entities) {
    for (const std::string& value : entity.variants) {
      icu::UnicodeString k = fs::withoutTrailingPunctuation(Fold::key(fs::utf16(value)));
      if (k.isEmpty()) continue;
      std::size_t size = fs::characters(k);
      entries.push_back({std::move(k), entity.placeholder, size});
    }
  }
  // An address's street and house number, written on their own ("aan de Kerkstraat 12."), tell
  // where the person lives as the whole address does: they take its placeholder. A spelling of
  // its own in the project keeps its own placeholder (it stands earlier).
  for (const Mapping::Entity& entity : mapping.entities) {
    if (entity.type != "ADDRESS") continue;
    for (const std::string& value : entity.variants) {
      const auto comma = value.find(',');
      if (comma == std::string::npos) continue;
      icu::UnicodeString k = fs::withoutTrailingPunctuation(Fold::key(fs::utf16(value.substr(0, comma))));
      if (streetAndNumber(k)) entries.push_back({k, entity.placeholder, fs::characters(k)});
    }
  }
  // A value written over two paragraphs (an address's street and its town) never stands whole
  // in one of them: each of its lines takes the value's placeholder. A line that is a value of
  // its own in the project keeps its own placeholder.
  for (const Mapping::Entity& entity : mapping.entities) {
    for (const std::string& value : entity.variants) {
      for (const icu::UnicodeString& line : fs::lineParts(fs::utf16(value))) {
        icu::UnicodeString k = fs::withoutTrailingPunctuation(Fold::key(line));
        if (!k.isEmpty()) entries.push_back({k, entity.placeholder, fs::characters(k)});
      }
    }
  }
  // Longest key first: where a longer value and a shorter one it contains both begin, the
  // longer one is tried first and so wins wherever it stands whole.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.size > b.size; });
  for (const Entry& e : entries) lookup_.emplace(e.key, e.placeholder);  // the first one wins
  std::erase_if(entries, [this](const Entry& e) { return lookup_.at(e.key) != e.placeholder; });
  if (entries.empty()) return;

  // One alternative per key, in order. Consecutive keys that need the
  // letter-or-number boundary share one look-behind and one look-ahead:
  // backtracking into the group tries the keys in the same order as separate
  // alternatives would, and the pattern compiles and runs far faster.
  static const icu::UnicodeString before(u"(?<![\\p{L}\\p{N}])(?:");
  static const icu::UnicodeString after(u")(?![\\p{L}\\p{N}])");
  icu::UnicodeString pattern;
  bool inGroup = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const bool bounded = !Fold::isUnspaced(entries[i].key);
    if (i > 0) {
      if (inGroup && !bounded) {
        pattern.append(after);
        inGroup = false;
      }
      pattern.append(u'|');
    }
    if (bounded && !inGroup) {
      pattern.append(before);
      inGroup = true;
    }
    appendLiteral(pattern, entries[i].key);
  }
  if (inGroup) pattern.append(after);
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, 0, where, status));
  if (U_FAILURE(status) || !compiled) throw Pseudonymizer::Failure(Pseudonymizer::Failure::Case::mappingTooLarge);
  expression_ = std::move(compiled);
}

std::vector<TextMatch> Replacer::matches(const icu::UnicodeString& text) const {
  std::vector<TextMatch> out;
  if (!expression_ || text.isEmpty()) return out;
  const Fold::Mapped folded(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(expression_->matcher(folded.text, status));
  if (U_FAILURE(status) || !matcher) return out;
  // Every place a value begins, each with the longest value that begins there, overlapping ones
  // too: a value that starts earlier ("de Oudegracht", a street taken for a person) must not cut
  // into a longer one that stands whole beside it ("Oudegracht 231, 3511 NK Utrecht").
  struct Candidate {
    TextRange range;
    std::int32_t folded = 0;  // length in the folded text, which orders the candidates
    const std::string* placeholder = nullptr;
  };
  std::vector<Candidate> candidates;
  std::int32_t from = 0;
  while (from < folded.text.length() && matcher->find(from, status) && U_SUCCESS(status)) {
    const std::int32_t s = matcher->start(status);
    const std::int32_t e = matcher->end(status);
    if (U_FAILURE(status) || e <= s) break;
    from = folded.text.moveIndex32(s, 1);
    auto hit = lookup_.find(icu::UnicodeString(folded.text, s, e - s));
    if (hit == lookup_.end()) continue;
    TextRange range{s, e - s};
    if (folded.origins) {
      const auto& origins = *folded.origins;
      range = {origins[static_cast<std::size_t>(s)].start,
               origins[static_cast<std::size_t>(e - 1)].end - origins[static_cast<std::size_t>(s)].start};
    }
    candidates.push_back({range, e - s, &hit->second});
  }
  // The longest first, then the earliest, each kept where it overlaps none kept before.
  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.folded != b.folded) return a.folded > b.folded;
    return a.range.location < b.range.location;
  });
  std::vector<const Candidate*> kept;
  for (const Candidate& c : candidates) {
    const bool overlaps = std::any_of(kept.begin(), kept.end(), [&](const Candidate* k) {
      return c.range.location < k->range.end() && k->range.location < c.range.end();
    });
    if (!overlaps) kept.push_back(&c);
  }
  std::sort(kept.begin(), kept.end(),
            [](const Candidate* a, const Candidate* b) { return a->range.location < b->range.location; });
  out.reserve(kept.size());
  for (const Candidate* c : kept) out.push_back({c->range, *c->placeholder});
  return out;
}

// --- the mapping's text operations ---

std::vector<TextMatch> Mapping::occurrences(const icu::UnicodeString& text) const {
  try {
    return Replacer(*this).matches(text);
  } catch (const Pseudonymizer::Failure&) {
    return {};
  }
}

Rewritten Mapping::pseudonymized(std::string_view text) const {
  try {
    return Replacer(*this).replace(text);
  } catch (const Pseudonymizer::Failure&) {
    return {std::string(text), 0};
  }
}

Mapping::Preview Mapping::preview(const icu::UnicodeString& text) const {
  Preview preview;
  std::vector<TextMatch> found;
  try {
    found = Replacer(*this).matches(text);
  } catch (const Pseudonymizer::Failure&) {
    preview.text = text;
    preview.searchable = false;
    return preview;
  }
  std::int32_t cursor = 0;
  for (const TextMatch& match : found) {
    preview.text.append(text, cursor, match.range.location - cursor);
    icu::UnicodeString placeholder = fs::utf16(match.placeholder);
    preview.placeholders.push_back({preview.text.length(), placeholder.length()});
    preview.text.append(placeholder);
    cursor = match.range.end();
    preview.occurrences.push_back(match.range);
    ++preview.counts[match.placeholder];
  }
  preview.text.append(text, cursor, text.length() - cursor);
  preview.searchable = true;
  return preview;
}

}  // namespace duzadezi
