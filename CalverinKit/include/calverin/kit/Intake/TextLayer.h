#pragma once
// The words of a PDF page's own text layer, boxed in the normalised space of the page as
// displayed, and the test for recognised text in scripts the recognition languages do not read.
#include <set>
#include <string>
#include <vector>

#include <calverin/detect/Models/Rect.h>

namespace calverin::kit {

class RenderableDocument;

struct TextLayerWord {
  std::string text;
  detect::Rect bounds;
  // Which way the word runs on the displayed page (detect::TextDirection): 0 upright.
  int quarterTurns = 0;
  // Text set at a slant: degrees anticlockwise off the direction quarterTurns gives, and the
  // number of its line, which all words of that line share (−1 for text that runs straight).
  double angle = 0;
  int slantedLine = -1;
  bool slanted() const noexcept { return slantedLine >= 0; }
  friend bool operator==(const TextLayerWord&, const TextLayerWord&) = default;
};

namespace TextLayer {
// Words of page `index` in reading order; must run on the page-rendering actor. Empty for a page
// without text, without a positive crop box, or past the end.
std::vector<TextLayerWord> words(const RenderableDocument& document, int index);

// A box in displayed-page points (origin top left) against the displayed page size: the
// normalised rectangle of the unit. Public for tests of the rotation table.
detect::Rect normalise(double x, double y, double width, double height, double displayedWidth, double displayedHeight);
// The rotation table applied to a box in unrotated page space (origin bottom left) against the
// crop box.
detect::Rect normaliseUnrotated(double minX, double minY, double width, double height, double cropX, double cropY,
                                double cropWidth, double cropHeight, int rotation);
}  // namespace TextLayer

namespace ScriptCoverage {
std::set<std::string> coveredScripts(const std::vector<std::string>& languages);
std::size_t uncoveredCount(const std::vector<std::string>& texts, const std::vector<std::string>& languages);
}  // namespace ScriptCoverage

}  // namespace calverin::kit
