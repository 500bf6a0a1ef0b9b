/*
 * Makes the fixtures the model tests share. One application object is created before the first
 * test and destroyed after the last, while each Harness builds its own model, undo manager and
 * clock.
 */
#include "TestSupport.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace calverin::app::testing {

namespace {

class QtEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // Static because QCoreApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "calverin_app_model_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

private:
  std::unique_ptr<QCoreApplication> app_;
};

// Registers during static initialisation, before the tests run; GoogleTest then owns the object
// and deletes it.
[[maybe_unused]] auto* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

DetectionResult finding(const FakeFinding& f) {
  return DetectionResult(platform::Uuid::random(), f.category, f.bounds, f.confidence, f.text, f.detector, f.tier);
}

kit::UnitAnalysis analysis(std::int64_t index, std::vector<DetectionResult> detections) {
  kit::UnitAnalysis a;
  a.index = index;
  // Size and resolution agree: 1224 by 1584 pixels at 144 DPI is 8.5 by 11 inches.
  a.pixelSize = {1224, 1584};
  a.renderedAtDPI = 144;
  a.detections = std::move(detections);
  return a;
}

std::shared_ptr<ReviewUnit> page(std::int64_t index, std::vector<DetectionResult> detections) {
  return std::make_shared<ReviewUnit>(analysis(index, std::move(detections)));
}

Harness::Harness() {
  // The undo manager and the model share one clock, so endEvent() serves both.
  undo = std::make_unique<UndoManager>(nullptr, &clock);
  ReviewModel::Environment env;
  env.scheduler = &clock;
  env.announcer = &announcer;
  // Captures this, and env points at members too, so a Harness must stay where it was built.
  env.pageAreaFocused = [this] { return pageFocused; };
  model = std::make_unique<ReviewModel>(env);
  model->setUndoManager(undo.get());
}

void Harness::review(std::vector<std::shared_ptr<ReviewUnit>> pages) {
  model->setUnits(std::move(pages));
  model->setPhase(Phase::reviewing());
}

}  // namespace calverin::app::testing
