// OpenDocument text and spreadsheet packages: paragraphs and headings of the
// content and styles parts, link targets, titles and descriptions, and for a
// spreadsheet its table names with every formula, range and view setting
// citing them, cell string values and numeric identifiers.

#include "RewriterSupport.h"

#include "calverin/platform/Text.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "duzadezi/Model/DocumentFormat.h"
#include "duzadezi/Package/Workspace.h"

namespace duzadezi::Pseudonymizer {

using namespace detail;
namespace text = calverin::platform::text;

namespace {

constexpr std::u32string_view terminators = U".";
constexpr std::u32string_view openers = U"[$: ";

class Document {
public:
  Document(Workspace& workspace, const TextRewriter& rewriter, const NumericIDs& numericIDs)
      : workspace_(workspace),
        rewriter_(rewriter),
        numericIDs_(numericIDs),
        spreadsheet_(workspace.package.format == DocumentFormat::ods) {}

  Counts run() {
    const auto content = rootOf(workspace_, "content.xml");
    // Without a content part the styles part (headers, footers) is still
    // rewritten: a value there must not stay behind.
    if (!content) {
      textOf("styles.xml");
      return {count_, 0};
    }
    if (spreadsheet_) renameTables(*content);
    textOf("content.xml");
    textOf("styles.xml");
    if (spreadsheet_) {
      cells(*content);
      namedRanges(*content);
      workspace_.touch("content.xml");
      settings();
    }
    return {count_, static_cast<std::int64_t>(renames_.size())};
  }

private:
  std::string formula(const std::string& text) const {
    return rewriteFormula(text, renames_, terminators, openers, rewriter_);
  }

  void renameTables(const XMLElement& content) {
    const auto tables = ODF::tables(content);
    std::set<std::string> taken;
    for (const auto& table : tables) taken.insert(text::lowercase(table.name));
    for (const auto& table : tables) {
      const auto result = rewriter_.replace(std::string_view(table.name));
      if (result.count == 0) continue;
      const std::string old = text::lowercase(table.name);
      taken.erase(old);
      // Two tables of one name, or a name with a character the
      // applications refuse, would make a broken spreadsheet.
      const std::string final = uniqueSheetName(result.text, taken, 0);
      table.element.set(NS::odfTable, "name", final);
      renames_[old] = final;
      count_ += static_cast<std::int64_t>(result.count);
    }
  }

  void textOf(const std::string& part) {
    const auto root = rootOf(workspace_, part);
    if (!root) return;
    for (const XMLElement& paragraph : root->descendantsIn(NS::odfText, {"p", "h"}))
      count_ += across(rewriter_, paragraphNodes(paragraph));
    for (const XMLElement& link : root->descendants(NS::odfText, "a"))
      count_ += replaceAttribute(link, NS::xlink, "href", rewriter_);
    for (const XMLElement& e : root->descendants()) {
      const auto uri = e.uri();
      if (uri && (*uri == NS::odfDrawing || *uri == NS::odfTable)) {
        count_ += replaceAttribute(e, NS::odfSVG, "title", rewriter_);
        count_ += replaceAttribute(e, NS::odfSVG, "desc", rewriter_);
      }
      // Titles and descriptions of shapes and frames are also written
      // as child elements holding plain text.
      if (e.isElement(NS::odfSVG, "title") || e.isElement(NS::odfSVG, "desc")) count_ += replaceText(e, rewriter_);
      // Fields and variables keep the value they show in an attribute,
      // from which the application shows it again.
      if (uri && *uri == NS::odfText) count_ += replaceAttribute(e, NS::odfOffice, "string-value", rewriter_);
    }
    workspace_.touch(part);
  }

  void cells(const XMLElement& content) {
    for (const XMLElement& cell : content.descendants(NS::odfTable, "table-cell")) {
      if (const auto f = cell.value(NS::odfTable, "formula"); f && !f->empty())
        cell.set(NS::odfTable, "formula", formula(*f));
      count_ += replaceAttribute(cell, NS::odfOffice, "string-value", rewriter_);
      if (cell.value(NS::odfOffice, "value-type") != std::optional<std::string>("float")) continue;
      const auto value = cell.value(NS::odfOffice, "value");
      if (!value) continue;
      const auto found = numericIDs_.find(*value);
      if (found == numericIDs_.end()) continue;
      cell.removeAttribute(NS::odfOffice, "value");
      cell.removeAttribute(NS::odfTable, "formula");
      cell.set(NS::odfOffice, "value-type", "string");
      // LibreOffice reads its own copy of the value type first: left at
      // "float", the cell would show 0 instead of the placeholder.
      if (cell.attributeNode(calcextNS, "value-type")) cell.set(calcextNS, "value-type", "string");
      for (const XMLElement& p : cell.children(NS::odfText, "p")) p.detach();
      const XMLElement p = cell.makeElement(NS::odfText, "p");
      p.setStringValue(found->second);
      cell.addChild(p);
      ++count_;
    }
  }

  // String literals here are rewritten as in cell formulas: a value quoted
  // in a named expression must not stay behind.
  void namedRanges(const XMLElement& content) {
    for (const XMLElement& e :
         content.descendantsIn(NS::odfTable, {"named-range", "named-expression", "database-range"}))
      for (std::string_view attribute :
           {"cell-range-address", "base-cell-address", "expression", "target-range-address"})
        if (const auto value = e.value(NS::odfTable, attribute); value && !value->empty())
          e.set(NS::odfTable, attribute, formula(*value));
  }

  void settings() {
    if (renames_.empty()) return;
    const auto root = rootOf(workspace_, "settings.xml");
    if (!root) return;
    for (const XMLElement& entry : root->descendants(NS::odfConfig, "config-item-map-entry")) {
      const auto name = entry.value(NS::odfConfig, "name");
      if (!name || name->empty()) continue;
      if (const auto found = renames_.find(text::lowercase(*name)); found != renames_.end())
        entry.set(NS::odfConfig, "name", found->second);
    }
    for (const XMLElement& item : root->descendants(NS::odfConfig, "config-item")) {
      if (item.value(NS::odfConfig, "name") != std::optional<std::string>("ActiveTable")) continue;
      if (const auto found = renames_.find(text::lowercase(item.stringValue())); found != renames_.end())
        item.setStringValue(found->second);
    }
    workspace_.touch("settings.xml");
  }

  Workspace& workspace_;
  const TextRewriter& rewriter_;
  const NumericIDs& numericIDs_;
  bool spreadsheet_;
  Renames renames_;
  std::int64_t count_ = 0;
};

}  // namespace

Counts odf(Workspace& workspace, const TextRewriter& rewriter, const NumericIDs& numericIDs) {
  return Document(workspace, rewriter, numericIDs).run();
}

}  // namespace duzadezi::Pseudonymizer
