#include <calverin/detect/TextModel/TextModelDetector.h>

#include <algorithm>

#include <calverin/detect/Detectors/LegalReferences.h>
#include <calverin/detect/TextModel/CapitalsSecondLook.h>
#include <calverin/platform/Text.h>

namespace calverin::detect {

namespace {

// The grapheme range of a UTF-16 range, when both ends fall on character boundaries.
std::optional<CharRange> characterRange(const platform::text::GraphemeIndex& index, TextRange range) {
  if (range.lower < 0 || range.upper < range.lower) return std::nullopt;
  if (!index.isBoundary(range.lower) || !index.isBoundary(range.upper)) return std::nullopt;
  const auto start = index.graphemeIndex(range.lower);
  const auto end = index.graphemeIndex(range.upper);
  if (!start || !end) return std::nullopt;
  return CharRange{static_cast<int32_t>(*start), static_cast<int32_t>(*end)};
}

DetectionResult unreadFinding(const Rect& bounds) {
  return DetectionResult(DetectionResult::freshID(), PIICategory::unreadText, bounds, 0.5f, std::nullopt,
                         TextModel::unreadDetectorID, std::nullopt);
}

}  // namespace

TextModelDetector::TextModelDetector(std::shared_ptr<const TextModel> model) : model_(std::move(model)) {}

std::optional<PIICategory> TextModelDetector::category(GLiNER::Label label) noexcept {
  switch (label) {
    case GLiNER::Label::person: return PIICategory::personalName;
    case GLiNER::Label::organization: return PIICategory::organisationName;
    case GLiNER::Label::location: return PIICategory::locationName;
    case GLiNER::Label::address: return PIICategory::postalAddress;
    case GLiNER::Label::reference: return PIICategory::idNumber;
    case GLiNER::Label::date: return PIICategory::dateTimestamp;
    case GLiNER::Label::occupation:
    case GLiNER::Label::money: return std::nullopt;
  }
  return std::nullopt;
}

std::vector<DetectionResult> TextModelDetector::detect(const PageImage&, const OCRResult* ocrResult,
                                                       const EngineConfiguration& configuration, std::stop_token) const {
  std::vector<DetectionResult> out;
  if (!ocrResult || !model_) return out;
  if (!configuration.enabledTiers.contains(DetectionTier::fuzzy)) return out;
  const auto& record = model_->record();
  std::vector<GLiNER::Label> reported = record.active ? *record.active
                                                      : std::vector<GLiNER::Label>(GLiNER::fourLabels.begin(), GLiNER::fourLabels.end());
  const std::string& text = ocrResult->normalisedText;
  const icu::UnicodeString text16 = platform::text::toUtf16(text);
  const platform::text::GraphemeIndex characters(text16);
  const auto legal = LegalReferences::ranges(text16);

  Reading reading = model_->network().read(text);
  for (const auto& range : reading.unread) {
    std::optional<Rect> box;
    if (const auto r = characterRange(characters, range)) box = ocrResult->boundingBox(*r, text, ocrResult->textBlocks);
    out.push_back(unreadFinding(box.value_or(TextModel::unplacedBounds)));
  }
  if (configuration.capitalsSecondLook)
    reading.entities = CapitalsSecondLook::read(text, reading.entities, model_->network());

  std::vector<DetectionResult> entities;
  for (const auto& e : reading.entities) {
    if (std::find(reported.begin(), reported.end(), e.label) == reported.end()) continue;
    const auto cat = category(e.label);
    if (!cat) continue;
    const auto r = characterRange(characters, e.range);
    std::optional<Rect> box;
    if (r) {
      if (e.label == GLiNER::Label::reference) {
        const bool insideLegal = std::any_of(legal.begin(), legal.end(), [&](const Utf16Range& l) {
          return e.range.overlaps(TextRange{l.location, l.end()});
        });
        if (insideLegal) continue;  // legal references have a detector of their own
      }
      box = ocrResult->boundingBox(*r, text, ocrResult->textBlocks);
    }
    if (!box) {
      // Text the model marked but that cannot be placed is not dropped: the reviewer is told
      // that something on this page went unredacted, as for unread words.
      out.push_back(unreadFinding(TextModel::unplacedBounds));
      continue;
    }
    std::string matched;
    text16.tempSubStringBetween(e.range.lower, e.range.upper).toUTF8String(matched);
    entities.emplace_back(DetectionResult::freshID(), *cat, *box, e.score, std::move(matched),
                          record.id + "." + std::string(rawValue(*cat)), DetectionTier::fuzzy);
  }
  for (auto& e : entities) out.push_back(std::move(e));
  return out;
}

}  // namespace calverin::detect
