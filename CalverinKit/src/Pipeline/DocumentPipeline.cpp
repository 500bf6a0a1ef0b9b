/*
 * Turns reviewed or rule-decided findings into the units that production draws and verifies.
 * Without a reviewer, unattendedUnits lets ReviewedDocument::unattended apply the rules, then
 * hands the result to productionUnits, the step that reviewed documents share. Each unit carries
 * its approvals, its counts and two lists for verification: the values decided hidden and the
 * values left visible. Rasters are fetched through a stored function, not while the units are
 * built. drawnRegions later works out the boxes to draw from a unit's approvals, merging them
 * before any is fitted.
 */
#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Pipeline/ReviewedDocument.h>

#include <calverin/detect/TextModel/TextModel.h>
#include <calverin/kit/Intake/InkFit.h>
#include <calverin/kit/Intake/ValueOccurrence.h>
#include <calverin/kit/Records/RegionSource.h>
#include <calverin/kit/Review/DetectionCounts.h>
#include <calverin/kit/Review/HidingRule.h>
#include <calverin/kit/Records/ValueFolding.h>

#include "AuditLink.h"

#include <calverin/platform/Text.h>

#include <unicode/uchar.h>

#include <cmath>
#include <set>
#include <stdexcept>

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

// The page is held once behind a shared pointer to const, so copies of the raster function share
// it, and each call returns a page of its own.
DocumentPipeline::Unit::Unit(std::int64_t index, platform::Image image, double dpi,
                             std::vector<ApprovedRegion> approvals, std::map<std::string, std::int64_t> detectionCounts,
                             std::int64_t rejectedCount, std::optional<CoverageRecord> coverage,
                             std::vector<detect::Rect> words)
    : Unit(
          index, [page = std::make_shared<const RasterPage>(RasterPage{std::move(image), dpi})] { return *page; },
          std::move(approvals), std::move(detectionCounts), rejectedCount, std::move(coverage), std::move(words)) {}

DocumentPipeline::DocumentPipeline(ProductionSettings settings) : ProductionSettings(std::move(settings)) {
  // An unset step is accepted. The isfinite test also turns away NaN and infinity, which would
  // otherwise reach the width arithmetic in drawnRegions.
  if (boxWidthStep && !(std::isfinite(*boxWidthStep) && *boxWidthStep >= 0))
    throw std::invalid_argument("The box width step must be a number of at least 0.");
  if (maximumPagesAtOnce < 1) throw std::invalid_argument("At least one page must be produced at a time.");
  if (pageBudget.bytes < 1) throw std::invalid_argument("The pages in production must be given some memory.");
}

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

// A finding without text matches no term. Terms are normalised here in the same way as the key, so
// a list may hold them in any case or spacing.
bool matchesAny(const std::optional<std::string>& key, const std::vector<std::string>& terms) {
  if (!key) return false;
  for (const auto& term : terms) {
    if (folding::normalisedTerm(term) == *key) return true;
  }
  return false;
}

}  // namespace

std::vector<DocumentPipeline::Unit> productionUnits(const ReviewedDocument& reviewed,
                                                    const DocumentPipeline::IndexedRaster& raster) {
  std::vector<DocumentPipeline::Unit> out;
  out.reserve(reviewed.units.size());
  for (const auto& unit : reviewed.units) {
    const auto found = detectionCountsByCategory(unit.detections, unit.approvals);
    auto counts = countsOf(found);
    // Approvals can exist without a counted finding. Counting them by category then keeps the
    // unit's counts from being empty although boxes are drawn.
    if (counts.empty()) counts = approvalsPerCategory(unit.approvals);
    const std::int64_t i = unit.index;
    // The function outlives this loop, so it holds its own copies of the raster source and the
    // index.
    out.emplace_back(
        i, [raster, i] { return raster(i); }, unit.approvals, std::move(counts), found.uncovered, unit.coverage,
        unit.words);
    out.back().decidedValues = DocumentPipeline::decidedValues(unit.approvals, unit.detections, unit.ordinaryWords);
    out.back().visibleValues = DocumentPipeline::visibleValues(unit.approvals, unit.detections);
    out.back().textTurns = unit.textTurns;
    out.back().textAngles = unit.textAngles;
    out.back().uprightWords = unit.uprightWords;
    out.back().quietTurns = unit.quietTurns;
    out.back().pixelsRead = unit.pixelsRead;
    out.back().undecidedLeftVisible = unit.undecidedLeftVisible;
  }
  return out;
}

// A finding counts as hidden only through an approval with its own id. A value hidden in one place
// and left open in another is therefore still listed here, once per key.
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

// Lists the values that must not be readable anywhere, built from approvals whose decision covers
// every occurrence. An approved name "Maria van der Berg" gives the whole name, "Maria", "Berg"
// and the surname "van der Berg", but not "van" or "der" alone. ordinaryWords must be sorted,
// because it is searched by bisection, and its entries must be in the form valueKey produces.
std::vector<VerificationPass::DecidedValue> DocumentPipeline::decidedValues(
    const std::vector<ApprovedRegion>& approvals, const std::vector<detect::DetectionResult>& detections,
    const std::vector<std::string>& ordinaryWords) {
  std::vector<VerificationPass::DecidedValue> out;
  // The finding that shows how the current region's value is spelled. The add function reads it by
  // reference, so it must be set for each region before add is called.
  const detect::DetectionResult* spelled = nullptr;
  auto add = [&](const std::string& text, const ApprovedRegion& region, bool capitalised, bool surname) {
    std::string key = VerificationPass::valueKey(text);
    if (key.empty()) return;
    // A fuzzy finding may have caught an everyday word. Such a key is left out, or every ordinary
    // use of the word would count as the decided value.
    if (spelled && spelled->tier() == detect::DetectionTier::fuzzy &&
        std::binary_search(ordinaryWords.begin(), ordinaryWords.end(), key))
      return;
    const auto known = std::find_if(out.begin(), out.end(), [&](const auto& v) { return v.key == key; });
    // A value decided small anywhere is the value however it is spelled.
    if (known != out.end()) {
      // Both flags can only go from true to false, so the order of the regions does not change
      // them. The id and category stay those of the region that added the key first.
      known->capitalised = known->capitalised && capitalised;
      known->surnameWithParticles = known->surnameWithParticles && surname;
    } else {
      out.push_back({std::move(key), region.id, region.category, capitalised, surname});
    }
  };
  // The first letter decides, so "(Berg" starts with a capital. A word without letters, such as
  // "3", does not.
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
    if (!decidesEveryOccurrence(region.decidedBy)) continue;
    const bool name = region.category == detect::rawValue(detect::PIICategory::personalName);
    spelled = nullptr;
    for (const auto& d : detections) {
      if (!d.matchedText()) continue;
      // The region's value is stored folded and has lost its capitals, so the spelling comes from
      // the first finding with the same folded value or the region's own id.
      if (folding::foldedValue(*d.matchedText()) == *region.value || d.id().toString() == region.id) {
        spelled = &d;
        break;
      }
    }
    const auto category = detect::piiCategoryFromRaw(region.category);
    // Without a finding to show the spelling, the value is not taken as capitalised and is then
    // matched in any case.
    const bool capitalised =
        spelled && category && ValueOccurrence::isCapitalisedWords(*spelled->matchedText(), *category);
    // The whole value goes in before its words. For a name of one word, the word loop meets the
    // same key again and merges into this entry.
    add(*region.value, region, capitalised, false);
    if (!name || !spelled) continue;
    // Each word of a name can stand alone elsewhere ("Jansen" after "Maria Jansen"), and is
    // spread there as a name word is (cross-unit propagation).
    const icu::UnicodeString u = platform::text::toUtf16(*spelled->matchedText());
    std::vector<std::string> words;
    icu::UnicodeString piece;
    auto finish = [&] {
      // Several blanks in a row leave an empty piece, which is not a word.
      if (!piece.isEmpty()) words.push_back(platform::text::toUtf8(piece));
      piece.remove();
    };
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
      const UChar32 c = u.char32At(i);
      if (u_isUWhiteSpace(c))
        finish();
      else
        piece.append(c);
    }
    // The last word has no blank behind it to close it.
    finish();
    // In a name spelled with capitals, a word spelled small ("van", "der", "de la") is a particle:
    // alone it is an ordinary word of the text ("the van owners", "page 2 van 3"), not the name.
    const bool anyCapital = std::any_of(words.begin(), words.end(), startsCapital);
    // A name spelled wholly small has no capital to tell its particles apart, so each of its words
    // is added.
    for (const auto& word : words) {
      if (anyCapital && !startsCapital(word)) continue;
      add(word, region, ValueOccurrence::isCapitalisedWords(word), false);
    }
    // With its particles the surname is a value of its own: "van der Berg", or "vanderberg" as
    // one word.
    const auto particle =
        std::find_if(words.begin(), words.end(), [&](const std::string& w) { return anyCapital && !startsCapital(w); });
    // A name that begins with its particle, like "van der Berg", was already added whole. A
    // capital must also follow, so "Maria van" gives no surname.
    if (particle != words.begin() && particle != words.end() && std::any_of(particle, words.end(), startsCapital)) {
      std::string surname;
      for (auto w = particle; w != words.end(); ++w) surname += (surname.empty() ? "" : " ") + *w;
      // The surname is added as not capitalised, so "Van der Berg" and "van der berg" both match.
      // The last flag marks it as a surname with particles.
      add(surname, region, false, true);
    }
  }
  return out;
}

ReviewedDocument ReviewedDocument::unattended(const std::vector<UnitAnalysis>& analyses,
                                              const DocumentPipeline::IncludeTest& include, const ReviewRules& rules,
                                              const std::optional<std::string>& reasonCode,
                                              const std::optional<std::string>& expectedLabel) {
  // The first test that applies wins. A caller's include test replaces all the rules, then a term
  // on the always list beats the never list, and both beat the category's rule. A term on both
  // lists is therefore redacted even where its category is set to leave. With no rule to settle
  // it, only a finding of the deterministic tier is hidden.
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
  auto hiding = [&](const detect::DetectionResult& d) {
    const auto answer = rules.decision(detect::rawValue(d.category()), d.matchedText());
    return Hidden{hidingOrigin(d.detectorID(), std::nullopt, answer, ExportCoverage::unattended), reasonCode,
                  std::nullopt, expectedLabel};
  };
  // The rules decide every finding; a value they hide is hidden wherever else it is read, where
  // the rules hide a finding of its kind.
  std::vector<PageDecisions> pages;
  for (const auto& analysis : analyses) {
    PageDecisions page;
    page.page.index = analysis.index;
    // The text model's unread blocks are for a reviewer to look at; no rule decides them.
    for (const auto& d : analysis.detections)
      if (!detect::isNotReadByTextModel(d)) page.page.detections.push_back(d);
    page.page.coverage = analysis.coverage;
    page.page.textRegions = analysis.textRegions;
    page.page.textLayer = analysis.textLayer;
    page.page.turnsRead = analysis.turnsRead;
    page.page.pixelsRead = analysis.pixelsRead;
    // Uses the same filter as the loop above, so each hidden id belongs to a detection on this
    // page.
    for (const auto& d : analysis.detections)
      if (!detect::isNotReadByTextModel(d) && acts(d)) page.hidden.emplace(d.id().toString(), hiding(d));
    pages.push_back(std::move(page));
  }
  // The count comes from the highest index, not from the number of analyses: units 2 and 5 alone
  // give 6, so that both can be addressed by index.
  std::int64_t count = 0;
  for (const auto& analysis : analyses) count = std::max(count, analysis.index + 1);
  // The test is asked again for findings reached by spreading, so a category set to leave stays
  // visible even when its text equals a hidden value, unless that text is on the always list or an
  // include test decides.
  auto all =
      decided(count, std::move(pages), [&](const detect::DetectionResult& d, const Hidden&) -> std::optional<Hidden> {
        if (!acts(d)) return std::nullopt;
        return hiding(d);
      });
  // Only the units analysed, in the analyses' order.
  ReviewedDocument analysed;
  // With units 2 and 5 analysed, the entries for 0, 1, 3 and 4 are left behind. A negative index
  // is skipped because it cannot address a unit.
  for (const auto& analysis : analyses)
    if (analysis.index >= 0) analysed.units.push_back(all.units[static_cast<std::size_t>(analysis.index)]);
  return analysed;
}

std::vector<DocumentPipeline::Unit> DocumentPipeline::unattendedUnits(const LoadedDocument& document,
                                                                      const std::vector<UnitAnalysis>& analyses,
                                                                      const IncludeTest& include,
                                                                      const ReviewRules& rules,
                                                                      const std::optional<std::string>& reasonCode,
                                                                      const std::optional<std::string>& expectedLabel) {
  // The document is captured by value, since the units ask for their images after this call has
  // returned.
  auto units = productionUnits(ReviewedDocument::unattended(analyses, include, rules, reasonCode, expectedLabel),
                               [document](std::int64_t index) {
                                 auto [image, dpi] = document.image(index);
                                 return RasterPage{std::move(image), dpi};
                               });
  // Pages are produced several at a time as far as the largest of them allows.
  const std::int64_t largest = document.largestUnitPixels();
  // Each unit gets the largest size, so the estimate for a small page is too high rather than too
  // low.
  for (auto& unit : units) unit.pixels = largest;
  return units;
}

// These strings are compared with region.category as it stands, so they must match the raw
// category names exactly.
bool DocumentPipeline::isKeepCategory(const std::string& category) {
  return category == "ssn" || category == "credit_card" || category == "iban" || category == "date_of_birth";
}

// Gives the boxes to draw, in fractions of the page. The approvals are merged first, so that the
// ink search and the fitting see the merged bounds.
std::vector<ApprovedRegion> DocumentPipeline::drawnRegions(const std::vector<ApprovedRegion>& approvals,
                                                           const std::vector<detect::Rect>& words,
                                                           bool keepAllowedDigits, int pixelWidth, int pixelHeight,
                                                           double step, const InkFit* ink) {
  // Height over width: a page of 1000 by 1400 pixels gives 1.4. A width of zero falls back to 1.
  const double aspect = pixelWidth > 0 ? static_cast<double>(pixelHeight) / pixelWidth : 1.0;
  std::vector<ApprovedRegion> out;
  for (const auto& region : auditlink::mergingTermRuleBoxes(approvals)) {
    // When digits may be kept, these boxes go out with their bounds unfitted.
    if (keepAllowedDigits && isKeepCategory(region.category)) {
      out.push_back(region);
      continue;
    }
    std::vector<detect::Rect> stray;
    if (ink && step > 0) {
      const double width = region.bounds.standardized().width;
      // The search reaches as far as the box grows when its width is rounded up to a whole step.
      // With a width of 0.13 and a step of 0.05, ceil(2.6) is 3, so the box becomes 0.15 wide and
      // 0.02 is searched. The cap of 1.0 keeps the rounded width within the page, and the test for
      // a positive step above prevents a division by zero.
      stray = ink->strayBeside(region.bounds, words, std::min(step * std::ceil(width / step), 1.0) - width);
    }
    out.push_back(auditlink::fitted(region, words, step, aspect, stray));
  }
  return out;
}

}  // namespace calverin::kit
