/*
 * Turns the OCR text of a page into detection results, in separate steps by kind of value. The
 * steps are const and hand findings on as arguments, not through members, so cards have to be
 * found before expiries and long numbers are looked for. The shared matchers take the pattern as a
 * string; findMatches also takes a label list that may be null and a validator that is empty by
 * default, and calling an empty std::function throws.
 */
#pragma once
// The deterministic detector for personal data with a fixed written form: cards and bank
// accounts, e-mail, phone and network addresses, government identifiers, plates, generic
// identification numbers, amounts, long numbers and postcodes. Reads text only.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <unicode/unistr.h>

#include <calverin/detect/Detectors/ContextKeywords.h>
#include <calverin/detect/Models/Detector.h>

namespace calverin::detect {

class StructuredPIIDetector final : public Detector {
public:
  using Validator = std::function<bool(const icu::UnicodeString&)>;

  explicit StructuredPIIDetector(std::string id = "StructuredPIIDetector") : id_(std::move(id)) {}
  const std::string& id() const noexcept override { return id_; }

  // The OCR result comes as a pointer here but as a reference in the steps, so null has to be
  // ruled out before a step is called.
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  // The shared matcher: block scan with labels, word-end bounds and assumed readings.
  std::vector<DetectionResult> findMatches(const std::string& pattern, uint32_t options, const OCRResult& ocr,
                                           PIICategory category, float confidence,
                                           const std::vector<std::string>* requireLabel, bool boundsToWordEnd,
                                           bool acceptsAssumedReadings, bool everyGroup,
                                           const Validator& validate = nullptr) const;
  std::vector<DetectionResult> findMatchesWithContext(const std::string& pattern, const OCRResult& ocr,
                                                      PIICategory category, ContextKeywords::Category context,
                                                      int contextRadius) const;
  // Joined text can hold a value that is split over several blocks, which a scan of one block at a
  // time cannot match.
  std::vector<DetectionResult> findMatchesInConcatenatedText(const std::string& pattern, const OCRResult& ocr,
                                                             PIICategory category,
                                                             const std::set<std::string>& excluding) const;
  // The groups hold TextBlock objects of their own, so they stay usable after the input vector is
  // gone.
  static std::vector<std::vector<TextBlock>> buildSameLineGroups(const std::vector<TextBlock>& blocks);
  // UTF-16 range end moved to the end of its word (next whitespace or the end of the text).
  static int32_t throughWordEnd(int32_t end, const icu::UnicodeString& text);

  // Steps.
  std::vector<DetectionResult> detectCreditCards(const OCRResult& ocr) const;
  // `cards` are the findings of detectCreditCards for the same page.
  std::vector<DetectionResult> detectCardExpiries(const OCRResult& ocr,
                                                  const std::vector<DetectionResult>& cards) const;
  std::vector<DetectionResult> detectIBANs(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectEmails(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectPhoneNumbers(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectIPAddresses(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectMACAddresses(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectGovernmentIDs(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectIdentificationNumbers(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectLicencePlates(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectCurrencyAmounts(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectLongNumericIDs(const OCRResult& ocr,
                                                    const std::vector<DetectionResult>& cards) const;
  std::vector<DetectionResult> detectPostcodes(const OCRResult& ocr) const;

  // Validators.
  static bool isCardGrouping(const icu::UnicodeString& text);
  // Takes a std::string, unlike the validators around it, so a matched UnicodeString has to be
  // converted first.
  static bool isIssued(const std::string& digits);
  // Luhn sum: from the right every second digit is doubled, less 9 when above 9, and the total
  // must divide by 10. 4111 1111 1111 1111 gives 8 + 14 + 8 = 30 and passes.
  static bool luhnCheck(const icu::UnicodeString& text);
  static bool isCardNumber(const icu::UnicodeString& text);
  // With its letters written as two digits each, an IBAN is too long for a 64-bit integer, so the
  // remainder by 97, which must be 1, has to be built up piece by piece.
  static bool ibanCheck(const icu::UnicodeString& text);

  // Has the type findMatches expects for `requireLabel`, so its address can be passed without a
  // copy.
  static const std::vector<std::string>& phoneLabels();
  static const std::vector<std::string>& postcodeLabels();

private:
  std::string id_;
};

}  // namespace calverin::detect
