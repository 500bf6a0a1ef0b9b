/*
 * Names the kinds of unit that can be redacted and converts unit ids and unit records to and from
 * JSON. Kinds go through one table of texts in both directions. Optional page and resolution
 * members are omitted when unset, and bad values are refused with an exception.
 */
#include <calverin/kit/Records/RedactableUnit.h>

#include <stdexcept>

namespace calverin::kit {

std::string_view rawValue(UnitKind kind) noexcept {
  switch (kind) {
    case UnitKind::image:
      return "image";
    case UnitKind::pdfPage:
      return "pdf-page";
    case UnitKind::tiffPage:
      return "tiff-page";
  }
  return "image";
}

std::optional<UnitKind> unitKindFromRaw(std::string_view raw) noexcept {
  // A kind missing from this list would be written by rawValue but not recognised when read.
  // allUnitKinds holds a second list that must be kept in step.
  for (UnitKind kind : {UnitKind::image, UnitKind::pdfPage, UnitKind::tiffPage}) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

const std::vector<UnitKind>& allUnitKinds() {
  static const std::vector<UnitKind> all{UnitKind::image, UnitKind::pdfPage, UnitKind::tiffPage};
  return all;
}

// Index 3 of document "a" gives "a#3", with the index as stored and not shifted to start at one.
std::string UnitID::description() const { return documentID + "#" + std::to_string(index); }

nlohmann::ordered_json toJSON(UnitKind kind) { return std::string(rawValue(kind)); }

UnitKind unitKindFromJSON(const nlohmann::json& json) {
  const auto raw = json.get<std::string>();
  const auto kind = unitKindFromRaw(raw);
  if (!kind) throw std::invalid_argument("data corrupted: unknown unit kind " + raw);
  return *kind;
}

nlohmann::ordered_json toJSON(const UnitID& id) {
  nlohmann::ordered_json out;
  out["documentID"] = id.documentID;
  out["index"] = id.index;
  return out;
}

UnitID unitIDFromJSON(const nlohmann::json& json) {
  return UnitID{json.at("documentID").get<std::string>(), json.at("index").get<std::int64_t>()};
}

nlohmann::ordered_json toJSON(const RedactableUnitRecord& record) {
  nlohmann::ordered_json out;
  out["kind"] = toJSON(record.kind);
  if (record.pageIndex) out["pageIndex"] = *record.pageIndex;
  if (record.pageCount) out["pageCount"] = *record.pageCount;
  if (record.renderedAtDPI) out["renderedAtDPI"] = *record.renderedAtDPI;
  return out;
}

namespace {
// Gives nullopt for a missing or null member and throws for any other value of the wrong type, so
// a mistake is not taken for an absent member.
template <typename T>
std::optional<T> optionalField(const nlohmann::json& json, const char* key) {
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_number()) throw std::invalid_argument(std::string("type mismatch for ") + key);
  if constexpr (std::is_integral_v<T>) {
    // nlohmann would cut 2.5 to 2 when asked for an integer. A page index must therefore be stored
    // as an integer, while renderedAtDPI may be 300 or 300.5.
    if (!it->is_number_integer()) throw std::invalid_argument(std::string("type mismatch for ") + key);
  }
  return it->get<T>();
}
}  // namespace

RedactableUnitRecord unitRecordFromJSON(const nlohmann::json& json) {
  RedactableUnitRecord record;
  record.kind = unitKindFromJSON(json.at("kind"));
  record.pageIndex = optionalField<std::int64_t>(json, "pageIndex");
  record.pageCount = optionalField<std::int64_t>(json, "pageCount");
  record.renderedAtDPI = optionalField<double>(json, "renderedAtDPI");
  return record;
}

}  // namespace calverin::kit
