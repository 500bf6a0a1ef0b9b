#pragma once
// Finds, and on request takes out, markup that no reader of a document sees
// but that still holds data. This part covers comments and processing
// instructions anywhere in a document.

#include <cstdint>
#include <string>
#include <vector>

#include "duzadezi/XML/XMLDocument.h"

namespace duzadezi::NamespaceFilter {

struct Result {
  std::int64_t nodes = 0;          // elements counted as foreign, or comments and instructions
  std::int64_t attributes = 0;     // attributes counted as foreign
  std::vector<std::string> texts;  // what each counted thing held, in the order found
};

// Counts every comment and processing instruction, top level included; with
// `apply`, detaches each.
Result strays(const XMLDocument& document, bool apply);

// A node's name and string value, those that are there, joined by a blank: a
// processing instruction's target and data, a comment's text alone.
std::string text(const XMLNode& node);

}  // namespace duzadezi::NamespaceFilter
