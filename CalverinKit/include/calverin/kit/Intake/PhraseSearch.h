#pragma once
// Finding phrases, built-in patterns and a person's own expressions in the read words of one
// page, reported as word ranges with one box per line.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <calverin/detect/Models/Rect.h>

#include <unicode/regex.h>

namespace calverin::kit::PhraseSearch {

struct Word {
  std::string text;
  detect::Rect bounds;
  // Which way the word runs on the page (detect::TextDirection); lines are formed in that frame.
  int quarterTurns = 0;
  friend bool operator==(const Word&, const Word&) = default;
};

struct Match {
  std::int64_t first = 0;  // closed range of word indices
  std::int64_t last = 0;
  std::vector<detect::Rect> boxes;
  friend bool operator==(const Match&, const Match&) = default;
};

struct Folded {
  std::vector<Word> words;
  std::vector<std::string> characters;  // extended grapheme clusters of the folded page text
  std::vector<std::int64_t> owner;      // word index per character, −1 for a separator
};

enum class Pattern { numbers, dates, emailAddresses };
std::string_view rawValue(Pattern pattern) noexcept;
std::optional<Pattern> patternFromRaw(std::string_view raw) noexcept;
const std::vector<Pattern>& allPatterns();

struct PatternProblem {
  std::string description;
  friend bool operator==(const PatternProblem&, const PatternProblem&) = default;
};

inline constexpr std::int64_t patternLimit = 200;

using Expression = std::shared_ptr<const icu::RegexPattern>;

Folded fold(const std::vector<Word>& words);
// A word's pieces between marks ("lucas.mulder@example.com": lucas, mulder, example, com), and
// whether the word is an address (e-mail, link or host name), where names are spelled small.
struct Pieces {
  std::vector<std::string> texts;
  bool address = false;
};
Pieces piecesOf(const std::string& word);
std::vector<Match> find(const std::string& phrase, const Folded& page, bool wholeWords);
std::vector<Match> find(const std::string& phrase, const std::vector<Word>& words, bool wholeWords);
// Matches run under ICU's time and stack limits, so a person's expression cannot hang a page.
std::vector<Match> matches(const Expression& expression, const std::vector<Word>& words);
Expression expression(Pattern pattern);
std::variant<Expression, PatternProblem> expression(const std::string& pattern);
// Boxes of upright words.
std::vector<detect::Rect> lineBoxes(const std::vector<detect::Rect>& boxes);
// A line holds words that run the same way; its box is on the page.
std::vector<detect::Rect> lineBoxes(const std::vector<Word>& words);

struct Snippet {
  std::string before, covered, after;
  friend bool operator==(const Snippet&, const Snippet&) = default;
};
Snippet snippet(std::int64_t first, std::int64_t last, const std::vector<Word>& words, std::int64_t context);
Snippet snippet(const Match& match, const std::vector<Word>& words, std::int64_t context);
std::optional<Snippet> words(const detect::Rect& in, const std::vector<Word>& words, std::int64_t context);

struct ReadingLine {
  std::string text;
  detect::Rect bounds;
};
std::vector<ReadingLine> lines(const std::vector<Word>& words, const std::vector<detect::Rect>& marking);
std::vector<std::string> lineTexts(const std::vector<Word>& words, const std::vector<detect::Rect>& marking);

}  // namespace calverin::kit::PhraseSearch
