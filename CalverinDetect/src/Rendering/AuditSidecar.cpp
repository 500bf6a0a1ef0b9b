/*
 * Turns detection results into a JSON audit record. Construction reduces each result to a plain
 * region record, in input order, and encoding later writes those records with the shared header
 * fields. Encoding returns the complete bytes or throws EncodingError, so a caller gets no partial
 * document. A separate helper produces a labelled digest string from raw bytes.
 */
#include <calverin/detect/Rendering/AuditSidecar.h>

#include <calverin/platform/Iso8601.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <utility>

namespace calverin::detect {

namespace {

using nlohmann::json;

// JSON has no NaN or infinity and the library would write null instead, so such a value is refused
// and `what` names it in the message.
json finiteNumber(double value, const char* what) {
  if (!std::isfinite(value)) throw AuditSidecar::EncodingError(std::string("cannot encode a non-finite ") + what);
  return value;
}

// A 32-bit float written with the fewest digits that read back as the same float ("0.9", not
// "0.8999999761581421").
json shortestFloat(float value, const char* what) {
  if (!std::isfinite(value)) throw AuditSidecar::EncodingError(std::string("cannot encode a non-finite ") + what);
  char buffer[64];
  // The library stores floating-point numbers as double, so the float is printed in its shortest
  // form and those digits are read back as a double. 0.9f gives "0.9", then the double nearest
  // 0.9, which is written as 0.9 again.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  double widened = value;
  std::from_chars(buffer, result.ptr, widened);
  return widened;
}

}  // namespace

AuditSidecar::AuditSidecar(const std::vector<DetectionResult>& results, std::string imageHash,
                           const RedactionStyle& style, std::string appVersion)
    : AuditSidecar(results, std::move(imageHash), style, std::move(appVersion), std::chrono::system_clock::now()) {}

// The time comes from the caller, so this overload does not read the clock. Of the style, only its
// name is kept.
AuditSidecar::AuditSidecar(const std::vector<DetectionResult>& results, std::string imageHash,
                           const RedactionStyle& style, std::string appVersion,
                           std::chrono::system_clock::time_point generatedAt)
    : generatedAt_(generatedAt),
      appVersion_(std::move(appVersion)),
      imageHash_(std::move(imageHash)),
      redactionStyle_(style.name()) {
  regions_.reserve(results.size());
  for (const DetectionResult& result : results) {
    // A rectangle stored with a negative side is recorded as the area it covers.
    const Rect r = result.bounds().standardized();
    // The tier is derived from the category, so the two cannot disagree within a record.
    regions_.push_back(AuditRegion{std::string(rawValue(result.category())), rawValue(tier(result.category())),
                                   result.detectorID(), result.confidence(),
                                   AuditRegion::AuditBounds{r.x, r.y, r.width, r.height}});
  }
}

platform::Bytes AuditSidecar::jsonData() const {
  json regions = json::array();
  for (const AuditRegion& region : regions_) {
    regions.push_back(json{
        {"category", region.category},
        {"tier", region.tier},
        {"detectorID", region.detectorID},
        {"confidence", shortestFloat(region.confidence, "confidence")},
        {"bounds", json{{"x", finiteNumber(region.bounds.x, "coordinate")},
                        {"y", finiteNumber(region.bounds.y, "coordinate")},
                        {"width", finiteNumber(region.bounds.width, "coordinate")},
                        {"height", finiteNumber(region.bounds.height, "coordinate")}}},
    });
  }
  // json objects keep their keys sorted.
  const json root{
      {"version", version_},
      {"generatedAt", platform::iso8601::format(generatedAt_)},
      {"appVersion", appVersion_},
      {"imageHash", imageHash_},
      {"redactionStyle", redactionStyle_},
      {"regions", std::move(regions)},
  };
  std::string text;
  try {
    // Strings are checked for valid UTF-8 here, not when the object is built, so the try needs to
    // cover only this call. Errors for non-finite numbers are thrown earlier, already as
    // EncodingError.
    text = root.dump(2);
  } catch (const json::exception& error) {
    // Text that is not valid UTF-8 (a caller's version or digest string) cannot be written.
    throw EncodingError(error.what());
  }
  return platform::Bytes(text.begin(), text.end());
}

// The prefix names the algorithm, so the string differs from a bare hex digest and must be
// compared with its prefix.
std::string AuditSidecar::sha256(platform::ByteView bytes) {
  const auto digest = platform::crypto::sha256(bytes);
  return "sha256:" + platform::hexEncode(digest);
}

}  // namespace calverin::detect
