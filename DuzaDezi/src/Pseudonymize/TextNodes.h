#pragma once
// The text-bearing nodes of one paragraph, gathered so that a value running
// across several of them is rewritten as one (TextRewriter::replace(across)).

#include "duzadezi/XML/XMLNode.h"

#include <vector>

namespace duzadezi::Pseudonymizer {

// An OpenDocument paragraph or heading: its text nodes and space elements
// (Whitespace::isSpace) in document order. Nested text:p / text:h (a text
// frame's paragraphs) and office:annotation elements are left out with
// everything inside them; an annotation as the starting element gives nothing.
std::vector<XMLNode> textNodes(const XMLElement& paragraph);

// DrawingML text (a shape, drawing or chart): every a:t element and every a:br
// directly inside an a:p, in document order.
std::vector<XMLNode> drawingText(const XMLElement& element);

}  // namespace duzadezi::Pseudonymizer
