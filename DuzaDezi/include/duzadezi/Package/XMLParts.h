#pragma once
// Which parts of a package are XML: a set the workspace, inspection, cleaning
// and verification share.

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "duzadezi/Package/OfficePackage.h"

namespace duzadezi::ResidualScan {

using Bytes = std::vector<std::uint8_t>;
// The bytes of a part, or null when the package has no part of that name.
using PartLookup = std::function<const Bytes*(const std::string& name)>;

// Names in `partNames` that are XML: by name ending (".xml", ".rels", ".vml",
// ".rdf"), by the media type the package declares ("[Content_Types].xml", or
// for OpenDocument the manifest), or by content that sniffs as XML. Never fails.
std::set<std::string> xmlParts(const std::vector<std::string>& partNames, const PartLookup& part);

template <typename PartMap>
std::set<std::string> xmlParts(const std::vector<std::string>& partNames, const PartMap& parts) {
  return xmlParts(partNames, PartLookup([&parts](const std::string& name) -> const Bytes* {
                    auto it = parts.find(name);
                    return it == parts.end() ? nullptr : &it->second;
                  }));
}

std::set<std::string> xmlParts(const OfficePackage& package);

// Whether a content type names XML: ends with "+xml" or "/xml", or contains "vmlDrawing".
bool isXMLContentType(const std::string& type);

}  // namespace duzadezi::ResidualScan
