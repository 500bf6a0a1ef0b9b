/*
 * Asks a language model for the personal data in a page's OCR text and turns the reply into
 * findings with a place on the page. detect() checks the tier, text length and model, sends the
 * instructions, prompt and JSON schema to a new session, then parses the reply strictly. Each
 * entity must then pass the length, category and tier filters and have a box in the OCR result. An
 * exception anywhere on this path empties the page's result, and the platform default model
 * reports itself unavailable, so with it nothing is found.
 */
#include <calverin/detect/Detectors/FoundationModelsDetector.h>

#include <array>
#include <stdexcept>

#include <nlohmann/json.hpp>
#include <unicode/uchar.h>

#include <calverin/platform/Text.h>

namespace calverin::detect {

namespace {

// The position of each name must equal the numeric value of its FoundationModelsPIIKind, because
// both conversions below cast between index and enum. The same array fills the schema's enum, so
// the names offered to the model and those the parser accepts cannot drift apart.
constexpr std::array<std::string_view, 9> kKinds{"personalName", "postalAddress",    "emailAddress",
                                                 "phoneNumber",  "governmentId",     "dateOfBirth",
                                                 "bankDetails",  "organisationName", "locationName"};

class UnavailableModel final : public SystemLanguageModel {
public:
  bool isAvailable() const override { return false; }
  std::unique_ptr<LanguageModelSession> makeSession() const override { return nullptr; }
};

bool isSpaceOrNewline(UChar32 c) { return u_isUWhiteSpace(c) || c == 0x85 || c == 0x2028 || c == 0x2029; }

// Walks by code point, so a surrogate pair is never split. For " Anna\n" start moves to 1 and end
// to 5, leaving "Anna"; text of nothing but spaces gives an empty string.
std::string trimmed(const std::string& s) {
  const icu::UnicodeString u = platform::text::toUtf16(s);
  int32_t start = 0, end = u.length();
  while (start < end && isSpaceOrNewline(u.char32At(start))) start += U16_LENGTH(u.char32At(start));
  while (end > start) {
    const int32_t before = u.moveIndex32(end, -1);
    if (!isSpaceOrNewline(u.char32At(before))) break;
    end = before;
  }
  return platform::text::toUtf8(u.tempSubStringBetween(start, end));
}

}  // namespace

std::string_view rawValue(FoundationModelsPIIKind kind) noexcept { return kKinds[static_cast<size_t>(kind)]; }

// The match is exact and case-sensitive: "phoneNumber" is found, "PhoneNumber" gives nullopt.
std::optional<FoundationModelsPIIKind> foundationModelsKindFromRaw(std::string_view raw) noexcept {
  for (size_t i = 0; i < kKinds.size(); ++i)
    if (kKinds[i] == raw) return static_cast<FoundationModelsPIIKind>(i);
  return std::nullopt;
}

PIIExtractionOutput PIIExtractionOutput::fromGeneratedContent(const std::string& text) {
  const auto j = nlohmann::json::parse(text);  // throws on malformed content
  PIIExtractionOutput out;
  for (const auto& e : j.at("entities")) {
    const std::string kind = e.at("kind").get<std::string>();
    const auto k = foundationModelsKindFromRaw(kind);
    // One unknown kind rejects the whole reply, including the valid entities before it.
    if (!k) throw std::runtime_error("Unexpected value \"" + kind + "\" for FoundationModelsPIIKind");
    out.entities.push_back({e.at("surface").get<std::string>(), *k});
  }
  return out;
}

std::string PIIExtractionOutput::generationSchema() {
  // ordered_json keeps keys in the order written here, where plain json would sort them.
  nlohmann::ordered_json kind{{"type", "string"}, {"enum", kKinds}};
  nlohmann::ordered_json entity{
      {"type", "object"},
      {"properties",
       {{"surface",
         {{"type", "string"},
          {"description",
           "The exact substring from the input text that contains PII. Copy verbatim \u2014 do not paraphrase, "
           "expand, or correct the text."}}},
        {"kind", {{"description", "The type of PII this entity represents."}, {"anyOf", kind}}}}},
      {"required", {"surface", "kind"}}};
  // The limit of 25 is only stated to the model; fromGeneratedContent() does not count the
  // entities.
  nlohmann::ordered_json schema{
      {"type", "object"},
      {"properties",
       {{"entities",
         {{"type", "array"},
          {"description", "All PII entities found in the text. Return an empty array when no PII is clearly present."},
          {"items", entity},
          {"minItems", 0},
          {"maxItems", 25}}}}},
      {"required", {"entities"}}};
  return schema.dump();
}

std::shared_ptr<const SystemLanguageModel> SystemLanguageModel::platformDefault() {
  static const auto model = std::make_shared<const UnavailableModel>();
  return model;
}

FoundationModelsDetector::FoundationModelsDetector(std::string id, std::shared_ptr<const SystemLanguageModel> model)
    : id_(std::move(id)), model_(std::move(model)) {}

const std::string& FoundationModelsDetector::instructions() {
  static const std::string text =
      "You are a privacy-focused PII detection assistant analysing OCR-extracted text from screenshots.\n"
      "\n"
      "RULES:\n"
      "- Extract only PII values that are explicitly present in the input text.\n"
      "- Never extract field labels (e.g. \"Name:\", \"Phone:\") \u2014 only the value that follows.\n"
      "- Never extract variable names or placeholder strings in code.\n"
      "- Never invent, expand, or paraphrase content not literally in the text.\n"
      "- When uncertain whether text is PII, do not include it.";
  return text;
}

// Several kinds land in a category of another name: bankDetails becomes sortCode, so disabling
// sortCode also drops bank details.
PIICategory FoundationModelsDetector::category(FoundationModelsPIIKind kind) noexcept {
  switch (kind) {
    case FoundationModelsPIIKind::personalName:
      return PIICategory::personalName;
    case FoundationModelsPIIKind::postalAddress:
      return PIICategory::postalAddress;
    case FoundationModelsPIIKind::emailAddress:
      return PIICategory::emailAddress;
    case FoundationModelsPIIKind::phoneNumber:
      return PIICategory::phoneNumber;
    case FoundationModelsPIIKind::governmentId:
      return PIICategory::idNumber;
    case FoundationModelsPIIKind::dateOfBirth:
      return PIICategory::dateOfBirth;
    case FoundationModelsPIIKind::bankDetails:
      return PIICategory::sortCode;
    case FoundationModelsPIIKind::organisationName:
      return PIICategory::organisationName;
    case FoundationModelsPIIKind::locationName:
      return PIICategory::locationName;
  }
  return PIICategory::personalName;
}

// Length is counted in graphemes, not bytes: 19 give no prompt, 20 do.
std::optional<std::string> FoundationModelsDetector::prompt(const OCRResult& ocr) {
  const std::string& text = ocr.correctedFullText.empty() ? ocr.fullText : ocr.correctedFullText;
  if (platform::text::graphemeCount(text) < 20) return std::nullopt;
  return "Find all PII in this OCR-extracted text:\n\n" + text;
}

std::vector<DetectionResult> FoundationModelsDetector::detect(const PageImage&, const OCRResult* ocrResult,
                                                              const EngineConfiguration& configuration,
                                                              std::stop_token) const {
  std::vector<DetectionResult> out;
  try {
    if (!ocrResult || !configuration.enabledTiers.contains(DetectionTier::fuzzy)) return out;
    const auto text = prompt(*ocrResult);
    if (!text || !model_ || !model_->isAvailable()) return out;
    PIIExtractionOutput answer;
    {
      // The session lives only in this block, so it is released before the entities are filtered.
      auto session = model_->makeSession();
      if (!session) return out;
      answer = PIIExtractionOutput::fromGeneratedContent(
          session->respond(instructions(), *text, PIIExtractionOutput::generationSchema()));
    }
    for (const auto& e : answer.entities) {
      const std::string value = trimmed(e.surface);
      if (platform::text::graphemeCount(value) < 2) continue;
      const PIICategory cat = category(e.kind);
      if (configuration.disabledCategories.contains(cat)) continue;
      // The earlier test was for the fuzzy tier as a whole; this one is for the tier of the
      // entity's own category, so a page can be processed and still lose single entities.
      if (configuration.enabledTiers.empty() || !configuration.enabledTiers.contains(tier(cat))) continue;
      // A finding needs a place on the page, so a value without a box is skipped.
      const auto box = ocrResult->boundingBox(value);
      if (!box) continue;
      out.emplace_back(DetectionResult::freshID(), cat, *box, 0.82f, value, id_ + "." + std::string(rawValue(cat)),
                       std::nullopt);
    }
  } catch (...) {
    // Findings added before a later entity threw are dropped too, so a page never returns a
    // partial list after a failure.
    out.clear();  // best effort: a failed generation gives nothing for the page
  }
  return out;
}

}  // namespace calverin::detect
