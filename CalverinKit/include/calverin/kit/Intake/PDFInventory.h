#pragma once
// Reading an input's inventory: a PDF's dictionaries, or an image file's metadata.
#include <cstdint>
#include <optional>
#include <span>

#include <calverin/kit/Records/InventoryRecord.h>

namespace calverin::kit {

class RenderableDocument;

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
