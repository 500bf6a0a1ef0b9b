#pragma once
// Credentials on a page: keys and tokens of the formats in "secrets-patterns.json",
// high-entropy values assigned to keys, and credentials in authorisation headers.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <calverin/detect/Normalization/RegularExpression.h>
#include <calverin/detect/Models/Detector.h>

namespace calverin::detect {

class SecretPatternList {
public:
  struct Entry {
    std::string category;  // raw value of a category
    std::string pattern;
    bool requiresContext = false;
    std::vector<std::string> contextKeywords;
    int tier = 0;
    RegexPtr regex;  // compiled case-insensitively with ASCII boundaries
  };

  static constexpr std::string_view fileName = "secrets-patterns.json";
  static constexpr std::size_t maximumFileSize = 4 * 1024 * 1024;

  // Decodes and compiles a list; throws DetectorError::invalidPatternJSON.
  static SecretPatternList parse(std::string_view json);
  // Reads a list file; throws DetectorError::patternFileNotFound or invalidPatternJSON.
  static SecretPatternList load(const std::filesystem::path& file);
  // The process-wide outcome, read once from the installed resources folder.
  static const std::variant<std::shared_ptr<const SecretPatternList>, DetectorError>& shared();
  // Where the installed list is looked for (see ResourceFolder).
  static std::optional<std::filesystem::path> installedFile();

  const std::string& version() const noexcept { return version_; }
  const std::vector<Entry>& entries() const noexcept { return entries_; }
  // Indices (in file order) of entries whose pattern does not compile; they are left out.
  const std::vector<std::size_t>& uncompiled() const noexcept { return uncompiled_; }

private:
  std::string version_;
  std::vector<Entry> entries_;
  std::vector<std::size_t> uncompiled_;
};

class SecretsDetector final : public Detector {
public:
  explicit SecretsDetector(std::string id = "SecretsDetector") : id_(std::move(id)) {}
  // A detector over a given list instead of the installed one (tests, tools).
  SecretsDetector(std::string id, std::shared_ptr<const SecretPatternList> list)
      : id_(std::move(id)), list_(std::move(list)) {}

  const std::string& id() const noexcept override { return id_; }
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  std::vector<DetectionResult> detectHighEntropySecrets(const OCRResult& ocr) const;
  std::vector<DetectionResult> detectAuthHeaders(const OCRResult& ocr) const;
  static double shannonEntropy(const icu::UnicodeString& value);
  static const std::string& authHeaderPattern();

private:
  const SecretPatternList& list() const;
  // `text16` is `text` in UTF-16, converted once for all patterns.
  std::vector<DetectionResult> findMatches(const SecretPatternList::Entry& entry, PIICategory category,
                                           const std::string& text, const icu::UnicodeString& text16,
                                           const OCRResult& ocr) const;
  std::vector<DetectionResult> alternativeMatches(const OCRResult& ocr, const EngineConfiguration& configuration) const;

  std::string id_;
  std::shared_ptr<const SecretPatternList> list_;
};

}  // namespace calverin::detect
