/*
 * Walks a document depth first, counts its comments and processing instructions and collects their
 * text, and detaches each one as it is reached when `apply` is set.
 */
#include "duzadezi/XML/NamespaceFilter.h"

#include "XML/DepthFirst.h"

namespace duzadezi::NamespaceFilter {

std::string text(const XMLNode& node) {
  std::optional<std::string> name = node.name();
  std::string value = node.stringValue();
  // A name `a` with value `b` gives `a b`; without a name the value stands alone, with no leading
  // space.
  std::string out = name.value_or("");
  if (!value.empty()) {
    if (!out.empty()) out += ' ';
    out += value;
  }
  return out;
}

Result strays(const XMLDocument& document, bool apply) {
  Result result;
  walkDepthFirst(document.node().eachChild(), [&](const XMLNode& node) -> std::optional<XMLWalk<XMLNode>> {
    const XMLNodeKind kind = node.kind();
    if (kind == XMLNodeKind::comment || kind == XMLNodeKind::processingInstruction) {
      ++result.nodes;
      result.texts.push_back(text(node));
      if (apply) node.detach();
    } else if (kind == XMLNodeKind::element) {
      return node.eachChild();
    }
    return std::nullopt;
  });
  return result;
}

}  // namespace duzadezi::NamespaceFilter
