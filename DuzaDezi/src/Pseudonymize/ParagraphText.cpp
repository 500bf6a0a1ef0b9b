/*
 * Reads a paragraph as plain text by walking its nodes in document order, with an explicit stack
 * in place of recursion. Text nodes are appended as they stand, and an element that isSpace
 * accepts adds one space and is not entered. Other elements add nothing themselves but have their
 * children walked.
 */
#include "Pseudonymize/ParagraphText.h"
#include "duzadezi/XML/Namespaces.h"

#include <string_view>
#include <utility>
#include <vector>

namespace duzadezi::Whitespace {

namespace {
constexpr std::string_view W = NS::wordprocessingML;
constexpr std::string_view A = NS::drawingML;
constexpr std::string_view TEXT = NS::odfText;

bool parentIs(const XMLElement& element, std::string_view ns, std::string_view local) {
  auto parent = element.parentElement();
  return parent && parent->isElement(ns, local);
}
}  // namespace

bool isSpace(const XMLNode& node) {
  auto element = node.asElement();
  if (!element) return false;
  if (element->isElement(TEXT, "s") || element->isElement(TEXT, "tab") || element->isElement(TEXT, "line-break"))
    return true;
  // The parent decides, because Word uses the same name elsewhere: a w:tab inside w:tabs defines a
  // tab stop and is no character.
  if (element->isElement(W, "tab") || element->isElement(W, "br") || element->isElement(W, "cr"))
    return parentIs(*element, W, "r");
  if (element->isElement(A, "br")) return parentIs(*element, A, "p");
  return false;
}

std::string paragraphText(const XMLElement& element) {
  std::string out;
  // Iterative walk: a deep tree must not exhaust the stack.
  std::vector<std::pair<std::vector<XMLNode>, std::size_t>> stack;
  stack.push_back({{element}, 0});
  while (!stack.empty()) {
    auto& [nodes, next] = stack.back();
    if (next == nodes.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before children are pushed, since that push may reallocate the stack and
    // leave both references dangling.
    XMLNode node = nodes[next++];
    switch (node.kind()) {
      case XMLNodeKind::text:
        out += node.stringValue();
        break;
      case XMLNodeKind::element:
        if (isSpace(node)) {
          out += ' ';
        } else {
          std::vector<XMLNode> children = node.children();
          if (!children.empty()) stack.push_back({std::move(children), 0});
        }
        break;
      default:
        break;  // comments and processing instructions add nothing
    }
  }
  return out;
}

}  // namespace duzadezi::Whitespace
