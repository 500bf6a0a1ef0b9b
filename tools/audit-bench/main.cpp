// Benchmark driver for bench/audit-vs-qpdf.sh: the container reader, the container side of the
// recipient check and the canary scan over one file, as a delivered file is checked.
// Usage: audit-bench FILE [CANARY...]; prints the seconds taken and what was found.
#include <calverin/kit/Audit/CanaryScanner.h>
#include <calverin/kit/Audit/ContainerCheck.h>
#include <calverin/kit/Audit/PDFContainerReader.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace calverin::kit;
  if (argc < 2) {
    std::fprintf(stderr, "usage: audit-bench FILE [CANARY...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> canaries(argv + 2, argv + argc);
  const auto unexamined = PDFContainerReader::unexamined(data);
  const auto dictionaries = PDFContainerReader::objectDictionaries(data);
  const auto pages = dictionaries ? static_cast<std::int64_t>(dictionaries->size()) : 0;
  const auto record = MinimalPDFWriter::archivalProblems(data, pages, false, false, false);
  const auto findings = CanaryScanner::scan(canaries, data);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%.3f unexamined=%zu allowlist=%d findings=%zu\n", seconds, unexamined.problems().size(),
              record.allowlistPassed ? 1 : 0, findings.size());
  return 0;
}
