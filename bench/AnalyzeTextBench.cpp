// links: calverin_detect
// Time of MurkveilEngine::analyzeText: per page over a generated corpus of 500 mixed pages
// (about 3 KB each; English, German, French, Dutch, Spanish and Polish prose; about half the
// pages carry personal data), for one short line, and for inputs that once took time growing
// with the square of a line's length (100 KB single lines, 50,000 one-character lines).
// CPU time is that of the whole process, so the pool's workers count too.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <calverin/detect/Engine/MurkveilEngine.h>

#include "detect_inputs.h"

using namespace calverin::detect;
using detectbench::corpus;
using detectbench::pathological;

namespace {

void BM_AnalyzeTextPerPage(benchmark::State& state) {
  setenv("CALVERIN_RESOURCES", calverinTreeResources(), 0);
  static const auto pages = corpus();
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  size_t index = 0;
  size_t findings = 0;
  for (auto _ : state) {
    auto found = engine.analyzeText(pages[index % pages.size()], AnalysisOptions::defaultOptions());
    findings += found.size();
    benchmark::DoNotOptimize(found);
    ++index;
  }
  state.counters["findings/page"] =
      benchmark::Counter(static_cast<double>(findings), benchmark::Counter::kAvgIterations);
  state.SetLabel("500 generated pages of about 3 KB");
}
BENCHMARK(BM_AnalyzeTextPerPage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(500)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_AnalyzeTextOneLine(benchmark::State& state) {
  setenv("CALVERIN_RESOURCES", calverinTreeResources(), 0);
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  const std::vector<std::string> line = {"Please call Jan on +31 6 12345678 or mail jan.jansen@example.org"};
  for (auto _ : state) benchmark::DoNotOptimize(engine.analyzeText(line, AnalysisOptions::defaultOptions()));
}
BENCHMARK(BM_AnalyzeTextOneLine)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_AnalyzeTextPathological(benchmark::State& state) {
  setenv("CALVERIN_RESOURCES", calverinTreeResources(), 0);
  const auto& [name, lines] = pathological()[static_cast<size_t>(state.range(0))];
  MurkveilEngine engine(EngineConfiguration::defaultConfiguration());
  for (auto _ : state) benchmark::DoNotOptimize(engine.analyzeText(lines, AnalysisOptions::defaultOptions()));
  state.SetLabel(name);
}
BENCHMARK(BM_AnalyzeTextPathological)
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
