#include "calverin/detect/Engine/Deduplication.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "Normalization/TextSupport.h"
#include "calverin/detect/Normalization/RegularExpression.h"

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

// National numbers read with their own check digits and a fixed layout.
bool isCheckedNationalNumber(PIICategory c) {
  return c == PIICategory::twNationalID || c == PIICategory::hkID || c == PIICategory::cnResidentID ||
         c == PIICategory::twARC || c == PIICategory::myNRIC || c == PIICategory::egNationalID;
}

}  // namespace

int Deduplication::evidence(const DetectionResult& r) {
  const PIICategory c = r.category();
  if (c == PIICategory::creditCard || c == PIICategory::cardExpiry || c == PIICategory::iban ||
      isCheckedNationalNumber(c) || nationalID(c))
    return 2;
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
      const bool sameText =
          k.matchedText() == q.matchedText() || (k.tier() == DetectionTier::fuzzy && q.tier() == DetectionTier::fuzzy);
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

namespace calverin::detect {

int Deduplication::specificity(PIICategory c) {
  // National numbers: their own check and a fixed layout (a NIR may pass Luhn too).
  if (isCheckedNationalNumber(c)) return 7;
  switch (c) {
    case PIICategory::iban:
      return 8;  // validated over its whole length; card-like digit runs inside it are pieces of it
    case PIICategory::creditCard:
      return 6;
    case PIICategory::emailAddress:
    case PIICategory::macAddress:
    case PIICategory::ipv4Address:
    case PIICategory::niNumber:
    case PIICategory::ssn:
    case PIICategory::itin:
    case PIICategory::vin:
      return 5;
    case PIICategory::imei:  // a Luhn digit alone: national numbers with their own checks come first
    case PIICategory::ipv6Address:
    case PIICategory::cardExpiry:
    case PIICategory::dateOfBirth:
    case PIICategory::sortCode:
    case PIICategory::licensePlateUK:
    case PIICategory::licensePlateNL:
    case PIICategory::licensePlateFR:
    case PIICategory::licensePlateBE:
    case PIICategory::envCredential:
      return 4;
    case PIICategory::phoneNumber:
    case PIICategory::postalAddress:
    case PIICategory::streetAddress:
      return 3;
    case PIICategory::dateTimestamp:
    case PIICategory::currencyAmount:
      return 2;
    case PIICategory::idNumber:
    case PIICategory::longNumericID:
    case PIICategory::genericHighEntropySecret:
      return 1;
    default:
      break;
  }
  if (nationalID(c)) return 7;
  if (c <= PIICategory::pypiToken) return 5;  // credentials of a known format
  return 0;  // names, picture findings, user patterns and information are never compared
}

namespace {

// Bounds on the comparisons of one block (places × kept places stays small).
constexpr size_t kMostPlaces = 64;
constexpr size_t kMostFindingsPerBlock = 1000;

struct Placed {
  size_t index;                    // in the input
  int block = -1;                  // the one block whose text holds the value
  std::vector<Utf16Range> places;  // where the value stands in that block's normalised text
};

std::vector<Utf16Range> placesOf(const icu::UnicodeString& haystack, const icu::UnicodeString& needle) {
  std::vector<Utf16Range> out;
  if (needle.isEmpty()) return out;
  for (int32_t at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + 1))
    out.push_back({at, needle.length()});
  return out;
}

bool intersects(const Utf16Range& a, const Utf16Range& b) { return a.location < b.end() && b.location < a.end(); }
bool inside(const Utf16Range& a, const Utf16Range& outer) {
  return a.location >= outer.location && a.end() <= outer.end();
}

DetectionTier stronger(DetectionTier a, DetectionTier b) { return rawValue(a) <= rawValue(b) ? a : b; }

}  // namespace

std::vector<DetectionResult> Deduplication::resolveOverlaps(const std::vector<DetectionResult>& results,
                                                            const OCRResult& ocr) {
  const auto& blocks = ocr.textBlocks;
  if (results.size() < 2 || blocks.empty()) return results;

  // Place each comparable finding in the block its box lies in (in text mode, its line).
  std::map<int, std::vector<Placed>> byBlock;
  std::map<std::pair<int, std::string>, std::vector<Utf16Range>> searched;
  for (size_t i = 0; i < results.size(); ++i) {
    const auto& r = results[i];
    if (specificity(r.category()) == 0 || r.tier() == DetectionTier::informational) continue;
    if (!r.matchedText() || r.matchedText()->empty()) continue;
    // The block holding most of the box; a box spread over several blocks is left alone (edges
    // that touch only through rounding do not count).
    const Rect box = r.bounds().standardized();
    const double area = box.area();
    if (!(area > 0)) continue;
    int block = -1;
    bool spread = false;
    for (size_t b = 0; b < blocks.size(); ++b) {
      auto common = blocks[b].bounds().standardized().intersection(box);
      if (!common || common->area() < 0.25 * area) continue;
      if (block >= 0) spread = true;
      block = static_cast<int>(b);
    }
    if (block < 0 || spread) continue;
    auto key = std::make_pair(block, *r.matchedText());
    auto found = searched.find(key);
    if (found == searched.end())
      found = searched
                  .emplace(key,
                           placesOf(blocks[static_cast<size_t>(block)].normalisedText16(), text::u16(*r.matchedText())))
                  .first;
    // A value repeated very often on one line is left as it is: comparing every place with every
    // other would make the work grow with the square of the line.
    if (found->second.empty() || found->second.size() > kMostPlaces) continue;
    byBlock[block].push_back(Placed{i, block, found->second});
  }

  std::vector<std::optional<DetectionResult>> out(results.begin(), results.end());
  for (auto& [block, placed] : byBlock) {
    if (placed.size() < 2 || placed.size() > kMostFindingsPerBlock) continue;
    // A validated value is not taken over by a stricter-looking piece of it (a card number holding
    // nine digits that pass a national check): the piece ranks no higher than its container.
    std::map<size_t, int> rank;
    for (const Placed& p : placed) rank[p.index] = specificity(results[p.index].category());
    {
      for (const Placed& outer : placed) {
        const int so = specificity(results[outer.index].category());
        if (so < 5 || outer.places.size() != 1) continue;
        const Utf16Range& o = outer.places.front();
        for (const Placed& piece : placed) {
          const bool within = std::all_of(piece.places.begin(), piece.places.end(),
                                          [&](const Utf16Range& q) { return inside(q, o) && q.length < o.length; });
          if (within) rank[piece.index] = std::min(rank[piece.index], so);
        }
      }
    }
    // Strongest first: stricter form, then the longer value, then the ranking of duplicate removal.
    std::stable_sort(placed.begin(), placed.end(), [&](const Placed& a, const Placed& b) {
      const auto& ra = results[a.index];
      const auto& rb = results[b.index];
      const int sa = rank[a.index], sb = rank[b.index];
      if (sa != sb) return sa > sb;
      if (a.places.front().length != b.places.front().length) return a.places.front().length > b.places.front().length;
      return rankingKey(ra) > rankingKey(rb);
    });
    const icu::UnicodeString& line = blocks[static_cast<size_t>(block)].normalisedText16();
    struct Kept {
      size_t index;
      std::vector<Utf16Range> places;
    };
    std::vector<Kept> kept;
    for (const Placed& w : placed) {
      const DetectionResult& weak = results[w.index];
      // Each place of the weaker value, with the kept findings it shares characters with.
      bool everywhereCovered = true;
      std::vector<std::pair<Utf16Range, size_t>> widen;  // place, kept entry to widen over it
      for (const Utf16Range& p : w.places) {
        std::vector<size_t> hits;
        bool within = false;
        for (size_t k = 0; k < kept.size(); ++k) {
          const DetectionResult& strong = *out[kept[k].index];
          for (const Utf16Range& q : kept[k].places) {
            if (!intersects(p, q)) continue;
            if (strong.category() == weak.category()) {
              if (inside(p, q)) within = true;  // a piece of a longer value of its own kind
              continue;
            }
            hits.push_back(k);
            if (inside(p, q)) within = true;
          }
        }
        if (within) continue;
        if (hits.size() == 1 && kept[hits[0]].places.size() == 1) {
          widen.emplace_back(p, hits[0]);
          continue;
        }
        everywhereCovered = false;  // stands alone here, or across several values: it stays
        break;
      }
      if (!everywhereCovered) {
        kept.push_back({w.index, w.places});
        continue;
      }
      // The weaker finding goes; what it marked stays marked by the kept ones.
      out[w.index].reset();
      std::set<size_t> touched;
      for (auto& [p, k] : widen) {
        Utf16Range& q = kept[k].places.front();
        const int32_t from = std::min(q.location, p.location), to = std::max(q.end(), p.end());
        q = {from, to - from};
        touched.insert(k);
      }
      for (size_t k = 0; k < kept.size(); ++k) {
        const DetectionResult& strong = *out[kept[k].index];
        bool overlapped = touched.contains(k);
        for (const Utf16Range& p : w.places)
          for (const Utf16Range& q : kept[k].places)
            if (intersects(p, q) && strong.category() != weak.category()) overlapped = true;
        if (!overlapped) continue;
        const DetectionTier tier = stronger(strong.tier(), weak.tier());
        const Utf16Range& q = kept[k].places.front();
        std::optional<std::string> matched = strong.matchedText();
        Rect box = strong.bounds();
        if (touched.contains(k)) {
          matched = text::u8(line, q.location, q.end());
          box = box.united(weak.bounds());
        }
        if (tier == strong.tier() && !touched.contains(k)) continue;
        out[kept[k].index] = DetectionResult(strong.id(), strong.category(), box, strong.confidence(), matched,
                                             strong.detectorID(), tier);
      }
    }
  }
  std::vector<DetectionResult> finalList;
  finalList.reserve(results.size());
  for (auto& r : out)
    if (r) finalList.push_back(std::move(*r));
  return finalList;
}

}  // namespace calverin::detect
