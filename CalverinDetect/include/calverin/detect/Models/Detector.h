#pragma once
// The contract of a page detector and the detectors' error.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/EngineConfiguration.h>
#include <calverin/detect/Models/OCRResult.h>
#include <calverin/platform/Image.h>

namespace calverin::detect {

// The page image a detector may look at: the platform raster. Text-only analysis hands a
// 1 by 1 image; the engine hands the prepared page.
class PageImage : public platform::Image {
public:
  using platform::Image::Image;
  PageImage() = default;
  PageImage(platform::Image image) : platform::Image(std::move(image)) {}  // NOLINT: a page is any image
  // Transparent black pixels, RGBA.
  static PageImage blank(int width, int height);
};

class DetectorError : public std::runtime_error {
public:
  enum class Kind { visionRequestFailed, patternFileNotFound, invalidPatternJSON };

  static DetectorError visionRequestFailed(const std::string& underlying);
  static DetectorError patternFileNotFound(const std::string& name);
  static DetectorError invalidPatternJSON(const std::string& details);

  Kind kind() const noexcept { return kind_; }
  // The payload: underlying error, resource name or decoding details.
  const std::string& detail() const noexcept { return detail_; }

private:
  DetectorError(Kind kind, std::string detail, const std::string& description)
      : std::runtime_error(description), kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

class Detector {
public:
  virtual ~Detector() = default;
  virtual const std::string& id() const noexcept = 0;
  // May throw (DetectorError or another error of the detector); `stop` asks it to finish early.
  virtual std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                              const EngineConfiguration& configuration,
                                              std::stop_token stop = {}) const = 0;
};

using DetectorPtr = std::shared_ptr<const Detector>;

}  // namespace calverin::detect
