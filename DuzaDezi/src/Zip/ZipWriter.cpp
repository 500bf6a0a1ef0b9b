/*
 * Builds a ZIP archive in memory from entries added one at a time. For each entry add appends a
 * local header and the payload to body_, and a matching central record to directory_; finish joins
 * the two and closes them with the end record. The size checks in add keep all fields within their
 * plain 16-bit and 32-bit widths, which finish relies on when it narrows its numbers.
 */
#include "duzadezi/Zip/ZipWriter.h"

#include "duzadezi/Zip/Deflate.h"
#include "duzadezi/Zip/ZipArchive.h"
#include "duzadezi/Zip/ZipError.h"
#include "Zip/DeflateStream.h"
#include "Zip/ZipNames.h"

#include <optional>

namespace duzadezi {

namespace {

// The largest value itself is left out because ZIP uses it in these fields to point to a ZIP64
// record.
constexpr std::int64_t maxField = 4294967294;     // one less than the largest 32-bit value
constexpr std::int64_t maxEntriesBefore = 65533;  // so an archive holds at most 65534 entries
// Day 1 in bits 0-4, month 1 in bits 5-8 and year 0, counted from 1980: 1 + (1 << 5) = 0x21.
constexpr std::uint16_t dosDate1980 = 0x0021;

// Low byte first on any host, so le32 writes 0x04034B50 as 50 4B 03 04.
void le16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void le32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  le16(out, static_cast<std::uint16_t>(value & 0xFFFF));
  le16(out, static_cast<std::uint16_t>(value >> 16));
}

void append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

void ZipWriter::add(const std::string& name, std::span<const std::uint8_t> data, Method method) {
  ZipArchive::checkName(name);
  // The name is reserved only once every check has passed, so that a
  // refused entry can be added again.
  std::string key = ZipNames::duplicateKey(name);
  if (names_.count(key)) throw ZipError::duplicateName(name);

  const auto dataLength = static_cast<std::int64_t>(data.size());
  const auto bodyLength = static_cast<std::int64_t>(body_.size());
  // Names must fit the 2-byte length field.
  if (bodyLength > maxField || dataLength > maxField || count_ > maxEntriesBefore || name.size() > 0xFFFF)
    throw ZipError::tooLarge(name);

  std::optional<std::vector<std::uint8_t>> compressed;
  if (method == Method::deflated) {
    compressed = Deflate::process(data, Deflate::Operation::encode, std::nullopt);
    // Deflate that doesn't shrink the data is dropped and the entry is stored, as it is when
    // process gives no result. Empty data always ends up stored.
    if (compressed && compressed->size() >= data.size()) compressed.reset();
  }
  // A view of either compressed or the caller's data, so both must stay alive until the payload is
  // appended.
  const std::span<const std::uint8_t> payload = compressed ? std::span<const std::uint8_t>(*compressed) : data;
  const auto payloadLength = static_cast<std::int64_t>(payload.size());
  const std::uint16_t methodCode = compressed ? 8 : 0;
  const std::uint16_t versionNeeded = compressed ? 20 : 10;
  // The checksum covers the uncompressed data, whichever method is used.
  const std::uint32_t crc = CRC32::checksum(data);

  std::uint16_t flags = 0;
  // Bit 11 declares the name as UTF-8; a pure ASCII name needs no flag.
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      flags = 0x0800;
      break;
    }
  }

  const auto nameLength = static_cast<std::int64_t>(name.size());
  // 30 and 46 are the fixed sizes of a local header and a central record, before the name.
  const std::int64_t newBody = bodyLength + 30 + nameLength + payloadLength;
  const auto newDirectory = static_cast<std::int64_t>(directory_.size()) + 46 + nameLength;
  // Also keep the end record's 32-bit offset and length fields valid, so
  // that finish() can never produce an archive that needs ZIP64.
  if (payloadLength > maxField || newBody > maxField || newDirectory > maxField) throw ZipError::tooLarge(name);

  const auto nameBytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());

  // Taken before the header is written, since the central record must point at its first byte.
  const auto localOffset = static_cast<std::uint32_t>(bodyLength);
  le32(body_, 0x04034B50);
  le16(body_, versionNeeded);
  le16(body_, flags);
  le16(body_, methodCode);
  le16(body_, 0);
  le16(body_, dosDate1980);
  le32(body_, crc);
  le32(body_, static_cast<std::uint32_t>(payloadLength));
  le32(body_, static_cast<std::uint32_t>(dataLength));
  le16(body_, static_cast<std::uint16_t>(nameLength));
  le16(body_, 0);
  append(body_, nameBytes);
  append(body_, payload);

  le32(directory_, 0x02014B50);
  le16(directory_, 20);
  le16(directory_, versionNeeded);
  le16(directory_, flags);
  le16(directory_, methodCode);
  le16(directory_, 0);
  le16(directory_, dosDate1980);
  le32(directory_, crc);
  le32(directory_, static_cast<std::uint32_t>(payloadLength));
  le32(directory_, static_cast<std::uint32_t>(dataLength));
  le16(directory_, static_cast<std::uint16_t>(nameLength));
  le16(directory_, 0);
  le16(directory_, 0);
  le16(directory_, 0);
  le16(directory_, 0);
  le32(directory_, 0);
  le32(directory_, localOffset);
  append(directory_, nameBytes);

  names_.insert(std::move(key));
  ++count_;
}

// Changes no member, so it can be called again after further entries.
std::vector<std::uint8_t> ZipWriter::finish() const {
  std::vector<std::uint8_t> out;
  out.reserve(body_.size() + directory_.size() + 22);
  append(out, body_);
  append(out, directory_);
  le32(out, 0x06054B50);
  le16(out, 0);
  le16(out, 0);
  le16(out, static_cast<std::uint16_t>(count_));
  le16(out, static_cast<std::uint16_t>(count_));
  le32(out, static_cast<std::uint32_t>(directory_.size()));
  le32(out, static_cast<std::uint32_t>(body_.size()));
  le16(out, 0);
  return out;
}

}  // namespace duzadezi
