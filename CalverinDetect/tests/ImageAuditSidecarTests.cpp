/*
 * Checks the JSON record AuditSidecar makes of a set of findings: which fields it holds, how they
 * are written, and which inputs it refuses to encode. Each test builds findings in memory, passes
 * them with an image hash, a redaction style and an app version to AuditSidecar, and mostly parses
 * the bytes from jsonData() back to compare values. Layout and number spelling are checked on the
 * raw text instead, since parsing loses both. A fixed time keeps the output repeatable.
 */
#include <calverin/detect/Rendering/AuditSidecar.h>

#include <calverin/platform/Iso8601.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

using namespace calverin::detect;
using calverin::platform::Uuid;
using nlohmann::json;

namespace {

// Each finding carries the same matched text, "secret value", so one search of the output shows
// whether matched text leaked from any of them. The override sets a tier on the finding that may
// differ from its category's own.
DetectionResult finding(PIICategory category, Rect bounds, float confidence, std::string detector,
                        std::optional<DetectionTier> override = std::nullopt) {
  return DetectionResult(Uuid::random(), category, bounds, confidence, std::string("secret value"), std::move(detector),
                         override);
}

std::string text(const calverin::platform::Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Whole seconds in UTC, so the stamp can be compared as exact text after a round trip through the
// record.
const std::chrono::system_clock::time_point kTime = *calverin::platform::iso8601::parse("2026-03-01T09:30:00Z");

}  // namespace

TEST(ImageAuditSidecar, WritesSortedPrettyJsonWithoutMatchedText) {
  const std::vector<DetectionResult> results = {
      finding(PIICategory::emailAddress, Rect{0.1, 0.2, 0.3, 0.05}, 0.9f, "StructuredPIIDetector.email_address"),
      finding(PIICategory::legalReference, Rect{0, 0, 1, 0.1}, 1.0f, "LegalReferenceDetector"),
      finding(PIICategory::personalName, Rect{0.5, 0.5, 0.1, 0.1}, 0.75f, "EntityDetector",
              DetectionTier::deterministic),
  };
  const std::string hash = AuditSidecar::sha256({});
  const AuditSidecar sidecar(results, hash, RedactionStyle(1, 0, 0, 1), "2.4.1 (812)", kTime);
  const std::string out = text(sidecar.jsonData());

  EXPECT_EQ(out.find("secret value"), std::string::npos);
  EXPECT_NE(out.find('\n'), std::string::npos);
  // Keys in sorted order at every level.
  auto order = [&](std::initializer_list<const char*> keys, std::size_t from = 0) {
    // Each search starts where the previous key was found, so a key that only occurs earlier
    // fails. Other keys may stand between two listed ones. The quotes matter for short keys such
    // as x, which would otherwise match inside other words. ASSERT_NE leaves only this lambda on
    // failure, and the test goes on.
    std::size_t last = from;
    for (const char* key : keys) {
      const std::size_t at = out.find(std::string("\"") + key + "\"", last);
      ASSERT_NE(at, std::string::npos) << key;
      last = at;
    }
  };
  order({"appVersion", "generatedAt", "imageHash", "redactionStyle", "regions", "version"});
  // The keys of bounds come before category because the nested object is written out in full where
  // its own key sorts, ahead of the region's remaining keys.
  order({"bounds", "height", "width", "x", "y", "category", "confidence", "detectorID", "tier"}, out.find("regions"));

  const json j = json::parse(out);
  EXPECT_EQ(j["version"], "1.0");
  EXPECT_EQ(j["generatedAt"], "2026-03-01T09:30:00Z");
  EXPECT_EQ(j["appVersion"], "2.4.1 (812)");
  EXPECT_EQ(j["imageHash"], hash);
  EXPECT_EQ(j["redactionStyle"], "solidFill");
  ASSERT_EQ(j["regions"].size(), 3u);
  const json& first = j["regions"][0];
  EXPECT_EQ(first["category"], "email_address");
  EXPECT_EQ(first["detectorID"], "StructuredPIIDetector.email_address");
  EXPECT_EQ(first["tier"], 1);
  // The comparison above would also accept 1.0, as nlohmann compares integers and floats by value,
  // so the number's type is checked separately.
  EXPECT_TRUE(first["tier"].is_number_integer());
  EXPECT_EQ(first["bounds"], (json{{"x", 0.1}, {"y", 0.2}, {"width", 0.3}, {"height", 0.05}}));
  // A 32-bit confidence is written with the digits it was given.
  EXPECT_NE(out.find("\"confidence\": 0.9,"), std::string::npos) << out;
  // 0.75 is exact in binary and would pass even if simply widened to double; 0.9f would then come
  // out as 0.8999999761581421. The comma in the search marks the end of the number, so extra
  // digits fail.
  EXPECT_NE(out.find("\"confidence\": 0.75,"), std::string::npos) << out;
  EXPECT_EQ(j["regions"][1]["tier"], 4);
  // The default tier of the category, not the finding's override.
  EXPECT_EQ(j["regions"][2]["tier"], 2);
  EXPECT_EQ(j["regions"][2]["category"], "personal_name");
}

TEST(ImageAuditSidecar, EmptyRegionsAndDefaultStyle) {
  const AuditSidecar sidecar({}, "sha256:x", RedactionStyle::defaultStyle(), "1.0");
  const json j = json::parse(text(sidecar.jsonData()));
  EXPECT_TRUE(j["regions"].is_array());
  EXPECT_TRUE(j["regions"].empty());
  EXPECT_EQ(j["redactionStyle"], "solidFill");
  const auto generated = calverin::platform::iso8601::parse(j["generatedAt"].get<std::string>());
  ASSERT_TRUE(generated);
  // No time was passed to this sidecar, so it stamps the current one; the margin allows for a slow
  // run.
  EXPECT_LT(std::chrono::abs(std::chrono::system_clock::now() - *generated), std::chrono::minutes(5));
}

// A rectangle stored with negative sides is recorded as the area it covers, origin moved.
TEST(ImageAuditSidecar, NegativeSidesAreRecordedAsTheCoveredArea) {
  // Here x becomes 0.5 - 0.2 = 0.3 and y becomes 0.6 - 0.1 = 0.5, while the sides turn positive.
  const AuditSidecar sidecar({finding(PIICategory::face, Rect{0.5, 0.6, -0.2, -0.1}, 0.8f, "VisionDetector.face")}, "h",
                             RedactionStyle::defaultStyle(), "1", kTime);
  const json bounds = json::parse(text(sidecar.jsonData()))["regions"][0]["bounds"];
  EXPECT_DOUBLE_EQ(bounds["x"].get<double>(), 0.3);
  EXPECT_DOUBLE_EQ(bounds["y"].get<double>(), 0.5);
  EXPECT_DOUBLE_EQ(bounds["width"].get<double>(), 0.2);
  EXPECT_DOUBLE_EQ(bounds["height"].get<double>(), 0.1);
}

TEST(ImageAuditSidecar, RecordsAtDifferentTimesDifferOnlyInTime) {
  const std::vector<DetectionResult> results = {
      finding(PIICategory::iban, Rect{0.2, 0.3, 0.4, 0.02}, 1.0f, "StructuredPIIDetector.iban")};
  json a = json::parse(text(AuditSidecar(results, "h", RedactionStyle::defaultStyle(), "1", kTime).jsonData()));
  json b = json::parse(text(
      AuditSidecar(results, "h", RedactionStyle::defaultStyle(), "1", kTime + std::chrono::seconds(61)).jsonData()));
  EXPECT_NE(a["generatedAt"], b["generatedAt"]);
  a.erase("generatedAt");
  b.erase("generatedAt");
  EXPECT_EQ(a, b);
}

// JSON has no form for NaN or infinity, so one such value in a confidence or a rectangle must fail
// the whole record. Construction succeeds with these values; the error comes from jsonData().
TEST(ImageAuditSidecar, NonFiniteNumbersFailToEncode) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::vector<DetectionResult>> bad = {
      {finding(PIICategory::face, Rect{0, 0, 1, 1}, nan, "d")},
      {finding(PIICategory::face, Rect{0, 0, 1, 1}, std::numeric_limits<float>::infinity(), "d")},
      {finding(PIICategory::face, Rect{inf, 0, 1, 1}, 1.0f, "d")},
      {finding(PIICategory::face, Rect{0, 0, 1, std::nan("")}, 1.0f, "d")},
  };
  for (const auto& results : bad) {
    const AuditSidecar sidecar(results, "h", RedactionStyle::defaultStyle(), "1", kTime);
    EXPECT_THROW((void)sidecar.jsonData(), AuditSidecar::EncodingError);
  }
  // The bytes FF and FE never occur in valid UTF-8, so text can make encoding fail even with no
  // regions at all.
  const AuditSidecar badText({}, "h", RedactionStyle::defaultStyle(), "\xFF\xFE", kTime);
  EXPECT_THROW((void)badText.jsonData(), AuditSidecar::EncodingError);
}

TEST(ImageAuditSidecar, Sha256Form) {
  const std::string empty = AuditSidecar::sha256({});
  EXPECT_EQ(empty, "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // The 7 characters of "sha256:" plus 64 hex digits.
  EXPECT_EQ(empty.size(), 71u);
  const std::string abc = "abc";
  const std::vector<std::uint8_t> bytes(abc.begin(), abc.end());
  EXPECT_EQ(AuditSidecar::sha256(bytes), "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // One mebibyte spans many 64-byte hash blocks; only the length of the result is checked here.
  std::vector<std::uint8_t> large(1 << 20, 0xA5);
  EXPECT_EQ(AuditSidecar::sha256(large).size(), 71u);
}
