/*
 * Surveys a workbook and records what it would give away, as findings with an id, a risk, a count,
 * a part and evidence text. inspect takes the workbook part first, then the sheets with their
 * related parts, then the workbook's related parts, and last the embeddings and media. The order
 * matters twice: shared strings in use are gathered over the sheets before unused ones are listed,
 * and the persons part joins findings the sheets produced. The helpers turn parsed parts into
 * evidence: allText takes nearly everything, written only text and chosen attributes.
 */
#include "ExcelInternal.h"

#include "duzadezi/Formats/OOXML/Charts.h"
#include "duzadezi/Formats/OOXML/OOXMLNames.h"
#include "duzadezi/Formats/OOXML/Pictures.h"

#include <algorithm>

namespace duzadezi {

using namespace excel;

namespace {

void appendAttributes(const XMLElement& element, std::vector<std::string>& out) {
  for (const XMLAttribute& a : element.attributes()) out.push_back(a.value());
}

// Every text, comment and processing-instruction text and every attribute
// value, element by element in document order.
std::vector<std::string> allText(const std::optional<XMLDocument>& document) {
  std::vector<std::string> out;
  if (!document) return out;
  // An explicit stack stands in for recursion, so deep nesting costs heap and not call stack.
  // Children are pushed in reverse so that the first ends up on top: a, b, c go on as c, b, a and
  // come off in document order.
  std::vector<XMLNode> stack;
  const auto top = document->children();
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    XMLNode node = stack.back();
    stack.pop_back();
    switch (node.kind()) {
      case XMLNodeKind::element: {
        appendAttributes(*node.asElement(), out);
        const auto children = node.children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
        break;
      }
      case XMLNodeKind::text:
      case XMLNodeKind::comment:
      case XMLNodeKind::processingInstruction:
        out.push_back(node.stringValue());
        break;
      default:
        break;
    }
  }
  return out;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// A plain entry matches an attribute on any element, while the form element@attribute, here s@v,
// matches only on that element; written tests both forms. The set is built on the first call and
// lives until the program ends, so the returned reference stays valid.
const std::set<std::string, std::less<>>& Excel::connectionAttributes() {
  static const std::set<std::string, std::less<>> keys = {
      "name",           "description",    "connection", "command", "serverCommand", "localConnection", "sourceFile",
      "odcFile",        "sourceDataFile", "url",        "post",    "editPage",      "prompt",          "string",
      "singleSignOnId", "sourceName",     "s@v"};
  return keys;
}

const std::set<std::string, std::less<>>& Excel::externalLinkAttributes() {
  static const std::set<std::string, std::less<>> keys = {"val",        "name",     "refersTo",
                                                          "ddeService", "ddeTopic", "progId"};
  return keys;
}

// Collects the text of every element plus the attributes named in keys; with empty keys only text
// comes back. Names are compared by their local part, so namespaces play no role. The direct text
// of an element comes before that of its descendants, so in mixed content the order can differ
// from the document's.
std::vector<std::string> Excel::written(const std::optional<XMLDocument>& document,
                                        const std::set<std::string, std::less<>>& keys) {
  std::vector<std::string> out;
  const auto root = document ? document->rootElement() : std::nullopt;
  if (!root) return out;
  // Only read: the walks follow the tree's own links.
  const auto visit = [&](const XMLElement& e) {
    const std::string elementName = e.localName().value_or("");
    for (const XMLAttribute& a : e.attributes()) {
      const std::string local = a.localName().value_or("");
      if (keys.count(local) || keys.count(elementName + "@" + local)) out.push_back(a.value());
    }
    for (const XMLNode child : e.eachChild())
      if (child.kind() == XMLNodeKind::text) out.push_back(child.stringValue());
  };
  visit(*root);
  for (const XMLElement e : root->eachDescendant()) visit(e);
  return out;
}

// Attributes such as workbookPassword, workbookHashValue and hashValue count, while saltValue and
// spinCount do not. Empty values are dropped, so an empty result means that there is no hash to
// report, which is how inspect uses it.
std::vector<std::string> Excel::protectionHashes(const XMLElement& element) {
  std::vector<std::string> out;
  for (const XMLAttribute& a : element.attributes()) {
    const std::string local = a.localName().value_or("");
    const bool counts = ooxml::lowercased(local).find("password") != std::string::npos ||
                        ooxml::endsWith(local, "HashValue") || local == "hashValue";
    if (!counts) continue;
    const std::string value = a.value();
    if (!value.empty()) out.push_back(value);
  }
  return out;
}

// A hidden name qualifies unless it starts with _xlnm., the prefix of Excel's built-in names, in
// any letter case: a hidden _xlnm._FilterDatabase stays. Any name, visible or built-in, qualifies
// when its formula refers to another workbook. analyseNames applies the same test, so what is
// reported here matches what is removed there.
bool Excel::removableName(const XMLElement& definedName) {
  const std::string name = attr(definedName, "name").value_or("");
  const std::string hidden = attr(definedName, "hidden").value_or("");
  if ((hidden == "1" || hidden == "true") && !ooxml::startsWith(ooxml::lowercased(name), "_xlnm.")) return true;
  return !FormulaReferences(definedName.stringValue()).externalBooks.empty();
}

void Excel::inspect(Workspace& workspace, Inventory& inventory) {
  const Book book = Excel::book(workspace);
  const auto strings = sharedStrings(workspace, book);
  // Positions in strings that cells refer to, gathered over the readable sheets and compared with
  // the table after the sheet loop.
  std::set<std::int64_t> used;
  const auto styles = invisibleStyles(workspace, book);
  const XMLElement& root = book.root;

  // Defined names.
  if (const auto names = root.child(ns, "definedNames")) {
    std::int64_t count = 0;
    std::vector<std::string> evidence;
    for (const XMLElement& n : names->children(ns, "definedName")) {
      if (!removableName(n)) continue;
      // Each name gives two evidence entries, itself and its formula, so the count is kept
      // separately.
      ++count;
      evidence.push_back(attr(n, "name").value_or(""));
      evidence.push_back(n.stringValue());
    }
    inventory.add("X-10", "Hidden names, and names that point at other files", Risk::medium, count, book.part,
                  evidence);
  }
  // Counts 1 for the element however many hashes it holds. No evidence is passed, so the hashes
  // are not copied into the inventory.
  if (const auto protection = root.child(ns, "workbookProtection");
      protection && !protectionHashes(*protection).empty())
    inventory.add("X-20", "Protection password hashes", Risk::info, 1, book.part);
  if (const auto sharing = root.child(ns, "fileSharing")) {
    const auto user = attr(*sharing, "userName");
    if (user && !user->empty())
      inventory.add("X-1", "Authors, dates and other document properties", Risk::medium, 1, book.part, {*user});
  }
  // Excel keeps the folder the workbook was last saved in (often the user's
  // profile folder) in the workbook part.
  for (const XMLElement& saved : savedFolders(root))
    inventory.add("X-1", "Authors, dates and other document properties", Risk::medium, 1, book.part,
                  {attr(saved, "url").value_or("")});

  for (const Sheet& sheet : book.sheets) {
    if (!sheet.part) continue;
    const auto sheetRoot = rootOf(workspace, *sheet.part);
    if (!sheetRoot) continue;
    const auto cellList = sheetCells(*sheetRoot);
    // Runs before the split on sheet state, so strings used on hidden sheets count as in use too.
    // A number outside the table may enter the set, but the later loop over strings does not ask
    // for it.
    for (const XMLElement& cell : cellList) {
      if (attr(cell, "t") != "s") continue;
      const auto v = cell.child(ns, "v");
      if (const auto n = decimal(v ? v->stringValue() : std::string())) used.insert(*n);
    }
    if (sheet.state == "hidden" || sheet.state == "veryHidden") {
      // A hidden sheet is one finding with the values of its cells as evidence. Its rows, columns
      // and styles are not examined, so its cells do not appear under X-5, X-6 or X-7 as well.
      std::vector<std::string> evidence{sheet.name};
      for (const XMLElement& cell : cellList) evidence.push_back(displayValue(cell, strings));
      inventory.add("X-4", sheet.state == "veryHidden" ? "Hidden sheets, including very hidden ones" : "Hidden sheets",
                    Risk::high, 1, *sheet.part, evidence);
      inventory.require(Choice::hiddenSheets);
    } else {
      const Hidden hiddenCells = Excel::hidden(*sheetRoot);
      std::vector<std::string> hiddenValues;
      std::vector<std::string> invisibleValues;
      for (const XMLElement& cell : cellList) {
        const auto position = FormulaReferences::cell(attr(cell, "r").value_or(""));
        if (!position) continue;
        // A hidden position wins over an invisible style, so a cell lands in one of the two groups
        // at most. A cell whose reference cannot be read is passed over.
        const bool isHidden = hiddenCells.contains(position->row, position->column);
        if (isHidden && hasContent(cell))
          hiddenValues.push_back(displayValue(cell, strings));
        else if (!isHidden && invisible(cell, styles))
          invisibleValues.push_back(displayValue(cell, strings));
      }
      const bool filtered = sheetRoot->child(ns, "autoFilter").has_value();
      inventory.add(filtered ? "X-6" : "X-5", filtered ? "Rows hidden by a filter" : "Hidden rows and columns",
                    Risk::high, static_cast<std::int64_t>(hiddenValues.size()), *sheet.part, hiddenValues);
      // The count passed above may be 0, but the choice is asked for only when there is something
      // to decide.
      if (!hiddenValues.empty()) inventory.require(Choice::hiddenRowsAndColumns);
      inventory.add("X-7", "Values hidden by a cell format or colour", Risk::high,
                    static_cast<std::int64_t>(invisibleValues.size()), *sheet.part, invisibleValues);
      if (!invisibleValues.empty()) inventory.require(Choice::invisibleContent);
    }
    if (const auto protection = sheetRoot->child(ns, "sheetProtection");
        protection && !protectionHashes(*protection).empty())
      inventory.add("X-20", "Protection password hashes", Risk::info, 1, *sheet.part);
    if (const auto views = sheetRoot->child(ns, "customSheetViews"))
      inventory.add("X-17", "Custom views named after people", Risk::low,
                    static_cast<std::int64_t>(views->childElements().size()), *sheet.part);

    const auto sheetRelationships = workspace.relationships(*sheet.part);
    // Cleaning notes edits their legacy drawings: a drawing that cannot be
    // read safely is reported now, not when cleaning refuses it.
    const bool hasNotes = std::any_of(sheetRelationships.begin(), sheetRelationships.end(),
                                      [](const Relationship& r) { return r.type == rel("comments"); });
    // The parsed result is dropped, as the call is made for the reading alone.
    for (const Relationship& r : sheetRelationships)
      if (hasNotes && r.type == rel("vmlDrawing") && followable(workspace, r)) workspace.xml(*r.resolved);
    for (const Relationship& r : sheetRelationships) {
      if (!followable(workspace, r)) continue;
      const std::string& target = *r.resolved;
      if (r.type == rel("comments")) {
        const auto document = workspace.xml(target);
        const auto commentsRoot = document ? document->rootElement() : std::nullopt;
        const auto count =
            commentsRoot ? static_cast<std::int64_t>(commentsRoot->descendants(ns, "comment").size()) : 0;
        inventory.add("X-2", "Notes (comments)", Risk::high, count, target, written(document, {}));
        if (commentsRoot) {
          std::vector<std::string> authors;
          for (const XMLElement& a : commentsRoot->descendants(ns, "author")) authors.push_back(a.allText());
          // Indexing evidence creates the entry, so the check keeps an empty one from appearing.
          if (!authors.empty()) append(inventory.evidence["X-2/authors"], authors);
        }
      } else if (r.type == officeType("2017/10/relationships/threadedComment")) {
        // A part without a readable root is still passed to add, with a count of 0.
        const auto document = workspace.xml(target);
        const auto threadRoot = document ? document->rootElement() : std::nullopt;
        inventory.add("X-3", "Threaded comments and their authors", Risk::high,
                      threadRoot ? static_cast<std::int64_t>(threadRoot->childElements().size()) : 0, target,
                      written(document, {}));
      } else if (r.type == rel("printerSettings")) {
        const auto bytes = workspace.data(target);
        inventory.add("X-18", "Printer settings (printer and network names)", Risk::low, 1, target,
                      bytes ? Strings::printable(*bytes) : std::vector<std::string>{});
      } else if (r.type == rel("pivotTable")) {
        // Only the part is noted here. The copied source data is collected from the cache parts in
        // the loop over the workbook's relationships.
        inventory.add("X-8", "Pivot tables and their caches (a full copy of the source data)", Risk::high, 1, target);
      } else if (r.type == rel("queryTable")) {
        inventory.add("X-11", "Data connections (servers, databases, queries)", Risk::high, 1, target,
                      written(workspace.xml(target), connectionAttributes()));
      } else if (r.type == rel("table")) {
        // A query table can belong to a table instead of the sheet, one relationship further on,
        // so the relationships of the table part are searched as well.
        for (const Relationship& q : workspace.relationships(target)) {
          if (q.type != rel("queryTable") || !q.resolved || !workspace.package.contains(*q.resolved)) continue;
          inventory.add("X-11", "Data connections (servers, databases, queries)", Risk::high, 1, *q.resolved,
                        written(workspace.xml(*q.resolved), connectionAttributes()));
        }
      }
    }
  }

  // With four strings and cells that use 0 and 2, strings 1 and 3 are listed. Such text is still
  // stored in the workbook though no cell shows it; rebuildSharedStrings drops it.
  std::vector<std::string> unused;
  for (std::size_t i = 0; i < strings.size(); ++i)
    if (!used.count(static_cast<std::int64_t>(i))) unused.push_back(strings[i]);
  inventory.add("X-13", "Text no cell uses any more", Risk::medium, static_cast<std::int64_t>(unused.size()),
                book.sharedStringsPart.value_or(""), unused);

  if (const auto views = root.child(ns, "customWorkbookViews")) {
    std::vector<std::string> names;
    // The count covers every view, the evidence only those that have a name.
    const auto children = views->childElements();
    for (const XMLElement& v : children)
      if (auto name = attr(v, "name")) names.push_back(*name);
    inventory.add("X-17", "Custom views named after people", Risk::low, static_cast<std::int64_t>(children.size()),
                  book.part, names);
  }

  for (const Relationship& r : workspace.relationships(book.part)) {
    if (!followable(workspace, r)) continue;
    const std::string& target = *r.resolved;
    if (r.type == rel("pivotCacheDefinition")) {
      // The cached records sit in parts related to the definition, so their text is added to the
      // definition's own.
      auto evidence = allText(workspace.xml(target));
      for (const Relationship& record : workspace.relationships(target))
        if (record.resolved) append(evidence, allText(workspace.xml(*record.resolved)));
      inventory.add("X-8", "Pivot tables and their caches (a full copy of the source data)", Risk::high, 1, target,
                    evidence);
    } else if (r.type == officeType("2007/relationships/slicerCache") ||
               r.type == officeType("2011/relationships/timelineCache")) {
      inventory.add("X-8", "Pivot tables and their caches (a full copy of the source data)", Risk::high, 1, target,
                    allText(workspace.xml(target)));
    } else if (r.type == rel("externalLink")) {
      std::vector<std::string> evidence;
      // The target is taken as written, because it names the other workbook, which is not a part
      // of this package.
      for (const Relationship& link : workspace.relationships(target)) evidence.push_back(link.target);
      append(evidence, written(workspace.xml(target), externalLinkAttributes()));
      inventory.add("X-9", "Links to other workbooks, with values cached from them", Risk::high, 1, target, evidence);
    } else if (r.type == officeType("2017/10/relationships/person")) {
      std::vector<std::string> values;
      const auto personsRoot = rootOf(workspace, target);
      if (personsRoot)
        for (const XMLElement& person : personsRoot->childElements()) {
          if (auto v = attr(person, "displayName")) values.push_back(*v);
          if (auto v = attr(person, "userId")) values.push_back(*v);
        }
      // Persons get no finding of their own. The part joins the X-3 findings made in the sheet
      // loop, so this has to run after it, and the search in parts keeps it from being listed
      // twice. Without such a finding the names still enter the evidence.
      for (Finding& f : inventory.findings)
        if (f.id == "X-3" && std::find(f.parts.begin(), f.parts.end(), target) == f.parts.end())
          f.parts.push_back(target);
      if (!values.empty()) {
        append(inventory.evidence["X-3"], values);
        append(inventory.evidence["X-3/authors"], values);
      }
    } else if (r.type == rel("connections")) {
      // One part can hold many connections, so the count is the number of connection elements and
      // not of parts.
      const auto document = workspace.xml(target);
      const auto connectionsRoot = document ? document->rootElement() : std::nullopt;
      inventory.add("X-11", "Data connections (servers, databases, queries)", Risk::high,
                    connectionsRoot ? static_cast<std::int64_t>(connectionsRoot->children(ns, "connection").size()) : 0,
                    target, written(document, connectionAttributes()));
    } else if (r.type == rel("revisionHeaders") || r.type == rel("usernames")) {
      inventory.add("X-16", "Shared-workbook revision history", Risk::high, 1, target, allText(workspace.xml(target)));
    } else if (r.type == officeType("2006/relationships/vbaProject")) {
      inventory.add("W-21", "Macros", Risk::medium, 1, target);
    } else if (r.type == rel("customXml")) {
      inventory.add("W-18", "Custom XML (document-management data)", Risk::medium, 1, target,
                    allText(workspace.xml(target)));
    }
  }

  // Both calls walk the workspace as a whole, outside the sheet and workbook loops, and are handed
  // the ids to use.
  Charts::inspectEmbeddings(workspace, "W-14", inventory);
  Media::inspect(workspace, "W-16", "W-15", inventory);
}

}  // namespace duzadezi
