#pragma once
// Reads PDF/A and PDF/UA identification claims from an XMP packet. A small XML reader for this one
// purpose: no document type, no entities, no recursion, every step charged to the budget.
#include <cstdint>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "calverin/pdfreader/Inventory/OpenReport.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Limits.h"

namespace calverin::pdfreader {

enum class XMPUnscannable : std::uint8_t { tooLarge, encoding, doctype, syntax, unsupportedForm };

namespace XMPScanner {

struct Property {
  pdf::Bytes namespaceName;
  pdf::Bytes local;
  std::optional<pdf::Bytes> value;  // a simple literal's text
  friend bool operator==(const Property&, const Property&) = default;
};

using Properties = std::variant<std::vector<Property>, XMPUnscannable>;
using Claims = std::variant<std::set<Claim>, XMPUnscannable>;

// Both throw only the fuel's PDFFailure.
Properties properties(pdf::ByteSpan packet, const pdf::Limits& limits, pdf::Fuel& fuel);
Claims claims(pdf::ByteSpan packet, const pdf::Limits& limits, pdf::Fuel& fuel);

}  // namespace XMPScanner

}  // namespace calverin::pdfreader
