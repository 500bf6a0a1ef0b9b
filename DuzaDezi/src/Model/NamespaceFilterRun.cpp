/*
 * Walks an XML document and finds elements and attributes whose namespace is not on the allowlist,
 * removing them when asked. With apply false the same walk only counts and collects text, so a dry
 * run can report what a real run would take out. The root decides whether the walk happens and is
 * never removed itself.
 */
#include "duzadezi/Model/NamespaceFilterRun.h"

#include "duzadezi/XML/Namespaces.h"

#include <vector>

namespace duzadezi::NamespaceFilter {

namespace {

// Settings and running result of one walk. The allowlist is held by reference and must outlive the
// filter.
struct Filter {
  bool allowUnqualified;
  bool apply;
  const std::set<std::string, std::less<>>& allowlist;
  Result result;

  bool known(const std::optional<std::string>& uri) const { return uri && allowlist.count(*uri) > 0; }

  // A foreign subtree counts as one node however much it contains. Its text has to be read before
  // the element is removed.
  void foreignElement(XMLElement element) {
    ++result.nodes;
    result.texts.push_back(element.allText());
    if (apply) element.remove();
  }

  void attributesOf(XMLElement element) {
    for (const XMLAttribute& attribute : element.attributes()) {
      auto uri = attribute.uri();
      // Attributes without a namespace belong to their element and are left alone.
      if (!uri || uri->empty() || allowlist.count(*uri)) continue;
      ++result.attributes;
      result.texts.push_back(attribute.value());
      if (apply) element.removeAttribute(attribute);
    }
  }

  // A Choice that requires a namespace outside the allowlist is foreign whole.
  bool choiceIsForeign(const XMLElement& choice) const {
    auto required = choice.value(std::nullopt, "Requires");
    if (!required) return false;
    // Requires holds prefixes separated by whitespace, not URIs. For "wps w14" both are resolved
    // in the scope of the element, and one that is unknown or undeclared makes the whole Choice
    // foreign.
    std::size_t i = 0;
    const std::string& s = *required;
    while (i < s.size()) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
      std::size_t start = i;
      while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
      // Happens only when trailing whitespace has brought i to the end, so the loop then stops.
      if (i == start) continue;
      auto uri = choice.resolveNamespace(s.substr(start, i - start));
      if (!uri || uri->empty() || !allowlist.count(*uri)) return true;
    }
    return false;
  }

  // Depth first, in document order, without recursion.
  void visit(XMLElement root) {
    // The children are listed before any are visited, so removing one does not disturb the walk,
    // and the explicit stack keeps deep nesting from exhausting the call stack.
    struct Frame {
      std::vector<XMLElement> children;
      std::size_t next = 0;
    };
    attributesOf(root);
    std::vector<Frame> stack;
    stack.push_back({root.childElements(), 0});
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (frame.next >= frame.children.size()) {
        stack.pop_back();
        continue;
      }
      // next is advanced before anything is pushed, because push_back may move the frames and
      // leave the frame reference dangling.
      XMLElement child = frame.children[frame.next++];
      // Tested before the namespace, since a Choice may itself be in an allowed namespace yet need
      // one that is not.
      if (child.isElement(NS::markupCompatibility, "Choice") && choiceIsForeign(child)) {
        foreignElement(child);
        continue;
      }
      auto uri = child.uri();
      const bool qualified = uri && !uri->empty();
      if ((qualified && allowlist.count(*uri)) || (!qualified && allowUnqualified)) {
        // Only elements that stay are descended into; a foreign one has been dealt with whole.
        attributesOf(child);
        stack.push_back({child.childElements(), 0});
      } else {
        foreignElement(child);
      }
    }
  }
};

}  // namespace

Result run(const XMLDocument& document, bool allowUnqualifiedElements, bool apply,
           const std::set<std::string, std::less<>>& allowlist) {
  Filter filter{allowUnqualifiedElements, apply, allowlist, {}};
  auto root = document.rootElement();
  // No root, or a root that fails the tests below, gives an empty result. When unqualified
  // elements are allowed, the walk goes ahead whatever namespace the root has.
  if (!root) return filter.result;
  auto uri = root->uri();
  if (uri && !uri->empty()) {
    if (!allowlist.count(*uri) && !allowUnqualifiedElements) return filter.result;
  } else if (!allowUnqualifiedElements) {
    return filter.result;
  }
  filter.visit(*root);
  return filter.result;
}

}  // namespace duzadezi::NamespaceFilter
