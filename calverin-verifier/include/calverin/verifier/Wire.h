#pragma once
// The exchange between the app and calverin-verifier. The app starts one helper per output and
// hands it one end of a SOCK_SEQPACKET socket pair as fd 3. Each side sends one frame: a
// four-byte big-endian length, then that many bytes of JSON {"v":1,"op":...}. The request carries
// the written output as a read-only fd and the input document (cleaning) or the mapping JSON
// (pseudonymising) as a sealed memfd; the answer carries the verification or an error text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace calverin::verifier {

// Owns one file descriptor.
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) noexcept : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  int release() noexcept;
  void reset(int fd = -1) noexcept;

private:
  int fd_ = -1;
};

namespace wire {

inline constexpr int version = 1;
// The fd number the helper finds its end of the socket under.
inline constexpr int helperFd = 3;
// No frame in either direction is larger; a larger one is refused, never cut.
inline constexpr std::size_t maxFrameBytes = std::size_t{4} << 20;
// The largest output or source the helper reads (the Office package reader's total limit).
inline constexpr std::int64_t maxFileBytes = std::int64_t{1} << 30;
// Seals a memfd must carry before the helper trusts its size and content not to change.
int requiredSeals() noexcept;

inline constexpr const char* opVerifyClean = "verifyClean";
inline constexpr const char* opVerifyPseudonymized = "verifyPseudonymized";
inline constexpr const char* opReply = "reply";
// Re-reads a received Office file against its report (the report JSON travels as the sealed
// memfd); the answer carries "reportCheck" in place of "verification".
inline constexpr const char* opCheckReport = "checkReport";

std::string encodeFrame(const nlohmann::json& body);
// The JSON object of one whole message, or nothing when the length does not match the message,
// the body is not a JSON object or its "v" is not this version.
std::optional<nlohmann::json> decodeFrame(std::string_view message) noexcept;

// Sends one message with the descriptors attached. False on any failure.
bool sendMessage(int socket, std::string_view bytes, std::span<const int> fds) noexcept;

struct Received {
  std::string bytes;
  std::vector<Fd> fds;
  // The message or its descriptors did not fit: it must be refused.
  bool truncated = false;
};
// Receives one message (the descriptors close on exec). Nothing on end of stream, on an error, or
// with MSG_DONTWAIT when no message is waiting.
std::optional<Received> receiveMessage(int socket, bool wait) noexcept;

// A sealed, close-on-exec memfd holding the bytes; an empty Fd on failure.
Fd sealedMemfd(const char* name, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace wire
}  // namespace calverin::verifier
