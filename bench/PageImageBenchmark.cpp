// links: calverin_detect
// A full page analysis (preparation, recognition, glyph boxes, faces, people, codes, re-reads
// and every detector) against one plain `tesseract` command on the same generated 300-dpi
// scan, in the same run. Reports both CPU times (all threads of each) and their ratio.
// Pages come from tools/ocr-fixtures/render_pages.py --bench (into CALVERIN_BENCH_PAGES or a
// temporary folder).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/platform/vision/ImageDecoder.h>

using namespace calverin;

namespace {

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double processCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double childrenCpu() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

const std::filesystem::path& pages() {
  static const std::filesystem::path folder = [] {
    const char* env = std::getenv("CALVERIN_BENCH_PAGES");
    std::filesystem::path f = env ? env : std::filesystem::temp_directory_path() / "calverin-bench-pages";
    if (!std::filesystem::exists(f / "bench-300-skew.png")) {
      const std::string command = std::string("/usr/bin/python3 ") + calverinTreeSource() +
                                  "/tools/ocr-fixtures/render_pages.py --bench " + f.string();
      if (std::system(command.c_str()) != 0) std::abort();
    }
    return f;
  }();
  return folder;
}

// One `tesseract page.png stdout` run, single-threaded like the engine's recogniser.
double tesseractCpu(const std::filesystem::path& page) {
  const double before = childrenCpu();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("OMP_THREAD_LIMIT", "1", 1);
    if (!freopen("/dev/null", "w", stdout)) _exit(127);
    if (!freopen("/dev/null", "w", stderr)) _exit(127);
    execlp("tesseract", "tesseract", page.c_str(), "stdout", "-l", "eng", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return childrenCpu() - before;
}

void EngineVersusTesseract(benchmark::State& state, const std::string& name) {
  const auto page = pages() / ("bench-300-" + name + ".png");
  const detect::PageImage image(platform::decodeImageFile(page).image);
  detect::EngineConfiguration configuration = detect::EngineConfiguration::defaultConfiguration();
  configuration.recognitionLanguageOverride = std::vector<std::string>{"en-US"};
  detect::MurkveilEngine engine(configuration);
  // Warm-up: language data and detector tables load once per process, not per page.
  (void)engine.readText(detect::PageImage(platform::Image(64, 64, platform::Image::Format::rgba8)),
                        detect::AnalysisOptions::defaultOptions());
  double engineCpu = 0, plainCpu = 0;
  std::size_t findings = 0;
  for (auto _ : state) {
    const double before = processCpu();
    const auto analysis = engine.analyzeWithRegions(image, detect::AnalysisOptions::defaultOptions());
    engineCpu += processCpu() - before;
    findings = analysis.detections.size();
    plainCpu += tesseractCpu(page);
  }
  state.counters["engine_cpu_s"] = engineCpu / double(state.iterations());
  state.counters["tesseract_cpu_s"] = plainCpu / double(state.iterations());
  state.counters["ratio"] = plainCpu > 0 ? engineCpu / plainCpu : 0;
  state.counters["findings"] = double(findings);
}

BENCHMARK_CAPTURE(EngineVersusTesseract, clean, std::string("clean"))->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(EngineVersusTesseract, noise, std::string("noise"))->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(EngineVersusTesseract, skew, std::string("skew"))->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
