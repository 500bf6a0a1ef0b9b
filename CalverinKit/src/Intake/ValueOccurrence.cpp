/*
 * Decides whether text read on a page counts as an occurrence of a decided value, going by letter
 * case. A value written with a capital is not matched by a small spelling, unless a greeting
 * stands before the word or the page greets that same word elsewhere. Page gathers the greeted
 * small words once, when it is built, and its isTheValue overloads turn them into the flag on
 * which the free isTheValue settles the case. Words are compared through wordKey, so both sides of
 * a lookup must be made with it. isSmallCopyOfCapitalised applies the same idea to finished
 * findings.
 */
#include <calverin/kit/Intake/ValueOccurrence.h>

#include <calverin/detect/Normalization/ScriptNormalizer.h>
#include <calverin/platform/Text.h>

#include <unicode/uchar.h>

#include <optional>

namespace calverin::kit::ValueOccurrence {

namespace {

namespace text = platform::text;

// Leading digits and punctuation are skipped, and text without any letter gives none. Stepping
// with moveIndex32 keeps surrogate pairs whole.
std::optional<UChar32> firstLetter(std::string_view s) {
  const icu::UnicodeString u = text::toUtf16(s);
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
    if (u_isalpha(u.char32At(i))) return u.char32At(i);
  return std::nullopt;
}

// A word without the punctuation around it, folded: "Hoi," is "hoi".
std::string bareLower(std::string_view word) {
  const icu::UnicodeString u = text::toUtf16(word);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    // Punctuation inside the word goes as well, so "hoi-hoi" is compared as "hoihoi".
    if (!u_ispunct(c) && !u_isUWhiteSpace(c)) kept.append(c);
  }
  return withOneI(text::toUtf8(text::fold(kept, text::FoldOptions{true, false, false})));
}

}  // namespace

// The dotless i takes two bytes in UTF-8, hence the length 2 in the replacement. The search
// resumes one byte on, just behind the new "i".
std::string withOneI(std::string s) {
  static const std::string dotless = "\u0131";
  for (std::size_t at = s.find(dotless); at != std::string::npos; at = s.find(dotless, at + 1)) s.replace(at, 2, "i");
  return s;
}

// Only the first letter of the whole text must be a capital: "Anna van Dijk" passes, "anna Dijk"
// does not. A digit, comma or "@" fails the text, and so does having no letter at all.
bool isCapitalisedWords(std::string_view decided) {
  const icu::UnicodeString u = text::toUtf16(decided);
  bool letter = false;
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if (u_isalpha(c)) {
      if (!letter && !(u_isupper(c) || u_istitle(c))) return false;
      letter = true;
      continue;
    }
    if (U_GET_GC_MASK(c) & U_GC_M_MASK) continue;  // a combining accent
    if (u_isUWhiteSpace(c) || c == u'-' || c == u'\'' || c == 0x2019 || c == u'.' || c == 0x2010) continue;
    return false;
  }
  return letter;
}

// Custom patterns and manual redactions never count as capitalised, so the case rule in isTheValue
// does not narrow them.
bool isCapitalisedWords(std::string_view decided, detect::PIICategory category) {
  if (category == detect::PIICategory::customPattern || category == detect::PIICategory::manualRedaction) return false;
  return isCapitalisedWords(decided);
}

bool isGreeting(std::string_view word) {
  static const std::unordered_set<std::string> words = {
      // salutations
      "hi", "hey", "hello", "dear", "hiya", "hoi", "hallo", "beste", "lieve", "liebe", "lieber", "moin", "servus",
      "bonjour", "salut", "coucou", "cher", "chère", "hola", "ciao", "caro", "cara", "querido", "querida", "merhaba",
      "selam", "sevgili", "olá", "hej", "heya", "yo", "goedemorgen", "goedemiddag",
      // sign-offs and thanks before a name
      "thanks", "thx", "cheers", "regards", "groet", "groeten", "gr", "mvg", "bedankt", "doei", "grüße", "gruß",
      "grüsse", "gruss", "lg", "vg", "mfg", "danke", "merci", "bises", "cordialement", "amitiés", "gracias", "grazie",
      "saluti", "teşekkürler", "sağol", "xx", "xxx"};
  return words.contains(bareLower(word));
}

// Only a small first letter can fail here: for "Rose", reading "ROSE" is the value, while "rose"
// needs namesSmallHere. Text without a letter, or in a script without case, passes.
bool isTheValue(bool capitalised, std::string_view read, bool namesSmallHere) {
  if (!capitalised) return true;
  const auto c = firstLetter(read);
  if (!c || !u_islower(*c)) return true;
  return namesSmallHere;
}

std::string wordKey(std::string_view word) {
  const icu::UnicodeString normalised =
      text::toUtf16(detect::ScriptNormalizer::foldHomoglyphs(detect::ScriptNormalizer::normalize(std::string(word))));
  const icu::UnicodeString folded = text::fold(normalised, text::FoldOptions{true, true, false});
  icu::UnicodeString kept;
  for (int32_t i = 0; i < folded.length(); i = folded.moveIndex32(i, 1)) {
    const UChar32 c = folded.char32At(i);
    // Blanks, hyphens and combining marks drop out, so "Anne-Marie" and "anne marie" share the key
    // "annemarie". A word of punctuation alone gets an empty key.
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0) kept.append(c);
  }
  return withOneI(text::toUtf8(kept));
}

namespace {
// The suffix must end the detector id. Findings without it serve as evidence of how a value is
// really spelled.
bool madeBySpread(const detect::DetectionResult& d) {
  const std::string& id = d.detectorID();
  return id.ends_with(".propagated") || id.ends_with(".namePart");
}

// The keys of a text's words (and of the text whole) that are spelled small.
void smallKeysOf(const std::string& text, detect::PIICategory category, std::unordered_set<std::string>& out) {
  if (!isCapitalisedWords(text, category)) out.insert(wordKey(text));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of(" \n\t", start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // Two separators in a row give an empty word, whose empty key must not enter the set.
    if (!wordKey(word).empty() && !isCapitalisedWords(word, category)) out.insert(wordKey(word));
    start = end + 1;
  }
}
}  // namespace

// True for a spread finding "rose" when the direct findings hold only "Rose"; one direct finding
// that spells it "rose" makes it false. The text is uppercased before the word test so that its
// small first letter does not decide that test.
bool isSmallCopyOfCapitalised(const detect::DetectionResult& copy,
                              const std::vector<detect::DetectionResult>& findings) {
  if (!madeBySpread(copy) || !copy.matchedText()) return false;
  const std::string& text = *copy.matchedText();
  const auto c = firstLetter(text);
  if (!c || !u_islower(*c)) return false;
  // Numbers, accounts and addresses are the value in any spelling.
  if (!isCapitalisedWords(text::toUtf8(text::uppercase(text::toUtf16(text))), copy.category())) return false;
  std::unordered_set<std::string> small;
  for (const auto& d : findings)
    if (!madeBySpread(d) && d.matchedText()) smallKeysOf(*d.matchedText(), d.category(), small);
  return !small.contains(wordKey(text));
}

// words_ has to be filled before the loop, since greeted reads the word before each index.
Page::Page(std::vector<std::string> words) : words_(std::move(words)) {
  for (std::size_t i = 0; i < words_.size(); ++i) {
    const auto c = firstLetter(words_[i]);
    if (c && u_islower(*c) && greeted(i)) greetedSmall_.insert(wordKey(words_[i]));
  }
}

bool Page::greeted(std::size_t at) const {
  if (at == 0 || at >= words_.size()) return false;
  // "hoi rose," on one line; "Groeten,\nrose" across a line break.
  return isGreeting(words_[at - 1]);
}

bool Page::namesSmallAt(std::size_t at) const {
  if (at >= words_.size()) return false;
  if (greeted(at)) return true;
  // A name greeted once in small letters counts as written small on the whole page.
  return !greetedSmall_.empty() && greetedSmall_.contains(wordKey(words_[at]));
}

bool Page::isTheValue(bool capitalised, std::size_t first, bool inAddress) const {
  if (first >= words_.size()) return false;
  if (!capitalised) return true;
  return ValueOccurrence::isTheValue(capitalised, words_[first], inAddress || namesSmallAt(first));
}

// Here the piece, not the whole word, is tested and looked up. An index past the end leaves only
// inAddress to allow a small spelling, whereas the overload above rejects it.
bool Page::isTheValue(bool capitalised, std::size_t word, std::string_view piece, bool inAddress) const {
  if (!capitalised) return true;
  const bool small = inAddress || (word < words_.size() && (greeted(word) || greetedSmall_.contains(wordKey(piece))));
  return ValueOccurrence::isTheValue(capitalised, piece, small);
}

}  // namespace calverin::kit::ValueOccurrence
