/*
 * Measures the engine on plain text files and sets its findings against judgements made by
 * reading. The judgements are loaded first, into a map keyed by kind, category and escaped text;
 * scoreRealText then runs the engine page by page and looks up each finding it counts under that
 * same key. The outcome goes into per-category counters, which the table and the JSON read without
 * changing. The table also turns them into estimates through estimatedWrong, while the JSON holds
 * the raw counts.
 */
#include "Real.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <vector>

namespace detecteval {

using namespace calverin::detect;

namespace {

// Keeps a finding on one line and in one tab-separated field of the listing. The lookup key is
// built with it too, so a judged line matches only while its text column keeps this form.
std::string escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else
      out.push_back(c);
  }
  return out;
}

// Pages of a file: form feeds part them; a long page is read in slices of 60 lines, as a page of
// a document would be.
std::vector<std::vector<std::string>> pagesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find('\f') != std::string::npos) {
      // Breaks that follow each other, or one right after a full slice, find the last page still
      // empty and add no other, so page numbers count only pages with lines.
      if (!pages.back().empty()) pages.emplace_back();
      continue;
    }
    pages.back().push_back(line);
    // Opening the next page at once keeps back() ready for the following line. 130 lines give
    // pages of 60, 60 and 10; 120 lines give two and an empty third, removed below.
    if (pages.back().size() == 60) pages.emplace_back();
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

}  // namespace

// Adds to what `into` already holds, so several files can be read in turn and are checked against
// each other. A bad line stops the reading, and the entries before it stay in the map.
bool readJudgements(const std::string& path, Judgements& into, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string f;
    while (std::getline(s, f, '\t')) fields.push_back(f);
    const auto bad = [&](const std::string& why) {
      error = path + ":" + std::to_string(number) + ": " + why;
      return false;
    };
    // Has to come first: the checks below index the first four columns without looking at the size
    // again.
    if (fields.size() < 4) return bad("not a judgement line (kind, category, text, yes|no, sampled|targeted)");
    if (fields[3] != "yes" && fields[3] != "no") return bad("judged \"" + fields[3] + "\", not yes or no");
    if (fields.size() > 4 && fields[4] != "sampled" && fields[4] != "targeted")
      return bad("\"" + fields[4] + "\" is neither sampled nor targeted");
    const std::string drawnFrom = fields.size() > 5 ? fields[5] : "";
    if (!drawnFrom.empty() && fields[4] != "sampled") return bad("a model to draw from on a line that was not sampled");
    const bool right = fields[3] == "yes";
    // try_emplace leaves an existing entry as it is, so `it` then holds the earlier reading, and
    // the checks below compare this line with it.
    const auto [it, added] = into.try_emplace({fields[0], fields[1], fields[2]}, Judgement{right, false, {}});
    // Two readings of one finding that disagree leave its share unknown.
    if (!added && it->second.right != right) return bad("judged again the other way: " + fields[2]);
    // A finding both sampled and later judged again for a model stays in the sample.
    it->second.sampled = it->second.sampled || (fields.size() > 4 && fields[4] == "sampled");
    if (!drawnFrom.empty()) {
      // Each round draws among the findings no earlier round held, so one finding is drawn once.
      if (!it->second.drawnFrom.empty() && it->second.drawnFrom != drawnFrom)
        return bad("drawn again from another model's findings: " + fields[2]);
      it->second.drawnFrom = drawnFrom;
    }
  }
  return true;
}

// With 3 judged wrong, 40 unjudged and 2 wrong among 10 sampled, the result is 3 + 40 * 2 / 10 =
// 11. If 4 were drawn from the measured model and 1 of those was wrong, it is 3 + 40 * 1 / 4 = 13
// instead. The cast keeps the division from cutting fractions off.
std::optional<double> estimatedWrong(const KindScore& k, const std::string& category) {
  const auto get = [&](const std::map<std::string, int>& m) { return m.count(category) ? m.at(category) : 0; };
  const int sampled = get(k.sampledRight) + get(k.sampledWrong);
  const int drawn = get(k.drawnRight) + get(k.drawnWrong);
  const int unjudged = get(k.unjudged);
  if (!unjudged) return static_cast<double>(get(k.wrong));
  if (drawn) return get(k.wrong) + static_cast<double>(unjudged) * get(k.drawnWrong) / drawn;
  if (!sampled) return std::nullopt;
  return get(k.wrong) + static_cast<double>(unjudged) * get(k.sampledWrong) / sampled;
}

RealScore scoreRealText(const MurkveilEngine& engine, const std::string& folder, const Judgements& judged,
                        std::ostream* listing, const std::string& model) {
  RealScore score;
  std::vector<std::filesystem::path> files;
  // With an error code the iterator reports a failure here instead of throwing; if listing breaks
  // off midway, the files found so far are still scored.
  std::error_code unreadable;
  for (std::filesystem::directory_iterator it(folder, unreadable), end; !unreadable && it != end;
       it.increment(unreadable))
    if (it->path().extension() == ".txt") files.push_back(it->path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string kind = file.stem().string();
    // Creates the entry before a page is read, so an empty file still shows up as a kind with zero
    // words; printReal guards its divisions by the word count for that case.
    KindScore& k = score.kinds[kind];
    for (const auto& page : pagesOf(file.string())) {
      const int pageNumber = ++k.pages;
      for (const auto& l : page) {
        std::istringstream w(l);
        std::string word;
        while (w >> word) ++k.words;
      }
      for (const auto& f : engine.analyzeText(page, AnalysisOptions::defaultOptions())) {
        // Skipped before a counter moves, so in each category findings stays equal to right +
        // wrong + unjudged.
        if (f.tier() == DetectionTier::informational || f.category() == PIICategory::unreadText) continue;
        const std::string category(rawValue(f.category()));
        const std::string text = escaped(f.matchedText().value_or(""));
        ++k.findings[category];
        // The page is not part of the key: one judgement settles every occurrence of the same text
        // in that kind and category, and each occurrence is counted.
        const auto it = judged.find({kind, category, text});
        if (it == judged.end()) {
          ++k.unjudged[category];
        } else {
          ++(it->second.right ? k.right : k.wrong)[category];
          if (it->second.sampled) ++(it->second.right ? k.sampledRight : k.sampledWrong)[category];
          if (!model.empty() && it->second.drawnFrom == model)
            ++(it->second.right ? k.drawnRight : k.drawnWrong)[category];
        }
        // Judged findings are listed as well. The "?" and the page number stand in columns where
        // readJudgements accepts only yes or no and sampled or targeted, so both must be replaced
        // before the line can be read back.
        if (listing) *listing << kind << "\t" << category << "\t" << text << "\t?\t" << pageNumber << "\n";
      }
    }
  }
  return score;
}

void printReal(const RealScore& score, std::ostream& out) {
  out << std::fixed << std::setprecision(2);
  out << "kind          words  pages  category                findings  per-10k-words  right wrong unjudged "
         "sampled precision\n";
  for (const auto& [kind, k] : score.kinds) {
    int all = 0, wrongAll = 0, unjudgedAll = 0, unestimated = 0;
    // Unjudged findings counted at their category's share of wrong ones in the random sample: the
    // judged wrong ones alone understate the alarms when most are unjudged.
    // For comparison, every finding at the sampled share, judged or not: targeted lines were picked
    // by what a model did (often its junk), so the findings left unjudged may be better than the sample.
    double estimated = 0.0, sampleAlone = 0.0;
    for (const auto& [category, n] : k.findings) {
      const auto get = [&](const std::map<std::string, int>& m) { return m.count(category) ? m.at(category) : 0; };
      const int right = get(k.right), wrong = get(k.wrong), unjudged = get(k.unjudged);
      const int sampled = get(k.sampledRight) + get(k.sampledWrong);
      all += n;
      wrongAll += wrong;
      unjudgedAll += unjudged;
      // 50 findings with 2 wrong among 10 sampled add 50 * 2 / 10 = 10; a category without a
      // sample adds nothing to this sum.
      if (sampled) sampleAlone += static_cast<double>(n) * get(k.sampledWrong) / sampled;
      if (const auto e = estimatedWrong(k, category))
        estimated += *e;
      else
        unestimated += unjudged;
      out << std::left << std::setw(12) << kind << std::right << std::setw(7) << k.words << std::setw(7) << k.pages
          << "  " << std::left << std::setw(22) << category << std::right << std::setw(9) << n << std::setw(15)
          << (k.words ? 10000.0 * n / static_cast<double>(k.words) : 0.0) << std::setw(7) << right << std::setw(6)
          << wrong << std::setw(9) << unjudged << std::setw(8) << sampled << std::setw(10);
      // Precision from the random sample; without one, from whatever was judged (marked). With a sample
      // drawn from this model's findings: the judged ones as judged, the rest at that sample's share.
      const int drawn = get(k.drawnRight) + get(k.drawnWrong);
      // n is at least 1, since a category enters the map only by being counted. The drawn case
      // comes before the sampled one because drawn findings read from a judgement file are sampled
      // too. There the estimate always has a value, as it is nullopt only without a sample; 13
      // estimated wrong among 50 findings print as 1 - 13 / 50 = 0.74.
      if (!unjudged)
        out << static_cast<double>(right) / n << " (all judged)\n";
      else if (drawn)
        out << 1.0 - *estimatedWrong(k, category) / n << " (stratified, " << drawn << " drawn)\n";
      else if (sampled)
        out << static_cast<double>(get(k.sampledRight)) / sampled << "\n";
      else if (right + wrong)
        out << static_cast<double>(right) / (right + wrong) << " (targeted only)\n";
      else
        out << "-\n";
    }
    out << std::left << std::setw(12) << kind << std::right << std::setw(7) << k.words << std::setw(7) << k.pages
        << "  " << std::left << std::setw(22) << "(all)" << std::right << std::setw(9) << all << std::setw(15)
        << (k.words ? 10000.0 * all / static_cast<double>(k.words) : 0.0) << "   false alarms per 10k words: judged "
        << (k.words ? 10000.0 * wrongAll / static_cast<double>(k.words) : 0.0) << ", estimated "
        << (k.words ? 10000.0 * estimated / static_cast<double>(k.words) : 0.0) << " (unjudged " << unjudgedAll
        << " counted at the sampled share";
    if (unestimated) out << "; " << unestimated << " in categories with no sample not counted";
    out << "), from the sample alone " << (k.words ? 10000.0 * sampleAlone / static_cast<double>(k.words) : 0.0)
        << "\n";
  }
}

void writeRealJson(const RealScore& score, const RealRun& run, std::ostream& out) {
  out << "{\"model\": {\"id\": \"" << run.modelID << "\", \"sha256\": \"" << run.modelSHA256
      << "\"}, \"measuredAt\": \"" << run.measuredAt << "\", \"kinds\": {";
  // The comma goes before each entry except the first, so none trails; with no kinds the object
  // stays empty and the last line still closes it.
  bool firstKind = true;
  for (const auto& [kind, k] : score.kinds) {
    out << (firstKind ? "" : ",") << "\n \"" << kind << "\": {\"words\": " << k.words << ", \"pages\": " << k.pages
        << ", \"categories\": {";
    firstKind = false;
    bool first = true;
    for (const auto& [category, n] : k.findings) {
      const auto get = [&](const std::map<std::string, int>& m) { return m.count(category) ? m.at(category) : 0; };
      out << (first ? "" : ", ") << "\"" << category << "\": {\"findings\": " << n << ", \"right\": " << get(k.right)
          << ", \"wrong\": " << get(k.wrong) << ", \"unjudged\": " << get(k.unjudged)
          << ", \"sampledRight\": " << get(k.sampledRight) << ", \"sampledWrong\": " << get(k.sampledWrong)
          << ", \"drawnRight\": " << get(k.drawnRight) << ", \"drawnWrong\": " << get(k.drawnWrong) << "}";
      first = false;
    }
    out << "}}";
  }
  out << "\n}}\n";
}

}  // namespace detecteval
