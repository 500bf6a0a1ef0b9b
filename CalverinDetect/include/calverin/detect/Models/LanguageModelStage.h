#pragma once
// The place of the language-model detectors in the page pass (linguistic tagger, CJK names and
// the on-device text model). The entity-model work plugs an implementation into the engine.
#include <vector>

#include <calverin/detect/Models/Detector.h>

namespace calverin::detect {

class LanguageModelStage {
public:
  virtual ~LanguageModelStage() = default;
  // The stage's findings for one page, before duplicate removal: the tagger's findings (without
  // names, organisations and places when a text model ran), then CJK names, then the model's.
  // Runs only when the fuzzy tier is enabled. May throw; the page then fails.
  virtual std::vector<DetectionResult> detect(const PageImage& image, const OCRResult& ocr,
                                              const EngineConfiguration& configuration) const = 0;
};

}  // namespace calverin::detect
