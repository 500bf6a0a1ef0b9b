/*
 * Decides which formulas and defined names rely on sheets, tables, rows, columns or cells that are
 * going away, and turns such formulas into their last stored values. analyseNames has to run
 * before formulaPass, which blocks the names collected in the context. Both put their questions to
 * touchesRemovedSheet and touchesCleared. A formula is judged by its references alone and is not
 * evaluated.
 */
#include "ExcelFormulas.h"

#include "duzadezi/Formats/OOXML/OOXMLNames.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace duzadezi::excel {

namespace {

constexpr std::int64_t cap = std::int64_t{1} << 40;

// Sums of file-derived positions stay below the cap, so they never overflow.
std::int64_t capped(std::int64_t a, std::int64_t b) {
  a = std::min(a, cap);
  b = std::clamp<std::int64_t>(b, 0, cap);
  return std::min(a + b, cap);
}

bool hit(ClosedIntRange range, const std::set<std::int64_t>& set) {
  if (range.upper < range.lower) return false;
  const std::uint64_t width = static_cast<std::uint64_t>(range.upper - range.lower) + 1;
  // The work follows the smaller side: a range of a million rows against three hidden rows takes
  // one lookup, while a short range against a large set is walked member by member.
  if (set.size() < width) {
    // Same answer as walking the members: the first member not below the range.
    const auto it = set.lower_bound(range.lower);
    return it != set.end() && *it <= range.upper;
  }
  for (std::int64_t n = range.lower; n <= range.upper; ++n)
    if (set.count(n)) return true;
  return false;
}

template <typename A, typename B>
bool intersects(const A& a, const B& b) {
  for (const auto& x : a)
    if (b.count(x)) return true;
  return false;
}

bool whitespaceAt(const std::string& text, bool first) {
  if (text.empty()) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  UChar32 c = 0;
  if (first) {
    int32_t i = 0;
    U8_NEXT(bytes, i, length, c);
  } else {
    int32_t i = length;
    U8_PREV(bytes, 0, i, c);
  }
  // c is negative for malformed UTF-8, which counts as no whitespace.
  return c >= 0 && (u_isUWhiteSpace(c) || c == 0x85);
}

}  // namespace

bool FormulaContext::touchesRemovedSheet(const FormulaReferences& refs) const {
  if (intersects(refs.sheets, removedSheets)) return true;
  // A span covers the sheets between its two ends in workbook order, whichever end comes first.
  // With sheets a, b, c and b removed, the span from c to a is touched although neither end is
  // removed. An end missing from the list counts as touched, because the sheets covered cannot be
  // worked out.
  for (const auto& [first, last] : refs.spans) {
    const auto a = std::find(allSheets.begin(), allSheets.end(), first);
    const auto b = std::find(allSheets.begin(), allSheets.end(), last);
    if (a == allSheets.end() || b == allSheets.end()) return true;
    const auto lo = std::min(a, b), hi = std::max(a, b);
    for (auto it = lo; it <= hi; ++it)
      if (removedSheets.count(*it)) return true;
  }
  return false;
}

// An area without rows covers whole columns and so meets any hidden row; the same holds for an
// area without columns. extent is how far a shared formula is filled from its master cell, and it
// widens the area to the places its copies can point at: row 1 with an extent of 8 is tested as
// rows 1 to 9.
bool FormulaContext::touchesCleared(const FormulaReferences::Area& area, const std::string& onSheet,
                                    Extent extent) const {
  const std::string sheet = area.sheet.value_or(onSheet);
  if (const auto h = hidden.find(sheet); h != hidden.end() && !h->second.empty()) {
    bool rows = false;
    if (!area.rows)
      rows = !h->second.rows.empty();
    else
      rows = hit({area.rows->lower, capped(area.rows->upper, extent.rows)}, h->second.rows);
    bool columns = false;
    if (!area.columns) {
      columns = !h->second.columns.ranges.empty();
    } else if (area.columns->lower < cap) {
      // One is added because the column runs are half-open: columns 2 to 3 with an extent of 1 are
      // tested as 2 up to, but not including, 5.
      const std::int64_t upper = std::min(capped(capped(area.columns->upper, extent.columns), 1), cap);
      columns = h->second.columns.overlaps({area.columns->lower, upper});
    }
    if (rows || columns) return true;
  }
  if (const auto m = invisible.find(sheet); m != invisible.end()) {
    std::optional<ClosedIntRange> rows = area.rows, columns = area.columns;
    if (rows) rows->upper = capped(rows->upper, extent.rows);
    if (columns) columns->upper = capped(columns->upper, extent.columns);
    if (m->second.touches(rows, columns)) return true;
  }
  return false;
}

// Names can refer to other names, so the passes repeat until one adds nothing. If Total uses Rate
// and Rate points at a removed sheet, a pass that meets Total first removes only Rate, and the
// next pass catches Total. Both sets only grow, by at most one key per name, so the loop ends.
void analyseNames(FormulaContext& context, const std::vector<XMLElement>& definedNames,
                  const std::vector<Excel::Sheet>& sheets, bool removeHiddenSheets) {
  bool added = true;
  while (added) {
    added = false;
    for (const XMLElement& name : definedNames) {
      const std::string key = ooxml::lowercased(attr(name, "name").value_or(""));
      if (context.removedNames.count(key)) continue;
      const FormulaReferences refs(name.stringValue());
      const Excel::Sheet* local = nullptr;
      if (const auto id = Excel::decimal(attr(name, "localSheetId").value_or("")))
        if (*id >= 0 && static_cast<std::uint64_t>(*id) < sheets.size()) local = &sheets[static_cast<std::size_t>(*id)];
      // Removal is tested before taint on each pass, so a name tainted earlier can still turn out
      // to be removed.
      const bool remove = (local && local->hidden() && removeHiddenSheets) || context.touchesRemovedSheet(refs) ||
                          Excel::removableName(name) || intersects(refs.tables, context.removedTables) ||
                          intersects(refs.names, context.removedNames);
      if (remove) {
        context.removedNames.insert(key);
        added = true;
        continue;
      }
      if (context.taintedNames.count(key)) continue;
      const std::string onSheet = local ? ooxml::lowercased(local->name) : std::string();
      bool taint = intersects(refs.names, context.taintedNames);
      for (const auto& area : refs.areas)
        if (!taint && context.touchesCleared(area, onSheet, {})) taint = true;
      if (taint) {
        context.taintedNames.insert(key);
        added = true;
      }
    }
  }
}

// Works in three sweeps: collect the master texts of shared formulas, decide what to freeze, then
// freeze. No cell is changed until the decisions are complete, because toValue deletes the f
// elements they are read from.
void formulaPass(const FormulaContext& context, const std::string& sheetKey, const std::string& sheetName,
                 const std::vector<XMLElement>& cells, std::vector<std::string>& result) {
  struct Master {
    std::string text;
    std::optional<Extent> extent;
  };
  std::map<std::string, Master> masters;
  for (const XMLElement& cell : cells) {
    const auto f = cell.child(ns, "f");
    if (!f || attr(*f, "t") != "shared") continue;
    const auto si = attr(*f, "si");
    const std::string text = f->stringValue();
    if (!si || text.empty()) continue;
    std::optional<Extent> extent = Extent{};
    if (const auto ref = attr(*f, "ref")) {
      std::vector<std::string> pieces;
      std::size_t start = 0;
      while (start <= ref->size()) {
        const auto colon = ref->find(':', start);
        const std::string piece = ref->substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!piece.empty()) pieces.push_back(piece);
        if (colon == std::string::npos) break;
        start = colon + 1;
      }
      std::optional<FormulaReferences::Area> area;
      if (!pieces.empty())
        area = FormulaReferences::area(
            pieces[0], pieces.size() > 1 ? std::optional<std::string_view>(pieces[1]) : std::nullopt, std::nullopt);
      // The extent is the size of ref less one: B2:B10 gives 8 rows and 0 columns. A ref that
      // cannot be read leaves no extent, which makes the group uncertain further down.
      if (!area)
        extent.reset();
      else
        extent = Extent{area->rows ? area->rows->upper - area->rows->lower : 0,
                        area->columns ? area->columns->upper - area->columns->lower : 0};
    }
    masters[*si] = Master{text, extent};
  }

  const auto hiddenHere = context.hidden.find(sheetKey);
  const auto maskedHere = context.invisible.find(sheetKey);
  std::set<std::string> freezeGroups, examined;
  std::vector<XMLElement> freeze;
  for (const XMLElement& cell : cells) {
    const auto f = cell.child(ns, "f");
    if (!f) continue;
    std::optional<std::string> group;
    if (attr(*f, "t") == "shared") group = attr(*f, "si");
    if (const auto position = FormulaReferences::cell(attr(cell, "r").value_or(""))) {
      const bool cleared =
          (hiddenHere != context.hidden.end() && hiddenHere->second.contains(position->row, position->column)) ||
          (maskedHere != context.invisible.end() && maskedHere->second.contains(position->row, position->column));
      // A cleared cell needs no verdict of its own. If it carries ref, though, it holds the text
      // the other cells of the group are derived from, so the whole group is frozen.
      if (cleared) {
        if (group && attr(*f, "ref")) freezeGroups.insert(*group);
        continue;
      }
    }
    std::string text;
    Extent extent;
    bool forcedUncertain = false;
    if (group) {
      // The first cell that is not cleared decides for its whole group, judged by the master's
      // text and extent.
      if (freezeGroups.count(*group) || examined.count(*group)) continue;
      examined.insert(*group);
      if (const auto m = masters.find(*group); m != masters.end()) {
        text = m->second.text;
        if (m->second.extent)
          extent = *m->second.extent;
        else
          forcedUncertain = true;
      } else {
        text = f->stringValue();
      }
    } else {
      text = f->stringValue();
    }
    const FormulaReferences refs(text);
    std::set<std::string> blocked = context.removedNames;
    blocked.insert(context.taintedNames.begin(), context.taintedNames.end());
    // Tainted names block a formula just as removed ones do. Uncertain references freeze it only
    // when clearing is set.
    bool keep = !context.touchesRemovedSheet(refs) && refs.externalBooks.empty() && !intersects(refs.names, blocked) &&
                !intersects(refs.tables, context.removedTables) &&
                (!(refs.uncertain || forcedUncertain) || !context.clearing);
    for (const auto& area : refs.areas)
      if (keep && context.touchesCleared(area, sheetKey, extent)) keep = false;
    if (keep) continue;
    if (group)
      freezeGroups.insert(*group);
    else
      freeze.push_back(cell);
  }
  // Groups are frozen whole, since a shared cell without text of its own cannot do without its
  // master.
  for (const XMLElement& cell : cells) {
    const auto f = cell.child(ns, "f");
    if (!f || attr(*f, "t") != "shared") continue;
    if (const auto si = attr(*f, "si"); si && freezeGroups.count(*si)) freeze.push_back(cell);
  }
  for (const XMLElement& cell : freeze) {
    Excel::toValue(cell);
    result.push_back(sheetName + "!" + attr(cell, "r").value_or("?"));
  }
}

}  // namespace duzadezi::excel

namespace duzadezi {

// Numbers, booleans and errors keep their stored result in v. A text result has the type str,
// which belongs to formulas, so its text moves into an inline string: v is dropped and an is
// element with a t inside takes its place.
void Excel::toValue(const XMLElement& cell) {
  if (auto f = cell.child(excel::ns, "f")) f->remove();
  const auto t = excel::attr(cell, "t");
  if (!t || *t != "str") return;
  std::string text;
  if (auto v = cell.child(excel::ns, "v")) {
    text = v->stringValue();
    v->remove();
  }
  XMLElement mutableCell = cell;
  mutableCell.set(std::nullopt, "t", "inlineStr");
  XMLElement is = cell.makeElement(excel::ns, "is");
  XMLElement tElement = cell.makeElement(excel::ns, "t");
  tElement.setStringValue(text);
  // Without this attribute a reader may drop the spaces at the ends of the text.
  if (excel::whitespaceAt(text, true) || excel::whitespaceAt(text, false)) tElement.set(NS::xml, "space", "preserve");
  mutableCell.addChild(is);
  is.addChild(tElement);
}

}  // namespace duzadezi
