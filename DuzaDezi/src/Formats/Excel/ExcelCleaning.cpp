/*
 * Cleans a workbook in place according to the user's choices. It first gathers in one
 * FormulaContext all that is going to vanish: sheets, tables, cells and defined names. Only then
 * does it change the sheets that stay, since a formula on one sheet may point to content lost on
 * another. Removed sheets leave the workbook next, followed by the related parts, and empty
 * containers and shared strings come near the end because they depend on what is left.
 */
#include "ExcelFormulas.h"

#include "duzadezi/Formats/OOXML/Charts.h"
#include "duzadezi/Formats/OOXML/Links.h"
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/OOXML/Pictures.h"

#include <map>

namespace duzadezi {

using namespace excel;

namespace {

// Elements that serve only to hold others. They are matched by local name, so the same container
// in an extension namespace is covered as well.
const std::set<std::string, std::less<>>& containerNames() {
  static const std::set<std::string, std::less<>> names = {
      "pivotCaches",  "externalReferences", "definedNames", "dataValidations", "conditionalFormatting",    "hyperlinks",
      "slicerCaches", "slicerList",         "timelineRefs", "timelineCaches",  "timelineCachePivotCaches", "ext",
      "extLst"};
  return names;
}

}  // namespace

void Excel::removeEmptyContainers(const XMLElement& element) {
  // Children before their parents, so that a container left empty by the removal of its own
  // empty containers goes in the same pass.
  const auto all = element.descendants();
  // Walking the list backwards reaches inner elements first. With extLst > ext > an empty
  // slicerList, slicerList goes, then ext has no children and goes, and then extLst does too.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const XMLElement& e = *it;
    if (!containerNames().count(e.localNameView())) continue;
    // Only child elements count: a container with nothing but attributes or text is treated as
    // empty.
    if (!e.eachChildElement().empty()) continue;
    e.remove();
  }
  // The descendants are listed afresh, because the earlier list still holds removed elements. The
  // count attribute must match the rules left: 5 rules of which 2 were removed give "3".
  for (XMLElement& v : element.descendants()) {
    if (v.localName() != "dataValidations") continue;
    v.set(std::nullopt, "count", std::to_string(v.childElements().size()));
  }
}

// The numbered steps depend on their order. Steps that fill the context come before step 7, which
// applies it, and steps that remove parts follow the ones that still read them.
std::vector<std::string> Excel::clean(Workspace& workspace, const CleanChoices& choices) {
  const Book book = Excel::book(workspace);
  const bool removeHidden = choices.hiddenSheets == CleanChoices::HiddenSheets::remove;
  const bool keepComments = choices.keepComments;

  // Keys are lower-cased sheet names, as Excel compares sheet names without regard to case. Each
  // lookup below has to build its key the same way.
  FormulaContext context;
  for (const Sheet& sheet : book.sheets) {
    const std::string key = ooxml::lowercased(sheet.name);
    context.allSheets.push_back(key);
    if (removeHidden && sheet.hidden()) context.removedSheets.insert(key);
  }
  auto isRemoved = [&](const Sheet& sheet) { return removeHidden && sheet.hidden(); };

  // 2. Tables of removed sheets.
  for (const Sheet& sheet : book.sheets) {
    if (!isRemoved(sheet) || !sheet.part) continue;
    // Table names are read now, while the sheet's relationships still exist; formulas can name a
    // table without naming its sheet.
    for (const Relationship& r : workspace.relationships(*sheet.part)) {
      if (r.type != rel("table") || !r.resolved) continue;
      const auto root = rootOf(workspace, *r.resolved);
      if (!root) continue;
      // Formulas refer to a table by its displayName, so name serves only as a fallback.
      const std::string name = attr(*root, "displayName").value_or(attr(*root, "name").value_or(""));
      context.removedTables.insert(ooxml::lowercased(name));
    }
  }

  // 3. Invisible cells.
  if (choices.invisibleContent == CleanChoices::Invisible::remove) {
    const auto styles = invisibleStyles(workspace, book);
    for (const Sheet& sheet : book.sheets) {
      if (sheet.hidden() || !sheet.part) continue;
      const auto root = rootOf(workspace, *sheet.part);
      if (!root) continue;
      // Columns are grouped by row, with ranges that exclude their end: an invisible cell in row
      // 5, column 3 adds {3, 4} under row 5, which becomes a group for rows {5, 6}. A cell whose
      // address cannot be parsed is left out.
      std::map<std::int64_t, std::vector<IntRange>> byRow;
      for (const XMLElement& cell : sheetCells(*root)) {
        if (!invisible(cell, styles)) continue;
        if (const auto p = FormulaReferences::cell(attr(cell, "r").value_or("")))
          byRow[p->row].push_back({p->column, p->column + 1});
      }
      if (byRow.empty()) continue;
      std::vector<MaskedCells::Group> groups;
      for (auto& [row, columns] : byRow) groups.push_back({IntRange{row, row + 1}, Runs(std::move(columns))});
      context.invisible[ooxml::lowercased(sheet.name)] = MaskedCells(std::move(groups));
    }
  }

  // 4. Hidden cells.
  if (choices.hiddenRowsAndColumns == CleanChoices::HiddenCells::clear) {
    for (const Sheet& sheet : book.sheets) {
      // Filled only when hidden cells are to be cleared. With unhide the map stays empty, so
      // formulas keep pointing to cells that merely become visible.
      if (sheet.hidden() || !sheet.part) continue;
      if (const auto root = rootOf(workspace, *sheet.part))
        context.hidden[ooxml::lowercased(sheet.name)] = hidden(*root);
    }
  }

  // 5. Defined names.
  std::vector<XMLElement> definedNames;
  if (const auto list = book.root.child(ns, "definedNames")) definedNames = list->children(ns, "definedName");
  // Runs after the sheets, tables and cells have been gathered, because it is given the context
  // that holds them. The names it marks are used by step 6 and removed in step 9.
  analyseNames(context, definedNames, book.sheets, removeHidden);

  // 6. Is anything cleared at all?
  bool anyHidden = false;
  // A sheet may have an entry here although nothing on it is hidden, so the entries are tested one
  // by one and not the map.
  for (const auto& [key, h] : context.hidden) anyHidden = anyHidden || !h.empty();
  // Removed tables need no test of their own: they are gathered only from removed sheets, which
  // already make this true.
  context.clearing =
      !context.removedSheets.empty() || anyHidden || !context.removedNames.empty() || !context.invisible.empty();

  // 7. Sheets that stay.
  std::vector<std::string> result;
  for (const Sheet& sheet : book.sheets) {
    if (isRemoved(sheet) || !sheet.part) continue;
    const auto root = rootOf(workspace, *sheet.part);
    if (!root) continue;
    const std::string key = ooxml::lowercased(sheet.name);
    const auto cells = sheetCells(*root);
    // Must come before the cells are removed below. In a shared formula the text stands in one
    // cell and the others only refer to it, so removing that cell first would take the text from
    // those that stay.
    formulaPass(context, key, sheet.name, cells, result);

    // The whole cell element goes, its style included, and not just its value.
    if (const auto masked = context.invisible.find(key); masked != context.invisible.end()) {
      for (XMLElement cell : cells)
        if (const auto p = FormulaReferences::cell(attr(cell, "r").value_or(""));
            p && masked->second.contains(p->row, p->column))
          cell.remove();
    }
    if (choices.hiddenRowsAndColumns == CleanChoices::HiddenCells::clear) {
      if (const auto h = context.hidden.find(key); h != context.hidden.end()) {
        for (XMLElement cell : cells)
          if (const auto p = FormulaReferences::cell(attr(cell, "r").value_or(""));
              p && h->second.contains(p->row, p->column))
            cell.remove();
      }
    } else if (choices.hiddenRowsAndColumns == CleanChoices::HiddenCells::unhide) {
      if (const auto data = root->child(ns, "sheetData")) {
        for (XMLElement row : data->children(ns, "row")) {
          row.removeAttribute(std::nullopt, "hidden");
          // Clearing the hidden flag is not enough for a row of height 0, which would still not
          // show. A missing height reads as "1" and is left alone, while "0" is dropped together
          // with customHeight so that the default height applies.
          const auto ht = number(attr(row, "ht").value_or("1"));
          if (ht && *ht == 0) {
            row.removeAttribute(std::nullopt, "ht");
            row.removeAttribute(std::nullopt, "customHeight");
          }
        }
      }
      if (const auto cols = root->child(ns, "cols")) {
        for (XMLElement col : cols->children(ns, "col")) {
          col.removeAttribute(std::nullopt, "hidden");
          const auto width = number(attr(col, "width").value_or("1"));
          // A column of width 0 gets a fixed visible width, where a row loses its height attribute
          // instead.
          if (width && *width == 0) col.set(std::nullopt, "width", "9.140625");
        }
      }
    }
    if (!context.removedSheets.empty()) {
      auto touches = [&](const std::string& text) { return context.touchesRemovedSheet(FormulaReferences(text)); };
      // One child that mentions a removed sheet is enough to drop the whole rule. The loop has to
      // stop there, since the rule no longer belongs to the sheet.
      for (XMLElement v : root->descendants(ns, "dataValidation")) {
        for (const XMLElement& child : v.childElements())
          if (touches(child.stringValue())) {
            v.remove();
            break;
          }
      }
      for (XMLElement rule : root->descendants(ns, "cfRule")) {
        for (const XMLElement& f : rule.children(ns, "formula"))
          if (touches(f.stringValue())) {
            rule.remove();
            break;
          }
      }
      // Only links with a location inside the workbook are tested; a link without that attribute
      // stays here.
      for (XMLElement link : root->descendants(ns, "hyperlink"))
        if (const auto location = attr(link, "location"); location && touches(*location)) link.remove();
    }
    if (auto views = root->child(ns, "customSheetViews")) views->remove();
    workspace.touch(*sheet.part);
  }

  // 8. Removed sheets leave the workbook.
  if (!context.removedSheets.empty()) {
    // Maps old sheet positions to new ones, counting only sheets that stay. With A visible, B
    // hidden and C visible, it holds 0 → 0 and 2 → 1, so a name local to sheet 2 becomes local to
    // sheet 1.
    std::map<std::int64_t, std::int64_t> positions;
    std::int64_t kept = 0;
    std::optional<std::int64_t> firstVisible;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
      if (book.sheets[i].hidden()) continue;
      positions[static_cast<std::int64_t>(i)] = kept;
      if (!firstVisible && book.sheets[i].state != "hidden" && book.sheets[i].state != "veryHidden")
        firstVisible = kept;
      ++kept;
    }
    for (XMLElement name : definedNames) {
      const auto id = decimal(attr(name, "localSheetId").value_or(""));
      if (!id) continue;
      if (const auto p = positions.find(*id); p != positions.end())
        name.set(std::nullopt, "localSheetId", std::to_string(p->second));
    }
    if (const auto views = book.root.child(ns, "bookViews")) {
      for (XMLElement view : views->children(ns, "workbookView")) {
        for (const char* attribute : {"activeTab", "firstSheet"}) {
          const auto value = attr(view, attribute);
          if (!value) continue;
          const auto n = decimal(*value);
          if (!n) continue;
          const auto p = positions.find(*n);
          // A tab index that belonged to a removed sheet, or to none, falls back to the first
          // visible sheet. In the example above, an activeTab of 1 pointed to B and becomes 0.
          view.set(std::nullopt, attribute,
                   std::to_string(p != positions.end() ? p->second : firstVisible.value_or(0)));
        }
      }
    }
    // The parts are collected first and removed in one call, after the sheet elements have left
    // the workbook.
    std::vector<std::string> removedParts;
    for (const Sheet& sheet : book.sheets) {
      if (!isRemoved(sheet)) continue;
      XMLElement element = sheet.element;
      element.remove();
      if (sheet.part) removedParts.push_back(*sheet.part);
    }
    Links::removeWithReferences(workspace, removedParts);
    // Charts on the remaining sheets may still draw on a removed one; the predicate picks out
    // exactly those references.
    Charts::literalise(workspace,
                       [&](const std::string& f) { return context.touchesRemovedSheet(FormulaReferences(f)); });
  }

  // 9. Removed names.
  for (XMLElement name : definedNames)
    if (context.removedNames.count(ooxml::lowercased(attr(name, "name").value_or("")))) name.remove();

  // 10. The shared-workbook user name.
  if (auto sharing = book.root.child(ns, "fileSharing")) sharing->removeAttribute(std::nullopt, "userName");
  // And the folder it was last saved in, with the compatibility wrapper
  // Excel writes around it when nothing else is left in that.
  for (XMLElement saved : savedFolders(book.root)) {
    // The wrapper has to be found before the element is removed, as its parents cannot be reached
    // from it afterwards.
    std::optional<XMLElement> wrapper;
    if (auto choice = saved.parentElement(); choice && choice->localName() == "Choice")
      wrapper = choice->parentElement();
    saved.remove();
    if (wrapper && wrapper->localName() == "AlternateContent") {
      // A single branch that still has a child element keeps the wrapper, so other content inside
      // it is not lost.
      bool empty = true;
      for (const XMLElement& branch : wrapper->childElements())
        if (!branch.childElements().empty()) empty = false;
      if (empty) wrapper->remove();
    }
  }

  // 11. Chart references into other workbooks.
  Charts::literalise(workspace, [](const std::string& f) { return !FormulaReferences(f).externalBooks.empty(); });

  // 12. Sheet relationships.
  std::set<std::string> sheetTypes = {rel("pivotTable"), rel("printerSettings"),
                                      officeType("2007/relationships/slicer"),
                                      officeType("2011/relationships/timeline"), rel("queryTable")};
  // When comments are kept, their parts must survive until step 14, which works on them.
  if (!keepComments) {
    sheetTypes.insert(rel("comments"));
    sheetTypes.insert(officeType("2017/10/relationships/threadedComment"));
  }
  {
    // Removed together: a workbook may hold thousands of sheets, each with parts of its own.
    std::vector<std::string> carriers;
    for (const Sheet& sheet : book.sheets) {
      // Sheets removed in step 8 are still listed in book, but their parts have left the package.
      if (!sheet.part || !workspace.package.contains(*sheet.part)) continue;
      for (const Relationship& r : workspace.relationships(*sheet.part))
        if (sheetTypes.count(r.type) && r.resolved) carriers.push_back(*r.resolved);
    }
    Links::removeWithReferences(workspace, carriers);
    if (!keepComments) {
      // removeNoteShapes() receives this list for each sheet, and the parts collected in it are
      // removed together once the loop is done.
      std::vector<std::string> emptied;
      for (const Sheet& sheet : book.sheets)
        if (sheet.part && workspace.package.contains(*sheet.part)) removeNoteShapes(workspace, *sheet.part, emptied);
      Links::removeWithReferences(workspace, emptied);
    }
  }

  // 13. Query tables become plain tables.
  const std::vector<std::string> names = workspace.package.partNames;
  for (const std::string& part : names) {
    if (!ooxml::startsWith(part, "xl/tables/")) continue;
    auto root = rootOf(workspace, part);
    // These attributes tie a table and its columns to a query and a data connection. Step 15
    // removes the connections part, so a connectionId left here would point to nothing. Other
    // tables are skipped and not touched.
    if (!root || attr(*root, "tableType") != "queryTable") continue;
    root->removeAttribute(std::nullopt, "tableType");
    root->removeAttribute(std::nullopt, "connectionId");
    for (XMLElement column : root->descendants(ns, "tableColumn")) {
      column.removeAttribute(std::nullopt, "queryTableFieldId");
      column.removeAttribute(std::nullopt, "uniqueName");
    }
    workspace.touch(part);
  }

  // 14. Kept comments lose their authors' names.
  if (keepComments) anonymiseComments(workspace, book);

  // 15. Workbook relationships.
  std::set<std::string> bookTypes = {rel("connections"),
                                     rel("pivotCacheDefinition"),
                                     rel("externalLink"),
                                     rel("revisionHeaders"),
                                     rel("usernames"),
                                     officeType("2007/relationships/slicerCache"),
                                     officeType("2011/relationships/timelineCache"),
                                     rel("calcChain"),
                                     officeType("2006/relationships/vbaProject"),
                                     rel("customXml")};
  // Threaded comments refer to their authors by an id in the person part, so it can go only when
  // the comments go.
  if (!keepComments) bookTypes.insert(officeType("2017/10/relationships/person"));
  {
    std::vector<std::string> items, carriers;
    for (const Relationship& r : workspace.relationships(book.part)) {
      // Among these types is the calculation chain, which lists cells with formulas and may name
      // some that are now gone; Excel builds it again when it is missing.
      if (!bookTypes.count(r.type) || !r.resolved) continue;
      // The parts that a custom XML item relates to are found through the item itself, so they are
      // collected before it is removed.
      if (r.type == rel("customXml"))
        for (const Relationship& item : workspace.relationships(*r.resolved))
          if (item.resolved) items.push_back(*item.resolved);
      carriers.push_back(*r.resolved);
    }
    workspace.removeOOXMLParts(items);
    Links::removeWithReferences(workspace, carriers);
  }

  // 16-17. Views and empty containers.
  if (auto views = book.root.child(ns, "customWorkbookViews")) views->remove();
  // Has to follow the steps above, since they are what leaves lists such as definedNames or
  // externalReferences without children.
  removeEmptyContainers(book.root);
  workspace.touch(book.part);
  for (const Sheet& sheet : book.sheets) {
    if (!sheet.part || !workspace.package.contains(*sheet.part)) continue;
    if (const auto root = rootOf(workspace, *sheet.part)) removeEmptyContainers(*root);
  }

  // 18-21.
  rebuildSharedStrings(workspace);
  Links::removeLinkedFiles(workspace, {rel("hyperlink")});
  Charts::removeEmbeddings(workspace);
  Media::clean(workspace);
  // Holds what formulaPass() added for the sheets that stay, in workbook order; no other step here
  // writes to it.
  return result;
}

}  // namespace duzadezi
