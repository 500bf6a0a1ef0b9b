/*
 * Finds comments and processing instructions in an XML tree, counts them and collects their texts;
 * with apply set it also detaches them.
 */
#include "duzadezi/Clean/NamespaceFilter.h"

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
  // Depth first with an explicit stack; each node's children are listed before
  // any of them is detached.
  std::vector<std::vector<XMLNode>> pending;
  pending.push_back(document.children());
  std::vector<std::size_t> position{0};
  while (!pending.empty()) {
    // position holds the next index for each list in pending, so both grow and shrink together; a
    // finished list returns the walk to its parent's siblings.
    if (position.back() >= pending.back().size()) {
      pending.pop_back();
      position.pop_back();
      continue;
    }
    XMLNode node = pending.back()[position.back()++];
    XMLNodeKind kind = node.kind();
    if (kind == XMLNodeKind::comment || kind == XMLNodeKind::processingInstruction) {
      ++result.nodes;
      // The text is taken before the node is detached.
      result.texts.push_back(text(node));
      if (apply) node.detach();
    } else if (kind == XMLNodeKind::element) {
      pending.push_back(node.children());
      position.push_back(0);
    }
  }
  return result;
}

}  // namespace duzadezi::NamespaceFilter
