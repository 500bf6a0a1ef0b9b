#pragma once
// The saved set of settings under which a document is read, reviewed and written, its JSON form
// (read leniently, written exactly), and what is made from it: the engine configuration, the
// analyser, the production settings and output file names.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <calverin/detect/Models/AnalysisOptions.h>
#include <calverin/detect/Models/CustomPattern.h>
#include <calverin/detect/Models/DetectionTier.h>
#include <calverin/detect/Models/EngineConfiguration.h>
#include <calverin/detect/Models/PIICategory.h>
#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Records/RedactionReport.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Intake/PDFRasteriser.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Review/ReviewRules.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/kit/Writers/ProductionStamp.h>

namespace calverin::kit {

// A profile that cannot be read: a missing or mistyped "id" or "name", unreadable "customRules"
// or "reviewRules", or bytes that are no JSON object.
class ProfileReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct RedactionProfile {
  using Date = std::chrono::system_clock::time_point;

  std::string id = "standard";
  std::string name = "Standard";
  std::int64_t version = 1;
  std::set<detect::DetectionTier> enabledTiers{detect::DetectionTier::deterministic, detect::DetectionTier::fuzzy};
  std::set<detect::PIICategory> disabledCategories;
  std::optional<std::set<std::string>> activeRegionCodes;
  std::optional<std::vector<std::string>> recognitionLanguageOverride;
  std::optional<std::string> country;
  std::vector<detect::CustomPattern> customRules;
  float minimumOCRConfidence = 0.3f;
  double dpi = 300;
  PDFImageCompression compression = PDFImageCompression::lossless;
  std::string outputNaming = "{name}";
  std::optional<std::string> reasonCodeSetID;
  bool recordInputHash = false;
  bool pseudonymise = false;
  bool searchableOutput = false;
  std::optional<ProductionStamp> productionStamp;
  std::optional<double> boxWidthStep;
  bool allowUnattended = false;
  std::optional<std::string> acknowledgedUnattendedOn;
  ReviewRules reviewRules;

  // The standard profile: the member defaults above.
  static const RedactionProfile& standard();

  // --- JSON ---
  // Throws ProfileReadError.
  static RedactionProfile fromJSON(const nlohmann::json& json);
  static RedactionProfile fromText(std::string_view text);
  nlohmann::json toJSON() const;
  // Pretty-printed, keys sorted at every level, "/" not escaped, final newline.
  std::string jsonText() const;
  // Reads one profile from a file; throws the read error or ProfileReadError.
  static RedactionProfile contentsOf(const std::filesystem::path& file);
  // Replaces the file atomically: a failed save leaves the previous profile in place.
  void write(const std::filesystem::path& file) const;

  // --- What a profile makes ---
  detect::EngineConfiguration engineConfiguration() const;
  detect::AnalysisOptions analysisOptions() const;
  PDFRasteriser rasteriser() const;
  // A document analyser holding a new engine of its own, on the shared recognition scheduler.
  DocumentAnalyser makeAnalyser() const;
  // The production pipeline of an export; waits for the text model when the analyser reads the
  // fuzzy tier.
  DocumentPipeline makePipeline(const DocumentAnalyser& analyser, std::optional<bool> searchable,
                                std::optional<PDFImageCompression> compression, bool keepAllowedDigits,
                                const std::optional<std::string>& accessibleTitle) const;

  // The output's file name from `outputNaming`; always one name inside its folder.
  std::string outputFileName(std::string_view inputName, std::string_view extension, Date date,
                             const std::optional<std::string>& bates) const;

  bool isAccessRequest() const noexcept;
  bool allowsUnattendedUse() const noexcept { return allowUnattended && acknowledgedUnattendedOn.has_value(); }
  ProfileRecord record() const;

  friend bool operator==(const RedactionProfile&, const RedactionProfile&) = default;
};

// A caller-supplied text made into one file name: path separators, NUL and other control
// characters removed, leading dots and blanks dropped, at most `maximumBytes` UTF-8 bytes (cut at
// a character boundary). May be empty.
std::string fileNameComponent(std::string_view text, std::size_t maximumBytes = 200);

}  // namespace calverin::kit
