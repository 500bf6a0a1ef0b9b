// The review menus' cost on a large review: one evaluation of every menu of the menu bar, and one
// single-key step (J) judged and carried out, over 500 pages holding 25,000 findings. The menus
// are evaluated once per turn of the event loop, so one evaluation must stay well under 1 ms.
// links: calverin_app_model
#include <benchmark/benchmark.h>

#include "Review/Model/Commands/ReviewCommandSet.h"
#include "Review/Model/Commands/ReviewKeys.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace calverin;
using namespace calverin::app;

namespace {

// The parts are declared in the order they depend on each other: the model keeps a pointer to the
// clock, the state one to the model, and the commands are built from model, state and settings.
// The settings file lies in the temporary folder, so the user's own settings are not touched.
struct LargeReview {
  QTemporaryDir dir;
  ManualScheduler clock;
  std::unique_ptr<ReviewModel> model;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<ReviewWindowState> state;
  std::unique_ptr<ReviewCommandSet> commands;

  LargeReview() {
    ReviewModel::Environment env;
    env.scheduler = &clock;
    env.pageAreaFocused = [] { return true; };
    model = std::make_unique<ReviewModel>(env);
    std::vector<std::shared_ptr<ReviewUnit>> pages;
    for (int p = 0; p < 500; ++p) {
      kit::UnitAnalysis a;
      a.index = p;
      a.pixelSize = {1224, 1584};
      a.renderedAtDPI = 144;
      for (int i = 0; i < 50; ++i) {
        // 25,000 findings share 900 addresses, so each value occurs 27 or 28 times: page 18 starts
        // at 18 * 50 = 900, which wraps to person0 again.
        const std::string text = "person" + std::to_string((p * 50 + i) % 900) + "@example.org";
        // Boxes start 0.019 apart and are 0.015 high, so they never overlap; the last (i = 49)
        // runs from 0.941 to 0.956 and stays on the page.
        a.detections.emplace_back(platform::Uuid::random(), detect::PIICategory::emailAddress,
                                  detect::Rect{0.1, 0.01 + 0.019 * i, 0.3, 0.015}, 0.9f, text, "Bench.Detector",
                                  std::nullopt);
      }
      pages.push_back(std::make_shared<ReviewUnit>(a));
    }
    model->setUnits(std::move(pages));
    model->setPhase(Phase::reviewing());
    model->rebuildEntities();
    settings = std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    state = std::make_unique<ReviewWindowState>(model.get());
    ReviewCommandSet::Hooks hooks;
    hooks.focus = [] { return ReviewCommandSet::Focus{ReviewCommandSet::WindowKind::review, true}; };
    commands = std::make_unique<ReviewCommandSet>(*model, *state, *settings, std::move(hooks));
    // Start with a finding selected, so the menus are evaluated for a review in progress.
    model->selectNextToReview(1, std::nullopt, false);
  }
};

// Built on the first call, before that benchmark's timed loop, and shared by the rest, so a
// selection moved by one is what the next one finds. It is never deleted, so no Qt object in it is
// torn down after main's QCoreApplication has gone.
LargeReview& review() {
  static LargeReview* shared = new LargeReview;
  return *shared;
}

void BM_EvaluateEveryMenu(benchmark::State& s) {
  LargeReview& r = review();
  for (auto _ : s) benchmark::DoNotOptimize(r.commands->menus());
}
BENCHMARK(BM_EvaluateEveryMenu)->Unit(benchmark::kMicrosecond);

// Splits the cost of the full evaluation: arguments 0 to 4 each time one group of items, and 5
// reaches the default case, which times just the count of findings to review.
void BM_EvaluateOneMenu(benchmark::State& s) {
  LargeReview& r = review();
  const auto which = s.range(0);
  for (auto _ : s) {
    switch (which) {
      case 0:
        benchmark::DoNotOptimize(r.commands->goMenu());
        break;
      case 1:
        benchmark::DoNotOptimize(r.commands->decisionItems());
        break;
      case 2:
        benchmark::DoNotOptimize(r.commands->findItems());
        break;
      case 3:
        benchmark::DoNotOptimize(r.commands->viewItems());
        break;
      case 4:
        benchmark::DoNotOptimize(r.commands->editItems());
        break;
      default:
        benchmark::DoNotOptimize(r.model->toReviewCount());
        break;
    }
  }
}
BENCHMARK(BM_EvaluateOneMenu)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

void BM_SingleKeyNextToReview(benchmark::State& s) {
  LargeReview& r = review();
  const ReviewKeys::Press j{ReviewKeys::Key::j, false, false, false, false};
  const ReviewKeys::Gates onPage{true, true, false, false, true};
  for (auto _ : s) {
    // The snapshot is taken afresh in each round, because carrying out the step changes the model
    // the next key press is judged on.
    const auto outcome = ReviewKeys::decide(j, onPage, ReviewKeys::snapshot(*r.model, true, j));
    ReviewKeys::perform(outcome, *r.model, *r.commands, {});
  }
}
BENCHMARK(BM_SingleKeyNextToReview)->Unit(benchmark::kMicrosecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the QCoreApplication exists before any benchmark
// builds the review.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
