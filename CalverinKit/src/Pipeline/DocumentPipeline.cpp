#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>

#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Records/RegionSource.h>
#include <calverin/kit/Review/DetectionCounts.h>
#include <calverin/kit/Records/ValueFolding.h>

#include "AuditLink.h"

#include <calverin/platform/Text.h>

#include <unicode/uchar.h>

#include <set>

namespace calverin::kit {

DocumentPipeline::Unit::Unit(std::int64_t index, RasterFunction raster, std::vector<ApprovedRegion> approvals,
                             std::map<std::string, std::int64_t> detectionCounts, std::int64_t rejectedCount,
                             std::optional<CoverageRecord> coverage, std::vector<detect::Rect> words)
    : index(index),
      raster(std::move(raster)),
      approvals(std::move(approvals)),
      detectionCounts(std::move(detectionCounts)),
      rejectedCount(rejectedCount),
      coverage(std::move(coverage)),
      words(std::move(words)) {}

DocumentPipeline::Unit::Unit(std::int64_t index, platform::Image image, double dpi,
                             std::vector<ApprovedRegion> approvals, std::map<std::string, std::int64_t> detectionCounts,
                             std::int64_t rejectedCount, std::optional<CoverageRecord> coverage,
                             std::vector<detect::Rect> words)
    : Unit(
          index, [page = std::make_shared<const RasterPage>(RasterPage{std::move(image), dpi})] { return *page; },
          std::move(approvals), std::move(detectionCounts), rejectedCount, std::move(coverage), std::move(words)) {}

DocumentPipeline::DocumentPipeline(PDFRasteriser rasteriser, VerificationPass verification,
                                   PDFImageCompression compression, std::vector<std::string> recognitionLanguages,
                                   bool recordInputHash, bool searchableOutput,
                                   std::shared_ptr<const DocumentAnalyser> analyser, std::optional<double> boxWidthStep,
                                   bool keepAllowedDigits, std::optional<Accessibility> accessibility)
    : rasteriser(rasteriser),
      verification(std::move(verification)),
      compression(compression),
      recognitionLanguages(std::move(recognitionLanguages)),
      recordInputHash(recordInputHash),
      searchableOutput(searchableOutput),
      analyser(std::move(analyser)),
      boxWidthStep(boxWidthStep),
      keepAllowedDigits(keepAllowedDigits),
      accessibility(std::move(accessibility)) {}

namespace {

std::map<std::string, std::int64_t> countsOf(const DetectionCounts& counts) {
  std::map<std::string, std::int64_t> out;
  for (const auto& [category, count] : counts.byCategory) out[category] = count;
  return out;
}

std::map<std::string, std::int64_t> approvalsPerCategory(const std::vector<ApprovedRegion>& approvals) {
  std::map<std::string, std::int64_t> out;
  for (const auto& region : approvals) ++out[region.category];
  return out;
}

// Case and diacritics folded, words joined by single blanks; none for a finding without text.
std::optional<std::string> termKey(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return folding::normalisedTerm(*text);
}

bool matchesAny(const std::optional<std::string>& key, const std::vector<std::string>& terms) {
  if (!key) return false;
  for (const auto& term : terms) {
    if (folding::normalisedTerm(term) == *key) return true;
  }
  return false;
}

RegionSource sourceOf(const std::string& detectorID) {
  if (detectorID == ReviewRules::detectorID) return RegionSource::manual;
  if (detectorID.rfind(DocumentAnalyser::propagatorDetectorID, 0) == 0) return RegionSource::propagated;
  if (detectorID.rfind(DocumentAnalyser::textLayerDetectorPrefix, 0) == 0) return RegionSource::textLayer;
  return RegionSource::detector;
}

}  // namespace

std::vector<DocumentPipeline::Unit> productionUnits(const ReviewedDocument& reviewed,
                                                    const DocumentPipeline::IndexedRaster& raster) {
  std::vector<DocumentPipeline::Unit> out;
  out.reserve(reviewed.units.size());
  for (const auto& unit : reviewed.units) {
    const auto found = detectionCountsByCategory(unit.detections, unit.approvals);
    auto counts = countsOf(found);
    if (counts.empty()) counts = approvalsPerCategory(unit.approvals);
    const std::int64_t i = unit.index;
    out.emplace_back(
        i, [raster, i] { return raster(i); }, unit.approvals, std::move(counts), found.uncovered, unit.coverage,
        unit.words);
    out.back().decidedValues = DocumentPipeline::decidedValues(unit.approvals, unit.detections);
    out.back().visibleValues = DocumentPipeline::visibleValues(unit.approvals, unit.detections);
    out.back().textTurns = unit.textTurns;
    out.back().textAngles = unit.textAngles;
    out.back().undecidedLeftVisible = unit.undecidedLeftVisible;
  }
  return out;
}

std::vector<std::string> DocumentPipeline::visibleValues(const std::vector<ApprovedRegion>& approvals,
                                                         const std::vector<detect::DetectionResult>& detections) {
  std::vector<std::string> out;
  for (const auto& d : detections) {
    if (d.category() == detect::PIICategory::unreadText || !d.matchedText()) continue;
    const std::string id = d.id().toString();
    if (std::any_of(approvals.begin(), approvals.end(), [&](const ApprovedRegion& r) { return r.id == id; })) continue;
    std::string key = VerificationPass::valueKey(*d.matchedText());
    if (!key.empty() && std::find(out.begin(), out.end(), key) == out.end()) out.push_back(std::move(key));
  }
  return out;
}

std::vector<VerificationPass::DecidedValue> DocumentPipeline::decidedValues(
    const std::vector<ApprovedRegion>& approvals, const std::vector<detect::DetectionResult>& detections) {
  std::vector<VerificationPass::DecidedValue> out;
  auto add = [&](const std::string& text, const ApprovedRegion& region, bool capitalised) {
    std::string key = VerificationPass::valueKey(text);
    if (key.empty()) return;
    const bool known = std::any_of(out.begin(), out.end(), [&](const auto& v) { return v.key == key; });
    if (!known) out.push_back({std::move(key), region.id, region.category, capitalised});
  };
  auto startsCapital = [](const std::string& text) {
    const icu::UnicodeString u = platform::text::toUtf16(text);
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
      const UChar32 c = u.char32At(i);
      if (u_isalpha(c)) return u_isupper(c) != 0;
    }
    return false;
  };
  for (const auto& region : approvals) {
    if (!region.value) continue;
    // One box a person decided, or a page range, says nothing of the value elsewhere.
    if (region.decidedBy == DecisionOrigin::reviewer || region.decidedBy == DecisionOrigin::pageRange) continue;
    const bool name = region.category == detect::rawValue(detect::PIICategory::personalName);
    const detect::DetectionResult* spelled = nullptr;
    for (const auto& d : detections) {
      if (!d.matchedText()) continue;
      if (folding::foldedValue(*d.matchedText()) == *region.value || d.id().toString() == region.id) {
        spelled = &d;
        break;
      }
    }
    const bool capitalised = name && spelled && startsCapital(*spelled->matchedText());
    add(*region.value, region, capitalised);
    if (!name || !spelled) continue;
    // Each word of a name can stand alone elsewhere ("Jansen" after "Maria Jansen"), and is
    // spread there as a name word is (cross-unit propagation).
    const icu::UnicodeString u = platform::text::toUtf16(*spelled->matchedText());
    icu::UnicodeString piece;
    auto finish = [&] {
      if (!piece.isEmpty()) {
        const std::string word = platform::text::toUtf8(piece);
        add(word, region, startsCapital(word));
      }
      piece.remove();
    };
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
      const UChar32 c = u.char32At(i);
      if (u_isUWhiteSpace(c))
        finish();
      else
        piece.append(c);
    }
    finish();
  }
  return out;
}

std::vector<DocumentPipeline::Unit> DocumentPipeline::unattendedUnits(const LoadedDocument& document,
                                                                      const std::vector<UnitAnalysis>& analyses,
                                                                      const IncludeTest& include,
                                                                      const ReviewRules& rules,
                                                                      const std::optional<std::string>& reasonCode,
                                                                      const std::optional<std::string>& expectedLabel) {
  auto acts = [&](const detect::DetectionResult& d) {
    if (include) return include(d);
    if (d.category() == detect::PIICategory::unreadText) return false;
    const auto key = termKey(d.matchedText());
    const auto rule = rules.categories.find(std::string(detect::rawValue(d.category())));
    if (matchesAny(key, rules.alwaysRedact)) return true;
    if (matchesAny(key, rules.neverRedact)) return false;
    if (rule != rules.categories.end() && rule->second == ReviewRules::Action::leave) return false;
    if (rule != rules.categories.end() &&
        (rule->second == ReviewRules::Action::redact || rule->second == ReviewRules::Action::pseudonymise))
      return true;
    return d.tier() == detect::DetectionTier::deterministic;
  };
  // Values spread across the document only where no finding covers them, and a finding the rules
  // leave visible covers nothing: "Jansen" read as a place on one page stays readable there while
  // "Maria Jansen" is boxed on another. Spread again among the findings that are boxed, the value
  // is boxed wherever it stands.
  std::vector<UnitAnalysis> boxedOnly;
  boxedOnly.reserve(analyses.size());
  for (const auto& analysis : analyses) {
    UnitAnalysis copy;
    copy.index = analysis.index;
    copy.textRegions = analysis.textRegions;
    copy.textLayer = analysis.textLayer;
    for (const auto& d : analysis.detections)
      if (!detect::isNotReadByTextModel(d) && acts(d)) copy.detections.push_back(d);
    boxedOnly.push_back(std::move(copy));
  }
  boxedOnly = DocumentAnalyser::propagate(std::move(boxedOnly));
  ReviewedDocument decided;
  for (std::size_t at = 0; at < analyses.size(); ++at) {
    const UnitAnalysis& analysis = analyses[at];
    std::vector<detect::DetectionResult> read;
    for (const auto& d : analysis.detections) {
      if (!detect::isNotReadByTextModel(d)) read.push_back(d);
    }
    std::set<std::string> spreadBefore;
    for (const auto& d : analysis.detections)
      if (d.detectorID() == DocumentAnalyser::propagatorDetectorID) spreadBefore.insert(d.id().toString());
    for (const auto& d : boxedOnly[at].detections)
      if (d.detectorID() == DocumentAnalyser::propagatorDetectorID && !spreadBefore.count(d.id().toString()) && acts(d))
        read.push_back(d);
    std::vector<ApprovedRegion> regions;
    for (const auto& d : read) {
      if (!acts(d)) continue;
      const auto key = termKey(d.matchedText());
      const std::string category(detect::rawValue(d.category()));
      const auto rule = rules.categories.find(category);
      DecisionOrigin origin = DecisionOrigin::preapproved;
      if (matchesAny(key, rules.alwaysRedact))
        origin = DecisionOrigin::termRule;
      else if (matchesAny(key, rules.neverRedact))
        origin = DecisionOrigin::preapproved;
      else if (rule != rules.categories.end() &&
               (rule->second == ReviewRules::Action::redact || rule->second == ReviewRules::Action::pseudonymise)) {
        origin = DecisionOrigin::categoryRule;
      }
      regions.emplace_back(d.id().toString(), category, d.bounds(), reasonCode, sourceOf(d.detectorID()), expectedLabel,
                           origin, d.matchedText());
    }
    decided.units.push_back({analysis.index, std::move(regions), std::move(read), analysis.coverage,
                             analysis.readRegions(), analysis.textTurns(), analysis.textAngles(), std::nullopt});
  }
  return productionUnits(decided, [document](std::int64_t index) {
    auto [image, dpi] = document.image(index);
    return RasterPage{std::move(image), dpi};
  });
}

bool DocumentPipeline::isKeepCategory(const std::string& category) {
  return category == "ssn" || category == "credit_card" || category == "iban" || category == "date_of_birth";
}

std::vector<ApprovedRegion> DocumentPipeline::drawnRegions(const std::vector<ApprovedRegion>& approvals,
                                                           const std::vector<detect::Rect>& words,
                                                           bool keepAllowedDigits, int pixelWidth, int pixelHeight,
                                                           double step) {
  const double aspect = pixelWidth > 0 ? static_cast<double>(pixelHeight) / pixelWidth : 1.0;
  std::vector<ApprovedRegion> out;
  for (const auto& region : auditlink::mergingTermRuleBoxes(approvals)) {
    if (keepAllowedDigits && isKeepCategory(region.category))
      out.push_back(region);
    else
      out.push_back(auditlink::fitted(region, words, step, aspect));
  }
  return out;
}

}  // namespace calverin::kit
