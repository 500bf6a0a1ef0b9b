// detect-eval: measures the text path as the app runs it: the shipped entity model is loaded
// (unless --no-model) and no page language is hinted (unless --hint or --lang).
//   detect-eval eval [--seed N] [--pages N] [--hint] [--verbose]  recall and precision per category
//                                                                  on generated form pages
//   detect-eval names [--seed N] [--values]           recall of names written without a label (with
//                                                     --values: in lines that hold a labelled value)
//   detect-eval real FOLDER [--gold FILE]... [--show] [--json OUT]   findings per 10,000 words and precision
//                                                     per category on held-out real text (the heldout/
//                                                     folder of tools/textmodel/realtext.py); shares
//                                                     come from the judgements marked sampled
//   detect-eval prose FILE...                         findings per 10,000 words of plain prose
//   detect-eval addresses [--seed N]                  whole addresses per country
//   detect-eval probe [--lang xx-YY] LINE...          the findings of some lines
//   detect-eval letters [--verbose]                   person mentions hidden and proposals per
//                                                     real value, per language, on invented letters
//                                                     (values spread by the kit as the app spreads them)
//   detect-eval novel FILE NAME... [--pages N]        mentions of a novel's main characters (their
//                                                     name words) held by a finding, covered on their
//                                                     page and in the document, and names found per
//                                                     10,000 words
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/platform/Iso8601.h>
#include <calverin/platform/Resources.h>

#include "Generator.h"
#include "Letters.h"
#include "Real.h"
#include "Scorer.h"

using namespace calverin::detect;

namespace {

EngineConfiguration configurationFor(const std::string& language) {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  if (!language.empty()) c.languageHints = {language};
  return c;
}

void show(const std::vector<DetectionResult>& findings) {
  for (const auto& f : findings)
    std::cout << "  " << rawValue(f.category()) << " | " << f.matchedText().value_or("") << " | " << f.detectorID()
              << " | " << f.confidence() << " | " << f.bounds().y << "\n";
}

std::string option(std::vector<std::string>& args, const std::string& name, const std::string& fallback) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == name) {
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
  return fallback;
}

bool flag(std::vector<std::string>& args, const std::string& name) {
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i] == name) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

int eval(std::vector<std::string> args) {
  const uint64_t seed = std::stoull(option(args, "--seed", "20261213"));
  const int count = std::stoi(option(args, "--pages", "600"));
  const bool verbose = flag(args, "--verbose");
  const bool hint = flag(args, "--hint");
  std::map<std::string, std::unique_ptr<MurkveilEngine>> engines;
  for (const auto& l : detecteval::pageLanguages())
    engines[l] = std::make_unique<MurkveilEngine>(configurationFor(hint ? l : ""));
  detecteval::Score score;
  const auto start = std::chrono::steady_clock::now();
  const auto pages = detecteval::generatePages(seed, count);
  for (const auto& page : pages) {
    const auto findings = engines[page.language]->analyzeText(page.lines, AnalysisOptions::defaultOptions());
    detecteval::scorePage(page, findings, score);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << pages.size() << " pages, seed " << seed << ", " << seconds << " s, "
            << (hint ? "page language hinted" : "no language hint") << "\n";
  detecteval::print(score, std::cout);
  if (verbose) {
    std::cout << "missed:\n";
    for (const auto& m : score.misses) std::cout << "  " << m << "\n";
    std::cout << "wrong or unlabelled findings:\n";
    for (const auto& w : score.wrong) std::cout << "  " << w << "\n";
  }
  return 0;
}

int prose(const std::vector<std::string>& files) {
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  long words = 0;
  int findings = 0;
  for (const auto& file : files) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string line;
    auto flush = [&] {
      if (lines.empty()) return;
      for (const auto& f : engine.analyzeText(lines, AnalysisOptions::defaultOptions())) {
        if (f.tier() == DetectionTier::informational) continue;
        ++findings;
        std::cout << file << ": " << rawValue(f.category()) << " | " << f.matchedText().value_or("") << " | "
                  << f.detectorID() << "\n";
      }
      lines.clear();
    };
    while (std::getline(in, line)) {
      std::istringstream w(line);
      std::string word;
      while (w >> word) ++words;
      lines.push_back(line);
      if (lines.size() == 60) flush();
    }
    flush();
  }
  std::cout << files.size() << " files, " << words << " words, " << findings << " findings, "
            << (words ? 10000.0 * findings / static_cast<double>(words) : 0.0) << " per 10,000 words\n";
  return 0;
}

int addresses(std::vector<std::string> args) {
  const uint64_t seed = std::stoull(option(args, "--seed", "7"));
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  int whole = 0, total = 0;
  for (const auto& a : detecteval::addressSamples(seed)) {
    ++total;
    const auto found = engine.analyzeText(a.lines, AnalysisOptions::defaultOptions());
    bool ok = false;
    for (const auto& f : found)
      if (f.category() == PIICategory::postalAddress &&
          detecteval::comparable(f.matchedText().value_or("")) == detecteval::comparable(a.whole))
        ok = true;
    whole += ok;
    std::cout << a.country << (ok ? " whole  " : " PART   ") << a.whole << "\n";
    if (!ok) show(found);
  }
  std::cout << whole << " of " << total << " addresses whole\n";
  return 0;
}

int names(std::vector<std::string> args) {
  const uint64_t seed = std::stoull(option(args, "--seed", "11"));
  const bool values = flag(args, "--values");
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  int found = 0, total = 0;
  for (const auto& s : detecteval::nameSamples(seed, values)) {
    ++total;
    bool whole = false;
    for (const auto& f : engine.analyzeText({s.line}, AnalysisOptions::defaultOptions()))
      if (f.category() == PIICategory::personalName &&
          detecteval::comparable(f.matchedText().value_or("")).find(detecteval::comparable(s.name)) !=
              std::string::npos)
        whole = true;
    found += whole;
    if (!whole) std::cout << "missed " << s.name << " | " << s.line << "\n";
  }
  std::cout << found << " of " << total << " names without a label found whole"
            << (values ? " (beside labelled values)" : "") << "\n";
  return 0;
}

int real(std::vector<std::string> args) {
  detecteval::Judgements judged;
  for (std::string gold; !(gold = option(args, "--gold", "")).empty();)
    if (std::string error; !detecteval::readJudgements(gold, judged, error)) {
      std::cerr << "judgements: " << error << "\n";
      return 2;
    }
  const bool show = flag(args, "--show");
  if (args.empty()) {
    std::cerr << "usage: detect-eval real FOLDER [--gold FILE]... [--show] [--json OUT]\n";
    return 2;
  }
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  const std::string json = option(args, "--json", "");
  const auto model = TextModel::installed();
  const auto score = detecteval::scoreRealText(engine, args.front(), judged, show ? &std::cout : nullptr,
                                               model ? model->record().id : "");
  if (score.kinds.empty()) {
    std::cerr << "no text (*.txt) in " << args.front() << "\n";
    return 2;
  }
  detecteval::printReal(score, std::cout);
  if (!json.empty()) {
    std::ofstream out(json);
    detecteval::writeRealJson(score,
                              {model ? model->record().id : "", model ? model->record().sha256 : "",
                               calverin::platform::iso8601::format(std::chrono::system_clock::now())},
                              out);
    out.close();
    if (!out) {
      std::cerr << "cannot write " << json << "\n";
      return 1;
    }
  }
  return 0;
}

int letters(std::vector<std::string> args) {
  const bool verbose = flag(args, "--verbose");
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  std::map<std::string, detecteval::LetterScore> byLanguage, earlierByLanguage;
  detecteval::LetterScore all, heldOut;
  for (const auto& letter : detecteval::inventedLetters()) {
    std::vector<std::vector<DetectionResult>> findings;
    for (const auto& page : letter.pages)
      findings.push_back(engine.detectInText(detecteval::evenReading(page), PageImage::blank(1, 1), {},
                                             AnalysisOptions::defaultOptions(), true));
    detecteval::scoreLetter(letter, findings, byLanguage[letter.language]);
    detecteval::scoreLetter(letter, findings, all);
    if (letter.heldOut)
      detecteval::scoreLetter(letter, findings, heldOut);
    else
      detecteval::scoreLetter(letter, findings, earlierByLanguage[letter.language]);
    if (verbose) {
      std::cout << "== " << letter.language << "\n";
      for (size_t p = 0; p < findings.size(); ++p) {
        std::cout << "-- page " << p + 1 << "\n";
        show(findings[p]);
      }
    }
  }
  auto line = [](const std::string& name, const detecteval::LetterScore& s) {
    std::cout << name << ": " << s.letters << " letters, person mentions hidden " << s.hidden << " of " << s.mentions
              << " (" << (s.mentions ? 100.0 * s.hidden / s.mentions : 0.0) << " %), proposals per real value "
              << (s.realValues ? static_cast<double>(s.proposals) / s.realValues : 0.0) << " (" << s.proposals << " / "
              << s.realValues << "), other values proposed as written " << s.otherProposed << " of " << s.otherValues
              << "\n";
  };
  for (const auto& [language, s] : byLanguage) line(language, s);
  line("all", all);
  line("held out (one a language)", heldOut);
  // The letters of the first round alone, to set beside figures measured on them.
  for (const auto& [language, s] : earlierByLanguage) line(language + " (first round)", s);
  for (const auto& m : all.missed) std::cout << "  missed " << m << "\n";
  if (verbose)
    for (const auto& e : all.extra) std::cout << "  proposed, no real value: " << e << "\n";
  return 0;
}

// Pages of 40 lines; a mention is one of the given name words standing as a word (capitalised as
// given). Counted three ways: held by a finding's own box; covered on its page (a finding's box
// holds it, or a value found on that page stands there); and the same after the analysis has
// spread the values over the whole novel as the app's analysis spreads them over a document.
int novel(std::vector<std::string> args) {
  const int maxPages = std::stoi(option(args, "--pages", "1000000"));
  if (args.size() < 2) {
    std::cerr << "usage: detect-eval novel FILE NAME... [--pages N]\n";
    return 2;
  }
  std::ifstream in(args.front());
  if (!in) {
    std::cerr << "cannot read " << args.front() << "\n";
    return 2;
  }
  const std::vector<std::string> names(args.begin() + 1, args.end());
  std::vector<std::vector<std::string>> pages(1);
  for (std::string l; std::getline(in, l);) {
    if (pages.back().size() == 40) pages.emplace_back();
    pages.back().push_back(l);
  }
  if (static_cast<int>(pages.size()) > maxPages) pages.resize(static_cast<size_t>(maxPages));
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  long words = 0;
  int nameFindings = 0;
  auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80); };
  std::vector<std::vector<DetectionResult>> found;
  for (const auto& page : pages) {
    found.push_back(engine.detectInText(detecteval::evenReading(page), PageImage::blank(1, 1), {},
                                        AnalysisOptions::defaultOptions(), true));
    for (const auto& f : found.back())
      if (f.category() == PIICategory::personalName) ++nameFindings;
    for (const auto& line : page) {
      std::istringstream w(line);
      for (std::string word; w >> word;) ++words;
    }
  }
  const auto spread = detecteval::spreadOverDocument(pages, found);
  std::map<std::string, std::array<int, 4>> perName;  // mentions, by a finding, on the page, in the document
  for (size_t p = 0; p < pages.size(); ++p) {
    const auto& page = pages[p];
    const auto byFinding = detecteval::coveredBytes(page, found[p], true, false);
    const auto onPage = detecteval::coveredBytes(page, found[p], true);
    const auto inDocument = detecteval::coveredBytes(page, spread[p], true);
    for (size_t i = 0; i < page.size(); ++i) {
      const std::string& line = page[i];
      for (const auto& name : names)
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
          if (at > 0 && isWordChar(line[at - 1])) continue;
          if (at + name.size() < line.size() && isWordChar(line[at + name.size()])) continue;
          auto& counts = perName[name];
          ++counts[0];
          const auto all = [&](const std::vector<std::vector<bool>>& covered) {
            return std::all_of(covered[i].begin() + static_cast<long>(at),
                               covered[i].begin() + static_cast<long>(at + name.size()), [](bool b) { return b; });
          };
          counts[1] += all(byFinding);
          counts[2] += all(onPage);
          counts[3] += all(inDocument);
        }
    }
  }
  std::array<int, 4> total{};
  for (const auto& [name, counts] : perName) {
    std::cout << "  " << name << " " << counts[0] << " mentions: " << counts[1] << " by a finding, " << counts[2]
              << " on the page, " << counts[3] << " in the document\n";
    for (size_t k = 0; k < 4; ++k) total[k] += counts[k];
  }
  const auto share = [&](int k) { return total[0] ? static_cast<double>(total[k]) / total[0] : 0.0; };
  std::cout << pages.size() << " pages, " << words << " words; main characters' mentions " << total[0]
            << ": held by a finding " << total[1] << " (" << share(1) << "), covered on their page " << total[2] << " ("
            << share(2) << "), with the values spread over the document " << total[3] << " (" << share(3)
            << "); name findings per 10,000 words "
            << (words ? 10000.0 * nameFindings / static_cast<double>(words) : 0.0) << "\n";
  return 0;
}

}  // namespace

// The source tree's resources, for a run from the build folder (a file generated there).
const char* calverinTreeResources();

int main(int argc, char** argv) {
  setenv("CALVERIN_RESOURCES", calverinTreeResources(), 0);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::cerr << "usage: detect-eval eval|prose|addresses|probe ...\n";
    return 2;
  }
  const std::string mode = args.front();
  args.erase(args.begin());
  // The shipped model, loaded as the app loads it, so that what is measured is what users get.
  // Without it the figures would be the pattern detectors' alone, so a missing model stops the run.
  if (!flag(args, "--no-model")) {
    const auto folder = calverin::platform::Resources::locate().findFolder("TextModel");
    if (!folder) {
      std::cerr << "no TextModel folder among the resources (--no-model measures without one)\n";
      return 2;
    }
    TextModel::registerDirectory(*folder);
    TextModel::prepareInBackground();
    if (!TextModel::installed()) {
      std::cerr << "the text model did not load: " << TextModel::loadFailure().value_or("no reason given") << "\n";
      return 2;
    }
  }
  if (mode == "eval") return eval(args);
  if (mode == "prose") return prose(args);
  if (mode == "addresses") return addresses(args);
  if (mode == "names") return names(args);
  if (mode == "real") return real(args);
  if (mode == "letters") return letters(args);
  if (mode == "novel") return novel(args);
  if (mode == "probe") {
    const std::string language = option(args, "--lang", "");
    MurkveilEngine engine(configurationFor(language));
    show(engine.detectInText(detecteval::evenReading(args), PageImage::blank(1, 1), {},
                             AnalysisOptions::defaultOptions(), true));
    return 0;
  }
  std::cerr << "unknown mode " << mode << "\n";
  return 2;
}
