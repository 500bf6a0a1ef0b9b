/*
 * Scores an engine against a hand-annotated set of pictures and gives recall and precision counts
 * per category. The ground-truth file is decoded in full before any picture is analysed, so a
 * malformed entry ends the run with an exception. After that, a picture that cannot be opened or
 * analysed is reported to the progress stream and left out of the tallies. Annotations are checked
 * against findings for hits and misses, then findings against annotations for false alarms, both
 * by category and overlap. The four tallies are joined per category at the end.
 */
#include <calverin/detect/Calibration/BenchmarkSuite.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace calverin::detect {

namespace {

// The category stays a plain string here; a name the engine does not know passes decoding and is
// skipped later, in run.
struct Annotation {
  std::string category;
  Rect bounds;
};
struct GroundTruth {
  std::string imageName;
  std::vector<Annotation> annotations;
};

// Returns a reference into `o`, so the parsed document has to outlive it. A value that is not an
// object counts as a missing key.
const nlohmann::json& need(const nlohmann::json& o, const char* key) {
  if (!o.is_object() || !o.contains(key)) throw std::runtime_error(std::string("ground truth: missing key ") + key);
  return o.at(key);
}
double number(const nlohmann::json& v) {
  if (!v.is_number()) throw std::runtime_error("ground truth: a bound is not a number");
  return v.get<double>();
}
std::string text(const nlohmann::json& v) {
  if (!v.is_string()) throw std::runtime_error("ground truth: a value is not a string");
  return v.get<std::string>();
}

// All or nothing: one missing key or wrongly typed value throws and no entries come back, and
// malformed JSON throws from the parser. An empty array is valid and gives no entries.
std::vector<GroundTruth> decode(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the ground-truth file");
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto j = nlohmann::json::parse(bytes);
  if (!j.is_array()) throw std::runtime_error("ground truth: not an array");
  std::vector<GroundTruth> out;
  for (const auto& e : j) {
    GroundTruth g{text(need(e, "imageName")), {}};
    const auto& annotations = need(e, "annotations");
    if (!annotations.is_array()) throw std::runtime_error("ground truth: annotations is not an array");
    for (const auto& a : annotations) {
      const auto& b = need(a, "bounds");
      g.annotations.push_back({text(need(a, "category")), Rect{number(need(b, "x")), number(need(b, "y")),
                                                               number(need(b, "width")), number(need(b, "height"))}});
    }
    out.push_back(std::move(g));
  }
  return out;
}

std::string describe(const Rect& r) {
  std::ostringstream s;
  s << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
  return s.str();
}

}  // namespace

// Share of the annotated values that were found: 8 hits and 2 misses give 0.8. With nothing
// annotated it is 0.0 rather than a division by zero, so 0.0 can also mean "no samples";
// sampleCount tells the two apart.
double BenchmarkResult::recall() const noexcept {
  const auto d = truePositives + falseNegatives;
  return d > 0 ? static_cast<double>(truePositives) / static_cast<double>(d) : 0.0;
}

double BenchmarkResult::precision() const noexcept {
  const auto d = truePositives + falsePositives;
  return d > 0 ? static_cast<double>(truePositives) / static_cast<double>(d) : 0.0;
}

BenchmarkSuite::BenchmarkSuite(std::ostream& progress) : progress_(progress) {}

bool BenchmarkSuite::matches(const Rect& f, const Rect& a) noexcept {
  // The right and bottom edges are taken as x + width and y + height, which needs rectangles
  // without negative sizes.
  const Rect F = f.standardized(), A = a.standardized();
  const double left = std::max(F.x, A.x), right = std::min(F.x + F.width, A.x + A.width);
  const double top = std::max(F.y, A.y), bottom = std::min(F.y + F.height, A.y + A.height);
  // Rectangles that only touch have an empty intersection.
  if (!(right > left) || !(bottom > top)) return false;
  const double inter = (right - left) * (bottom - top);
  const double uni = F.width * F.height + A.width * A.height - inter;
  // Intersection over union of at least one half. Two 10 by 10 squares shifted sideways by 3 share
  // 70 of 130 (0.54) and match; shifted by 4 they share 60 of 140 (0.43) and do not.
  return uni > 0 && inter / uni >= 0.5;
}

std::vector<BenchmarkResult> BenchmarkSuite::run(const Engine& engine, const std::filesystem::path& groundTruth,
                                                 const std::filesystem::path& imageDirectory) const {
  const auto entries = decode(groundTruth);
  std::map<std::string, int64_t> tp, fp, fn, samples;  // keyed by raw value: ordered as the results are
  const size_t count = entries.size();
  for (size_t i = 0; i < count; ++i) {
    const auto& entry = entries[i];
    const auto image = imageDirectory / entry.imageName;
    if (!engine.openImage(image)) {
      progress_ << "[BenchmarkSuite] [" << i + 1 << "/" << count << "] Warning: could not load " << entry.imageName
                << " \u2014 skipping\n";
      continue;
    }
    progress_ << "[BenchmarkSuite] [" << i + 1 << "/" << count << "] Analysing " << entry.imageName << "\u2026\n";
    std::vector<DetectionResult> findings;
    try {
      findings = engine.analyze(image);
    } catch (const std::exception& e) {
      progress_ << "[BenchmarkSuite]   Analysis failed: " << e.what() << " \u2014 skipping\n";
      continue;
    }
    for (const auto& a : entry.annotations) {
      const auto category = piiCategoryFromRaw(a.category);
      if (!category) {
        progress_ << "[BenchmarkSuite]   Unknown category '" << a.category << "' \u2014 skipping annotation\n";
        continue;
      }
      // Counted before the match is looked for, so the sample count of a category equals its hits
      // plus its misses.
      ++samples[a.category];
      // Findings are not used up by a match: one finding can satisfy several overlapping
      // annotations of its category.
      const bool found = std::any_of(findings.begin(), findings.end(), [&](const DetectionResult& f) {
        return f.category() == *category && matches(f.bounds(), a.bounds);
      });
      if (found) {
        ++tp[a.category];
      } else {
        ++fn[a.category];
        progress_ << "[BenchmarkSuite]   FN: missed " << a.category << " at " << describe(a.bounds) << "\n";
      }
    }
    for (const auto& f : findings) {
      const std::string raw(rawValue(f.category()));
      bool annotated = false, matched = false;
      for (const auto& a : entry.annotations) {
        if (a.category != raw) continue;
        annotated = true;
        if (matches(f.bounds(), a.bounds)) matched = true;
      }
      // A finding counts as false only when its category is annotated somewhere on the same
      // picture. A phone number found on a picture annotated with names alone changes no tally, so
      // precision says nothing about such findings.
      if (annotated && !matched) ++fp[raw];
    }
  }
  std::map<std::string, BenchmarkResult> results;
  const auto add = [&](const std::map<std::string, int64_t>& tally, int64_t BenchmarkResult::*field) {
    for (const auto& [raw, n] : tally) {
      auto it = results.find(raw);
      // Adds a category the first time any tally names it; tallies that lack it leave their field
      // as BenchmarkResult initialises it.
      if (it == results.end()) it = results.emplace(raw, BenchmarkResult{*piiCategoryFromRaw(raw)}).first;
      it->second.*field = n;
    }
  };
  add(tp, &BenchmarkResult::truePositives);
  add(fp, &BenchmarkResult::falsePositives);
  add(fn, &BenchmarkResult::falseNegatives);
  add(samples, &BenchmarkResult::sampleCount);
  std::vector<BenchmarkResult> out;
  for (auto& [raw, r] : results) out.push_back(r);
  return out;
}

}  // namespace calverin::detect
