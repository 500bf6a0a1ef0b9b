#include "calverin/detect/Engine/MurkveilEngine.h"

#include <algorithm>
#include <set>

#include "Support/DetectLog.h"
#include "Detectors/LineBreaks.h"
#include "Normalization/TextSupport.h"
#include "calverin/detect/Detectors/CJKNameHeuristic.h"
#include "calverin/detect/Detectors/CustomPatternsDetector.h"
#include "calverin/detect/Detectors/DataDetectorBridge.h"
#include "calverin/detect/Detectors/DocumentLayoutDetector.h"
#include "calverin/detect/Detectors/FoundationModelsDetector.h"
#include "calverin/detect/Detectors/LegalReferenceDetector.h"
#include "calverin/detect/Detectors/LegalReferences.h"
#include "calverin/detect/Detectors/SecretsDetector.h"
#include "calverin/detect/Detectors/RegionalPIIDetector.h"
#include "calverin/detect/Detectors/StructuredPIIDetector.h"
#include "calverin/detect/Detectors/TableFieldDetector.h"
#include "calverin/detect/Detectors/ValuePropagator.h"
#include "calverin/detect/Engine/Deduplication.h"
#include "calverin/detect/TextModel/EntityModelStage.h"
#include "calverin/platform/Executor.h"

namespace calverin::detect {

namespace {

std::vector<DetectionResult> withoutDisabled(std::vector<DetectionResult> results, const EngineConfiguration& c) {
  std::erase_if(results, [&](const DetectionResult& r) { return c.disabledCategories.contains(r.category()); });
  return results;
}

bool subjectToLegalSuppression(PIICategory c) {
  return c == PIICategory::phoneNumber || c == PIICategory::idNumber || c == PIICategory::longNumericID ||
         nationalID(c).has_value();
}

bool samePlace(const Rect& finding, const Rect& occurrence) {
  auto inter = finding.standardized().intersection(occurrence.standardized());
  if (!inter) return false;
  const double area = finding.area();
  if (!(area > 0)) return true;
  return inter->width * inter->height / area >= 0.5;
}

// The legal references of the lines that hold a value of a finding the references could remove,
// with one line of context on either side (a reference may start or end on a neighbouring line).
// The rest of the page cannot change the outcome, so it is not searched.
std::vector<Utf16Range> referencesAroundSubjects(const icu::UnicodeString& page,
                                                 const std::vector<DetectionResult>& results) {
  std::vector<int32_t> lineStarts{0};
  for (int32_t i = 0; i < page.length(); ++i)
    if (page.charAt(i) == u'\n') lineStarts.push_back(i + 1);
  const int32_t lines = static_cast<int32_t>(lineStarts.size());
  auto lineOf = [&](int32_t offset) {
    return static_cast<int32_t>(std::upper_bound(lineStarts.begin(), lineStarts.end(), offset) - lineStarts.begin()) -
           1;
  };
  std::vector<bool> wanted(static_cast<size_t>(lines), false);
  std::set<std::string> values;
  for (const auto& r : results)
    if (subjectToLegalSuppression(r.category()) && r.matchedText() && !r.matchedText()->empty())
      values.insert(*r.matchedText());
  for (const auto& v : values) {
    const icu::UnicodeString value = text::u16(v);
    for (int32_t at = page.indexOf(value); at >= 0; at = page.indexOf(value, at + 1)) {
      const int32_t first = std::max(0, lineOf(at) - 1);
      const int32_t last = std::min(lines - 1, lineOf(at + value.length()) + 1);
      for (int32_t l = first; l <= last; ++l) wanted[static_cast<size_t>(l)] = true;
    }
  }
  std::vector<Utf16Range> out;
  for (int32_t l = 0; l < lines;) {
    if (!wanted[static_cast<size_t>(l)]) {
      ++l;
      continue;
    }
    int32_t end = l;
    while (end + 1 < lines && wanted[static_cast<size_t>(end + 1)]) ++end;
    const int32_t from = lineStarts[static_cast<size_t>(l)];
    const int32_t to = end + 1 < lines ? lineStarts[static_cast<size_t>(end + 1)] - 1 : page.length();
    for (auto r : LegalReferences::ranges(icu::UnicodeString(page, from, to - from))) {
      r.location += from;
      out.push_back(r);
    }
    l = end + 1;
  }
  return out;
}

}  // namespace

std::vector<DetectorPtr> MurkveilEngine::defaultTier1Detectors(const EngineConfiguration&) {
  // Run order of the tier-1 children; the run adds the legal-reference detector itself. The
  // user-pattern detector finds nothing when the configuration holds no patterns.
  return {std::make_shared<SecretsDetector>("SecretsDetector"),
          std::make_shared<StructuredPIIDetector>("StructuredPIIDetector"),
          std::make_shared<DataDetectorBridge>("DataDetectorBridge"),
          std::make_shared<DocumentLayoutDetector>("DocumentLayoutDetector"),
          std::make_shared<RegionalPIIDetector>(),
          std::make_shared<TableFieldDetector>("TableFieldDetector"),
          std::make_shared<CustomPatternsDetector>("CustomPatternsDetector")};
}

// The engine's own language-model stage reads names through the process's text model; without
// it the fuzzy tier would find nothing while records still named the model.
MurkveilEngine::MurkveilEngine(EngineConfiguration configuration)
    : MurkveilEngine(configuration, defaultTier1Detectors(configuration), std::make_shared<EntityModelStage>()) {}

MurkveilEngine::MurkveilEngine(EngineConfiguration configuration, std::vector<DetectorPtr> tier1Detectors,
                               std::shared_ptr<const LanguageModelStage> languageModels,
                               std::shared_ptr<const VisionDetector> vision,
                               std::shared_ptr<const SystemLanguageModel> systemModel)
    : configuration_(std::move(configuration)),
      tier1_(std::move(tier1Detectors)),
      languageModels_(std::move(languageModels)),
      systemModel_(systemModel ? std::move(systemModel) : SystemLanguageModel::platformDefault()),
      vision_(std::move(vision)) {}

OCRResult MurkveilEngine::textReading(const std::vector<std::string>& lines, bool recognised) {
  const size_t n = lines.size();
  std::vector<TextBlock> blocks;
  blocks.reserve(n);
  std::string joined;
  for (size_t i = 0; i < n; ++i) {
    const Rect bounds{0, static_cast<double>(i) / static_cast<double>(n), 1, 1.0 / static_cast<double>(n)};
    blocks.emplace_back(lines[i], lines[i], std::vector<std::string>{}, false, std::vector<std::string>{}, bounds,
                        1.0f);
    if (i > 0) joined.push_back('\n');
    joined += lines[i];
  }
  OCRResult reading(std::move(blocks), joined, joined, {}, "", nullptr, {}, 0);
  reading.recognised = recognised;
  return reading;
}

std::vector<DetectionResult> MurkveilEngine::analyzeText(const std::vector<std::string>& lines,
                                                         const AnalysisOptions& options, std::stop_token stop,
                                                         int* skippedPatterns) const {
  const OCRResult ocr = textReading(lines, options.recognisedText);
  const PageImage image = PageImage::blank(1, 1);
  auto found = detectInText(ocr, image, {}, options, true, stop);
  if (skippedPatterns) *skippedPatterns = ocr.skippedPatterns ? ocr.skippedPatterns->load() : 0;
  return found;
}

std::vector<DetectionResult> MurkveilEngine::runTier1Detectors(const PageImage& image, const OCRResult& ocr,
                                                               const EngineConfiguration& configuration,
                                                               const std::vector<DetectorPtr>& detectors,
                                                               std::stop_token stop) {
  std::vector<DetectorPtr> children = detectors;
  children.push_back(std::make_shared<LegalReferenceDetector>("LegalReferenceDetector"));
  std::vector<std::vector<DetectionResult>> slots(children.size());
  // The children run as one group on the shared pool: no thread is started per call, and the
  // waiting caller runs queued children itself. The first failure stops the rest and is rethrown
  // once all have finished.
  platform::TaskGroup group(stop);
  for (size_t i = 0; i < children.size(); ++i) {
    group.run([&, i](std::stop_token token) { slots[i] = children[i]->detect(image, &ocr, configuration, token); });
  }
  group.wait();
  // Concatenated in list order, so a page gives the same list on every run.
  std::vector<DetectionResult> out;
  for (auto& s : slots) out.insert(out.end(), std::make_move_iterator(s.begin()), std::make_move_iterator(s.end()));
  return out;
}

std::vector<DetectionResult> MurkveilEngine::suppressInsideLegalReferences(const std::vector<DetectionResult>& results,
                                                                           const OCRResult& ocr, bool byValue) {
  const bool anySubject = std::any_of(results.begin(), results.end(), [](const DetectionResult& r) {
    return subjectToLegalSuppression(r.category()) && r.matchedText();
  });
  if (!anySubject) return results;  // nothing the references could remove: skip the 33 expressions
  const icu::UnicodeString page = text::u16(ocr.normalisedText);
  const auto legal = referencesAroundSubjects(page, results);
  if (legal.empty()) return results;
  const auto bounds = text::graphemeBounds(page);
  std::vector<DetectionResult> out;
  out.reserve(results.size());
  for (const auto& r : results) {
    if (!subjectToLegalSuppression(r.category()) || !r.matchedText() || r.matchedText()->empty()) {
      out.push_back(r);
      continue;
    }
    // Each occurrence of the value on the page, placed; the finding is the occurrence whose box
    // it takes. It goes only when it matches an occurrence inside a reference and none outside.
    // Found by value, one finding stands for every occurrence, so every one must be inside.
    const icu::UnicodeString value = text::u16(*r.matchedText());
    bool inside = false, outside = false;
    for (int32_t at = page.indexOf(value); at >= 0; at = page.indexOf(value, at + 1)) {
      const int32_t end = at + value.length();
      const CharRange chars{text::charIndexFloor(bounds, at), text::charIndexCeil(bounds, end)};
      if (!byValue) {
        auto box = ocr.boundingBox(chars, page, bounds, ocr.textBlocks);
        if (!box || !samePlace(r.bounds(), *box)) continue;
      }
      bool inReference = false;
      for (const auto& l : legal)
        if (at >= l.location && end <= l.end()) inReference = true;
      (inReference ? inside : outside) = true;
    }
    if (inside && !outside) continue;
    out.push_back(r);
  }
  return out;
}

bool MurkveilEngine::isNumberCategory(PIICategory category) {
  return subjectToLegalSuppression(category) || category == PIICategory::creditCard;
}

std::vector<DetectionResult> MurkveilEngine::withoutNumbersReadDownColumns(std::vector<DetectionResult> results,
                                                                           const OCRResult& ocr) {
  std::erase_if(results, [&](const DetectionResult& r) {
    if (!isNumberCategory(r.category()) || !r.matchedText() || r.matchedText()->empty()) return false;
    const icu::UnicodeString value = text::u16(*r.matchedText());
    const Rect place = r.bounds().standardized();
    for (const auto& turned : ocr.textBlocks) {
      if (turned.quarterTurns() % 2 == 0) continue;
      const Rect b = turned.bounds().standardized();
      if (!b.intersection(place) || turned.normalisedText16().indexOf(value) < 0) continue;
      // A reading that runs down the page through upright lines read across it is their figures
      // one under another (a column of a table), no number of its own.
      int crossed = 0;
      for (const auto& upright : ocr.textBlocks) {
        if (upright.quarterTurns() != 0) continue;
        const Rect u = upright.bounds().standardized();
        if (u.minX() <= b.midX() && b.midX() <= u.maxX() && u.maxY() > b.minY() && u.minY() < b.maxY()) ++crossed;
      }
      if (crossed >= 2) return true;
    }
    return false;
  });
  return results;
}

std::vector<DetectionResult> MurkveilEngine::detectInText(const OCRResult& ocr, const PageImage& image,
                                                          const std::vector<DetectionResult>& pictureFindings,
                                                          const AnalysisOptions& options, bool byValue,
                                                          std::stop_token stop) const {
  // Each merge also settles values claimed by several categories (one finding per value).
  auto dedupe = [byValue, &ocr](const std::vector<DetectionResult>& r) {
    if (byValue)
      return Deduplication::deduplicateByValue(
          Deduplication::resolveOverlaps(Deduplication::deduplicateByValue(r), ocr));
    return Deduplication::deduplicate(Deduplication::resolveOverlaps(r, ocr));
  };
  std::vector<DetectionResult> results = withoutDisabled(pictureFindings, configuration_);

  auto tier1Span = log::performance("Tier1Detectors");
  const auto tier1 = runTier1Detectors(image, ocr, configuration_, tier1_, stop);
  tier1Span.end();
  for (auto& r : withoutDisabled(dedupe(withoutDisabled(tier1, configuration_)), configuration_))
    results.push_back(std::move(r));

  // Values the layout broke over a line end, read again with their lines joined.
  if (configuration_.enabledTiers.contains(DetectionTier::deterministic)) {
    const auto joins = line_breaks::joinedLines(ocr);
    if (!joins.joins.empty()) {
      std::vector<DetectorPtr> structured;
      for (const auto& d : tier1_)
        if (dynamic_cast<const StructuredPIIDetector*>(d.get()) || dynamic_cast<const RegionalPIIDetector*>(d.get()))
          structured.push_back(d);
      const auto joined = runTier1Detectors(image, joins.reading, configuration_, structured, stop);
      for (auto& r : withoutDisabled(line_breaks::brokenValues(ocr, joins, joined, results), configuration_))
        results.push_back(std::move(r));
    }
  }

  if (languageModels_ && configuration_.enabledTiers.contains(DetectionTier::fuzzy)) {
    // The entity-model stage is told the values found so far; the model reads names better
    // without account numbers and the like in front of it. It times its own parts.
    const auto* entities = dynamic_cast<const EntityModelStage*>(languageModels_.get());
    std::vector<DetectionResult> found;
    if (entities) {
      found = entities->detect(image, ocr, configuration_, results);
    } else {
      auto span = log::performance("EntityDetector");
      found = languageModels_->detect(image, ocr, configuration_);
    }
    for (auto& r : withoutDisabled(dedupe(found), configuration_)) results.push_back(std::move(r));
  } else if (configuration_.enabledTiers.contains(DetectionTier::fuzzy) &&
             !configuration_.disabledCategories.contains(PIICategory::personalName)) {
    // Without a language-model stage the CJK name heuristic still runs on labelled pages.
    static const CJKNameHeuristic cjk;
    if (cjk.containsNameLabel(ocr.fullText)) {
      auto span = log::performance("CJKNameHeuristic");
      for (auto& r : dedupe(cjk.detectNamesInBlocks(ocr))) results.push_back(std::move(r));
    }
  }

  // The system language-model pass, when asked for. The detector answers nothing unless the
  // fuzzy tier is on and a system model is available (none is on this platform by default).
  if (options.enableFoundationModelsPass) {
    auto span = log::performance("FoundationModelsDetector");
    const FoundationModelsDetector fm("FoundationModelsDetector", systemModel_);
    const auto found = fm.detect(image, &ocr, configuration_, stop);
    span.end();
    for (auto& r : withoutDisabled(dedupe(found), configuration_)) results.push_back(std::move(r));
  }

  results = suppressInsideLegalReferences(withoutNumbersReadDownColumns(std::move(results), ocr), ocr, byValue);

  // A value read over a line end is boxed line by line, where the reading places its parts; a
  // page's own text places them by its words.
  std::vector<DetectionResult> wholeForms;
  results = line_breaks::toWordEnds(ocr, std::move(results));
  if (!byValue) results = line_breaks::perLine(ocr, std::move(results), wholeForms);
  // A value that goes on past a hyphen at its line's end is boxed on the next line too.
  for (auto& r : withoutDisabled(line_breaks::continuations(ocr, results, wholeForms), configuration_))
    results.push_back(std::move(r));

  for (auto& r : ValuePropagator::propagate(dedupe(results), ocr, wholeForms)) {
    if (configuration_.enabledTiers.contains(r.tier()) && !configuration_.disabledCategories.contains(r.category()))
      results.push_back(std::move(r));
  }
  auto final = dedupe(results);
  log::info("Engine", "page pass found " + std::to_string(final.size()) + " findings");
  return final;
}

}  // namespace calverin::detect
