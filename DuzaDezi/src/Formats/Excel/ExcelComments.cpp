/*
 * Replaces the names of comment authors, drops note shapes from legacy drawings and compacts the
 * shared string table. These are three separate jobs that edit the parsed trees in place and then
 * call touch on the part. Relationships that do not resolve and parts without a readable root are
 * passed over, so one bad part does not stop the work on the others.
 */
#include "ExcelInternal.h"

#include "duzadezi/Formats/OOXML/Links.h"

namespace duzadezi {

using namespace excel;

namespace {

constexpr std::string_view excelVML = "urn:schemas-microsoft-com:office:excel";

}  // namespace

void Excel::anonymiseComments(Workspace& workspace, const Book& book) {
  AuthorNames names;
  const std::string legacy = rel("comments");
  const std::string threaded = officeType("2017/10/relationships/threadedComment");
  for (const Sheet& sheet : book.sheets) {
    if (!sheet.part) continue;
    for (const Relationship& r : workspace.relationships(*sheet.part)) {
      if ((r.type != legacy && r.type != threaded) || !r.resolved) continue;
      const auto root = rootOf(workspace, *r.resolved);
      if (!root) continue;
      if (r.type == legacy) {
        const auto authors = root->descendants(ns, "author");
        // The old names are copied before any is overwritten, because the text runs below are
        // still matched against them.
        std::vector<std::string> texts;
        for (const XMLElement& author : authors) texts.push_back(author.stringValue());
        for (std::size_t i = 0; i < authors.size(); ++i) {
          XMLElement author = authors[i];
          author.setStringValue(names.name(texts[i]));
        }
        for (XMLElement& t : root->descendants(ns, "t")) {
          const std::string text = t.stringValue();
          for (const std::string& author : texts) {
            // A note often opens with its author: with author "Ann", the text "Ann: check" has ':'
            // at index 3 and becomes the new name plus ": check", while "Anna: check" is left
            // alone. The size test keeps that index inside the text.
            if (text.size() > author.size() && text.compare(0, author.size(), author) == 0 &&
                text[author.size()] == ':') {
              t.setStringValue(names.name(author) + text.substr(author.size()));
              break;
            }
          }
        }
      } else {
        for (XMLElement& comment : root->childElements()) {
          for (const XMLAttribute& a : comment.attributes()) {
            if (a.localName() == "dT" && !a.uri()) {
              comment.removeAttribute(a);
              break;
            }
          }
        }
      }
      workspace.touch(*r.resolved);
    }
  }
  const std::string personType = officeType("2017/10/relationships/person");
  for (const Relationship& r : workspace.relationships(book.part)) {
    if (r.type != personType || !r.resolved) continue;
    const auto root = rootOf(workspace, *r.resolved);
    if (!root) continue;
    // The other attributes of a person stay, so references to a person by id still resolve.
    for (XMLElement& person : root->childElements()) {
      person.set(std::nullopt, "displayName", names.name(attr(person, "displayName").value_or("")));
      person.removeAttribute(std::nullopt, "userId");
      person.removeAttribute(std::nullopt, "providerId");
    }
    workspace.touch(*r.resolved);
  }
}

void Excel::removeNoteShapes(Workspace& workspace, const std::string& sheetPart) {
  std::vector<std::string> emptied;
  removeNoteShapes(workspace, sheetPart, emptied);
  Links::removeWithReferences(workspace, emptied);
}

// Appends to emptied and removes no part itself, so a caller can finish several sheets before any
// drawing goes.
void Excel::removeNoteShapes(Workspace& workspace, const std::string& sheetPart, std::vector<std::string>& emptied) {
  const std::string drawingType = rel("vmlDrawing");
  for (const Relationship& r : workspace.relationships(sheetPart)) {
    if (r.type != drawingType || !r.resolved) continue;
    const auto root = rootOf(workspace, *r.resolved);
    if (!root) continue;
    for (XMLElement& shape : root->descendants(NS::vml, "shape")) {
      for (const XMLElement& data : shape.descendants(excelVML, "ClientData")) {
        // Only shapes marked as notes go. Other objects in the same drawing, such as form
        // controls, stay and keep the part from being listed as emptied.
        if (data.value(std::nullopt, "ObjectType") == "Note") {
          shape.remove();
          break;
        }
      }
    }
    workspace.touch(*r.resolved);
    if (root->descendants(NS::vml, "shape").empty()) emptied.push_back(*r.resolved);
  }
}

// Keeps only the strings that cells refer to at the time of the call, so it has to run after cells
// were emptied or removed. The new order is that of first use: cells holding 4, 1, 4 become 0, 1,
// 0, with count 3 and uniqueCount 2.
void Excel::rebuildSharedStrings(Workspace& workspace) {
  const Book book = Excel::book(workspace);
  if (!book.sharedStringsPart) return;
  const auto root = rootOf(workspace, *book.sharedStringsPart);
  if (!root) return;
  const auto old = root->children(ns, "si");
  std::vector<XMLElement> fresh;
  std::map<std::int64_t, std::int64_t> renumbered;
  std::int64_t count = 0;
  for (const Sheet& sheet : book.sheets) {
    if (!sheet.part) continue;
    const auto sheetRoot = rootOf(workspace, *sheet.part);
    if (!sheetRoot) continue;
    for (const XMLElement& cell : sheetCells(*sheetRoot)) {
      if (attr(cell, "t") != "s") continue;
      auto v = cell.child(ns, "v");
      if (!v) continue;
      const auto n = decimal(v->stringValue());
      // An index outside the table is left as written and not counted. The new table is never
      // longer than the old one, so such an index stays outside it.
      if (!n || *n < 0 || static_cast<std::uint64_t>(*n) >= old.size()) continue;
      ++count;
      auto [it, inserted] = renumbered.try_emplace(*n, static_cast<std::int64_t>(fresh.size()));
      if (inserted) fresh.push_back(old[static_cast<std::size_t>(*n)]);
      v->setStringValue(std::to_string(it->second));
    }
    workspace.touch(*sheet.part);
  }
  for (XMLElement item : old) item.remove();
  XMLElement table = *root;
  for (const XMLElement& item : fresh) table.addChild(item);
  table.set(std::nullopt, "count", std::to_string(count));
  table.set(std::nullopt, "uniqueCount", std::to_string(fresh.size()));
  workspace.touch(*book.sharedStringsPart);
}

}  // namespace duzadezi
