#pragma once
// The language-model stage of the engine's page pass: the entity detector (names over the name
// tagger, dates of birth, signatures), CJK names, and the text-model detector over the model
// the registration installs. The model is awaited once per stage and kept.
#include <memory>
#include <mutex>
#include <optional>

#include <calverin/detect/Detectors/EntityDetector.h>
#include <calverin/detect/Models/LanguageModelStage.h>
#include <calverin/detect/TextModel/TextModel.h>

namespace calverin::detect {

class EntityModelStage final : public LanguageModelStage {
public:
  explicit EntityModelStage(TextModel::Registration& registration = TextModel::process());

  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult& ocr,
                                      const EngineConfiguration& configuration) const override;
  // The same, told what the pattern detectors found on the page, so the model reads the text
  // around those values without them.
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult& ocr,
                                      const EngineConfiguration& configuration,
                                      const std::vector<DetectionResult>& known) const;
  // The installed model (awaits the load on first use).
  std::shared_ptr<const TextModel> textModel() const;

private:
  TextModel::Registration& registration_;
  mutable std::once_flag awaited_;
  mutable std::shared_ptr<const TextModel> model_;
};

}  // namespace calverin::detect
