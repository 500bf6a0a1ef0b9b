// Spreadsheet packages: sheet names and every formula citing them, shared and
// inline strings, numeric identifiers, headers and footers, table columns,
// charts, drawings and hyperlink targets.

#include "RewriterSupport.h"

#include "calverin/platform/Text.h"
#include "duzadezi/Formats/OOXML/Charts.h"
#include "duzadezi/Formats/Excel/Excel.h"
#include "duzadezi/Package/ContentTypes.h"
#include "duzadezi/Package/OPC.h"
#include "duzadezi/Package/Relationship.h"
#include "duzadezi/Package/Workspace.h"

namespace duzadezi::Pseudonymizer {

using namespace detail;
namespace text = calverin::platform::text;

namespace {

// Excel refuses sheet names longer than this.
constexpr std::size_t sheetNameLimit = 31;

bool allDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Copies a quoted run ("..." or '...', the quote doubled inside) from `at`;
// returns the position after it.
std::size_t copyQuoted(const std::string& formula, std::size_t at, std::string& out) {
  // The character at `at` must be the opening quote, since it sets which quote closes the run. A
  // doubled quote is copied and the run goes on; without a closing quote everything up to the end
  // is copied and the formula's size returned.
  const char quote = formula[at];
  out.push_back(quote);
  std::size_t i = at + 1;
  while (i < formula.size()) {
    out.push_back(formula[i]);
    if (formula[i] == quote) {
      if (i + 1 < formula.size() && formula[i + 1] == quote) {
        out.push_back(quote);
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return i;
}

// Column names in structured references (Table1[Smith], Table1[[#This Row],[Smith]],
// [@Smith]) go through the rewriter as the table's column names do, so the
// references keep naming their columns and no value stays in the formula.
// Special items ([#Data]) and external book indexes ([1]) are left alone.
std::string rewriteColumns(const std::string& formula, const TextRewriter& rewriter) {
  if (formula.find('[') == std::string::npos) return formula;
  std::string out;
  std::size_t i = 0;
  while (i < formula.size()) {
    const char c = formula[i];
    // String literals and quoted sheet names go through whole, so brackets inside them are not
    // read as columns.
    if (c == '"' || c == '\'') {
      i = copyQuoted(formula, i, out);
      continue;
    }
    // Of two opening brackets the first is copied alone and the next round starts at the second.
    // In Table1[[#This Row],[Smith]] each inner pair is thus handled by itself.
    if (c != '[' || (i + 1 < formula.size() && formula[i + 1] == '[')) {
      out.push_back(c);
      ++i;
      continue;
    }
    std::size_t start = i + 1;
    const bool thisRow = start < formula.size() && formula[start] == '@';
    if (thisRow) {
      ++start;
      // For [@[First Name]] the "[@" is written at once and the loop resumes at the inner bracket,
      // which then reads like any plain column.
      if (start < formula.size() && formula[start] == '[') {
        out += "[@";
        i = start;
        continue;
      }
    }
    std::string name;
    std::size_t j = start;
    bool closed = false;
    while (j < formula.size()) {
      const char d = formula[j];
      // A tick escapes the next character, so the name is collected without ticks and the rewriter
      // sees it as the table's column name has it. An escaped bracket does not end the name.
      if (d == '\'' && j + 1 < formula.size()) {
        name.push_back(formula[j + 1]);
        j += 2;
        continue;
      }
      if (d == ']') {
        closed = true;
        break;
      }
      if (d == '[') break;
      name.push_back(d);
      ++j;
    }
    const auto result = closed && !name.empty() && name.front() != '#' && !allDigits(name)
                            ? rewriter.replace(std::string_view(name))
                            : Rewritten{};
    if (result.count == 0) {
      // Copied as written; a tick inside escapes, it opens no quoted name.
      out.append(formula, i, j - i);
      // j stands at the closing bracket, at an inner opening one or at the end of the formula, and
      // the loop continues from there.
      i = j;
      continue;
    }
    out += thisRow ? "[@" : "[";
    // Characters with a meaning inside structured references get their tick back: a new name [X]
    // is written as ['[X']]. Without it the reference would end at the first closing bracket.
    for (char ch : result.text) {
      if (ch == '[' || ch == ']' || ch == '#' || ch == '\'') out.push_back('\'');
      out.push_back(ch);
    }
    out.push_back(']');
    i = j + 1;
  }
  return out;
}

// Rewrites one run of SpreadsheetML text elements. Cutting a value out of a
// run can leave it starting or ending with a space, which is kept only when
// the element says so.
std::int64_t acrossTexts(const TextRewriter& rewriter, const std::vector<XMLElement>& texts) {
  // The elements are rewritten together, so a value split over several formatted pieces can still
  // be found. With no replacement the elements keep their attributes as they were.
  const auto n = across(rewriter, asNodes(texts));
  if (n == 0) return n;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (const XMLElement& t : texts) {
    const std::string text = t.stringValue();
    if (!text.empty() && (blank(text.front()) || blank(text.back()))) t.set(xmlNS, "space", "preserve");
  }
  return n;
}

std::vector<XMLElement> ownTexts(const XMLElement& item) {
  std::vector<XMLElement> texts;
  for (const XMLElement& t : item.descendants(sheetNS, "t"))
    // Phonetic guides are readings of the text, written by the application.
    if (!t.ancestor([](const XMLElement& e) { return e.isElement(sheetNS, "rPh"); })) texts.push_back(t);
  return texts;
}

// Carries one rewrite of a workbook. renames_, filled by the first step, feeds every formula after
// it; count_ gathers the replacements of all steps. Workspace, rewriter and numeric identifiers
// are held by reference and must outlive the object.
class Book {
public:
  Book(Workspace& workspace, const TextRewriter& rewriter, const NumericIDs& numericIDs)
      : workspace_(workspace), rewriter_(rewriter), numericIDs_(numericIDs), book_(Excel::book(workspace)) {}

  Counts run() {
    // Has to come first: formula() reads renames_, and formulas handled earlier would go on citing
    // the old names.
    renameSheets();
    sharedStrings();
    definedNames();
    for (const auto& sheet : book_.sheets)
      if (sheet.part) worksheet(*sheet.part);
    charts();
    drawings();
    comments();
    count_ += hyperlinks(workspace_, rewriter_);
    return {count_, static_cast<std::int64_t>(renames_.size())};
  }

private:
  // Sheet references and string literals are done first, then columns; the quoted sheet names
  // written by the first step pass through the second unchanged. No replacement made here is added
  // to count_.
  std::string formula(const std::string& text) const {
    return rewriteColumns(rewriteFormula(text, renames_, U"!", U"", rewriter_), rewriter_);
  }

  void renameSheets() {
    std::set<std::string> taken;
    // All present names are reserved before any is changed, so a new name cannot collide with a
    // sheet whose turn is still to come. Each sheet gives up its own old name just before it gets
    // a new one. If two sheets both turn into X, the first becomes "X" and the second "X 2".
    for (const auto& sheet : book_.sheets) taken.insert(text::lowercase(sheet.name));
    for (const auto& sheet : book_.sheets) {
      const auto result = rewriter_.replace(std::string_view(sheet.name));
      if (result.count == 0) continue;
      const std::string old = text::lowercase(sheet.name);
      taken.erase(old);
      const std::string final = uniqueSheetName(result.text, taken, sheetNameLimit);
      sheet.element.set(std::nullopt, "name", final);
      // Keyed by the lower-case old name, the form the formula rewriting expects.
      renames_[old] = final;
      count_ += static_cast<std::int64_t>(result.count);
    }
  }

  void sharedStrings() {
    if (!book_.sharedStringsPart) return;
    const auto root = rootOf(workspace_, *book_.sharedStringsPart);
    if (!root) return;
    // Each item is one unit of text. Cells cite shared strings by position, so items are edited in
    // place and none is added, removed or moved.
    for (const XMLElement& item : root->children(sheetNS, "si")) count_ += acrossTexts(rewriter_, ownTexts(item));
    workspace_.touch(*book_.sharedStringsPart);
  }

  void definedNames() {
    for (const XMLElement& name : book_.root.descendants(sheetNS, "definedName"))
      name.setStringValue(formula(name.stringValue()));
    // Done without a condition: renameSheets has changed sheet names in the workbook part too and
    // does not call touch itself.
    workspace_.touch(book_.part);
  }

  // Handles a cell by where its text lives. Inline strings and string results of formulas are
  // rewritten here; shared strings, booleans and errors leave at the type check, the shared ones
  // being done already. What remains is numeric and is compared with the numeric identifiers.
  void cell(const XMLElement& c) {
    const auto f = c.child(sheetNS, "f");
    if (f) {
      const std::string text = f->stringValue();
      // Cells that merely share another cell's formula have an empty one, which is left empty.
      if (!text.empty()) f->setStringValue(formula(text));
    }
    const auto type = c.value(std::nullopt, "t");
    if (type == std::optional<std::string>("inlineStr")) {
      if (const auto is = c.child(sheetNS, "is")) {
        count_ += acrossTexts(rewriter_, is->descendants(sheetNS, "t"));
        return;
      }
    }
    if (type == std::optional<std::string>("str")) {
      if (const auto v = c.child(sheetNS, "v")) {
        count_ += replaceText(*v, rewriter_);
        return;
      }
    }
    if (type && *type != "n") return;
    const auto v = c.child(sheetNS, "v");
    if (!v) return;
    // Compares the stored text and not the number, so an identifier listed as 1200 does not match
    // a cell holding 1200.0.
    const auto found = numericIDs_.find(v->stringValue());
    if (found == numericIDs_.end()) return;
    v->detach();
    if (f) {
      // The cells sharing this formula can no longer read it from here.
      if (f->value(std::nullopt, "t") == std::optional<std::string>("shared"))
        if (const auto si = f->value(std::nullopt, "si")) orphaned_.insert(*si);
      // A formula left in place would compute the number again and overwrite the placeholder.
      f->detach();
    }
    // The cell changes from a number to inline text: the type is set and the placeholder goes into
    // a new is/t pair in place of the removed v.
    c.set(std::nullopt, "t", "inlineStr");
    const XMLElement is = c.makeElement(sheetNS, "is");
    const XMLElement t = c.makeElement(sheetNS, "t");
    t.setStringValue(found->second);
    is.addChild(t);
    c.addChild(is);
    ++count_;
  }

  void worksheet(const std::string& part) {
    const auto root = rootOf(workspace_, part);
    if (!root) return;
    // Shared formula indexes count within one sheet, so those of the sheet before must not carry
    // over.
    orphaned_.clear();
    const auto cells = Excel::sheetCells(*root);
    // All cells are done before the orphaned formulas are looked for, because the set is complete
    // only then. If the cell defining shared formula 0 became a placeholder, the others with index
    // 0 lose their f and keep their v.
    for (const XMLElement& c : cells) cell(c);
    // A shared formula whose first cell became a placeholder leaves its
    // other cells with their last results as plain values, not with a
    // formula nothing defines.
    if (!orphaned_.empty())
      for (const XMLElement& c : cells)
        if (const auto f = c.child(sheetNS, "f"); f &&
                                                  f->value(std::nullopt, "t") == std::optional<std::string>("shared") &&
                                                  orphaned_.count(f->value(std::nullopt, "si").value_or("")) != 0)
          f->detach();
    // These elements hold the conditions of conditional formats and data validation, which can
    // cite sheets as cell formulas do.
    for (const XMLElement& e : root->descendantsIn(sheetNS, {"formula", "formula1", "formula2"}))
      e.setStringValue(formula(e.stringValue()));
    // A location points inside the workbook, for example Jan!A1, and would lead nowhere after a
    // renaming.
    for (const XMLElement& link : root->descendants(sheetNS, "hyperlink"))
      if (const auto location = link.value(std::nullopt, "location"))
        link.set(std::nullopt, "location", formula(*location));
    for (const XMLElement& e : root->descendantsIn(
             sheetNS, {"oddHeader", "oddFooter", "evenHeader", "evenFooter", "firstHeader", "firstFooter"}))
      count_ += replaceText(e, rewriter_);
    workspace_.touch(part);
    tables(part);
  }

  void tables(const std::string& sheetPart) {
    const auto rels = workspace_.xml(OPC::relsPath(sheetPart));
    if (!rels) return;
    for (const Relationship& relationship : Relationship::parse(*rels, sheetPart)) {
      if (relationship.type != tableType || !relationship.resolved) continue;
      const auto root = rootOf(workspace_, *relationship.resolved);
      if (!root) continue;
      // Column names go through the same rewriter as the names in rewriteColumns, so a formula and
      // its table arrive at the same new name.
      for (const XMLElement& column : root->descendants(sheetNS, "tableColumn"))
        count_ += replaceAttribute(column, std::nullopt, "name", rewriter_);
      workspace_.touch(*relationship.resolved);
    }
  }

  // Charts keep copies of the cell values they show, so those are rewritten besides the references
  // and the text paragraphs. The part is touched even when count_ did not move, since changes in
  // formulas are not counted.
  void charts() {
    for (const std::string& part : Charts::chartParts(workspace_)) {
      const auto root = rootOf(workspace_, part);
      if (!root) continue;
      for (const XMLElement& f : root->descendants(chartNS, "f")) f.setStringValue(formula(f.stringValue()));
      for (const XMLElement& v : root->descendants(chartNS, "v")) count_ += replaceText(v, rewriter_);
      for (const XMLElement& p : root->descendants(aNS, "p")) count_ += across(rewriter_, drawingNodes(p));
      workspace_.touch(part);
    }
  }

  void drawings() {
    ContentTypes types;
    if (auto document = workspace_.xml("[Content_Types].xml")) types = ContentTypes(*document);
    // A copy of the list, so the loop does not depend on the package's own while parts are being
    // worked on.
    const std::vector<std::string> names = workspace_.package.partNames;
    for (const std::string& part : names) {
      if (types.type(part) != std::optional<std::string>(drawingType)) continue;
      const auto root = rootOf(workspace_, part);
      if (!root) continue;
      const auto n = shapes(*root, rewriter_);
      if (n == 0) continue;
      workspace_.touch(part);
      count_ += n;
    }
  }

  // Notes kept on cells hold text like any cell: each note's text is one
  // unit (across its rich-text runs), a threaded comment's text another;
  // the names of the notes' authors are rewritten as well.
  void comments() {
    static constexpr std::string_view notesType =
        "application/vnd.openxmlformats-officedocument.spreadsheetml.comments+xml";
    static constexpr std::string_view threadedType = "application/vnd.ms-excel.threadedcomments+xml";
    static constexpr std::string_view threadedNS =
        "http://schemas.microsoft.com/office/spreadsheetml/2018/threadedcomments";
    ContentTypes types;
    if (auto document = workspace_.xml("[Content_Types].xml")) types = ContentTypes(*document);
    const std::vector<std::string> names = workspace_.package.partNames;
    for (const std::string& part : names) {
      const auto type = types.type(part);
      if (!type || (*type != notesType && *type != threadedType)) continue;
      const auto root = rootOf(workspace_, part);
      if (!root) continue;
      std::int64_t n = 0;
      // Notes and threaded comments use different namespaces, so both searches can run on either
      // kind of part.
      for (const XMLElement& text : root->descendants(sheetNS, "text")) n += acrossTexts(rewriter_, ownTexts(text));
      for (const XMLElement& text : root->descendants(threadedNS, "text")) n += replaceText(text, rewriter_);
      for (const XMLElement& author : root->descendants(sheetNS, "author")) n += replaceText(author, rewriter_);
      if (n == 0) continue;
      workspace_.touch(part);
      count_ += n;
    }
  }

  Workspace& workspace_;
  const TextRewriter& rewriter_;
  const NumericIDs& numericIDs_;
  Excel::Book book_;
  Renames renames_;
  // The si indexes of shared formulas whose defining cell was replaced, for the sheet in hand.
  std::set<std::string> orphaned_;
  std::int64_t count_ = 0;
};

}  // namespace

Counts excel(Workspace& workspace, const TextRewriter& rewriter, const NumericIDs& numericIDs) {
  return Book(workspace, rewriter, numericIDs).run();
}

}  // namespace duzadezi::Pseudonymizer
