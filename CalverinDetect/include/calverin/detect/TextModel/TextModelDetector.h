#pragma once
// Turns the installed entity model into page findings: unread words first, then the entities of
// the reported labels placed on the page.
#include <memory>
#include <optional>

#include <calverin/detect/Models/Detector.h>
#include <calverin/detect/TextModel/TextModel.h>

namespace calverin::detect {

class TextModelDetector final : public Detector {
public:
  explicit TextModelDetector(std::shared_ptr<const TextModel> model);

  const std::string& id() const noexcept override { return id_; }
  // Throws what the model's reading throws.
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  static std::optional<PIICategory> category(GLiNER::Label label) noexcept;

private:
  std::shared_ptr<const TextModel> model_;
  std::string id_ = "TextModelDetector";
};

}  // namespace calverin::detect
