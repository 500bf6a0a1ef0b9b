/*
 * Turns a document into the lines a reader would see, grouped by key, so that two packages can be
 * compared. The format picks the reader: text documents give a line per paragraph under a part's
 * file name, spreadsheets give lines such as "B2=total" under "sheet:" and the sheet's name, along
 * with the list of shown sheets. Tracked changes are resolved during the walk over the tree, which
 * itself stays unaltered. Each format reader works over the parsed trees of the caller or, given
 * none, over its own.
 */
#include "duzadezi/Verify.h"

#include <map>
#include <string_view>

#include "duzadezi/Formats/Excel/Excel.h"
#include "duzadezi/Formats/Excel/FormulaReferences.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Formats/Excel/Runs.h"
#include "duzadezi/Formats/Word/Word.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/Namespaces.h"

namespace duzadezi {

namespace {

using Resolution = VisibleContent::Resolution;
using NameSet = std::set<std::string, std::less<>>;

bool inW(const XMLNode& node) {
  auto uri = node.uri();
  return uri && *uri == NS::wordprocessingML;
}

// An element without a namespace is not known either. The visit methods pass over such an element
// together with everything under it.
bool known(const XMLNode& node) {
  auto uri = node.uri();
  return uri && NS::allowlist().count(*uri) != 0;
}

// Moved text exists twice in the tree, and a resolution keeps one copy: accepting drops the
// moveFrom side, rejecting the moveTo side. With Resolution::none nothing is removed.
bool removedBy(const XMLElement& element, Resolution resolution) {
  if (!inW(element)) return false;
  std::string local = element.localName().value_or("");
  if (resolution == Resolution::acceptAll) return local == "del" || local == "moveFrom";
  if (resolution == Resolution::rejectAll) return local == "ins" || local == "moveTo";
  return false;
}

// Holds references to the styles and the page colour, so both must outlive it. The two mutable
// members are caches that let the reading methods stay const; the answers about rows hold for this
// one resolution.
struct Reader {
  Resolution resolution;
  const NameSet& hiddenStyles;
  const std::optional<std::string>& pageColour;
  // Filled as the runs are read: a reader is made for one part and its pass.
  mutable Word::RunSurroundings around{};
  // Whether the resolution removes each table row asked about.
  mutable std::map<XMLElement, bool> rowsRemoved{};

  // Hiding is decided for the run as a whole. Among its children only text, tabs and breaks count;
  // others, such as field instructions, add nothing.
  void run(const XMLElement& r, std::string& out) const {
    if (Word::isHidden(r, hiddenStyles, around) || Word::isInvisible(r, pageColour, around)) return;
    for (const XMLElement& child : r.childElements()) {
      if (!inW(child)) continue;
      std::string local = child.localName().value_or("");
      if (local == "t")
        out += child.allText();
      else if (local == "delText") {
        // Deleted text comes back only by rejecting. Under Resolution::none the run inside a
        // deletion is still visited, but its delText is left out.
        if (resolution == Resolution::rejectAll) out += child.allText();
      } else if (local == "tab")
        out += '\t';
      else if (local == "br" || local == "cr")
        out += '\n';
    }
  }

  // Reads a single branch, since the branches are alternatives for the same content: the first
  // Choice whose required namespaces are all on the allowlist, otherwise the Fallback if there is
  // one.
  void alternate(const XMLElement& element, std::string& out) const {
    for (const XMLElement& choice : element.children(NS::markupCompatibility, "Choice")) {
      std::string requires_ = choice.value(std::nullopt, "Requires").value_or("");
      bool taken = true;
      std::size_t start = 0;
      // Splits the list of prefixes at spaces; the piece between two adjacent spaces is empty and
      // skipped. A Choice that names no prefix is taken. Prefixes are resolved at the Choice, as
      // their meaning depends on the declarations in force there.
      while (start <= requires_.size()) {
        std::size_t end = requires_.find(' ', start);
        if (end == std::string::npos) end = requires_.size();
        if (end > start) {
          std::string prefix = requires_.substr(start, end - start);
          auto uri = choice.resolveNamespace(prefix);
          if (!uri || NS::allowlist().count(*uri) == 0) taken = false;
        }
        start = end + 1;
      }
      if (taken) {
        visit(choice, out);
        return;
      }
    }
    if (auto fallback = element.child(NS::markupCompatibility, "Fallback")) visit(*fallback, out);
  }

  // Nested paragraphs, such as those of a text box, are skipped because wordParagraphs lists them
  // by themselves; reading them here too would give their text twice. AlternateContent must go
  // through alternate, as the general descent would read all its branches.
  void visit(const XMLElement& parent, std::string& out) const {
    for (const XMLElement& child : parent.childElements()) {
      if (child.isElement(NS::wordprocessingML, "p") || child.isElement(NS::wordprocessingML, "pPr") ||
          child.isElement(NS::wordprocessingML, "rPr"))
        continue;
      if (!known(child) || removedBy(child, resolution)) continue;
      if (child.isElement(NS::markupCompatibility, "AlternateContent"))
        alternate(child, out);
      else if (child.isElement(NS::wordprocessingML, "r"))
        run(child, out);
      else
        visit(child, out);
    }
  }

  std::string paragraphText(const XMLElement& p) const {
    std::string out;
    visit(p, out);
    return out;
  }

  // A change inside the run properties of pPr concerns the paragraph mark, not the text. With the
  // mark gone the paragraph runs on into the next one, which wordParagraphs carries out.
  bool markRemoved(const XMLElement& p) const {
    auto pPr = p.child(NS::wordprocessingML, "pPr");
    if (!pPr) return false;
    auto rPr = pPr->child(NS::wordprocessingML, "rPr");
    if (!rPr) return false;
    for (const XMLElement& e : rPr->childElements())
      if (removedBy(e, resolution)) return true;
    return false;
  }

  // Whether `next` is the node right after `p`. The resolution takes out
  // the range markers of moves and custom XML and the containers it
  // removes, so they stand between the two no more than in the resolved
  // document, whose paragraphs join across them.
  bool joins(const XMLElement& p, const XMLElement& next) const {
    // Only siblings are walked, so a `next` in another table cell is not reached and the answer is
    // false. A table between the two that the resolution keeps stops the walk as well.
    for (XMLNode node = p.nextSibling(); node; node = node.nextSibling()) {
      if (node == next) return true;
      const auto element = node.asElement();
      if (!element) return false;
      const XMLElement& between = *element;
      if (!between.hasURI(NS::wordprocessingML)) return false;
      if (Word::rangeMarkers().count(between.localNameView()) == 0 && !removedBy(between, resolution)) return false;
    }
    return false;
  }

  // A paragraph goes if an ancestor is removed or lies in a namespace that is not on the
  // allowlist, or if the resolution removes its table row. Ancestors without a namespace are
  // passed over.
  bool dropped(const XMLElement& p) const {
    for (auto up = p.parentElement(); up; up = up->parentElement()) {
      if (!up->uri()) continue;
      if (removedBy(*up, resolution) || !known(*up)) return true;
    }
    auto row = p.ancestor([](const XMLElement& e) { return e.isElement(NS::wordprocessingML, "tr"); });
    if (!row || resolution == Resolution::none) return false;
    // Asked once a row: a row of thousands of cells without properties is not gone through again
    // for each of their paragraphs.
    if (const auto known = rowsRemoved.find(*row); known != rowsRemoved.end()) return known->second;
    bool removed = false;
    if (auto trPr = row->child(NS::wordprocessingML, "trPr")) {
      // A row's own change is marked inside trPr: accepting takes out a row marked del, rejecting
      // one marked ins. Under Resolution::none the method has returned before this point.
      std::string_view mark = resolution == Resolution::acceptAll ? "del" : "ins";
      for (const XMLElement& e : trPr->childElements())
        if (e.localName().value_or("") == mark) removed = true;
    }
    rowsRemoved.emplace(*row, removed);
    return removed;
  }
};

// --- OpenDocument text ---

bool isText(const XMLElement& element, std::string_view local) { return element.isElement(NS::odfText, local); }

// `open` carries over from one paragraph to the next, because a change may start in one and end in
// a later one. Paragraphs must therefore be read in document order with the same reader.
// `hiddenStyles` is a reference and must outlive it.
struct OdfTextReader {
  Resolution resolution;
  const std::set<std::string>& hiddenStyles;
  std::map<std::string, ODF::Region> regions;
  std::set<std::string> open;  // change ids open at this point of the document

  // Covers four ways of hiding: a section displayed as none, an unshown field, a hidden style on a
  // paragraph or span, and a hidden-paragraph field set to true, which hides the whole paragraph
  // that holds it.
  bool isHidden(const XMLElement& element) const {
    if (isText(element, "section") && element.value(NS::odfText, "display") == std::optional<std::string>("none"))
      return true;
    if (ODF::isUnshownField(element)) return true;
    bool paragraph = isText(element, "p") || isText(element, "h");
    if (paragraph || isText(element, "span"))
      if (auto style = element.value(NS::odfText, "style-name"); style && hiddenStyles.count(*style) != 0) return true;
    if (paragraph)
      for (const XMLElement& field : element.children(NS::odfText, "hidden-paragraph"))
        if (field.value(NS::odfText, "is-hidden") == std::optional<std::string>("true")) return true;
    return false;
  }

  // Whether an ancestor of the element, below `stop` when given, hides it or
  // holds it outside the text a reader sees.
  bool droppedByAncestors(const XMLElement& element, const std::optional<XMLElement>& stop = std::nullopt) const {
    // `stop` itself is not examined. restoredLines needs this, because a deletion is stored under
    // tracked-changes and a climb to the root would drop all of its paragraphs.
    for (auto up = element.parentElement(); up && !(stop && *up == *stop); up = up->parentElement()) {
      if (!up->uri()) continue;
      if (isText(*up, "tracked-changes") || up->isElement(NS::odfOffice, "annotation") ||
          up->isElement(NS::odfDrawing, "frame") || isHidden(*up) || !known(*up))
        return true;
    }
    return false;
  }

  bool dropped(const XMLElement& p) const { return droppedByAncestors(p) || isHidden(p); }

  // A change without an id is looked up as the empty string. An unknown id, or one whose region is
  // not a deletion, gives nothing, so callers leave such a point out.
  std::optional<XMLElement> deletionOf(const XMLElement& change) const {
    auto region = regions.find(change.value(NS::odfText, "change-id").value_or(""));
    if (region == regions.end() || region->second.kind != "deletion") return std::nullopt;
    return region->second.element.child(NS::odfText, "deletion");
  }

  // Rejecting a deletion whose point stands between blocks puts its paragraphs
  // back there: they are read as lines of their own at that place.
  void restoredLines(const XMLElement& change, std::vector<std::string>& lines) {
    auto deletion = deletionOf(change);
    if (!deletion) return;
    for (const XMLElement& block : deletion->childElements()) {
      if (block.isElement(NS::odfOffice, "change-info")) continue;
      std::vector<XMLElement> paragraphs;
      // The block is added by hand because the search below covers what lies under it. A deleted
      // list with two one-paragraph items thus gives two lines, and a deleted plain paragraph
      // gives one.
      if (isText(block, "p") || isText(block, "h")) paragraphs.push_back(block);
      for (const XMLElement& p : block.descendantsIn(NS::odfText, NameSet{"h", "p"})) paragraphs.push_back(p);
      // A paragraph that is itself the block stands directly under the deletion, so there is no
      // ancestor between them to test.
      for (const XMLElement& p : paragraphs)
        if (!isHidden(p) && !(p != block && droppedByAncestors(p, *deletion))) lines.push_back(text(p));
    }
  }

  // The deleted content a deletion point stands for, read as rejecting it would restore it.
  std::string deleted(const XMLElement& change) const {
    auto deletion = deletionOf(change);
    if (!deletion) return {};
    std::string out;
    // The change-info child tells who made the change and when and is not document text. The other
    // pieces are joined without a separator, since they go into the middle of a line.
    for (const XMLElement& child : deletion->childElements())
      if (!child.isElement(NS::odfOffice, "change-info")) out += child.allText();
    return out;
  }

  void visit(const XMLNode& node, std::string& out) {
    switch (node.kind()) {
      case XMLNodeKind::text:
        // When rejecting, text counts only while no change is open. The ids form a set, so
        // overlapping changes must all end first: after start c1, start c2 and end c1, text is
        // still left out until c2 ends.
        if (resolution != Resolution::rejectAll || open.empty()) out += node.stringValue();
        return;
      case XMLNodeKind::element:
        break;
      default:
        return;
    }
    XMLElement element = *node.asElement();
    if (!known(element) || isHidden(element) || element.isElement(NS::odfOffice, "annotation") ||
        element.isElement(NS::odfDrawing, "frame") || isText(element, "p") || isText(element, "h"))
      return;
    if (isText(element, "change-start")) {
      open.insert(element.value(NS::odfText, "change-id").value_or(""));
    } else if (isText(element, "change-end")) {
      open.erase(element.value(NS::odfText, "change-id").value_or(""));
    } else if (isText(element, "change")) {
      // A change element marks the place of a deletion, while the deleted content is stored
      // elsewhere. Rejecting puts it back at this point; otherwise the point adds nothing.
      if (resolution == Resolution::rejectAll) out += deleted(element);
    } else if (isText(element, "s")) {
      out += ' ';
    } else if (isText(element, "tab")) {
      out += '\t';
    } else if (isText(element, "line-break")) {
      out += '\n';
    } else {
      for (const XMLNode& child : element.children()) visit(child, out);
    }
  }

  std::string text(const XMLElement& p) {
    std::string out;
    for (const XMLNode& child : p.children()) visit(child, out);
    return out;
  }
};

// --- OpenDocument spreadsheets ---

// The hidden run a column lies in, if any.
std::optional<IntRange> hiddenRunAt(const Runs& hidden, std::int64_t column) {
  // The run found may begin further right, so its start is tested: for column 3 and a hidden run
  // [5, 8), 5 > 3 and the column is not hidden.
  auto i = hidden.first(column);
  if (!i || hidden.ranges[*i].lower > column) return std::nullopt;
  return hidden.ranges[*i];
}

struct CellRun {
  std::int64_t first = 0, end = 0;  // columns [first, end)
  std::string text;
};

// `end` is one past the last column: the run [2, 5) names columns 2 and 4 as its corners, while
// [2, 3) names column 2 alone.
std::string cellRunLine(const CellRun& run, std::int64_t row) {
  std::string out = FormulaReferences::columnLetters(run.first) + std::to_string(row);
  if (run.end - run.first > 1) out += ":" + FormulaReferences::columnLetters(run.end - 1) + std::to_string(row);
  return out + "=" + run.text;
}

// Equal neighbouring cells of a row are merged into one run, so a value stored once with a repeat
// count and the same value written out cell by cell give the same line. With `unhidden` set the
// hidden runs stay empty and nothing is skipped or trimmed for being hidden.
std::vector<std::string> odfTableLines(const XMLElement& table, bool unhidden, const std::set<std::string>& invisible) {
  Runs hiddenRows, hiddenColumns;
  if (!unhidden) {
    hiddenRows = ODF::hiddenRows(table);
    hiddenColumns = ODF::hiddenColumns(table);
  }
  std::vector<std::string> lines;
  for (const ODF::Row& row : ODF::rows(table)) {
    // A repeated row is read once, at its first index.
    if (hiddenRows.contains(row.index)) continue;
    std::optional<CellRun> pending;
    for (const ODF::Cell& cell : ODF::cells(row.element)) {
      if (auto style = cell.element.value(NS::odfTable, "style-name"); style && invisible.count(*style) != 0) continue;
      std::string text = ODF::cellText(cell.element);
      // An empty cell does not end the pending run by itself, but it leaves a gap: for x, empty, x
      // the second x is not adjacent and starts a new line.
      if (text.empty()) continue;
      // Limits the end of the span to positionCap, however large the repeat count is.
      IntRange span{cell.column, std::min(ODF::capped(cell.column, cell.repeated), ODF::positionCap)};
      // Cuts hidden columns off both ends. A cell over [2, 6) with [2, 4) hidden becomes [4, 6);
      // with [1, 7) hidden nothing is left and the cell is skipped. The second cut needs a
      // non-empty span, as it looks at the last column. A hidden run strictly inside the span
      // stays part of it.
      if (auto run = hiddenRunAt(hiddenColumns, span.lower)) span.lower = run->upper;
      if (!span.empty())
        if (auto run = hiddenRunAt(hiddenColumns, span.upper - 1)) span.upper = run->lower;
      if (span.empty()) continue;
      if (!pending) {
        pending = CellRun{span.lower, span.upper, std::move(text)};
        continue;
      }
      bool adjacent = span.lower == pending->end;
      // A gap that is wholly hidden does not separate equal cells. With [2, 4) pending, [4, 6)
      // hidden and the same text at [6, 7), the run becomes [2, 7), just as if one repeated cell
      // had covered it all.
      if (!adjacent && span.lower > pending->end)
        if (auto run = hiddenRunAt(hiddenColumns, pending->end)) adjacent = run->upper >= span.lower;
      if (text == pending->text && adjacent) {
        pending->end = span.upper;
      } else {
        lines.push_back(cellRunLine(*pending, row.index));
        pending = CellRun{span.lower, span.upper, std::move(text)};
      }
    }
    // The last run of a row has no successor to write it out. `pending` belongs to one row, so
    // runs do not continue into the next.
    if (pending) lines.push_back(cellRunLine(*pending, row.index));
  }
  return lines;
}

}  // namespace

// The flag, rather than a test for empty output, decides about the separator, so that an empty
// first line still counts: "" and "a" give a line end followed by "a".
std::string VisibleContent::allText() const {
  std::string out;
  bool first = true;
  eachLine([&](const std::string& item) {
    if (!first) out += '\n';
    out += item;
    first = false;
  });
  return out;
}

// Goes through the lines in key order and then the sheet names; the keys themselves are not handed
// out. allText is built on this order, so both ways of asking yield the same text.
void VisibleContent::eachLine(const std::function<void(const std::string& line)>& each) const {
  for (const auto& [key, list] : lines)
    for (const std::string& line : list) each(line);
  for (const std::string& sheet : sheets) each(sheet);
}

std::vector<std::string> VisibleContent::wordParagraphs(const XMLElement& root, Resolution resolution,
                                                        const NameSet& hiddenStyles,
                                                        const std::optional<std::string>& pageColour) {
  Reader reader{resolution, hiddenStyles, pageColour};
  // Dropped paragraphs are taken out before any joining, so that a line continues into the next
  // paragraph that remains, not into one the resolution removes.
  std::vector<XMLElement> kept;
  for (const XMLElement& p : root.descendants(NS::wordprocessingML, "p"))
    if (!reader.dropped(p)) kept.push_back(p);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::string line = reader.paragraphText(kept[i]);
    // Joins as long as the latest paragraph has lost its mark: "Hel" with a deleted mark and "lo"
    // read as "Hello" when accepting. Advancing `i` keeps joined paragraphs from being read again.
    // A paragraph with a removed mark but nothing to join stays a line of its own.
    while (reader.markRemoved(kept[i]) && i + 1 < kept.size() && reader.joins(kept[i], kept[i + 1])) {
      ++i;
      line += reader.paragraphText(kept[i]);
    }
    out.push_back(std::move(line));
  }
  return out;
}

VisibleContent VisibleContent::word(const OfficePackage& package, Resolution resolution, PartTrees* given) {
  // Declared before the workspace, so it is destroyed after it. It is filled only if the caller
  // gave no trees.
  std::optional<PartTrees> own;
  Workspace workspace(package, given ? *given : own.emplace());
  Word::Parts parts = Word::parts(workspace);
  std::optional<XMLDocument> styles;
  if (parts.styles) styles = workspace.xml(*parts.styles);
  NameSet hidden = Word::hiddenStyles(styles);
  std::optional<std::string> colour = Word::pageColour(workspace, parts);
  Word::Unshown unshown = Word::unshownHeaders(workspace, parts);
  VisibleContent content;
  for (const std::string& story : parts.stories) {
    if (unshown.parts.count(story) != 0) continue;
    if (!package.contains(story)) continue;
    std::optional<XMLDocument> doc = workspace.xml(story);
    if (!doc) continue;
    auto root = doc->rootElement();
    if (!root) continue;
    // The key is the name without its folder: "word/header1.xml" becomes "header1.xml", and a name
    // without a slash is used whole.
    std::string file = story.substr(story.rfind('/') == std::string::npos ? 0 : story.rfind('/') + 1);
    content.lines[file] = wordParagraphs(*root, resolution, hidden, colour);
  }
  return content;
}

// Describes how to read a document so that it matches the outcome of the choices. An unset choice
// for tracked changes leaves the default resolution. Hidden rows and columns count as visible only
// if the choice is to unhide them.
VisibleContent::Reading VisibleContent::readingFor(const CleanChoices& choices) {
  Reading reading;
  if (choices.trackedChanges)
    reading.resolution = *choices.trackedChanges == CleanChoices::TrackedChanges::acceptAll ? Resolution::acceptAll
                                                                                            : Resolution::rejectAll;
  reading.unhidden = choices.hiddenRowsAndColumns == CleanChoices::HiddenCells::unhide;
  return reading;
}

// An exception in any reader discards what was read so far. A failed reading, a format without a
// reader and a document with nothing to see therefore all give the same empty content.
VisibleContent VisibleContent::read(const OfficePackage& package, Reading reading, PartTrees* trees) {
  try {
    switch (package.format) {
      case DocumentFormat::docx:
        return word(package, reading.resolution, trees);
      case DocumentFormat::xlsx:
        return excel(package, trees);
      case DocumentFormat::odt:
        return odfText(package, reading.resolution, trees);
      case DocumentFormat::ods:
        return odfSheets(package, reading.unhidden, trees);
      default:
        return {};
    }
  } catch (const std::exception&) {
    return {};
  }
}

VisibleContent VisibleContent::excel(const OfficePackage& package, PartTrees* given) {
  std::optional<PartTrees> own;
  Workspace workspace(package, given ? *given : own.emplace());
  Excel::Book book = Excel::book(workspace);
  std::vector<std::string> strings = Excel::sharedStrings(workspace, book);
  std::set<std::int64_t> invisible = Excel::invisibleStyles(workspace, book);
  // Excel 4 macro sheets are macros: cleaning removes them with the rest.
  std::set<std::string> macroSheets;
  for (const Relationship& r : workspace.relationships(book.part))
    if (r.type.ends_with("/xlMacrosheet") || r.type.ends_with("/xlIntlMacrosheet")) macroSheets.insert(r.id);
  VisibleContent content;
  for (const Excel::Sheet& sheet : book.sheets) {
    if (sheet.state == "hidden" || sheet.state == "veryHidden") continue;
    if (macroSheets.count(sheet.element.value(NS::relationships, "id").value_or("")) != 0) continue;
    // The name is recorded before the part is looked at, so a shown sheet whose part is absent or
    // unreadable is still in the list, though without lines.
    content.sheets.push_back(sheet.name);
    if (!sheet.part) continue;
    std::optional<XMLDocument> doc = workspace.xml(*sheet.part);
    if (!doc) continue;
    auto root = doc->rootElement();
    if (!root) continue;
    Excel::Hidden hidden = Excel::hidden(*root);
    std::vector<std::string> lines;
    if (auto data = root->child(Excel::mainNS, "sheetData"))
      for (const XMLElement row : data->eachChildElement()) {
        if (!row.isElement(Excel::mainNS, "row")) continue;
        for (const XMLElement cell : row.eachChildElement()) {
          if (!cell.isElement(Excel::mainNS, "c")) continue;
          std::string reference = cell.value(std::nullopt, "r").value_or("");
          // A cell whose reference is missing or cannot be parsed has no known position, so it is
          // not tested against the hidden rows and columns and is read.
          if (auto at = FormulaReferences::cell(reference); at && hidden.contains(at->row, at->column)) continue;
          if (Excel::invisible(cell, invisible)) continue;
          std::string value = Excel::displayValue(cell, strings);
          // Cells that show nothing, such as those holding only a format, give no line, so adding
          // or removing them makes no difference to a comparison.
          if (value.empty()) continue;
          lines.push_back(reference + "=" + value);
        }
      }
    content.lines["sheet:" + sheet.name] = std::move(lines);
  }
  return content;
}

VisibleContent VisibleContent::odfText(const OfficePackage& package, Resolution resolution, PartTrees* given) {
  std::optional<PartTrees> own;
  Workspace workspace(package, given ? *given : own.emplace());
  std::set<std::string> hidden = ODF::hiddenTextStyles(workspace);
  VisibleContent content;
  std::optional<XMLDocument> doc = workspace.xml("content.xml");
  if (!doc) return content;
  auto root = doc->rootElement();
  if (!root) return content;
  OdfTextReader reader{resolution, hidden, {}, {}};
  // The key is copied from the region before the region is moved, because a pair initialises its
  // first member first. If an id occurs twice, emplace keeps the earlier region.
  for (ODF::Region& region : ODF::regions(*root)) reader.regions.emplace(region.id, std::move(region));
  std::vector<std::string> lines;
  // One search for all three names keeps them in document order, which places restored lines
  // correctly between the others. A change point inside a paragraph or heading is left to the
  // reader's visit, which puts the deleted text into that line; a point between blocks gives lines
  // here, and only when rejecting.
  for (const XMLElement& e : root->descendantsIn(NS::odfText, NameSet{"change", "h", "p"})) {
    if (!isText(e, "change")) {
      if (!reader.dropped(e)) lines.push_back(reader.text(e));
    } else if (resolution == Resolution::rejectAll && !reader.droppedByAncestors(e) &&
               !e.ancestor([](const XMLElement& up) { return isText(up, "p") || isText(up, "h"); })) {
      reader.restoredLines(e, lines);
    }
  }
  content.lines["content.xml"] = std::move(lines);
  return content;
}

VisibleContent VisibleContent::odfSheets(const OfficePackage& package, bool unhidden, PartTrees* given) {
  std::optional<PartTrees> own;
  Workspace workspace(package, given ? *given : own.emplace());
  VisibleContent content;
  std::optional<XMLDocument> doc = workspace.xml("content.xml");
  if (!doc) return content;
  auto root = doc->rootElement();
  if (!root) return content;
  std::set<std::string> invisible = ODF::invisibleCellStyles(workspace);
  for (const ODF::Table& table : ODF::tables(*root)) {
    // A hidden table is left out even with `unhidden` set, as that flag concerns rows and columns
    // only.
    if (table.hidden) continue;
    content.sheets.push_back(table.name);
    content.lines["sheet:" + table.name] = odfTableLines(table.element, unhidden, invisible);
  }
  return content;
}

}  // namespace duzadezi
