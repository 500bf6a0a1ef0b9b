#pragma once
// Fake pages, a model wired to a manual clock, and a QCoreApplication for queued calls.
#include <memory>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "Models/ReviewModel.h"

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

  Harness();
  void review(std::vector<std::shared_ptr<ReviewUnit>> pages);
  // Ends the current input event: the undo group closes, posted work runs.
  void endEvent() { clock.runPosted(); }
};

}  // namespace calverin::app::testing
