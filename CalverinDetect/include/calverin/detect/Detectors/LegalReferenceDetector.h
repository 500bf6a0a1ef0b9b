/*
 * Declares a final Detector that holds nothing but its id, so the const detect carries no findings
 * from page to page; the default stop token has no source behind it and never asks for a stop.
 */
#pragma once
// Reports legal references as informational findings.
#include <calverin/detect/Models/Detector.h>

namespace calverin::detect {

class LegalReferenceDetector final : public Detector {
public:
  explicit LegalReferenceDetector(std::string id = "LegalReferenceDetector") : id_(std::move(id)) {}
  const std::string& id() const noexcept override { return id_; }
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

private:
  std::string id_;
};

}  // namespace calverin::detect
