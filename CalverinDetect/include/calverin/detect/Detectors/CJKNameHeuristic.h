#pragma once
// Chinese and Korean personal names: a block of its own that starts with a common surname and
// holds two to five ideographs or Hangul syllables, on a page that carries a name label.
#include <calverin/detect/Models/Detector.h>

#include <string>
#include <vector>

namespace calverin::detect {

class CJKNameHeuristic final : public Detector {
public:
  explicit CJKNameHeuristic(std::string id = "CJKNameHeuristic") : id_(std::move(id)) {}

  const std::string& id() const noexcept override { return id_; }
  // Runs detectNamesInBlocks; the engine calls the two operations below directly.
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  bool containsNameLabel(const std::string& text) const;
  std::vector<DetectionResult> detectNamesInBlocks(const OCRResult& ocrResult) const;

private:
  std::string id_;
};

}  // namespace calverin::detect
