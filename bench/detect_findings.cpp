// links: calverin_detect phonenumber
// Prints every finding of the text analysis, in order, for a fixed set of inputs: the pages of the
// text benchmark, the long single lines, labelled pages from the evaluation generator (all six page
// languages, with their hints), the address samples, and any plain-text files named on the command
// line (60 lines per call, as a page). Two builds that print the same bytes find the same things;
// detect_findings.sh runs a saved build against the current one and compares.
//   detect_findings [--quick] [FILE...]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <calverin/detect/Engine/MurkveilEngine.h>

#include "../tools/detect-eval/Generator.cpp"
#include "detect_inputs.h"

using namespace calverin::detect;

namespace {

void print(const std::string& name, const std::vector<DetectionResult>& findings) {
  std::cout << "== " << name << " (" << findings.size() << ")\n";
  for (const auto& f : findings) {
    const auto& b = f.bounds();
    std::cout << rawValue(f.category()) << " | " << f.detectorID() << " | " << static_cast<int>(f.tier()) << " | "
              << std::setprecision(6) << f.confidence() << " | " << std::setprecision(9) << b.x << "," << b.y << ","
              << b.width << "," << b.height << " | " << f.matchedText().value_or("<none>") << "\n";
  }
}

// Lines that mix separators and digit groups in ways that stress the number patterns.
std::vector<std::string> digitLines(std::mt19937& rng) {
  std::vector<std::string> out;
  const char* seps[] = {" ", "-", "  ", " - ", ".", "/", ""};
  for (int i = 0; i < 400; ++i) {
    std::string line = rng() % 3 == 0 ? "Nr. " : "";
    const int groups = 1 + static_cast<int>(rng() % 8);
    for (int g = 0; g < groups; ++g) {
      if (g) line += seps[rng() % 7];
      line += detectbench::digits(rng, 1 + static_cast<int>(rng() % 5));
    }
    if (rng() % 4 == 0) line += " and 4111 1111 1111 1111";
    out.push_back(line);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("CALVERIN_RESOURCES", calverinTreeResources(), 0);
  std::vector<std::string> files;
  bool quick = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--quick")
      quick = true;
    else
      files.push_back(argv[i]);
  }
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  const auto options = AnalysisOptions::defaultOptions();

  // Labelled pages, each with its own language hint.
  std::map<std::string, std::unique_ptr<MurkveilEngine>> engines;
  for (const auto& l : detecteval::pageLanguages()) {
    auto c = EngineConfiguration::defaultConfiguration();
    c.languageHints = {l};
    engines[l] = std::make_unique<MurkveilEngine>(c);
  }
  int n = 0;
  for (const auto& page : detecteval::generatePages(20261213, quick ? 60 : 600))
    print("eval " + std::to_string(n++) + " " + page.language,
          engines[page.language]->analyzeText(page.lines, options));
  // The same pages without a hint.
  n = 0;
  for (const auto& page : detecteval::generatePages(99, quick ? 30 : 200))
    print("nohint " + std::to_string(n++), engine.analyzeText(page.lines, options));
  n = 0;
  for (const auto& a : detecteval::addressSamples(7))
    print("address " + std::to_string(n++) + " " + a.country, engine.analyzeText(a.lines, options));

  std::mt19937 rng(5);
  for (int i = 0; i < 5; ++i) print("digit lines " + std::to_string(i), engine.analyzeText(digitLines(rng), options));
  {
    auto lines = digitLines(rng);
    for (const auto& l : lines) print("digit line alone", engine.analyzeText({l}, options));
  }

  const auto pages = detectbench::corpus();
  for (size_t i = 0; i < (quick ? 50 : pages.size()); ++i)
    print("bench page " + std::to_string(i), engine.analyzeText(pages[i], options));
  if (!quick)
    for (const auto& [name, lines] : detectbench::pathological()) print(name, engine.analyzeText(lines, options));
  const size_t big = quick ? 4000 : 20000;
  using detectbench::repeated;
  print("1 ", engine.analyzeText({repeated("1 ", big)}, options));
  print("AKIA hex", engine.analyzeText({"AKIA" + repeated("0123456789abcdef", big)}, options));
  print("1-", engine.analyzeText({repeated("1-", big)}, options));
  print("IBAN groups", engine.analyzeText({repeated("DE47 4908 6067 8067 ", big)}, options));
  print("card groups", engine.analyzeText({repeated("4111 1111 1111 1111 ", big / 4)}, options));

  for (const auto& file : files) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    std::string line;
    int part = 0;
    auto flush = [&] {
      if (lines.empty()) return;
      print(file + " #" + std::to_string(part++), engine.analyzeText(lines, options));
      lines.clear();
    };
    while (std::getline(in, line)) {
      lines.push_back(line);
      if (lines.size() == 60) flush();
    }
    flush();
  }
  return 0;
}
