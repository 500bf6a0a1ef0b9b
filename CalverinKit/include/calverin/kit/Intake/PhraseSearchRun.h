#pragma once
// A person's expression over one page's words, telling whether ICU's time or stack limit stopped it:
// a run cut short must never read as a page without matches.
#include <vector>

#include <calverin/kit/Intake/PhraseSearch.h>

namespace calverin::kit::PhraseSearch {

struct PatternRun {
  std::vector<Match> matches;  // those found before the run stopped, in reading order
  bool ranOut = false;         // the time or stack limit ended the run early
};

PatternRun run(const Expression& expression, const std::vector<Word>& words);

}  // namespace calverin::kit::PhraseSearch
