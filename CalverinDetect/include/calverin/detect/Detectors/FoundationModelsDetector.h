#pragma once
// The optional pass that asks the system's on-device language model to list the personal data
// of a page and places each listed value back on the page. This platform has no such model:
// the default session reports itself unavailable, so the pass gives nothing.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <calverin/detect/Models/Detector.h>

namespace calverin::detect {

enum class FoundationModelsPIIKind {
  personalName,
  postalAddress,
  emailAddress,
  phoneNumber,
  governmentId,
  dateOfBirth,
  bankDetails,
  organisationName,
  locationName
};
std::string_view rawValue(FoundationModelsPIIKind kind) noexcept;
std::optional<FoundationModelsPIIKind> foundationModelsKindFromRaw(std::string_view raw) noexcept;

struct FoundationModelsPIIEntity {
  std::string surface;
  FoundationModelsPIIKind kind;
};

struct PIIExtractionOutput {
  std::vector<FoundationModelsPIIEntity> entities;
  // Decodes the generated content ({"entities":[{"surface":..,"kind":..}]}); throws
  // std::runtime_error naming the unexpected kind string and the type.
  static PIIExtractionOutput fromGeneratedContent(const std::string& json);
  // The generation schema the model is given (names, descriptions, guides).
  static std::string generationSchema();
};

// One model session: asked once, then dropped.
class LanguageModelSession {
public:
  virtual ~LanguageModelSession() = default;
  // The model's answer as generated content; throws on any failure.
  virtual std::string respond(const std::string& instructions, const std::string& prompt,
                              const std::string& schema) = 0;
};

class SystemLanguageModel {
public:
  virtual ~SystemLanguageModel() = default;
  virtual bool isAvailable() const = 0;
  virtual std::unique_ptr<LanguageModelSession> makeSession() const = 0;
  // The platform's model: always unavailable here.
  static std::shared_ptr<const SystemLanguageModel> platformDefault();
};

class FoundationModelsDetector final : public Detector {
public:
  explicit FoundationModelsDetector(
      std::string id = "FoundationModelsDetector",
      std::shared_ptr<const SystemLanguageModel> model = SystemLanguageModel::platformDefault());

  const std::string& id() const noexcept override { return id_; }
  // Never throws.
  std::vector<DetectionResult> detect(const PageImage& image, const OCRResult* ocrResult,
                                      const EngineConfiguration& configuration,
                                      std::stop_token stop = {}) const override;

  static std::optional<std::string> prompt(const OCRResult& ocr);
  static const std::string& instructions();
  static PIICategory category(FoundationModelsPIIKind kind) noexcept;

private:
  std::string id_;
  std::shared_ptr<const SystemLanguageModel> model_;
};

}  // namespace calverin::detect
