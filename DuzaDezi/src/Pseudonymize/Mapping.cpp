/*
 * Keeps the table that links spellings of a value to its placeholder, and reads and writes it as
 * JSON. New values come in through add() or addTerms(), and addValue() either joins them to an
 * entity of the same type or gives them a fresh number. Spellings are compared by their lower-case
 * key, types and placeholders under canonical equivalence. Numbers are read back from the
 * placeholders themselves, so an entity must stay in the list for its number to stay taken.
 */
#include "duzadezi/Pseudonymize.h"

#include "Pseudonymize/FoldSupport.h"

#include <calverin/platform/Text.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>

namespace duzadezi {

namespace fs = FoldSupport;
using json = nlohmann::json;

namespace {

// A decimal integer with an optional sign, as a whole; nothing on any other
// character or on overflow.
std::optional<std::int64_t> readInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Refuses an empty text as well as a lone sign.
  if (s.empty()) return std::nullopt;
  // Accumulate negatively so that the most negative value reads too.
  std::int64_t value = 0;
  constexpr std::int64_t low = std::numeric_limits<std::int64_t>::min();
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    int digit = c - '0';
    // Tests before multiplying, as signed overflow is undefined. After -922337203685477580 a digit
    // 8 still fits and gives the lowest value, while a 9 makes the bound -922337203685477579 and
    // is refused.
    if (value < (low + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // The lowest value has no positive counterpart, so "9223372036854775808" without a minus sign
    // is an overflow.
    if (value == low) return std::nullopt;
    return -value;
  }
  return value;
}

// The number in an entity's placeholder: the characters after "(" TYPE "-"
// and before the last one.
std::optional<std::int64_t> numberOf(const Mapping::Entity& entity) {
  const std::string& p = entity.placeholder;
  const std::string& t = entity.type;
  auto plainASCII = [](const std::string& s) {
    // CR is excluded because CR LF is one character but two bytes, which would break the count of
    // one character per byte.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
  };
  // One character per byte: no need for grapheme boundaries.
  if (plainASCII(p) && plainASCII(t)) {
    const std::size_t drop = t.size() + 2;
    if (p.size() < drop + 1) return std::nullopt;
    // For "(TERM-12)" and type "TERM", drop is 4 + 2 = 6 and the length 9, so two characters from
    // position 6 are read: "12". The length test above keeps the subtraction from wrapping.
    return readInteger(std::string_view(p).substr(drop, p.size() - drop - 1));
  }
  icu::UnicodeString placeholder = fs::utf16(p);
  calverin::platform::text::GraphemeIndex index(placeholder);
  std::size_t drop = fs::characters(fs::utf16(t)) + 2;
  if (index.count() < drop + 1) return std::nullopt;
  auto from = index.utf16Offset(drop);
  auto to = index.utf16Offset(index.count() - 1);
  // Nothing between prefix and last character means there is no number to read.
  if (!from || !to || *to <= *from) return std::nullopt;
  return readInteger(fs::utf8(icu::UnicodeString(placeholder, *from, *to - *from)));
}

// The second text must already be in NFC; only the first is normalised here. Comparing ASCII
// directly saves that work for the usual types.
bool sameText(const std::string& a, const icu::UnicodeString& bNFC) {
  icu::UnicodeString u = fs::utf16(a);
  if (fs::isASCII(u) && fs::isASCII(bNFC)) return u == bNFC;
  return fs::nfc(u) == bNFC;
}

// Trims the spellings and drops blank ones, but keeps their order and any repeats; addValue()
// sorts those out when it joins an entity.
std::vector<std::string> cleaned(const std::vector<std::string>& variants) {
  std::vector<std::string> out;
  for (const std::string& v : variants) {
    icu::UnicodeString t = fs::trimmedSpaces(fs::utf16(v));
    if (!t.isEmpty()) out.push_back(fs::utf8(t));
  }
  return out;
}

bool isLineBreak(UChar c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::vector<icu::UnicodeString> lines(const icu::UnicodeString& text) {
  std::vector<icu::UnicodeString> out;
  std::int32_t start = 0;
  const std::int32_t n = text.length();
  for (std::int32_t i = 0; i <= n; ++i) {
    if (i < n && !isLineBreak(text.charAt(i))) continue;
    if (i > start) out.emplace_back(text, start, i - start);
    // Steps over the LF of a CR LF pair so that the two count as one break.
    if (i < n && text.charAt(i) == 0x0D && i + 1 < n && text.charAt(i + 1) == 0x0A) ++i;
    start = i + 1;
  }
  return out;
}

std::vector<std::string> splitBars(const icu::UnicodeString& text) {
  std::vector<std::string> out;
  std::int32_t start = 0;
  const std::int32_t n = text.length();
  for (std::int32_t i = 0; i <= n; ++i) {
    if (i < n && text.charAt(i) != u'|') continue;
    // Empty pieces are dropped here, so "a||b" gives two spellings. A piece of mere spaces passes
    // and is removed later by cleaned().
    if (i > start) out.push_back(fs::utf8(icu::UnicodeString(text, start, i - start)));
    start = i + 1;
  }
  return out;
}

bool isASCIILetter(UChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::string Mapping::placeholder(std::string_view type, std::int64_t number) {
  return "(" + std::string(type) + "-" + std::to_string(number) + ")";
}

std::string Mapping::add(std::string_view type, const std::vector<std::string>& variants) {
  // The whole value goes first and its placeholder is the one returned. In an empty mapping,
  // "north wing\nroom 4" as TERM becomes (TERM-1), its lines become (TERM-2) and (TERM-3), and the
  // caller gets (TERM-1).
  const std::string placeholder = addValue(type, variants);
  // A value over several lines (an address's street and its town) is replaced line by line, each
  // paragraph on its own: each line stands under a placeholder of its own, so that restoring puts
  // back that line alone and not the whole value into every paragraph.
  for (const std::string& v : cleaned(variants)) {
    const std::vector<icu::UnicodeString> parts = fs::lineParts(fs::utf16(v));
    if (parts.size() < 2) continue;
    for (const icu::UnicodeString& line : parts) addValue(type, {fs::utf8(line)});
  }
  return placeholder;
}

std::string Mapping::addValue(std::string_view type, const std::vector<std::string>& variants) {
  const icu::UnicodeString upperType = fs::upper(fs::utf16(type));
  const std::string T = fs::utf8(upperType);
  const icu::UnicodeString typeKey = fs::nfc(upperType);
  const std::vector<std::string> list = cleaned(variants);

  std::set<std::string> wanted;
  // Keys, not spellings, decide whether two values are the same, so "Alpha" and "ALPHA" meet.
  for (const std::string& v : list) wanted.insert(fs::lowerKey(v));

  for (Entity& entity : entities) {
    if (entity.type != T && !sameText(entity.type, typeKey)) continue;
    const bool joins = std::any_of(entity.variants.begin(), entity.variants.end(),
                                   [&wanted](const std::string& v) { return wanted.count(fs::lowerKey(v)) != 0; });
    // One shared spelling is enough to join, and the first such entity takes the whole list. If it
    // holds "Alpha", adding "ALPHA" and "Alpha Ltd" appends just "Alpha Ltd" and returns the
    // existing placeholder.
    if (!joins) continue;
    std::set<std::string> held;
    for (const std::string& v : entity.variants) held.insert(fs::lowerKey(v));
    for (const std::string& v : list) {
      if (held.insert(fs::lowerKey(v)).second) entity.variants.push_back(v);
    }
    return entity.placeholder;
  }

  // Numbers follow the highest one in use; they never wrap round. At the
  // very top of the range the smallest free number is taken instead.
  std::set<std::int64_t> used;
  std::optional<std::int64_t> highest;
  for (const Entity& entity : entities) {
    // Entities without spellings count too: merge() leaves them in the list to keep their numbers
    // taken.
    if (entity.type != T && !sameText(entity.type, typeKey)) continue;
    if (auto n = numberOf(entity)) {
      used.insert(*n);
      highest = highest ? std::max(*highest, *n) : *n;
    }
  }
  std::int64_t number = 1;
  if (highest) {
    if (*highest < std::numeric_limits<std::int64_t>::max()) {
      // Gaps are not filled: with 1 and 3 in use the next number is 4. A highest number below zero
      // counts as zero, so numbering then starts at 1.
      number = std::max<std::int64_t>(*highest, 0) + 1;
    } else {
      while (used.count(number)) ++number;
    }
  }
  Entity entity{placeholder(T, number), T, list};
  entities.push_back(entity);
  return entity.placeholder;
}

void Mapping::addTerms(std::string_view terms) {
  for (const icu::UnicodeString& raw : lines(fs::utf16(terms))) {
    icu::UnicodeString line = fs::trimmedSpaces(raw);
    // Tested after trimming, so an indented "#" line is skipped as well.
    if (line.isEmpty() || line.charAt(0) == u'#') continue;
    std::int32_t colon = line.indexOf(u':');
    // A colon names a type only when nothing but ASCII letters stands before it. "city: Foo | Bar"
    // adds two spellings under CITY, while "10:30 | noon" has digits there and goes whole under
    // TERM.
    bool named = colon > 0;
    for (std::int32_t i = 0; named && i < colon; ++i) named = isASCIILetter(line.charAt(i));
    if (named) {
      add(fs::utf8(icu::UnicodeString(line, 0, colon)), splitBars(icu::UnicodeString(line, colon + 1)));
    } else {
      add("TERM", splitBars(line));
    }
  }
}

// Moves the spellings of the first entity to the second, skipping those it already holds under the
// same key. An unknown placeholder, the same one twice or two different types change nothing. No
// entity is added or erased, so both iterators stay valid throughout.
void Mapping::merge(std::string_view placeholder, std::string_view into) {
  auto find = [this](std::string_view p) {
    return std::find_if(entities.begin(), entities.end(), [p](const Entity& e) { return e.placeholder == p; });
  };
  auto a = find(placeholder);
  auto b = find(into);
  if (a == entities.end() || b == entities.end() || a == b) return;
  if (fs::nfc(fs::utf16(a->type)) != fs::nfc(fs::utf16(b->type))) return;
  std::set<std::string> held;
  for (const std::string& v : b->variants) held.insert(fs::lowerKey(v));
  for (const std::string& v : a->variants) {
    if (held.insert(fs::lowerKey(v)).second) b->variants.push_back(v);
  }
  // The dissolved entity stays behind without spellings: its number was
  // written into earlier documents, so a new value must never receive it
  // (restoring those documents would put back the wrong value).
  a->variants.clear();
}

// Lists the longest spellings first, so that a reader going down the list meets "north wing"
// before "north". Lengths are counted once beforehand, not in each comparison, and the stable sort
// leaves equal lengths in entity order.
std::vector<Mapping::Pair> Mapping::pairs() const {
  std::vector<std::pair<std::size_t, Pair>> sized;
  for (const Entity& entity : entities) {
    for (const std::string& v : entity.variants) {
      sized.push_back({fs::characters(fs::utf16(v)), Pair{v, entity.placeholder}});
    }
  }
  std::stable_sort(sized.begin(), sized.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  std::vector<Pair> out;
  out.reserve(sized.size());
  for (auto& [size, pair] : sized) out.push_back(std::move(pair));
  return out;
}

// True when no placeholder occurs twice and no spelling key occurs twice, within an entity or
// across types. "Alpha" and "ALPHA" make a total of 2 but one key, so the result is false. An
// empty mapping passes.
bool Mapping::isConsistent() const {
  // Placeholders compare as texts under canonical equivalence.
  std::set<icu::UnicodeString> placeholders;
  std::set<std::string> spellings;
  std::size_t total = 0;
  for (const Entity& entity : entities) {
    placeholders.insert(fs::nfc(fs::utf16(entity.placeholder)));
    for (const std::string& v : entity.variants) {
      spellings.insert(fs::lowerKey(v));
      ++total;
    }
  }
  return placeholders.size() == entities.size() && spellings.size() == total;
}

// --- JSON ---

void to_json(json& j, const Mapping::Entity& entity) {
  j = json{{"placeholder", entity.placeholder}, {"type", entity.type}, {"variants", entity.variants}};
}

// Checks the shape by hand so that a wrong one is reported as MappingDecodeError with the member's
// name. Members it does not know are ignored.
void from_json(const json& j, Mapping::Entity& entity) {
  if (!j.is_object()) throw MappingDecodeError("an entity is not an object");
  auto member = [&j](const char* name) -> const json& {
    auto it = j.find(name);
    if (it == j.end()) throw MappingDecodeError(std::string("missing member ") + name);
    return *it;
  };
  auto text = [&member](const char* name) {
    const json& v = member(name);
    if (!v.is_string()) throw MappingDecodeError(std::string("member ") + name + " is not text");
    return v.get<std::string>();
  };
  Mapping::Entity e;
  e.placeholder = text("placeholder");
  e.type = text("type");
  const json& variants = member("variants");
  if (!variants.is_array()) throw MappingDecodeError("member variants is not a list");
  for (const json& v : variants) {
    if (!v.is_string()) throw MappingDecodeError("a variant is not text");
    e.variants.push_back(v.get<std::string>());
  }
  // Assigned at the very end, so a failed read leaves the target as it was.
  entity = std::move(e);
}

void to_json(json& j, const Mapping& mapping) { j = json{{"entities", mapping.entities}}; }

void from_json(const json& j, Mapping& mapping) {
  if (!j.is_object()) throw MappingDecodeError("the mapping is not an object");
  auto it = j.find("entities");
  if (it == j.end()) throw MappingDecodeError("missing member entities");
  if (!it->is_array()) throw MappingDecodeError("member entities is not a list");
  Mapping m;
  // Each element goes through the entity reader above, whose errors pass on unchanged. The list
  // order is kept, which matters because addValue() joins the first match.
  for (const json& e : *it) m.entities.push_back(e.get<Mapping::Entity>());
  mapping = std::move(m);
}

json Mapping::toJSON() const { return json(*this); }

Mapping Mapping::fromJSON(const json& j) { return j.get<Mapping>(); }

// Written without indentation. With the library's default settings dump() throws on a spelling
// that is not valid UTF-8.
std::string Mapping::encoded() const { return toJSON().dump(); }

Mapping Mapping::decoded(std::string_view text) {
  // The last argument turns off the parser's own exceptions, so broken text comes back as a
  // discarded value and is reported like the other decoding errors. Only the shape is checked on
  // this path; isConsistent() is a separate call.
  json j = json::parse(text.begin(), text.end(), nullptr, false);
  if (j.is_discarded()) throw MappingDecodeError("the mapping is not JSON");
  return fromJSON(j);
}

}  // namespace duzadezi
