// links: duzadezi
// Opens an Office file and parses every XML part, as inspection does. The file comes from
// CALVERIN_BENCH_FILE; bench/office-package-vs-zipfile.sh makes large ones and compares the time
// with Python's zipfile reading every entry of the same file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/XML/SafeXML.h"

namespace {

duzadezi::OfficePackage::Bytes readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return duzadezi::OfficePackage::Bytes(std::istreambuf_iterator<char>(in), {});
}

bool isXMLPart(const std::string& name) {
  return name.ends_with(".xml") || name.ends_with(".rels") || name.ends_with(".vml");
}

void BM_OpenAndParseEveryPart(benchmark::State& state) {
  const char* path = std::getenv("CALVERIN_BENCH_FILE");
  if (!path) {
    state.SkipWithError("set CALVERIN_BENCH_FILE to an Office file");
    return;
  }
  for (auto _ : state) {
    const duzadezi::OfficePackage::Bytes data = readFile(path);
    const auto package = duzadezi::OfficePackage::read(data, duzadezi::ZipArchive::Limits{});
    size_t parsed = 0;
    for (const auto& [name, bytes] : package.parts) {
      if (!isXMLPart(name)) continue;
      auto doc = duzadezi::SafeXML::parse(bytes, name);
      benchmark::DoNotOptimize(doc);
      ++parsed;
    }
    state.counters["xmlParts"] = static_cast<double>(parsed);
  }
}
BENCHMARK(BM_OpenAndParseEveryPart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
