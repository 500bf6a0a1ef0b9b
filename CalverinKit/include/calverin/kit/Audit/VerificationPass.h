#pragma once
// Re-reads a page raster and checks that no readable word lies inside the regions approved for
// redaction (a pseudonymised region may read exactly its placeholder).
#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <calverin/detect/Models/Rect.h>
#include <calverin/kit/Audit/ApprovedRegion.h>
#include <calverin/kit/Audit/VerificationRecord.h>
#include <calverin/platform/Image.h>

namespace calverin::platform {
class TextRecognizer;
}

namespace calverin::kit {

class RecognitionScheduler;

class VerificationPass {
public:
  // One recognised word: unit coordinates, origin top left.
  struct Recognised {
    std::string text;
    detect::Rect bounds;
    friend bool operator==(const Recognised&, const Recognised&) = default;
  };

  // Every caller passes retries 2, overlap 0.35, dilation 0.2 and at most 0.004. `recognizer`
  // defaults to the process's Tesseract recogniser.
  explicit VerificationPass(RecognitionScheduler& scheduler, int retries = 2, double overlapRatioThreshold = 0.35,
                            double regionDilation = 0.2, double maximumDilation = 0.004,
                            std::shared_ptr<const platform::TextRecognizer> recognizer = nullptr);

  double overlapRatioThreshold;
  double regionDilation;
  double maximumDilation;
  int retries;
  // How the pass waits between attempts; a steady-clock sleep unless replaced.
  std::function<void(std::chrono::milliseconds)> sleep;

  // Never throws: a recognition that keeps failing gives a notRun record naming the error's type.
  // Blocks the calling thread; the recognition itself runs in a slot of the scheduler.
  VerificationRecord verify(const platform::Image& raster, std::span<const ApprovedRegion> regions,
                            std::vector<std::string> recognitionLanguages) const;

  // Throws the recogniser's error.
  std::vector<Recognised> recognise(const platform::Image& raster, const std::vector<std::string>& languages) const;

  // Cuts words at solid fills under snapped regions, then evaluates them.
  VerificationOutcome prepare(std::vector<Recognised> words, std::span<const ApprovedRegion> regions,
                              const platform::Image& raster) const;

  static VerificationOutcome evaluate(std::span<const Recognised> words, std::span<const ApprovedRegion> regions,
                                      double overlapRatioThreshold, double dilation, double maximumDilation);
  static bool readsExpectedLabel(std::vector<Recognised> inside, const ApprovedRegion& region);
  // Normalised, letters and numbers only, look-alikes folded, lower case.
  static std::string matchKey(std::string_view text);
  // By top edge, then left edge; stable.
  static void sortInReadingOrder(std::vector<Recognised>& words);

private:
  RecognitionScheduler* scheduler_;
  std::shared_ptr<const platform::TextRecognizer> recognizer_;
};

}  // namespace calverin::kit
