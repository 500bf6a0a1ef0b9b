#pragma once

// Private to the ZIP layer: the one stream loop both directions share.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace duzadezi::Deflate {

enum class Operation { encode, decode };

// Runs the whole input through one raw-DEFLATE stream. With a limit, output
// beyond it is a failure. Absent on every failure.
std::optional<std::vector<std::uint8_t>> process(std::span<const std::uint8_t> input, Operation operation,
                                                 std::optional<std::int64_t> limit);

}  // namespace duzadezi::Deflate
