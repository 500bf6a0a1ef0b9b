#include "duzadezi/XML/NamespaceFilter.h"

namespace duzadezi::NamespaceFilter {

std::string text(const XMLNode& node) {
  std::optional<std::string> name = node.name();
  std::string value = node.stringValue();
  std::string out = name.value_or("");
  if (!value.empty()) {
    if (!out.empty()) out += ' ';
    out += value;
  }
  return out;
}

Result strays(const XMLDocument& document, bool apply) {
  Result result;
  // Depth first over the tree's own links, stepping past a node before it goes.
  using Walk = XMLWalk<XMLNode>;
  struct Frame {
    Walk::iterator next, end;
  };
  std::vector<Frame> stack;
  const Walk top = document.node().eachChild();
  stack.push_back({top.begin(), top.end()});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.end) {
      stack.pop_back();
      continue;
    }
    const XMLNode node = *frame.next;
    ++frame.next;
    const XMLNodeKind kind = node.kind();
    if (kind == XMLNodeKind::comment || kind == XMLNodeKind::processingInstruction) {
      ++result.nodes;
      result.texts.push_back(text(node));
      if (apply) node.detach();
    } else if (kind == XMLNodeKind::element) {
      const Walk below = node.eachChild();
      stack.push_back({below.begin(), below.end()});
    }
  }
  return result;
}

}  // namespace duzadezi::NamespaceFilter
