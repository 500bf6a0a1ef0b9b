#pragma once
// Many phrases looked for on one page at once. Each phrase's matches are exactly those
// PhraseSearch::find gives it, but a page is walked once per distinct phrase length instead of
// once per phrase, so thousands of values spread over hundreds of pages stay linear.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <calverin/kit/Intake/PhraseSearch.h>
#include <calverin/kit/Intake/PhraseSearchRun.h>

namespace calverin::kit::PhraseSearch {

class PhraseSet {
public:
  PhraseSet(const std::vector<std::string>& phrases, bool wholeWords);
  // Every phrase with at least one match, by its index in the list given, in that order.
  std::vector<std::pair<std::size_t, std::vector<Match>>> find(const Folded& page) const;
  std::size_t size() const noexcept { return needles_.size(); }

private:
  std::vector<Needle> needles_;
  bool wholeWords_ = false;
  // Phrase length in graphemes -> window hash -> phrases of that length and hash.
  std::map<std::size_t, std::unordered_map<std::uint64_t, std::vector<std::size_t>>> byLength_;
};

}  // namespace calverin::kit::PhraseSearch
