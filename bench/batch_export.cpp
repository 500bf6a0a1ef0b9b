// Driver for bench/batch_export.sh.
//   batch_export export OUT FILE...  reads the files as one batch through the batch model (headless),
//                                    decides every remaining value and exports the set into OUT;
//                                    prints the read and export seconds and the outcomes as JSON.
//   batch_export map [values]        a map of 20,000 values: one filter keystroke and one sort,
//                                    as the window's table rebuilds its rows on the GUI thread.
// links: calverin_app_model
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>

#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <calverin/platform/SecretStore.h>

#include "Batch/Model/BatchModel.h"
#include "Batch/Model/BatchRules.h"

using namespace calverin;
using namespace calverin::app;
namespace fs = std::filesystem;

namespace {

// Signs with a fixed key and keeps ledger and keys in the output's sibling folder.
class BenchServices : public ExportServices {
public:
  explicit BenchServices(fs::path support) : support_(std::move(support)) {}
  kit::ToolRecord producer() const override { return {"Calverin", "bench", "1", "engine"}; }
  kit::RedactionReportV3 signReport(const kit::RedactionReportV3& report) override {
    const std::array<std::uint8_t, 32> seed{7, 7, 7};
    return report.signedWith(seed);
  }
  kit::SealedStore::Environment ledgerEnvironment() const override {
    return {std::make_shared<platform::InMemorySecretStore>(), support_};
  }
  kit::PseudonymKeyStore keyStore() const override { return kit::PseudonymKeyStore(support_ / "keys"); }
  std::string preferredLanguage() const override { return "en"; }
  std::string localeRegion() const override { return "GB"; }

private:
  fs::path support_;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

int exportSet(const fs::path& out, std::vector<fs::path> files) {
  ManualScheduler clock;
  BatchModel::Environment env;
  env.scheduler = &clock;
  env.services = std::make_shared<BenchServices>(out.parent_path() / "support");
  env.keyFileName = [] { return std::string("Batch bench"); };
  BatchModel model(env);
  model.selectProfile(kit::RedactionProfile::standard());

  const auto started = std::chrono::steady_clock::now();
  bool done = false;
  model.add(files, [&] { done = true; });
  if (!clock.runUntil([&] { return done; }, std::chrono::seconds(7200))) return 2;
  const double read = seconds(started);
  done = false;
  model.decideAllRemaining(true, [&] { done = true; });
  if (!clock.runUntil([&] { return done; }, std::chrono::seconds(600))) return 2;

  const auto exportStarted = std::chrono::steady_clock::now();
  FinishPlan plan;
  plan.folder = out;
  done = false;
  model.exportPlan(plan, [&] { done = true; });
  if (!clock.runUntil([&] { return done; }, std::chrono::seconds(7200))) return 2;
  const double exported = seconds(exportStarted);

  nlohmann::json json;
  std::int64_t pages = 0;
  for (const auto& d : model.documents()) pages += d.pageCount;
  json["documents"] = model.documents().size();
  json["pages"] = pages;
  json["values"] = model.entities().size();
  json["written"] = model.writtenCount();
  json["needsAttention"] = model.needsAttentionCount();
  json["failed"] = model.failedCount();
  json["problem"] = model.exportProblem().value_or(QString()).toStdString();
  json["readSeconds"] = read;
  json["exportSeconds"] = exported;
  json["totalSeconds"] = seconds(started);
  std::cout << json.dump() << "\n";
  return model.writtenCount() + model.needsAttentionCount() == static_cast<int>(files.size()) ? 0 : 1;
}

std::vector<kit::EntityIndex::Entity> largeMap(int count) {
  std::vector<kit::EntityIndex::Entity> entities;
  entities.reserve(static_cast<std::size_t>(count));
  const detect::PIICategory categories[] = {detect::PIICategory::emailAddress, detect::PIICategory::personalName,
                                            detect::PIICategory::iban, detect::PIICategory::phoneNumber};
  for (int i = 0; i < count; ++i) {
    kit::EntityIndex::Entity e;
    e.id = "value-" + std::to_string(i);
    e.category = categories[i % 4];
    e.label = "person" + std::to_string((i * 7919) % count) + "@example.org";
    e.spellings = {e.label};
    for (int o = 0; o < 1 + i % 5; ++o) {
      kit::EntityIndex::Occurrence occurrence;
      occurrence.documentID = "doc-" + std::to_string((i + o) % 40);
      occurrence.unitIndex = o;
      e.occurrences.push_back(occurrence);
    }
    if (i % 3 == 0) e.approved = true;
    entities.push_back(std::move(e));
  }
  return entities;
}

const std::vector<kit::EntityIndex::Entity>& mapOfValues() {
  static const auto entities = largeMap(20000);
  return entities;
}

// One keystroke: the filter text grows by a character and the window's table rebuilds its rows
// (kept over the values, as the table keeps them until the values change).
void FilterKeystroke(benchmark::State& state) {
  const auto& entities = mapOfValues();
  const std::vector<batch::SortKey> order{{batch::SortKey::Column::occurrences, false}};
  batch::MapRows rows(entities);
  kit::EntityFilter filter;
  filter.text = "person1";
  rows.rebuild(filter, order);  // the values came in and the first character was typed
  const char* typed[] = {"person12", "person1"};
  int k = 0;
  for (auto _ : state) {
    filter.text = typed[k++ % 2];
    benchmark::DoNotOptimize(rows.rebuild(filter, order).size());
  }
}
BENCHMARK(FilterKeystroke)->Unit(benchmark::kMillisecond);

// A click on a column header: every value sorted by another key (here the Value column, one way
// then the other).
void SortByValue(benchmark::State& state) {
  const auto& entities = mapOfValues();
  const std::vector<batch::SortKey> ascending{{batch::SortKey::Column::value, true},
                                              {batch::SortKey::Column::occurrences, false}};
  const std::vector<batch::SortKey> descending{{batch::SortKey::Column::value, false},
                                               {batch::SortKey::Column::occurrences, false}};
  batch::MapRows rows(entities);
  rows.rebuild({}, {{batch::SortKey::Column::occurrences, false}});
  int k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(rows.rebuild({}, k++ % 2 ? descending : ascending).size());
}
BENCHMARK(SortByValue)->Unit(benchmark::kMillisecond);

// The same from nothing: what the table does once after the values change (a decision), with a
// text filter and a sort by value in force.
void RebuildAfterAChangeOfValues(benchmark::State& state) {
  const auto& entities = mapOfValues();
  kit::EntityFilter filter;
  filter.text = "person12";
  const std::vector<batch::SortKey> order{{batch::SortKey::Column::value, true}};
  for (auto _ : state) {
    batch::MapRows rows(entities);
    benchmark::DoNotOptimize(rows.rebuild(filter, order).size());
  }
}
BENCHMARK(RebuildAfterAChangeOfValues)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc >= 4 && std::string(argv[1]) == "export") {
    return exportSet(argv[2], std::vector<fs::path>(argv + 3, argv + argc));
  }
  if (argc >= 2 && std::string(argv[1]) == "map") {
    int n = 1;
    char* rest[] = {argv[0], nullptr};
    benchmark::Initialize(&n, rest);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
  }
  std::cerr << "usage: batch_export export OUT FILE... | batch_export map\n";
  return 64;
}
