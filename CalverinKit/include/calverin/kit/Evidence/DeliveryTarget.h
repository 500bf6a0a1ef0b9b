#pragma once
// Destinations with a per-file size limit, and the estimate of how large an output will be and
// into how many volumes it will be split. Sizes are whole bytes; 1 MB is 1,000,000 bytes.
#include <calverin/kit/Writers/MinimalPDFWriter.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace calverin::kit {

struct DeliveryTarget {
  std::string id;
  std::string name;
  std::optional<std::int64_t> limit;
  bool expectsSearchableText = false;
  std::string checked;
  std::string source;

  static constexpr std::int64_t bytesPerMegabyte = 1'000'000;
  static const std::vector<DeliveryTarget>& all();
  static const DeliveryTarget& none();
  // Megabytes times one million, truncated toward zero.
  static DeliveryTarget custom(double megabytes, bool expectsSearchableText);
  friend bool operator==(const DeliveryTarget&, const DeliveryTarget&) = default;
};

namespace OutputSizeEstimate {
// (low, high) bytes for `pages` pages at `dpi`.
std::pair<std::int64_t, std::int64_t> bytes(std::int64_t pages, PDFImageCompression compression, double dpi);
// Files each output is expected to become, at least 1; only 90 % of the limit is used.
std::int64_t volumes(std::pair<std::int64_t, std::int64_t> estimate, std::optional<std::int64_t> limit);
}  // namespace OutputSizeEstimate

}  // namespace calverin::kit
