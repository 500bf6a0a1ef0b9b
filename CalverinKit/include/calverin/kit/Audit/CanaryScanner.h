#pragma once
// Proof that planted values (canaries) survive nowhere in a written file: its raw bytes and the
// inflated content of every Flate stream are searched for each canary in five encodings, and every
// stream that does not inflate is named, since a canary there cannot be ruled out.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace calverin::kit::CanaryScanner {

inline constexpr std::string_view undecodableStream = "undecodable stream";

struct Finding {
  std::string canary;
  // "utf8", "utf16be", "utf16le", "hex", "hexUpper", or "undecodable stream (<why>)".
  std::string encoding;
  // Raw: from the start of the data; in a stream: within its inflated content; undecodable: the
  // stream's first data byte in the file.
  std::int64_t offset = 0;
  bool insideStream = false;

  bool isUndecodableStream() const noexcept { return encoding.starts_with(undecodableStream); }
  std::string description() const;
  friend bool operator==(const Finding&, const Finding&) = default;
};

// Never throws for anything in the data. Streams are inflated one at a time under the content
// limit and a work budget, searched as they inflate, and dropped: only findings are kept.
std::vector<Finding> scan(const std::vector<std::string>& canaries, std::span<const std::uint8_t> data);

// The zlib header test: deflate, window field at most 7, header check a multiple of 31.
bool hasZlibHeader(std::span<const std::uint8_t> data) noexcept;

}  // namespace calverin::kit::CanaryScanner
