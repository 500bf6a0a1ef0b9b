#include "calverin/detect/Engine/Deduplication.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

#include "Normalization/TextSupport.h"

namespace calverin::detect {

namespace {

using Key = std::tuple<int, int, float>;

Key rankingKey(const DetectionResult& r) {
  return {r.tier() == DetectionTier::deterministic ? 1 : 0, Deduplication::evidence(r), r.confidence()};
}

double areaOf(const Rect& r) { return r.width * r.height; }

double intersectionArea(const Rect& a, const Rect& b) {
  auto i = a.standardized().intersection(b.standardized());
  return i ? areaOf(*i) : 0.0;
}

// Intersection area over union, or nullopt when the union is empty.
std::optional<double> iou(const Rect& a, const Rect& b) {
  const double inter = intersectionArea(a, b);
  const double denominator = a.area() + b.area() - inter;
  if (!(denominator > 0)) return std::nullopt;
  return inter / denominator;
}

std::optional<double> coverage(const Rect& of, const Rect& by) {
  const double area = of.area();
  if (!(area > 0)) return std::nullopt;
  return intersectionArea(of, by) / area;
}

bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

int32_t textLength(const std::optional<std::string>& t) { return t ? text::characterCount(*t) : 0; }

}  // namespace

int Deduplication::evidence(const DetectionResult& r) {
  switch (r.category()) {
    case PIICategory::creditCard:
    case PIICategory::cardExpiry:
    case PIICategory::iban:
    case PIICategory::twNationalID:
    case PIICategory::hkID:
    case PIICategory::cnResidentID:
    case PIICategory::twARC:
    case PIICategory::myNRIC:
    case PIICategory::egNationalID:
      return 2;
    default:
      break;
  }
  if (nationalID(r.category())) return 2;
  if (startsWith(r.detectorID(), "DocumentLayoutDetector")) return 2;
  if (startsWith(r.detectorID(), "DataDetectorBridge") || startsWith(r.detectorID(), "EntityDetector")) return 0;
  return 1;
}

std::vector<DetectionResult> Deduplication::deduplicate(const std::vector<DetectionResult>& results) {
  std::vector<DetectionResult> unread;
  std::vector<DetectionResult> others;
  for (const auto& r : results) (r.category() == PIICategory::unreadText ? unread : others).push_back(r);
  std::stable_sort(others.begin(), others.end(),
                   [](const DetectionResult& a, const DetectionResult& b) { return rankingKey(a) > rankingKey(b); });

  std::vector<DetectionResult> kept;
  for (const auto& q : others) {
    // Same detection: one category, same text (or both fuzzy), boxes mostly overlapping.
    bool finished = false;
    for (auto& k : kept) {
      if (k.category() != q.category()) continue;
      const bool sameText = k.matchedText() == q.matchedText() ||
                            (k.tier() == DetectionTier::fuzzy && q.tier() == DetectionTier::fuzzy);
      if (!sameText) continue;
      auto covQ = coverage(q.bounds(), k.bounds());
      auto covK = coverage(k.bounds(), q.bounds());
      if (!((covQ && *covQ >= 0.8) || (covK && *covK >= 0.8))) continue;
      const int32_t lq = textLength(q.matchedText());
      const int32_t lk = textLength(k.matchedText());
      if (lq > lk || (lq == lk && q.bounds().area() < k.bounds().area())) {
        k = DetectionResult(DetectionResult::freshID(), k.category(), q.bounds(), k.confidence(), q.matchedText(),
                            k.detectorID(), k.tier());
      }
      finished = true;
      break;
    }
    if (finished) continue;

    // Contained in stronger evidence.
    const int eq = evidence(q);
    bool dropped = false;
    for (const auto& k : kept) {
      if (evidence(k) <= eq) continue;
      auto cov = coverage(q.bounds(), k.bounds());
      if (!cov || *cov < 0.5) continue;
      auto overlap = iou(k.bounds(), q.bounds());
      if (!overlap || *overlap <= 0.8) {
        dropped = true;
        break;
      }
    }
    if (dropped) continue;

    // Same box.
    bool sameBox = false;
    for (auto& k : kept) {
      auto overlap = iou(k.bounds(), q.bounds());
      if (!overlap || *overlap <= 0.8) continue;
      sameBox = true;
      if (eq > evidence(k) && rawValue(k.tier()) < rawValue(q.tier())) {
        k = DetectionResult(DetectionResult::freshID(), q.category(), q.bounds(), q.confidence(), q.matchedText(),
                            q.detectorID(), k.tier());
      }
      break;
    }
    if (sameBox) continue;
    kept.push_back(q);
  }
  unread.insert(unread.end(), kept.begin(), kept.end());
  return unread;
}

std::vector<DetectionResult> Deduplication::deduplicateByValue(const std::vector<DetectionResult>& results) {
  std::vector<std::string> order;
  std::map<std::string, DetectionResult> stored;
  for (const auto& r : results) {
    std::string key(rawValue(r.category()));
    key.push_back('|');
    if (r.category() == PIICategory::unreadText) {
      char buffer[128];
      std::snprintf(buffer, sizeof buffer, "%.17g,%.17g,%.17g,%.17g", r.bounds().x, r.bounds().y, r.bounds().width,
                    r.bounds().height);
      key += buffer;
    } else if (r.matchedText()) {
      key += text::lower(*r.matchedText());
    }
    auto it = stored.find(key);
    if (it == stored.end()) {
      stored.emplace(key, r);
      order.push_back(key);
    } else if (rankingKey(r) > rankingKey(it->second)) {
      it->second = r;
    }
  }
  std::vector<DetectionResult> out;
  out.reserve(order.size());
  for (const auto& key : order) out.push_back(stored.at(key));
  return out;
}

}  // namespace calverin::detect
