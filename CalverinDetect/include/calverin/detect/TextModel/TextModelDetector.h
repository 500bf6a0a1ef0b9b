#pragma once
// Turns the installed entity model into page findings: unread words first, then the entities of
// the reported labels placed on the page.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <unicode/unistr.h>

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
  // The same, with the values the pattern detectors already found on the page hidden from the
  // model: account numbers and the like are shapes it was not trained on, and beside them it
  // reads the name in front as the start of an address ("Payment to Sophie | Smit, account ...").
  std::vector<DetectionResult> detect(const OCRResult& ocr, const EngineConfiguration& configuration,
                                      const std::vector<DetectionResult>& known) const;
  // The text with every occurrence of a known value of a category the model does not report
  // itself written over with a neutral mark, unit for unit, so ranges in it are ranges in the text.
  // A value found in another reading of a line stands in the page text with a few characters
  // read differently; those places are masked too.
  static std::string masked(const std::string& text, const std::vector<DetectionResult>& known);
  // UTF-16 ranges of `value` in `text` with the same spacing and at most one character in six
  // different (case aside), at word edges; values under eight characters give none.
  static std::vector<std::pair<int32_t, int32_t>> nearOccurrences(const icu::UnicodeString& text,
                                                                  const icu::UnicodeString& value);

  static std::optional<PIICategory> category(GLiNER::Label label) noexcept;

private:
  std::shared_ptr<const TextModel> model_;
  std::string id_ = "TextModelDetector";
};

}  // namespace calverin::detect
