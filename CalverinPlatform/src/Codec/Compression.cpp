#include "calverin/platform/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <cstring>
#include <new>

namespace calverin::platform {

namespace {

const char* describe(InflateError::Case kind) {
  switch (kind) {
    case InflateError::Case::truncated:
      return "compressed data ended early";
    case InflateError::Case::corrupt:
      return "compressed data is invalid";
    case InflateError::Case::checksumMismatch:
      return "compressed data checksum mismatch";
    case InflateError::Case::overLimit:
      return "decompressed data over the limit";
  }
  return "compressed data is invalid";
}

constexpr std::size_t kChunk = 65'536;
// zlib counts in 32-bit units; larger buffers go in slices.
constexpr std::uint64_t kMaxPiece = std::numeric_limits<uInt>::max();

int windowBits(compression::Wrapper wrapper) { return wrapper == compression::Wrapper::zlib ? 15 : -15; }

// Owns one zlib stream for the length of a call; ended on every path.
class Stream {
public:
  explicit Stream(bool inflating) : inflating_(inflating) {}
  ~Stream() {
    if (!open_) return;
    if (inflating_)
      inflateEnd(&z);
    else
      deflateEnd(&z);
  }
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  void opened(int status) {
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    open_ = status == Z_OK;
  }
  bool open() const noexcept { return open_; }

  z_stream z{};

private:
  bool inflating_;
  bool open_ = false;
};

}  // namespace

InflateError::InflateError(Case kind, std::uint64_t after)
    : std::runtime_error(describe(kind)), kind_(kind), after_(after) {}

namespace compression {

namespace {

// The one inflation loop. `space(written, room)` names where zlib may write next and how much
// (at most room + 1, so that one byte past the room shows an over-limit stream); `keep(at,
// produced)` takes what it wrote. Returns the input bytes after the end of the stream.
template <typename Space, typename Keep>
std::uint64_t inflateLoop(ByteView data, Wrapper wrapper, std::uint64_t limit,
                          const std::function<void(std::uint64_t)>& progress, Space&& space, Keep&& keep) {
  if (data.empty()) throw InflateError(InflateError::Case::truncated, 0);
  Stream s(true);
  s.opened(inflateInit2(&s.z, windowBits(wrapper)));
  if (!s.open()) throw InflateError(InflateError::Case::corrupt, 0);

  std::uint64_t written = 0;
  std::size_t handed = 0;  // input bytes given to zlib so far
  for (;;) {
    if (s.z.avail_in == 0 && handed < data.size()) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(data.size() - handed, kMaxPiece));
      s.z.next_in = const_cast<Bytef*>(data.data() + handed);
      s.z.avail_in = static_cast<uInt>(piece);
      handed += piece;
    }
    const std::uint64_t room = limit - written;
    const auto [at, give] = space(written, room);
    s.z.next_out = at;
    s.z.avail_out = static_cast<uInt>(give);
    const uInt inBefore = s.z.avail_in;
    const int rc = ::inflate(&s.z, Z_NO_FLUSH);
    const std::uint64_t produced = give - s.z.avail_out;
    const std::uint64_t consumed = inBefore - s.z.avail_in;
    keep(at, produced);

    if (produced > room) throw InflateError(InflateError::Case::overLimit, written + produced);
    if (progress) progress(consumed + produced);
    written += produced;

    switch (rc) {
      case Z_OK:
        continue;
      case Z_STREAM_END:
        return s.z.avail_in + (data.size() - handed);
      case Z_BUF_ERROR:
        if (s.z.avail_in == 0 && handed < data.size()) continue;
        throw InflateError(InflateError::Case::truncated, written);
      case Z_DATA_ERROR:
        if (s.z.msg && std::strcmp(s.z.msg, "incorrect data check") == 0) {
          throw InflateError(InflateError::Case::checksumMismatch, written);
        }
        throw InflateError(InflateError::Case::corrupt, written);
      case Z_MEM_ERROR:
        throw std::bad_alloc();
      default:
        throw InflateError(InflateError::Case::corrupt, written);
    }
  }
}

}  // namespace

Inflated inflate(ByteView data, Wrapper wrapper, std::uint64_t limit,
                 const std::function<void(std::uint64_t)>& progress) {
  // The output grows chunk by chunk up to the limit and zlib writes straight into its tail;
  // nothing near the limit is reserved up front.
  Bytes out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({limit, data.size() * 4 + 4096, 16u << 20})));
  const std::uint64_t trailing = inflateLoop(
      data, wrapper, limit, progress,
      [&](std::uint64_t written, std::uint64_t room) {
        // Each call may write as much as is already written (4 KiB to 64 KiB), so small
        // streams stay small.
        std::size_t give = std::clamp<std::size_t>(static_cast<std::size_t>(written), 4096, kChunk);
        if (room < give) give = static_cast<std::size_t>(room) + 1;
        out.resize(static_cast<std::size_t>(written) + give);
        return std::pair<Bytef*, std::size_t>(out.data() + written, give);
      },
      [&](Bytef* at, std::uint64_t produced) { out.resize(static_cast<std::size_t>(at - out.data() + produced)); });
  // Small results (up to 1 MiB, or under an eighth of the limit) get an exact-size buffer; large
  // ones keep theirs rather than being copied again.
  if (out.size() <= (1u << 20) || out.size() < limit / 8) out.shrink_to_fit();
  return Inflated{std::move(out), trailing};
}

std::uint64_t inflateInPieces(ByteView data, Wrapper wrapper, std::uint64_t limit,
                              const std::function<void(ByteView)>& sink,
                              const std::function<void(std::uint64_t)>& progress) {
  auto buffer = std::make_unique<std::array<std::uint8_t, kChunk>>();
  std::uint64_t total = 0;
  std::uint64_t pending = 0;
  inflateLoop(
      data, wrapper, limit,
      [&](std::uint64_t work) {
        // The piece goes to the sink only once its work is charged, as the limit was checked.
        if (progress) progress(work);
        if (pending > 0) sink(ByteView(buffer->data(), static_cast<std::size_t>(pending)));
        total += pending;
        pending = 0;
      },
      [&](std::uint64_t, std::uint64_t room) {
        std::size_t give = kChunk;
        if (room < give) give = static_cast<std::size_t>(room) + 1;
        return std::pair<Bytef*, std::size_t>(buffer->data(), give);
      },
      [&](Bytef*, std::uint64_t produced) { pending = produced; });
  return total;
}

std::optional<Bytes> deflate(ByteView data, Wrapper wrapper, std::uint64_t maxOutput) {
  Stream s(false);
  s.opened(deflateInit2(&s.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits(wrapper), 8, Z_DEFAULT_STRATEGY));
  if (!s.open()) return std::nullopt;
  // Room for the whole result when it fits the bound, so one pass does; a result that would pass
  // the bound stops as soon as it does. zlib may want a byte of room beyond a result that just
  // fits before it reports the end, hence the one spare byte.
  const std::uint64_t cap = maxOutput == std::numeric_limits<std::uint64_t>::max() ? maxOutput : maxOutput + 1;
  const std::uint64_t bound = deflateBound(&s.z, static_cast<uLong>(std::min<std::uint64_t>(data.size(), kMaxPiece)));
  Bytes out(static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(bound, 64), cap)));
  std::size_t fed = 0;
  std::size_t written = 0;
  for (;;) {
    if (s.z.avail_in == 0 && fed < data.size()) {
      const auto piece = static_cast<uInt>(std::min<std::uint64_t>(data.size() - fed, kMaxPiece));
      s.z.next_in = const_cast<Bytef*>(data.data() + fed);
      s.z.avail_in = piece;
      fed += piece;
    }
    if (written == out.size()) {
      if (out.size() >= cap) return std::nullopt;
      out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(out.size() * 2, cap)));
    }
    s.z.next_out = out.data() + written;
    s.z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(out.size() - written, kMaxPiece));
    const uInt before = s.z.avail_out;
    const int rc = ::deflate(&s.z, fed == data.size() ? Z_FINISH : Z_NO_FLUSH);
    written += before - s.z.avail_out;
    if (rc == Z_STREAM_END) break;
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc != Z_OK && rc != Z_BUF_ERROR) return std::nullopt;
  }
  if (written > maxOutput) return std::nullopt;
  out.resize(written);
  // The room was the size of the input, every byte of it touched: a page image that compresses to
  // a tenth would otherwise keep the other nine tenths for as long as its stream is kept.
  if (out.capacity() > written + written / 8 + 4096) out.shrink_to_fit();
  return out;
}

std::uint32_t adler32(ByteView data) noexcept {
  return static_cast<std::uint32_t>(::adler32_z(::adler32_z(0, nullptr, 0), data.data(), data.size()));
}

std::uint32_t crc32(ByteView data) noexcept {
  return static_cast<std::uint32_t>(::crc32_z(0, data.data(), data.size()));
}

}  // namespace compression
}  // namespace calverin::platform
