/*
 * Packs JSON into length-prefixed frames, carries them with file descriptors over a socket, and
 * builds the sealed memfds whose descriptors can travel along. A sender calls encodeFrame, then
 * sendMessage; a receiver calls receiveMessage, must look at the truncated flag, and then passes
 * the bytes to decodeFrame. Descriptors stay the sender's when sent, but arrive wrapped in Fd, so
 * dropping a message closes them. Failures come back as false, nullopt or an empty Fd.
 */
#include "calverin/verifier/Wire.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

namespace calverin::verifier {

Fd& Fd::operator=(Fd&& other) noexcept {
  // Releasing first leaves the source empty, so its destructor cannot close the fd that now
  // belongs here. Self-assignment must skip this, or the object would be emptied.
  if (this != &other) reset(other.release());
  return *this;
}

int Fd::release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Fd::reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

namespace wire {
namespace {

// Room for the descriptors of one message; a request carries two.
constexpr std::size_t maxFds = 4;

}  // namespace

int requiredSeals() noexcept { return F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE; }

std::string encodeFrame(const nlohmann::json& body) {
  const std::string text = body.dump();
  // Nothing here enforces maxFrameBytes, so the caller has to compare the finished frame with it.
  // A 300-byte body gets the prefix 00 00 01 2C.
  const auto length = static_cast<std::uint32_t>(text.size());
  std::string frame;
  frame.reserve(4 + text.size());
  frame.push_back(static_cast<char>((length >> 24) & 0xFF));
  frame.push_back(static_cast<char>((length >> 16) & 0xFF));
  frame.push_back(static_cast<char>((length >> 8) & 0xFF));
  frame.push_back(static_cast<char>(length & 0xFF));
  frame += text;
  return frame;
}

std::optional<nlohmann::json> decodeFrame(std::string_view message) noexcept {
  // The limit covers the four prefix bytes as well as the body.
  if (message.size() < 4 || message.size() > maxFrameBytes) return std::nullopt;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(message[i])); };
  const std::uint32_t length = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
  if (length != message.size() - 4) return std::nullopt;
  // With exceptions turned off, malformed JSON yields a discarded value, which the next line
  // tests.
  nlohmann::json body = nlohmann::json::parse(message.substr(4), nullptr, false);
  if (body.is_discarded() || !body.is_object()) return std::nullopt;
  const auto v = body.find("v");
  if (v == body.end() || !v->is_number_integer() || v->get<std::int64_t>() != version) return std::nullopt;
  const auto op = body.find("op");
  if (op == body.end() || !op->is_string()) return std::nullopt;
  return body;
}

bool sendMessage(int socket, std::string_view bytes, std::span<const int> fds) noexcept {
  if (fds.size() > maxFds) return false;
  iovec io{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr message{};
  message.msg_iov = &io;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * maxFds)]{};
  if (!fds.empty()) {
    message.msg_control = control;
    message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    // cmsg_len counts the header and the descriptors without trailing padding, while
    // msg_controllen above includes it.
    header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
  }
  for (;;) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE that could end
    // the process.
    const ssize_t sent = ::sendmsg(socket, &message, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<std::size_t>(sent) == bytes.size();
    if (errno != EINTR) return false;
  }
}

std::optional<Received> receiveMessage(int socket, bool wait) noexcept {
  try {
    Received received;
    // One byte more than a frame may hold, so that an oversized message shows as truncated.
    received.bytes.resize(maxFrameBytes + 1);
    iovec io{received.bytes.data(), received.bytes.size()};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * maxFds)]{};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
      got = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC | (wait ? 0 : MSG_DONTWAIT));
    } while (got < 0 && errno == EINTR);
    // Zero means end of stream, and an empty message looks the same.
    if (got <= 0) return std::nullopt;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
      if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
      // The count is recovered from the payload size: two descriptors give 8 / 4 = 2.
      const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
        // Ownership is taken even when the message proves truncated, so refused descriptors are
        // closed too.
        received.fds.emplace_back(fd);
      }
    }
    received.truncated =
        (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0 || static_cast<std::size_t>(got) > maxFrameBytes;
    received.bytes.resize(static_cast<std::size_t>(got));
    return received;
  } catch (...) {
    return std::nullopt;
  }
}

Fd sealedMemfd(const char* name, std::span<const std::uint8_t> bytes) noexcept {
  Fd fd(::memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!fd) return {};
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    written += static_cast<std::size_t>(n);
  }
  // Seals go on last because F_SEAL_WRITE would block the writes above.
  if (::fcntl(fd.get(), F_ADD_SEALS, requiredSeals()) != 0) return {};
  return fd;
}

}  // namespace wire
}  // namespace calverin::verifier
