#pragma once
// Namespace URIs and relationship types the OOXML rules match by.

#include <string>
#include <string_view>

#include "duzadezi/XML/Namespaces.h"

namespace duzadezi::ooxml {

// The shared namespace names, under the short names the OOXML rules use.
inline constexpr std::string_view wordNS = NS::wordprocessingML;
inline constexpr std::string_view relationshipsNS = NS::relationships;
inline constexpr std::string_view officeNS = NS::officeVML;
inline constexpr std::string_view packageRelationshipsNS = NS::packageRelationships;
inline constexpr std::string_view contentTypesNS = NS::contentTypes;
inline constexpr std::string_view dublinCoreNS = NS::dcElements;

// Prefix of the document relationship types ("R" + "header" and so on).
inline constexpr std::string_view relationshipTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline std::string relType(std::string_view tail) { return std::string(relationshipTypes) + std::string(tail); }

inline constexpr std::string_view hyperlinkType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr std::string_view attachedTemplateType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/attachedTemplate";
inline constexpr std::string_view thumbnailType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";
inline constexpr std::string_view signatureOriginType =
    "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin";
inline constexpr std::string_view corePropertiesType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view extendedPropertiesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr std::string_view customPropertiesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";

inline constexpr std::string_view contentTypesPart = "[Content_Types].xml";
inline constexpr std::string_view rootRelationshipsPart = "_rels/.rels";

inline bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
inline bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
// Unicode lower case (root locale), as part names and authors are compared.
std::string lowercased(std::string_view s);

}  // namespace duzadezi::ooxml
