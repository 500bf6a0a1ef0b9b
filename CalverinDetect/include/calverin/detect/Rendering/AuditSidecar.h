#pragma once
// The detection module's audit record of one redacted image: which regions were filled, in
// which category and tier, by which detector and with what confidence, with the image's digest
// and the application version. Written only, never read back. It holds no matched text.
#include <calverin/detect/Models/DetectionResult.h>
#include <calverin/detect/Models/RedactionStyle.h>
#include <calverin/platform/Crypto.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace calverin::detect {

class AuditSidecar {
public:
  struct AuditRegion {
    struct AuditBounds {
      double x;
      double y;
      double width;   // never negative
      double height;  // never negative
    };

    std::string category;  // the category's raw value
    int tier;              // raw value of the category's default tier, even under an override
    std::string detectorID;
    float confidence;
    AuditBounds bounds;
  };

  // Thrown by jsonData() for a value JSON cannot hold (a confidence or coordinate that is not finite).
  class EncodingError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
  };

  // generatedAt is now.
  AuditSidecar(const std::vector<DetectionResult>& results, std::string imageHash, const RedactionStyle& style,
               std::string appVersion);
  AuditSidecar(const std::vector<DetectionResult>& results, std::string imageHash, const RedactionStyle& style,
               std::string appVersion, std::chrono::system_clock::time_point generatedAt);

  const std::string& version() const noexcept { return version_; }
  std::chrono::system_clock::time_point generatedAt() const noexcept { return generatedAt_; }
  const std::string& appVersion() const noexcept { return appVersion_; }
  const std::string& imageHash() const noexcept { return imageHash_; }
  const std::string& redactionStyle() const noexcept { return redactionStyle_; }
  const std::vector<AuditRegion>& regions() const noexcept { return regions_; }

  // Pretty-printed JSON with sorted keys and an ISO-8601 "generatedAt". Throws EncodingError.
  platform::Bytes jsonData() const;

  // "sha256:" followed by the 64 lower-case hex digits of the SHA-256 digest of the bytes.
  static std::string sha256(platform::ByteView bytes);

private:
  std::string version_ = "1.0";
  std::chrono::system_clock::time_point generatedAt_;
  std::string appVersion_;
  std::string imageHash_;
  std::string redactionStyle_;
  std::vector<AuditRegion> regions_;
};

}  // namespace calverin::detect
