#include "duzadezi/Formats/OOXMLNames.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace duzadezi::ooxml {

std::string lowercased(std::string_view s) {
    bool ascii = true;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
    std::string out;
    if (ascii) {
        out.reserve(s.size());
        for (char c : s) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    u.toUTF8String(out);
    return out;
}

} // namespace duzadezi::ooxml

