#pragma once
// What an input PDF carries besides its visible pages: counts and flags, never content. Embedded in
// the signed report as each document's input inventory.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

  // Anything beyond the pages; a text layer and filled-in values alone do not count.
  bool hasHiddenContent() const {
    return invisibleTextRuns.value_or(0) > 0 || estimatedRevisions.value_or(0) > 0 || !infoKeys.empty() || hasXMP ||
           attachments > 0 || !annotationsBySubtype.empty() || formFields > 0 || hiddenLayers > 0 || hasJavaScript ||
           pagesWithContentOutsideCropBox > 0 || !imageMetadataKinds.empty();
  }
  friend bool operator==(const InventoryRecord&, const InventoryRecord&) = default;
};

}  // namespace calverin::kit
