#pragma once
// Writes a tree as XML bytes, private to the XML layer (SafeXML::serialise).

#include <cstdint>
#include <stop_token>
#include <vector>

#include "TreeInternals.h"

namespace duzadezi::tree {

// UTF-8 bytes of the document: an XML declaration when the part had one, each
// top-level node followed by a line feed, empty elements in their short form,
// and every character a later parse would read differently written as a
// reference (CR in text; tab, LF and CR in attribute values and namespace names).
// A stop asked for on `stop` ends the writing with CancellationError.
std::vector<std::uint8_t> write(const Store& store, const std::stop_token& stop = {});

}  // namespace duzadezi::tree
