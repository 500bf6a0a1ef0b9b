// Benchmark driver for bench/audit-vs-qpdf.sh: the container reader, the container side of the
// recipient check and the canary scan over one file, as a delivered file is checked.
// Usage: audit-bench FILE [CANARY...]; prints the seconds taken and what was found.
#include <calverin/kit/Audit/CanaryScanner.h>
#include <calverin/kit/Audit/ContainerCheck.h>
#include <calverin/kit/Intake/PDFContainerReader.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <span>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace calverin::kit;
  if (argc < 2) {
    std::fprintf(stderr, "usage: audit-bench FILE [CANARY...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  // Mapped, as a checking tool reads a delivered file: nothing is copied before it is examined.
  const int fd = ::open(argv[1], O_RDONLY);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size <= 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return 1;
  ::madvise(mapped, size, MADV_SEQUENTIAL);
  const std::span<const std::uint8_t> data(static_cast<const std::uint8_t*>(mapped), size);
  std::vector<std::string> canaries(argv + 2, argv + argc);
  std::vector<double> phases;
  auto lap = start;
  const auto mark = [&] {
    const auto now = std::chrono::steady_clock::now();
    phases.push_back(std::chrono::duration<double>(now - lap).count());
    lap = now;
  };
  mark();
  const auto unexamined = PDFContainerReader::unexamined(data);
  mark();
  const auto dictionaries = PDFContainerReader::objectDictionaries(data);
  const auto pages = dictionaries ? static_cast<std::int64_t>(dictionaries->size()) : 0;
  const auto record = MinimalPDFWriter::archivalProblems(data, pages, false, false, false);
  mark();
  const auto findings = CanaryScanner::scan(canaries, data);
  mark();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Phases: reading the file, unexamined parts, container check, canary scan.
  std::printf("%.3f unexamined=%zu allowlist=%d findings=%zu phases=%.3f/%.3f/%.3f/%.3f\n", seconds,
              unexamined.problems().size(), record.allowlistPassed ? 1 : 0, findings.size(), phases[0], phases[1],
              phases[2], phases[3]);
  return 0;
}
