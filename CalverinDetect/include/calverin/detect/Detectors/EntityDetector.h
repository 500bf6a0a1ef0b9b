#pragma once
// Names of people, places and organisations (through the name tagger), dates of birth (date
// shapes next to a birth keyword) and handwritten signatures (weakly read wide blocks).
#include <memory>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include <calverin/detect/Detectors/NameTagger.h>
#include <calverin/detect/Normalization/RegularExpression.h>
#include <calverin/detect/Models/Detector.h>

namespace calverin::detect {

class EntityDetector final : public Detector {
public:
  explicit EntityDetector(std::shared_ptr<const NameTagger> tagger = nullptr, std::string id = "EntityDetector");

  const std::string& id() const noexcept override { return id_; }
  // Names, then dates of birth, then signatures; nothing when the fuzzy tier is off.
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  std::vector<DetectionResult> detectNamedEntities(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectDatesOfBirth(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectHandwrittenSignatures(const OCRResult& ocr) const;

  // True when the text's letter runs, lower-cased, are all in the set (and there is one).
  static bool allComponentsIn(const std::string& text, const std::vector<std::string>& words);
  static const std::vector<std::string>& calendarTokens();
  static const std::vector<std::string>& uiStopTokens();
  // The dates (of `dates`, ranges in `text`) that a birth keyword speaks of: the first date after
  // the keyword when nothing but a colon, a few words or one line break stands between and no
  // other label comes first, or the date just before it ("1980-04-17 (born)"), and dates listed
  // after such a date.
  static std::vector<Utf16Range> datesWithBirthCue(const icu::UnicodeString& text, const std::vector<Utf16Range>& dates,
                                                   const std::vector<std::string>& keywords);

private:
  std::shared_ptr<const NameTagger> tagger_;
  std::string id_;
};

}  // namespace calverin::detect
