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

class RenderableDocument;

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

namespace PDFInventory {
// Must run on the page-rendering actor. `data` gives the revision count; without it the count is
// absent. Never fails: what cannot be read counts as absent.
InventoryRecord read(const RenderableDocument& document, std::optional<std::span<const std::uint8_t>> data);
// "3 Tr" operators in one decoded content stream.
std::int64_t invisibleTextOperators(std::span<const std::uint8_t> content);
}  // namespace PDFInventory

// The inventory of an image file: the default record with the metadata kinds of image 0.
InventoryRecord imageInventory(std::span<const std::uint8_t> data);

}  // namespace calverin::kit
