/*
 * Builds the regions to be redacted from findings and decisions, then adjusts their boxes.
 * hiding() translates a finding and passes it to decided(), which sets label, placeholder and
 * handling together; hidingOf() reads the decision back out of a region. fitted() widens a box to
 * a multiple of a step without running into neighbouring words, and mergingTermRuleBoxes() joins
 * boxes of term rules with the regions they overlap. Coordinates are fractions of the page from 0
 * to 1, with y growing downwards.
 */
#include "calverin/kit/Records/ApprovedRegion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calverin/kit/Records/ReviewDetectorIDs.h"
#include "calverin/kit/Records/ValueFolding.h"

namespace calverin::kit {

ApprovedRegion::ApprovedRegion(std::string id, std::string category, detect::Rect bounds,
                               std::optional<std::string> reasonCode, RegionSource source,
                               std::optional<std::string> expectedLabel, std::optional<DecisionOrigin> decidedBy,
                               std::optional<std::string> value)
    : id(std::move(id)),
      category(std::move(category)),
      bounds(bounds),
      reasonCode(std::move(reasonCode)),
      source(source),
      expectedLabel(std::move(expectedLabel)),
      decidedBy(decidedBy) {
  // Only the folded form is kept, so values can later be compared with plain equality. If folding
  // leaves nothing, the region has no value.
  if (value) {
    std::string folded = folding::foldedValue(*value);
    if (!folded.empty()) this->value = std::move(folded);
  }
}

ApprovedRegion ApprovedRegion::decided(Decided finding) {
  // Noted before the members are moved out. The pseudonym is copied into the expected label, not
  // moved, because the placeholder below still needs it.
  const bool pseudonymised = finding.pseudonym.has_value();
  ApprovedRegion region(
      std::move(finding.id), std::move(finding.category), finding.bounds, std::move(finding.reasonCode), finding.source,
      pseudonymised ? finding.pseudonym : std::move(finding.plainLabel), finding.decidedBy, std::move(finding.value));
  if (pseudonymised) {
    region.handling = Handling::pseudonymise;
    region.placeholder = std::move(finding.pseudonym);
  }
  return region;
}

ApprovedRegion ApprovedRegion::hiding(const detect::DetectionResult& finding, Hiding how) {
  const std::string& detector = finding.detectorID();
  // A box drawn in review or a finding in the manual category counts as manual; otherwise the
  // detector decides the source.
  const bool manual =
      ReviewDetectorIDs::isReviewBox(detector) || finding.category() == detect::PIICategory::manualRedaction;
  return decided({.id = finding.id().toString(),
                  .category = std::string(detect::rawValue(finding.category())),
                  .bounds = finding.bounds(),
                  .reasonCode = std::move(how.reasonCode),
                  .source = manual ? RegionSource::manual : regionSource(detector),
                  .decidedBy = how.decidedBy,
                  .value = finding.matchedText(),
                  .pseudonym = std::move(how.pseudonym),
                  .plainLabel = std::move(how.plainLabel)});
}

ApprovedRegion::Hiding ApprovedRegion::hidingOf() const {
  // With a placeholder the expected label is that same pseudonym, so it is not returned as a plain
  // label as well.
  return {decidedBy, reasonCode, placeholder, placeholder ? std::nullopt : expectedLabel};
}

ApprovedRegion ApprovedRegion::expecting(std::optional<std::string> label) const {
  ApprovedRegion copy = *this;
  copy.expectedLabel = std::move(label);
  // The copy drops its value, so mergingTermRuleBoxes() cannot pair it with another region by
  // value.
  copy.value.reset();
  return copy;
}

}  // namespace calverin::kit

namespace calverin::kit {

namespace {

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // The list must not be empty. With an even count this is the upper of the two middle values: 3
  // for 1, 2, 3, 4.
  return values[values.size() / 2];
}

bool isTermRuleBox(const ApprovedRegion& region) {
  return region.category == "manual_redaction" && region.decidedBy == DecisionOrigin::termRule;
}

// Intersection over the smaller area; 0 without a positive overlap.
double overlapRatio(const detect::Rect& a, const detect::Rect& b) {
  const auto cut = a.intersection(b);
  const double smaller = std::min(a.area(), b.area());
  // A box without area would otherwise lead to a division by zero.
  if (!cut || smaller <= 0) return 0;
  return cut->area() / smaller;
}

bool contains(const detect::Rect& outer, const detect::Rect& inner) {
  return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() && inner.minY() >= outer.minY() &&
         inner.maxY() <= outer.maxY();
}

// The box fitted along a line of text that runs left to right (or right to left).
detect::Rect fittedAlongLine(const detect::Rect& b, std::span<const detect::Rect> words, double step, double aspect,
                             std::span<const detect::Rect> strayInk) {
  // The width rounded up to whole steps, at most the page: width 0.12 with step 0.05 gives three
  // steps, 0.15.
  const double target = std::min(step * std::ceil(b.width / step), 1.0);

  std::vector<double> insideHeights, allHeights;
  for (const auto& w : words) {
    allHeights.push_back(w.height);
    if (w.midX() >= b.minX() && w.midX() < b.maxX() && w.midY() >= b.minY() && w.midY() < b.maxY())
      insideHeights.push_back(w.height);
  }
  double h = !insideHeights.empty() ? medianOf(insideHeights) : !allHeights.empty() ? medianOf(allHeights) : b.height;
  // A box up to one and a half lines tall counts as one line and sets the height itself. At a word
  // height of 0.02, a box of 0.028 gives 0.028, while one of 0.05 keeps 0.02.
  if (b.height <= 1.5 * h) h = b.height;

  // A horizontal distance of 15 percent of the line height; the aspect converts a fraction of the
  // page height into one of its width.
  const double gap = aspect * h * 0.15;
  std::optional<double> nearestRight, nearestLeft;
  for (const auto& w : words) {
    const double overlap = std::min(w.maxY(), b.maxY()) - std::max(w.minY(), b.minY());
    const bool onLine = w.midY() > b.minY() && w.midY() < b.maxY();
    // A word of the line above or below that the box's height reaches into by more than a
    // sliver: the box grows along its own line no further over that word's glyphs than it
    // already stands ("Social" ending a line over "Retirement" of the next).
    if (!onLine && overlap > 0.1 * std::min(w.height, b.height)) {
      if (w.maxX() > b.maxX()) {
        // The gap added here is taken off again for the limit, so the limit never falls inside the
        // box. With a gap of 0.01, a box ending at 0.5 and a word starting at 0.4, the stop is
        // 0.51 and the limit 0.5.
        const double stop = std::max(w.minX(), b.maxX() + gap);
        nearestRight = nearestRight ? std::min(*nearestRight, stop) : stop;
      }
      if (w.minX() < b.minX()) {
        const double stop = std::min(w.maxX(), b.minX() - gap);
        nearestLeft = nearestLeft ? std::max(*nearestLeft, stop) : stop;
      }
      continue;
    }
    // A word beside the box: on its line, or on a line set half a line off (the next column's),
    // whose words a box grown into them would half cover.
    if (!onLine && !(overlap > 0.25 * std::min(w.height, b.height))) continue;
    // A word may reach into the box by up to one gap and still count as its neighbour.
    if (w.midX() > b.maxX() && w.minX() >= b.maxX() - gap)
      nearestRight = nearestRight ? std::min(*nearestRight, w.minX()) : w.minX();
    if (w.midX() < b.minX() && w.maxX() <= b.minX() + gap)
      nearestLeft = nearestLeft ? std::max(*nearestLeft, w.maxX()) : w.maxX();
  }
  for (const auto& ink : strayInk) {
    if (!(ink.midY() > b.minY() && ink.midY() < b.maxY())) continue;
    if (ink.minX() >= b.maxX()) nearestRight = nearestRight ? std::min(*nearestRight, ink.minX()) : ink.minX();
    if (ink.maxX() <= b.minX()) nearestLeft = nearestLeft ? std::max(*nearestLeft, ink.maxX()) : ink.maxX();
  }
  double rightLimit = 1.0, leftLimit = 0.0;
  if (nearestRight) {
    rightLimit = *nearestRight - gap;
  } else if (!words.empty()) {
    // With no neighbour on this side, growth ends at the outermost word edge instead of running
    // into the margin.
    rightLimit =
        std::max_element(words.begin(), words.end(), [](auto& l, auto& r) { return l.maxX() < r.maxX(); })->maxX();
  }
  if (nearestLeft) {
    leftLimit = *nearestLeft + gap;
  } else if (!words.empty()) {
    leftLimit =
        std::min_element(words.begin(), words.end(), [](auto& l, auto& r) { return l.minX() < r.minX(); })->minX();
  }
  // Grows to the right first, then takes what is missing from the left. For a box from 0.30 to
  // 0.42, target 0.15 and right limit 0.43, x2 is 0.43 and x1 may go down to 0.28. If both sides
  // are tight the result stays narrower than the target, but it still covers the original width.
  const double x2 = std::min({std::max(b.maxX(), rightLimit), b.minX() + target, 1.0});
  const double x1 = std::max({std::min(b.minX(), leftLimit), x2 - target, 0.0});

  std::optional<double> aboveBottom, belowTop;
  for (const auto& w : words) {
    // Uses the widened edges, so the horizontal fit has to be finished first: growth can bring the
    // box under or over further words.
    if (!(w.maxX() > x1 && w.minX() < x2)) continue;
    if (w.midY() < b.minY()) aboveBottom = aboveBottom ? std::max(*aboveBottom, w.maxY()) : w.maxY();
    if (w.midY() > b.maxY()) belowTop = belowTop ? std::min(*belowTop, w.minY()) : w.minY();
  }
  const double pad = 0.1 * h;
  const double a = aboveBottom ? (*aboveBottom + b.minY()) / 2 : 0.0;
  // The top rises by the padding, but at most halfway to the line above, and never sinks below the
  // original edge. With a top at 0.500, a padding of 0.002 and a line above ending at 0.498, it
  // lands on 0.499. The bottom edge mirrors this.
  const double y1 = std::max(std::min(std::max(a, b.minY() - pad), b.minY()), 0.0);
  const double c = belowTop ? (b.maxY() + *belowTop) / 2 : std::numeric_limits<double>::infinity();
  const double y2 = std::min(std::max(b.maxY(), std::min(c, b.maxY() + pad)), 1.0);

  return {x1, y1, x2 - x1, y2 - y1};
}

detect::Rect transposed(const detect::Rect& r) { return {r.y, r.x, r.height, r.width}; }

// Whether the box lies on text that runs up or down the page: it is taller than wide on the page,
// and so are most of the words whose centres it holds (heights and widths compared in pixels).
bool liesOnTextAcross(const detect::Rect& b, std::span<const detect::Rect> words, double aspect) {
  if (!(b.height * aspect > b.width)) return false;
  std::size_t inside = 0, tall = 0;
  for (const auto& w : words) {
    if (!(w.midX() >= b.minX() && w.midX() < b.maxX() && w.midY() >= b.minY() && w.midY() < b.maxY())) continue;
    ++inside;
    if (w.height * aspect > w.width) ++tall;
  }
  // More than half of the words inside must be tall; a tie or an empty box counts as ordinary
  // text.
  return inside > 0 && 2 * tall > inside;
}

}  // namespace

ApprovedRegion ApprovedRegion::fitted(std::span<const detect::Rect> words, double step, double aspect,
                                      std::span<const detect::Rect> strayInk) const {
  // Written as a negation so that NaN is turned away along with zero and negative steps, before
  // the width is divided by the step.
  if (!(step > 0)) return *this;
  ApprovedRegion out = *this;
  if (aspect > 0 && liesOnTextAcross(bounds, words, aspect)) {
    // Text running up or down the page is fitted in its own frame, where it runs across: its box
    // grows along the text and keeps to its line's thickness, instead of growing across the
    // neighbouring lines. The step keeps its length on the page.
    std::vector<detect::Rect> across;
    across.reserve(words.size());
    for (const auto& w : words) across.push_back(transposed(w));
    // The line now runs along the page height, so the step is converted: at an aspect of 1.4, 0.07
    // of the width is 0.05 of the height. Transposing twice restores the axes.
    out.bounds = transposed(fittedAlongLine(transposed(bounds), across, step / aspect, 1 / aspect, {}));
    return out;
  }
  out.bounds = fittedAlongLine(bounds, words, step, aspect, strayInk);
  return out;
}

// A term box is either absorbed by one kept region or replaces the regions it overlaps. The result
// goes back into the kept list, so the next term box can meet it there.
std::vector<ApprovedRegion> ApprovedRegion::mergingTermRuleBoxes(std::vector<ApprovedRegion> regions) {
  std::vector<ApprovedRegion> kept, termBoxes;
  for (auto& r : regions) (isTermRuleBox(r) ? termBoxes : kept).push_back(std::move(r));

  for (ApprovedRegion& m : termBoxes) {
    std::vector<std::size_t> overlapping;
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (overlapRatio(kept[i].bounds, m.bounds) >= 0.5) overlapping.push_back(i);

    if (!overlapping.empty()) {
      std::vector<std::size_t> candidates;
      // A region with the same folded value is the best partner; position decides only if there is
      // none.
      if (m.value)
        for (std::size_t i : overlapping)
          if (kept[i].value == m.value) candidates.push_back(i);
      if (candidates.empty()) {
        for (std::size_t i : overlapping) {
          const detect::Rect& k = kept[i].bounds;
          // Allows a tenth of the width and a quarter of the height on each side: a region from
          // 0.20 to 0.30 accepts a term box between 0.19 and 0.31.
          const detect::Rect widened{k.minX() - 0.1 * k.width, k.minY() - 0.25 * k.height, k.width * 1.2,
                                     k.height * 1.5};
          if (contains(widened, m.bounds)) candidates.push_back(i);
        }
      }
      if (!candidates.empty()) {
        std::size_t target = candidates.front();
        double best = overlapRatio(kept[target].bounds, m.bounds);
        for (std::size_t i : candidates) {
          const double ratio = overlapRatio(kept[i].bounds, m.bounds);
          // The strict comparison keeps the earlier region on a tie.
          if (ratio > best) best = ratio, target = i;
        }
        kept[target].bounds = kept[target].bounds.united(m.bounds);
        // The absorbing region keeps its identity and any real decision; only an undecided default
        // gives way to the term rule.
        if (kept[target].decidedBy == DecisionOrigin::undecidedDefault)
          kept[target].decidedBy = DecisionOrigin::termRule;
        continue;
      }
    }

    detect::Rect unionBounds = m.bounds;
    for (std::size_t i : overlapping) unionBounds = unionBounds.united(kept[i].bounds);
    // A person's decision takes precedence over a preapproved one; within each kind the first in
    // order wins.
    const ApprovedRegion* owner = nullptr;
    for (std::size_t i : overlapping)
      if (kept[i].decidedBy && isPersonOrigin(*kept[i].decidedBy)) {
        owner = &kept[i];
        break;
      }
    if (!owner)
      for (std::size_t i : overlapping)
        if (kept[i].decidedBy == DecisionOrigin::preapproved) {
          owner = &kept[i];
          break;
        }
    // Starts from the term box, so reason code, label and value come from it, while an owner
    // supplies id, category, source and decision. These must be copied before the erasing below,
    // as the owner points into that list.
    ApprovedRegion merged = m;
    merged.bounds = unionBounds;
    if (owner) {
      merged.id = owner->id;
      merged.category = owner->category;
      merged.source = owner->source;
      merged.decidedBy = owner->decidedBy;
    } else {
      merged.decidedBy = DecisionOrigin::termRule;
    }
    // The indices ascend, so erasing from the highest down keeps the remaining ones valid.
    for (auto it = overlapping.rbegin(); it != overlapping.rend(); ++it)
      kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(*it));
    kept.push_back(std::move(merged));
  }
  return kept;
}

}  // namespace calverin::kit
