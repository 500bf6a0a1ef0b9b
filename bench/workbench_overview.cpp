// The inspector column on a large review: 500 pages holding 25,000 findings of 5,000 values (the
// same lines bench/workbench_overview.sh writes into its PDF). Times one decision plus the rebuild
// of every block the column shows (progress, selected finding, tab bar, Overview, Values, File),
// 100 decisions through the event loop with the longest gap a 1 ms heartbeat saw, and the Values
// tab refiltering its 5,000 values for each keystroke of a 10-letter filter.
// links: calverin_app_views
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "Review/Model/ReviewModel.h"
#include "Review/Model/UndoManager.h"
#include "Review/Views/Workbench/ValueRow.h"
#include "Review/Views/Workbench/ValuesTab.h"
#include "Review/Views/Workbench/Workbench.h"

using namespace calverin;
using namespace calverin::app;

namespace {

constexpr int pageCount = 500;
constexpr int linesPerPage = 50;
constexpr int values = 5000;

// The name on line `i` of page `p`: 5,000 names, each on five pages.
std::string nameOn(int p, int i) { return "Annabel Person" + std::to_string((p * linesPerPage + i) % values); }

struct LargeColumn {
  QTemporaryDir dir;
  ManualScheduler clock;
  UndoManager undo{nullptr, &clock};
  std::unique_ptr<ReviewModel> model;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<Workbench> workbench;
  std::vector<platform::Uuid> findings;

  LargeColumn() {
    ReviewModel::Environment env;
    env.scheduler = &clock;
    model = std::make_unique<ReviewModel>(env);
    model->setUndoManager(&undo);
    std::vector<std::shared_ptr<ReviewUnit>> pages;
    for (int p = 0; p < pageCount; ++p) {
      kit::UnitAnalysis a;
      a.index = p;
      a.pixelSize = {1224, 1584};
      a.renderedAtDPI = 144;
      for (int i = 0; i < linesPerPage; ++i) {
        a.detections.emplace_back(platform::Uuid::random(), detect::PIICategory::personalName,
                                  detect::Rect{0.1, 0.01 + 0.019 * i, 0.3, 0.015}, 0.9f, nameOn(p, i), "Bench.Detector",
                                  std::nullopt);
        findings.push_back(a.detections.back().id());
      }
      pages.push_back(ReviewModel::makeUnit(std::move(a), std::nullopt));
    }
    model->setUnits(std::move(pages));
    model->rebuildEntities();
    model->rebuildDerivedData();
    model->setPhase(Phase::reviewing());
    settings = std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    WorkbenchHooks hooks;
    hooks.settings = settings.get();
    workbench = std::make_unique<Workbench>(*model, std::move(hooks));
    workbench->resize(360, 900);
    workbench->show();
    QApplication::processEvents();
  }

  void rebuildEveryTab() {
    for (const auto tab : {WorkbenchTab::overview, WorkbenchTab::values, WorkbenchTab::file}) {
      model->setWorkbenchTab(tab);
      workbench->refreshNow();
      if (tab == WorkbenchTab::values) workbench->findChild<ValuesTab*>()->rebuild();
    }
  }
};

LargeColumn& column() {
  static LargeColumn* shared = new LargeColumn;
  return *shared;
}

void BM_DecisionAndFullRebuild(benchmark::State& s) {
  LargeColumn& c = column();
  std::size_t next = 0;
  for (auto _ : s) {
    const auto& id = c.findings[next++ % c.findings.size()];
    c.model->decide(id, next % 2 ? Decision::approved : Decision::rejected);
    c.clock.runPosted();
    c.rebuildEveryTab();
  }
}
BENCHMARK(BM_DecisionAndFullRebuild)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HundredDecisionsHeartbeat(benchmark::State& s) {
  LargeColumn& c = column();
  c.model->setWorkbenchTab(WorkbenchTab::overview);
  std::size_t next = 1000;
  double worst = 0;
  for (auto _ : s) {
    // A 1 ms heartbeat on the event loop; its longest gap is the longest stall of the GUI thread.
    QElapsedTimer beat;
    beat.start();
    double longest = 0;
    QTimer heart;
    heart.setInterval(1);
    QObject::connect(&heart, &QTimer::timeout, [&] {
      longest = std::max(longest, static_cast<double>(beat.nsecsElapsed()) / 1e6);
      beat.restart();
    });
    heart.start();
    for (int i = 0; i < 100; ++i) {
      c.model->decide(c.findings[next++ % c.findings.size()], Decision::approved);
      c.clock.runPosted();
      QApplication::processEvents();
    }
    heart.stop();
    worst = std::max(worst, longest);
  }
  s.counters["longest_gap_ms"] = worst;
}
BENCHMARK(BM_HundredDecisionsHeartbeat)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ValuesRefilterPerKeystroke(benchmark::State& s) {
  LargeColumn& c = column();
  c.model->setWorkbenchTab(WorkbenchTab::values);
  c.workbench->refreshNow();
  auto* tab = c.workbench->findChild<ValuesTab*>();
  const QString filter = QStringLiteral("annabel pe");  // ten letters
  double worst = 0, total = 0;
  std::int64_t keys = 0;
  for (auto _ : s) {
    for (int n = 1; n <= filter.size(); ++n) {
      QElapsedTimer t;
      t.start();
      c.model->setValuesFilterText(filter.left(n));  // the tab refilters on the change
      const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
      worst = std::max(worst, ms);
      total += ms;
      ++keys;
    }
    c.model->setValuesFilterText({});
  }
  s.counters["values"] = static_cast<double>(c.model->valueGroups().size());
  s.counters["rows_unfiltered"] = static_cast<double>(tab->list()->rows()->rows().size());
  s.counters["worst_key_ms"] = worst;
  s.counters["mean_key_ms"] = keys ? total / static_cast<double>(keys) : 0;
}
BENCHMARK(BM_ValuesRefilterPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
