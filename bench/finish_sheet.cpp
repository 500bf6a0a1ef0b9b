// links: calverin_app_model
// Driver for bench/finish_sheet.sh.
//   finish_sheet recompute [runs]   the finish sheet's full recompute (header, "This export" rows,
//                                   summary, size line, volumes, stamp range, overlaps, title and
//                                   the Export rule) for a 2,000-document batch; prints the median
//                                   microseconds of one recompute.
//   finish_sheet format             reads one byte count per line on standard input and writes each
//                                   as the sheet shows it, like numfmt --to=si.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "Review/Model/Finish/FinishSheetModel.h"

using namespace calverin;
namespace fs = std::filesystem;

namespace {

class Environment : public app::FinishEnvironment {
public:
  Identities identities() const override { return {}; }
  kit::BatesLedger loadLedger() const override {
    kit::BatesLedger ledger;
    for (int i = 0; i < 50; ++i) ledger.record("BATCH-", 1 + i * 1000, 1000, std::chrono::system_clock::now());
    return ledger;
  }
  std::vector<std::string> mappingProjects() const override { return {}; }
  double customLimitMB() const override { return 25; }
  void setCustomLimitMB(double) override {}
  std::string preferredLanguage() const override { return "en"; }
  std::string localeRegion() const override { return "GB"; }
};

app::FinishContext batchContext(const fs::path& folder) {
  app::FinishContext c;
  c.title = QStringLiteral("2000 documents");
  c.batch = true;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "document-" + std::to_string(i) + ".pdf";
    c.outputNames.push_back(name);
    // Forty folders of fifty documents each.
    c.inputs.push_back(folder / ("matter-" + std::to_string(i % 40)) / name);
  }
  c.pageCount = 24'000;
  c.stamp = kit::ProductionStamp{};
  c.stamp->prefix = "BATCH-";
  c.consequences.undecided = 340;
  c.consequences.mode = kit::HandlingMode::redact;
  c.pseudonymise = true;
  return c;
}

std::size_t recompute(const app::FinishSheetModel& m) {
  std::size_t n = 0;
  n += static_cast<std::size_t>(m.headerTitle().size() + m.headerCounts().size());
  for (const auto& row : m.consequenceRows()) n += static_cast<std::size_t>(row.text.size());
  n += static_cast<std::size_t>(m.summary().size() + m.sizeSummary().size() + m.exportTitle().size());
  n += static_cast<std::size_t>(m.volumeCount());
  n += m.conflictRows().size();
  n += m.canExport() ? 1 : 0;
  n += static_cast<std::size_t>(m.folderCaption().size());
  if (auto footer = m.notSentFooter()) n += static_cast<std::size_t>(footer->size());
  return n;
}

int runRecompute(int runs) {
  const fs::path folder = fs::temp_directory_path() / "calverin-finish-bench";
  auto context = batchContext(folder);
  app::FinishSheetModel model(context, std::make_shared<Environment>());
  model.appear(std::nullopt);
  model.setFolder(folder / "Out");
  model.setTargetID("cmecf-35");
  model.setUndecided(kit::UndecidedPolicy::handle);
  std::vector<double> times;
  std::vector<double> canExportTimes;
  std::size_t sink = 0;
  for (int r = 0; r < runs; ++r) {
    // Each run starts as the sheet does when the batch changes under it: a new context.
    model.setContext(context);
    const auto start = std::chrono::steady_clock::now();
    sink += model.canExport() ? 1 : 0;
    const auto checked = std::chrono::steady_clock::now();
    sink += recompute(model);
    const auto end = std::chrono::steady_clock::now();
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    canExportTimes.push_back(std::chrono::duration<double, std::micro>(checked - start).count());
  }
  std::sort(times.begin(), times.end());
  std::sort(canExportTimes.begin(), canExportTimes.end());
  std::printf("%.1f\n", times[times.size() / 2]);
  std::fprintf(stderr, "max %.1f us; first canExport after a new context %.1f us; checksum %zu\n", times.back(),
               canExportTimes[canExportTimes.size() / 2], sink);
  return 0;
}

int runFormat() {
  std::string in;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) in.append(buffer, got);
  // Timed from the first value parsed to the last formatted into memory: the formatting work, not
  // the start-up of this (large, statically linked) program nor its output.
  // The output buffer is touched before timing, as the input is: page faults are not formatting.
  std::string out(in.size() * 2 + 64, '\0');
  const auto start = std::chrono::steady_clock::now();
  char* o = out.data();
  const char* p = in.data();
  const char* end = p + in.size();
  std::size_t values = 0;
  while (p < end) {
    std::int64_t value = 0;
    const auto [next, ec] = std::from_chars(p, end, value);
    if (ec != std::errc()) {
      ++p;
      continue;
    }
    o += app::formatByteCount(value, o);
    *o++ = '\n';
    ++values;
    p = next;
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Written after timing: what goes to the terminal or a pipe is not the formatter's work.
  std::fwrite(out.data(), 1, static_cast<std::size_t>(o - out.data()), stdout);
  std::fflush(stdout);
  std::fprintf(stderr, "%.1f\n", std::chrono::duration<double, std::milli>(elapsed).count());
  (void)values;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "recompute") return runRecompute(argc > 2 ? std::max(1, std::atoi(argv[2])) : 200);
  if (mode == "format") return runFormat();
  std::fprintf(stderr, "usage: finish_sheet recompute [runs] | finish_sheet format < values\n");
  return 2;
}
