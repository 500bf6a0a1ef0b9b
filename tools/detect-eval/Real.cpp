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
      if (!pages.back().empty()) pages.emplace_back();
      continue;
    }
    pages.back().push_back(line);
    if (pages.back().size() == 60) pages.emplace_back();
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

}  // namespace

Judgements readJudgements(const std::string& path) {
  Judgements out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream s(line);
    std::string f;
    while (std::getline(s, f, '\t')) fields.push_back(f);
    if (fields.size() < 4) continue;
    out[{fields[0], fields[1], fields[2]}] = fields[3] == "yes";
  }
  return out;
}

RealScore scoreRealText(const MurkveilEngine& engine, const std::string& folder, const Judgements& judged,
                        std::ostream* listing) {
  RealScore score;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string kind = file.stem().string();
    KindScore& k = score.kinds[kind];
    for (const auto& page : pagesOf(file.string())) {
      const int pageNumber = ++k.pages;
      for (const auto& l : page) {
        std::istringstream w(l);
        std::string word;
        while (w >> word) ++k.words;
      }
      for (const auto& f : engine.analyzeText(page, AnalysisOptions::defaultOptions())) {
        if (f.tier() == DetectionTier::informational || f.category() == PIICategory::unreadText) continue;
        const std::string category(rawValue(f.category()));
        const std::string text = escaped(f.matchedText().value_or(""));
        ++k.findings[category];
        const auto it = judged.find({kind, category, text});
        if (it == judged.end())
          ++k.unjudged[category];
        else
          ++(it->second ? k.right : k.wrong)[category];
        if (listing) *listing << kind << "\t" << category << "\t" << text << "\t?\t" << pageNumber << "\n";
      }
    }
  }
  return score;
}

void printReal(const RealScore& score, std::ostream& out) {
  out << std::fixed << std::setprecision(2);
  out << "kind          words  pages  category                findings  per-10k-words  right wrong unjudged "
         "precision\n";
  for (const auto& [kind, k] : score.kinds) {
    int all = 0, wrongAll = 0, unjudgedAll = 0;
    // Unjudged findings counted at their category's judged share of wrong ones, as the model card
    // counts them: the judged wrong ones alone understate the alarms when most are unjudged.
    double estimated = 0.0;
    for (const auto& [category, n] : k.findings) {
      const int right = k.right.count(category) ? k.right.at(category) : 0;
      const int wrong = k.wrong.count(category) ? k.wrong.at(category) : 0;
      const int unjudged = k.unjudged.count(category) ? k.unjudged.at(category) : 0;
      all += n;
      wrongAll += wrong;
      unjudgedAll += unjudged;
      if (right + wrong) estimated += static_cast<double>(n) * wrong / (right + wrong);
      out << std::left << std::setw(12) << kind << std::right << std::setw(7) << k.words << std::setw(7) << k.pages
          << "  " << std::left << std::setw(22) << category << std::right << std::setw(9) << n << std::setw(15)
          << (k.words ? 10000.0 * n / static_cast<double>(k.words) : 0.0) << std::setw(7) << right << std::setw(6)
          << wrong << std::setw(9) << unjudged << std::setw(10)
          << (right + wrong ? static_cast<double>(right) / (right + wrong) : 1.0) << "\n";
    }
    out << std::left << std::setw(12) << kind << std::right << std::setw(7) << k.words << std::setw(7) << k.pages
        << "  " << std::left << std::setw(22) << "(all)" << std::right << std::setw(9) << all << std::setw(15)
        << (k.words ? 10000.0 * all / static_cast<double>(k.words) : 0.0) << "   false alarms per 10k words: judged "
        << (k.words ? 10000.0 * wrongAll / static_cast<double>(k.words) : 0.0) << ", estimated "
        << (k.words ? 10000.0 * estimated / static_cast<double>(k.words) : 0.0) << " (unjudged " << unjudgedAll
        << " counted at the judged share)\n";
  }
}

void writeRealJson(const RealScore& score, std::ostream& out) {
  out << "{";
  bool firstKind = true;
  for (const auto& [kind, k] : score.kinds) {
    out << (firstKind ? "" : ",") << "\n \"" << kind << "\": {\"words\": " << k.words << ", \"pages\": " << k.pages
        << ", \"categories\": {";
    firstKind = false;
    bool first = true;
    for (const auto& [category, n] : k.findings) {
      const auto get = [&](const std::map<std::string, int>& m) { return m.count(category) ? m.at(category) : 0; };
      out << (first ? "" : ", ") << "\"" << category << "\": {\"findings\": " << n << ", \"right\": " << get(k.right)
          << ", \"wrong\": " << get(k.wrong) << ", \"unjudged\": " << get(k.unjudged) << "}";
      first = false;
    }
    out << "}}";
  }
  out << "\n}\n";
}

}  // namespace detecteval
