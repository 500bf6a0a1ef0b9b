// Cleaning of a spreadsheet body: hidden sheets, hidden rows and columns,
// invisible cells, external ranges and pivot tables; formulas that would
// still read removed or cleared content keep their stored value instead.
// Repeated cells are split only at hidden column boundaries, under a budget.

#include "ODFNames.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Package/UnsupportedFormat.h"

namespace duzadezi::ODF {

using namespace names;

namespace {

std::string dropPrefix(std::string_view s, std::string_view p) {
  return std::string(startsWith(s, p) ? s.substr(p.size()) : s);
}

// One bracketed reference: its area and sheets.
void readReference(std::string_view ref, FormulaReferences& out, bool& failed) {
  // Cuts the reference at colons outside quotes, so a colon in a sheet name does not split it. For
  // $Sheet1.A1:.B2 the parts are "$Sheet1.A1" and ".B2", which end as sheet "sheet1" with cells
  // "A1" and "B2".
  std::vector<std::string> parts;
  {
    bool quoted = false;
    std::string current;
    for (char c : ref) {
      if (c == '\'') quoted = !quoted;
      if (c == ':' && !quoted) {
        parts.push_back(current);
        current.clear();
      } else {
        current += c;
      }
    }
    parts.push_back(current);
  }
  std::optional<std::string> sheet;
  std::vector<std::string> cellParts;
  for (std::string part : parts) {
    if (startsWith(part, "$")) part.erase(0, 1);
    std::optional<std::string> name;
    std::size_t close = std::string::npos;
    if (startsWith(part, "'")) {
      // Finds the quote that ends the sheet name. Two quotes in a row stand for one inside the
      // name and do not end it.
      for (std::size_t i = 1; i < part.size(); ++i) {
        if (part[i] == '\'') {
          if (i + 1 < part.size() && part[i + 1] == '\'') {
            ++i;
            continue;
          }
          close = i;
          break;
        }
      }
    }
    if (close != std::string::npos) {
      std::string n;
      // Undoes the doubling, so 'It''s'.A1 gives the name It's and leaves ".A1" as the cell part.
      for (std::size_t i = 1; i < close; ++i) {
        n += part[i];
        if (part[i] == '\'' && i + 1 < close && part[i + 1] == '\'') ++i;
      }
      name = n;
      part = part.substr(close + 1);
    } else if (auto dot = part.find('.'); dot != std::string::npos && dot > 0) {
      std::string n;
      // Drops the absolute marker from an unquoted name. The dot must not come first, since ".A1"
      // names no sheet.
      for (char c : part.substr(0, dot))
        if (c != '$') n += c;
      name = n;
      part = part.substr(dot);
    }
    if (name) {
      // Names are compared in lower case throughout the cleaning. Each sheet named is recorded,
      // but the area takes the first one.
      std::string low = lowered(*name);
      out.sheets.insert(low);
      if (!sheet) sheet = low;
    }
    if (startsWith(part, ".")) part.erase(0, 1);
    cellParts.push_back(part);
  }
  std::optional<std::string_view> second;
  // parts always receives a last piece, so cellParts[0] exists even for an empty reference. An
  // area that cannot be read sets failed, which makes the whole formula uncertain.
  if (cellParts.size() >= 2) second = cellParts[1];
  auto area = FormulaReferences::area(cellParts[0], second, sheet);
  if (!area)
    failed = true;
  else
    out.areas.push_back(*area);
}

}  // namespace

// Finds the areas, sheets and names a formula uses. String literals are dropped, bracketed
// references go to readReference, and what remains is searched for names. SUM([.A1:.A3];total)&"x"
// leaves "SUM( ;total)& ", where the name total can still be found.
FormulaReferences references(std::string_view formula) {
  std::string s = dropPrefix(formula, "of:=");
  s = dropPrefix(s, "oooc:=");
  s = dropPrefix(s, "msoxl:=");
  // These formulas do not bracket their references, so the whole text goes to FormulaReferences.
  if (startsWith(formula, "msoxl:=")) return FormulaReferences(s);
  FormulaReferences out;
  std::string rest;
  bool failed = false;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const char c = s[i];
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < n) {
        // A doubled quote is a quote character inside the string and does not close it. A string
        // without an end runs to the end of the formula.
        if (s[j] == '"') {
          if (j + 1 < n && s[j + 1] == '"') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      // The space keeps the text on both sides from joining into one false name.
      rest += ' ';
      i = j < n ? j + 1 : n;
    } else if (c == '[') {
      std::size_t j = i + 1;
      bool quoted = false;
      while (j < n) {
        // A closing bracket inside a quoted sheet name does not end the reference.
        if (s[j] == '\'')
          quoted = !quoted;
        else if (s[j] == ']' && !quoted)
          break;
        ++j;
      }
      readReference(std::string_view(s).substr(i + 1, j - i - 1), out, failed);
      rest += ' ';
      i = j < n ? j + 1 : n;
    } else {
      rest += c;
      ++i;
    }
  }
  FormulaReferences plain(rest);
  // Only names and uncertainty are taken from the remaining text; areas and sheets come from the
  // brackets alone.
  out.names = plain.names;
  out.uncertain = failed || plain.uncertain;
  return out;
}

// Empties a cell but keeps its place in the grid. Losing the repeat count or the spans would shift
// or uncover the cells after it, so these stay with the style and validation name. Values, formula
// and text all go.
void clear(const XMLElement& cell) {
  for (const auto& c : cell.children()) c.detach();
  static const std::set<std::string, std::less<>> keep{"style-name", "number-columns-repeated",
                                                       "number-columns-spanned", "number-rows-spanned",
                                                       "content-validation-name"};
  for (const auto& a : cell.attributes())
    if (!(a.uri() == std::optional<std::string>(std::string(table)) && keep.count(a.localName().value_or(""))))
      cell.removeAttribute(a);
}

// Replaces a repeated cell by pieces that are wholly hidden or wholly visible. A cell over columns
// 3 to 7 with column 5 hidden becomes pieces of width 2, 1 and 2; the middle one is cleared and
// the budget falls by 3. The budget is checked before the tree is touched.
void split(const XMLElement& cell, IntRange span, const Runs& hidden, std::int64_t& budget) {
  auto parent = cell.parentElement();
  if (!parent) return;
  const auto pieces = hidden.pieces(span);
  budget -= static_cast<std::int64_t>(pieces.size());
  if (budget < 0)
    throw UnsupportedFormat::oversized("its hidden columns would split its rows into more cells than any sheet holds");
  // The pieces take the cell's place, in order, each before what followed it.
  const XMLNode next = cell.nextSibling();
  cell.detach();
  for (const auto& piece : pieces) {
    XMLElement copy = *parent->makeCopy(cell).asElement();
    parent->insertBefore(copy, next);
    const std::int64_t width = piece.range.upper - piece.range.lower;
    // A width of one is the default, so the attribute is removed, not written as 1.
    if (width < 2)
      copy.removeAttribute(table, "number-columns-repeated");
    else
      copy.set(table, "number-columns-repeated", std::to_string(width));
    if (piece.inside) clear(copy);
  }
}

// Gathers everything that will go before changing cells, because formulas and names must be judged
// against the original layout. Then it clears invisible cells, turns affected formulas into
// values, clears hidden rows and columns, and detaches removed sheets last. The result lists the
// cells that lost their formula.
std::vector<std::string> cleanSpreadsheet(const XMLElement& root, const CleanChoices& choices,
                                          const std::set<std::string>& invisibleStyles) {
  const auto allTables = tables(root);
  std::map<std::string, MaskedCells> masked;
  std::vector<XMLElement> invisibleCells;
  std::set<XMLNode> invisibleSet;

  if (!invisibleStyles.empty())
    for (const auto& t : allTables) {
      if (t.hidden) continue;
      std::vector<MaskedCells::Group> groups;
      for (const auto& r : rows(t.element)) {
        std::vector<IntRange> spans;
        for (const auto& c : cells(r.element)) {
          if (!hasContent(c.element)) continue;
          auto s = c.element.value(table, "style-name");
          if (!s || !invisibleStyles.count(*s)) continue;
          invisibleCells.push_back(c.element);
          invisibleSet.insert(c.element);
          spans.push_back(c.span());
        }
        // One group pairs the rows an element stands for with the columns of its invisible cells,
        // so repeated rows need no entry each.
        if (!spans.empty()) groups.push_back({{r.index, capped(r.index, r.repeated)}, Runs(spans)});
      }
      if (!groups.empty()) masked.emplace(lowered(t.name), MaskedCells(std::move(groups)));
    }

  std::set<std::string> externalNames;
  for (const auto& e : externalRanges(root)) {
    // A database source has no name that a formula could use, so it is only detached.
    if (e.isElement(table, "named-range") || e.isElement(table, "named-expression"))
      externalNames.insert(lowered(e.value(table, "name").value_or("")));
    e.detach();
  }

  const bool removing = choices.hiddenSheets == CleanChoices::HiddenSheets::remove;
  std::vector<XMLElement> removedSheets;
  std::set<std::string> removedSheetNames;
  if (removing)
    for (const auto& t : allTables)
      if (t.hidden) {
        removedSheets.push_back(t.element);
        removedSheetNames.insert(lowered(t.name));
      }

  const bool clearing = choices.hiddenRowsAndColumns == CleanChoices::HiddenCells::clear;
  // Hidden rows and hidden columns, in that order, for each visible sheet. It stays empty unless
  // clearing was chosen, and then touchesCleared never matches.
  std::map<std::string, std::pair<Runs, Runs>> hidden;
  if (clearing)
    for (const auto& t : allTables)
      if (!t.hidden) hidden[lowered(t.name)] = {hiddenRows(t.element), hiddenColumns(t.element)};

  auto touchesCleared = [&](const FormulaReferences::Area& area, const std::string& own) {
    // An area without a sheet refers to the sheet that holds the formula.
    auto it = hidden.find(area.sheet ? *area.sheet : own);
    if (it == hidden.end()) return false;
    const auto& [hr, hc] = it->second;
    auto test = [](const std::optional<ClosedIntRange>& range, const Runs& runs) {
      // An area without a row range covers whole columns, so it meets a hidden row whenever there
      // is one; the same holds the other way round.
      if (!range) return !runs.ranges.empty();
      if (range->lower >= positionCap) return false;
      // Turns the closed range into a half-open one: rows 2 to 4 become 2 up to, but not
      // including, 5.
      return runs.overlaps({range->lower, capped(range->upper, 1)});
    };
    return test(area.rows, hr) || test(area.columns, hc);
  };
  auto touchesMasked = [&](const FormulaReferences::Area& area, const std::string& own) {
    auto it = masked.find(area.sheet ? *area.sheet : own);
    if (it == masked.end()) return false;
    return it->second.touches(area.rows, area.columns);
  };
  auto touches = [&](const FormulaReferences::Area& area, const std::string& own) {
    return touchesCleared(area, own) || touchesMasked(area, own);
  };
  auto sharesAny = [](const std::set<std::string>& a, const std::set<std::string>& b) {
    for (const auto& x : a)
      if (b.count(x)) return true;
    return false;
  };

  // A name that reaches a removed sheet loses its definition; one that reaches only cleared cells
  // keeps it. Formulas using either kind are turned into values.
  std::set<std::string> removedNames = externalNames;
  std::set<std::string> clearedNames;
  for (const auto& e : root.descendants()) {
    if (!e.isElement(table, "named-range") && !e.isElement(table, "named-expression") &&
        !e.isElement(table, "database-range"))
      continue;
    std::string address;
    if (auto v = e.value(table, "cell-range-address"))
      address = *v;
    else if (auto w = e.value(table, "expression"))
      address = *w;
    else if (auto x = e.value(table, "target-range-address"))
      address = *x;
    // Range addresses are stored without brackets, and references() sees cell areas only inside
    // them.
    if (!startsWith(address, "of:")) address = "[" + address + "]";
    const auto refs = references(address);
    const std::string name = lowered(e.value(table, "name").value_or(""));
    if (sharesAny(refs.sheets, removedSheetNames)) {
      removedNames.insert(name);
      e.detach();
      continue;
    }
    for (const auto& area : refs.areas)
      if (touches(area, "")) {
        clearedNames.insert(name);
        break;
      }
  }

  // A formula that could not be read fully may keep its formula only if nothing at all is being
  // removed or cleared; otherwise it might depend on it.
  bool nothingHidden = removedSheets.empty() && masked.empty() && externalNames.empty();
  for (const auto& [key, pair] : hidden)
    if (!pair.first.ranges.empty() || !pair.second.ranges.empty()) nothingHidden = false;

  // The repeat counts survive clearing, so the column positions worked out again below still hold.
  for (const auto& c : invisibleCells) clear(c);

  // One budget for all sheets, so many small splits cannot add up without limit.
  std::int64_t budget = splitBudget;
  std::vector<std::string> converted;
  for (const auto& t : allTables) {
    if (t.hidden && removing) continue;
    const std::string key = lowered(t.name);
    Runs hr, hc;
    if (auto it = hidden.find(key); it != hidden.end()) {
      hr = it->second.first;
      hc = it->second.second;
    }
    const auto tableRows = rows(t.element);
    for (const auto& r : tableRows)
      for (const auto& c : cells(r.element)) {
        const IntRange span = c.span();
        if (clearing && ((r.index < positionCap && hr.contains(r.index)) || (!span.empty() && hc.overlaps(span))))
          continue;
        if (invisibleSet.count(c.element)) continue;
        auto formula = c.element.value(table, "formula");
        if (!formula) continue;
        const auto refs = references(*formula);
        bool keep = !sharesAny(refs.sheets, removedSheetNames) && !sharesAny(refs.names, removedNames) &&
                    !sharesAny(refs.names, clearedNames) && (!refs.uncertain || nothingHidden) &&
                    !readsOutside(*formula);
        if (keep)
          for (const auto& area : refs.areas)
            if (touches(area, key)) {
              keep = false;
              break;
            }
        if (keep) continue;
        // Only the formula attribute goes. The stored value and text stay, so the cell still shows
        // its last result.
        c.element.removeAttribute(table, "formula");
        // Gives an address such as "Sheet1!C4". A repeated cell is listed once, by its first
        // position.
        converted.push_back(t.name + "!" + FormulaReferences::columnLetters(c.column) + std::to_string(r.index));
      }

    // Unhiding only drops the visibility attribute; no cell is cleared.
    if (choices.hiddenRowsAndColumns == CleanChoices::HiddenCells::unhide) {
      for (const auto& e : t.element.descendants())
        if (e.isElement(table, "table-row") || e.isElement(table, "table-column"))
          e.removeAttribute(table, "visibility");
    } else if (clearing) {
      for (const auto& r : tableRows)
        for (const auto& c : cells(r.element)) {
          if (c.element.childElements().empty() && !c.element.attributeNode(office, "value-type") &&
              !c.element.attributeNode(table, "formula"))
            continue;
          const IntRange span = c.span();
          // The first row is enough to test, because all repeats of a row element share its
          // visibility.
          if (hr.contains(r.index) || span.empty()) {
            clear(c.element);
            continue;
          }
          auto first = hc.first(span.lower);
          // One hidden run covers the whole cell, so it is cleared in place without using the
          // budget: columns 4 and 5 inside a run from 3 to 8, for example.
          if (first && hc.ranges[*first].lower <= span.lower && hc.ranges[*first].upper >= span.upper) {
            clear(c.element);
            continue;
          }
          if (hc.overlaps(span)) split(c.element, span, hc, budget);
        }
    }
  }

  for (const auto& s : removedSheets) s.detach();
  // Pivot tables go whatever the choices are.
  for (const auto& p : root.descendants(table, "data-pilot-tables")) p.detach();
  for (const auto& v : root.descendants(table, "content-validation")) {
    // A validation goes when its condition names a removed sheet; one without a condition names
    // none and stays.
    const auto refs = references(v.value(table, "condition").value_or(""));
    if (sharesAny(refs.sheets, removedSheetNames)) v.detach();
  }
  // Comes last, since the steps above may have emptied these containers.
  for (const auto& e : root.descendants())
    if ((e.isElement(table, "named-expressions") || e.isElement(table, "database-ranges") ||
         e.isElement(table, "content-validations")) &&
        e.childElements().empty())
      e.detach();
  return converted;
}

}  // namespace duzadezi::ODF
