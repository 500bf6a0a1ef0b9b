/*
 * Builds one page's list of findings and its markable words from an analysis, then keeps findings,
 * decisions, reason codes and origins in step while the reviewer works. These four are separate
 * members joined by the finding's id. A change copies the member, edits the copy and passes it to
 * the setter, which compares, replaces, draws a new state revision and only then signals. Unread
 * lines share the list with the findings and are told apart by category and by
 * isNotReadByTextModel.
 */
#include "Review/Model/ReviewUnit.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <calverin/detect/TextModel/TextModel.h>

namespace calverin::app {

namespace {

// Points on the edge count as inside. Testing the centre alone lets two boxes for the same word
// match although their outlines differ a little.
bool centreInside(const Rect& inner, const Rect& outer) {
  const double x = inner.midX();
  const double y = inner.midY();
  return x >= outer.minX() && x <= outer.maxX() && y >= outer.minY() && y <= outer.maxY();
}

double areaOf(const Rect& r) { return r.standardized().width * r.standardized().height; }

}  // namespace

std::vector<DetectionResult> ReviewUnit::distinctTextModelUnreadBoxes(const std::vector<DetectionResult>& detections) {
  const Rect whole{0, 0, 1, 1};
  std::vector<DetectionResult> kept;
  for (const auto& d : detections) {
    // The area test is negated so that a NaN area is skipped along with a zero one.
    if (!detect::isNotReadByTextModel(d) || d.bounds() == whole || !(areaOf(d.bounds()) > 0)) continue;
    const bool inside = std::any_of(kept.begin(), kept.end(), [&](const DetectionResult& k) {
      const auto overlap = k.bounds().standardized().intersection(d.bounds().standardized());
      // The share is measured against the new box: with an area of 0.010 and an overlap of 0.0095
      // it is 95% covered and dropped. Order matters, because a small box kept earlier stays when
      // a larger one around it follows.
      return overlap && areaOf(*overlap) >= 0.9 * areaOf(d.bounds());
    });
    if (!inside) kept.push_back(d);
  }
  return kept;
}

ReviewUnit::ReviewUnit(const kit::UnitAnalysis& analysis, std::optional<kit::AnalysisInput> input, QObject* parent)
    : QObject(parent),
      id_{static_cast<std::uint64_t>(analysis.index)},
      index_(analysis.index),
      thumbnail_(analysis.thumbnail),
      pixelSize_(analysis.pixelSize),
      coverage_(analysis.coverage),
      textLayer_(analysis.textLayer),
      turnsRead_(analysis.turnsRead),
      pixelsRead_(analysis.pixelsRead),
      analysedInput_(std::move(input)) {
  build(analysis);
}

// The moved members leave the analysis in an unspecified state, so build must read the text layer
// and coverage from textLayer_ and coverage_. It may still read detections, text regions and
// resolution from the analysis, as these are not moved.
ReviewUnit::ReviewUnit(kit::UnitAnalysis&& analysis, std::optional<kit::AnalysisInput> input, QObject* parent)
    : QObject(parent),
      id_{static_cast<std::uint64_t>(analysis.index)},
      index_(analysis.index),
      thumbnail_(std::move(analysis.thumbnail)),
      pixelSize_(analysis.pixelSize),
      coverage_(std::move(analysis.coverage)),
      textLayer_(std::move(analysis.textLayer)),
      turnsRead_(std::move(analysis.turnsRead)),
      pixelsRead_(analysis.pixelsRead),
      analysedInput_(std::move(input)) {
  build(analysis);
}

void ReviewUnit::build(const kit::UnitAnalysis& analysis) {
  // An analysis without a resolution counts as 72 DPI, where one pixel is one point. At 200 DPI a
  // width of 1700 pixels gives 1700 * 72 / 200 = 612 points.
  const double dpi = analysis.renderedAtDPI > 0 ? analysis.renderedAtDPI : 72.0;
  pointSize_ = {pixelSize_.width * 72.0 / dpi, pixelSize_.height * 72.0 / dpi};
  for (const auto& region : analysis.textRegions)
    if (!region.text.empty()) words_.push_back(region);
  // Text layer words go first and get fresh ids. The index into markable_ is what wordIndex
  // returns and what a selection's range counts in, so this order must not change once the page is
  // built.
  for (const auto& word : textLayer_)
    if (!word.text.empty()) markable_.emplace_back(Uuid::random(), word.text, word.bounds);
  // A recognised word joins only if its centre lies in no text layer word, otherwise the same word
  // could be marked twice. Layer words with empty text cover nothing, since they were not made
  // markable themselves.
  for (const auto& region : words_) {
    const bool covered = std::any_of(textLayer_.begin(), textLayer_.end(), [&](const kit::TextLayerWord& word) {
      return !word.text.empty() && centreInside(region.bounds, word.bounds);
    });
    if (!covered) markable_.push_back(region);
  }
  // Findings first, then the text model's unread lines, then the lines recognition could not read.
  for (const auto& d : analysis.detections)
    if (d.category() != PIICategory::unreadText) detections_.push_back(d);
  for (const auto& d : distinctTextModelUnreadBoxes(analysis.detections)) detections_.push_back(d);
  for (const auto& line : coverage_.unreadLineBounds) {
    // A line needs exactly four numbers to form a Rect; reading line[3] of a shorter one would run
    // past its end.
    if (line.size() != 4) continue;
    detections_.emplace_back(Uuid::random(), PIICategory::unreadText, Rect{line[0], line[1], line[2], line[3]}, 0.0f,
                             std::nullopt, std::string(coverageDetectorID), std::nullopt);
  }
  sortDetections();
  // Every finding starts with an explicit entry, though decision() also reads a missing entry as
  // undecided.
  for (const auto& detection : detections_) decisions_[detection.id()] = Decision::undecided;
}

// The sort is stable, so boxes with the same top edge keep the order in which build added them.
void ReviewUnit::sortDetections() {
  std::stable_sort(detections_.begin(), detections_.end(), [](const DetectionResult& a, const DetectionResult& b) {
    return a.bounds().minY() < b.bounds().minY();
  });
}

// The increment is atomic, so two pages built at once on different threads still get different
// numbers.
std::uint64_t ReviewUnit::nextStateRevision() {
  static std::atomic<std::uint64_t> counter{0};  // pages are built on the loading threads
  return ++counter;
}

// id_ was made from the index at analysis time and is left alone, so a page keeps its identity
// when its position changes.
void ReviewUnit::setIndex(std::int64_t index) {
  if (index_ == index) return;
  index_ = index;
  emit indexChanged();
}

void ReviewUnit::setDetections(std::vector<DetectionResult> detections) {
  if (detections_ == detections) return;
  detections_ = std::move(detections);
  ++detectionsRevision_;
  stateRevision_ = nextStateRevision();
  // The cached count is dropped before the signal, because a directly connected slot may ask for
  // toReviewCount at once and must not get the old number.
  toReviewCount_.reset();
  emit detectionsChanged();
}

void ReviewUnit::setDecisions(std::map<Uuid, Decision> decisions) {
  if (decisions_ == decisions) return;
  decisions_ = std::move(decisions);
  ++decisionsRevision_;
  stateRevision_ = nextStateRevision();
  toReviewCount_.reset();
  emit decisionsChanged();
}

// The count still to review stays cached, since it depends on findings and decisions but not on
// reason codes. The same holds for origins.
void ReviewUnit::setReasonCodes(std::map<Uuid, std::string> reasonCodes) {
  if (reasonCodes_ == reasonCodes) return;
  reasonCodes_ = std::move(reasonCodes);
  stateRevision_ = nextStateRevision();
  emit reasonCodesChanged();
}

void ReviewUnit::setOrigins(std::map<Uuid, DecisionOrigin> origins) {
  if (origins_ == origins) return;
  origins_ = std::move(origins);
  stateRevision_ = nextStateRevision();
  emit originsChanged();
}

// Being viewed is not part of state(), so it draws no new state revision and an undo step does not
// bring it back.
void ReviewUnit::setViewed(bool viewed) {
  if (viewed_ == viewed) return;
  viewed_ = viewed;
  emit viewedChanged();
}

kit::PageReviewState ReviewUnit::state() const { return {detections_, decisions_, reasonCodes_, origins_}; }

// Each setter signals for itself and only on a difference, so putting back a state that differs in
// decisions alone emits just decisionsChanged. Between the calls listeners can see new findings
// with the previous decisions.
void ReviewUnit::setState(const kit::PageReviewState& state) {
  setDetections(state.detections);
  setDecisions(state.decisions);
  setReasonCodes(state.reasonCodes);
  setOrigins(state.origins);
}

void ReviewUnit::insert(DetectionResult detection, bool approved, DecisionOrigin origin) {
  // The id is taken first because the detection is moved into the list below and must not be read
  // afterwards.
  const Uuid id = detection.id();
  auto detections = detections_;
  detections.push_back(std::move(detection));
  std::stable_sort(detections.begin(), detections.end(), [](const DetectionResult& a, const DetectionResult& b) {
    return a.bounds().minY() < b.bounds().minY();
  });
  // Findings are set before decisions, so a listener to detectionsChanged sees the new box as
  // undecided even if it is about to be approved.
  setDetections(std::move(detections));
  auto decisions = decisions_;
  decisions[id] = approved ? Decision::approved : Decision::undecided;
  setDecisions(std::move(decisions));
  auto origins = origins_;
  // Only a decided finding carries an origin; an undecided one has its entry erased, as in
  // setDecision.
  if (approved)
    origins[id] = origin;
  else
    origins.erase(id);
  setOrigins(std::move(origins));
}

void ReviewUnit::setDecision(Decision decision, const Uuid& id, DecisionOrigin origin) {
  // Boxes for lines the text model did not read take no decision from here, and the call returns
  // without a signal.
  if (isLocked(id)) return;
  // The origin first: views redraw the page when its decisions change, and then see the page's
  // final state, so what they work out from it is not worked out again for the origin.
  auto origins = origins_;
  if (decision == Decision::undecided)
    origins.erase(id);
  else
    origins[id] = origin;
  setOrigins(std::move(origins));
  auto decisions = decisions_;
  decisions[id] = decision;
  setDecisions(std::move(decisions));
}

// Clears the id from all four members, so no decision, origin or reason code outlives its finding.
// An id found nowhere leaves every copy equal to its member, and nothing is signalled.
void ReviewUnit::remove(const Uuid& id) {
  auto detections = detections_;
  std::erase_if(detections, [&](const DetectionResult& d) { return d.id() == id; });
  setDetections(std::move(detections));
  auto decisions = decisions_;
  decisions.erase(id);
  setDecisions(std::move(decisions));
  auto origins = origins_;
  origins.erase(id);
  setOrigins(std::move(origins));
  auto codes = reasonCodes_;
  codes.erase(id);
  setReasonCodes(std::move(codes));
}

// Moves or resizes a box under its old id, so its decision, origin and reason code stay attached.
// An unknown id changes nothing.
void ReviewUnit::setBounds(const Rect& rect, const Uuid& id) {
  auto it =
      std::find_if(detections_.begin(), detections_.end(), [&](const DetectionResult& d) { return d.id() == id; });
  if (it == detections_.end()) return;
  // Bounds are fractions of the page, so the rectangle is clipped to the unit square: x 0.95 with
  // width 0.1 keeps a width of 0.05. What remains must be more than 0.002 in both directions, or
  // the old bounds stay.
  const auto part = rect.standardized().intersection(Rect{0, 0, 1, 1});
  if (!part || part->width <= 0.002 || part->height <= 0.002) return;
  auto detections = detections_;
  // The iterator belongs to detections_, so its offset is used to reach the same finding in the
  // copy.
  auto& old = detections[static_cast<std::size_t>(it - detections_.begin())];
  old = DetectionResult(old.id(), old.category(), *part, old.confidence(), old.matchedText(), old.detectorID(),
                        old.tierOverride());
  setDetections(std::move(detections));
}

void ReviewUnit::setCategory(PIICategory category, const Uuid& id) {
  auto it =
      std::find_if(detections_.begin(), detections_.end(), [&](const DetectionResult& d) { return d.id() == id; });
  if (it == detections_.end()) return;
  auto detections = detections_;
  auto& old = detections[static_cast<std::size_t>(it - detections_.begin())];
  // Keep the confidence tier: a new category must not change whether the box needs a decision.
  const auto tier = old.tierOverride() ? old.tierOverride() : std::optional(detect::tier(old.category()));
  // A DetectionResult is replaced whole, with the same id, bounds, confidence, text and detector.
  // The tier goes in as an override, so a later change of category finds it there and passes it
  // on.
  old = DetectionResult(old.id(), category, old.bounds(), old.confidence(), old.matchedText(), old.detectorID(), tier);
  setDetections(std::move(detections));
}

// No code means the entry is erased, while an empty string would be stored as a code.
void ReviewUnit::setReasonCode(const std::optional<std::string>& code, const Uuid& id) {
  auto codes = reasonCodes_;
  if (code)
    codes[id] = *code;
  else
    codes.erase(id);
  setReasonCodes(std::move(codes));
}

Decision ReviewUnit::decision(const Uuid& id) const {
  auto it = decisions_.find(id);
  return it == decisions_.end() ? Decision::undecided : it->second;
}

// The pointer leads into detections_, so it may dangle after any change to the findings; copy what
// is needed first. It is null for an unknown id.
const DetectionResult* ReviewUnit::detection(const Uuid& id) const {
  for (const auto& d : detections_)
    if (d.id() == id) return &d;
  return nullptr;
}

bool ReviewUnit::isLocked(const Uuid& id) const {
  return std::any_of(detections_.begin(), detections_.end(),
                     [&](const DetectionResult& d) { return d.id() == id && detect::isNotReadByTextModel(d); });
}

// Unread lines and findings below the confidence floor never ask for a decision, so they add
// nothing to the count still to review.
bool ReviewUnit::needsDecision(const DetectionResult& detection, Decision decision) {
  if (decision != Decision::undecided) return false;
  if (detection.category() == PIICategory::unreadText) return false;
  return kit::Confidence::tier(detection) != kit::Confidence::Tier::belowFloor;
}

bool ReviewUnit::isActedOn(const DetectionResult& detection, Decision decision, UndecidedPolicy undecided) {
  // Comes before the decision is looked at, so a line the text model did not read is never acted
  // on, even if an approval is stored for it.
  if (detect::isNotReadByTextModel(detection)) return false;
  // Decided as decided; undecided, as the export's policy says of the findings still to review.
  if (const auto decided = kit::answer(decision)) return *decided;
  // An undecided finding below the floor is not acted on under any policy, because needsDecision
  // already turns it down.
  return undecided != UndecidedPolicy::leaveVisible && needsDecision(detection, decision);
}

// The result is kept in a mutable member, so this const call writes on first use. setDetections
// and setDecisions clear it; code that changes either member directly would have to do so too.
std::int64_t ReviewUnit::toReviewCount() const {
  if (!toReviewCount_) {
    std::int64_t n = 0;
    for (const auto& d : detections_)
      if (needsDecision(d, decision(d.id()))) ++n;
    toReviewCount_ = n;
  }
  return *toReviewCount_;
}

std::vector<DetectionResult> ReviewUnit::approvedDetections() const {
  std::vector<DetectionResult> out;
  for (const auto& d : detections_)
    if (decision(d.id()) == Decision::approved) out.push_back(d);
  return out;
}

std::vector<DetectionResult> ReviewUnit::undecidedFindings() const {
  std::vector<DetectionResult> out;
  for (const auto& d : detections_)
    if (needsDecision(d, decision(d.id()))) out.push_back(d);
  return out;
}

// Counts approvals and refusals alike, but leaves out unread lines even where they carry a
// decision.
std::int64_t ReviewUnit::decidedCount() const {
  return std::count_if(detections_.begin(), detections_.end(), [&](const DetectionResult& d) {
    return d.category() != PIICategory::unreadText && decision(d.id()) != Decision::undecided;
  });
}

std::vector<DetectionResult> ReviewUnit::unreadBoxes() const {
  std::vector<DetectionResult> out;
  for (const auto& d : detections_)
    if (d.category() == PIICategory::unreadText) out.push_back(d);
  return out;
}

std::vector<DetectionResult> ReviewUnit::recognitionUnreadBoxes() const {
  std::vector<DetectionResult> out;
  for (const auto& d : detections_)
    if (d.category() == PIICategory::unreadText && !detect::isNotReadByTextModel(d)) out.push_back(d);
  return out;
}

std::vector<DetectionResult> ReviewUnit::textModelUnreadBoxes() const {
  std::vector<DetectionResult> out;
  for (const auto& d : detections_)
    if (d.category() == PIICategory::unreadText && detect::isNotReadByTextModel(d)) out.push_back(d);
  return out;
}

// An unread line is settled by its own decision, by having no area, or by lying under one approved
// finding.
bool ReviewUnit::isSettled(const DetectionResult& detection) const {
  if (decision(detection.id()) != Decision::undecided) return true;
  const Rect bounds = detection.bounds().standardized();
  const double area = bounds.width * bounds.height;
  if (!(area > 0)) return true;
  for (const auto& other : detections_) {
    if (other.category() == PIICategory::unreadText || decision(other.id()) != Decision::approved) continue;
    const auto overlap = bounds.intersection(other.bounds().standardized());
    // A single box must cover 98%: for a line of area 0.02 an overlap of 0.0197 is enough, as 0.98
    // * 0.02 = 0.0196. Two approved boxes covering half each do not settle it, since overlaps are
    // not added up.
    if (overlap && overlap->width * overlap->height >= 0.98 * area) return true;
  }
  return false;
}

// Looks only at lines recognition could not read; those the text model did not read are not
// reported here.
std::vector<DetectionResult> ReviewUnit::unsettledFindings() const {
  std::vector<DetectionResult> out;
  for (const auto& d : recognitionUnreadBoxes())
    if (!isSettled(d)) out.push_back(d);
  return out;
}

std::vector<DetectionResult> ReviewUnit::detectionsActedOn(UndecidedPolicy undecided) const {
  std::vector<DetectionResult> out;
  for (const auto& d : detections_)
    if (isActedOn(d, decision(d.id()), undecided)) out.push_back(d);
  return out;
}

// A word both recognised and in the text layer appears twice, as the two lists are joined without
// matching them.
std::vector<Rect> ReviewUnit::wordBounds() const {
  std::vector<Rect> out;
  out.reserve(words_.size() + textLayer_.size());
  for (const auto& w : words_) out.push_back(w.bounds);
  for (const auto& w : textLayer_) out.push_back(w.bounds);
  return out;
}

// Takes the index as it stands now, not the one from the analysis. Decisions are not part of the
// result, and the thumbnail and resolution stay at their defaults.
kit::UnitAnalysis ReviewUnit::handedOver() const {
  kit::UnitAnalysis page;
  page.index = index_;
  page.pixelSize = pixelSize_;
  page.detections = detections_;
  page.coverage = coverage_;
  page.textRegions = words_;
  page.textLayer = textLayer_;
  page.turnsRead = turnsRead_;
  page.pixelsRead = pixelsRead_;
  return page;
}

std::vector<int> ReviewUnit::textTurns() const { return kit::UnitAnalysis::turnsOf(words_, textLayer_); }

std::vector<double> ReviewUnit::textAngles() const { return kit::UnitAnalysis::anglesOf(words_, textLayer_); }

bool ReviewUnit::hasWholePageBox() const {
  for (const auto& d : detections_) {
    if (decision(d.id()) != Decision::approved) continue;
    const Rect b = d.bounds().standardized();
    // Both sides must exceed 0.98, so an approved box of 0.99 by 0.97 does not count as the whole
    // page.
    if (b.width > 0.98 && b.height > 0.98) return true;
  }
  return false;
}

std::optional<std::int64_t> ReviewUnit::wordIndex(const Point& at) const {
  if (markable_.empty()) return std::nullopt;
  constexpr double grow = 0.004;
  // The first word whose grown bounds hold the point wins, so where two overlap the text layer's
  // word goes before a recognised one.
  for (std::size_t i = 0; i < markable_.size(); ++i) {
    const Rect b = markable_[i].bounds.standardized();
    if (at.x >= b.x - grow && at.x <= b.x + b.width + grow && at.y >= b.y - grow && at.y <= b.y + b.height + grow)
      return static_cast<std::int64_t>(i);
  }
  std::size_t best = 0;
  double bestDistance = 0;
  for (std::size_t i = 0; i < markable_.size(); ++i) {
    const Rect b = markable_[i].bounds.standardized();
    // The distance along each axis is zero while the point lies within the box's span on that
    // axis.
    const double dx = at.x < b.minX() ? b.minX() - at.x : (at.x > b.maxX() ? at.x - b.maxX() : 0);
    const double dy = at.y < b.minY() ? b.minY() - at.y : (at.y > b.maxY() ? at.y - b.maxY() : 0);
    // Weighing height keeps the choice on the line being pointed at: a word 0.03 to the side
    // scores 0.03, while one 0.01 below scores 0.04 and loses.
    const double distance = std::hypot(dx, 4 * dy);
    if (i == 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<std::int64_t>(best);
}

}  // namespace calverin::app
