// Read-only readers of OpenDocument parts. Inspection, cleaning and
// verification all decide through these, so what is reported is what is removed.

#include <algorithm>
#include <limits>

#include "ODFNames.h"
#include "calverin/platform/Text.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/Namespaces.h"
#include "duzadezi/XML/WorkBudget.h"

namespace duzadezi::ODF {

using namespace names;

// Adds a length to a position without ever passing positionCap. The limit is tested by
// subtraction, so a + b is not computed when it could overflow: with a = positionCap - 3 and b =
// 5, a is greater than positionCap - 5 and the cap itself comes back.
std::int64_t capped(std::int64_t a, std::int64_t b) noexcept {
  if (b > 0 && a > positionCap - b) return positionCap;
  return std::min(a + b, positionCap);
}

std::string lowered(std::string_view s) { return calverin::platform::text::lowercase(s); }

// --- text readers ---

std::set<std::string> manifestPaths(const std::optional<XMLElement>& root) {
  std::set<std::string> paths;
  // Without a manifest root the set is empty. Entries lacking a full-path are passed over, and a
  // repeated path is kept once.
  if (!root) return paths;
  for (const auto& entry : root->children(manifest, "file-entry"))
    if (auto path = entry.value(manifest, "full-path")) paths.insert(*path);
  return paths;
}

// Collects into one set the names of styles whose own text-properties say display "none". A name
// found in either part counts for both, and a part that is absent or has no root adds nothing.
std::set<std::string> hiddenTextStyles(Workspace& workspace) {
  std::set<std::string> styles;
  for (const char* part : {"content.xml", "styles.xml"}) {
    auto document = workspace.xml(part);
    if (!document) continue;
    auto root = document->rootElement();
    if (!root) continue;
    for (const auto& s : root->descendants(style, "style")) {
      auto properties = s.child(style, "text-properties");
      if (!properties) continue;
      if (properties->value(text, "display") == std::optional<std::string>("none"))
        if (auto name = s.value(style, "name")) styles.insert(*name);
    }
  }
  return styles;
}

std::vector<Region> regions(const XMLElement& root) {
  std::vector<Region> out;
  for (const auto& r : root.descendants(text, "changed-region")) {
    // The id ties a region to the change marks in the body. The text:id attribute wins over
    // xml:id, and a region with neither is left out because nothing could refer to it.
    auto id = r.value(text, "id");
    if (!id) id = r.value(NS::xml, "id");
    if (!id) continue;
    std::optional<XMLElement> first;
    // The kind of change is the local name of the first child in the text namespace, such as
    // "insertion" or "deletion". Children from other namespaces before it are stepped over.
    for (const auto& c : r.childElements())
      if (c.uri() == std::optional<std::string>(std::string(text))) {
        first = c;
        break;
      }
    if (!first) continue;
    out.push_back({*id, r, first->localName().value_or("")});
  }
  return out;
}

// Maps each change id to the text between its start and end marks. For "ab", start c1, "cd", start
// c2, "ef", end c1, "gh", end c2, the shared buffer becomes "cdefgh", because "ab" comes while
// nothing is open. Then c1 covers 0 to 4, "cdef", and c2 covers 2 to 6, "efgh".
std::map<std::string, std::string> insertedText(const XMLElement& root) {
  // The texts met while any change is open, in order, and for each change the stretches of them
  // it was open over: a text inside many open changes is kept once, not once for each.
  std::string all;
  std::map<std::string, std::size_t> openedAt;
  std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> stretches;
  // Ends a change at the current buffer size. An empty stretch is not stored, so a change with no
  // text gets no entry in the result. The iterator after the erased one is returned, which lets
  // the last loop erase as it walks.
  const auto close = [&](std::map<std::string, std::size_t>::iterator it) {
    if (all.size() > it->second) stretches[it->first].emplace_back(it->second, all.size());
    return openedAt.erase(it);
  };
  // An explicit stack replaces recursion, so deeply nested markup does not use up the call stack.
  std::vector<XMLNode> stack{root};
  while (!stack.empty()) {
    XMLNode node = stack.back();
    stack.pop_back();
    if (auto e = node.asElement()) {
      if (e->isElement(text, "change-start")) {
        // emplace leaves an existing entry alone: a second start mark for a change that is still
        // open does not move its offset.
        if (auto id = e->value(text, "change-id")) openedAt.emplace(*id, all.size());
      } else if (e->isElement(text, "change-end")) {
        if (auto id = e->value(text, "change-id"))
          if (auto it = openedAt.find(*id); it != openedAt.end()) close(it);
      } else if (e->isElement(text, "tracked-changes")) {
        // Skips the whole subtree. The tracked-changes block holds the records of changes,
        // including deleted text, which must not be taken for body text.
        continue;
      }
    } else if (node.kind() == XMLNodeKind::text && !openedAt.empty()) {
      all += node.stringValue();
    }
    auto kids = node.children();
    // Children are pushed last to first so that the first is popped next. The offsets only make
    // sense if the walk keeps document order.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  // A change with no end mark runs to the end of the collected text.
  for (auto it = openedAt.begin(); it != openedAt.end();) it = close(it);
  // Each change's own text is made whole; many changes open over the same long text make more
  // text than the document holds, which the work budget counts byte by byte.
  std::map<std::string, std::string> result;
  // A change that was closed and opened again has several stretches, joined here in document
  // order.
  for (const auto& [id, spans] : stretches) {
    std::string& out = result[id];
    for (const auto& [from, to] : spans) {
      WorkBudget::spend(to - from);
      out.append(all, from, to - from);
    }
  }
  return result;
}

// Sections are left out because hiddenText gathers them in a pass of their own and would otherwise
// list them twice.
bool isUnshownField(const XMLElement& element) {
  return element.uri() == std::optional<std::string>(std::string(text)) && !element.isElement(text, "section") &&
         element.value(text, "display") == std::optional<std::string>("none");
}

// Fills two parallel lists: texts[i] is what elements[i] hides, so every push to one needs a push
// to the other. The passes share one list of descendants and run in a fixed order. An element can
// appear more than once, for instance a paragraph hidden both by a field and by its style.
HiddenText hiddenText(const XMLElement& root, const std::set<std::string>& hiddenStyles) {
  HiddenText out;
  const auto all = root.descendants();
  for (const auto& e : all)
    if (e.isElement(text, "hidden-text")) {
      out.elements.push_back(e);
      // This field carries its hidden text in an attribute, not as element content, so allText
      // would not give it.
      out.texts.push_back(e.value(text, "string-value").value_or(""));
    }
  for (const auto& e : all)
    if (e.isElement(text, "hidden-paragraph") && e.value(text, "is-hidden") == std::optional<std::string>("true"))
      if (auto parent = e.parentElement()) {
        // The hidden-paragraph element is only a marker inside the paragraph; what it hides is its
        // parent, so the parent is recorded.
        out.elements.push_back(*parent);
        out.texts.push_back(parent->allText());
      }
  for (const auto& e : all)
    if (e.isElement(text, "section") && e.value(text, "display") == std::optional<std::string>("none")) {
      out.elements.push_back(e);
      out.texts.push_back(e.allText());
    }
  // Fields set not to show their value (variables, inputs, user fields) still
  // hold it, as text and as a value attribute.
  for (const auto& e : all)
    if (isUnshownField(e)) {
      out.elements.push_back(e);
      std::string shown = e.allText();
      if (shown.empty()) shown = e.value(office, "string-value").value_or("");
      out.texts.push_back(shown);
    }
  if (!hiddenStyles.empty())
    for (const auto& e : all) {
      if (e.uri() != std::optional<std::string>(std::string(text))) continue;
      const std::string local = e.localName().value_or("");
      if (local != "span" && local != "p" && local != "h") continue;
      auto name = e.value(text, "style-name");
      if (name && hiddenStyles.count(*name)) {
        out.elements.push_back(e);
        out.texts.push_back(e.allText());
      }
    }
  return out;
}

// Lists content fetched from outside the package. Every section-source is taken, whatever it
// points to, but images are judged by their href. A colon means a scheme, while a leading "/" or
// "../" leads out of the package. "../a.png" is listed; "Pictures/a.png" and an image with no href
// are not.
std::vector<XMLElement> linkedContent(const XMLElement& root) {
  std::vector<XMLElement> out = root.descendants(text, "section-source");
  for (const auto& image : root.descendants(draw, "image")) {
    const std::string href = image.value(NS::xlink, "href").value_or("");
    if (href.find(':') != std::string::npos || href.rfind("/", 0) == 0 || href.rfind("../", 0) == 0)
      out.push_back(image);
  }
  return out;
}

// Gathers the attribute values of each element and everything below it. Nothing is deduplicated,
// so if one given element lies inside another, its values appear twice.
std::vector<std::string> linkEvidence(const std::vector<XMLElement>& elements) {
  std::vector<std::string> out;
  auto take = [&](const XMLElement& e) {
    for (const auto& a : e.attributes()) out.push_back(a.value());
  };
  for (const auto& e : elements) {
    take(e);
    for (const auto& d : e.descendants()) take(d);
  }
  return out;
}

std::vector<XMLElement> externalSources(const XMLElement& root) {
  std::vector<XMLElement> out = root.descendants(table, "table-source");
  for (const auto& e : root.descendants(table, "dde-links")) out.push_back(e);
  for (const auto& e : root.descendants(text, "dde-connection-decls")) out.push_back(e);
  return out;
}

// A plain text search on the lower-cased formula, so "DDE(" matches too. The mark '#$ is where a
// quoted document name meets a sheet, as in 'book.ods'#$Sheet1.A1. Text inside a string literal
// can match as well.
bool readsOutside(std::string_view formula) {
  const std::string low = lowered(formula);
  return low.find("'file:") != std::string::npos || low.find("'#$") != std::string::npos ||
         low.find("dde(") != std::string::npos;
}

// Returns two kinds of element: whole named ranges or expressions that read outside, and the
// database-source children of database ranges. For the second kind only the source is listed, so a
// caller that detaches the results leaves the range itself in place.
std::vector<XMLElement> externalRanges(const XMLElement& root) {
  std::vector<XMLElement> out;
  for (const auto& e : root.descendantsIn(table, {"named-range", "named-expression"})) {
    // The cell range address is preferred over the expression. With neither, the reference stays
    // empty and the element is not listed.
    std::string reference;
    if (auto v = e.value(table, "cell-range-address"))
      reference = *v;
    else if (auto w = e.value(table, "expression"))
      reference = *w;
    if (readsOutside(reference)) out.push_back(e);
  }
  for (const auto& range : root.descendants(table, "database-range"))
    for (const auto& c : range.childElements())
      if (c.localName().value_or("").rfind("database-source", 0) == 0) out.push_back(c);
  return out;
}

// --- spreadsheet readers ---

namespace {

bool isTableElement(const XMLElement& e) { return e.isElement(table, "table"); }

// Nearest table:table above the element (its parent first), if any.
std::optional<XMLElement> nearestTable(const XMLElement& element) {
  for (auto p = element.parentElement(); p; p = p->parentElement())
    if (isTableElement(*p)) return p;
  return std::nullopt;
}

// Any value other than "visible" hides, so "collapse" and "filter" both count. A missing attribute
// means visible.
bool hiddenVisibility(const XMLElement& e) {
  auto v = e.value(table, "visibility");
  return v && *v != "visible";
}

}  // namespace

std::set<std::string> hiddenTableStyles(const XMLElement& root) {
  std::set<std::string> out;
  for (const auto& s : root.descendants(style, "style")) {
    auto properties = s.child(style, "table-properties");
    if (!properties) continue;
    if (properties->value(table, "display") == std::optional<std::string>("false"))
      if (auto name = s.value(style, "name")) out.insert(*name);
  }
  return out;
}

// Returns the sheets in document order. A table inside another table is a part of a cell, and one
// inside a dde-link is stored link data, so the walk up the parents drops both.
std::vector<Table> tables(const XMLElement& root) {
  const auto hiddenStyles = hiddenTableStyles(root);
  std::vector<Table> out;
  for (const auto& t : root.descendants(table, "table")) {
    bool inside = false;
    for (auto p = t.parentElement(); p; p = p->parentElement())
      if (isTableElement(*p) || p->isElement(table, "dde-link")) {
        inside = true;
        break;
      }
    if (inside) continue;
    Table entry{t, t.value(table, "name").value_or(""), false};
    if (auto s = t.value(table, "style-name")) entry.hidden = hiddenStyles.count(*s) != 0;
    out.push_back(std::move(entry));
  }
  return out;
}

// Tells whether an element belongs to some other table than this one. Descendant searches also
// enter tables nested in cells, and counting their rows or columns would shift every position
// after them. An element with no table above it counts as nested.
bool isNested(const XMLElement& element, const XMLElement& tableElement) {
  auto nearest = nearestTable(element);
  return !(nearest && *nearest == tableElement);
}

// Gives each row element its 1-based first position and its repeat count. Elements repeated 1, 3
// and 1 times start at 1, 2 and 5. Descendants are searched, not children, because rows may sit
// inside groups or header blocks.
std::vector<Row> rows(const XMLElement& tableElement) {
  std::vector<Row> out;
  std::int64_t index = 1;
  for (const auto& r : tableElement.descendants(table, "table-row")) {
    if (isNested(r, tableElement)) continue;
    const std::int64_t repeated = Runs::count(r.value(table, "number-rows-repeated"), maxRowsRepeated);
    out.push_back({r, index, repeated});
    index = capped(index, repeated);
  }
  return out;
}

std::vector<Cell> cells(const XMLElement& row) {
  std::vector<Cell> out;
  std::int64_t column = 1;
  for (const auto& c : row.childElements()) {
    // Covered cells lie under a merged one but still take up columns, so skipping them would give
    // later cells too small a column.
    if (!c.isElement(table, "table-cell") && !c.isElement(table, "covered-table-cell")) continue;
    const std::int64_t repeated = Runs::count(c.value(table, "number-columns-repeated"), maxColumnsRepeated);
    out.push_back({c, column, repeated});
    column = capped(column, repeated);
  }
  return out;
}

// Ranges are half-open: a hidden row element at 2 repeated 3 times gives 2 up to, but not
// including, 5.
Runs hiddenRows(const XMLElement& tableElement) {
  std::vector<IntRange> ranges;
  for (const auto& r : rows(tableElement))
    if (hiddenVisibility(r.element)) ranges.push_back({r.index, capped(r.index, r.repeated)});
  return Runs(std::move(ranges));
}

Runs hiddenColumns(const XMLElement& tableElement) {
  std::vector<IntRange> ranges;
  std::int64_t position = 1;
  for (const auto& c : tableElement.descendants(table, "table-column")) {
    if (isNested(c, tableElement)) continue;
    // The position moves on for visible columns too. With two visible columns followed by three
    // collapsed ones, the hidden range is 3 up to, but not including, 6.
    const std::int64_t next =
        capped(position, Runs::count(c.value(table, "number-columns-repeated"), maxColumnsRepeated));
    if (hiddenVisibility(c)) ranges.push_back({position, next});
    position = next;
  }
  return Runs(std::move(ranges));
}

std::string cellText(const XMLElement& cell) {
  std::string out;
  // A flag is used, not a test for empty output, so that an empty first paragraph still gets its
  // line break: "" and "a" give "\na".
  bool first = true;
  for (const auto& p : cell.children(text, "p")) {
    if (!first) out += '\n';
    first = false;
    out += p.allText();
  }
  return out;
}

// The text shown in the cell comes first; the stored string and then the stored number stand in
// only when there is none.
std::string cellValue(const XMLElement& cell) {
  std::string t = cellText(cell);
  if (!t.empty()) return t;
  if (auto v = cell.value(office, "string-value")) return *v;
  if (auto v = cell.value(office, "value")) return *v;
  return "";
}

// A cell with only a style or a repeat count is filler and has no content.
bool hasContent(const XMLElement& cell) {
  return !cell.childElements().empty() || cell.attributeNode(office, "value-type") ||
         cell.attributeNode(table, "formula");
}

// An empty cell is never invisible, whatever its style, since it has nothing to hide.
bool invisible(const XMLElement& cell, const std::set<std::string>& styles) {
  if (!hasContent(cell)) return false;
  auto s = cell.value(table, "style-name");
  return s && styles.count(*s) != 0;
}

namespace {

bool isUnicodeSpaceNotBreak(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// An empty string is blank. Bytes that do not decode as UTF-8 count as visible, so a doubtful
// format is not called empty.
bool blankText(const std::string& s) {
  // Only spaces, tabs and Unicode space separators (line breaks are visible).
  std::size_t i = 0;
  while (i < s.size()) {
    const calverin::platform::text::Utf8Unit unit = calverin::platform::text::decodeUtf8(s, i);
    if (!unit.valid()) return false;
    const auto c = static_cast<char32_t>(unit.scalar);
    const std::size_t n = unit.length;
    if (!isUnicodeSpaceNotBreak(c)) return false;
    i += n;
  }
  return true;
}

// Styles by name for the lookups below: cellStyles holds the table-cell family only, dataStyles
// the number formats that cell styles name.
struct StyleMaps {
  std::map<std::string, XMLElement> cellStyles;
  std::map<std::string, XMLElement> dataStyles;
};

// True when a number format prints nothing visible for any value: its own parts are only blank
// text, and the format behind each condition is empty too. A format with no parts is therefore
// empty, while an unknown name is not. A name already visited gives false, which ends a loop of
// conditions.
bool emptyDataStyle(const StyleMaps& maps, const std::string& name, std::set<std::string>& visited) {
  if (!visited.insert(name).second) return false;
  auto it = maps.dataStyles.find(name);
  if (it == maps.dataStyles.end()) return false;
  const XMLElement& ds = it->second;
  // Elements below a style:map or style:text-properties are still walked, as descendants of the data style.
  for (const auto& e : ds.descendants()) {
    if (e.isElement(style, "map") || e.isElement(style, "text-properties")) continue;
    if (!e.isElement(number, "text")) return false;
    if (!blankText(e.allText())) return false;
  }
  for (const auto& m : ds.children(style, "map")) {
    auto target = m.value(style, "apply-style-name");
    if (!target) return false;
    if (!emptyDataStyle(maps, *target, visited)) return false;
  }
  return true;
}

}  // namespace

// A cell style is invisible if its number format prints nothing or its text has the colour of its
// background. Both parts feed the same maps, and content.xml is read last so that its style wins
// when a name occurs in both.
std::set<std::string> invisibleCellStyles(Workspace& workspace) {
  StyleMaps maps;
  for (const char* part : {"styles.xml", "content.xml"}) {
    auto document = workspace.xml(part);
    if (!document) continue;
    auto root = document->rootElement();
    if (!root) continue;
    for (const auto& s : root->descendants(style, "style"))
      if (s.value(style, "family") == std::optional<std::string>("table-cell"))
        if (auto name = s.value(style, "name")) maps.cellStyles.insert_or_assign(*name, s);
    for (const auto& e : root->descendants()) {
      if (e.uri() != std::optional<std::string>(std::string(number))) continue;
      const std::string local = e.localName().value_or("");
      // Accepts names such as "date-style" and "currency-style". The length is tested first
      // because size() - 6 would wrap around for a shorter name.
      if (local.size() < 6 || local.compare(local.size() - 6, 6, "-style") != 0) continue;
      if (auto name = e.value(style, "name")) maps.dataStyles.insert_or_assign(*name, e);
    }
  }
  // The first value of an attribute along the parent chain of a style, read from a child element.
  auto chainValue = [&](const std::string& start, std::string_view childLocal, std::string_view attrNS,
                        std::string_view attrLocal) -> std::optional<std::string> {
    // The visited set stops a style that is, through its parents, its own ancestor. The value
    // nearest to the start wins, and it is lower-cased so that "#FFFFFF" equals "#ffffff".
    std::set<std::string> visited;
    std::string current = start;
    while (visited.insert(current).second) {
      auto it = maps.cellStyles.find(current);
      if (it == maps.cellStyles.end()) return std::nullopt;
      if (auto props = it->second.child(style, childLocal))
        if (auto v = props->value(attrNS, attrLocal)) return lowered(*v);
      auto parent = it->second.value(style, "parent-style-name");
      if (!parent) return std::nullopt;
      current = *parent;
    }
    return std::nullopt;
  };
  std::set<std::string> out;
  for (const auto& [name, element] : maps.cellStyles) {
    bool hidden = false;
    {
      std::set<std::string> visited;
      std::string current = name;
      while (visited.insert(current).second) {
        auto it = maps.cellStyles.find(current);
        if (it == maps.cellStyles.end()) break;
        if (auto ds = it->second.value(style, "data-style-name")) {
          std::set<std::string> seen;
          // The nearest data style decides, even when it turns out not to be empty, because it
          // overrides those of the parents. The seen set must be new each time, as emptyDataStyle
          // answers false for a name already in it.
          hidden = emptyDataStyle(maps, *ds, seen);
          break;
        }
        auto parent = it->second.value(style, "parent-style-name");
        if (!parent) break;
        current = *parent;
      }
    }
    if (!hidden) {
      auto colour = chainValue(name, "text-properties", fo, "color");
      if (colour) {
        // A missing or transparent background is taken as white. White text with no background set
        // is thus invisible, while a style with no text colour along its chain is never judged by
        // colour.
        std::string background = chainValue(name, "table-cell-properties", fo, "background-color").value_or("#ffffff");
        if (background == "transparent") background = "#ffffff";
        hidden = *colour == background;
      }
    }
    if (hidden) out.insert(name);
  }
  return out;
}

}  // namespace duzadezi::ODF
