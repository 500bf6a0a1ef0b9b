#pragma once
// The namespace half of the namespace filter: elements and attributes outside
// a set of known namespaces, with alternative content honoured.

#include "duzadezi/XML/NamespaceFilter.h"
#include "duzadezi/XML/XMLDocument.h"

#include <set>
#include <string>

namespace duzadezi::NamespaceFilter {

// Counts (and with `apply` removes) the foreign elements and attributes of a
// document, starting at its root. A root outside the allowlist, or without a
// namespace while unqualified elements are not allowed, is left alone.
Result run(const XMLDocument& document, bool allowUnqualifiedElements, bool apply,
           const std::set<std::string, std::less<>>& allowlist);

}  // namespace duzadezi::NamespaceFilter
