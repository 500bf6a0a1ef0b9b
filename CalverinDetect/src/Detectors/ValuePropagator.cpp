#include "calverin/detect/Detectors/ValuePropagator.h"

#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_set>

#include <unicode/uchar.h>

#include "Detectors/LineBreaks.h"
#include "Normalization/TextSupport.h"
#include "calverin/detect/Models/CategoryGroup.h"
#include "calverin/detect/Normalization/RegularExpression.h"
#include "calverin/detect/Normalization/ScriptNormalizer.h"
#include "calverin/detect/Vocabulary/Words.h"

namespace calverin::detect {

namespace {

RegexPtr unspacedScripts() {
  static const RegexPtr re = []() -> RegexPtr {
    try {
      return RegularExpression::compile("[\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Thai}\\p{Lao}\\p{Khmer}\\p{Myanmar}]");
    } catch (const RegexCompileError&) {
      return nullptr;
    }
  }();
  return re;
}

bool isUnspaced(const icu::UnicodeString& character) {
  auto re = unspacedScripts();
  return re && re->search(character);
}

bool isHangul(UChar32 c) { return c >= 0xAC00 && c <= 0xD7A3; }

bool isLetterOrDigit(UChar32 c) { return text::isAlphabetic(c) || text::isNumeric(c); }

icu::UnicodeString foldedValue(const icu::UnicodeString& s) {
  return text::foldString(ScriptNormalizer::normalize16(s), true, true);
}

int rowOf(double y) {
  if (!std::isfinite(y)) return 0;
  const double v = std::trunc(y * 100);
  if (v < 0) return 0;
  if (v > 100) return 100;
  return static_cast<int>(v);
}

struct Entry {
  Rect box;
  std::optional<icu::UnicodeString> value;
};

class RowIndex {
public:
  void add(const Rect& r, std::optional<icu::UnicodeString> value) {
    const Rect b = r.standardized();
    const int top = rowOf(b.minY());
    const int bottom = std::max(top, rowOf(b.maxY()));
    for (int row = top; row <= bottom; ++row) rows_[static_cast<size_t>(row)].push_back({b, value});
  }
  // `share`: how much of the box another value must cover to count.
  bool covers(const Rect& r, const icu::UnicodeString& q, double share = 0.5) const {
    const Rect box = r.standardized();
    const int top = rowOf(box.minY());
    const int bottom = std::max(top, rowOf(box.maxY()));
    for (int row = top; row <= bottom; ++row) {
      for (const auto& e : rows_[static_cast<size_t>(row)]) {
        auto inter = box.intersection(e.box);
        if (!inter) continue;
        if (e.value && *e.value == q) return true;
        if (box.width > 0 && box.height > 0 && (inter->width * inter->height) / (box.width * box.height) >= share)
          return true;
      }
    }
    return false;
  }

private:
  std::array<std::vector<Entry>, 101> rows_;
};

// The page's normalised text with its folded forms, made once per call.
struct PageText {
  icu::UnicodeString text;
  std::vector<int32_t> bounds;
  std::map<int, text::FoldedText> folds;  // key: caseInsensitive * 2 + diacriticInsensitive
  const text::FoldedText& folded(bool ci, bool di) {
    const int key = (ci ? 2 : 0) + (di ? 1 : 0);
    auto it = folds.find(key);
    if (it == folds.end()) it = folds.emplace(key, text::fold(text, ci, di)).first;
    return it->second;
  }
};

std::vector<CharRange> findOccurrences(const icu::UnicodeString& value, PageText& page, bool caseSensitive) {
  std::vector<CharRange> out;
  const icu::UnicodeString v = ScriptNormalizer::normalize16(value);
  if (v.isEmpty()) return out;
  const auto vb = text::graphemeBounds(v);
  const icu::UnicodeString firstChar(v, vb[0], vb[1] - vb[0]);
  const icu::UnicodeString lastChar(v, vb[vb.size() - 2], vb.back() - vb[vb.size() - 2]);
  bool hasLetter = false;
  for (size_t k = 0; k + 1 < vb.size(); ++k)
    if (text::isAlphabetic(v.char32At(vb[k]))) hasLetter = true;
  const bool ci = hasLetter && !caseSensitive;
  const bool di = hasLetter;
  const text::FoldedText& hay = page.folded(ci, di);
  const icu::UnicodeString needle = text::foldString(v, ci, di);
  if (needle.isEmpty()) return out;
  const bool firstUnspaced = isUnspaced(firstChar);
  const bool lastUnspaced = isUnspaced(lastChar) || isHangul(lastChar.char32At(0));
  int32_t from = 0;
  while (from < hay.folded.length()) {
    const int32_t at = hay.folded.indexOf(needle, from);
    if (at < 0) break;
    const int32_t endF = at + needle.length();
    from = endF;
    const int32_t s = hay.startOf(at);
    const int32_t e = hay.endOf(endF);
    const int32_t startChar = text::charIndexFloor(page.bounds, s);
    const int32_t endChar = text::charIndexCeil(page.bounds, e);
    const int32_t count = static_cast<int32_t>(page.bounds.size()) - 1;
    if (!firstUnspaced && startChar > 0 &&
        isLetterOrDigit(page.text.char32At(page.bounds[static_cast<size_t>(startChar - 1)])))
      continue;
    if (!lastUnspaced && endChar < count &&
        isLetterOrDigit(page.text.char32At(page.bounds[static_cast<size_t>(endChar)])))
      continue;
    out.push_back({startChar, endChar});
  }
  return out;
}

bool isSureShortName(const DetectionResult& f) {
  if (f.category() != PIICategory::personalName || !f.matchedText()) return false;
  const icu::UnicodeString m = text::u16(*f.matchedText());
  const auto b = text::graphemeBounds(m);
  const size_t n = b.size() - 1;
  if (n < 2 || n > 3) return false;
  for (size_t k = 0; k < n; ++k)
    if (!text::isAlphabetic(m.char32At(b[k]))) return false;
  const std::string& id = f.detectorID();
  return id.starts_with("DocumentLayoutDetector.") || id.starts_with("TableFieldDetector.") || id.starts_with("SDM-");
}

std::string trimmedOf(const icu::UnicodeString& w, std::u16string_view chars) {
  int32_t s = 0, e = w.length();
  while (s < e && chars.find(w.charAt(s)) != std::u16string_view::npos) ++s;
  while (e > s && chars.find(w.charAt(e - 1)) != std::u16string_view::npos) --e;
  return text::u8(w, s, e);
}

bool isNamePart(const icu::UnicodeString& w) {
  int letters = 0;
  for (int32_t i = 0; i < w.length(); i = w.moveIndex32(i, 1))
    if (text::isAlphabetic(w.char32At(i))) ++letters;
  if (letters < 2) return false;
  const UChar32 first = w.char32At(0);
  if (text::isAlphabetic(first) && u_hasBinaryProperty(first, UCHAR_LOWERCASE)) return false;
  const icu::UnicodeString l = text::lower(w);
  if (vocabulary::isPropagationTitle(trimmedOf(l, u"."))) return false;
  if (vocabulary::isPropagationParticle(trimmedOf(l, u".,'\u2019"))) return false;
  return true;
}

// A function word, a pronoun or a courtesy title that a name holds ("Herr Jesus", a sentence's "If"
// or "Il" read into a name): spread over the page alone it would mark every sentence opening with it.
bool isFunctionWord(const icu::UnicodeString& w) {
  const std::string bare = trimmedOf(text::lower(w), u".,;:!?'\u2019\"()");
  return vocabulary::isOrdinaryWord(bare) || vocabulary::isCommonWord(bare) || vocabulary::isTitle(bare);
}

std::vector<icu::UnicodeString> wordsOfName(const icu::UnicodeString& m) {
  std::vector<icu::UnicodeString> words;
  icu::UnicodeString word;
  for (int32_t i = 0; i <= m.length(); i = (i < m.length() ? m.moveIndex32(i, 1) : i + 1)) {
    if (i == m.length() || text::isWhitespace(m.char32At(i))) {
      if (!word.isEmpty()) words.push_back(word);
      word.remove();
    } else {
      word.append(m.char32At(i));
    }
  }
  return words;
}

bool isSurnameParticle(const icu::UnicodeString& w) {
  return vocabulary::isNameParticle(trimmedOf(text::lower(w), u",;:'\u2019"));
}

bool isInitial(const icu::UnicodeString& w) {
  // "A.", "J.M.", "A"
  int letters = 0;
  for (int32_t i = 0; i < w.length(); i = w.moveIndex32(i, 1)) {
    const UChar32 c = w.char32At(i);
    if (c == u'.') continue;
    if (!u_isupper(c)) return false;
    ++letters;
  }
  return letters >= 1 && letters <= 3 && (letters == 1 || w.indexOf(u'.') >= 0);
}

// The forms of the surname with its particles that a letter writes after a title: "van der Berg"
// and "v.d. Berg" for "Anna van der Berg" or "A. v.d. Berg", "Di Stefano" for "Claire Di Stefano".
std::vector<icu::UnicodeString> surnameForms(const std::vector<icu::UnicodeString>& words) {
  std::vector<icu::UnicodeString> out;
  size_t k = 0;
  while (k < words.size() && (isInitial(words[k]) || vocabulary::isTitle(trimmedOf(text::lower(words[k]), u".")))) ++k;
  // Given names up to the first particle that a surname word follows.
  size_t p = words.size();
  for (size_t i = k; i + 1 < words.size(); ++i)
    if (isSurnameParticle(words[i])) {
      p = i;
      break;
    }
  if (p == words.size()) return out;
  icu::UnicodeString particles, surname;
  size_t s = p;
  while (s < words.size() && isSurnameParticle(words[s])) {
    if (!particles.isEmpty()) particles.append(u' ');
    particles.append(words[s++]);
  }
  if (s == words.size()) return out;
  for (size_t i = s; i < words.size(); ++i) {
    if (!surname.isEmpty()) surname.append(u' ');
    surname.append(words[i]);
  }
  out.push_back(particles + u" " + surname);
  const std::string lower = text::u8(text::lower(particles));
  if (lower == "van der" || lower == "van den") out.push_back(icu::UnicodeString(u"v.d. ") + surname);
  if (lower == "v.d." || lower == "v.d") {
    out.push_back(icu::UnicodeString(u"van der ") + surname);
    out.push_back(icu::UnicodeString(u"van den ") + surname);
  }
  return out;
}

// The initials of a name of two words or more run together, the particles' in small letters:
// "AvdB" for "Anna van der Berg" or "A. v.d. Berg", "SSJ" for "Sarah Smith - Jones". Only three
// letters or more: two are too often something else.
std::optional<icu::UnicodeString> runTogetherInitials(const std::vector<icu::UnicodeString>& words) {
  icu::UnicodeString out;
  int named = 0;
  for (const auto& w : words) {
    const std::string bare = trimmedOf(text::lower(w), u".,;:");
    if (vocabulary::isTitle(bare)) continue;
    if (isSurnameParticle(w) && u_islower(w.char32At(0))) {
      for (int32_t i = 0; i < w.length(); i = w.moveIndex32(i, 1))
        if (text::isAlphabetic(w.char32At(i))) {
          out.append(w.char32At(i));
          if (w.indexOf(u'.') < 0) break;  // "van" gives "v"; "v.d." gives "vd"
        }
      continue;
    }
    if (isInitial(w)) {
      for (int32_t i = 0; i < w.length(); i = w.moveIndex32(i, 1))
        if (u_isupper(w.char32At(i))) out.append(w.char32At(i));
      ++named;
      continue;
    }
    if (!text::isAlphabetic(w.char32At(0)) || !u_isupper(w.char32At(0))) continue;
    // Each part of a hyphenated name gives its letter: "JB" of "Jean-Baptiste".
    for (int32_t i = 0; i < w.length(); i = w.moveIndex32(i, 1)) {
      const bool starts = i == 0 || w.charAt(w.moveIndex32(i, -1)) == u'-';
      if (starts && u_isupper(w.char32At(i))) out.append(w.char32At(i));
    }
    ++named;
  }
  if (named < 2 || out.countChar32() < 3) return std::nullopt;
  return out;
}

// A word at `at` is written as a name: after a courtesy title, or capitalised inside a sentence
// (not after a full stop, a question or exclamation mark, an opening quote or bracket, or at the
// start of the text; a line break alone goes on with the sentence).
bool writtenAsName(const icu::UnicodeString& t, int32_t at) {
  int32_t i = at;
  while (i > 0 && text::isWhitespace(t.char32At(t.moveIndex32(i, -1)))) i = t.moveIndex32(i, -1);
  if (i == 0) return false;
  int32_t wordStart = i;
  while (wordStart > 0 && text::isAlphabetic(t.char32At(t.moveIndex32(wordStart, -1))))
    wordStart = t.moveIndex32(wordStart, -1);
  const int32_t wordEnd = i > wordStart && t.charAt(i - 1) == u'.' ? i - 1 : i;
  if (wordStart < wordEnd) {
    const std::string before = text::u8(text::lower(icu::UnicodeString(t, wordStart, wordEnd - wordStart)));
    if (vocabulary::isTitle(before)) return true;
  }
  const UChar32 c = t.char32At(t.moveIndex32(i, -1));
  return !(c == u'.' || c == u'!' || c == u'?' || c == 0x2026 || c == u'"' || c == 0x201C || c == 0x201E || c == u'(' ||
           c == u'[' || c == u'-' || c == 0x2013 || c == 0x2014 || c == u':' || c == 0x00AB);
}

// The range widened over the initials written right before it on its line ("A. " or "J.M. " before
// "v.d. Berg").
CharRange withInitialsBefore(CharRange r, const icu::UnicodeString& t, const std::vector<int32_t>& starts) {
  for (int taken = 0; taken < 3; ++taken) {
    int32_t k = r.start;
    if (k < 2 || t.charAt(starts[static_cast<size_t>(k - 1)]) != u' ') break;
    --k;
    int32_t end = k;
    int letters = 0;
    while (k > 0) {
      const UChar32 c = t.char32At(starts[static_cast<size_t>(k - 1)]);
      if (c == u'.') {
        --k;
      } else if (u_isupper(c)) {
        --k;
        ++letters;
      } else {
        break;
      }
    }
    if (letters == 0 || letters > 3 || t.charAt(starts[static_cast<size_t>(end - 1)]) != u'.') break;
    if (k > 0 && !text::isWhitespace(t.char32At(starts[static_cast<size_t>(k - 1)]))) break;
    r.start = k;
  }
  return r;
}

}  // namespace

const std::set<PIICategory>& ValuePropagator::propagating() {
  // Every category the review groups as a kind of personal data, and the user's own patterns.
  static const std::set<PIICategory> set = [] {
    std::set<PIICategory> out;
    for (PIICategory c : allPIICategories())
      if (categoryGroup(c) != CategoryGroup::other || c == PIICategory::customPattern) out.insert(c);
    return out;
  }();
  return set;
}

bool ValuePropagator::isCommonWordCopy(const std::string& value, const std::string& occurrence) {
  const auto firstLetter = [](const icu::UnicodeString& s) -> std::optional<UChar32> {
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1))
      if (text::isAlphabetic(s.char32At(i))) return s.char32At(i);
    return std::nullopt;
  };
  const auto v = firstLetter(text::u16(value));
  const auto o = firstLetter(text::u16(occurrence));
  return v && o && u_hasBinaryProperty(*v, UCHAR_UPPERCASE) && u_hasBinaryProperty(*o, UCHAR_LOWERCASE);
}

CharRange ValuePropagator::withGluedPunctuation(CharRange range, const icu::UnicodeString& text,
                                                const std::vector<int32_t>& starts) {
  const int32_t count = static_cast<int32_t>(starts.size()) - 1;
  if (range.start < 0 || range.end > count || range.start >= range.end) return range;
  const auto punctuation = [&](int32_t k) { return u_ispunct(text.char32At(starts[static_cast<size_t>(k)])) != 0; };
  while (range.start > 0 && punctuation(range.start - 1)) --range.start;
  while (range.end < count && punctuation(range.end)) ++range.end;
  return range;
}

std::vector<CharRange> ValuePropagator::occurrences(const std::string& value, const std::string& textValue,
                                                    bool caseSensitive) {
  PageText page;
  page.text = text::u16(textValue);
  page.bounds = text::graphemeBounds(page.text);
  return findOccurrences(text::u16(value), page, caseSensitive);
}

namespace {

// A finding of a name's part, made by the spread of the name `f` ("Vries" of "Pieter de Vries").
auto partOf(const DetectionResult& f, const std::string& suffix) {
  return [&f, suffix](const Rect& box, std::string piece) {
    return DetectionResult(DetectionResult::freshID(), PIICategory::personalName, box, 0.6f, std::move(piece),
                           f.detectorID() + suffix, DetectionTier::fuzzy);
  };
}

// The spread over one page: its text, the findings on it (those given and those made so far) by
// row, and the values already spread.
class Spreading {
public:
  Spreading(const std::vector<DetectionResult>& results, const OCRResult& ocr) : ocr_(ocr) {
    for (const auto& r : results) {
      if (r.category() == PIICategory::unreadText) continue;
      std::optional<icu::UnicodeString> folded;
      if (r.matchedText()) folded = foldedValue(text::u16(*r.matchedText()));
      index_.add(r.bounds(), folded);
    }
    page_.text = text::u16(ocr.normalisedText);
    page_.bounds = text::graphemeBounds(page_.text);
  }

  std::vector<DetectionResult> out;

  // A value spread whole, when it is long enough to be told from other text or a short name a
  // detector is sure of; false when it is not spread (or was already).
  bool spreadWhole(const DetectionResult& f) {
    if (!ValuePropagator::propagating().contains(f.category()) || !f.matchedText()) return false;
    const icu::UnicodeString m = text::u16(*f.matchedText());
    const auto mb = text::graphemeBounds(m);
    int nonWhitespace = 0;
    bool allUnspaced = true;
    for (size_t k = 0; k + 1 < mb.size(); ++k) {
      const UChar32 c = m.char32At(mb[k]);
      if (text::isWhitespace(c)) continue;
      ++nonWhitespace;
      const icu::UnicodeString ch(m, mb[k], mb[k + 1] - mb[k]);
      if (!isUnspaced(ch) && !isHangul(c)) allUnspaced = false;
    }
    std::string key;
    bool caseSensitive = false;
    if (nonWhitespace >= 4 || ((nonWhitespace == 2 || nonWhitespace == 3) && allUnspaced)) {
      key = text::u8(foldedValue(m));
    } else if (isSureShortName(f)) {
      key = "=" + *f.matchedText();
      caseSensitive = true;
    } else {
      return false;
    }
    if (!seen_.insert(key).second) return false;
    const DetectionTier tier = f.tier();
    const bool fromModel = tier == DetectionTier::fuzzy;
    spread(
        m, caseSensitive, fromModel,
        [&](const Rect& box, std::string piece) {
          return DetectionResult(DetectionResult::freshID(), f.category(), box, f.confidence(), std::move(piece),
                                 f.detectorID() + ".propagated", tier);
        },
        f.category() == PIICategory::personalName ? 0.9 : 0.5);
    return true;
  }

  // A name's surname forms, its initials run together and, for a name of two parts or more, each
  // part alone.
  void spreadParts(const DetectionResult& f) {
    const icu::UnicodeString m = text::u16(*f.matchedText());
    const bool fromModel = f.tier() == DetectionTier::fuzzy;
    const std::vector<icu::UnicodeString> words = wordsOfName(m);
    std::vector<icu::UnicodeString> parts;
    for (size_t k = 0; k < words.size(); ++k)
      if (isNamePart(words[k]) || (k + 1 == words.size() && k > 0 && isSurnameParticle(words[k])))
        parts.push_back(words[k]);
    spreadSurnameForms(f, words);
    // The initials run together ("AvdB" for "Anna van der Berg"), as a file number's suffix writes them.
    if (const auto initials = runTogetherInitials(words); initials && seen_.insert("=" + text::u8(*initials)).second)
      spread(*initials, true, false, partOf(f, ".initials"));
    if (parts.size() < 2) return;
    for (const auto& p : parts) {
      // A part that is also a function word ("Do", "Ma", "Will") is that person's name only where the
      // page writes it as a name: capitalised inside a sentence or after a title.
      if (vocabulary::isTitle(trimmedOf(text::lower(p), u".,"))) continue;  // "Herr", "Frau": no one's name
      // "Sie" read into a name: its capital inside every sentence is the language's, not a name's.
      if (vocabulary::isCapitalisedPronoun(trimmedOf(text::lower(p), u".,;:!?'\u2019\"()"))) continue;
      // A particle in small letters that ends what was read as a name ("Bel de") is no one's name
      // alone: it stands in every other sentence of the page.
      if (isSurnameParticle(p) && u_islower(p.char32At(0))) continue;
      const bool functionWord = isFunctionWord(p);
      if (!seen_.insert((functionWord ? "=" : "") + text::u8(foldedValue(p))).second) continue;
      if (functionWord)
        spreadWhere(
            p, [&](int32_t at) { return writtenAsName(page_.text, at); }, partOf(f, ".namePart"));
      else
        spread(p, false, fromModel, partOf(f, ".namePart"));
    }
  }

  // The initials run together of the names found whole only by spreading a surname with its
  // initials ("A. v.d. Berg": "AvdB").
  void spreadInitialsOfForms() {
    for (const auto& name : initialsFromForms_)
      if (const auto initials = runTogetherInitials(wordsOfName(name));
          initials && seen_.insert("=" + text::u8(*initials)).second)
        spread(*initials, true, false, [&](const Rect& box, std::string piece) {
          return DetectionResult(DetectionResult::freshID(), PIICategory::personalName, box, 0.6f, std::move(piece),
                                 "ValuePropagator.initials", DetectionTier::fuzzy);
        });
  }

private:
  // `share`: how much of an occurrence another finding must hold to leave it be. A name is boxed
  // whole unless something holds nearly all of it: a place read inside it ("Velde" of "ten Velde")
  // would leave its particles readable.
  template <class Make>
  void spread(const icu::UnicodeString& value, bool caseSensitive, bool fromModel, Make makeFinding,
              double share = 0.5) {
    const std::string value8 = fromModel ? text::u8(value) : std::string();
    for (const CharRange& r : findOccurrences(value, page_, caseSensitive)) {
      const int32_t s = page_.bounds[static_cast<size_t>(r.start)];
      const int32_t e = page_.bounds[static_cast<size_t>(r.end)];
      const icu::UnicodeString piece(page_.text, s, e - s);
      if (fromModel && ValuePropagator::isCommonWordCopy(value8, text::u8(piece))) continue;
      if (const auto box = boxOf(r)) add(*box, piece, share, makeFinding);
    }
  }

  // Case-sensitive occurrences that `keep` accepts, by their start in the page's UTF-16 text.
  template <class Keep, class Make>
  void spreadWhere(const icu::UnicodeString& value, Keep keep, Make makeFinding) {
    for (const CharRange& r : findOccurrences(value, page_, true)) {
      const int32_t s = page_.bounds[static_cast<size_t>(r.start)];
      const int32_t e = page_.bounds[static_cast<size_t>(r.end)];
      if (!keep(s)) continue;
      if (const auto box = boxOf(r)) add(*box, icu::UnicodeString(page_.text, s, e - s), 0.5, makeFinding);
    }
  }

  // Where the occurrence `r` stands, with the punctuation glued to it.
  std::optional<Rect> boxOf(const CharRange& r) const {
    return ocr_.boundingBox(ValuePropagator::withGluedPunctuation(r, page_.text, page_.bounds), page_.text,
                            page_.bounds, ocr_.textBlocks);
  }

  // An occurrence (its box and text) made a finding, unless another holds `share` of it.
  template <class Make>
  void add(const Rect& box, const icu::UnicodeString& piece, double share, Make makeFinding) {
    const icu::UnicodeString q = foldedValue(piece);
    if (index_.covers(box, q, share)) return;
    DetectionResult made = makeFinding(box, text::u8(piece));
    index_.add(made.bounds(), q);
    out.push_back(std::move(made));
  }

  // The surname with its particles ("van der Berg", "v.d. Berg", "Di Stefano") stands alone after a
  // title or a table's label: it is hidden whole, particles and all.
  void spreadSurnameForms(const DetectionResult& f, const std::vector<icu::UnicodeString>& words) {
    // The letters the name's given names and initials start with ("J", "B" of "Jean-Baptiste").
    icu::UnicodeString givenLetters;
    for (const auto& w : words) {
      if (isSurnameParticle(w)) break;
      if (vocabulary::isTitle(trimmedOf(text::lower(w), u"."))) continue;
      for (int32_t i = 0; i < w.length(); i = w.moveIndex32(i, 1)) {
        const bool starts = i == 0 || w.charAt(w.moveIndex32(i, -1)) == u'-' || w.charAt(w.moveIndex32(i, -1)) == u'.';
        if (starts && u_isupper(w.char32At(i))) givenLetters.append(w.char32At(i));
      }
    }
    for (const auto& tail : surnameForms(words)) {
      if (!seen_.insert(text::u8(foldedValue(tail))).second) continue;
      // With the initials written before it ("A. v.d. Berg"): the initials are that person's too, when
      // they are that person's ("M. Du Pont" is Monsieur Du Pont, not Jean-Baptiste's initial).
      for (CharRange r : findOccurrences(tail, page_, false)) {
        const CharRange widened = withInitialsBefore(r, page_.text, page_.bounds);
        bool theirs = true;
        for (int32_t k = widened.start; k < r.start && !givenLetters.isEmpty(); ++k) {
          const UChar32 c = page_.text.char32At(page_.bounds[static_cast<size_t>(k)]);
          if (u_isupper(c) && givenLetters.indexOf(c) < 0) theirs = false;
        }
        if (theirs) r = widened;
        const int32_t s = page_.bounds[static_cast<size_t>(r.start)];
        const int32_t e = page_.bounds[static_cast<size_t>(r.end)];
        const icu::UnicodeString piece(page_.text, s, e - s);
        const auto box = boxOf(r);
        if (!box) continue;
        if (piece != tail) initialsFromForms_.push_back(piece);
        // A shorter finding inside it ("Hohenau" read as a place) leaves its particles and initials
        // readable: the whole form is boxed unless something holds nearly all of it.
        add(*box, piece, 0.9, partOf(f, ".namePart"));
      }
    }
  }

  const OCRResult& ocr_;
  RowIndex index_;
  PageText page_;
  std::unordered_set<std::string> seen_;
  std::vector<icu::UnicodeString> initialsFromForms_;  // names found whole only by spreading a surname
};

}  // namespace

std::vector<DetectionResult> ValuePropagator::propagate(const std::vector<DetectionResult>& results,
                                                        const OCRResult& ocr,
                                                        const std::vector<DetectionResult>& wholeForms) {
  Spreading spreading(results, ocr);
  // Every value spreads whole before any name spreads its parts: the parts of one name must not take
  // the place of another name written whole ("Gisela" and "Brinkmann" of a heading's name boxed
  // apart where the page writes "Frau Gisela Brinkmann").
  std::vector<const DetectionResult*> values, names;
  for (const auto& f : results)
    if (!line_breaks::isLinePart(f)) values.push_back(&f);
  for (const auto& f : wholeForms) values.push_back(&f);
  for (const DetectionResult* value : values)
    if (spreading.spreadWhole(*value) && value->category() == PIICategory::personalName) names.push_back(value);
  for (const DetectionResult* name : names) spreading.spreadParts(*name);
  spreading.spreadInitialsOfForms();
  return std::move(spreading.out);
}

}  // namespace calverin::detect
