#include <calverin/detect/TextModel/NameWidening.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <calverin/detect/TextModel/Windows.h>

namespace calverin::detect::NameWidening {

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

bool isParticle(const std::string& w) {
  static const std::unordered_set<std::string> particles{
      "de",  "van", "der", "den", "von", "vom", "zu", "di", "da", "du",  "del", "della", "dos", "das", "le", "la",
      "ten", "ter", "te",  "op",  "bin", "ibn", "al", "el", "ní", "nic", "mac", "af",    "av",  "y",   "d",  "o"};
  return particles.contains(w);
}

// Word k starts a line or a sentence: its capital says nothing.
bool startsLineOrSentence(const icu::UnicodeString& text, const std::vector<Word>& words, size_t k);

}  // namespace

bool isTitle(const std::string& w) {
  static const std::unordered_set<std::string> titles{
      "mr",      "mrs",       "ms",     "miss",         "mx",   "dr",     "prof",   "professor", "sir",
      "dame",    "lady",      "lord",   "rev",          "revd", "mme",    "mmes",   "mlle",      "mlles",
      "m",       "monsieur",  "madame", "mademoiselle", "me",   "maître", "dhr",    "mevr",      "mevrouw",
      "meneer",  "heer",      "hr",     "fr",           "frau", "herr",   "sig",    "sigra",     "signor",
      "signora", "signorina", "sr",     "sra",          "srta", "señor",  "señora", "don",       "doña",
      "dott",    "dottssa",   "ing",    "avv",          "mag",  "drs",    "ir"};
  return titles.contains(w);
}

bool isOrdinaryWord(const std::string& w) {
  static const std::unordered_set<std::string> words{
      // English
      "the", "a", "an", "this", "that", "these", "those", "every", "all", "some", "our", "your", "his", "her", "their",
      "its", "my", "no", "not", "of", "in", "to", "for", "with", "from", "by", "at", "on", "about", "under", "after",
      "before", "into", "over", "between", "against", "during", "until", "since", "per", "via", "and", "or", "but",
      "nor", "so", "yet", "if", "as", "when", "while", "because", "although", "though", "he", "she", "they", "we", "i",
      "it", "you", "him", "them", "us", "me", "who", "whom", "whose", "which", "what", "where", "why", "how", "then",
      "there", "here", "also", "however", "today", "yesterday", "tomorrow", "please", "thanks", "thank", "yes", "dear",
      "hi", "hello", "cc", "bcc", "re", "fw", "fwd", "subject", "date", "signed", "sincerely", "regards", "attn",
      "note", "notes", "page", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday",
      // Dutch
      "het", "een", "deze", "dit", "alle", "onze", "uw", "elke", "geen", "zijn", "haar", "van", "met", "aan", "voor",
      "bij", "naar", "uit", "op", "door", "tot", "en", "of", "maar", "hij", "zij", "wij", "ik", "men", "u", "aan",
      "beste", "geachte", "hoi", "datum", "onderwerp", "getekend", "maandag", "dinsdag", "woensdag", "donderdag",
      "vrijdag", "zaterdag", "zondag",
      // German
      "der", "die", "das", "ein", "eine", "diese", "dieser", "jeder", "unser", "ihr", "kein", "dem", "des", "von",
      "mit", "an", "für", "nach", "aus", "über", "zu", "vom", "zum", "im", "am", "durch", "und", "oder", "aber", "er",
      "sie", "wir", "ich", "es", "man", "liebe", "lieber", "sehr", "geehrte", "geehrter", "betreff", "datum", "montag",
      "dienstag", "mittwoch", "donnerstag", "freitag", "samstag", "sonntag",
      // French
      "le", "la", "les", "un", "une", "ce", "cette", "tous", "toutes", "notre", "votre", "leur", "aucun", "de", "à",
      "avec", "pour", "par", "chez", "sur", "dans", "du", "au", "aux", "sans", "et", "ou", "mais", "il", "elle", "nous",
      "je", "on", "ils", "vous", "cher", "chère", "bonjour", "objet", "signé", "lundi", "mardi", "mercredi", "jeudi",
      "vendredi", "samedi", "dimanche",
      // Spanish
      "el", "los", "las", "una", "este", "esta", "todos", "nuestro", "su", "sus", "ningún", "con", "en", "para", "por",
      "del", "al", "sobre", "desde", "sin", "y", "o", "pero", "él", "ella", "nosotros", "yo", "usted", "se", "ellos",
      "estimado", "estimada", "hola", "asunto", "fecha", "firmado", "lunes", "martes", "miércoles", "jueves", "viernes",
      "sábado", "domingo",
      // Italian
      "il", "lo", "gli", "questo", "questa", "tutti", "suo", "di", "da", "della", "presso", "senza", "e", "ma", "lui",
      "lei", "noi", "io", "si", "loro", "caro", "cara", "gentile", "ciao", "oggetto", "data", "firmato", "lunedì",
      "martedì", "mercoledì", "giovedì", "venerdì", "sabato", "domenica"};
  return words.contains(w);
}

std::vector<GLiNER::Entity> widen(const icu::UnicodeString& text, const std::vector<GLiNER::Entity>& entities,
                                  const std::vector<TextRange>& leaning) {
  const bool anyPerson = std::any_of(entities.begin(), entities.end(),
                                     [](const GLiNER::Entity& e) { return e.label == GLiNER::Label::person; });
  if (!anyPerson) return entities;
  const std::vector<Word> words = wordsOf(text);
  const auto leans = [&](const Word& w) {
    return std::any_of(leaning.begin(), leaning.end(),
                       [&](const TextRange& r) { return r.lower < w.upper && w.lower < r.upper; });
  };
  // Words a and a + 1 stand side by side on one line: only spaces between them (a few, not a
  // column gap), after a full stop only when a is an initial or a title ("J. Smith", "Dr. Okafor").
  const auto adjacent = [&](size_t a) {
    int32_t i = words[a].upper;
    const int32_t end = words[a + 1].lower;
    if (i < end && text.charAt(i) == u'.' && (words[a].initial || isTitle(words[a].folded))) ++i;
    if (end - i < 1 || end - i > 2) return false;
    for (; i < end; ++i)
      if (!isSpace(text.charAt(i))) return false;
    return true;
  };
  // A word that may be part of the name beside it: a capitalised word that is no title and no
  // ordinary word. Before a name it is taken as a given name (at a line start too: the ordinary
  // words that start sentences stop it); after a name only when the name is one word so far (a
  // given name missing its surname) or the model leant towards it.
  const auto namePart = [&](size_t k, bool leftward, bool alone) {
    const Word& w = words[k];
    if (w.digits || !w.capitalised || isTitle(w.folded) || isOrdinaryWord(w.folded)) return false;
    return leftward || alone || w.initial || leans(w);
  };
  const auto startsSomething = [&](size_t k) { return startsLineOrSentence(text, words, k); };
  // Stronger evidence, asked of a word that would join a name only across a particle: "Pieter
  // de Vries" found as "Vries", but not the heading "Déclaration de Bastien Roucoule".
  const auto surely = [&](size_t k) {
    const Word& w = words[k];
    return namePart(k, true, false) && (w.initial || leans(w) || !startsSomething(k));
  };

  std::vector<GLiNER::Entity> out;
  out.reserve(entities.size());
  for (const auto& e : entities) {
    if (e.label != GLiNER::Label::person) {
      out.push_back(e);
      continue;
    }
    // The name's first and last words (a name cut inside a word takes in the whole word).
    std::optional<size_t> first, last;
    for (size_t k = 0; k < words.size(); ++k) {
      if (words[k].upper <= e.range.lower || words[k].lower >= e.range.upper) continue;
      if (!first) first = k;
      last = k;
    }
    if (!first) {
      out.push_back(e);
      continue;
    }
    size_t from = *first, to = *last;
    // Leftwards: given names, middle names and initials, and the particles of a surname.
    for (int added = 0; added < maxAddedWords && from > 0;) {
      const size_t k = from - 1;
      if (!adjacent(k)) break;
      if (isParticle(words[k].folded)) {
        const bool bridged = k > 0 && adjacent(k - 1) && (surely(k - 1) || isTitle(words[k - 1].folded));
        if (bridged && !isTitle(words[k - 1].folded)) {
          from = k - 1;  // "Pieter de Vries" found as "Vries"
          ++added;
          continue;
        }
        if (bridged || words[k].capitalised) from = k;  // "Mevrouw van Dellen", "De Vries"
        break;
      }
      if (!namePart(k, true, false)) break;
      from = k;
      ++added;
    }
    // Rightwards: the surname of a given name found alone, or words the model leant towards.
    for (int added = 0; added < maxAddedWords && to + 1 < words.size();) {
      const size_t k = to + 1;
      if (!adjacent(to)) break;
      if (isParticle(words[k].folded) && k + 1 < words.size() && adjacent(k) && namePart(k + 1, false, from == to)) {
        to = k + 1;  // "Pieter" found, "de Vries" not
        ++added;
        continue;
      }
      // A name that ends in a particle ("Aoife Ní") goes on to the word after it.
      if (!namePart(k, false, from == to || isParticle(words[to].folded))) break;
      to = k;
      ++added;
    }
    GLiNER::Entity widened = e;
    widened.range = TextRange{std::min(e.range.lower, words[from].lower), std::max(e.range.upper, words[to].upper)};
    out.push_back(widened);
  }
  // Person entities that now overlap become one.
  std::vector<GLiNER::Entity> persons, joined, kept;
  for (const auto& e : out) (e.label == GLiNER::Label::person ? persons : kept).push_back(e);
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
  return Windows::merge(kept);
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

}  // namespace calverin::detect::NameWidening
