/*
 * Collects the nodes of a paragraph that carry text, in document order, so that a value spread
 * over several of them can be handled as one piece. textNodes serves OpenDocument and drawingText
 * DrawingML.
 */
#include "Pseudonymize/TextNodes.h"
#include "duzadezi/XML/Namespaces.h"

#include "Pseudonymize/ParagraphText.h"

#include <string_view>
#include <utility>

namespace duzadezi::Pseudonymizer {

namespace {
constexpr std::string_view TEXT = NS::odfText;
constexpr std::string_view OFFICE = NS::odfOffice;
constexpr std::string_view A = NS::drawingML;
}  // namespace

std::vector<XMLNode> textNodes(const XMLElement& paragraph) {
  std::vector<XMLNode> out;
  // Iterative walk: a deep tree must not exhaust the stack.
  std::vector<std::pair<std::vector<XMLNode>, std::size_t>> stack;
  stack.push_back({{paragraph}, 0});
  bool starting = true;
  while (!stack.empty()) {
    auto& [nodes, next] = stack.back();
    if (next == nodes.size()) {
      stack.pop_back();
      continue;
    }
    // The node is copied and the index advanced before anything is pushed, because a push may move
    // the stack's storage and leave both references dangling.
    const XMLNode node = nodes[next++];
    const bool isStart = starting;
    starting = false;
    if (node.kind() == XMLNodeKind::text || Whitespace::isSpace(node)) {
      out.push_back(node);
      continue;
    }
    auto element = node.asElement();
    if (!element) continue;  // comments, processing instructions
    // A paragraph nested in this one is not entered, so its text is not joined to the outer text;
    // the starting element is exempt.
    if (!isStart && (element->isElement(TEXT, "p") || element->isElement(TEXT, "h"))) continue;
    if (element->isElement(OFFICE, "annotation")) continue;
    std::vector<XMLNode> children = element->children();
    if (!children.empty()) stack.push_back({std::move(children), 0});
  }
  return out;
}

std::vector<XMLNode> drawingText(const XMLElement& element) {
  std::vector<XMLNode> out;
  for (const XMLElement& e : element.descendants()) {
    if (e.isElement(A, "t") || (e.isElement(A, "br") && Whitespace::isSpace(e))) out.push_back(e);
  }
  return out;
}

}  // namespace duzadezi::Pseudonymizer
