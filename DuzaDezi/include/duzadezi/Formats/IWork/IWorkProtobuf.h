#pragma once
// A minimal protocol-buffer wire reader for the object archives of iWork
// packages: varints and the fields of one message, every length checked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace duzadezi::Protobuf {

// Every malformed input, whatever went wrong.
struct Malformed : std::runtime_error {
  Malformed() : std::runtime_error("malformed protocol-buffer data") {}
};

using ByteView = std::span<const std::uint8_t>;

// Reads a base-128 varint at `position` and moves past it.
std::uint64_t varint(ByteView bytes, std::size_t& position);

struct Field {
  std::uint64_t number = 0;
  std::optional<std::uint64_t> value;
  std::optional<ByteView> bytes;
  std::optional<std::uint32_t> fixed32;
};

std::vector<Field> fields(ByteView message);

}  // namespace duzadezi::Protobuf
