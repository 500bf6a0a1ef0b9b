#pragma once
#include <functional>
// Fake pages, a model wired to a manual clock, and a QCoreApplication for queued calls.
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <calverin/platform/SecretStore.h>

#include "Review/Model/ReviewModel.h"

namespace calverin::app {
inline void PrintTo(const Phase& phase, std::ostream* os) {
  *os << "Phase(" << static_cast<int>(phase.kind) << ", " << phase.page << "/" << phase.of << ", \"" << phase.message
      << "\")";
}
}  // namespace calverin::app

namespace calverin::app::testing {

struct FakeFinding {
  detect::PIICategory category = detect::PIICategory::emailAddress;
  detect::Rect bounds{0.1, 0.1, 0.2, 0.02};
  float confidence = 0.9f;
  std::optional<std::string> text = std::string("ann@example.org");
  std::string detector = "Test.Detector";
  std::optional<detect::DetectionTier> tier;
};

DetectionResult finding(const FakeFinding& f = {});
kit::UnitAnalysis analysis(std::int64_t index, std::vector<DetectionResult> detections);
std::shared_ptr<ReviewUnit> page(std::int64_t index, std::vector<DetectionResult> detections);

class RecordingAnnouncer : public Announcer {
public:
  void announce(const QString& text) override { said.push_back(text); }
  QStringList said;
};

// A model in the reviewing phase over the given pages, with an undo manager attached.
struct Harness {
  ManualScheduler clock;
  RecordingAnnouncer announcer;
  std::unique_ptr<UndoManager> undo;
  std::unique_ptr<ReviewModel> model;
  bool pageFocused = true;
  bool screenReader = false;
  std::optional<kit::ManagedConfiguration> managed;

  Harness();
  void review(std::vector<std::shared_ptr<ReviewUnit>> pages);
  // Ends the current input event: the undo group closes, posted work runs.
  void endEvent() { clock.runPosted(); }
};

// A PDF whose pages hold the given lines of Helvetica text, top down from 72 points.
std::vector<std::uint8_t> makePdf(const std::vector<std::vector<std::string>>& pages);
// The same with each page's content stream as given (Helvetica is /F1).
std::vector<std::uint8_t> makePdfFromContent(const std::vector<std::string>& contents);
QUrl writeFile(const QString& folder, const QString& name, const std::vector<std::uint8_t>& bytes);

// Reads nothing from page images: findings come from the PDF's own text layer.
class BlankReader : public kit::PageImageReader {
public:
  // Called before each page is read, on the thread that reads it.
  std::function<void()> beforeRead;
  // The directions besides upright it says it read each page in, finding nothing.
  std::vector<int> turnsRead;
  kit::PageReading analyzeWithRegions(const platform::Image&, const detect::AnalysisOptions&) override {
    if (beforeRead) beforeRead();
    kit::PageReading reading;
    reading.turnsRead = turnsRead;
    return reading;
  }
  std::vector<detect::OCRTextRegion> extractTextRegions(const platform::Image&,
                                                        const detect::AnalysisOptions&) override {
    return {};
  }
};

// A model that really opens files, with saved reviews kept in `folder` under keys in memory (or
// the given secret store).
struct LoadHarness {
  explicit LoadHarness(const QString& folder, std::shared_ptr<platform::SecretStore> secrets = nullptr,
                       bool autosaveInBackground = false, std::int64_t recognitionSlots = 1);
  // Page images still being drawn come back before the clock they post to goes.
  ~LoadHarness() {
    clock.runUntil([this] { return model->rastersInFlight().empty(); }, std::chrono::seconds(20));
  }
  ManualScheduler clock;
  RecordingAnnouncer announcer;
  kit::RecognitionScheduler recognition;
  std::shared_ptr<BlankReader> reader = std::make_shared<BlankReader>();
  std::shared_ptr<platform::SecretStore> secrets;
  std::shared_ptr<kit::DocumentResume> resume;
  std::unique_ptr<UndoManager> undo;
  std::unique_ptr<ReviewModel> model;

  // Opens and runs the event loop until the load has ended; false when it timed out.
  bool openAndWait(const QUrl& url);
  bool waitForLoad();
};

}  // namespace calverin::app::testing
