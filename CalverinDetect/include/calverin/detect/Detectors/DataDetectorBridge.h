#pragma once
// Dates, phone numbers and postal addresses in a page's text, placed on the page.
// Phones come from libphonenumber; dates from our own grammar (numeric, ISO and month names in
// the supported languages); addresses from our own heuristic: a street line (street words with a
// house number) with the postcode and locality that follow it on the same or the next line, in the
// postcode forms of NL, BE, DE, AT, CH, FR, ES, IT, PT, GB, IE, US and CA. Its coverage is lower
// than a full address parser's: an address without a recognised street word is not found, and a
// locality without one of those postcode forms is left out.
#include <calverin/detect/Normalization/RegularExpression.h>
#include <calverin/detect/Models/Detector.h>

#include <memory>
#include <string>
#include <vector>

namespace calverin::detect {

// What a data detector found: its kind and UTF-16 range in the searched text.
struct DataMatch {
  enum class Kind { date, phoneNumber, postalAddress };
  Kind kind;
  Utf16Range range;
};

class DataDetector {
public:
  struct Types {
    bool dates = false;
    bool phoneNumbers = false;
    bool addresses = false;
  };
  virtual ~DataDetector() = default;
  // Matches in text order. `regions` are the region codes phone numbers without a country code
  // are read in.
  virtual std::vector<DataMatch> matches(const icu::UnicodeString& text, Types types,
                                         const std::vector<std::string>& regions) const = 0;
};

// The built-in detector described above.
std::shared_ptr<const DataDetector> textDataDetector();

class DataDetectorBridge final : public Detector {
public:
  explicit DataDetectorBridge(std::string id = "DataDetectorBridge",
                              std::shared_ptr<const DataDetector> detector = textDataDetector())
      : id_(std::move(id)), detector_(std::move(detector)) {}

  const std::string& id() const noexcept override { return id_; }
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  struct ClosedGaps {
    icu::UnicodeString text;
    std::vector<int32_t> offsets;  // for each unit of `text`, its offset in the input
  };
  static ClosedGaps closingDateGaps(const icu::UnicodeString& text);

private:
  std::string id_;
  std::shared_ptr<const DataDetector> detector_;
};

}  // namespace calverin::detect
