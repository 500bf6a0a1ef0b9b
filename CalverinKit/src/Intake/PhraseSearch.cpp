/*
 * Finds phrases and patterns in a page's words and reports each match as a range of word indices
 * with line boxes. Phrases and page text pass through the same folding and are compared grapheme
 * by grapheme; patterns run over the unfolded text, joined with spaces. Both routes keep an owner
 * list beside the joined text that leads from a position back to its word, with -1 for the spaces
 * between words. PhraseSet does the phrase search for many needles at once with rolling hashes and
 * must give the same matches as find(). The remaining functions group words into lines and cut
 * text snippets around a match.
 */
#include <calverin/kit/Intake/PhraseSearch.h>
#include <calverin/kit/Intake/PhraseSearchRun.h>
#include <calverin/detect/Models/TextDirection.h>

#include <algorithm>
#include <functional>

#include "Intake/PhraseSet.h"

#include <calverin/platform/Text.h>

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

namespace calverin::kit::PhraseSearch {

namespace {

namespace text = platform::text;

// Boundaries come as a list of offsets, so each neighbouring pair encloses one grapheme and a list
// shorter than two gives none.
std::vector<std::string> graphemes(const icu::UnicodeString& u) {
  std::vector<std::string> out;
  text::GraphemeIndex index(u);
  const auto& b = index.boundaries();
  for (std::size_t i = 0; i + 1 < b.size(); ++i)
    out.push_back(text::toUtf8(icu::UnicodeString(u, b[i], b[i + 1] - b[i])));
  return out;
}

// Needles and pages must both come through here: they are compared for exact equality, so a
// different set of options on one side would lose matches.
icu::UnicodeString folded(const std::string& s) {
  return text::fold(text::toUtf16(s), text::FoldOptions{true, true, false});
}

// Judges a grapheme by its first code point, so a letter followed by combining accents counts as a
// letter.
bool isLetterOrNumber(const std::string& grapheme) {
  if (grapheme.empty()) return false;
  const icu::UnicodeString u = text::toUtf16(grapheme);
  const UChar32 c = u.char32At(0);
  return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isSpace(UChar32 c) { return u_isUWhiteSpace(c); }

detect::Rect unionOf(const detect::Rect& a, const detect::Rect& b) { return a.united(b); }

double area(const detect::Rect& r) { return std::max(0.0, r.width) * std::max(0.0, r.height); }

// Both indices are inclusive, hence the + 1 on the end, and must lie within the words.
std::vector<detect::Rect> boxesOf(const std::vector<Word>& words, std::int64_t first, std::int64_t last) {
  return lineBoxes(std::vector<Word>(words.begin() + first, words.begin() + last + 1));
}

// Whether a word (its box in its own reading frame) continues a line (its box in the same frame):
// centres within half the larger height, and not back to the left.
bool continuesLine(const detect::Rect& word, const detect::Rect& line) {
  const double distance = std::abs(word.midY() - line.midY());
  const double half = 0.5 * std::max(std::abs(word.height), std::abs(line.height));
  return distance <= half && word.minX() >= line.minX();
}

constexpr const char* monthNames =
    "january|february|march|april|may|june|july|august|september|october|november|december|jan|feb|mar|apr|"
    "jun|jul|aug|sept|sep|oct|nov|dec|januari|februari|maart|mei|juni|juli|augustus|oktober|janvier|février|"
    "fevrier|mars|avril|mai|juin|juillet|août|aout|septembre|octobre|novembre|décembre|decembre";

std::string patternSource(Pattern p) {
  switch (p) {
    case Pattern::numbers:
      // One digit and at least five more, each with at most one separator before it: "12-34-56"
      // matches, "12345" is too short. The guards on both sides keep it from matching part of a
      // longer run of letters and digits.
      return R"((?<![\p{L}\p{N}])\+?\d(?:[ .\-/]?\d){5,}(?![\p{L}\p{N}]))";
    case Pattern::dates:
      // Four forms, in this order: "3/5/2024", "2024-05-03", "3 mei 2024" and "May 3, 2024". A
      // short month name listed before a longer one does no harm: on "januari" the branch "jan"
      // fails at the white space that must follow, and matching goes on to the full name.
      return std::string(R"((?<!\d)\d{1,2}[./-]\d{1,2}[./-](?:\d{4}|\d{2})(?!\d))") + "|" +
             R"((?<!\d)\d{4}-\d{2}-\d{2}(?!\d))" + "|" + R"((?<!\d)\d{1,2}(?:st|nd|rd|th|er|e)?\s+(?:)" + monthNames +
             R"()\.?\s+\d{4}(?!\d))" + "|" + R"((?<![\p{L}])(?:)" + monthNames +
             R"()\.?\s+\d{1,2}(?:st|nd|rd|th)?,?\s+\d{4}(?!\d))";
    case Pattern::emailAddresses:
      return R"([\p{L}\p{N}._%+\-]+@[\p{L}\p{N}.\-]+\.[\p{L}]{2,})";
  }
  return {};
}

// Gives null on failure, with the reason left in status. Case is ignored for built-in and typed
// patterns alike.
Expression compile(const std::string& source, UErrorCode& status) {
  UParseError parse;
  std::shared_ptr<const icu::RegexPattern> p(
      icu::RegexPattern::compile(text::toUtf16(source), UREGEX_CASE_INSENSITIVE, parse, status));
  if (U_FAILURE(status)) return nullptr;
  return p;
}

}  // namespace

std::string_view rawValue(Pattern pattern) noexcept {
  switch (pattern) {
    case Pattern::numbers:
      return "numbers";
    case Pattern::dates:
      return "dates";
    case Pattern::emailAddresses:
      return "emailAddresses";
  }
  return "numbers";
}

// The comparison is exact, case included, and goes through rawValue(), so the two directions
// cannot drift apart. A new pattern has to be added to this list and to allPatterns() as well.
std::optional<Pattern> patternFromRaw(std::string_view raw) noexcept {
  for (auto p : {Pattern::numbers, Pattern::dates, Pattern::emailAddresses}) {
    if (rawValue(p) == raw) return p;
  }
  return std::nullopt;
}

const std::vector<Pattern>& allPatterns() {
  static const std::vector<Pattern> all{Pattern::numbers, Pattern::dates, Pattern::emailAddresses};
  return all;
}

Pieces piecesOf(const std::string& word) {
  Pieces out;
  const icu::UnicodeString u = platform::text::toUtf16(word);
  icu::UnicodeString piece;
  auto finish = [&] {
    if (piece.isEmpty()) return;
    out.texts.push_back(platform::text::toUtf8(piece));
    piece.remove();
  };
  UChar32 previous = 0;
  // Steps by code point, so a character stored as a surrogate pair is classified once and whole.
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    const UChar32 c = u.char32At(i);
    if ((U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0) {
      // A dot between letters joins the parts of a host or an address ("example.com").
      if (previous == '.' && !out.texts.empty()) out.address = true;
      piece.append(c);
    } else {
      finish();
      if (c == '@' || c == '/') out.address = true;
    }
    previous = c;
  }
  // The last piece has no separator after it to close it.
  finish();
  return out;
}

// characters and owner grow in step, one owner for each grapheme. "Jan" and "Smit" give eight
// characters with owners 0 0 0 -1 1 1 1 1.
Folded fold(const std::vector<Word>& words) {
  Folded f;
  f.words = words;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) {
      // The same single space that needle() puts between its parts, which lets a phrase run across
      // words.
      f.characters.emplace_back(" ");
      f.owner.push_back(-1);
    }
    for (auto& g : graphemes(folded(words[k].text))) {
      f.characters.push_back(std::move(g));
      f.owner.push_back(static_cast<std::int64_t>(k));
    }
  }
  return f;
}

std::vector<Match> find(const std::string& phrase, const Folded& page, bool wholeWords) {
  return find(needle(phrase), page, wholeWords);
}

// ---- A needle folded once for every page of a search
Needle needle(const std::string& phrase) {
  // The needle: folded, split at white space, joined with single spaces.
  const icu::UnicodeString f = folded(phrase);
  icu::UnicodeString needleText;
  bool pendingSpace = false;
  for (int32_t i = 0; i < f.length();) {
    const UChar32 c = f.char32At(i);
    i += U16_LENGTH(c);
    if (isSpace(c)) {
      // Leading white space is dropped because nothing has been written yet, and trailing white
      // space because a space is written only ahead of a next character: "  Jan   Smit " becomes
      // "jan smit".
      pendingSpace = !needleText.isEmpty();
      continue;
    }
    if (pendingSpace) needleText.append(u' ');
    pendingSpace = false;
    needleText.append(c);
  }
  Needle n;
  n.graphemes = graphemes(needleText);
  // An empty needle has no front or back to look at; it keeps its default flags and find() returns
  // nothing for it.
  if (!n.graphemes.empty()) {
    n.startsWithWordCharacter = isLetterOrNumber(n.graphemes.front());
    n.endsWithWordCharacter = isLetterOrNumber(n.graphemes.back());
  }
  return n;
}

namespace {

// Whether the needle may stand at `i` (its characters already compared equal): for whole words,
// no letter or digit right before or after it.
bool boundariesHold(const Needle& n, const Folded& page, std::size_t i, bool wholeWords) {
  if (!wholeWords) return true;
  const std::size_t g = n.graphemes.size(), count = page.characters.size();
  // Each side is checked only if the needle itself has a letter or number there: "jan" is refused
  // inside "januari", but "(jan" may follow any character.
  if (n.startsWithWordCharacter && i > 0 && isLetterOrNumber(page.characters[i - 1])) return false;
  if (n.endsWithWordCharacter && i + g < count && isLetterOrNumber(page.characters[i + g])) return false;
  return true;
}

// Turns a stretch of graphemes into the first and last word it touches, both inclusive. A hit on
// part of a word therefore covers that whole word, in its indices and in its boxes.
std::optional<Match> matchAt(const Folded& page, std::size_t i, std::size_t g) {
  std::int64_t first = -1, last = -1;
  for (std::size_t j = i; j < i + g; ++j) {
    if (page.owner[j] < 0) continue;
    if (first < 0) first = page.owner[j];
    last = page.owner[j];
  }
  if (first < 0) return std::nullopt;
  return Match{first, last, boxesOf(page.words, first, last)};
}

}  // namespace

std::vector<Match> find(const Needle& n, const Folded& page, bool wholeWords) {
  const std::size_t g = n.graphemes.size();
  std::vector<Match> out;
  const std::size_t count = page.characters.size();
  // Needles of fewer than two graphemes match nothing; the PhraseSet constructor applies the same
  // minimum and the two must stay equal.
  if (g < 2 || page.words.empty() || count < g) return out;
  for (std::size_t i = 0; i + g <= count;) {
    bool equal = true;
    for (std::size_t j = 0; j < g && equal; ++j) equal = page.characters[i + j] == n.graphemes[j];
    if (!equal || !boundariesHold(n, page, i, wholeWords)) {
      // A refused place moves on by one grapheme only, since a good match may begin inside it.
      ++i;
      continue;
    }
    if (auto m = matchAt(page, i, g)) out.push_back(std::move(*m));
    // Matches do not overlap: "anan" in "ananan" is taken at 0, and the one starting at 2 is
    // passed over.
    i += g;
  }
  return out;
}
// ---- End of the needle folded once

namespace {

constexpr std::uint64_t hashBase = 0x100000001b3ULL;

std::uint64_t characterHash(const std::string& grapheme) { return std::hash<std::string>{}(grapheme); }

// A polynomial hash with the first grapheme weighted highest, wrapping modulo 2^64.
// PhraseSet::find() builds its window hashes by the same formula, so a change here must be made
// there too.
std::uint64_t windowHash(const std::vector<std::string>& characters) {
  std::uint64_t h = 0;
  for (const auto& c : characters) h = h * hashBase + characterHash(c);
  return h;
}

}  // namespace

PhraseSet::PhraseSet(const std::vector<std::string>& phrases, bool wholeWords) : wholeWords_(wholeWords) {
  needles_.reserve(phrases.size());
  for (std::size_t k = 0; k < phrases.size(); ++k) {
    // Short phrases are stored as well, though never entered in the table, so that an index into
    // needles_ is also the index in the caller's list.
    needles_.push_back(needle(phrases[k]));
    const auto& g = needles_.back().graphemes;
    if (g.size() >= 2) byLength_[g.size()][windowHash(g)].push_back(k);
  }
}

std::vector<std::pair<std::size_t, std::vector<Match>>> PhraseSet::find(const Folded& page) const {
  std::vector<std::pair<std::size_t, std::vector<Match>>> out;
  const std::size_t count = page.characters.size();
  if (page.words.empty() || byLength_.empty()) return out;
  std::vector<std::uint64_t> hashes(count);
  for (std::size_t i = 0; i < count; ++i) hashes[i] = characterHash(page.characters[i]);
  // Every place a phrase stands, as (phrase, position); sorted, each phrase's places are then
  // taken left to right without overlap, as find() takes them.
  std::vector<std::pair<std::size_t, std::size_t>> places;
  for (const auto& [g, table] : byLength_) {
    // The map is ordered by length, so all later lengths are too long as well.
    if (g > count) break;
    std::uint64_t top = 1;  // hashBase^(g-1)
    // The weight of the leftmost grapheme in a window of g, needed to take it out again when the
    // window moves.
    for (std::size_t k = 1; k < g; ++k) top *= hashBase;
    std::uint64_t h = 0;
    for (std::size_t k = 0; k < g; ++k) h = h * hashBase + hashes[k];
    for (std::size_t i = 0;; ++i) {
      if (const auto it = table.find(h); it != table.end()) {
        for (const std::size_t k : it->second) {
          const Needle& n = needles_[k];
          // An equal hash only names a candidate; this comparison decides, so a collision costs
          // time but yields no false match.
          if (std::equal(n.graphemes.begin(), n.graphemes.end(),
                         page.characters.begin() + static_cast<std::ptrdiff_t>(i)) &&
              boundariesHold(n, page, i, wholeWords_))
            places.emplace_back(k, i);
        }
      }
      // Leaves before the step below would read hashes[i + g] past the end.
      if (i + g >= count) break;
      // Drops the leftmost grapheme, shifts the rest and adds the next: for g = 3, a*B^2 + b*B + c
      // becomes b*B^2 + c*B + d. Unsigned wrap-around keeps this exact modulo 2^64.
      h = (h - hashes[i] * top) * hashBase + hashes[i + g];
    }
  }
  // Places were collected length by length; sorting brings each phrase's places together and puts
  // the phrases in the order of the caller's list.
  std::sort(places.begin(), places.end());
  for (std::size_t p = 0; p < places.size();) {
    const std::size_t k = places[p].first, g = needles_[k].graphemes.size();
    std::vector<Match> matches;
    std::size_t nextFree = 0;
    for (; p < places.size() && places[p].first == k; ++p) {
      const std::size_t i = places[p].second;
      // Does the work of i += g in find(): a place that starts inside the match just taken is
      // dropped.
      if (i < nextFree) continue;
      if (auto m = matchAt(page, i, g)) matches.push_back(std::move(*m));
      nextFree = i + g;
    }
    if (!matches.empty()) out.emplace_back(k, std::move(matches));
  }
  return out;
}

std::vector<Match> find(const std::string& phrase, const std::vector<Word>& words, bool wholeWords) {
  return find(phrase, fold(words), wholeWords);
}

std::vector<Match> matches(const Expression& expression, const std::vector<Word>& words) {
  return run(expression, words).matches;
}

// ---- A run that tells when the limits stopped it
PatternRun run(const Expression& expression, const std::vector<Word>& words) {
  PatternRun result;
  auto& out = result.matches;
  // An expression that did not compile is null and gives an empty result.
  if (!expression) return result;
  // The matcher refers to this string rather than copying it, so it must outlive the matcher and
  // stay unchanged while matching runs.
  icu::UnicodeString joined;
  std::vector<std::int64_t> owner;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (k > 0) {
      joined.append(u' ');
      owner.push_back(-1);
    }
    const icu::UnicodeString w = text::toUtf16(words[k].text);
    joined.append(w);
    // One owner for each UTF-16 unit, not for each grapheme as in fold(), because the matcher
    // reports its offsets in UTF-16 units.
    owner.insert(owner.end(), static_cast<std::size_t>(w.length()), static_cast<std::int64_t>(k));
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(expression->matcher(joined, status));
  if (U_FAILURE(status)) {
    result.ranOut = true;  // no matcher: nothing was searched
    return result;
  }
  // About two seconds of matching and 8 MB of backtracking stack per page.
  matcher->setTimeLimit(2000, status);
  matcher->setStackLimit(8 * 1024 * 1024, status);
  while (true) {
    // ICU calls do nothing when handed a failed status, so an error left by an earlier call must
    // be cleared first.
    status = U_ZERO_ERROR;
    const bool found = matcher->find(status);
    if (U_FAILURE(status)) {
      // Matches found before the stop stay in the result, so a caller has to look at ranOut to
      // know whether the list is complete.
      result.ranOut = true;  // time-out, stack overflow or any other stop: the page is not searched through
      break;
    }
    if (!found) break;
    const int32_t start = matcher->start(status), end = matcher->end(status);
    // A pattern such as "x*" can match nothing at all. Such matches are skipped, and the matcher
    // itself moves forward on the next find(), so the loop still ends.
    if (U_FAILURE(status) || end <= start || end > joined.length()) continue;
    std::int64_t first = -1, last = -1;
    for (int32_t i = start; i < end; ++i) {
      if (owner[static_cast<std::size_t>(i)] < 0) continue;
      if (first < 0) first = owner[static_cast<std::size_t>(i)];
      last = owner[static_cast<std::size_t>(i)];
    }
    // A match on nothing but a joining space touches no word and is dropped.
    if (first >= 0) out.push_back(Match{first, last, boxesOf(words, first, last)});
  }
  return result;
}
// ---- End of the run that tells

Expression expression(Pattern pattern) {
  UErrorCode status = U_ZERO_ERROR;
  return compile(patternSource(pattern), status);
}

std::variant<Expression, PatternProblem> expression(const std::string& pattern) {
  // The limit counts graphemes, not bytes, and is applied before the pattern reaches the compiler.
  if (static_cast<std::int64_t>(text::graphemeCount(pattern)) > patternLimit) {
    return PatternProblem{"Patterns are limited to " + std::to_string(patternLimit) + " characters."};
  }
  UErrorCode status = U_ZERO_ERROR;
  Expression compiled = compile(pattern, status);
  if (!compiled) return PatternProblem{"That is not a pattern Calverin can read."};
  return compiled;
}

// Works in page coordinates with no turning, unlike the overload for words. Boxes must come in
// reading order, since each is compared only with the latest line; one that starts left of that
// line opens a new one.
std::vector<detect::Rect> lineBoxes(const std::vector<detect::Rect>& boxes) {
  std::vector<detect::Rect> out;
  for (const auto& r : boxes) {
    if (!out.empty()) {
      detect::Rect& last = out.back();
      const double distance = std::abs(r.midY() - last.midY());
      const double half = 0.5 * std::max(std::abs(r.height), std::abs(last.height));
      if (distance <= half && r.minX() >= last.minX()) {
        last = unionOf(last, r);
        continue;
      }
    }
    out.push_back(r);
  }
  return out;
}

std::vector<detect::Rect> lineBoxes(const std::vector<Word>& words) {
  // Lines are measured in the words' reading frame, and their boxes turned back onto the page.
  std::vector<std::pair<detect::Rect, int>> lines;
  for (const auto& w : words) {
    const detect::Rect r = detect::TextDirection::toReading(w.bounds, w.quarterTurns);
    // Boxes turned by different amounts lie in different frames and cannot be compared, so a
    // change of turn starts a new line.
    if (!lines.empty() && lines.back().second == w.quarterTurns && continuesLine(r, lines.back().first)) {
      lines.back().first = unionOf(lines.back().first, r);
      continue;
    }
    lines.push_back({r, w.quarterTurns});
  }
  std::vector<detect::Rect> out;
  out.reserve(lines.size());
  for (const auto& [box, turns] : lines)
    out.push_back(turns == 0 ? box : detect::TextDirection::fromReading(box, turns));
  return out;
}

namespace {
// Both ends are inclusive, and a range with to below from gives an empty string; snippet() relies
// on that at the first and last word of a page.
std::string joinTexts(const std::vector<Word>& words, std::int64_t from, std::int64_t to) {
  std::string out;
  for (std::int64_t i = from; i <= to; ++i) {
    if (i > from) out += ' ';
    out += words[static_cast<std::size_t>(i)].text;
  }
  return out;
}
}  // namespace

// With ten words, first 1, last 2 and context 3, before is word 0, covered is words 1 to 2 and
// after is words 3 to 5. Only the context is cut to the page; first and last must already be valid
// indices.
Snippet snippet(std::int64_t first, std::int64_t last, const std::vector<Word>& words, std::int64_t context) {
  const auto n = static_cast<std::int64_t>(words.size());
  Snippet s;
  s.before = joinTexts(words, std::max<std::int64_t>(first - context, 0), first - 1);
  s.covered = joinTexts(words, first, last);
  s.after = joinTexts(words, last + 1, std::min(last + context, n - 1));
  return s;
}

Snippet snippet(const Match& match, const std::vector<Word>& words, std::int64_t context) {
  return snippet(match.first, match.last, words, context);
}

std::optional<Snippet> words(const detect::Rect& in, const std::vector<Word>& words, std::int64_t context) {
  std::int64_t first = -1, last = -1;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto overlap = words[i].bounds.intersection(in);
    // A word counts when more than half its area lies inside; one without area never does.
    if (overlap && area(*overlap) > 0.5 * area(words[i].bounds)) {
      if (first < 0) first = static_cast<std::int64_t>(i);
      last = static_cast<std::int64_t>(i);
    }
  }
  if (first < 0) return std::nullopt;
  // Everything between the first and last such word is covered too: hits on words 3 and 6 give 3
  // to 6.
  return snippet(first, last, words, context);
}

std::vector<ReadingLine> lines(const std::vector<Word>& words, const std::vector<detect::Rect>& marking) {
  std::vector<ReadingLine> out;
  std::vector<int> turns;  // of each line; its bounds are kept in that reading frame until the end
  std::vector<std::vector<std::string>> texts;
  for (const auto& w : words) {
    bool marked = false;
    for (const auto& m : marking) {
      // Any intersection with a marking is enough here, whereas words() asks for more than half of
      // the word.
      if (w.bounds.intersection(m)) {
        marked = true;
        break;
      }
    }
    std::string t = marked ? "redacted " + w.text : w.text;
    const detect::Rect r = detect::TextDirection::toReading(w.bounds, w.quarterTurns);
    // out, turns and texts hold one entry for each line and must grow together. The bounds
    // compared here are still in the reading frame, as r is.
    if (!out.empty() && turns.back() == w.quarterTurns && continuesLine(r, out.back().bounds)) {
      out.back().bounds = unionOf(out.back().bounds, r);
      texts.back().push_back(std::move(t));
      continue;
    }
    out.push_back(ReadingLine{{}, r});
    turns.push_back(w.quarterTurns);
    texts.push_back({std::move(t)});
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Turned back only now, since joining further words needs the unturned frame.
    out[i].bounds = detect::TextDirection::fromReading(out[i].bounds, turns[i]);
    for (std::size_t j = 0; j < texts[i].size(); ++j) out[i].text += (j ? " " : "") + texts[i][j];
  }
  return out;
}

std::vector<std::string> lineTexts(const std::vector<Word>& words, const std::vector<detect::Rect>& marking) {
  std::vector<std::string> out;
  for (auto& l : lines(words, marking)) out.push_back(std::move(l.text));
  return out;
}

}  // namespace calverin::kit::PhraseSearch
