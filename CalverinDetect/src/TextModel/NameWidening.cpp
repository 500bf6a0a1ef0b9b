#include <calverin/detect/TextModel/NameWidening.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <calverin/platform/Text.h>

#include <calverin/detect/TextModel/Windows.h>
#include <calverin/detect/Vocabulary/Words.h>

namespace calverin::detect::NameWidening {

// The word lists the filters ask.
using namespace vocabulary;

namespace {

struct Word {
  int32_t lower = 0, upper = 0;
  std::string folded;        // lower-cased
  bool capitalised = false;  // starts with an upper- or title-case letter
  bool digits = false;
  bool initial = false;  // one letter
};

bool isLetter(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0; }
bool isJoiner(UChar32 c) { return c == u'-' || c == u'\'' || c == 0x2019 || c == 0x2010 || c == 0x2011 || c == 0x02BC; }
bool isLineBreak(UChar32 c) {
  return c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}
bool isSpace(UChar32 c) { return u_isUWhiteSpace(c) && !isLineBreak(c); }

// Letter runs joined by single hyphens or apostrophes ("Okonjo-Hale", "O'Neill"), with digits.
std::vector<Word> wordsOf(const icu::UnicodeString& text) {
  std::vector<Word> out;
  const int32_t n = text.length();
  int32_t i = 0;
  while (i < n) {
    const UChar32 c = text.char32At(i);
    if (!(isLetter(c) || u_isdigit(c))) {
      i += U16_LENGTH(c);
      continue;
    }
    Word w;
    w.lower = i;
    int letters = 0;
    while (i < n) {
      const UChar32 d = text.char32At(i);
      if (isLetter(d) || u_isdigit(d) || u_getCombiningClass(d) != 0) {
        if (u_isdigit(d)) w.digits = true;
        if (isLetter(d)) ++letters;
        i += U16_LENGTH(d);
      } else if (isJoiner(d) && i + U16_LENGTH(d) < n && isLetter(text.char32At(i + U16_LENGTH(d))) &&
                 isLetter(text.char32At(text.moveIndex32(i, -1)))) {
        i += U16_LENGTH(d);
      } else {
        break;
      }
    }
    w.upper = i;
    const UChar32 first = text.char32At(w.lower);
    w.capitalised = u_isupper(first) || u_istitle(first);
    w.initial = letters == 1 && !w.digits;
    icu::UnicodeString folded = text.tempSubStringBetween(w.lower, w.upper);
    folded.toLower(icu::Locale::getRoot());
    folded.toUTF8String(w.folded);
    out.push_back(std::move(w));
  }
  return out;
}

// Word k starts a line or a sentence: its capital says nothing.
bool startsLineOrSentence(const icu::UnicodeString& text, const std::vector<Word>& words, size_t k);

}  // namespace

namespace {

// A text's words and what a name's widening asks of each: the tests the name rules are made of.
class NamePage {
public:
  NamePage(const icu::UnicodeString& text, const std::vector<TextRange>& leaning)
      : text(text), words(wordsOf(text)), leaning_(leaning) {}

  const icu::UnicodeString& text;
  const std::vector<Word> words;

  bool leans(const Word& w) const {
    return std::any_of(leaning_.begin(), leaning_.end(),
                       [&](const TextRange& r) { return r.lower < w.upper && w.lower < r.upper; });
  }
  // Words a and a + 1 stand side by side on one line: only spaces between them (a few, not a
  // column gap), after a full stop only when a is an initial or a title ("J. Smith", "Dr. Okafor");
  // initials and the short forms of particles may be written together ("J.M.", "v.d.").
  bool adjacent(size_t a) const {
    int32_t i = words[a].upper;
    const int32_t end = words[a + 1].lower;
    const bool dotted = i < end && text.charAt(i) == u'.' && (words[a].initial || isTitle(words[a].folded));
    if (dotted) ++i;
    if (dotted && end == i && words[a].initial && words[a + 1].initial) return true;
    if (end - i < 1 || end - i > 2) return false;
    for (; i < end; ++i) {
      const bool elision = i + 1 == end && words[a + 1].folded == "t" &&
                           (text.charAt(i) == u'\'' || text.charAt(i) == 0x2019) && i > words[a].upper;
      if (!isSpace(text.charAt(i)) && !elision) return false;
    }
    return true;
  }
  // An initial written with its full stop ("A. v.d. Berg"): a given name even when the letter is
  // also a word ("A", "I").
  bool dottedInitial(size_t k) const {
    return words[k].initial && words[k].capitalised && words[k].upper < text.length() &&
           text.charAt(words[k].upper) == u'.';
  }
  // A particle of a surname, or a piece of one written short ("v" and "d" of "v.d.").
  bool particleWord(size_t k) const {
    // "'t" of "van 't Hof", written with its apostrophe.
    const bool elided = words[k].folded == "t" && words[k].lower > 0 &&
                        (text.charAt(words[k].lower - 1) == u'\'' || text.charAt(words[k].lower - 1) == 0x2019);
    return elided || isParticle(words[k].folded) ||
           (words[k].initial && !words[k].capitalised && words[k].upper < text.length() &&
            text.charAt(words[k].upper) == u'.');
  }
  // A preposition or article run together with the word after it ("D'après", "l'avocat"); not a
  // name written with one ("D'Angelo", "O'Neill": a capital follows).
  bool elidedFunctionWord(size_t k) const {
    static const std::unordered_set<std::string> elided{"d", "l", "qu", "j", "n", "s", "c", "m", "t"};
    const int32_t at = text.tempSubStringBetween(words[k].lower, words[k].upper).indexOf(u'\'');
    const int32_t curly = text.tempSubStringBetween(words[k].lower, words[k].upper).indexOf(u'\u2019');
    const int32_t mark = at >= 0 ? at : curly;
    if (mark <= 0 || words[k].lower + mark + 1 >= words[k].upper) return false;
    return elided.contains(words[k].folded.substr(0, static_cast<size_t>(mark))) &&
           u_islower(text.char32At(words[k].lower + mark + 1));
  }
  // A word that may be part of the name beside it: a capitalised word that is no title and no
  // ordinary word. Before a name it is taken as a given name (at a line start too: the ordinary
  // words that start sentences stop it); after a name only when the name is one word so far (a
  // given name missing its surname) or the model leant towards it.
  bool namePart(size_t k, bool leftward, bool alone) const {
    const Word& w = words[k];
    // "M." starting a sentence is the French title ("... d'identité. M. Du Pont"), after a title an
    // initial ("Herr M. de Boer").
    if (dottedInitial(k))
      return !(isTitle(w.folded) && startsLineOrSentence(text, words, k) && !(k > 0 && isTitle(words[k - 1].folded)));
    if (w.digits || !w.capitalised || isTitle(w.folded) || isOrdinaryWord(w.folded) || elidedFunctionWord(k))
      return false;
    return leftward || alone || w.initial || leans(w);
  }
  bool startsSomething(size_t k) const { return startsLineOrSentence(text, words, k); }
  // Stronger evidence, asked of a word that would join a name only across a particle: "Pieter
  // de Vries" found as "Vries", but not the heading "Déclaration de Bastien Roucoule".
  bool surely(size_t k) const {
    const Word& w = words[k];
    return namePart(k, true, false) && (w.initial || leans(w) || !startsSomething(k));
  }
  // A capitalised word that the page also writes as a name elsewhere: after a title ("Mrs Do"), or,
  // for a short surname that is also a word of some language ("Do", "Ma", "Le"), capitalised inside a
  // sentence ("Volgens Do staat"): the page itself uses it as a name. A longer word capitalised inside
  // a sentence is as often a noun or a product's name ("Artifact Registry").
  bool confirmedElsewhere(size_t k) const {
    const Word& w = words[k];
    if (!w.capitalised || w.initial || w.digits || isTitle(w.folded) || isLabelWord(w.folded) ||
        isCapitalisedPronoun(w.folded))
      return false;
    const bool shortWord = platform::text::graphemeCount(w.folded) <= 3;
    for (size_t j = 0; j < words.size(); ++j) {
      if (j == k || words[j].folded != w.folded || !words[j].capitalised) continue;
      if (j > 0 && isTitle(words[j - 1].folded) && adjacent(j - 1)) return true;
      if (shortWord && !startsSomething(j)) return true;
    }
    return false;
  }
  // Words a and a + 1 stand on one line with a dash spaced on both sides between them, as a
  // double-barrelled surname is often written ("Jansen - de Vries").
  bool spacedDash(size_t a) const {
    int32_t i = words[a].upper;
    const int32_t end = words[a + 1].lower;
    if (end - i < 3 || end - i > 5) return false;
    int dashes = 0;
    bool spaceBefore = false, spaceAfter = false;
    for (; i < end; ++i) {
      const char16_t c = text.charAt(i);
      if (c == u'-' || c == 0x2013 || c == 0x2014) {
        ++dashes;
      } else if (isSpace(c)) {
        (dashes ? spaceAfter : spaceBefore) = true;
      } else {
        return false;
      }
    }
    return dashes == 1 && spaceBefore && spaceAfter;
  }
  // A role or a department after a name and a dash ("John Smith - Sales"): no second surname.
  // A street's name with its house number beside it ("Herengracht 12"): an address begins there.
  bool streetWithNumber(size_t k) const {
    return isStreetWord(words[k].folded) && k + 1 < words.size() && words[k + 1].digits && adjacent(k);
  }
  bool roleWord(size_t k) const {
    return isDepartmentWord(words[k].folded) || isOrdinaryWord(words[k].folded) || isLabelWord(words[k].folded);
  }
  // A title, unless it is the last of initials written together ("M" of "J.M." is no "M.").
  bool titleAt(size_t k) const {
    const bool afterInitial = k > 0 && words[k - 1].initial && words[k - 1].upper + 1 == words[k].lower &&
                              text.charAt(words[k - 1].upper) == u'.';
    return isTitle(words[k].folded) && !(words[k].initial && afterInitial);
  }
  // What stands before a name is no part of it: a courtesy title or a greeting the model read into
  // it, or a function word whose capital is the sentence's ("Frau Annette", "Beste Fatima", "Als
  // Hendrik"). An initial with its full stop is a given name ("I. Bakker"), and "M." after a title
  // too ("Herr M. de Boer"); only alone before a name is "M." the French title.
  bool leftOut(size_t k) const {
    if (particleWord(k)) return false;
    if (dottedInitial(k))
      return titleAt(k) && !(k > 0 && isTitle(words[k - 1].folded) && words[k - 1].upper + 2 >= words[k].lower);
    return titleAt(k) || isGreeting(words[k].folded) || (isOrdinaryWord(words[k].folded) && startsSomething(k)) ||
           elidedFunctionWord(k);
  }

private:
  const std::vector<TextRange>& leaning_;
};

// Leftwards from word `from`: given names, middle names and initials, and the particles of a
// surname.
size_t widenedLeft(const NamePage& page, size_t from) {
  const auto& words = page.words;
  for (int added = 0; added < maxAddedWords && from > 0;) {
    const size_t k = from - 1;
    // The first half of a double-barrelled surname over a spaced dash, where a title or a given
    // name stands before it ("Rajesh Kumar - Smith" found as "Smith"); a sentence's dash joins
    // other words ("Schild - Schwimmen"), and so does a letterhead's between a firm and its street
    // ("Van Dam Notarissen - Herengracht 12").
    if (page.spacedDash(k) && !page.streetWithNumber(k + 1) && page.namePart(k, true, false) && !page.roleWord(k) &&
        !isCommonWord(words[k].folded) && k > 0 && page.adjacent(k - 1) &&
        (page.titleAt(k - 1) ||
         (page.namePart(k - 1, true, false) && !page.roleWord(k - 1) && !page.startsSomething(k)))) {
      from = k;
      ++added;
      continue;
    }
    if (!page.adjacent(k)) break;
    if (page.particleWord(k)) {
      size_t run = k;  // the first particle of "van der", "v.d.", "von der"
      while (run > 0 && page.adjacent(run - 1) && page.particleWord(run - 1) && k - run < 3) --run;
      const bool bridged = run > 0 && page.adjacent(run - 1) && (page.surely(run - 1) || page.titleAt(run - 1));
      if (bridged && !page.titleAt(run - 1)) {
        from = run - 1;  // "Pieter de Vries" found as "Vries"
        ++added;
        continue;
      }
      if (bridged || words[run].capitalised || run < k) from = run;  // "Mevrouw van Dellen", "De Vries"
      break;
    }
    if (!page.namePart(k, true, false)) break;
    from = k;
    ++added;
  }
  return from;
}

// Rightwards from word `to` of a name that starts at `from`: the surname of a given name found
// alone, or words the model leant towards.
size_t widenedRight(const NamePage& page, size_t from, size_t to) {
  const auto& words = page.words;
  for (int added = 0; added < maxAddedWords && to + 1 < words.size();) {
    const size_t k = to + 1;
    const bool afterTitle = from > 0 && page.titleAt(from - 1) && page.adjacent(from - 1);
    if (page.spacedDash(to) && (from < to || afterTitle)) {
      // The second half of a double-barrelled surname, with its particles written small, after a
      // given name and a surname or a title and a surname ("Marieke Jansen - de Vries", "Mr Kumar -
      // Smith"): a sentence's dash joins other words
      // ("Schild - Schwimmen verboten", "Polymorphie - Der Fehler"), and so does a letterhead's
      // between a firm and its street ("Van Dam Notarissen - Herengracht 12").
      size_t j = k;
      while (j + 1 < words.size() && page.particleWord(j) && !words[j].capitalised && page.adjacent(j)) ++j;
      if (words[j].capitalised && !words[j].digits && !page.roleWord(j) && !isTitle(words[j].folded) &&
          !isCommonWord(words[j].folded) && !page.particleWord(j) && !page.streetWithNumber(j)) {
        to = j;
        ++added;
        continue;
      }
      break;
    }
    if (!page.adjacent(to)) break;
    // "zur" and "zum" too, after a given name ("Annette zur Linde"); before a found word they
    // join German nouns more often than names ("Kann zur Angabe").
    const auto rightParticle = [&](size_t j) {
      return page.particleWord(j) || words[j].folded == "zur" || words[j].folded == "zum";
    };
    if (rightParticle(k)) {
      size_t j = k;
      while (j + 1 < words.size() && rightParticle(j) && page.adjacent(j) && j - k < 3) ++j;
      if (j > k && j < words.size() && page.adjacent(j - 1) && page.namePart(j, false, from == to)) {
        to = j;  // "Pieter" found, "de Vries" or "van der Berg" not
        ++added;
        continue;
      }
    }
    // A name that ends in a particle ("Aoife Ní") goes on to the word after it; a word the page
    // writes as a name elsewhere is a surname here too ("Thi Linh" found, "Do" not).
    if (!page.namePart(k, false, from == to || isParticle(words[to].folded)) && !page.confirmedElsewhere(k)) break;
    to = k;
    ++added;
  }
  return to;
}

// One person found, widened over the words of its name; none when what was found names no one.
std::optional<GLiNER::Entity> widenedPerson(const NamePage& page, const GLiNER::Entity& e) {
  const auto& words = page.words;
  // The name's first and last words (a name cut inside a word takes in the whole word).
  std::optional<size_t> first, last;
  for (size_t k = 0; k < words.size(); ++k) {
    if (words[k].upper <= e.range.lower || words[k].lower >= e.range.upper) continue;
    if (!first) first = k;
    last = k;
  }
  if (!first) return e;
  size_t from = *first, to = *last;
  // The name starts after what is left out before it and is widened from there ("Herr Jun": "Jun
  // Xu").
  int32_t lower = e.range.lower;
  while (from < to && page.leftOut(from)) {
    ++from;
    lower = words[from].lower;
  }
  // A title, a greeting or an elided preposition alone names no one ("Herr" read apart from "J. Xu",
  // "D'après" before "Ho"), and would join the name beside it when entities are merged.
  if (from == to && !page.dottedInitial(from) &&
      (page.titleAt(from) || isGreeting(words[from].folded) || page.elidedFunctionWord(from)))
    return std::nullopt;
  // Not leftwards over what was just left out.
  if (from == *first) from = widenedLeft(page, from);
  to = widenedRight(page, from, to);
  GLiNER::Entity widened = e;
  widened.range = TextRange{std::min(lower, words[from].lower), std::max(e.range.upper, words[to].upper)};
  return widened;
}

// Person entities that overlap become one; the others are kept as they are.
std::vector<GLiNER::Entity> joinedPersons(const std::vector<GLiNER::Entity>& entities) {
  std::vector<GLiNER::Entity> persons, joined, kept;
  for (const auto& e : entities) (e.label == GLiNER::Label::person ? persons : kept).push_back(e);
  std::stable_sort(persons.begin(), persons.end(),
                   [](const GLiNER::Entity& a, const GLiNER::Entity& b) { return a.range.lower < b.range.lower; });
  for (const auto& p : persons) {
    if (!joined.empty() && joined.back().range.overlaps(p.range)) {
      joined.back().range.upper = std::max(joined.back().range.upper, p.range.upper);
      joined.back().score = std::max(joined.back().score, p.score);
    } else {
      joined.push_back(p);
    }
  }
  kept.insert(kept.end(), joined.begin(), joined.end());
  return kept;
}

}  // namespace

std::vector<GLiNER::Entity> widen(const icu::UnicodeString& text, const std::vector<GLiNER::Entity>& entities,
                                  const std::vector<TextRange>& leaning) {
  const bool anyPerson = std::any_of(entities.begin(), entities.end(),
                                     [](const GLiNER::Entity& e) { return e.label == GLiNER::Label::person; });
  if (!anyPerson) return entities;
  const NamePage page(text, leaning);
  std::vector<GLiNER::Entity> out;
  out.reserve(entities.size());
  for (const auto& e : entities) {
    if (e.label != GLiNER::Label::person) {
      out.push_back(e);
      continue;
    }
    if (auto widened = widenedPerson(page, e)) out.push_back(std::move(*widened));
  }
  return Windows::merge(joinedPersons(out));
}

namespace {
bool startsLineOrSentence(const icu::UnicodeString& text, const std::vector<Word>& words, size_t k) {
  int32_t i = words[k].lower;
  while (i > 0 && isSpace(text.charAt(i - 1))) --i;
  if (i == 0 || isLineBreak(text.charAt(i - 1))) return true;
  const char16_t c = text.charAt(i - 1);
  if (c == u'.' && k > 0 && words[k - 1].upper == i - 1 && (words[k - 1].initial || isTitle(words[k - 1].folded)))
    return false;
  return c == u'.' || c == u'!' || c == u'?' || c == u'\u2026';
}
}  // namespace

std::vector<GLiNER::Entity> withoutCapitalisedCommonWords(const icu::UnicodeString& text,
                                                          const std::vector<GLiNER::Entity>& entities) {
  const bool anyPerson = std::any_of(entities.begin(), entities.end(),
                                     [](const GLiNER::Entity& e) { return e.label == GLiNER::Label::person; });
  if (!anyPerson) return entities;
  const std::vector<Word> words = wordsOf(text);
  std::vector<GLiNER::Entity> out;
  for (const auto& e : entities) {
    if (e.label == GLiNER::Label::person) {
      std::vector<size_t> inside;
      for (size_t k = 0; k < words.size(); ++k)
        if (words[k].lower < e.range.upper && e.range.lower < words[k].upper) inside.push_back(k);
      if (inside.size() == 1) {
        const Word& w = words[inside[0]];
        // Only function and letter words: a surname that is also an ordinary noun ("Brown said the
        // brown envelope ...") must stay a name, since a dropped name is a leak.
        if (w.capitalised && !w.initial && isOrdinaryWord(w.folded) && startsLineOrSentence(text, words, inside[0]))
          continue;
      }
    }
    out.push_back(e);
  }
  return out;
}

namespace {

bool isBracket(UChar32 c) {
  return c == u'(' || c == u')' || c == u'[' || c == u']' || c == u'{' || c == u'}' || c == u'<' || c == u'>';
}

// The range without the spaces and the punctuation at its ends that belongs to no word (a stray
// bracket or dash the model took in).
TextRange trimmed(const icu::UnicodeString& text, TextRange r) {
  const auto loose = [](UChar32 c) {
    return u_isUWhiteSpace(c) || isBracket(c) || c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u',' ||
           c == u';' || c == u':' || c == u'*' || c == u'"' || c == u'\u201C' || c == u'\u201D';
  };
  while (r.lower < r.upper && loose(text.char32At(r.lower))) r.lower = text.moveIndex32(r.lower, 1);
  while (r.upper > r.lower && loose(text.char32At(text.moveIndex32(r.upper, -1))))
    r.upper = text.moveIndex32(r.upper, -1);
  return r;
}

int lettersIn(const icu::UnicodeString& text, TextRange r) {
  int n = 0;
  for (int32_t i = r.lower; i < r.upper; i = text.moveIndex32(i, 1))
    if (isLetter(text.char32At(i))) ++n;
  return n;
}

// A postcode of one of the forms the address forms know: "1015 CJ", "88101 Eichstätt",
// "Berlin 10115", "75 002 Paris", "1060 Wien", "M14 6EE", "H3B 1A7", "D02 XY45", "IL 62701",
// "1100-048", "00-950".
bool hasPostcode(const icu::UnicodeString& piece) {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(R"((?<![\p{L}\p{N}/])(?<![\p{N}][.,])(?:)"
                                     R"([1-9][0-9]{3} ?[A-Z]{2}(?![\p{L}\p{N}]))"
                                     R"(|[0-9]{5}(?=\s+\p{Lu})|(?<=\p{L},? )[0-9]{5}(?![\p{L}\p{N}]|[.,][0-9]))"
                                     R"(|[0-9]{2} [0-9]{3}(?=\s+\p{Lu})|[0-9]{3} [0-9]{2}(?=\s+\p{Lu}))"
                                     R"(|[1-9][0-9]{3}(?=[ \t]{1,3}\p{Lu}))"
                                     R"(|[0-9]{4}-[0-9]{3}(?![\p{N}-])|[0-9]{2}-[0-9]{3}(?![\p{N}-]))"
                                     R"(|[A-Z]{1,2}[0-9][A-Z0-9]? ?[0-9][A-Z]{2}(?![\p{L}\p{N}]))"
                                     R"(|[A-Z][0-9][A-Z] ?[0-9][A-Z][0-9](?![\p{L}\p{N}]))"
                                     R"(|[A-Z][0-9][0-9W] [A-Z0-9]{4}(?![\p{L}\p{N}]))"
                                     R"(|(?<=[A-Z]{2} )[0-9]{5}(?:-[0-9]{4})?(?![\p{N}])))"),
        0, status));
    return U_SUCCESS(status) ? std::move(p) : nullptr;
  }();
  if (!pattern) return false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(piece, status));
  if (U_FAILURE(status)) return false;
  while (m->find(status) && U_SUCCESS(status)) {
    const int32_t start = m->start(status), end = m->end(status);
    if (U_FAILURE(status)) return false;
    // A number after a month is the year of a date ("11. Mai 2022", "September 2022   TEST").
    {
      int32_t to = start;
      while (to > 0 &&
             (u_isUWhiteSpace(piece.charAt(to - 1)) || piece.charAt(to - 1) == u'.' || piece.charAt(to - 1) == u','))
        --to;
      int32_t from = to;
      while (from > 0 && u_isalpha(piece.char32At(piece.moveIndex32(from, -1)))) from = piece.moveIndex32(from, -1);
      icu::UnicodeString before = piece.tempSubStringBetween(from, to);
      before.toLower(icu::Locale::getRoot());
      std::string word;
      before.toUTF8String(word);
      if (isMonthWord(word)) continue;
    }
    // Four digits before a word ("1060 Wien") are a year or a size when that word is a month or a
    // unit ("1024 Jun 17", "2000 MiB").
    if (end - start == 4) {
      int32_t from = end;
      while (from < piece.length() && u_isUWhiteSpace(piece.charAt(from))) ++from;
      int32_t to = from;
      while (to < piece.length() && u_isalpha(piece.char32At(to))) to = piece.moveIndex32(to, 1);
      icu::UnicodeString next = piece.tempSubStringBetween(from, to);
      next.toLower(icu::Locale::getRoot());
      std::string word;
      next.toUTF8String(word);
      if (isMonthWord(word) || isUnitWord(word)) continue;
    }
    return true;
  }
  return false;
}

// A letter or underscore right before "(" and a digit: "dpkg(1)", "LOGIN(1", "f(2)". A digit
// before it may be a house number ("Flat 3(2)").
bool hasSectionReference(const icu::UnicodeString& text, TextRange r) {
  for (int32_t i = r.lower + 1; i + 1 < r.upper; ++i) {
    if (text.charAt(i) != u'(' || !u_isdigit(text.charAt(i + 1))) continue;
    const UChar32 before = text.char32At(text.moveIndex32(i, -1));
    if (isLetter(before) || before == u'_') return true;
  }
  return false;
}

// Word k is a possessive: "Murphy's", "Agnes'".
bool isPossessive(const icu::UnicodeString& text, const std::vector<Word>& words, size_t k) {
  const std::string& f = words[k].folded;
  if (f.size() > 2 && (f.ends_with("'s") || f.ends_with("\u2019s"))) return true;
  const int32_t after = words[k].upper;
  return !f.empty() && f.back() == 's' && after < text.length() &&
         (text.charAt(after) == u'\'' || text.charAt(after) == 0x2019);
}

// Only spaces (no line end) between words a and b.
bool spacedOnLine(const icu::UnicodeString& text, const std::vector<Word>& words, size_t a, size_t b) {
  if (words[a].upper >= words[b].lower) return false;
  for (int32_t i = words[a].upper; i < words[b].lower; ++i)
    if (!isSpace(text.charAt(i))) return false;
  return true;
}

// An option's shape: "-a", "-W", "-iname", "--mode", "--what-if". Capitalised words after one dash
// ("-Jan") are no option: a signature.
bool optionShaped(const icu::UnicodeString& token) {
  int32_t dashes = 0;
  while (dashes < token.length() && dashes < 2 && token.charAt(dashes) == u'-') ++dashes;
  const int32_t rest = token.length() - dashes;
  if (dashes == 0 || rest == 0) return false;
  if (rest == 1) return u_isalnum(token.charAt(dashes)) != 0;
  for (int32_t k = dashes; k < token.length(); ++k) {
    const char16_t c = token.charAt(k);
    if (!(u_islower(c) || u_isdigit(c) || (c == u'-' && k > dashes))) return false;
  }
  return true;
}

// Where a command-line option ("-a", "--mode") ends right before `at`, parted from it by spaces on
// the same line: the option's start, or -1.
int32_t optionBefore(const icu::UnicodeString& text, int32_t at) {
  int32_t i = at;
  while (i > 0 && isSpace(text.charAt(i - 1))) --i;
  if (i == at) return -1;
  const int32_t end = i;
  while (i > 0 && !u_isUWhiteSpace(text.charAt(i - 1))) --i;
  if (i < end && text.charAt(i) == u'[') ++i;
  return optionShaped(text.tempSubStringBetween(i, end)) ? i : -1;
}

// How many words of the page are options, with brackets, commas and an "=value" around them.
int32_t optionCount(const icu::UnicodeString& text) {
  int32_t count = 0;
  for (int32_t i = 0; i < text.length();) {
    while (i < text.length() && u_isUWhiteSpace(text.charAt(i))) ++i;
    int32_t end = i;
    while (end < text.length() && !u_isUWhiteSpace(text.charAt(end))) ++end;
    int32_t a = i, b = end;
    while (a < b && (text.charAt(a) == u'[' || text.charAt(a) == u'(')) ++a;
    for (int32_t k = a; k < b; ++k)
      if (text.charAt(k) == u'=') {
        b = k;
        break;
      }
    while (b > a && (text.charAt(b - 1) == u',' || text.charAt(b - 1) == u']' || text.charAt(b - 1) == u')' ||
                     text.charAt(b - 1) == u';' || text.charAt(b - 1) == u'|'))
      --b;
    if (b > a && optionShaped(text.tempSubStringBetween(a, b))) ++count;
    i = end;
  }
  return count;
}

// An option is read as one only inside a synopsis's brackets or on a page that writes other options
// too: a lone "-J Smith" under a letter is a signature.
bool amongOptions(const icu::UnicodeString& text, int32_t optionStart, std::optional<int32_t>& options) {
  int32_t i = optionStart;
  while (i > 0 && isSpace(text.charAt(i - 1))) --i;
  if (i > 0 && text.charAt(i - 1) == u'[') return true;
  if (!options) options = optionCount(text);
  return *options >= 2;
}

// Word k starts a line or a sentence, also behind an opening quote or bracket ("“Nothing",
// "(Zeigt"); not behind a dash, which opens the line that names a quotation's author ("-- Due").
bool startsAfterOpening(const icu::UnicodeString& text, const std::vector<Word>& words, size_t k) {
  int32_t i = words[k].lower;
  const auto opening = [](char16_t c) {
    return c == u'"' || c == u'\'' || c == u'(' || c == u'[' || c == 0x201C || c == 0x201E || c == 0x00AB ||
           c == 0x2018 || c == 0x00BF || c == 0x00A1;
  };
  bool passed = false;
  while (i > 0 && (isSpace(text.charAt(i - 1)) || opening(text.charAt(i - 1)))) {
    passed = passed || opening(text.charAt(i - 1));
    --i;
  }
  if (!passed) return startsLineOrSentence(text, words, k);
  if (i == 0 || isLineBreak(text.charAt(i - 1))) return true;
  const char16_t c = text.charAt(i - 1);
  return c == u'.' || c == u'!' || c == u'?' || c == u':' || c == u'\u2026';
}

// The line holding `at` starts with a dash, as a quotation's signature does ("-- Jack Handey, ...").
bool onSignatureLine(const icu::UnicodeString& text, int32_t at) {
  int32_t line = at;
  while (line > 0 && !isLineBreak(text.charAt(line - 1))) --line;
  while (line < at && isSpace(text.charAt(line))) ++line;
  return line < at && (text.charAt(line) == u'-' || text.charAt(line) == 0x2013 || text.charAt(line) == 0x2014);
}

// Only spaces, and a signature's dashes, between the start of its line and `at`.
bool startsLineAfterDash(const icu::UnicodeString& text, int32_t at) {
  int32_t i = at;
  while (i > 0 && (isSpace(text.charAt(i - 1)) || text.charAt(i - 1) == u'-' || text.charAt(i - 1) == 0x2013 ||
                   text.charAt(i - 1) == 0x2014))
    --i;
  return i == 0 || isLineBreak(text.charAt(i - 1));
}

// The word from `lower` to `upper` is a word of running text, not part of an address, a path or a
// host name ("ibm.com", "/usr/lib", "jan@example.org") where names are written in lower case.
bool standsAlone(const icu::UnicodeString& text, int32_t lower, int32_t upper) {
  if (lower > 0) {
    const UChar32 before = text.char32At(text.moveIndex32(lower, -1));
    if (!(u_isUWhiteSpace(before) || before == u'(' || before == u'"' || before == 0x201C || before == 0x2018 ||
          before == 0x00AB))
      return false;
  }
  if (upper >= text.length()) return true;
  const UChar32 after = text.char32At(upper);
  if (after == u'.' || after == u'!' || after == u'?' || after == u',' || after == u';' || after == u':') {
    const int32_t next = text.moveIndex32(upper, 1);
    return next >= text.length() || u_isUWhiteSpace(text.char32At(next));
  }
  return u_isUWhiteSpace(after) || after == u')' || after == u'"' || after == 0x201D || after == 0x2019 ||
         after == 0x00BB;
}

// A capitalised word right after a courtesy title, on the same line with only spaces or the
// title's full stop between ("Ms Voorbeeld", "Frau Salz", "heer Bakker", "Sra. Archivo"): a surname,
// even one that is also an ordinary word or a manual heading. Label and function words are not.
bool surnameAfterTitle(const icu::UnicodeString& text, const std::vector<Word>& words, size_t k) {
  if (k == 0 || k >= words.size()) return false;
  // The particles written small between the title and the surname are the surname's ("notaris ten
  // Velde", "Herr von der Heide").
  size_t t = k - 1;
  while (t > 0 && k - t <= 3 && !words[t].capitalised && isNameParticle(words[t].folded)) --t;
  const Word& title = words[t];
  const Word& name = words[k];
  const bool dotted = title.upper < text.length() && text.charAt(title.upper) == u'.';
  // Short titles in lower case are ordinary words too ("me", "m", "don"), but for the degrees Dutch
  // writes small with their full stop ("mr.", "dr.").
  if (!isTitle(title.folded) ||
      !(title.capitalised || title.folded.size() >= 4 || (dotted && isSmallDegree(title.folded))))
    return false;
  if (!name.capitalised || name.digits || name.initial || isLabelWord(name.folded) || isOrdinaryWord(name.folded) ||
      isTitle(name.folded))
    return false;
  for (size_t j = t; j < k; ++j) {
    int32_t i = words[j].upper;
    if (j == t && i < words[j + 1].lower && text.charAt(i) == u'.') ++i;
    if (i == words[j + 1].lower) return false;
    for (; i < words[j + 1].lower; ++i)
      if (!isSpace(text.charAt(i))) return false;
  }
  return true;
}

}  // namespace

std::vector<GLiNER::Entity> withConfirmedNames(const icu::UnicodeString& text, const std::vector<GLiNER::Entity>& found,
                                               const std::vector<GLiNER::Entity>& kept) {
  const std::vector<Word> words = wordsOf(text);
  const auto wordsIn = [&](TextRange r) {
    std::vector<size_t> inside;
    for (size_t k = 0; k < words.size(); ++k)
      if (words[k].lower < r.upper && r.lower < words[k].upper) inside.push_back(k);
    return inside;
  };
  std::set<std::string> confirmed;  // the words of kept names of two words or more
  for (const auto& e : kept) {
    if (e.label != GLiNER::Label::person) continue;
    const auto inside = wordsIn(e.range);
    std::vector<size_t> named;
    for (const size_t k : inside)
      if (!isTitle(words[k].folded) && !isParticle(words[k].folded) && !words[k].initial && !words[k].digits)
        named.push_back(k);
    // A given name and a short surname that is also a particle or a function word ("Minh Le", "Anh
    // Do") confirm both as well.
    const bool shortSurname = !named.empty() && !inside.empty() && inside.back() != named.back() &&
                              words[inside.back()].capitalised && !isTitle(words[inside.back()].folded);
    if (named.size() < 2 && !shortSurname) continue;
    for (const size_t k : named) confirmed.insert(words[k].folded);
    // A name's last word is its surname even when it is also a particle ("Do").
    if (!inside.empty() && inside.back() != named.back() && !isTitle(words[inside.back()].folded) &&
        words[inside.back()].capitalised)
      confirmed.insert(words[inside.back()].folded);
  }
  std::vector<GLiNER::Entity> out = kept;
  if (confirmed.empty()) return out;
  for (const auto& e : found) {
    if (e.label != GLiNER::Label::person) continue;
    // Line by line: a name the model ran on over a line end ("M. Le" / "Isabelle") is judged in its
    // pieces, as the filters judge it.
    int32_t from = e.range.lower;
    for (int32_t i = e.range.lower; i <= e.range.upper; ++i) {
      if (i < e.range.upper && !isLineBreak(text.charAt(i))) continue;
      const TextRange piece{from, i};
      from = i + 1;
      if (piece.upper <= piece.lower) continue;
      const bool stillThere = std::any_of(out.begin(), out.end(), [&](const GLiNER::Entity& k) {
        return k.label == GLiNER::Label::person && k.range.overlaps(piece);
      });
      if (stillThere) continue;
      auto inside = wordsIn(piece);
      const bool allConfirmed = !inside.empty() && std::all_of(inside.begin(), inside.end(), [&](size_t k) {
        return words[k].capitalised && (confirmed.contains(words[k].folded) || isTitle(words[k].folded));
      });
      if (!allConfirmed) continue;
      // The courtesy title before the name stays readable ("M. Le" gives "Le").
      while (!inside.empty() && isTitle(words[inside.front()].folded) &&
             !confirmed.contains(words[inside.front()].folded))
        inside.erase(inside.begin());
      if (inside.empty()) continue;
      GLiNER::Entity back = e;
      back.range = TextRange{words[inside.front()].lower, words[inside.back()].upper};
      out.push_back(back);
    }
  }
  return out;
}

std::vector<GLiNER::Entity> wholeAddresses(const icu::UnicodeString& text,
                                           const std::vector<GLiNER::Entity>& entities) {
  std::vector<GLiNER::Entity> out = entities;
  const int32_t n = text.length();
  const auto isUpperAscii = [](char16_t c) { return c >= u'A' && c <= u'Z'; };
  const auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  const auto wordEndsAt = [&](int32_t i) {
    return i >= n || !(isLetter(text.char32At(i)) || u_isdigit(text.char32At(i)));
  };
  for (auto& e : out) {
    if (e.label != GLiNER::Label::address) continue;
    for (bool grown = true; grown;) {
      grown = false;
      const int32_t end = e.range.upper;
      if (end <= e.range.lower || end >= n) break;
      // The last token of the address.
      int32_t start = end;
      while (start > e.range.lower && !isSpace(text.charAt(start - 1)) && !isLineBreak(text.charAt(start - 1))) --start;
      const icu::UnicodeString last(text, start, end - start);
      bool allDigits = !last.isEmpty(), outward = last.length() >= 2 && last.length() <= 4 && isUpperAscii(last[0]);
      for (int32_t k = 0; k < last.length(); ++k) allDigits = allDigits && isDigit(last[k]);
      if (outward) {
        int32_t k = 1;
        if (k < last.length() && isUpperAscii(last[k])) ++k;
        outward = k < last.length() && isDigit(last[k]);
        for (++k; outward && k < last.length(); ++k) outward = isUpperAscii(last[k]) || isDigit(last[k]);
      }
      const bool houseNumber = allDigits && last.length() <= 5;
      // "12bis", "12 bis", "12a", "14-1" right after a house number.
      if (houseNumber) {
        int32_t i = end;
        const bool spaced = i < n && text.charAt(i) == u' ';
        if (spaced) ++i;
        if (i + 3 <= n && text.tempSubString(i, 3) == icu::UnicodeString(u"bis") && wordEndsAt(i + 3)) {
          e.range.upper = i + 3;
          grown = true;
          continue;
        }
        if (!spaced && i < n && text.charAt(i) == u'-' && i + 1 < n && isDigit(text.charAt(i + 1))) {
          int32_t j = i + 1;
          while (j < n && isDigit(text.charAt(j)) && j - i <= 4) ++j;
          if (wordEndsAt(j)) {
            e.range.upper = j;
            grown = true;
            continue;
          }
        }
        if (i < n && u_islower(text.charAt(i)) && wordEndsAt(i + 1) && !spaced) {
          e.range.upper = i + 1;
          grown = true;
          continue;
        }
      }
      // A postcode's second half on the same line: "1AA" after "SW1A", "AB" after "3512".
      if (end + 1 < n && text.charAt(end) == u' ') {
        const int32_t i = end + 1;
        const auto inwardAt = [&](int32_t j) {
          return j + 3 <= n && isDigit(text.charAt(j)) && isUpperAscii(text.charAt(j + 1)) &&
                 isUpperAscii(text.charAt(j + 2)) && wordEndsAt(j + 3);
        };
        if (outward && inwardAt(i)) {
          e.range.upper = i + 3;
          grown = true;
          continue;
        }
        if (allDigits && last.length() == 4 && i + 2 <= n && isUpperAscii(text.charAt(i)) &&
            isUpperAscii(text.charAt(i + 1)) && wordEndsAt(i + 2)) {
          e.range.upper = i + 2;
          grown = true;
          continue;
        }
        // A whole British postcode after the town on its line ("Bristol" then "BS6 6LA").
        int32_t j = i;
        while (j < n && (isUpperAscii(text.charAt(j)) || isDigit(text.charAt(j)))) ++j;
        const icu::UnicodeString next(text, i, j - i);
        bool nextOutward = next.length() >= 2 && next.length() <= 4 && isUpperAscii(next[0]);
        if (nextOutward) {
          int32_t k = 1;
          if (k < next.length() && isUpperAscii(next[k])) ++k;
          nextOutward = k < next.length() && isDigit(next[k]);
        }
        if (!outward && !allDigits && nextOutward && j + 1 < n && text.charAt(j) == u' ' && inwardAt(j + 1)) {
          e.range.upper = j + 4;
          grown = true;
          continue;
        }
        // The town after a postcode on its line ("2611 RB" then "Delft", "34117" then "Kassel").
        const bool dutchLetters = last.length() == 2 && isUpperAscii(last[0]) && isUpperAscii(last[1]) && start >= 5 &&
                                  isDigit(text.charAt(start - 2)) && text.charAt(start - 1) == u' ';
        const bool postcode = (allDigits && (last.length() == 4 || last.length() == 5)) || dutchLetters;
        if (postcode && i < n && u_isupper(text.char32At(i))) {
          int32_t k = i;
          while (k < n && (isLetter(text.char32At(k)) || isJoiner(text.char32At(k)))) k = text.moveIndex32(k, 1);
          if (k > i + 1 && wordEndsAt(k)) {
            e.range.upper = k;
            grown = true;
            continue;
          }
        }
      }
    }
  }
  return out;
}

namespace {

// What the rules read of the page: its words, and what is counted over all of them, each read once
// and only when a rule first asks for it.
class PageWords {
public:
  explicit PageWords(const icu::UnicodeString& text) : text(text) {}

  const icu::UnicodeString& text;

  const std::vector<Word>& words() {
    if (!words_) words_ = wordsOf(text);
    return *words_;
  }
  const Word& operator[](size_t k) { return words()[k]; }
  size_t size() { return words().size(); }

  // Words the page writes in lower case in running text, not in an address, a path or a host name.
  const std::unordered_set<std::string>& lowerCased() {
    if (!lowerCased_) {
      lowerCased_.emplace();
      for (const Word& w : words())
        if (!w.digits && u_islower(text.char32At(w.lower)) && standsAlone(text, w.lower, w.upper))
          lowerCased_->insert(w.folded);
    }
    return *lowerCased_;
  }

  // Capitalised words the page writes right after a noun determiner, with their index: nouns by
  // its own grammar.
  const std::unordered_multimap<std::string, size_t>& afterDeterminer() {
    if (!afterDeterminer_) {
      afterDeterminer_.emplace();
      const auto& all = words();
      for (size_t k = 1; k < all.size(); ++k) {
        const Word& before = all[k - 1];
        const Word& w = all[k];
        if (!w.capitalised || !isNounDeterminer(before.folded)) continue;
        bool spaces = before.upper < w.lower;
        for (int32_t i = before.upper; i < w.lower; ++i)
          if (!isSpace(text.charAt(i))) spaces = false;
        if (spaces) afterDeterminer_->emplace(w.folded, k);
      }
    }
    return *afterDeterminer_;
  }

  // Word k is a measure after its quantity ("125 g", "1/8 l") or a quantity with its measure glued
  // on ("50g"). Measures are written in lower case but for the German spoons ("2 EL", "1 Tl"): a
  // capital after a number starts a name or a street ("5 G. Smith", "Calle 5 El Prado").
  bool measure(size_t k) {
    const Word& w = (*this)[k];
    size_t at = 0;
    while (at < w.folded.size() &&
           ((w.folded[at] >= '0' && w.folded[at] <= '9') || w.folded[at] == '.' || w.folded[at] == ','))
      ++at;
    if (at > 0 && at < w.folded.size() && !u_isupper(text.charAt(w.lower + static_cast<int32_t>(at))) &&
        isMeasureWord(w.folded.substr(at)))
      return true;
    const icu::UnicodeString written = text.tempSubStringBetween(w.lower, w.upper);
    // "EL" only in capitals: "el" is the Spanish article ("en 1990 el Rey").
    if (written != u"EL" && (!isMeasureWord(w.folded) || (w.capitalised && written != u"TL" && written != u"Tl")))
      return false;
    const auto number = [](const Word& q) { return !q.folded.empty() && q.folded[0] >= '0' && q.folded[0] <= '9'; };
    return k >= 1 && number((*this)[k - 1]) && spacedOnLine(text, words(), k - 1, k);
  }
  // Word k follows a quantity and its measure on its line.
  bool measured(size_t k) { return k >= 1 && measure(k - 1) && spacedOnLine(text, words(), k - 1, k); }
  // Words the page writes after a quantity and its measure ("125 g Mehl"): ingredients.
  const std::unordered_set<std::string>& measuredWords() {
    if (!measuredWords_) {
      measuredWords_.emplace();
      for (size_t k = 1; k < size(); ++k)
        if (measured(k)) measuredWords_->insert((*this)[k].folded);
    }
    return *measuredWords_;
  }

  // An option is read as one only inside a synopsis's brackets or on a page that writes other
  // options too: a lone "-J Smith" under a letter is a signature.
  bool amongOptions(int32_t optionStart) { return NameWidening::amongOptions(text, optionStart, options_); }

private:
  std::optional<std::vector<Word>> words_;
  std::optional<std::unordered_set<std::string>> lowerCased_;
  std::optional<std::unordered_multimap<std::string, size_t>> afterDeterminer_;
  std::optional<std::unordered_set<std::string>> measuredWords_;
  std::optional<int32_t> options_;
};

// Where an address finds its street: among its own words or its postcode, in the word right after
// it or right before it on its line (the model stopped one word short, "8 Williams" of "8 Williams
// spurs", or started one word late, "Roma 3" of "Via Roma 3"), or nowhere.
enum class Street { inside, after, before, none };

// One line of a found name (an address whole), as the rules judge it.
struct Candidate {
  GLiNER::Label label;
  bool name = false;           // a person, organisation or place; not an address
  bool first = false;          // the entity's first line
  TextRange written;           // the line without the loose marks at its ends
  TextRange range;             // the same without a greeting or a determiner before a person
  std::vector<size_t> inside;  // the page's words within `range`
  // A surname after a courtesy title stays whatever word it also is: dropping it would leave the
  // name readable ("Dear Ms Voorbeeld", "Sehr geehrte Frau Salz" on a page about "das Salz").
  bool titled = false;
  std::optional<Street> street;  // for an address, once asked

  bool person() const { return label == GLiNER::Label::person; }
  bool place() const { return label == GLiNER::Label::location; }
  bool organisation() const { return label == GLiNER::Label::organization; }
  bool address() const { return label == GLiNER::Label::address; }
  // One word that the rules of single words judge: no courtesy title before it.
  bool oneWord() const { return inside.size() == 1 && !titled; }
};

// Word k is a number without a letter ("521", "1.842,17").
bool numberWord(PageWords& page, size_t k) {
  const Word& w = page[k];
  return w.digits && lettersIn(page.text, TextRange{w.lower, w.upper}) == 0;
}

bool anyDigit(const icu::UnicodeString& text, TextRange r) {
  for (int32_t i = r.lower; i < r.upper; i = text.moveIndex32(i, 1))
    if (u_isdigit(text.char32At(i))) return true;
  return false;
}

bool anyCapital(const icu::UnicodeString& text, TextRange r) {
  for (int32_t i = r.lower; i < r.upper; i = text.moveIndex32(i, 1)) {
    const UChar32 c = text.char32At(i);
    if (u_isupper(c) || u_istitle(c)) return true;
  }
  return false;
}

Street streetOf(Candidate& c, PageWords& page) {
  if (c.street) return *c.street;
  const auto& inside = c.inside;
  // After a capitalised name or a house number: "Hart cliff", "12 Place"; not in a date ("Daily
  // Union, April 20, 1861").
  const bool dated = std::any_of(inside.begin(), inside.end(), [&](size_t k) { return isMonthWord(page[k].folded); });
  const auto afterName = [&](size_t k) {
    return !dated && k > 0 && (page[k - 1].capitalised || page[k - 1].digits) && isStreetTypeAfterName(page[k].folded);
  };
  // "Via Roma" as a street; "via NFS" in running text.
  const auto street = [&](size_t k) {
    const Word& w = page[k];
    if (w.folded == "via") return w.capitalised;
    return isStreetWord(w.folded);
  };
  bool found = false;
  for (size_t k : inside) {
    const Word& w = page[k];
    // "C/ Mayor 5", "C. de Alcalá 7"
    const bool calle = w.folded == "c" && w.upper < c.range.upper &&
                       (page.text.charAt(w.upper) == u'.' || page.text.charAt(w.upper) == u'/');
    if (calle || street(k) || (k != inside.front() && afterName(k))) found = true;
  }
  if (found || hasPostcode(page.text.tempSubStringBetween(c.range.lower, c.range.upper)))
    return *(c.street = Street::inside);
  const auto besideOnLine = [&](int32_t from, int32_t to) {
    if (to - from < 1 || to - from > 2) return false;
    for (int32_t i = from; i < to; ++i)
      if (!isSpace(page.text.charAt(i))) return false;
    return true;
  };
  const size_t first = inside.front(), last = inside.back();
  if (last + 1 < page.size() && (street(last + 1) || afterName(last + 1)) &&
      besideOnLine(c.range.upper, page[last + 1].lower))
    return *(c.street = Street::after);
  if (first > 0 && street(first - 1) && page[first - 1].capitalised &&
      besideOnLine(page[first - 1].upper, c.range.lower))
    return *(c.street = Street::before);
  return *(c.street = Street::none);
}

// A rule that drops a candidate: what no reader would call a name, a place, an organisation or an
// address, with an example of what it drops.
struct JunkRule {
  std::string_view name;
  std::string_view example;
  bool (*applies)(Candidate&, PageWords&);
};

// The rules in the order they are asked; the first that applies drops the candidate.
const JunkRule junkRules[] = {
    {"no letter", "\"7\" as an organisation, \"--\" as a person",
     [](Candidate& c, PageWords& page) { return lettersIn(page.text, c.written) == 0; }},
    {"one or two characters", "\"I\" of \"I said so.\"",
     [](Candidate& c, PageWords& page) {
       return platform::text::graphemeCount(page.text.tempSubStringBetween(c.written.lower, c.written.upper)) <= 2;
     }},
    // A name stays on its line: the model does not see line ends, and runs a name on into the
    // first word of the next line ("Ben Graham" / "Card").
    {"later line without a name of its own", "\"Card\" of \"Ben Graham\\nCard holder\"",
     [](Candidate& c, PageWords& page) {
       if (c.first) return false;
       size_t letterWords = 0;
       for (size_t k : c.inside)
         if (!page[k].digits) ++letterWords;
       return letterWords < 2;
     }},
    {"form labels and function words alone", "\"IBAN\", \"E-mail\", \"(BSN\", \"Bijlagen 1\", \"van 3\"",
     [](Candidate& c, PageWords& page) {
       if (c.titled) return false;
       for (size_t k : c.inside) {
         if (numberWord(page, k)) continue;
         const Word& w = page[k];
         if (!(isLabelWord(w.folded) || isOrdinaryWord(w.folded) || isCommonWord(w.folded) || isTitle(w.folded)))
           return false;
       }
       return true;
     }},
    {"a number with initials", "\". 521 F\" of \"Az. 521 F 1034/23\" as a person",
     [](Candidate& c, PageWords& page) {
       const auto number = [&](size_t k) { return numberWord(page, k); };
       return c.person() &&
              std::all_of(c.inside.begin(), c.inside.end(), [&](size_t k) { return number(k) || page[k].initial; }) &&
              std::any_of(c.inside.begin(), c.inside.end(), number);
     }},
    {"initials and particles alone", "\"S. v\" of \"mr. S. v.d. Zande\" as an organisation",
     [](Candidate& c, PageWords& page) {
       return (c.organisation() || c.place()) && std::all_of(c.inside.begin(), c.inside.end(), [&](size_t k) {
                const Word& w = page[k];
                return w.initial || (!w.capitalised && isNameParticle(w.folded));
              });
     }},
    {"manual section or call", "\"dpkg(1\" of \"see dpkg(1) for details\"",
     [](Candidate& c, PageWords& page) { return hasSectionReference(page.text, c.range); }},
    // Units stand right beside their number, with a space or a mark or two between ("35,-- Euro").
    {"address of quantities", "\"16 MiB\", \"5,000 feet\", \"32-bit\", \"35,-- Euro\"",
     [](Candidate& c, PageWords& page) {
       if (!c.address()) return false;
       const icu::UnicodeString& text = page.text;
       bool number = false;
       for (size_t k : c.inside) {
         const Word& w = page[k];
         if (!w.digits) continue;
         number = true;
         // "5,000" and "1.5" are one number, judged by what follows its last group.
         if (k + 1 < page.size() && page[k + 1].digits && page[k + 1].lower == w.upper + 1 &&
             (text.charAt(w.upper) == u',' || text.charAt(w.upper) == u'.'))
           continue;
         size_t at = 0;
         while (at < w.folded.size() && ((w.folded[at] >= '0' && w.folded[at] <= '9') || w.folded[at] == '.')) ++at;
         const std::string suffix = w.folded.substr(at);
         const bool glued = !suffix.empty() && isUnitWord(suffix);
         const auto beside = [&](int32_t from, int32_t to) {
           if (to - from > 4) return false;
           for (int32_t i = from; i < to; ++i)
             if (isLineBreak(text.charAt(i))) return false;
           return true;
         };
         const bool followed = k + 1 < page.size() && suffix.empty() && isUnitWord(page[k + 1].folded) &&
                               beside(w.upper, page[k + 1].lower);
         const bool preceded =
             k > 0 && suffix.empty() && isCurrencyWord(page[k - 1].folded) && beside(page[k - 1].upper, w.lower);
         if (!(glued || followed || preceded)) return false;
       }
       return number;
     }},
    {"address without a number", "\"GCLOUD WIDE FLAGS\", \"Positional arguments\"",
     [](Candidate& c, PageWords& page) { return c.address() && !anyDigit(page.text, c.range); }},
    // A number beside some words is a quantity, a date, a version or a verse.
    {"address without a street or a postcode", "\"4 Gedecke\", \"June 16, 1954\", \"APT 1.5\", \"Proverbs 15\"",
     [](Candidate& c, PageWords& page) { return c.address() && streetOf(c, page) == Street::none; }},
    // A word of running text or a program option.
    {"name without a capital", "\"flatten\", \"user-output-enabled\"",
     [](Candidate& c, PageWords& page) { return c.name && !anyCapital(page.text, c.range); }},
    // Also after an opening quote.
    {"common word or verb opening a sentence", "\"Nothing\", \"Specifies\", \"Zeigt\"",
     [](Candidate& c, PageWords& page) {
       if (!c.name || !c.oneWord()) return false;
       const Word& w = page[c.inside[0]];
       return w.capitalised && (isOrdinaryWord(w.folded) || isCommonWord(w.folded) || isSentenceStartWord(w.folded)) &&
              startsAfterOpening(page.text, page.words(), c.inside[0]);
     }},
    // Articles that do stand before a name ("die Meyers", "una Rossi", "the Smith file") and those
    // that are also particles ("de", "der") are not used.
    {"noun after a determiner", "\"Mann\" of \"ein Mann\", \"Boom\" of \"een Boom\"",
     [](Candidate& c, PageWords& page) {
       if (!c.person() || c.inside.size() != 1 || c.inside[0] == 0) return false;
       const Word& before = page[c.inside[0] - 1];
       bool spaces = before.upper < page[c.inside[0]].lower;
       for (int32_t i = before.upper; i < page[c.inside[0]].lower; ++i)
         if (!isSpace(page.text.charAt(i))) spaces = false;
       return spaces && isNounDeterminer(before.folded);
     }},
    // Not for people: a surname that is also a word ("Brown" and "brown") must stay a name, since a
    // dropped name is a leak.
    {"place written in lower case elsewhere", "\"Cloud\" beside \"the cloud\", \"Law\" beside \"the law\"",
     [](Candidate& c, PageWords& page) {
       return (c.place() || c.organisation()) && c.inside.size() == 1 && page[c.inside[0]].capitalised &&
              page.lowerCased().contains(page[c.inside[0]].folded);
     }},
    // Places take neuter articles ("das Saarland", "het Gooi") and, once, an indefinite one ("in
    // einem Hamburg ohne Regen"), so for them only another occurrence after a determiner that never
    // stands before a place counts.
    {"noun the page writes after a determiner", "\"Salz\" alone on a page that writes \"das Salz\"",
     [](Candidate& c, PageWords& page) {
       if (!c.name || !c.oneWord() || !page[c.inside[0]].capitalised) return false;
       const size_t at = c.inside[0];
       const auto [from, to] = page.afterDeterminer().equal_range(page[at].folded);
       return std::any_of(from, to, [&](const auto& entry) {
         if (c.person()) return true;
         const std::string& article = page[entry.second - 1].folded;
         return entry.second != at && article != "das" && article != "dem" && article != "des" && article != "het";
       });
     }},
    {"tail of a word cut at its apostrophe", "\"s Guide\" of \"Hitchhiker's Guide\"",
     [](Candidate& c, PageWords& page) {
       const icu::UnicodeString& text = page.text;
       if (!c.name || c.inside.empty() || page[c.inside.front()].lower >= c.range.lower ||
           !(text.charAt(c.range.lower - 1) == u'\'' || text.charAt(c.range.lower - 1) == 0x2019))
         return false;
       icu::UnicodeString tail16 = text.tempSubStringBetween(c.range.lower, page[c.inside.front()].upper);
       tail16.toLower(icu::Locale::getRoot());
       std::string tail;
       tail16.toUTF8String(tail);
       return tail == "s" || tail == "t" || tail == "ll" || tail == "re" || tail == "ve" || tail == "m";
     }},
    // Names capitalise every part after a hyphen ("Okonjo-Hale", "Aix-en-Provence"); lower-case
    // particles do not count ("de Copyright-voorwaarden").
    {"last part after a hyphen in lower case", "\"Comma-separated\", \"Read-only\"",
     [](Candidate& c, PageWords& page) {
       if (!c.name) return false;
       std::vector<size_t> core;
       for (size_t k : c.inside)
         if (page[k].capitalised || !isParticle(page[k].folded)) core.push_back(k);
       if (core.size() != 1) return false;
       const Word& w = page[core[0]];
       const icu::UnicodeString word = page.text.tempSubStringBetween(w.lower, w.upper);
       const int32_t hyphen = word.lastIndexOf(u'-');
       return hyphen > 0 && hyphen + 3 < word.length() && u_islower(word.char32At(hyphen + 1)) &&
              !isParticle(w.folded.substr(w.folded.rfind('-') + 1));
     }},
    // Made only of the names of software and its makers, nouns of computing and abbreviations or
    // versions; a place that is the name of software. A name in capitals alone ("JOHN SMITH") is left
    // to the capitals rules, and organisations keep their makers.
    {"software product", "\"Google Cloud Storage\", \"Cloud SQL\", \"Amazon S3\", \"GNU\" as a place",
     [](Candidate& c, PageWords& page) {
       if (!(c.person() || c.place()) || c.titled) return false;
       size_t software = 0, nouns = 0, written = 0;
       bool product = true, lower = false;
       const auto& lowerCased = page.lowerCased();
       for (size_t k : c.inside) {
         const Word& w = page[k];
         const icu::UnicodeString word = page.text.tempSubStringBetween(w.lower, w.upper);
         bool capitals = true;
         for (int32_t i = 0; i < word.length(); ++i)
           if (!(u_isupper(word.charAt(i)) || u_isdigit(word.charAt(i)))) capitals = false;
         for (int32_t i = 0; i < word.length(); ++i)
           if (u_islower(word.charAt(i))) lower = true;
         if (isSoftwareName(w.folded))
           ++software;
         else if (isComputingNoun(w.folded))
           ++nouns;
         else if (w.digits || (capitals && word.length() >= 2 && word.length() <= 5) || isOrdinaryWord(w.folded))
           continue;
         else if (lowerCased.contains(w.folded))
           ++written;
         else
           product = false;
       }
       // Beside the name of software, a word the page also writes in lower case is an ordinary one
       // ("Manage Anthos clusters", "manage" elsewhere); without it such a word may be a surname.
       return c.place() ? c.inside.size() == 1 && software == 1 && page[c.inside[0]].folded != "amazon"
                        : product && lower && (software > 0 || (nouns > 0 && written == 0 && c.inside.size() >= 2));
     }},
    {"unit", "\"Sekunden\" of \"in Sekunden\", \"Byte\" of \"in Byte\"",
     [](Candidate& c, PageWords& page) {
       return (c.place() || c.organisation()) && c.inside.size() == 1 && isUnitWord(page[c.inside[0]].folded);
     }},
    {"people or language", "\"French\" of \"swears in French\"",
     [](Candidate& c, PageWords& page) {
       return (c.place() || c.organisation()) && c.inside.size() == 1 && page[c.inside[0]].capitalised &&
              isPeopleOrLanguage(page[c.inside[0]].folded);
     }},
    {"God or a feast", "\"God\" of \"In God we trust\", \"Christmas\", \"New Year\"",
     [](Candidate& c, PageWords& page) {
       if (!(c.person() || c.place()) || c.titled || !page[c.inside.front()].capitalised) return false;
       std::string folded;
       for (size_t k : c.inside) folded += (folded.empty() ? "" : " ") + page[k].folded;
       return (c.inside.size() == 1 && isDeity(folded)) || isHoliday(folded);
     }},
    {"newspaper or magazine", "\"New York Times\", \"Miami Herald\" signing a quotation",
     [](Candidate& c, PageWords& page) {
       return c.person() && !c.titled && c.inside.size() >= 2 && page[c.inside.back()].capitalised &&
              isPublicationWord(page[c.inside.back()].folded);
     }},
    {"proverb signed as such", "\"Russisches Sprichwort\", \"Sprichwort der Sioux\"",
     [](Candidate& c, PageWords& page) {
       return c.person() && !c.titled && std::any_of(c.inside.begin(), c.inside.end(), [&](size_t k) {
                return page[k].capitalised && isProverbWord(page[k].folded);
              });
     }},
    // One word opening its line, the proverb word a word or two on. Not a possessive ("Anna's
    // proverb") nor a name inside a sentence.
    {"people a saying comes from", "\"Chinese\" of \"-- Chinese proverb\", \"Old\" of \"Old Japanese proverb:\"",
     [](Candidate& c, PageWords& page) {
       if (!c.person() || !c.oneWord() || isPossessive(page.text, page.words(), c.inside[0]) ||
           !startsLineAfterDash(page.text, page[c.inside[0]].lower))
         return false;
       size_t k = c.inside.back();
       for (int step = 0; step < 2 && k + 1 < page.size() && spacedOnLine(page.text, page.words(), k, k + 1); ++step) {
         ++k;
         if (isProverbWord(page[k].folded)) break;
         if (!page[k].capitalised) break;
       }
       return k != c.inside.back() && isProverbWord(page[k].folded);
     }},
    // A title that starts with "The" after the author's comma is no one's name.
    {"publication after an author's comma", "\"New Mexican\" of \"-- Jack Handey, The New Mexican, 1988\"",
     [](Candidate& c, PageWords& page) {
       if (!c.person() || c.titled || c.inside.front() == 0) return false;
       const size_t the = c.inside.front() - 1;
       const Word& t = page[the];
       int32_t i = t.lower;
       while (i > 0 && isSpace(page.text.charAt(i - 1))) --i;
       return t.folded == "the" && t.capitalised && spacedOnLine(page.text, page.words(), the, c.inside.front()) &&
              i > 0 && page.text.charAt(i - 1) == u',' && onSignatureLine(page.text, i);
     }},
    // The law word after a possessive or an ordinal. A person called Law ("Jude Law") has neither.
    {"name of a law", "\"Murphy's Law\", \"Finagle's Third Law\", \"17th Rule\"",
     [](Candidate& c, PageWords& page) {
       if (!c.person() || c.titled) return false;
       const size_t last = c.inside.back();
       if (!page[last].capitalised || !isLawWord(page[last].folded) || last == 0) return false;
       bool law = std::any_of(c.inside.begin(), c.inside.end() - 1,
                              [&](size_t k) { return isPossessive(page.text, page.words(), k); });
       // The word before it in the span, or just before the span on its line ("Cohen's" of "Law").
       const Word& before = page[last - 1];
       int32_t gap = before.upper;
       if (gap < page.text.length() && (page.text.charAt(gap) == u'\'' || page.text.charAt(gap) == 0x2019)) ++gap;
       bool beside = gap < page[last].lower;
       for (int32_t i = gap; i < page[last].lower; ++i)
         if (!isSpace(page.text.charAt(i))) beside = false;
       if (last > c.inside.front() || beside)
         law = law || isOrdinalWord(before.folded) || isPossessive(page.text, page.words(), last - 1);
       return law;
     }},
    // Part of the law's name, no one's. Only after a capitalised law word: "the rule of Napoleon" in
    // prose stays; and only people, as the law of a place is still that place's ("the Laws of
    // England").
    {"what a law is about", "\"Thermodynamics\" of \"Fourth Law of Thermodynamics\", \"Legge di Eagleson\"",
     [](Candidate& c, PageWords& page) {
       if (!c.person() || c.titled) return false;
       const auto spaced = [&](size_t a, size_t b) { return spacedOnLine(page.text, page.words(), a, b); };
       size_t k = c.inside.front();
       if (k >= 1 && page[k - 1].folded == "the" && spaced(k - 1, k)) --k;
       // Alone, only a word that names nothing but a law does: a record's heading names its person
       // so ("Observation of Peter M\u00fcller", "Rules for John Smith", "Addendum for Anna Meier").
       const auto named = [&](size_t law) {
         if (isStrictLawWord(page[law].folded)) return true;
         return law >= 1 && spaced(law - 1, law) &&
                (isPossessive(page.text, page.words(), law - 1) || isOrdinalWord(page[law - 1].folded));
       };
       return k >= 2 && !page[k - 1].capitalised && isLawJoiner(page[k - 1].folded) && spaced(k - 1, k) &&
              spaced(k - 2, k - 1) && page[k - 2].capitalised && isLawWordOfAnyLanguage(page[k - 2].folded) &&
              named(k - 2);
     }},
    // A titled one is a surname ("Mr Law of Lauriston").
    {"law word before \"of\"", "\"Law\" of \"Marxist Law of Distribution\", \"Motto\" of \"-- Motto of the Order\"",
     [](Candidate& c, PageWords& page) {
       if (!c.person() || !c.oneWord() || c.inside[0] + 1 >= page.size()) return false;
       const size_t k = c.inside[0];
       return page[k].capitalised && isLawWord(page[k].folded) && page[k + 1].folded == "of" &&
              !page[k + 1].capitalised && spacedOnLine(page.text, page.words(), k, k + 1) &&
              !(k > 0 && isTitle(page[k - 1].folded));
     }},
    // Or one word the page writes so elsewhere ("Salz, Pfeffer" under "1 ts Salz"): a substance.
    {"ingredient after its measure", "\"Mehl\" of \"125 g Mehl\", \"Salz\" of \"1 ts Salz\", \"50g Butter\"",
     [](Candidate& c, PageWords& page) {
       if (!c.name || c.titled) return false;
       const size_t first = c.inside.front();
       if (page.measure(first) || page.measured(first)) return true;
       return c.inside.size() == 1 && page.measuredWords().contains(page[first].folded);
     }},
    // Every word of the span a month or a joining word, and a year in it or right after it.
    {"month with its year", "\"May\" of \"-- Esquire, May 1977\", \"August 2002\", \"Noviembre de 1994\"",
     [](Candidate& c, PageWords& page) {
       if (!c.person() || c.titled) return false;
       const auto year = [&](size_t k) {
         const Word& w = page[k];
         return w.folded.size() == 4 &&
                std::all_of(w.folded.begin(), w.folded.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
       };
       bool month = false, others = false, dated = false;
       for (size_t k : c.inside) {
         const std::string& f = page[k].folded;
         if (isMonthWord(f) && page[k].capitalised)
           month = true;
         else if (year(k))
           dated = true;
         else if (f != "de" && f != "del" && f != "of")
           others = true;
       }
       const size_t last = c.inside.back();
       if (!dated && last + 1 < page.size() && spacedOnLine(page.text, page.words(), last, last + 1))
         dated = year(last + 1);
       return month && dated && !others;
     }},
    // No name is written against "::".
    {"configuration key or scoped name", "\"APT::Get::Assume-Yes\", \"Debug::NoLocking\"",
     [](Candidate& c, PageWords& page) {
       if (!c.name) return false;
       const icu::UnicodeString& text = page.text;
       const auto scope = [&](int32_t at) {
         return at >= 0 && at + 1 < text.length() && text.charAt(at) == u':' && text.charAt(at + 1) == u':';
       };
       return scope(c.range.lower - 2) || scope(c.range.upper) ||
              text.tempSubStringBetween(c.range.lower, c.range.upper).indexOf(u"::") >= 0;
     }},
    // A place of one word ending in a number glued to two letters or more; roads keep one letter
    // ("M25", "A1").
    {"version or standard", "\"IPv6\", \"Reiser4\", \"CRC32\", \"Windows95\"",
     [](Candidate& c, PageWords& page) {
       if (!c.place() || c.inside.size() != 1 || page[c.inside[0]].lower != c.range.lower ||
           page[c.inside[0]].upper != c.range.upper)
         return false;
       const icu::UnicodeString word = page.text.tempSubStringBetween(c.range.lower, c.range.upper);
       int32_t digitsFrom = word.length();
       while (digitsFrom > 0 && u_isdigit(word.charAt(digitsFrom - 1))) --digitsFrom;
       bool letters = digitsFrom >= 2 && digitsFrom < word.length();
       for (int32_t i = 0; letters && i < digitsFrom; ++i)
         if (!u_isalpha(word.charAt(i))) letters = false;
       return letters;
     }},
    // Followed by a word in lower case.
    {"where a quotation comes from", "\"Tratto\" of \"-- Tratto dal manuale\", \"-- Translated from\"",
     [](Candidate& c, PageWords& page) {
       if (!c.person() || !c.oneWord() || c.inside[0] + 1 >= page.size()) return false;
       const size_t k = c.inside[0];
       return page[k].capitalised && isQuotingWord(page[k].folded) && spacedOnLine(page.text, page.words(), k, k + 1) &&
              !page[k + 1].capitalised;
     }},
    // A name is never followed by the formal pronoun.
    {"German imperative before \"Sie\"", "\"Melden\" of \"Melden Sie Fehler\", \"Lesen Sie\"",
     [](Candidate& c, PageWords& page) {
       if (!c.name || !c.oneWord() || c.inside[0] + 1 >= page.size()) return false;
       const size_t k = c.inside[0];
       return startsAfterOpening(page.text, page.words(), k) && spacedOnLine(page.text, page.words(), k, k + 1) &&
              page.text.tempSubStringBetween(page[k + 1].lower, page[k + 1].upper) == u"Sie";
     }},
    // An option's letter taken for an initial ("-W Datei", "[-S Endung]"), or the placeholder after
    // an option ("-a Künstler", "--mode Grayscale"). An option's letter is no courtesy title ("-M
    // Maximale Bitrate").
    {"command-line option", "\"S Endung\" of \"gzip [-S Endung]\", \"Grayscale\" of \"--mode Grayscale\"",
     [](Candidate& c, PageWords& page) {
       if (!c.name) return false;
       const icu::UnicodeString& text = page.text;
       const Word& w = page[c.inside.front()];
       // An initial with its full stop after a dash signs a quotation ("-J. Smith") and stays.
       const bool optionLetter =
           w.initial && w.lower == c.range.lower && w.lower > 0 && text.charAt(w.lower - 1) == u'-' &&
           (w.upper >= text.length() || text.charAt(w.upper) != u'.') &&
           (w.lower == 1 || u_isUWhiteSpace(text.charAt(w.lower - 2)) || text.charAt(w.lower - 2) == u'[');
       const int32_t option = optionLetter ? w.lower - 1 : optionBefore(text, c.range.lower);
       return option >= 0 && page.amongOptions(option);
     }},
};

// The candidate of the line `written` of entity `e`, with the page's words within it.
Candidate candidateOf(const GLiNER::Entity& e, bool name, bool first, TextRange written, PageWords& page) {
  Candidate c{e.label, name, first, written, written, {}, false, std::nullopt};
  for (size_t k = 0; k < page.size(); ++k)
    if (page[k].lower < c.range.upper && c.range.lower < page[k].upper) c.inside.push_back(k);
  // A greeting before a name is no part of it ("Hallo Anna", "Dear Mr Smith"): left readable, and
  // not found again wherever the page greets someone else. Nor is a determiner that never stands
  // before a name ("Meine Schwester"): the word after it is judged alone.
  if (c.person() && c.inside.size() >= 2 && page[c.inside[0]].lower == c.range.lower &&
      (isGreeting(page[c.inside[0]].folded) || isNounDeterminer(page[c.inside[0]].folded))) {
    c.inside.erase(c.inside.begin());
    c.range.lower = page[c.inside[0]].lower;
  }
  c.titled = c.person() && std::any_of(c.inside.begin(), c.inside.end(),
                                       [&](size_t k) { return surnameAfterTitle(page.text, page.words(), k); });
  return c;
}

// A line of nothing but spaces, brackets, dashes and the like: no rule needs to judge it.
constexpr std::string_view onlyLooseMarks = "only brackets, dashes and spaces";

// `entities` without junk; `dropped`, when given, gets the name of the rule that dropped each line.
std::vector<GLiNER::Entity> judged(const icu::UnicodeString& text, const std::vector<GLiNER::Entity>& entities,
                                   std::vector<std::string_view>* dropped) {
  std::vector<GLiNER::Entity> out;
  PageWords page(text);
  for (const auto& e : entities) {
    const bool name = e.label == GLiNER::Label::person || e.label == GLiNER::Label::organization ||
                      e.label == GLiNER::Label::location;
    if (!name && e.label != GLiNER::Label::address) {
      out.push_back(e);
      continue;
    }
    if (e.range.lower < 0 || e.range.upper > text.length() || e.range.upper <= e.range.lower) continue;
    // A name stays on its line; a later line counts only when it holds a name of its own of two
    // words or more. Addresses are written over several lines and keep them.
    std::vector<TextRange> pieces;
    if (name) {
      int32_t from = e.range.lower;
      for (int32_t i = e.range.lower; i <= e.range.upper; ++i) {
        if (i < e.range.upper && !isLineBreak(text.charAt(i))) continue;
        if (i > from) pieces.push_back(TextRange{from, i});
        from = i + 1;
      }
    } else {
      pieces.push_back(e.range);
    }
    bool firstPiece = true;
    for (const TextRange& raw : pieces) {
      const TextRange written = trimmed(text, raw);
      const bool first = firstPiece;
      if (written.upper <= written.lower) {
        if (dropped) dropped->push_back(onlyLooseMarks);
        continue;
      }
      firstPiece = false;
      Candidate c = candidateOf(e, name, first, written, page);
      const auto rule = std::find_if(std::begin(junkRules), std::end(junkRules),
                                     [&](const JunkRule& r) { return r.applies(c, page); });
      if (rule != std::end(junkRules)) {
        if (dropped) dropped->push_back(rule->name);
        continue;
      }
      GLiNER::Entity kept = e;
      kept.range = c.range;
      // An address takes in the street word the model left out beside it.
      if (c.address() && c.street == Street::after) kept.range.upper = page[c.inside.back() + 1].upper;
      if (c.address() && c.street == Street::before) kept.range.lower = page[c.inside.front() - 1].lower;
      out.push_back(kept);
    }
  }
  return out;
}

}  // namespace

std::vector<GLiNER::Entity> withoutJunk(const icu::UnicodeString& text, const std::vector<GLiNER::Entity>& entities) {
  return judged(text, entities, nullptr);
}

std::vector<std::string_view> junkRulesDropping(const icu::UnicodeString& text, const GLiNER::Entity& entity) {
  std::vector<std::string_view> dropped;
  judged(text, {entity}, &dropped);
  return dropped;
}

std::vector<std::string_view> junkRuleNames() {
  std::vector<std::string_view> names;
  for (const JunkRule& r : junkRules) names.push_back(r.name);
  return names;
}

std::vector<GLiNER::Entity> namesAfterTitles(const icu::UnicodeString& text,
                                             const std::vector<GLiNER::Entity>& entities) {
  const std::vector<Word> words = wordsOf(text);
  // Words a and a + 1 on one line with one or two spaces between, or a title's or an initial's
  // full stop and a space ("M. Le", "J.-B. Du Pont").
  const auto besides = [&](size_t a) {
    int32_t i = words[a].upper;
    const int32_t end = words[a + 1].lower;
    if (i < end && text.charAt(i) == u'.') ++i;
    if (i < end && text.charAt(i) == u'-' && words[a].initial) ++i;
    if (i == end) return i > words[a].upper && words[a].initial && words[a + 1].initial;
    if (end - i > 2) return false;
    for (; i < end; ++i)
      if (!isSpace(text.charAt(i))) return false;
    return true;
  };
  const auto dotAfter = [&](size_t k) { return words[k].upper < text.length() && text.charAt(words[k].upper) == u'.'; };
  // Titles written without a full stop as they are, the others only with theirs ("Fr." but not
  // "Fr", "M." but not "M", "Me" never: each is also a word).
  const auto courtesy = [&](size_t k) {
    const Word& w = words[k];
    // "Me" only before a particle and a capitalised word ("Me de Villiers"): alone it is a word.
    if (w.folded == "me")
      return w.capitalised && k + 2 < words.size() && !words[k + 1].capitalised &&
             isNameParticle(words[k + 1].folded) && words[k + 2].capitalised;
    if (!isTitle(w.folded)) return false;
    if (isSmallDegree(w.folded) && dotAfter(k)) return true;
    if (w.folded.size() >= 4) return w.capitalised || w.folded != "prof";
    return w.capitalised && (isBareCourtesyTitle(w.folded) || dotAfter(k));
  };
  // Words the page writes as common words: after an article that never stands before a name ("der
  // Oberst", "ein Wachtmeister"), or, four letters or more, in small letters ("interesting"). After a
  // title such a word is a rank or an office ("Herr Oberst"), not a surname; a short surname that is
  // also a word ("Le", "Do") is judged by the filters.
  std::unordered_set<std::string> common;
  for (size_t k = 0; k < words.size(); ++k) {
    if (k > 0 && isNounDeterminer(words[k - 1].folded)) common.insert(words[k].folded);
    if (!words[k].capitalised && platform::text::graphemeCount(words[k].folded) >= 4) common.insert(words[k].folded);
  }
  std::vector<GLiNER::Entity> out = entities;
  for (size_t k = 0; k + 1 < words.size(); ++k) {
    // Not a title run on from the word before ("-M", the "M" of "E.M.").
    if (!courtesy(k) || (k > 0 && words[k - 1].upper == words[k].lower - 1 &&
                         (text.charAt(words[k].lower - 1) == u'-' || text.charAt(words[k].lower - 1) == u'.')))
      continue;
    size_t j = k;
    while (j + 1 < words.size() && besides(j) && courtesy(j + 1)) ++j;  // "Herr Dr.", "Mevrouw mr."
    std::vector<size_t> taken;
    for (size_t n = j + 1; n < words.size() && taken.size() < 6 && besides(n - 1); ++n) {
      const Word& w = words[n];
      // The last of initials written together is no title ("M" of "E.M.").
      const bool joinedInitial = w.initial && !taken.empty() && words[n - 1].initial &&
                                 words[n - 1].upper + 1 == w.lower && text.charAt(words[n - 1].upper) == u'.';
      if (w.digits || (isTitle(w.folded) && !joinedInitial)) break;
      if (!w.capitalised && !isNameParticle(w.folded)) break;
      taken.push_back(n);
      if (n + 1 < words.size() && words[n].upper < text.length() && text.charAt(words[n].upper) != u' ' &&
          !(w.initial && dotAfter(n)))
        break;  // punctuation ends the name
    }
    while (!taken.empty() && !words[taken.back()].capitalised) taken.pop_back();
    if (taken.empty()) continue;
    // One word alone after a title is as often a rank or an office ("Herr Oberst", "Mr. Speaker"):
    // left to the model, unless it is short, as the surnames that are also words are ("M. Le").
    if (taken.size() == 1 && (common.contains(words[taken.front()].folded) ||
                              platform::text::graphemeCount(words[taken.front()].folded) > 3))
      continue;
    const TextRange range{words[taken.front()].lower, words[taken.back()].upper};
    // Held by a name the model found on this line (one it ran on over a line end is cut there later).
    const bool held = std::any_of(out.begin(), out.end(), [&](const GLiNER::Entity& e) {
      if (e.label != GLiNER::Label::person || e.range.lower > range.lower || e.range.upper < range.upper) return false;
      for (int32_t i = e.range.lower; i < e.range.upper; ++i)
        if (isLineBreak(text.charAt(i))) return false;
      return true;
    });
    if (held) continue;
    out.push_back(GLiNER::Entity{GLiNER::Label::person, range, 0.6f});
    k = taken.back();
  }
  return out;
}

std::vector<GLiNER::Entity> withoutPlacesReadAsNames(const icu::UnicodeString& text,
                                                     const std::vector<GLiNER::Entity>& entities,
                                                     const std::vector<TextRange>& addresses,
                                                     const std::vector<TextRange>& dates) {
  std::vector<TextRange> inAddresses = addresses, allDates = dates;
  for (const auto& e : entities) {
    if (e.label == GLiNER::Label::address) inAddresses.push_back(e.range);
    if (e.label == GLiNER::Label::date) allDates.push_back(e.range);
  }
  if (std::none_of(entities.begin(), entities.end(),
                   [](const GLiNER::Entity& e) { return e.label == GLiNER::Label::person; }))
    return entities;
  const std::vector<Word> words = wordsOf(text);
  const auto within = [](const TextRange& inner, const TextRange& outer) {
    return outer.lower <= inner.lower && inner.upper <= outer.upper;
  };
  const auto wordsIn = [&](const TextRange& r) {
    std::vector<size_t> inside;
    for (size_t k = 0; k < words.size(); ++k)
      if (words[k].lower < r.upper && r.lower < words[k].upper) inside.push_back(k);
    return inside;
  };
  // A particle written small is no word of the name on its own: "de Oudegracht" is one word.
  const auto smallParticle = [&](size_t k) { return !words[k].capitalised && isNameParticle(words[k].folded); };
  const auto nameWordsIn = [&](const TextRange& r) {
    std::vector<size_t> named;
    for (const size_t k : wordsIn(r))
      if (!smallParticle(k)) named.push_back(k);
    return named;
  };
  const auto inAnAddress = [&](const TextRange& r) {
    return std::any_of(inAddresses.begin(), inAddresses.end(), [&](const TextRange& a) { return within(r, a); });
  };
  // The words an address holds, and the words the page confirms as a name: after a courtesy title,
  // or in a name of two name words or more that stands outside every address.
  std::unordered_set<std::string> addressWords, titled;
  std::unordered_map<std::string, int> inNames;  // how many names of two name words or more hold it
  for (size_t k = 0; k < words.size(); ++k) {
    if (inAnAddress(TextRange{words[k].lower, words[k].upper})) addressWords.insert(words[k].folded);
    if (surnameAfterTitle(text, words, k)) titled.insert(words[k].folded);
  }
  const auto confirming = [&](const GLiNER::Entity& e) {
    std::unordered_set<std::string> held;
    if (e.label != GLiNER::Label::person || inAnAddress(e.range)) return held;
    const auto named = nameWordsIn(e.range);
    if (named.size() >= 2)
      for (const size_t k : named) held.insert(words[k].folded);
    return held;
  };
  for (const auto& e : entities)
    for (const auto& w : confirming(e)) ++inNames[w];
  // Confirmed by the page apart from the entity judged: a name does not confirm itself.
  const auto confirmedBesides = [&](const std::string& w, const std::unordered_set<std::string>& own) {
    if (titled.contains(w)) return true;
    const auto it = inNames.find(w);
    return it != inNames.end() && it->second > (own.contains(w) ? 1 : 0);
  };
  // A particle after a work or a place ("De brug van den Bosch", "de sluis van de Weerd", "le pont du
  // Rhône", "the bridge at van Buren"): the particle is a preposition, what follows a place's name.
  const auto afterPlaceNoun = [&](size_t first) {
    if (first == 0 || !spacedOnLine(text, words, first - 1, first)) return false;
    size_t p = first - 1;
    if (smallParticle(p) || words[p].folded == "of" || words[p].folded == "at") {
      if (p == 0 || !spacedOnLine(text, words, p - 1, p)) return false;
      --p;
    }
    return isPlaceNoun(words[p].folded);
  };
  // A name right before a street's word is the street's ("van Buren Place", "de Vaux Street").
  const auto beforeStreetWord = [&](size_t last) {
    if (last + 1 >= words.size() || !spacedOnLine(text, words, last, last + 1)) return false;
    const Word& next = words[last + 1];
    return next.capitalised && (isStreetWord(next.folded) || isStreetTypeAfterName(next.folded));
  };
  // A town at a line's start before a comma and a date: a letter's dateline ("Kassel, 11.03.2024").
  const auto dateline = [&](size_t k) {
    if (!startsLineOrSentence(text, words, k)) return false;
    int32_t i = words[k].upper;
    if (i >= text.length() || text.charAt(i) != u',') return false;
    ++i;
    while (i < text.length() && isSpace(text.charAt(i))) ++i;
    return std::any_of(allDates.begin(), allDates.end(),
                       [&](const TextRange& d) { return d.lower >= i && d.lower <= i + 4; });
  };
  std::vector<GLiNER::Entity> out;
  for (const auto& e : entities) {
    if (e.label == GLiNER::Label::person) {
      if (inAnAddress(e.range)) continue;  // a street or a town of an address ("Frankfurter Straße")
      const auto named = nameWordsIn(e.range);
      const auto own = confirming(e);
      if (named.size() == 1) {
        const size_t k = named.front();
        const bool place = addressWords.contains(words[k].folded) || dateline(k);
        if (place && !confirmedBesides(words[k].folded, own)) continue;
      }
      const auto inside = wordsIn(e.range);
      if (!named.empty() && !confirmedBesides(words[named.back()].folded, own)) {
        const bool particleLed = smallParticle(inside.front());
        if (particleLed && afterPlaceNoun(inside.front())) continue;
        if ((particleLed || named.size() == 1) && beforeStreetWord(inside.back())) continue;
        // The street's word read into it ("van Buren Place").
        const Word& last = words[inside.back()];
        if (particleLed && named.size() >= 2 && last.capitalised &&
            (isStreetWord(last.folded) || isStreetTypeAfterName(last.folded)))
          continue;
      }
    }
    out.push_back(e);
  }
  return out;
}

std::vector<GLiNER::Entity> withoutRowLabels(const icu::UnicodeString& text,
                                             const std::vector<GLiNER::Entity>& entities,
                                             const std::vector<std::pair<TextRange, TextRange>>& rows) {
  if (rows.empty()) return entities;
  const std::vector<Word> words = wordsOf(text);
  const auto wordsIn = [&](const TextRange& r) {
    std::vector<size_t> inside;
    for (size_t k = 0; k < words.size(); ++k)
      if (words[k].lower < r.upper && r.lower < words[k].upper) inside.push_back(k);
    return inside;
  };
  const auto within = [](const TextRange& inner, const TextRange& outer) {
    return outer.lower <= inner.lower && inner.upper <= outer.upper;
  };
  // Words the page confirms as a name: after a courtesy title, or in a name of two words or more.
  std::unordered_set<std::string> confirmed;
  for (size_t k = 0; k < words.size(); ++k)
    if (surnameAfterTitle(text, words, k)) confirmed.insert(words[k].folded);
  for (const auto& e : entities) {
    if (e.label != GLiNER::Label::person) continue;
    const auto inside = wordsIn(e.range);
    if (inside.size() >= 2)
      for (const size_t k : inside) confirmed.insert(words[k].folded);
  }
  std::vector<GLiNER::Entity> out;
  for (auto e : entities) {
    if (e.label == GLiNER::Label::person) {
      // A name the model ran on from a row's label into the cell right of it ("Antragsteller" then
      // "Matthias de Boer"): the label is no part of it.
      for (const auto& row : rows) {
        const auto cell = wordsIn(row.first);
        if (cell.size() != 1 || e.range.lower > words[cell[0]].lower || e.range.upper <= row.second.lower ||
            !(isRoleWord(words[cell[0]].folded) || isLabelWord(words[cell[0]].folded)))
          continue;
        const auto rest = wordsIn(TextRange{row.second.lower, e.range.upper});
        if (rest.empty() || !words[rest.front()].capitalised) continue;
        e.range.lower = words[rest.front()].lower;
        break;
      }
      const auto inside = wordsIn(e.range);
      const bool label = inside.size() == 1 && !confirmed.contains(words[inside[0]].folded) &&
                         std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                           const auto cell = wordsIn(row.first);
                           if (cell.size() != 1 || cell[0] != inside[0]) return false;
                           return std::any_of(entities.begin(), entities.end(), [&](const GLiNER::Entity& other) {
                             return other.label == GLiNER::Label::person && within(other.range, row.second);
                           });
                         });
      if (label) continue;
    }
    out.push_back(e);
  }
  return out;
}

std::vector<GLiNER::Entity> withoutRoleWords(const icu::UnicodeString& text,
                                             const std::vector<GLiNER::Entity>& entities) {
  std::optional<std::vector<Word>> words;
  std::vector<GLiNER::Entity> out;
  for (const auto& e : entities) {
    if (e.label != GLiNER::Label::person) {
      out.push_back(e);
      continue;
    }
    if (!words) words = wordsOf(text);
    std::vector<size_t> inside;
    for (size_t k = 0; k < words->size(); ++k)
      if ((*words)[k].lower < e.range.upper && e.range.lower < (*words)[k].upper) inside.push_back(k);
    size_t first = 0;
    while (first < inside.size()) {
      const size_t k = inside[first];
      const Word& w = (*words)[k];
      // A role's word, written as a noun is; a name after it on the line.
      const bool role = w.capitalised && isRoleWord(w.folded) && first + 1 < inside.size() &&
                        spacedOnLine(text, *words, k, inside[first + 1]) && !surnameAfterTitle(text, *words, k);
      // The "A." or "V." of "i. A.", "i. V." (signed on someone's behalf) is no initial of the name.
      const bool behalf = w.initial && (w.folded == "a" || w.folded == "v") && k > 0 && (*words)[k - 1].folded == "i" &&
                          !(*words)[k - 1].capitalised && text.charAt((*words)[k - 1].upper) == u'.' &&
                          w.upper < text.length() && text.charAt(w.upper) == u'.';
      if (!role && !behalf) break;
      ++first;
    }
    // A role's word alone, unless the page writes it after a title as a surname.
    if (first == 0 && inside.size() == 1) {
      const Word& w = (*words)[inside[0]];
      if (w.capitalised && isRoleWord(w.folded) && !surnameAfterTitle(text, *words, inside[0])) continue;
    }
    if (first == 0) {
      out.push_back(e);
      continue;
    }
    if (first >= inside.size()) continue;
    GLiNER::Entity cut = e;
    cut.range.lower = (*words)[inside[first]].lower;
    out.push_back(cut);
  }
  return out;
}

std::vector<GLiNER::Entity> withoutNoteMarks(const icu::UnicodeString& text, std::vector<GLiNER::Entity> entities) {
  const auto mark = [](UChar32 c) {
    const int8_t type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_OTHER_NUMBER || c == u'*' || c == u'\u2020' || c == u'\u2021';
  };
  for (auto& e : entities) {
    if (e.label != GLiNER::Label::person) continue;
    // A name of two words or more: one word with digits is as often a product or a code ("Arm64").
    bool words = false;
    for (int32_t i = e.range.lower; i < e.range.upper && !words; i = text.moveIndex32(i, 1))
      words = u_isUWhiteSpace(text.char32At(i));
    if (!words) continue;
    int32_t end = e.range.upper;
    int marks = 0;
    while (end > e.range.lower && marks < 3 && mark(text.char32At(text.moveIndex32(end, -1)))) {
      end = text.moveIndex32(end, -1);
      ++marks;
    }
    // Only at the end of a word of two letters or more: a name's letters, then the mark.
    if (marks == 0 || end - e.range.lower < 2 ||
        (e.range.upper < text.length() && u_isalnum(text.char32At(e.range.upper))))
      continue;
    const int32_t before = text.moveIndex32(end, -1);
    if (!u_isalpha(text.char32At(before)) || before == e.range.lower ||
        !u_isalpha(text.char32At(text.moveIndex32(before, -1))))
      continue;
    e.range.upper = end;
  }
  return entities;
}

std::vector<GLiNER::Entity> authorsReadAsPlaces(const icu::UnicodeString& text,
                                                const std::vector<GLiNER::Entity>& entities) {
  const bool anyPlace = std::any_of(entities.begin(), entities.end(),
                                    [](const GLiNER::Entity& e) { return e.label == GLiNER::Label::location; });
  if (!anyPlace) return entities;
  const std::vector<Word> words = wordsOf(text);
  const auto spaced = [&](size_t a, size_t b) {
    if (words[a].upper >= words[b].lower) return false;
    for (int32_t i = words[a].upper; i < words[b].lower; ++i)
      if (!isSpace(text.charAt(i))) return false;
    return true;
  };
  const auto inAnEntity = [&](const Word& w) {
    return std::any_of(entities.begin(), entities.end(),
                       [&](const GLiNER::Entity& e) { return e.range.lower < w.upper && w.lower < e.range.upper; });
  };
  std::vector<GLiNER::Entity> out = entities;
  for (auto& e : out) {
    if (e.label != GLiNER::Label::location || e.range.lower < 0 || e.range.upper > text.length() ||
        e.range.upper <= e.range.lower)
      continue;
    const TextRange r = trimmed(text, e.range);
    size_t k = 0;
    while (k < words.size() && words[k].lower < r.lower) ++k;
    if (k == 0 || k + 1 >= words.size() || words[k].lower != r.lower || words[k].upper != r.upper) continue;
    const std::string& by = words[k - 1].folded;
    if (!(by == "by" || by == "von" || by == "par" || by == "por" || by == "door")) continue;
    const Word& next = words[k + 1];
    const auto common = [](const std::string& w) {
      return isOrdinaryWord(w) || isCommonWord(w) || isLabelWord(w) || isTitle(w) || isNounDeterminer(w);
    };
    if (common(words[k].folded)) continue;
    if (!spaced(k - 1, k) || !spaced(k, k + 1) || !words[k].capitalised || !next.capitalised || next.digits ||
        next.initial)
      continue;
    if (common(next.folded) || isStreetWord(next.folded) || isStreetTypeAfterName(next.folded) || inAnEntity(next))
      continue;
    e.label = GLiNER::Label::person;
  }
  return out;
}

std::vector<GLiNER::Entity> withoutPlacesInNames(const std::vector<GLiNER::Entity>& entities) {
  std::vector<GLiNER::Entity> out;
  for (const auto& e : entities) {
    const bool place = e.label == GLiNER::Label::location || e.label == GLiNER::Label::organization;
    const bool inName =
        place && std::any_of(entities.begin(), entities.end(), [&](const GLiNER::Entity& p) {
          return p.label == GLiNER::Label::person && p.range.lower <= e.range.lower && e.range.upper <= p.range.upper;
        });
    if (!inName) out.push_back(e);
  }
  return out;
}

}  // namespace calverin::detect::NameWidening

namespace calverin::detect::NameWidening {

namespace {

// A name word's form whatever its case: folded, with the Turkish dotless and dotted i as a plain i
// ("Yıldırım" and "YILDIRIM" fold to one form).
std::string caseKey(const std::string& folded) {
  std::string key;
  key.reserve(folded.size());
  for (size_t i = 0; i < folded.size(); ++i) {
    if (folded.compare(i, 2, "\xC4\xB1") == 0) {  // ı
      key += 'i';
      ++i;
    } else if (folded.compare(i, 2, "\xCC\x87") == 0) {  // the dot of a lower-cased İ
      ++i;
    } else {
      key += folded[i];
    }
  }
  return key;
}

// Where a line starts: the offset after the last line break before `at`.
int32_t lineStart(const icu::UnicodeString& text, int32_t at) {
  while (at > 0 && !isLineBreak(text.charAt(at - 1))) --at;
  return at;
}

}  // namespace

std::vector<GLiNER::Entity> otherWrittenForms(const icu::UnicodeString& text,
                                              const std::vector<GLiNER::Entity>& entities) {
  const auto words = wordsOf(text);
  // The name words of the people found, with the score of the name that holds them.
  std::unordered_map<std::string, float> names;
  std::vector<bool> held(words.size(), false);
  for (size_t k = 0; k < words.size(); ++k) {
    const Word& w = words[k];
    for (const auto& e : entities) {
      if (w.lower < e.range.lower || w.upper > e.range.upper) continue;
      held[k] = true;
      if (e.label != GLiNER::Label::person || w.initial || w.digits || w.upper - w.lower < 2) continue;
      if (isTitle(w.folded) || isNameParticle(w.folded) || isOrdinaryWord(w.folded) || isCommonWord(w.folded) ||
          isGreeting(w.folded))
        continue;
      auto& score = names[caseKey(w.folded)];
      score = std::max(score, e.score);
    }
  }
  if (names.empty()) return entities;
  // Only a whole word in small letters or in capitals is another written form of a name.
  std::vector<size_t> forms;
  std::vector<float> scoreOf(words.size(), 0.0f);
  std::vector<bool> small(words.size(), false);
  std::vector<int> placed(words.size(), 0);  // 0 no form, 1 a form, 2 a form in a name's place
  for (size_t k = 0; k < words.size(); ++k) {
    const Word& w = words[k];
    if (held[k] || w.initial || w.digits) continue;
    const icu::UnicodeString s = text.tempSubStringBetween(w.lower, w.upper);
    icu::UnicodeString lowered(s), raised(s);
    lowered.toLower(icu::Locale::getRoot());
    raised.toUpper(icu::Locale::getRoot());
    if (s != lowered && s != raised) continue;
    const auto it = names.find(caseKey(w.folded));
    if (it == names.end()) continue;
    forms.push_back(k);
    scoreOf[k] = it->second;
    small[k] = s != raised;
    placed[k] = 1;
  }
  if (forms.empty()) return entities;
  const auto sameLine = [&](size_t a, size_t b) {
    for (int32_t i = words[a].upper; i < words[b].lower; ++i)
      if (isLineBreak(text.charAt(i))) return false;
    return true;
  };
  // A form stands in a name's place on a header or copy line ("To:", "Cc:", "Aan:") or right after a
  // greeting; in capitals also on a line of name words only (a signature) or beside another form in
  // capitals. A page that writes a name small in such a place writes names small: there every form in
  // small letters counts. Elsewhere a word in small letters is the word ("child support" beside a
  // heading read as a name).
  bool writesSmall = false;
  for (size_t k : forms) {
    const int32_t start = lineStart(text, words[k].lower);
    size_t first = k;
    while (first > 0 && words[first - 1].lower >= start) --first;
    bool header = false;
    if (first < k && isMailHeaderLabel(words[first].folded)) {
      int32_t i = words[first].upper;
      while (i < text.length() && isSpace(text.charAt(i))) ++i;
      header = i < text.length() && text.charAt(i) == u':';
    }
    const bool greeted = k > first && isGreeting(words[k - 1].folded);
    bool alone = !small[k];
    for (size_t j = first; alone && j < words.size() && sameLine(first, j); ++j)
      if (!(placed[j] || held[j] || isNameParticle(words[j].folded))) alone = false;
    const auto capitalsBeside = [&](size_t j) { return placed[j] && !small[j]; };
    const bool paired = !small[k] && ((k > 0 && capitalsBeside(k - 1) && sameLine(k - 1, k)) ||
                                      (k + 1 < words.size() && capitalsBeside(k + 1) && sameLine(k, k + 1)));
    if (header || greeted || alone || paired) {
      placed[k] = 2;
      if (small[k] && (header || greeted)) writesSmall = true;
    }
  }
  std::vector<GLiNER::Entity> out = entities;
  for (size_t k : forms)
    if (placed[k] == 2 || (small[k] && writesSmall))
      out.push_back(GLiNER::Entity{GLiNER::Label::person, TextRange{words[k].lower, words[k].upper}, scoreOf[k]});
  std::stable_sort(out.begin(), out.end(),
                   [](const GLiNER::Entity& a, const GLiNER::Entity& b) { return a.range.lower < b.range.lower; });
  return out;
}

}  // namespace calverin::detect::NameWidening

namespace calverin::detect::NameWidening {

namespace {

enum class HeaderKind { none, sender, recipient, copy, subject };

HeaderKind headerKind(const std::string& w) {
  if (isMailSender(w)) return HeaderKind::sender;
  if (isMailRecipient(w)) return HeaderKind::recipient;
  if (isMailCopy(w)) return HeaderKind::copy;
  if (isMailSubject(w)) return HeaderKind::subject;
  return HeaderKind::none;
}

}  // namespace

std::vector<GLiNER::Entity> namesInMailHeaders(const icu::UnicodeString& text,
                                               const std::vector<GLiNER::Entity>& entities) {
  const auto words = wordsOf(text);
  struct Header {
    HeaderKind kind;
    int32_t valueStart, lineEnd;
  };
  std::vector<Header> headers;
  bool sender = false, recipient = false, subject = false;
  for (size_t k = 0; k < words.size(); ++k) {
    const int32_t start = lineStart(text, words[k].lower);
    bool blank = true;  // only spaces before the word on its line
    for (int32_t i = start; i < words[k].lower; ++i)
      if (!isSpace(text.charAt(i))) blank = false;
    if (!blank) continue;
    const HeaderKind kind = headerKind(words[k].folded);
    if (kind == HeaderKind::none) continue;
    int32_t i = words[k].upper;
    while (i < text.length() && isSpace(text.charAt(i))) ++i;
    if (i >= text.length() || text.charAt(i) != u':') continue;
    int32_t end = i + 1;
    while (end < text.length() && !isLineBreak(text.charAt(end))) ++end;
    headers.push_back(Header{kind, i + 1, end});
    sender |= kind == HeaderKind::sender;
    recipient |= kind == HeaderKind::recipient;
    subject |= kind == HeaderKind::subject;
  }
  // Only a mail's header block says that the words after "To:" are people: a sender and a recipient,
  // or either with a subject.
  if (!((sender && recipient) || ((sender || recipient) && subject))) return entities;
  std::vector<GLiNER::Entity> out = entities;
  // A part the model read in part ("fatma" of "fatma yıldırım", or "yıldırım" as a place) is the whole
  // part, a person; a part that an entity runs out of is left as the model read it.
  const auto add = [&](int32_t lower, int32_t upper) {
    const auto overlaps = [&](const GLiNER::Entity& e) { return e.range.lower < upper && lower < e.range.upper; };
    const bool within = std::all_of(out.begin(), out.end(), [&](const GLiNER::Entity& e) {
      return !overlaps(e) || (lower <= e.range.lower && e.range.upper <= upper);
    });
    if (!within) return;
    float score = 0.6f;
    for (const auto& e : out)
      if (overlaps(e)) score = std::max(score, e.score);
    std::erase_if(out, overlaps);
    out.push_back(GLiNER::Entity{GLiNER::Label::person, TextRange{lower, upper}, score});
  };
  for (const auto& h : headers) {
    if (h.kind == HeaderKind::subject) continue;
    // The value's people, between separators; an address, a number or an ordinary word makes a part no name.
    std::vector<size_t> part;
    const auto flush = [&] {
      size_t a = 0, b = part.size();
      while (a < b && isNameParticle(words[part[a]].folded)) ++a;
      while (b > a && isNameParticle(words[part[b - 1]].folded)) --b;
      bool name = b > a && b - a <= 4;
      for (size_t j = 0; name && j < part.size(); ++j) {
        const Word& w = words[part[j]];
        const bool particle = isNameParticle(w.folded);
        if (w.digits || w.capitalised ||
            (!particle && (w.initial || isOrdinaryWord(w.folded) || isCommonWord(w.folded) || isTitle(w.folded) ||
                           isLabelWord(w.folded) || isGreeting(w.folded))))
          name = false;
      }
      if (name) {
        add(words[part[a]].lower, words[part[b - 1]].upper);
      }
      part.clear();
    };
    bool address = false;
    for (size_t k = 0; k < words.size(); ++k) {
      if (words[k].lower < h.valueStart || words[k].upper > h.lineEnd) continue;
      // A separator (";", ",", "<") between this word and the last ends a part.
      if (!part.empty()) {
        for (int32_t i = words[part.back()].upper; i < words[k].lower; ++i) {
          const UChar c = text.charAt(i);
          if (c == u';' || c == u',' || c == u'<' || c == u'/' || c == u'@' || c == u'.') {
            if (c == u'@' || c == u'.') address = true;
            if (c == u';' || c == u',' || c == u'/' || c == u'<') {
              if (!address) flush();
              part.clear();
              address = false;
            }
            break;
          }
        }
      }
      part.push_back(k);
    }
    if (!address) flush();
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const GLiNER::Entity& a, const GLiNER::Entity& b) { return a.range.lower < b.range.lower; });
  return out;
}

}  // namespace calverin::detect::NameWidening
