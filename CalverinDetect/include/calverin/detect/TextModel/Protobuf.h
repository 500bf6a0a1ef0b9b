#pragma once
// A minimal reader of the protocol-buffer wire format: splits one message into its fields and
// leaves their meaning to the caller.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

namespace calverin::detect::Protobuf {

struct Malformed : std::runtime_error {
  Malformed() : std::runtime_error("malformed protocol-buffer message") {}
};

struct Field {
  uint64_t number = 0;
  std::optional<uint64_t> value;                  // wire type 0
  std::optional<std::span<const uint8_t>> bytes;  // wire type 2, a view into the message
  std::optional<uint32_t> fixed32;                // wire type 5
};

// Decodes a varint at `position` and moves the position after it.
uint64_t varint(std::span<const uint8_t> data, size_t& position);

// The fields of one message in order. Views stay valid as long as `message` does.
std::vector<Field> fields(std::span<const uint8_t> message);

}  // namespace calverin::detect::Protobuf
