#pragma once

// The system's small reading of the Open Packaging Conventions: where a
// part's relationships live, and how relationship targets map to part names.
// Part names are ZIP entry names: no leading "/", "/" between components.

#include <optional>
#include <string>

namespace duzadezi::OPC {

// "_rels/.rels" for the package itself (the empty name), else
// "<folder>/_rels/<file>.rels".
std::string relsPath(const std::string& part);

// The part whose relationships the named part holds: "" for the package;
// absent when the name is not a relationships part.
std::optional<std::string> source(const std::string& relsPart);

// The part name a relationship target designates, seen from `source` ("" for
// the package). Percent-escapes are decoded, a fragment is dropped, and ".."
// never climbs above the package root.
std::string resolve(const std::string& target, const std::string& source);

// The target text that designates `target` from `source`.
std::string relativeTarget(const std::string& target, const std::string& source);

// Percent-decoding as UTF-8; absent on an invalid escape or when the decoded
// bytes are not UTF-8.
std::optional<std::string> percentDecoded(const std::string& text);

}  // namespace duzadezi::OPC
