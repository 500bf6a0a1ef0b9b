// The page detection pass: the optional system language-model stage and the timing spans of
// each stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "PageReadingSupport.h"
#include "calverin/detect/Detectors/FoundationModelsDetector.h"
#include "calverin/detect/Engine/MurkveilEngine.h"
#include "calverin/detect/TextModel/EntityModelStage.h"
#include "calverin/platform/Log.h"

namespace page_pass_tests {

using namespace calverin::detect;
using namespace calverin::detect::testing;
namespace platform = calverin::platform;

namespace {

// Returns the fixed answer whatever it is asked, so the outcome depends on how the stage handles
// the reply and not on the prompt.
class AnsweringSession final : public LanguageModelSession {
public:
  explicit AnsweringSession(std::string answer) : answer_(std::move(answer)) {}
  std::string respond(const std::string&, const std::string&, const std::string&) override { return answer_; }

private:
  std::string answer_;
};

// A system model that names one person, as the real one would answer.
class NamingModel final : public SystemLanguageModel {
public:
  bool isAvailable() const override { return true; }
  std::unique_ptr<LanguageModelSession> makeSession() const override {
    ++sessions;
    return std::make_unique<AnsweringSession>(R"({"entities":[{"surface":"Ilse Vermeulen","kind":"personalName"}]})");
  }
  // Mutable because makeSession is const. The count lets a test tell a model that was never asked
  // from one whose answer was dropped.
  mutable int sessions = 0;
};

// Keeps only the performance messages of the detection library. The lock guards both writing and
// searching, so records may arrive from several threads.
class SpanSink final : public platform::LogSink {
public:
  void write(const platform::LogRecord& record) override {
    std::lock_guard g(lock);
    if (record.subsystem == "com.tollerbylab.calverin.detect" && record.category == "Performance")
      messages.push_back(record.message);
  }
  // Every span of that name both began and ended.
  bool spanned(const std::string& name) {
    std::lock_guard g(lock);
    auto has = [&](const std::string& prefix) {
      return std::any_of(messages.begin(), messages.end(),
                         [&](const std::string& m) { return m.starts_with(prefix + " " + name + " #"); });
    };
    return has("begin") && has("end");
  }
  std::mutex lock;
  std::vector<std::string> messages;
};

// Swaps in the recording sink for the life of the object. Members are initialised in the order of
// their declaration, so sink has to stay ahead of previous, whose initialiser installs it, and the
// old threshold is read before the constructor body changes it.
struct CapturedSpans {
  CapturedSpans()
      : sink(std::make_shared<SpanSink>()),
        previous(platform::Log::setSink(sink)),
        threshold(platform::Log::threshold()) {
    platform::Log::setThreshold(platform::LogLevel::debug);
  }
  // Puts back the sink and threshold when the scope ends, even after a failed assertion, so later
  // tests in the same program log as before.
  ~CapturedSpans() {
    platform::Log::setSink(previous);
    platform::Log::setThreshold(threshold);
  }
  std::shared_ptr<SpanSink> sink;
  std::shared_ptr<platform::LogSink> previous;
  platform::LogLevel threshold;
};

// Both the detector name and the text must match exactly; a result without matched text compares
// unequal and is passed over.
bool names(const std::vector<DetectionResult>& found, const std::string& detector, const std::string& text) {
  return std::any_of(found.begin(), found.end(),
                     [&](const DetectionResult& r) { return r.detectorID() == detector && r.matchedText() == text; });
}

// The name is spelled exactly as in NamingModel's answer, which the exact comparison in names
// relies on.
const std::vector<std::string> letter = {"Dear Ilse Vermeulen, your file is attached.",
                                         "Kind regards, the registry office"};

}  // namespace

// The option reaches the pass: with it the system model's findings are on the page, without it
// the model is not asked.
TEST(PagePass, SystemLanguageModelStageRunsWhenAskedFor) {
  const auto configuration = EngineConfiguration::defaultConfiguration();
  auto model = std::make_shared<NamingModel>();
  // One engine serves both runs, so the last option flag is the only thing that differs between
  // them.
  const MurkveilEngine engine(configuration, MurkveilEngine::defaultTier1Detectors(configuration), nullptr, nullptr,
                              model);
  const auto without = engine.analyzeText(letter, AnalysisOptions(0.0f, false, false));
  EXPECT_EQ(model->sessions, 0);
  EXPECT_FALSE(names(without, "FoundationModelsDetector.personal_name", "Ilse Vermeulen"));
  const auto with = engine.analyzeText(letter, AnalysisOptions(0.0f, false, true));
  // The counter still stood at 0 before this run, so 1 means a single session served the whole
  // letter.
  EXPECT_EQ(model->sessions, 1);
  EXPECT_TRUE(names(with, "FoundationModelsDetector.personal_name", "Ilse Vermeulen"));

  // A disabled category stays out; the platform's own model (none here) gives nothing.
  auto noNames = configuration;
  // The model stays attached and the stage stays switched on, so the disabled category alone must
  // keep the name out.
  noNames.disabledCategories.insert(PIICategory::personalName);
  const MurkveilEngine quiet(noNames, MurkveilEngine::defaultTier1Detectors(noNames), nullptr, nullptr, model);
  EXPECT_FALSE(names(quiet.analyzeText(letter, AnalysisOptions(0.0f, false, true)),
                     "FoundationModelsDetector.personal_name", "Ilse Vermeulen"));
  const MurkveilEngine platformModel(configuration, MurkveilEngine::defaultTier1Detectors(configuration));
  EXPECT_FALSE(names(platformModel.analyzeText(letter, AnalysisOptions(0.0f, false, true)),
                     "FoundationModelsDetector.personal_name", "Ilse Vermeulen"));
}

// Each stage is timed under its own name in the performance log.
TEST(PagePass, EveryStageIsTimed) {
  TextModel::Registration registration;
  registration.registerLoader(
      [] { return TextModel::fromDirectory(std::filesystem::path(CALVERIN_RESOURCES_DIR) / "TextModel"); });
  const auto configuration = EngineConfiguration::defaultConfiguration();
  const MurkveilEngine engine(configuration, MurkveilEngine::defaultTier1Detectors(configuration),
                              std::make_shared<EntityModelStage>(registration), nullptr,
                              std::make_shared<NamingModel>());
  // Created after the engine and before the analysis, so the spans searched below come from this
  // run and not from the setup.
  CapturedSpans spans;
  (void)engine.analyzeText(letter, AnalysisOptions(0.0f, false, true));
  // The engine was given both an entity model stage and a system model because the last two names
  // need them.
  for (const char* name :
       {"Tier1Detectors", "EntityDetector", "CJKNameHeuristic", "TextModel", "FoundationModelsDetector"})
    EXPECT_TRUE(spans.sink->spanned(name)) << name;
}

}  // namespace page_pass_tests
