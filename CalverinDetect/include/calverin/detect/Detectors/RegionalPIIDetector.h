#pragma once
// Runs every pattern of every regional pack over a page's blocks and decides, per match,
// whether it is labelled, whether its country is plausible here, and how sure it is.
#include <unicode/unistr.h>

#include <calverin/detect/Models/Detector.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace calverin::detect {

class RegionalPIIDetector final : public Detector {
public:
  struct Claim {
    DetectionResult result;
    std::set<std::string> regions;
    bool labelled = false;
  };

  // Where the user is: the locale's region and preferred languages. Absent values are read
  // from the process environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
  struct UserLocale {
    std::optional<std::string> region;
    std::optional<std::vector<std::string>> preferredLanguages;
  };

  RegionalPIIDetector() = default;
  explicit RegionalPIIDetector(UserLocale locale) : locale_(std::move(locale)) {}

  const std::string& id() const noexcept override;
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  static std::set<std::string> documentRegions(const OCRResult& ocrResult);
  static std::vector<DetectionResult> preferringDocumentRegions(const std::vector<Claim>& claims,
                                                                const std::set<std::string>& documentRegions);
  // Whether one of `labels` (lower case) closes the text before `valueStart` on its line, followed
  // only by a colon, a number sign or a word for "number" ("NHS number:", "NIR :", "TFN #").
  static bool namedRightBefore(const icu::UnicodeString& text, int32_t valueStart,
                               const std::vector<std::string>& labels);
  // General identity-document labels that count for every pattern.
  static const std::vector<std::string>& anchorLabels();
  // The text a pattern with normalizeInput searches: script-mapped, one character per character.
  static std::string searchText(const std::string& normalisedText);

  // The user's preferred languages and locale region as the environment states them.
  static std::vector<std::string> environmentPreferredLanguages();
  static std::string environmentRegion();

private:
  UserLocale locale_;
};

}  // namespace calverin::detect
