// Tagged (PDF/UA-1) layout of the raster writer: the raster is an artifact, each word an invisible
// span with its own MCID, each burnt-in box an empty Figure whose alternative text says "Redacted".
#include "calverin/kit/Writers/MinimalPDFWriter.h"

#include "ImageObject.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace calverin::kit {

namespace {
std::string str(std::size_t value) { return std::to_string(value); }
}  // namespace

// The parts are appended in a fixed order: a full-page mark with reason "A" reads "Redacted, whole
// page, reason A".
RedactionMark::RedactionMark(UnitRect bounds, const std::optional<std::string>& reason) : bounds(bounds) {
  alt = "Redacted";
  if (bounds.width > 0.98 && bounds.height > 0.98) alt += ", whole page";
  if (reason) alt += ", reason " + *reason;
}

// Builds reading order in three passes: sort everything by vertical middle, cut the sequence into
// lines, then sort each line from left to right.
PageLayout::PageLayout(const std::vector<SearchableWord>& words, const std::vector<RedactionMark>& marks) {
  std::vector<Item> items;
  for (const auto& word : words) {
    // A word is dropped when its centre lies in a mark; one that merely overlaps a mark's edge
    // stays.
    const bool covered = std::any_of(marks.begin(), marks.end(), [&](const RedactionMark& mark) {
      return mark.bounds.contains(word.bounds.midX(), word.bounds.midY());
    });
    if (!covered) items.push_back(Item{Item::Kind::word, word, {}});
  }
  for (const auto& mark : marks) items.push_back(Item{Item::Kind::mark, {}, mark});
  // The sort is stable, so items with equal middles keep their input order, words before marks.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.rect().midY() < b.rect().midY(); });
  // Union of the rectangles in the current line; it grows as items join, and the next item is
  // compared with it.
  UnitRect united;
  for (auto& item : items) {
    const UnitRect& r = item.rect();
    // Middles may differ by half the greater height: at height 0.02, 0.500 and 0.508 join. An item
    // 0.1 or more high gets a line of its own, because the next item fails the test against it
    // too.
    const bool joins = !lines.empty() && r.height < 0.1 && united.height < 0.1 &&
                       std::fabs(r.midY() - united.midY()) <= std::max(r.height, united.height) * 0.5;
    if (joins) {
      lines.back().push_back(std::move(item));
      united = united.united(r);
    } else {
      united = r;
      lines.push_back({std::move(item)});
    }
  }
  for (auto& line : lines)
    std::stable_sort(line.begin(), line.end(),
                     [](const Item& a, const Item& b) { return a.rect().minX() < b.rect().minX(); });
}

// taggedData reserves one Figure object number for each mark counted here.
int PageLayout::markCount() const noexcept {
  int count = 0;
  for (const auto& line : lines)
    for (const auto& item : line) count += item.kind == Item::Kind::mark ? 1 : 0;
  return count;
}

// Writes the document in ascending object numbers. The layouts are built first because the catalog
// already refers to objects whose numbers depend on the count of lines and marks.
WriterBytes MinimalPDFWriter::Builder::taggedData(const Accessibility& access) {
  // Clearing both lets the output be built from scratch on every call.
  body.clear();
  offsets.clear();
  const std::size_t n = encoded.size();
  // Room for every page at once, as in finish().
  std::size_t room = 64 * 1024;
  for (std::size_t i = 0; i < n; ++i) room += encoded[i]->data.size() + 2048 + searchable[i].size() * 320;
  reserveBody(room);
  std::vector<PageLayout> layouts;
  std::size_t lineCount = 0, markTotal = 0;
  for (std::size_t i = 0; i < n; ++i) {
    layouts.emplace_back(searchable[i], marks[i]);
    lineCount += layouts.back().lines.size();
    markTotal += static_cast<std::size_t>(layouts.back().markCount());
  }
  // Objects 1 to 3 are catalog, page tree and font, followed by page, image and content for each
  // page. Two pages with 10 lines and 3 marks give root 10, document 11, paragraphs 12 to 21,
  // figures 22 to 24 and metadata 25.
  const std::size_t root = 3 * n + 4, document = 3 * n + 5, firstP = 3 * n + 6;
  const std::size_t firstFigure = firstP + lineCount, m = firstFigure + markTotal;

  appendObject("1 0 obj\n<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> /StructTreeRoot " + str(root) +
               " 0 R /Lang " + literalString(access.language) + " /Metadata " + str(m) +
               " 0 R /ViewerPreferences << /DisplayDocTitle true >>" +
               (archival ? " /OutputIntents [" + str(m + 2) + " 0 R]" : "") + " >>\n");
  std::string kids;
  for (std::size_t i = 0; i < n; ++i) kids += (i ? " " : "") + str(4 + 3 * i) + " 0 R";
  appendObject("2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + str(n) + " >>\n");
  appendObject("3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\n");

  // Figures are created while their paragraph is still being built, yet their numbers follow those
  // of all paragraphs; the ordered map restores the sequence.
  std::map<std::size_t, std::string> elements;  // object number → text, written in number order
  std::vector<std::string> parentTree;
  std::size_t nextP = firstP, nextFigure = firstFigure;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t page = 4 + 3 * i;
    const double W = pageSizes[i].width, H = pageSizes[i].height;
    const std::string w = number(W), h = number(H);
    std::string content = "/Artifact BMC q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q EMC\n";
    std::string parents;
    // MCIDs restart at 0 on each page and index that page's parent array. Each one used must
    // therefore add exactly one entry to `parents`, in the same order.
    std::size_t mcid = 0;
    for (const auto& line : layouts[i].lines) {
      const std::size_t p = nextP++;
      std::string lineKids;
      auto addKid = [&lineKids](const std::string& kid) { lineKids += (lineKids.empty() ? "" : " ") + kid; };
      for (const auto& item : line) {
        if (item.kind == PageLayout::Item::Kind::mark) {
          const UnitRect& b = item.mark.bounds;
          const std::size_t figure = nextFigure++;
          // PDF measures from the bottom, so y is flipped: on a page 800 high, a box from 0.1 to
          // 0.2 starts at 640 and is 80 high. The path ends with `n`, which paints nothing.
          content += "/Figure << /MCID " + str(mcid) + " >> BDC " + number(W * b.minX()) + " " +
                     number(H * (1 - b.maxY())) + " " + number(W * b.width) + " " + number(H * b.height) +
                     " re n EMC\n";
          // BBox takes two opposite corners, unlike the `re` operator above, which takes a corner
          // and a size.
          elements[figure] = str(figure) + " 0 obj\n<< /Type /StructElem /S /Figure /P " + str(p) + " 0 R /Pg " +
                             str(page) + " 0 R /Alt " + literalString(item.mark.alt) + " /A << /O /Layout /BBox [" +
                             number(W * b.minX()) + " " + number(H * (1 - b.maxY())) + " " + number(W * b.maxX()) +
                             " " + number(H * (1 - b.minY())) + "] >> /K " + str(mcid) + " >>\n";
          addKid(str(figure) + " 0 R");
          parents += (parents.empty() ? "" : " ") + str(figure) + " 0 R";
          ++mcid;
        } else {
          const auto escaped = escapedText(item.word.text);
          // Skipping happens before an MCID is used, so the numbering and the parent array stay in
          // step.
          if (!escaped || escaped->empty()) continue;
          const WordPlacement place = placement(item.word, W, H);
          // Text rendering mode 3 neither fills nor strokes, so the word can be searched and
          // selected but is not seen.
          content += "/Span << /MCID " + str(mcid) + " >> BDC BT 3 Tr /F1 " + number(place.size) + " Tf " +
                     place.matrix + " Tm (" + *escaped + ") Tj ET EMC\n";
          // A word has no structure element of its own: the paragraph lists its MCID as a plain
          // integer, and the parent array names the paragraph.
          addKid(str(mcid));
          parents += (parents.empty() ? "" : " ") + str(p) + " 0 R";
          ++mcid;
        }
      }
      // Written even when every word of the line was skipped, since the number is reserved and the
      // document element lists it.
      elements[p] = str(p) + " 0 obj\n<< /Type /StructElem /S /P /P " + str(document) + " 0 R /Pg " + str(page) +
                    " 0 R /K [" + lineKids + "] >>\n";
    }
    // The key has to equal the page's /StructParents value; both are the page index.
    parentTree.push_back(str(i) + " [" + parents + "]");

    appendObject(str(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
                 "] /Resources << /XObject << /Im0 " + str(page + 1) + " 0 R >> /Font << /F1 3 0 R >> >> /Contents " +
                 str(page + 2) + " 0 R /StructParents " + str(i) + " /Tabs /S >>\n");
    const auto& image = *encoded[i];
    appendObject(imageObjectHead(page + 1, image), &image.data);
    written(i);
    appendObject(str(page + 2) + " 0 obj\n<< /Length " + str(content.size()) + " >>\n", content);
  }

  std::string nums;
  for (std::size_t i = 0; i < parentTree.size(); ++i) nums += (i ? " " : "") + parentTree[i];
  appendObject(str(root) + " 0 obj\n<< /Type /StructTreeRoot /K " + str(document) + " 0 R /ParentTree << /Nums [" +
               nums + "] >> /ParentTreeNextKey " + str(n) + " >>\n");
  std::string docKids;
  // Lists every reserved paragraph number in page and line order, which gives the document its
  // reading order.
  for (std::size_t p = firstP; p < firstFigure; ++p) docKids += (p == firstP ? "" : " ") + str(p) + " 0 R";
  appendObject(str(document) + " 0 obj\n<< /Type /StructElem /S /Document /P " + str(root) + " 0 R /K [" + docKids +
               "] >>\n");
  for (const auto& [number, text] : elements) appendObject(text);
  const std::string xmp = archival ? xmpPacket(access.title) : uaXMPPacket(access.title);
  appendObject(str(m) + " 0 obj\n<< /Type /Metadata /Subtype /XML /Length " + str(xmp.size()) + " >>\n", xmp);
  // These two objects take the numbers after the metadata, m + 1 and m + 2; the catalog refers to
  // the latter under the same condition.
  if (archival) {
    appendObject(iccProfileObjectText(m + 1), &srgbProfile());
    appendObject(outputIntentObject(m + 2, m + 1));
  }
  return assemble(archival);
}

}  // namespace calverin::kit
