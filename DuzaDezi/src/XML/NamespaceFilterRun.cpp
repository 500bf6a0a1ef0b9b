/*
 * Finds elements and attributes whose namespace is outside an allowlist, collects their text and,
 * with `apply` set, removes them. `run` first looks at the root to decide whether to filter at
 * all; `visit` then handles the root's attributes and walks the elements below it, going down only
 * into those it keeps. Counts and texts gather in one `Filter` that lives for a single run.
 */
#include "duzadezi/XML/NamespaceFilterRun.h"

#include "duzadezi/XML/Namespaces.h"
#include "XML/DepthFirst.h"

#include <vector>

namespace duzadezi::NamespaceFilter {

namespace {

struct Filter {
  bool allowUnqualified;
  bool apply;
  const std::set<std::string, std::less<>>& allowlist;
  Result result;

  // Nodes in a row mostly share one namespace record: the answer for the
  // last record's text is kept (records live as long as the tree).
  std::string_view lastURI;
  bool lastAllowed = false;

  bool allowed(std::string_view uri) {
    // Compares address and length, not characters: equal text stored elsewhere merely costs one
    // more lookup. Callers pass only non-empty text, so the first call never matches the empty
    // `lastURI`.
    if (uri.data() != lastURI.data() || uri.size() != lastURI.size()) {
      lastURI = uri;
      lastAllowed = allowlist.count(uri) > 0;
    }
    return lastAllowed;
  }

  void foreignElement(XMLElement element) {
    ++result.nodes;
    result.texts.push_back(element.allText());
    if (apply) element.remove();
  }

  void attributesOf(XMLElement element) {
    const auto walk = element.eachAttribute();
    for (auto it = walk.begin(); it != walk.end();) {
      const XMLAttribute attribute = *it;
      ++it;  // past it before it may go
      const std::string_view uri = attribute.uriView();
      // An attribute without a namespace stays, whatever `allowUnqualified` says; that flag
      // concerns elements.
      if (uri.empty() || allowed(uri)) continue;
      ++result.attributes;
      result.texts.push_back(attribute.value());
      if (apply) element.removeAttribute(attribute);
    }
  }

  // A Choice that requires a namespace outside the allowlist is foreign whole.
  bool choiceIsForeign(const XMLElement& choice) const {
    auto required = choice.value(std::nullopt, "Requires");
    if (!required) return false;
    std::size_t i = 0;
    const std::string& s = *required;
    while (i < s.size()) {
      while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
      std::size_t start = i;
      while (i < s.size() && !(s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
      if (i == start) continue;
      auto uri = choice.resolveNamespace(s.substr(start, i - start));
      // One prefix is enough: in a list `a b`, an unresolved `b` makes the Choice foreign even
      // when `a` is allowed. A blank list never gets here.
      if (!uri || uri->empty() || !allowlist.count(*uri)) return true;
    }
    return false;
  }

  // Depth first, in document order; a foreign element may go as it is reached.
  void visit(XMLElement root) {
    attributesOf(root);
    walkDepthFirst(root.eachChildElement(), [&](XMLElement child) -> std::optional<XMLWalk<XMLElement>> {
      // Tested before the namespace, since a Choice whose own namespace is allowed would otherwise
      // be kept by the check below.
      if (child.isElement(NS::markupCompatibility, "Choice") && choiceIsForeign(child)) {
        foreignElement(child);
        return std::nullopt;
      }
      const std::string_view uri = child.uriView();
      const bool qualified = !uri.empty();
      if ((qualified && allowed(uri)) || (!qualified && allowUnqualified)) {
        attributesOf(child);
        return child.eachChildElement();
      }
      foreignElement(child);
      return std::nullopt;
    });
  }
};

}  // namespace

Result run(const XMLDocument& document, bool allowUnqualifiedElements, bool apply,
           const std::set<std::string, std::less<>>& allowlist) {
  Filter filter{allowUnqualifiedElements, apply, allowlist, {}, {}, false};
  auto root = document.rootElement();
  if (!root) return filter.result;
  auto uri = root->uri();
  if (uri && !uri->empty()) {
    // With unqualified elements allowed, a root in an unlisted namespace is still filtered below,
    // and the root itself stays.
    if (!allowlist.count(*uri) && !allowUnqualifiedElements) return filter.result;
  } else if (!allowUnqualifiedElements) {
    return filter.result;
  }
  filter.visit(*root);
  return filter.result;
}

}  // namespace duzadezi::NamespaceFilter
