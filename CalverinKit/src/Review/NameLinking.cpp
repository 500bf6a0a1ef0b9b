/*
 * Proposes which entities may stand for the same value, pointing from a less complete form to a
 * fuller one; nothing is merged here. Personal names are cleaned, split into given names and
 * surname, and compared in pairs, and names with a letter beyond Latin are left out. Values of
 * other categories are reduced to letters and digits and searched for inside longer values on the
 * same page. The ground of a suggestion sets its rank among the name suggestions and the sentence
 * that explains it.
 */
#include "calverin/kit/Review/NameLinking.h"

#include <algorithm>
#include <map>
#include <set>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <calverin/detect/Normalization/ScriptNormalizer.h>
#include <calverin/platform/Text.h>

#include "calverin/kit/Records/ValueFolding.h"

namespace calverin::kit {

namespace text = platform::text;
using Suggestion = NameLinking::Suggestion;
using Ground = Suggestion::Ground;

// isOneOf lowercases the word but not the table, so an entry must be in lower case. It must also
// have no full stop at its end, since cleaned strips that from the word.
const std::array<std::string_view, 21> NameLinking::titles{"mr",   "mrs", "ms",   "miss", "dr",     "prof",   "sir",
                                                           "dame", "rev", "mme",  "mlle", "maitre", "maître", "herr",
                                                           "frau", "dhr", "mevr", "mw",   "sr",     "sra",    "srta"};
const std::array<std::string_view, 19> NameLinking::particles{"de",  "den", "der",   "van", "von", "ten", "ter",
                                                              "te",  "du",  "des",   "le",  "la",  "da",  "dos",
                                                              "das", "del", "della", "di",  "do"};

namespace {

template <typename F>
void forEachScalar(std::string_view utf8, F f) {
  const icu::UnicodeString s = text::toUtf16(utf8);
  for (int32_t i = 0; i < s.length();) {
    const UChar32 c = s.char32At(i);
    f(c);
    i += U16_LENGTH(c);
  }
}

bool isLetter(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0; }
bool isPunctuation(UChar32 c) { return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0; }

std::string lower(std::string_view s) { return text::lowercase(s); }

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& set, std::string_view word) {
  const std::string l = lower(word);
  return std::find(set.begin(), set.end(), l) != set.end();
}

// Splitting at the ASCII space is enough because cleaned joins its words with single spaces, and
// that byte does not occur inside a longer UTF-8 sequence.
std::vector<std::string> words(std::string_view cleanedName) {
  std::vector<std::string> out;
  std::string current;
  for (char c : cleanedName) {
    if (c == ' ') {
      if (!current.empty()) out.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::size_t characters(std::string_view s) { return text::graphemeCount(s); }

std::string caseFolded(std::string_view s) { return text::fold(s, text::FoldOptions{.caseInsensitive = true}); }

std::string trimDots(const std::string& word) {
  std::size_t begin = 0, end = word.size();
  while (begin < end && word[begin] == '.') ++begin;
  while (end > begin && word[end - 1] == '.') --end;
  return word.substr(begin, end - begin);
}

// Given names compared ignoring case: a name and the same name in capitals are one name, not
// an initial that agrees.
bool sameGivenNames(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (caseFolded(a[i]) != caseFolded(b[i])) return false;
  return true;
}

}  // namespace

std::string_view rawValue(Ground ground) noexcept {
  switch (ground) {
    case Ground::initialAndSurname:
      return "initialAndSurname";
    case Ground::surnameOnly:
      return "surnameOnly";
    case Ground::sameNameWrittenDifferently:
      return "sameNameWrittenDifferently";
    case Ground::partOfLongerValue:
      return "partOfLongerValue";
  }
  return "surnameOnly";
}

std::optional<Ground> suggestionGroundFromRaw(std::string_view raw) noexcept {
  for (Ground g :
       {Ground::initialAndSurname, Ground::surnameOnly, Ground::sameNameWrittenDifferently, Ground::partOfLongerValue})
    if (rawValue(g) == raw) return g;
  return std::nullopt;
}

// A lower rank is listed first. partOfLongerValue has no case of its own and takes 9, after the
// rest.
int NameLinking::groundRank(Ground ground) noexcept {
  switch (ground) {
    case Ground::sameNameWrittenDifferently:
      return 0;
    case Ground::initialAndSurname:
      return 1;
    case Ground::surnameOnly:
      return 2;
    default:
      return 9;
  }
}

// Latin letters here are those up to U+024F and from U+1E00 to U+1EFF, which takes in accented and
// Vietnamese letters. A single alphabetic character outside these ranges, such as a Greek or
// Cyrillic one, is enough for true.
bool NameLinking::containsLetterBeyondLatin(std::string_view value) {
  bool found = false;
  forEachScalar(value, [&](UChar32 c) {
    if (!found && u_hasBinaryProperty(c, UCHAR_ALPHABETIC) && c > 0x24F && !(c >= 0x1E00 && c <= 0x1EFF)) found = true;
  });
  return found;
}

// Text with no letters, such as digits or an empty string, is not a Latin name either, so parts
// returns nullopt for it.
bool NameLinking::isLatinName(std::string_view value) {
  bool hasLetter = false;
  forEachScalar(value, [&](UChar32 c) { hasLetter = hasLetter || isLetter(c); });
  return hasLetter && !containsLetterBeyondLatin(value);
}

// Adds a space after each full stop so that initials written together come apart: "J.P. Smith"
// becomes "J. P. Smith", and trimming each word then leaves "J P Smith".
std::string NameLinking::cleaned(std::string_view name) {
  std::string dotted;
  for (char c : name) {
    dotted.push_back(c);
    if (c == '.') dotted.push_back(' ');
  }
  // Split at white space, then trim punctuation other than the apostrophe and hyphen-minus.
  std::vector<std::u32string> split(1);
  forEachScalar(dotted, [&](UChar32 c) {
    if (u_isUWhiteSpace(c)) {
      if (!split.back().empty()) split.emplace_back();
    } else {
      split.back().push_back(static_cast<char32_t>(c));
    }
  });
  // Only the ends of a word are trimmed, so punctuation inside it is kept. The apostrophe and
  // hyphen-minus stay even at the ends.
  auto trimmable = [](char32_t c) { return c != U'\'' && c != U'-' && isPunctuation(static_cast<UChar32>(c)); };
  std::string out;
  for (auto& word : split) {
    std::size_t begin = 0, end = word.size();
    while (begin < end && trimmable(word[begin])) ++begin;
    while (end > begin && trimmable(word[end - 1])) --end;
    if (begin == end) continue;
    icu::UnicodeString piece;
    for (std::size_t i = begin; i < end; ++i) piece.append(static_cast<UChar32>(word[i]));
    if (!out.empty()) out.push_back(' ');
    out += text::toUtf8(piece);
  }
  return out;
}

std::optional<NameLinking::Parts> NameLinking::parts(std::string_view name) {
  if (!isLatinName(name)) return std::nullopt;
  if (auto comma = name.find(','); comma != std::string_view::npos) {
    const auto before = words(cleaned(name.substr(0, comma)));
    if (before.empty()) return std::nullopt;
    Parts result;
    result.surname = before.back();
    for (auto& word : words(cleaned(name.substr(comma + 1))))
      if (!isOneOf(titles, word)) result.given.push_back(word);
    return result;
  }
  std::vector<std::string> kept;
  for (auto& word : words(cleaned(name)))
    if (characters(word) < 2 || !isOneOf(titles, word)) kept.push_back(word);
  // A title on its own, such as "Dr.", leaves nothing to compare.
  if (kept.empty()) return std::nullopt;
  // Without a comma, the surname is the last word unless a particle comes earlier, and then the
  // first particle starts it: "Jan van der Berg" gives Jan and "van der Berg". The loop stops
  // before the last word, so "Maria Do" keeps Do as its surname although it is in the particle
  // table.
  std::size_t start = kept.size() - 1;
  for (std::size_t i = 0; i + 1 < kept.size(); ++i)
    if (isOneOf(particles, kept[i])) {
      start = i;
      break;
    }
  Parts result;
  result.given.assign(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(start));
  for (std::size_t i = start; i < kept.size(); ++i) {
    if (!result.surname.empty()) result.surname.push_back(' ');
    result.surname += kept[i];
  }
  return result;
}

std::vector<Suggestion> NameLinking::suggestions(const std::vector<Named>& names) {
  struct Split {
    const Named* named;
    Parts parts;
  };
  std::vector<Split> split;
  for (const auto& n : names)
    if (auto p = parts(n.label)) split.push_back({&n, std::move(*p)});
  std::map<std::string, int> perSurname;
  for (const auto& s : split) ++perSurname[lower(s.parts.surname)];
  std::vector<Suggestion> out;
  for (std::size_t i = 0; i < split.size(); ++i) {
    for (std::size_t j = i + 1; j < split.size(); ++j) {
      const Split* x = &split[i];
      const Split* y = &split[j];
      // Puts the less complete name in x: the one with fewer given names, then the shorter label,
      // then the smaller ID. The direction of a suggestion, from x to y, therefore does not depend
      // on the input order.
      const bool swap = [&] {
        if (x->parts.given.size() != y->parts.given.size()) return y->parts.given.size() < x->parts.given.size();
        const auto lx = characters(x->named->label), ly = characters(y->named->label);
        if (lx != ly) return ly < lx;
        return y->named->id < x->named->id;
      }();
      if (swap) std::swap(x, y);
      if (x->named->id == y->named->id) continue;
      if (caseFolded(x->parts.surname) != caseFolded(y->parts.surname)) continue;
      Ground ground;
      // "Smith" has no given name that could contradict "John Smith". When neither side has one,
      // as with "Smith" and "Mr Smith", the next branch takes the pair, because two empty lists
      // count as the same.
      if (x->parts.given.empty() && !y->parts.given.empty()) {
        ground = Ground::surnameOnly;
      } else if (sameGivenNames(x->parts.given, y->parts.given)) {
        if (caseFolded(x->named->label) == caseFolded(y->named->label)) continue;
        ground = Ground::sameNameWrittenDifferently;
      } else {
        bool agree = true;
        for (std::size_t k = 0; k < x->parts.given.size() && agree; ++k) {
          // Each given name of x must be a prefix of the one at the same place in y, so "J. Smith"
          // agrees with "John Smith", and "Jo Smith" does too. An empty string is a prefix of
          // everything, so an empty initial is refused.
          const std::string initial = lower(trimDots(x->parts.given[k]));
          agree = !initial.empty() && k < y->parts.given.size() && lower(y->parts.given[k]).starts_with(initial);
        }
        if (!agree) continue;
        ground = Ground::initialAndSurname;
      }
      // The count includes both names of this pair, so 2 is taken off: three names with the
      // surname Smith leave 1 other.
      const int others = std::max(0, perSurname[lower(x->parts.surname)] - 2);
      out.push_back(Suggestion{x->named->id + "\u2192" + y->named->id, x->named->id, y->named->id, ground, others});
    }
  }
  // Stronger grounds come first, then pairs whose surname fewer other names share, as those are
  // less ambiguous.
  std::stable_sort(out.begin(), out.end(), [](const Suggestion& a, const Suggestion& b) {
    if (groundRank(a.ground) != groundRank(b.ground)) return groundRank(a.ground) < groundRank(b.ground);
    return a.othersWithSameSurname < b.othersWithSameSurname;
  });
  return out;
}

std::vector<Suggestion> NameLinking::suggestions(const std::vector<EntityIndex::Entity>& values) {
  std::vector<Named> names;
  for (const auto& v : values)
    if (v.category == detect::PIICategory::personalName) names.push_back({v.id, v.label});
  return suggestions(names);
}

std::string Suggestion::explanation(std::string_view fromLabel, std::string_view intoLabel) const {
  const std::string f(fromLabel), i(intoLabel);
  std::string sentence;
  switch (ground) {
    case Ground::initialAndSurname:
      sentence = "\u201C" + f + "\u201D could be \u201C" + i + "\u201D \u2014 same surname, and the initial agrees.";
      break;
    case Ground::surnameOnly:
      sentence =
          "\u201C" + f + "\u201D could be \u201C" + i + "\u201D \u2014 same surname, with no given name to disagree.";
      break;
    case Ground::sameNameWrittenDifferently:
      sentence = "\u201C" + f + "\u201D is \u201C" + i +
                 "\u201D written differently \u2014 the same given name and surname, reordered or with a title.";
      break;
    // Returns directly, because the warning about shared surnames below applies only to names.
    case Ground::partOfLongerValue:
      return "\u201C" + f + "\u201D appears inside \u201C" + i +
             "\u201D on the same page, so it is probably a piece of it that was read on its own.";
  }
  if (othersWithSameSurname >= 1)
    sentence += " " + std::to_string(othersWithSameSurname) + " other name" + (othersWithSameSurname == 1 ? "" : "s") +
                " in this set shares that surname, so check before merging.";
  return sentence;
}

std::vector<Suggestion> FragmentLinking::suggestions(const std::vector<EntityIndex::Entity>& values) {
  struct Compact {
    const EntityIndex::Entity* value;
    std::string form;
    std::size_t length;
  };
  std::vector<Compact> compact;
  for (const auto& v : values) {
    // Personal names are left to NameLinking, which compares them by their parts.
    if (v.category == detect::PIICategory::personalName) continue;
    const std::string folded = folding::caseAndDiacriticFolded(detect::ScriptNormalizer::normalize(v.label));
    icu::UnicodeString kept;
    // Separators are dropped so that a hyphen or space in one form does not stop it from being
    // found in another.
    forEachScalar(folded, [&](UChar32 c) {
      if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) kept.append(c);
    });
    std::string form = text::toUtf8(kept);
    const std::size_t length = characters(form);
    compact.push_back({&v, std::move(form), length});
  }
  // The pointers into compact stay valid because it no longer grows from here on.
  std::map<std::string, std::vector<const Compact*>> pages;
  for (const auto& c : compact) {
    std::set<std::string> seen;
    for (const auto& o : c.value->occurrences) {
      std::string key = o.documentID + "#" + std::to_string(o.unitIndex);
      if (seen.insert(key).second) pages[key].push_back(&c);
    }
  }
  std::map<std::string, Suggestion> found;
  for (const auto& [page, onPage] : pages) {
    for (const Compact* candidate : onPage) {
      // Very short forms would turn up by chance inside many unrelated values.
      if (candidate->length < 3) continue;
      const Compact* chosen = nullptr;
      for (const Compact* other : onPage) {
        if (other->value->id == candidate->value->id || other->length <= candidate->length) continue;
        if (other->form.find(candidate->form) == std::string::npos) continue;
        // The shortest form that contains the candidate wins, and the first one on a tie: for
        // "1234", a page with "061234" and "0612345678" gives "061234".
        if (!chosen || other->length < chosen->length) chosen = other;
      }
      if (!chosen) continue;
      const std::string id = "fragment|" + candidate->value->id + "|" + chosen->value->id;
      // The ID names both values, so a pair found on several pages gives one suggestion. The map
      // also puts the results in order of ID.
      found.emplace(id, Suggestion{id, candidate->value->id, chosen->value->id, Ground::partOfLongerValue, 0});
    }
  }
  std::vector<Suggestion> out;
  for (auto& [id, s] : found) out.push_back(std::move(s));
  return out;
}

// A label with no letters is returned too, since isLatinName requires at least one.
std::vector<std::string> labelsBeyondLatin(const std::vector<std::string>& labels) {
  std::vector<std::string> out;
  for (const auto& l : labels)
    if (!NameLinking::isLatinName(l)) out.push_back(l);
  return out;
}

}  // namespace calverin::kit
