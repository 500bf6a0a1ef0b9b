#include "calverin/pdfsyntax/Inflate.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace calverin::pdf {

const char* InflateError::what() const noexcept {
  switch (case_) {
    case Case::truncated: return "compressed data ended early";
    case Case::stopped: return failure_.what();
    case Case::corrupt: return "compressed data is invalid";
    case Case::checksumMismatch: return "compressed data checksum mismatch";
    case Case::overLimit: return "decompressed data over the limit";
  }
  return "";
}

namespace {

struct InflateStream {
  z_stream z{};
  bool ready = false;
  ~InflateStream() {
    if (ready) inflateEnd(&z);
  }
};

constexpr std::size_t kChunk = 65'536;
constexpr std::uint64_t kMaxPiece = std::numeric_limits<uInt>::max();

}  // namespace

Inflate::Result Inflate::inflate(ByteSpan data, std::uint64_t limit, Fuel& fuel) {
  if (data.empty()) throw InflateError::truncated(0);
  InflateStream s;
  if (inflateInit2(&s.z, 15) != Z_OK) throw InflateError::corrupt();
  s.ready = true;

  // The output grows chunk by chunk up to the limit; nothing near the limit is reserved up
  // front, so a small stream with a large limit costs only what it produces. zlib writes
  // straight into the output's tail.
  Bytes out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>({limit, data.size() * 4 + 4096, 16u << 20})));
  std::size_t handed = 0;  // input bytes given to zlib so far

  auto handOver = [&] {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(data.size() - handed, kMaxPiece));
    s.z.next_in = const_cast<Bytef*>(data.data() + handed);
    s.z.avail_in = static_cast<uInt>(piece);
    handed += piece;
  };

  for (;;) {
    if (s.z.avail_in == 0 && handed < data.size()) handOver();
    const std::size_t written = out.size();
    const std::uint64_t room = limit - written;
    // Each call may write as much as is already written (4 KiB to 64 KiB), so small streams
    // stay small; one byte past the room shows an over-limit stream.
    std::size_t give = std::clamp<std::size_t>(written, 4096, kChunk);
    if (room < give) give = static_cast<std::size_t>(room) + 1;
    out.resize(written + give);
    s.z.next_out = out.data() + written;
    s.z.avail_out = static_cast<uInt>(give);
    const uInt inBefore = s.z.avail_in;
    const int rc = ::inflate(&s.z, Z_NO_FLUSH);
    const std::uint64_t produced = give - s.z.avail_out;
    const std::uint64_t consumed = inBefore - s.z.avail_in;
    out.resize(written + produced);

    if (produced > room) throw InflateError::overLimit();
    try {
      fuel.charge(consumed + produced);
    } catch (const PDFFailure& f) {
      throw InflateError::stopped(f);
    }

    switch (rc) {
      case Z_OK: continue;
      case Z_STREAM_END: {
        const std::uint64_t trailing = s.z.avail_in + (data.size() - handed);
        // Small results (up to 1 MiB, or under an eighth of the limit) get an exact-size buffer;
        // large ones keep theirs rather than being copied again.
        if (out.size() <= (1u << 20) || out.size() < limit / 8) out.shrink_to_fit();
        return Result{std::move(out), trailing};
      }
      case Z_BUF_ERROR:
        if (s.z.avail_in == 0 && handed < data.size()) continue;
        throw InflateError::truncated(static_cast<std::int64_t>(out.size()));
      case Z_DATA_ERROR:
        if (s.z.msg && std::strcmp(s.z.msg, "incorrect data check") == 0) throw InflateError::checksumMismatch();
        throw InflateError::corrupt();
      case Z_MEM_ERROR: throw std::bad_alloc();
      default: throw InflateError::corrupt();
    }
  }
}

std::uint64_t Inflate::inflateInPieces(ByteSpan data, std::uint64_t limit, Fuel& fuel,
                                       const std::function<void(ByteSpan)>& sink) {
  if (data.empty()) throw InflateError::truncated(0);
  InflateStream s;
  if (inflateInit2(&s.z, 15) != Z_OK) throw InflateError::corrupt();
  s.ready = true;
  std::array<std::uint8_t, kChunk> buffer;
  std::uint64_t total = 0;
  std::size_t handed = 0;
  for (;;) {
    if (s.z.avail_in == 0 && handed < data.size()) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(data.size() - handed, kMaxPiece));
      s.z.next_in = const_cast<Bytef*>(data.data() + handed);
      s.z.avail_in = static_cast<uInt>(piece);
      handed += piece;
    }
    const std::uint64_t room = limit - total;
    // One byte past the room shows an over-limit stream.
    std::size_t give = kChunk;
    if (room < give) give = static_cast<std::size_t>(room) + 1;
    s.z.next_out = buffer.data();
    s.z.avail_out = static_cast<uInt>(give);
    const uInt inBefore = s.z.avail_in;
    const int rc = ::inflate(&s.z, Z_NO_FLUSH);
    const std::uint64_t produced = give - s.z.avail_out;
    const std::uint64_t consumed = inBefore - s.z.avail_in;
    if (produced > room) throw InflateError::overLimit();
    try {
      fuel.charge(consumed + produced);
    } catch (const PDFFailure& f) {
      throw InflateError::stopped(f);
    }
    if (produced > 0) sink(ByteSpan(buffer.data(), static_cast<std::size_t>(produced)));
    total += produced;
    switch (rc) {
      case Z_OK: continue;
      case Z_STREAM_END: return total;
      case Z_BUF_ERROR:
        if (s.z.avail_in == 0 && handed < data.size()) continue;
        throw InflateError::truncated(static_cast<std::int64_t>(total));
      case Z_DATA_ERROR:
        if (s.z.msg && std::strcmp(s.z.msg, "incorrect data check") == 0) throw InflateError::checksumMismatch();
        throw InflateError::corrupt();
      case Z_MEM_ERROR: throw std::bad_alloc();
      default: throw InflateError::corrupt();
    }
  }
}

std::uint32_t Flate::adler32(ByteSpan data) noexcept {
  std::uint32_t a = 1, b = 0;
  // Sums stay below 2^32 for blocks of 5552 bytes.
  std::size_t i = 0;
  while (i < data.size()) {
    const std::size_t end = std::min(data.size(), i + 5552);
    for (; i < end; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
  }
  return b << 16 | a;
}

std::optional<Bytes> Flate::deflate(ByteSpan data) {
  if (data.empty()) return std::nullopt;
  z_stream z{};
  if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  struct End {
    z_stream* z;
    ~End() { deflateEnd(z); }
  } end{&z};
  Bytes out(2 + data.size() + 4);
  out[0] = 0x78;
  out[1] = 0x9C;
  // One pass into a destination no larger than the input; a body that does not fit is refused.
  std::size_t written = 0;
  std::size_t fed = 0;
  int rc = Z_OK;
  while (rc == Z_OK) {
    if (z.avail_in == 0 && fed < data.size()) {
      const auto piece = static_cast<uInt>(std::min<std::uint64_t>(data.size() - fed, kMaxPiece));
      z.next_in = const_cast<Bytef*>(data.data() + fed);
      z.avail_in = piece;
      fed += piece;
    }
    const std::size_t room = data.size() - written;
    if (room == 0) return std::nullopt;
    z.next_out = out.data() + 2 + written;
    z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(room, kMaxPiece));
    const uInt before = z.avail_out;
    rc = ::deflate(&z, fed == data.size() ? Z_FINISH : Z_NO_FLUSH);
    written += before - z.avail_out;
    if (rc == Z_BUF_ERROR) return std::nullopt;
  }
  if (rc != Z_STREAM_END) return std::nullopt;
  const std::uint32_t adler = adler32(data);
  out.resize(2 + written + 4);
  out[2 + written] = static_cast<std::uint8_t>(adler >> 24);
  out[3 + written] = static_cast<std::uint8_t>(adler >> 16);
  out[4 + written] = static_cast<std::uint8_t>(adler >> 8);
  out[5 + written] = static_cast<std::uint8_t>(adler);
  return out;
}

}  // namespace calverin::pdf
