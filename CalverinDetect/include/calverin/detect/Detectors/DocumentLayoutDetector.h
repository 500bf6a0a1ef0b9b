#pragma once
// Values printed next to a form label ("Name: …", a date right of "Date of birth", address lines
// under "Address"), found by the label in twenty-odd languages, whatever the value looks like.
#include <calverin/detect/Models/Detector.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calverin::detect {

class DocumentLayoutDetector final : public Detector {
public:
  struct LabelMapping {
    const std::vector<std::string>* labels;
    PIICategory category;
    DetectionTier tier;
    float confidence() const { return tier == DetectionTier::deterministic ? 0.9f : 0.78f; }
  };
  // A range of UTF-16 units within one text.
  struct Range {
    int32_t start = 0;
    int32_t end = 0;
  };

  explicit DocumentLayoutDetector(std::string id = "DocumentLayoutDetector") : id_(std::move(id)) {}

  const std::string& id() const noexcept override { return id_; }
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  // The nine mappings in scan order; the table-field detector uses them as column headers.
  static const std::vector<LabelMapping>& labelMappings();

  static std::optional<std::pair<std::string, Range>> inlineField(const icu::UnicodeString& text);
  static std::optional<LabelMapping> mapping(const std::string& label, const EngineConfiguration& configuration,
                                             bool allowSuffix);
  static bool acceptsValue(const icu::UnicodeString& value, PIICategory category);
  static Range nameOnly(Range range, const icu::UnicodeString& text);
  static std::optional<Range> translate(Range range, const icu::UnicodeString& from, const icu::UnicodeString& to);
  static std::optional<size_t> adjacentValueBlock(size_t labelIndex, const std::vector<TextBlock>& blocks);
  // Whether a text names a kind of value rather than holding one: a form label of any mapping
  // (with or without its colon), or words that are all labels of values ("E-mail", "Handy", "Bank").
  static bool isLabelText(const icu::UnicodeString& text);

private:
  std::string id_;
};

}  // namespace calverin::detect
