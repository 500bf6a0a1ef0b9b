#pragma once
// Shared by the picture fuzzers: the input is made to start with the kind's signature (so each
// target stays on its own format), then stripped, described and searched for identifying tags.
// A stripped picture must strip again to itself with nothing more found: cleaning is final.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "duzadezi/Formats/Images/Images.h"

namespace duzadezi::fuzz {

inline Images::Bytes withSignature(std::initializer_list<std::uint8_t> signature, const std::uint8_t* data,
                                   std::size_t size) {
  Images::Bytes bytes(signature);
  if (size >= bytes.size() && std::equal(bytes.begin(), bytes.end(), data)) bytes.clear();
  bytes.insert(bytes.end(), data, data + size);
  return bytes;
}

inline void stripAll(const Images::Bytes& bytes) {
  auto stripped = Images::strip(bytes);
  (void)Images::describedText(bytes);
  (void)Images::hasIdentifyingMetadata(bytes);
  (void)Images::removedPNGChunks(bytes);
  if (stripped) {
    auto again = Images::strip(stripped->data);
    if (!again || again->data != stripped->data || again->metadata) __builtin_trap();
  }
}

}  // namespace duzadezi::fuzz
