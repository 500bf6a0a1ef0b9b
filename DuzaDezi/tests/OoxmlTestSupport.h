#pragma once
// Small helpers shared by the OOXML rule tests.

#include "duzadezi/Formats/OOXMLNames.h"
#include "duzadezi/XML/SafeXML.h"

#include <string>

namespace ooxmltest {

inline constexpr const char* wordNamespaces =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\"";

inline duzadezi::XMLDocument parseXML(const std::string& text) {
    duzadezi::SafeXML::Bytes bytes(text.begin(), text.end());
    return duzadezi::SafeXML::parse(bytes, "test.xml");
}

// A Word document part whose body holds the given markup.
inline duzadezi::XMLDocument wordBody(const std::string& body) {
    return parseXML(std::string("<w:document ") + wordNamespaces + "><w:body>" + body + "</w:body></w:document>");
}

inline std::string serialise(const duzadezi::XMLDocument& doc) {
    auto bytes = duzadezi::SafeXML::serialise(doc);
    return std::string(bytes.begin(), bytes.end());
}

// The markup inside <w:body>, as serialised.
inline std::string bodyOf(const duzadezi::XMLDocument& doc) {
    std::string s = serialise(doc);
    auto a = s.find("<w:body>");
    auto b = s.rfind("</w:body>");
    if (a == std::string::npos || b == std::string::npos) return s;
    return s.substr(a + 8, b - a - 8);
}

} // namespace ooxmltest
