#pragma once
// The small value types that name and describe one unit of a document (a PDF page, a TIFF page
// or an image), and the unit's record in the signed report.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace calverin::kit {

enum class UnitKind { image, pdfPage, tiffPage };

std::string_view rawValue(UnitKind kind) noexcept;
std::optional<UnitKind> unitKindFromRaw(std::string_view raw) noexcept;
const std::vector<UnitKind>& allUnitKinds();

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct UnitID {
  std::string documentID;
  std::int64_t index = 0;

  // "<documentID>#<index>"; a document identifier holding "#" is printed unchanged.
  std::string description() const;
  friend bool operator==(const UnitID&, const UnitID&) = default;
};

struct RedactableUnit {
  UnitID id;
  UnitKind kind = UnitKind::pdfPage;
  std::int64_t index = 0;
  Size pixelSize;
  std::optional<double> renderedAtDPI;
};

struct RedactableUnitRecord {
  UnitKind kind = UnitKind::pdfPage;
  std::optional<std::int64_t> pageIndex;
  std::optional<std::int64_t> pageCount;
  std::optional<double> renderedAtDPI;
  friend bool operator==(const RedactableUnitRecord&, const RedactableUnitRecord&) = default;
};

// JSON forms. Decoding throws nlohmann::json::exception (type_error/out_of_range) or
// std::invalid_argument for an unknown kind.
nlohmann::ordered_json toJSON(UnitKind kind);
UnitKind unitKindFromJSON(const nlohmann::json& json);
nlohmann::ordered_json toJSON(const UnitID& id);
UnitID unitIDFromJSON(const nlohmann::json& json);
nlohmann::ordered_json toJSON(const RedactableUnitRecord& record);
RedactableUnitRecord unitRecordFromJSON(const nlohmann::json& json);

}  // namespace calverin::kit

template <>
struct std::hash<calverin::kit::UnitID> {
  std::size_t operator()(const calverin::kit::UnitID& id) const noexcept {
    const std::size_t a = std::hash<std::string>{}(id.documentID);
    const std::size_t b = std::hash<std::int64_t>{}(id.index);
    return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  }
};
