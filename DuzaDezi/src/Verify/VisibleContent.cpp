#include "duzadezi/Verify/VisibleContent.h"

#include <string_view>

#include "duzadezi/Formats/Excel.h"
#include "duzadezi/Formats/FormulaReferences.h"
#include "duzadezi/Formats/Word.h"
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

bool known(const XMLNode& node) {
  auto uri = node.uri();
  return uri && NS::allowlist().count(*uri) != 0;
}

bool removedBy(const XMLElement& element, Resolution resolution) {
  if (!inW(element)) return false;
  std::string local = element.localName().value_or("");
  if (resolution == Resolution::acceptAll) return local == "del" || local == "moveFrom";
  if (resolution == Resolution::rejectAll) return local == "ins" || local == "moveTo";
  return false;
}

struct Reader {
  Resolution resolution;
  const NameSet& hiddenStyles;
  const std::optional<std::string>& pageColour;

  void run(const XMLElement& r, std::string& out) const {
    if (Word::isHidden(r, hiddenStyles) || Word::isInvisible(r, pageColour)) return;
    for (const XMLElement& child : r.childElements()) {
      if (!inW(child)) continue;
      std::string local = child.localName().value_or("");
      if (local == "t")
        out += child.allText();
      else if (local == "delText") {
        if (resolution == Resolution::rejectAll) out += child.allText();
      } else if (local == "tab")
        out += '\t';
      else if (local == "br" || local == "cr")
        out += '\n';
    }
  }

  void alternate(const XMLElement& element, std::string& out) const {
    for (const XMLElement& choice : element.children(NS::markupCompatibility, "Choice")) {
      std::string requires_ = choice.value(std::nullopt, "Requires").value_or("");
      bool taken = true;
      std::size_t start = 0;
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

  bool markRemoved(const XMLElement& p) const {
    auto pPr = p.child(NS::wordprocessingML, "pPr");
    if (!pPr) return false;
    auto rPr = pPr->child(NS::wordprocessingML, "rPr");
    if (!rPr) return false;
    for (const XMLElement& e : rPr->childElements())
      if (removedBy(e, resolution)) return true;
    return false;
  }

  bool dropped(const XMLElement& p) const {
    for (auto up = p.parentElement(); up; up = up->parentElement()) {
      if (!up->uri()) continue;
      if (removedBy(*up, resolution) || !known(*up)) return true;
    }
    auto row = p.ancestor([](const XMLElement& e) { return e.isElement(NS::wordprocessingML, "tr"); });
    if (row && resolution != Resolution::none)
      if (auto trPr = row->child(NS::wordprocessingML, "trPr")) {
        std::string_view mark = resolution == Resolution::acceptAll ? "del" : "ins";
        for (const XMLElement& e : trPr->childElements())
          if (e.localName().value_or("") == mark) return true;
      }
    return false;
  }
};

} // namespace

std::string VisibleContent::allText() const {
  std::string out;
  bool first = true;
  auto add = [&](const std::string& item) {
    if (!first) out += '\n';
    out += item;
    first = false;
  };
  for (const auto& [key, list] : lines)
    for (const std::string& line : list) add(line);
  for (const std::string& sheet : sheets) add(sheet);
  return out;
}

std::vector<std::string> VisibleContent::wordParagraphs(const XMLElement& root, Resolution resolution,
                                                        const NameSet& hiddenStyles,
                                                        const std::optional<std::string>& pageColour) {
  Reader reader{resolution, hiddenStyles, pageColour};
  std::vector<XMLElement> kept;
  for (const XMLElement& p : root.descendants(NS::wordprocessingML, "p"))
    if (!reader.dropped(p)) kept.push_back(p);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    std::string line = reader.paragraphText(kept[i]);
    while (reader.markRemoved(kept[i]) && i + 1 < kept.size()) {
      auto parent = kept[i].parent(), nextParent = kept[i + 1].parent();
      auto at = kept[i].index(), nextAt = kept[i + 1].index();
      if (!parent || !nextParent || !(*parent == *nextParent) || !at || !nextAt || *nextAt != *at + 1) break;
      ++i;
      line += reader.paragraphText(kept[i]);
    }
    out.push_back(std::move(line));
  }
  return out;
}

VisibleContent VisibleContent::word(const OfficePackage& package, Resolution resolution) {
  Workspace workspace(package);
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
    std::string file = story.substr(story.rfind('/') == std::string::npos ? 0 : story.rfind('/') + 1);
    content.lines[file] = wordParagraphs(*root, resolution, hidden, colour);
  }
  return content;
}

VisibleContent VisibleContent::excel(const OfficePackage& package) {
  Workspace workspace(package);
  Excel::Book book = Excel::book(workspace);
  std::vector<std::string> strings = Excel::sharedStrings(workspace, book);
  std::set<std::int64_t> invisible = Excel::invisibleStyles(workspace, book);
  VisibleContent content;
  for (const Excel::Sheet& sheet : book.sheets) {
    if (sheet.state == "hidden" || sheet.state == "veryHidden") continue;
    content.sheets.push_back(sheet.name);
    if (!sheet.part) continue;
    std::optional<XMLDocument> doc = workspace.xml(*sheet.part);
    if (!doc) continue;
    auto root = doc->rootElement();
    if (!root) continue;
    Excel::Hidden hidden = Excel::hidden(*root);
    std::vector<std::string> lines;
    if (auto data = root->child(Excel::mainNS, "sheetData"))
      for (const XMLElement& row : data->children(Excel::mainNS, "row"))
        for (const XMLElement& cell : row.children(Excel::mainNS, "c")) {
          std::string reference = cell.value(std::nullopt, "r").value_or("");
          if (auto at = FormulaReferences::cell(reference); at && hidden.contains(at->row, at->column)) continue;
          if (Excel::invisible(cell, invisible)) continue;
          std::string value = Excel::displayValue(cell, strings);
          if (value.empty()) continue;
          lines.push_back(reference + "=" + value);
        }
    content.lines["sheet:" + sheet.name] = std::move(lines);
  }
  return content;
}

} // namespace duzadezi
