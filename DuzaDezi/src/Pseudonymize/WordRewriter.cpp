// Word packages: paragraph text across runs, field codes, cached chart values,
// drawings and hyperlink targets of every XML part.

#include "RewriterSupport.h"

#include "duzadezi/Package/ContentTypes.h"
#include "duzadezi/Package/Workspace.h"
#include "Pseudonymize/ParagraphText.h"

namespace duzadezi::Pseudonymizer {

using namespace detail;

namespace {

// The text nodes and space elements that belong to this paragraph and not to
// one nested inside it (a text box), so each node is handed over once.
std::vector<XMLNode> ownNodes(const XMLElement& paragraph, std::vector<XMLElement>& texts) {
  std::vector<XMLNode> nodes;
  for (const XMLElement& candidate : paragraph.descendantsIn(wNS, {"t", "tab", "br", "cr"})) {
    const bool isText = candidate.isElement(wNS, "t");
    if (!isText && !Whitespace::isSpace(candidate)) continue;
    const auto owner = candidate.ancestor([](const XMLElement& e) { return e.isElement(wNS, "p"); });
    if (!owner || !(*owner == paragraph)) continue;
    nodes.push_back(candidate);
    if (isText) texts.push_back(candidate);
  }
  return nodes;
}

std::int64_t rewritePart(const XMLElement& root, const TextRewriter& rewriter) {
  std::int64_t count = 0;
  for (const XMLElement& paragraph : root.descendants(wNS, "p")) {
    std::vector<XMLElement> texts;
    const auto nodes = ownNodes(paragraph, texts);
    const auto n = across(rewriter, nodes);
    if (n == 0) continue;
    // Leading or trailing spaces left next to a placeholder must survive.
    for (const XMLElement& t : texts) t.set(xmlNS, "space", "preserve");
    count += n;
  }
  count += shapes(root, rewriter);
  // Deleted text of tracked changes is rewritten too, each element on its
  // own: a value must not survive in text that a reviewer can bring back.
  for (const XMLElement& e : root.descendants()) {
    if (e.isElement(wNS, "instrText") || e.isElement(chartNS, "v") || e.isElement(wNS, "delText") ||
        e.isElement(wNS, "delInstrText"))
      count += replaceText(e, rewriter);
    // A simple field keeps its code in an attribute: the same code as a
    // field's instruction text, so it is rewritten the same way.
    if (e.isElement(wNS, "fldSimple")) count += replaceAttribute(e, wNS, "instr", rewriter);
  }
  return count;
}

}  // namespace

std::int64_t word(Workspace& workspace, const TextRewriter& rewriter) {
  ContentTypes types;
  if (auto document = workspace.xml("[Content_Types].xml")) types = ContentTypes(*document);
  std::int64_t total = 0;
  const std::vector<std::string> names = workspace.package.partNames;
  for (const std::string& part : names) {
    const auto type = types.type(part);
    if (!type || !endsWith(*type, "+xml")) continue;
    const auto root = rootOf(workspace, part);
    if (!root) continue;
    const auto count = rewritePart(*root, rewriter);
    if (count == 0) continue;
    workspace.touch(part);
    total += count;
  }
  return total + hyperlinks(workspace, rewriter);
}

}  // namespace duzadezi::Pseudonymizer
