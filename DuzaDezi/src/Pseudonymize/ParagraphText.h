#pragma once
// A paragraph read the way the value matcher sees it: the elements that a
// word processor draws as white space (tabs, line breaks, repeated spaces)
// each count as one space.

#include "duzadezi/XML/XMLNode.h"

#include <string>

namespace duzadezi::Whitespace {

// True for an element that stands for white space inside a paragraph:
// OpenDocument text:s, text:tab, text:line-break; Word w:tab, w:br, w:cr
// inside a w:r; DrawingML a:br inside an a:p. Never for other nodes.
bool isSpace(const XMLNode& node);

// The element's text with each space element read as one SPACE; comments and
// processing instructions add nothing. UTF-8.
std::string paragraphText(const XMLElement& element);

}  // namespace duzadezi::Whitespace
