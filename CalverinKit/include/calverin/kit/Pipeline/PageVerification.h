#pragma once
// The re-recognition check a production runs on every page raster, before and after writing, with
// the three thresholds that also decide which read words stay out of the searchable text.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Audit/ApprovedRegion.h>
#include <calverin/kit/Audit/RedactionReport.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/platform/Image.h>

namespace calverin::platform {
class TextRecognizer;
}

namespace calverin::kit {

struct PageVerification {
  struct Word {
    std::string text;
    detect::Rect bounds;
  };
  using Recognise = std::function<std::vector<Word>(const platform::Image&, const std::vector<std::string>&)>;

  double overlapRatioThreshold = 0.35;
  double regionDilation = 0.2;
  double maximumDilation = 0.004;
  int retries = 2;
  RecognitionScheduler* scheduler = nullptr;  // the shared one when absent
  Recognise recognise;                        // Tesseract when absent

  // Reads the raster inside a scheduler slot and judges the regions; never throws: a recognition
  // that keeps failing gives a notRun record naming the error.
  VerificationRecord verify(const platform::Image& raster, const std::vector<ApprovedRegion>& regions,
                            const std::vector<std::string>& recognitionLanguages) const noexcept;

  // Pure: a region fails when a readable word lies inside its box grown by
  // min(maximumDilation, dilation × height) and the words inside do not read its expected label.
  static VerificationOutcome evaluate(const std::vector<Word>& words, const std::vector<ApprovedRegion>& regions,
                                      double overlapRatioThreshold, double dilation, double maximumDilation);

  // Words of a raster in unit coordinates, split at spaces inside the recognised lines.
  static std::vector<Word> tesseractWords(const platform::TextRecognizer& recognizer, const platform::Image& raster,
                                          const std::vector<std::string>& languages);
};

}  // namespace calverin::kit
