#pragma once
// Searches run over many pages: a person's expression over one page's words, telling whether ICU's
// time or stack limit stopped it (a run cut short must never read as a page without matches), and
// a typed phrase folded once for every page instead of once per page.
#include <string>
#include <vector>

#include <calverin/kit/Intake/PhraseSearch.h>

namespace calverin::kit::PhraseSearch {

struct PatternRun {
  std::vector<Match> matches;  // those found before the run stopped, in reading order
  bool ranOut = false;         // the time or stack limit ended the run early
};

PatternRun run(const Expression& expression, const std::vector<Word>& words);

struct Needle {
  std::vector<std::string> graphemes;  // folded, white space runs made single spaces
  bool startsWithWordCharacter = false;
  bool endsWithWordCharacter = false;
};
Needle needle(const std::string& phrase);
// As find(phrase, page, wholeWords), with the phrase prepared by needle().
std::vector<Match> find(const Needle& needle, const Folded& page, bool wholeWords);

}  // namespace calverin::kit::PhraseSearch
