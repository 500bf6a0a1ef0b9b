#pragma once

// Private to the ZIP layer: how entry names are decoded and compared.

#include <span>
#include <string>
#include <cstdint>

namespace duzadezi::ZipNames {

// UTF-8 when the bytes are UTF-8, else read as ISO 8859-1.
std::string decode(std::span<const std::uint8_t> bytes);

// The key under which two names count as the same entry: Unicode default
// lower-casing, then canonical composition, so case and normalisation
// variants of one name collide.
std::string duplicateKey(const std::string& name);

// Whether the second character (grapheme cluster) of the name is exactly ":",
// as in a drive letter.
bool secondCharacterIsColon(const std::string& name);

// ASCII lower-casing, for suffix tests on names.
std::string asciiLower(const std::string& name);

}  // namespace duzadezi::ZipNames
