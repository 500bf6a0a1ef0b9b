#pragma once
// What an input carries besides its visible pages: counts and flags, read cheaply from the
// document's dictionaries, never by drawing.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace calverin::kit {

struct InventoryRecord {
  bool hasTextLayer = false;
  std::optional<std::int64_t> invisibleTextRuns;
  std::optional<std::int64_t> estimatedRevisions;
  std::vector<std::string> infoKeys;
  bool hasXMP = false;
  std::int64_t attachments = 0;
  std::map<std::string, std::int64_t> annotationsBySubtype;
  std::int64_t formFields = 0;
  std::int64_t formFieldsWithValues = 0;
  std::int64_t hiddenLayers = 0;
  bool hasJavaScript = false;
  std::int64_t pagesWithContentOutsideCropBox = 0;
  std::vector<std::string> imageMetadataKinds;

  bool hasHiddenContent() const noexcept;
  friend bool operator==(const InventoryRecord&, const InventoryRecord&) = default;
};

nlohmann::ordered_json toJSON(const InventoryRecord& record);
InventoryRecord inventoryRecordFromJSON(const nlohmann::json& json);

}  // namespace calverin::kit
