#pragma once
// Opening a PDF reads it twice, once by the renderer and once by our own reader with its inventory
// walks. The second read runs on the shared pool while the page-rendering actor reads the first
// pages' words ahead; the words wait here, keyed by their renderer, until a page asks for them.
// Everything here except readDictionaryFacts runs on the page-rendering actor only.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <calverin/kit/Records/InventoryRecord.h>
#include <calverin/platform/PdfRenderer.h>

namespace calverin::pdfreader {
class PDFFile;
}

namespace calverin::kit {

class RenderableDocument;

namespace PDFInventory {
// Everything the inventory reads from the document's dictionaries (all but the text layer); needs
// no renderer, so it runs on any thread.
InventoryRecord readDictionaryFacts(const pdfreader::PDFFile& file, std::optional<std::span<const std::uint8_t>> data);
// Whether any page has text the renderer reads.
bool hasTextLayer(const platform::PdfRenderer& renderer);
// The same over the pages the renderer may be handed.
bool hasTextLayer(const RenderableDocument& document);
}  // namespace PDFInventory

namespace ReadAhead {
// At most this many words wait per document, so a long document's read-ahead stays small.
inline constexpr std::size_t wordLimit = 400000;

void keep(const platform::PdfRenderer& renderer, int index, std::vector<platform::PdfRenderer::Word> words);
// The words read ahead for the page, handed over once.
std::optional<std::vector<platform::PdfRenderer::Word>> take(const platform::PdfRenderer& renderer, int index);
void forget(const platform::PdfRenderer& renderer);
}  // namespace ReadAhead

}  // namespace calverin::kit
