#pragma once
// The raw (block) format of Snappy compression, decoded with every length and
// copy offset checked against the input and the output produced so far.

#include <cstdint>
#include <span>
#include <vector>

#include "duzadezi/Formats/IWork/IWorkProtobuf.h"

namespace duzadezi::Snappy {

// Decodes one block whose declared size may not exceed `limit` (a negative
// limit counts as 0). Throws Protobuf::Malformed.
std::vector<std::uint8_t> decompress(std::span<const std::uint8_t> block, std::int64_t limit);

}  // namespace duzadezi::Snappy
