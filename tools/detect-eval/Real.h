#pragma once
// Scores the engine on real text that no generator here wrote: findings per 10,000 words and,
// where findings were judged by reading them, precision per category on each kind of text.
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include <calverin/detect/Engine/MurkveilEngine.h>

namespace detecteval {

// A judgement by reading: right when the finding names what its category says (a real person,
// place, organisation or address; for a pattern detector, an e-mail address, a date, a phone
// number...). Only lines of a random sample give shares for the findings nobody judged; lines judged
// because a model had them (targeted) count as known findings alone, since picking findings by what a
// model did skews their share of wrong ones.
struct Judgement {
  bool right = false;
  bool sampled = false;
  // The model whose findings the sample was drawn from, when its round names one. A sample drawn
  // from an older model's findings holds the measured model's findings only where they share them.
  std::string drawnFrom;
};

// (text kind, category raw value, matched text) -> judgement.
using Judgements = std::map<std::tuple<std::string, std::string, std::string>, Judgement>;

// Reads lines "kind<TAB>category<TAB>text<TAB>yes|no<TAB>sampled|targeted[<TAB>model[<TAB>note]]" (text
// with "\n" for line breaks, model: whose findings a sampled line was drawn from) into `into`; a line
// without the fifth column counts as targeted. Lines starting with "#"
// are notes. Returns false, saying why in `error`, when the file cannot be read or a line is not a
// judgement: a listing line given back unjudged ("?") must not count as a wrong finding.
bool readJudgements(const std::string& path, Judgements& into, std::string& error);

struct KindScore {
  long words = 0;
  int pages = 0;
  std::map<std::string, int> findings;                    // per category
  std::map<std::string, int> right, wrong, unjudged;      // judged findings of either kind and the rest
  std::map<std::string, int> sampledRight, sampledWrong;  // those of the random sample
  std::map<std::string, int> drawnRight, drawnWrong;      // of a sample drawn from the measured model's findings
};

struct RealScore {
  std::map<std::string, KindScore> kinds;  // "prose-en", "manual-de", ...
};

// Every "*.txt" file of `folder` is one kind of text (named after the file), its pages parted
// by form feeds. Findings of the informational tier are not counted. With `listing`, every
// finding is written as a judgement line to fill in. A folder that cannot be read gives no kinds.
// `model` is the id of the model the engine runs, which tells the samples drawn from its findings.
RealScore scoreRealText(const calverin::detect::MurkveilEngine& engine, const std::string& folder,
                        const Judgements& judged, std::ostream* listing, const std::string& model = "");
void printReal(const RealScore& score, std::ostream& out);

// Estimated wrong findings of a category: the judged wrong ones plus the unjudged ones at the
// sample's share of wrong ones. nullopt when findings are left unjudged and none was sampled. When
// a sample was drawn from the measured model's unjudged findings, its share alone applies: it was
// drawn from the very pool left unjudged, while older samples hold only the findings shared with
// older models.
std::optional<double> estimatedWrong(const KindScore& k, const std::string& category);
// What a set of figures was measured with and when.
struct RealRun {
  std::string modelID;  // empty without a model
  std::string modelSHA256;
  std::string measuredAt;  // ISO 8601
};
// The same figures as JSON, with the run: {"model": {"id", "sha256"}, "measuredAt", "kinds": {kind:
// {"words": n, "pages": n, "categories": {category: {findings, right, wrong, unjudged, sampledRight,
// sampledWrong, drawnRight, drawnWrong}}}}}.
void writeRealJson(const RealScore& score, const RealRun& run, std::ostream& out);

}  // namespace detecteval
