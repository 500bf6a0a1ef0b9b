// links: pdf_reader
// Time to read a PDF's cross-reference chain and resolve every one of its objects (object
// streams included, stream data left encoded), and time of the whole open with its inventory.
// The file is named by CALVERIN_BENCH_PDF (tools/pdf-reader/make-bench-pdf.py writes one).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

#include "calverin/pdfreader/Document/PDFFile.h"
#include "calverin/pdfreader/Source/SourceReader.h"

using namespace calverin;

namespace {

// Reads the file once, on first use, and shares the buffer between both benchmarks. An unset
// variable or an unreadable file leaves it empty, which the callers turn into a skip.
std::shared_ptr<const pdf::Bytes> benchFile() {
  static std::shared_ptr<const pdf::Bytes> bytes = [] {
    const char* path = std::getenv("CALVERIN_BENCH_PDF");
    std::ifstream in(path ? path : "", std::ios::binary);
    return std::make_shared<const pdf::Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

void ResolveEveryObject(benchmark::State& state) {
  auto bytes = benchFile();
  if (bytes->empty()) {
    state.SkipWithError("set CALVERIN_BENCH_PDF to a PDF file");
    return;
  }
  const pdf::Limits& limits = pdf::Limits::standard();
  std::size_t objects = 0;
  for (auto _ : state) {
    // Fuel and tolerance counts are made anew for each iteration, so every pass starts with the
    // full budget for this file size.
    pdf::Fuel fuel(limits.openBudget(bytes->size()));
    pdf::ToleranceCounter tolerances;
    auto reader = pdfreader::SourceReader::read(bytes, {}, limits, fuel, tolerances);
    const auto& store = reader->store();
    // Reset on each pass, so the counter reports the objects of one pass and not a sum over
    // iterations.
    objects = 0;
    for (std::size_t i = 0; i < store.count(); ++i) {
      const auto entry = store.entryAt(i);
      const pdf::ObjRef ref{store.numberAt(i), entry.referenceGeneration()};
      // An object that throws is left out of the count and the pass goes on, though the time spent
      // on it is still measured.
      try {
        benchmark::DoNotOptimize(
            reader->resolveEntry(ref, entry, pdfreader::ResolveMode::any, nullptr, fuel, tolerances));
        ++objects;
      } catch (const std::exception&) {}
    }
    reader->endOpen();
  }
  state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(ResolveEveryObject)->Unit(benchmark::kMillisecond);

void OpenWithInventory(benchmark::State& state) {
  auto bytes = benchFile();
  if (bytes->empty()) {
    state.SkipWithError("set CALVERIN_BENCH_PDF to a PDF file");
    return;
  }
  for (auto _ : state) {
    auto file = pdfreader::PDFFile::open(bytes, {}, pdf::Limits::standard());
    // Using the page count keeps the compiler from dropping the work. The file is destroyed inside
    // the loop, so its release is timed too.
    benchmark::DoNotOptimize(file->pageCount());
  }
}
BENCHMARK(OpenWithInventory)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
