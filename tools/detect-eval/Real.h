#pragma once
// Scores the engine on real text that no generator here wrote: findings per 10,000 words and,
// where findings were judged by reading them, precision per category on each kind of text.
#include <map>
#include <ostream>
#include <string>
#include <tuple>

#include <calverin/detect/Engine/MurkveilEngine.h>

namespace detecteval {

// Judgements by reading: (text kind, category raw value, matched text) -> true when the finding
// names what its category says (a real person, place, organisation or address).
using Judgements = std::map<std::tuple<std::string, std::string, std::string>, bool>;

// Reads lines "kind<TAB>category<TAB>text<TAB>yes|no" (text with "\n" for line breaks); lines
// starting with "#" are notes.
Judgements readJudgements(const std::string& path);

struct KindScore {
  long words = 0;
  int pages = 0;
  std::map<std::string, int> findings;  // per category
  std::map<std::string, int> right, wrong, unjudged;
};

struct RealScore {
  std::map<std::string, KindScore> kinds;  // "prose-en", "manual-de", ...
};

// Every "*.txt" file of `folder` is one kind of text (named after the file), its pages parted
// by form feeds. Findings of the informational tier are not counted. With `listing`, every
// finding is written as a judgement line to fill in.
RealScore scoreRealText(const calverin::detect::MurkveilEngine& engine, const std::string& folder,
                        const Judgements& judged, std::ostream* listing);
void printReal(const RealScore& score, std::ostream& out);
// The same figures as JSON: {kind: {"words": n, "categories": {category: {findings, right, wrong,
// unjudged}}}}.
void writeRealJson(const RealScore& score, std::ostream& out);

}  // namespace detecteval
