/*
 * Gives each namespace a compile-time string view over a literal, so the constants need no
 * start-up initialisation, and being inline they are one object across all sources that include
 * them. XML compares namespace names character by character, so case, version suffix and a
 * trailing slash all count, and documents may bind any prefix to them. The set is reached through
 * a function returning a const reference, and its transparent comparator lets a string view be
 * looked up without building a std::string first.
 */
#pragma once
// Namespace URIs the Office rules match elements and attributes by, and the
// set of namespaces the format rules know.

#include <set>
#include <string>
#include <string_view>

namespace duzadezi::NS {

// Office Open XML (ECMA-376), transitional vocabulary.
inline constexpr std::string_view contentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
// Names the elements inside .rels parts; the r:id style attributes that point to those entries use
// `relationships` instead, so the two can't be swapped.
inline constexpr std::string_view packageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view coreProperties =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::string_view relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view wordprocessingML = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr std::string_view spreadsheetML = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view markupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view drawingML = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view extendedProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr std::string_view customProperties =
    "http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
// Typed values such as vt:lpwstr inside the extended and custom property parts belong here, not to
// the namespace of the part's root.
inline constexpr std::string_view docPropsVTypes =
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
inline constexpr std::string_view vml = "urn:schemas-microsoft-com:vml";
inline constexpr std::string_view officeVML = "urn:schemas-microsoft-com:office:office";

// Dublin Core and XML core.
inline constexpr std::string_view dcElements = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view dcTerms = "http://purl.org/dc/terms/";
inline constexpr std::string_view xsi = "http://www.w3.org/2001/XMLSchema-instance";
// The xml prefix is bound to this name without any declaration, so xml:space can occur where no
// xmlns:xml does.
inline constexpr std::string_view xml = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view xmlns = "http://www.w3.org/2000/xmlns/";

// OpenDocument (OASIS).
inline constexpr std::string_view odfOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
inline constexpr std::string_view odfStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
inline constexpr std::string_view odfText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
inline constexpr std::string_view odfTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
inline constexpr std::string_view odfDrawing = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
// OpenDocument has its own name for the XSL-FO style attributes, distinct from the W3C one.
inline constexpr std::string_view odfFO = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
inline constexpr std::string_view odfMeta = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
inline constexpr std::string_view odfManifest = "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0";
inline constexpr std::string_view odfConfig = "urn:oasis:names:tc:opendocument:xmlns:config:1.0";
// Differs from `svg` below, so a test for one does not find the other.
inline constexpr std::string_view odfSVG = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";

// W3C vocabularies.
inline constexpr std::string_view xlink = "http://www.w3.org/1999/xlink";
inline constexpr std::string_view svg = "http://www.w3.org/2000/svg";

// The namespaces the format rules know (123 URIs); anything else is foreign to them.
const std::set<std::string, std::less<>>& allowlist();

}  // namespace duzadezi::NS
