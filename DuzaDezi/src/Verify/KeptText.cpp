/*
 * Reports pairs of part name and text in two passes over one output package. The first pass maps
 * the lines and sheet names in `visible` back to the parts that store them, by a route chosen per
 * format. The second parses the XML parts and reports chart texts, settings and the attribute
 * values that namesStyle() or ResidualScan::isVocabulary() accepts. Both passes share one
 * PartTrees and run anew at each call of the returned function. The same text can be reported more
 * than once, also under different parts.
 */
#include "Verify/KeptText.h"

#include "duzadezi/Formats/Excel/Excel.h"
#include "duzadezi/Package/Workspace.h"
#include "duzadezi/XML/Namespaces.h"

#include <exception>
#include <set>
#include <string_view>

namespace duzadezi::Verifier {

namespace {

constexpr std::string_view wordStrict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr std::string_view sheetStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr std::string_view drawingStrict = "http://purl.oclc.org/ooxml/drawingml/main";
constexpr std::string_view chartNS = "http://schemas.openxmlformats.org/drawingml/2006/chart";
constexpr std::string_view chartStrict = "http://purl.oclc.org/ooxml/drawingml/chart";
constexpr std::string_view odfPresentation = "urn:oasis:names:tc:opendocument:xmlns:presentation:1.0";
constexpr std::string_view odfChart = "urn:oasis:names:tc:opendocument:xmlns:chart:1.0";
constexpr std::string_view odfNumber = "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0";

// The size test has to come first: for a string shorter than the tail the subtraction would wrap
// round and substr would throw.
bool endsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::string_view fileName(std::string_view part) {
  const auto slash = part.rfind('/');
  return slash == std::string_view::npos ? part : part.substr(slash + 1);
}

// An item without a name counts as an ordinary setting, so keptText() reports its text.
bool isPrinterItem(const XMLElement& e) {
  if (!e.isElement(NS::odfConfig, "config-item")) return false;
  const auto name = e.value(NS::odfConfig, "name");
  return name && (*name == "PrinterName" || *name == "PrinterSetup");
}

// The text nodes directly under an element.
template <typename Each>
void ownTexts(const XMLElement& e, Each&& each) {
  // Texts of nested elements are left out because keptText() visits the descendants one by one and
  // would otherwise report a text again for its ancestors.
  for (const XMLNode child : e.eachChild())
    if (child.kind() == XMLNodeKind::text) each(child.stringValue());
}

}  // namespace

bool namesStyle(const XMLElement& element, const XMLAttribute& attribute) {
  const std::string_view elementNS = element.uriView();
  const std::string_view local = element.localNameView();
  const std::string_view attributeNS = attribute.uriView();
  const std::string_view name = attribute.localNameView();
  if (elementNS == NS::wordprocessingML || elementNS == wordStrict) {
    // The attribute has to share the element's namespace, so a strict element needs a strict
    // attribute, and an attribute without a prefix does not count.
    const bool inWord = attributeNS == elementNS;
    if (local == "style") return inWord && name == "styleId";
    if (local == "lsdException") return inWord && name == "name";
    static const std::set<std::string_view> references{"name",   "aliases", "basedOn",  "next",         "link",
                                                       "pStyle", "rStyle",  "tblStyle", "numStyleLink", "styleLink"};
    return inWord && name == "val" && references.count(local) != 0;
  }
  // Attributes without a prefix have an empty namespace, which is how this markup writes them, in
  // contrast to Word.
  if (elementNS == NS::spreadsheetML || elementNS == sheetStrict)
    return attributeNS.empty() && name == "name" &&
           (local == "cellStyle" || local == "tableStyle" || local == "tableStyleInfo");
  if (elementNS == NS::drawingML || elementNS == drawingStrict)
    return attributeNS.empty() && name == "name" &&
           (local == "theme" || local == "clrScheme" || local == "fontScheme" || local == "fmtScheme");
  // Here the ending "-name" is enough, which takes in "parent-style-name" and "font-name". The
  // namespaces below need the longer "style-name", so the plain "name" of a table is not taken for
  // a style.
  if (attributeNS == NS::odfStyle) return name == "name" || name == "display-name" || endsWith(name, "-name");
  if (attributeNS == NS::odfText || attributeNS == NS::odfTable || attributeNS == NS::odfDrawing ||
      attributeNS == odfPresentation || attributeNS == odfChart || attributeNS == odfNumber)
    return endsWith(name, "style-name") || name == "master-page-name";
  return false;
}

ResidualScan::KeptText keptText(const OfficePackage& output, const VisibleContent& visible, PartTrees* trees) {
  return [&output, &visible, trees](const std::function<void(const std::string&, const std::string&)>& each) {
    // Used when no trees are given; it then lasts for one call, and both passes still share it.
    PartTrees own;
    PartTrees& held = trees != nullptr ? *trees : own;

    // What a reader sees, under the parts that hold it.
    const auto value = [](const std::string& line) {
      // Only the first equals sign splits, so "B2=a=b" gives "a=b".
      const auto equals = line.find('=');
      return equals == std::string::npos ? line : line.substr(equals + 1);
    };
    switch (output.format) {
      case DocumentFormat::docx:
        // The keys are bare file names, so "document.xml" matches "word/document.xml". Parts with
        // the same file name in different folders all get the lines.
        for (const auto& [key, lines] : visible.lines)
          for (const std::string& part : output.partNames)
            if (fileName(part) == key)
              for (const std::string& line : lines) each(part, line);
        break;
      case DocumentFormat::odt:
      case DocumentFormat::ods:
        // Only lines under a "sheet:" key are cut at the equals sign; other lines pass whole, so
        // an equals sign in running text survives.
        for (const auto& [key, lines] : visible.lines)
          for (const std::string& line : lines) each("content.xml", key.rfind("sheet:", 0) == 0 ? value(line) : line);
        for (const std::string& sheet : visible.sheets) each("content.xml", sheet);
        break;
      case DocumentFormat::xlsx:
        try {
          Workspace workspace(output, held);
          const Excel::Book book = Excel::book(workspace);
          for (const Excel::Sheet& sheet : book.sheets) {
            const auto lines = visible.lines.find("sheet:" + sheet.name);
            if (lines == visible.lines.end()) continue;
            for (const std::string& line : lines->second) {
              const std::string text = value(line);
              // The line does not tell whether the cell stores its text in the sheet or in the
              // shared strings, so it is reported under both.
              if (sheet.part) each(*sheet.part, text);
              if (book.sharedStringsPart) each(*book.sharedStringsPart, text);
            }
          }
          for (const std::string& sheet : visible.sheets) each(book.part, sheet);
        } catch (const std::exception&) {
          // a workbook that cannot be read keeps nothing on purpose
        }
        break;
      case DocumentFormat::iwork:
        break;
    }

    // Charts, style and font names, settings.
    const std::set<std::string> xml = ResidualScan::xmlParts(output);
    for (const std::string& part : output.partNames) {
      if (xml.count(part) == 0) continue;
      const OfficePackage::Bytes* bytes = output.find(part);
      if (bytes == nullptr) continue;
      // Declared outside the try block so that the document outlives it; a part that fails to
      // parse is passed over and the walk goes on.
      std::optional<XMLDocument> document;
      try {
        document = parseWith(&held, *bytes, part);
      } catch (const std::exception&) {
        continue;
      }
      const auto root = document->rootElement();
      if (!root) continue;
      // A chart is known by its root element, not by its part name.
      const bool chart = root->isElement(chartNS, "chartSpace") || root->isElement(chartStrict, "chartSpace");
      const bool settings = root->isElement(NS::odfOffice, "document-settings");
      const auto visit = [&](const XMLElement& e) {
        if (chart || (settings && e.isElement(NS::odfConfig, "config-item") && !isPrinterItem(e)))
          ownTexts(e, [&](const std::string& text) { each(part, text); });
        // Attributes are tested in all parsed parts. In settings the item names are reported too,
        // including those of the printer items whose text is left out.
        for (const XMLAttribute a : e.eachAttribute())
          if (ResidualScan::isVocabulary(e, a) || namesStyle(e, a) ||
              (settings && a.hasURI(NS::odfConfig) && a.hasLocalName("name")))
            each(part, a.value());
      };
      visit(*root);
      for (const XMLElement e : root->eachDescendant()) visit(e);
    }
  };
}

}  // namespace duzadezi::Verifier
