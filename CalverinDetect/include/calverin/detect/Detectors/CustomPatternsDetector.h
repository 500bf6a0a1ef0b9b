#pragma once
// Users' own patterns, run under limits: a length cap, a screen for nested quantifiers, a time
// budget per pattern and page, and a total budget per page so many patterns cannot multiply it.
#include <calverin/detect/Normalization/RegularExpression.h>
#include <calverin/detect/Models/Detector.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace calverin::detect {

class CustomPatternsDetector final : public Detector {
public:
  static constexpr size_t maximumPatternLength = 500;
  static constexpr std::chrono::milliseconds patternBudget{3000};
  static constexpr std::chrono::milliseconds pageBudget{10000};

  explicit CustomPatternsDetector(std::string id = "CustomPatternsDetector") : id_(std::move(id)) {}

  const std::string& id() const noexcept override { return id_; }
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  // Match ranges (UTF-16) of `pattern` in `text`, or nothing when the budget ran out.
  static std::optional<std::vector<Utf16Range>> matches(const icu::RegexPattern& pattern,
                                                        const icu::UnicodeString& text,
                                                        std::chrono::steady_clock::duration budget);
  // Whether a pattern source has the nested-quantifier shape the detector refuses.
  static bool hasNestedQuantifier(const std::string& source);
  // "Case No. (internal)" -> "case_no_internal".
  static std::string slug(const std::string& label);

private:
  std::string id_;
};

}  // namespace calverin::detect
