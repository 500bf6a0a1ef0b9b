// A process may end at any moment of the model's background load. The load then stops at its next
// step and is waited for before static objects are destroyed: the process ends with its own
// status, and no library is torn down, or left half loaded, under a running load.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "calverin/detect/TextModel/TextModel.h"
#include "calverin/detect/TextModel/TextModelError.h"

using namespace calverin::detect;

namespace {

const std::filesystem::path processEndModel = std::filesystem::path(CALVERIN_RESOURCES_DIR) / "TextModel";

bool inferenceLibraryMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libtorch_cpu") != std::string::npos) return true;
  return false;
}

}  // namespace

// Named, not anonymous: the parameterised suite below derives from a template of it.
namespace process_end {

struct Moment {
  bool runtimeStarted;  // wait until the inference library is being loaded
  int thenMs;           // and this much longer
};

void PrintTo(const Moment& m, std::ostream* out) {
  *out << (m.runtimeStarted ? "once the inference library loads" : "at once") << " + " << m.thenMs << " ms";
}

}  // namespace process_end

using process_end::Moment;

namespace {

[[noreturn]] void loadThenEnd(Moment moment) {
  TextModel::registerDirectory(processEndModel);
  TextModel::prepareInBackground();
  if (moment.runtimeStarted) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!inferenceLibraryMapped() && std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (moment.thenMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(moment.thenMs));
  std::exit(3);
}

}  // namespace

// The moments: at once (the model file is being read), while the inference library initialises,
// and a little later (the model is being built). Each run is a fresh process;
// tools/exit-while-loading.sh repeats them many times.
class TextModelProcessEnd : public ::testing::TestWithParam<Moment> {};

TEST_P(TextModelProcessEnd, EndsWithItsOwnStatusWhileTheModelLoads) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A sanitizer report or a crash ends the child with another status.
  EXPECT_EXIT(loadThenEnd(GetParam()), ::testing::ExitedWithCode(3), "");
}

INSTANTIATE_TEST_SUITE_P(Moments, TextModelProcessEnd,
                         ::testing::Values(Moment{false, 0}, Moment{true, 0}, Moment{true, 100}));

TEST(TextModelRegistration, FinishWaitsForTheRunningStepAndStartsNoMore) {
  TextModel::Registration registration;
  std::mutex m;
  std::condition_variable_any changed;
  bool entered = false;
  std::atomic<bool> stepEnded{false};
  registration.registerLoader([&](std::stop_token stop) -> TextModel::ModelPtr {
    std::unique_lock lock(m);
    entered = true;
    changed.notify_all();
    // A step that cannot be broken off (opening a library): it ends only after the stop request.
    changed.wait(lock, stop, [] { return false; });
    stepEnded = true;
    throw TextModelError(TextModelError::Kind::stopped, "stopped");
  });
  registration.prepareInBackground();
  {
    std::unique_lock lock(m);
    changed.wait(lock, [&] { return entered; });
  }
  registration.finish();
  EXPECT_TRUE(stepEnded.load());
  EXPECT_EQ(registration.installed(), nullptr);
  EXPECT_EQ(registration.attempts(), 1);
  EXPECT_FALSE(registration.lastFailure());  // giving up at the end is no failure of the folder
  registration.prepareInBackground();
  EXPECT_EQ(registration.attempts(), 1);
}

TEST(TextModelRegistration, AModelLoadedBeforeTheEndIsStillGiven) {
  TextModel::Registration registration;
  const auto model = std::make_shared<const TextModel>(
      TextModel::Record::fromJSON(R"({"id":"m","sha256":"00","calibrationVersion":"1","operatingPoint":0.5,)"
                                  R"("computeUnit":"cpuOnly","languagesValidated":[],"languagesNotValidated":[]})"),
      nullptr);
  registration.registerLoader([model] { return model; });
  ASSERT_EQ(registration.installed(), model);
  registration.finish();
  EXPECT_EQ(registration.installed(), model);
}

TEST(TextModelFolder, AStoppedLoadReadsNothing) {
  std::stop_source stop;
  stop.request_stop();
  try {
    (void)TextModel::fromDirectory(processEndModel, stop.get_token());
    FAIL() << "a stopped load gave a model";
  } catch (const TextModelError& e) {
    EXPECT_EQ(e.kind(), TextModelError::Kind::stopped);
  }
}
