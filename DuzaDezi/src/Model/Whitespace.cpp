#include "duzadezi/Model/Whitespace.h"

#include <cstdint>

namespace duzadezi {

bool isWhitespaceOrNewline(char32_t c) noexcept {
    if (c == U' ' || (c >= 0x09 && c <= 0x0D)) return true;
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Decodes one UTF-8 character at text[i]; returns its length, 0 when invalid.
std::size_t decodeAt(std::string_view text, std::size_t i, char32_t& out) {
    auto b = static_cast<unsigned char>(text[i]);
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > text.size()) return 0;
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        auto cb = static_cast<unsigned char>(text[i + k]);
        if ((cb & 0xC0) != 0x80) return 0;
        c = (c << 6) | (cb & 0x3F);
    }
    out = c;
    return len;
}

} // namespace

std::string trimWhitespaceAndNewlines(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        char32_t c = 0;
        std::size_t len = decodeAt(text, start, c);
        if (len == 0 || !isWhitespaceOrNewline(c)) break;
        start += len;
    }
    // Walk forward remembering the end of the last character that is not white.
    std::size_t end = start;
    std::size_t i = start;
    while (i < text.size()) {
        char32_t c = 0;
        std::size_t len = decodeAt(text, i, c);
        if (len == 0) {
            ++i;
            end = i;
            continue;
        }
        i += len;
        if (!isWhitespaceOrNewline(c)) end = i;
    }
    return std::string(text.substr(start, end - start));
}

} // namespace duzadezi
