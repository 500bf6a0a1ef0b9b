#include "duzadezi/Zip/Deflate.h"

#include "Zip/DeflateStream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <memory>

namespace duzadezi {

namespace {

constexpr std::size_t outputBufferSize = 65536;
constexpr int rawWindowBits = -15;

// Owns one zlib stream for the length of a call; ended on every path.
class Stream {
public:
    explicit Stream(Deflate::Operation operation)
        : operation_(operation)
    {
        const int status = operation == Deflate::Operation::encode
            ? deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, rawWindowBits, 8, Z_DEFAULT_STRATEGY)
            : inflateInit2(&stream_, rawWindowBits);
        open_ = status == Z_OK;
    }
    ~Stream()
    {
        if (!open_)
            return;
        if (operation_ == Deflate::Operation::encode)
            deflateEnd(&stream_);
        else
            inflateEnd(&stream_);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    bool isOpen() const { return open_; }
    z_stream* operator->() { return &stream_; }
    z_stream* get() { return &stream_; }

private:
    z_stream stream_{};
    Deflate::Operation operation_;
    bool open_ = false;
};

} // namespace

namespace Deflate {

std::optional<std::vector<std::uint8_t>> process(std::span<const std::uint8_t> input,
                                                 Operation operation,
                                                 std::optional<std::int64_t> limit)
{
    Stream stream(operation);
    if (!stream.isOpen())
        return std::nullopt;

    auto buffer = std::make_unique<std::array<std::uint8_t, outputBufferSize>>();
    std::vector<std::uint8_t> output;
    // Reserving the cap saves the copies of a growing buffer; DEFLATE never
    // expands more than about 1032 to 1, so a lying cap reserves no more than
    // the input could ever produce.
    if (operation == Operation::decode && limit && *limit > 0) {
        const std::uint64_t possible = static_cast<std::uint64_t>(input.size()) * 1032 + outputBufferSize;
        output.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(*limit), possible)));
    }

    // zlib counts input in 32-bit units, so a very large input is fed in slices;
    // the stream still sees the whole input before it is finalized.
    const std::uint8_t* next = input.data();
    std::size_t remaining = input.size();

    for (;;) {
        const std::size_t slice = std::min<std::size_t>(remaining, UINT_MAX);
        stream->next_in = const_cast<Bytef*>(next);
        stream->avail_in = static_cast<uInt>(slice);
        stream->next_out = buffer->data();
        stream->avail_out = static_cast<uInt>(outputBufferSize);

        const int status = operation == Operation::encode ? deflate(stream.get(), Z_FINISH)
                                                          : inflate(stream.get(), Z_FINISH);

        const std::size_t consumed = slice - stream->avail_in;
        next += consumed;
        remaining -= consumed;
        const std::size_t produced = outputBufferSize - stream->avail_out;

        if (limit && static_cast<std::int64_t>(output.size() + produced) > *limit)
            return std::nullopt;
        output.insert(output.end(), buffer->data(), buffer->data() + produced);

        if (status == Z_STREAM_END)
            return output;
        if (status != Z_OK && status != Z_BUF_ERROR)
            return std::nullopt;
        if (produced == 0 && remaining == 0)
            return std::nullopt; // the input ended before the stream did
        if (produced == 0 && consumed == 0)
            return std::nullopt; // no progress is possible
    }
}

std::optional<std::vector<std::uint8_t>> inflate(std::span<const std::uint8_t> input,
                                                 std::int64_t expectedSize)
{
    if (input.empty()) {
        if (expectedSize == 0)
            return std::vector<std::uint8_t>{};
        return std::nullopt;
    }
    return process(input, Operation::decode, expectedSize);
}

} // namespace Deflate

namespace CRC32 {

std::uint32_t checksum(std::span<const std::uint8_t> input) noexcept
{
    if (input.empty())
        return 0;
    return static_cast<std::uint32_t>(crc32_z(0, input.data(), input.size()));
}

} // namespace CRC32

} // namespace duzadezi
