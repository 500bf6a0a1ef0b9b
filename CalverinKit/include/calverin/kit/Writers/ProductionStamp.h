#pragma once
// Bates numbering of a production: a prefix, a separator and a zero-padded number that runs on
// across pages. Only the settings and the labels live here; drawing a label into a page belongs
// with the page writers.
#include "calverin/platform/Image.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace calverin::kit {

struct ProductionStamp {
  enum class Corner { bottomRight, bottomLeft, topRight, topLeft };
  static std::string_view rawValue(Corner corner) noexcept;
  static std::optional<Corner> cornerFromRaw(std::string_view raw) noexcept;
  static std::string_view title(Corner corner) noexcept;

  std::string prefix;
  std::int64_t start = 1;
  int digits = 6;
  Corner corner = Corner::bottomRight;
  std::string separator;
  std::optional<std::string> designation;

  // As a settings form supplies them: start at least 0, digits 1…12, designation trimmed.
  static ProductionStamp fromFields(std::string prefix, std::int64_t start, int digits, Corner corner,
                                    std::string separator, std::optional<std::string> designation);

  // start + offset, zero-padded to `digits`, after prefix and separator when the prefix is not empty.
  std::string label(std::int64_t offset) const;
  // "first-last" (a plain hyphen) or the single label; none when count < 1.
  std::optional<std::string> labelRange(std::int64_t from, std::int64_t count) const;
  std::optional<std::pair<std::string, std::string>> firstAndLastLabel(std::int64_t count) const;

  // The label (and the designation above it) in black Helvetica-Bold on a white block in the
  // stamp's corner; the page itself when the label is empty. Throws PDFWriterError (rasterUnreadable).
  platform::Image draw(const std::string& label, const platform::Image& page) const;

  friend bool operator==(const ProductionStamp&, const ProductionStamp&) = default;
};

// JSON form: prefix, start, digits, corner, separator required; designation optional.
void to_json(nlohmann::json& json, const ProductionStamp& stamp);
void from_json(const nlohmann::json& json, ProductionStamp& stamp);

}  // namespace calverin::kit
