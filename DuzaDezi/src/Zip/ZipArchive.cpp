/*
 * Opens a ZIP archive held in memory and hands out the contents of its entries. The constructor
 * does the checking of structure: it finds the end record, walks the central directory, compares
 * each entry with its local header, applies the limits to names, counts and declared sizes, and
 * refuses overlapping data. Nothing is decompressed at that point. The contents method unpacks one
 * entry when asked and verifies its size and CRC against the directory, so the declared sizes used
 * for the limits are held to when data is read.
 */
#include "duzadezi/Zip/ZipArchive.h"

#include "duzadezi/Zip/Deflate.h"
#include "Zip/ZipNames.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_set>

namespace duzadezi {

namespace {

// Signatures are compared with little-endian reads, so 0x06054B50 stands for the bytes 50 4B 05
// 06, which begin with "PK".
constexpr std::uint32_t endSignature = 0x06054B50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t zip64EndSignature = 0x06064B50;
constexpr std::uint32_t centralSignature = 0x02014B50;
constexpr std::uint32_t localSignature = 0x04034B50;
// A 32-bit or 16-bit field with all bits set says that the real value is in a ZIP64 structure.
constexpr std::uint32_t all32 = 0xFFFFFFFF;
constexpr std::uint16_t all16 = 0xFFFF;
constexpr std::int64_t endRecordSize = 22;
// The comment length is a 16-bit field, which bounds how far back the end record can start.
constexpr std::int64_t maxCommentLength = 65535;

// Bounds-checked little-endian reads; positions count from the start of the
// bytes it is given (the archive or one extra field).
class Bytes {
public:
  explicit Bytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::int64_t count() const { return static_cast<std::int64_t>(bytes_.size()); }

  void check(std::int64_t position, std::int64_t count) const {
    // Written as a subtraction so that a huge position cannot overflow a sum; the earlier count
    // test keeps the difference from going negative. With 10 bytes, reading 4 at position 8 fails
    // since 8 > 6, while 0 bytes at position 10 are allowed.
    if (position < 0 || count < 0 || count > this->count() || position > this->count() - count)
      throw ZipError::corrupt("offset " + std::to_string(position) + " out of range");
  }

  std::uint16_t u16(std::int64_t position) const {
    check(position, 2);
    const auto p = static_cast<std::size_t>(position);
    return static_cast<std::uint16_t>(bytes_[p] | (bytes_[p + 1] << 8));
  }

  std::uint32_t u32(std::int64_t position) const {
    check(position, 4);
    const auto p = static_cast<std::size_t>(position);
    return static_cast<std::uint32_t>(bytes_[p]) | (static_cast<std::uint32_t>(bytes_[p + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes_[p + 2]) << 16) | (static_cast<std::uint32_t>(bytes_[p + 3]) << 24);
  }

  // A 64-bit value read as two 32-bit halves; values of 2^62 and above are
  // refused so that every later sum stays within a signed 64-bit integer.
  std::int64_t u64(std::int64_t position) const {
    check(position, 8);
    const std::uint64_t low = u32(position);
    const std::uint64_t high = u32(position + 4);
    // Tests the top two bits of the upper half, bits 62 and 63 of the whole value.
    if (high & 0xC0000000u) throw ZipError::corrupt("size out of range");
    return static_cast<std::int64_t>((high << 32) | low);
  }

  std::span<const std::uint8_t> slice(std::int64_t position, std::int64_t count) const {
    check(position, count);
    return bytes_.subspan(static_cast<std::size_t>(position), static_cast<std::size_t>(count));
  }

private:
  // A view only: the bytes must outlive this object and the slices taken from it.
  std::span<const std::uint8_t> bytes_;
};

// Searches backwards for the end record and returns its position. The scan goes on after a match,
// because a second one would leave it open which directory counts.
std::int64_t findEndOfCentralDirectory(const Bytes& bytes) {
  const std::int64_t n = bytes.count();
  if (n < endRecordSize) throw ZipError::notAZip();
  std::optional<std::int64_t> found;
  // For 100000 bytes the lowest start is 100000 - 22 - 65535 = 34443; for small files it is 0.
  const std::int64_t lowest = std::max<std::int64_t>(0, n - endRecordSize - maxCommentLength);
  for (std::int64_t p = n - endRecordSize; p >= lowest; --p) {
    if (bytes.u32(p) != endSignature) continue;
    // The signature can turn up by chance in data or in the comment, so a candidate counts only if
    // its comment ends exactly at the end of the file. In a 100-byte file without a comment that
    // is position 78.
    if (p + endRecordSize + bytes.u16(p + 20) != n) continue;
    if (found) throw ZipError::corrupt("two end records");
    found = p;
  }
  if (!found) throw ZipError::notAZip();
  return *found;
}

// The data of the extra field with this id, if the extra data holds one.
std::optional<std::span<const std::uint8_t>> field(std::uint16_t id, std::span<const std::uint8_t> extra) {
  const Bytes bytes(extra);
  std::int64_t position = 0;
  // Each field is a 2-byte id, a 2-byte size and the data. One to three bytes left at the end are
  // ignored, and a matching field that claims more data than there is makes slice throw.
  while (position + 4 <= bytes.count()) {
    const std::uint16_t fieldId = bytes.u16(position);
    const std::uint16_t size = bytes.u16(position + 2);
    if (fieldId == id) return bytes.slice(position + 4, size);
    position += 4 + size;
  }
  return std::nullopt;
}

bool hasSuffix(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// a + b, saturating instead of overflowing; only used for running totals.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  // The totals add sizes that are not negative, so an overflow can only be upwards, and the
  // largest value keeps the comparison with a limit meaningful.
  if (__builtin_add_overflow(a, b, &sum)) return INT64_MAX;
  return sum;
}

// An entry together with the position where the next central record should begin.
struct CentralRecord {
  ZipArchive::Entry entry;
  std::int64_t next = 0;
};

// Reads the central record at cursor, resolves its ZIP64 values and checks it against the local
// header it points to. The fixed part is 46 bytes, followed by name, extra data and comment.
CentralRecord readCentralEntry(const Bytes& bytes, std::int64_t cursor) {
  if (bytes.u32(cursor) != centralSignature) throw ZipError::corrupt("central directory entry");
  const std::uint16_t flags = bytes.u16(cursor + 8);
  const std::uint16_t method = bytes.u16(cursor + 10);
  const std::uint16_t dosTime = bytes.u16(cursor + 12);
  const std::uint16_t dosDate = bytes.u16(cursor + 14);
  const std::uint32_t crc = bytes.u32(cursor + 16);
  const std::uint32_t compressed32 = bytes.u32(cursor + 20);
  const std::uint32_t uncompressed32 = bytes.u32(cursor + 24);
  const std::uint16_t nameLength = bytes.u16(cursor + 28);
  const std::uint16_t extraLength = bytes.u16(cursor + 30);
  const std::uint16_t commentLength = bytes.u16(cursor + 32);
  const std::uint16_t diskStart = bytes.u16(cursor + 34);
  const std::uint32_t localOffset32 = bytes.u32(cursor + 42);
  const auto nameBytes = bytes.slice(cursor + 46, nameLength);
  const auto extra = bytes.slice(cursor + 46 + nameLength, extraLength);

  CentralRecord record;
  // The comment is skipped without a range check. If the length is wrong, the next signature read
  // or the constructor's final comparison of cursor fails.
  record.next = cursor + 46 + nameLength + extraLength + commentLength;

  const std::string name = ZipNames::decode(nameBytes);
  // Bit 0 marks encryption. The name is decoded first so that the error can show it.
  if (flags & 0x0001) throw ZipError::encryptedEntry(name);

  std::int64_t compressedSize = compressed32;
  std::int64_t uncompressedSize = uncompressed32;
  std::int64_t localOffset = localOffset32;
  std::int64_t disk = diskStart;
  if (uncompressed32 == all32 || compressed32 == all32 || localOffset32 == all32 || diskStart == all16) {
    // If the field is missing, the empty span makes the first read below throw instead of letting
    // the marker pass as a size.
    const auto zip64 = field(0x0001, extra).value_or(std::span<const std::uint8_t>());
    const Bytes values(zip64);
    std::int64_t position = 0;
    // The ZIP64 field holds just the values whose short form is all ones, in this fixed order, so
    // position advances only for those present. If the offset alone is marked, it is at 0; if the
    // uncompressed size is marked too, the offset is at 8.
    if (uncompressed32 == all32) {
      uncompressedSize = values.u64(position);
      position += 8;
    }
    if (compressed32 == all32) {
      compressedSize = values.u64(position);
      position += 8;
    }
    if (localOffset32 == all32) {
      localOffset = values.u64(position);
      position += 8;
    }
    // The disk number is four bytes wide and comes last, so position need not move on.
    if (diskStart == all16) disk = values.u32(position);
  }
  if (disk != 0) throw ZipError::multiDisk();

  if (bytes.u32(localOffset) != localSignature) throw ZipError::corrupt("local header of " + name);
  const std::uint16_t localFlags = bytes.u16(localOffset + 6);
  const std::uint16_t localMethod = bytes.u16(localOffset + 8);
  const std::uint32_t localCRC = bytes.u32(localOffset + 14);
  const std::uint32_t localCompressed = bytes.u32(localOffset + 18);
  const std::uint32_t localUncompressed = bytes.u32(localOffset + 22);
  const std::uint16_t localNameLength = bytes.u16(localOffset + 26);
  const std::uint16_t localExtraLength = bytes.u16(localOffset + 28);
  if (localFlags & 0x0001) throw ZipError::encryptedEntry(name);
  const auto localName = bytes.slice(localOffset + 30, localNameLength);
  // Compares the raw bytes, before decoding, so both headers must spell the name identically.
  // Otherwise a reader that goes by local headers could see another entry than this one does.
  if (!std::equal(localName.begin(), localName.end(), nameBytes.begin(), nameBytes.end()) || localMethod != method)
    throw ZipError::localHeaderMismatch(name);
  // With bit 3 the local sizes and CRC live in a data descriptor after the data.
  if (!(localFlags & 0x0008)) {
    // A local size of all ones stands for a ZIP64 value and is accepted without a comparison.
    const bool sizesMatch = (localCompressed == all32 || localCompressed == compressedSize) &&
                            (localUncompressed == all32 || localUncompressed == uncompressedSize);
    if (localCRC != crc || !sizesMatch) throw ZipError::localHeaderMismatch(name);
  }
  // Uses the local header's lengths, since its extra data may differ in length from the central
  // one. A header at 0 with a 5-byte name and no extra data puts the data at 35.
  const std::int64_t dataOffset = localOffset + 30 + localNameLength + localExtraLength;
  if (dataOffset + compressedSize > bytes.count()) throw ZipError::corrupt("data of " + name);

  record.entry.name = name;
  record.entry.method = method;
  record.entry.crc32 = crc;
  record.entry.compressedSize = compressedSize;
  record.entry.uncompressedSize = uncompressedSize;
  record.entry.localHeaderOffset = localOffset;
  record.entry.dataOffset = dataOffset;
  record.entry.extraFieldBytes = static_cast<std::int64_t>(extraLength) + localExtraLength;
  record.entry.dosTime = dosTime;
  record.entry.dosDate = dosDate;
  return record;
}

}  // namespace

// Decides which limits apply to an entry. Case is ignored, so "Part.XML" counts as XML.
bool ZipArchive::isXMLName(const std::string& name) {
  const std::string lower = ZipNames::asciiLower(name);
  return hasSuffix(lower, ".xml") || hasSuffix(lower, ".rels") || hasSuffix(lower, ".vml") || hasSuffix(lower, ".rdf");
}

// Turns backslashes into slashes and drops leading ones: "\xl\a.xml" becomes "xl/a.xml".
std::string ZipArchive::partName(const std::string& written) {
  std::string name = written;
  std::replace(name.begin(), name.end(), '\\', '/');
  const std::size_t start = name.find_first_not_of('/');
  // A name of slashes only stays as written, and is refused as unsafe.
  if (start == std::string::npos || start == 0) return start == std::string::npos ? written : name;
  return name.substr(start);
}

// Throws for names that could lead outside a target folder or be read in two ways. Callers
// normalise with partName first, so a backslash left here comes from a name of slashes only.
void ZipArchive::checkName(const std::string& name) {
  bool unsafe = name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
                name.find('\0') != std::string::npos || ZipNames::secondCharacterIsColon(name);
  std::size_t start = 0;
  // Looks at each piece between slashes: "a/../b" is refused for its middle piece, while "..a/b"
  // passes. Empty pieces, as in "dir/", are accepted.
  while (!unsafe) {
    const std::size_t slash = name.find('/', start);
    const std::string piece = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (piece == "." || piece == "..") unsafe = true;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (unsafe) throw ZipError::unsafeName(name);
}

// Guesses from the first 1024 bytes whether the data is XML: the first byte that counts must be
// '<'. Nothing but blanks gives false.
bool ZipArchive::Limits::sniffsXML(std::span<const std::uint8_t> bytes) noexcept {
  auto view = bytes.first(std::min<std::size_t>(bytes.size(), 1024));
  const auto dropPrefix = [&view](std::initializer_list<std::uint8_t> prefix) {
    if (view.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), view.begin()))
      view = view.subspan(prefix.size());
  };
  // These are the byte order marks of UTF-8 and of UTF-16 in little-endian and big-endian order.
  dropPrefix({0xEF, 0xBB, 0xBF});
  dropPrefix({0xFF, 0xFE});
  dropPrefix({0xFE, 0xFF});
  for (const std::uint8_t byte : view) {
    // Zero bytes are skipped so that UTF-16 works: FE FF 00 3C reaches 3C, which is '<'.
    if (byte == 0x20 || byte == 0x09 || byte == 0x0D || byte == 0x0A || byte == 0x00) continue;
    return byte == '<';
  }
  return false;
}

ZipArchive::ZipArchive(std::vector<std::uint8_t> data, Limits limits)
    : data_(std::make_shared<const std::vector<std::uint8_t>>(std::move(data))), limits_(limits) {
  // The ratios are divisors further down, so zero must not get through.
  if (limits_.maxRatio <= 0 || limits_.maxBinaryRatio <= 0)
    throw std::invalid_argument("ZIP ratio limits must be positive");

  const Bytes bytes(*data_);
  const std::int64_t end = findEndOfCentralDirectory(bytes);

  std::int64_t disk = bytes.u16(end + 4);
  std::int64_t directoryDisk = bytes.u16(end + 6);
  std::int64_t count = bytes.u16(end + 10);
  std::int64_t directorySize = bytes.u32(end + 12);
  std::int64_t directoryOffset = bytes.u32(end + 16);
  // Cannot run past the data, as the search accepted a record only when its comment ends with the
  // file.
  const auto commentBytes = bytes.slice(end + 22, bytes.u16(end + 20));
  comment_.assign(commentBytes.begin(), commentBytes.end());

  if (count == all16 || directorySize == all32 || directoryOffset == all32 || disk == all16) {
    // The locator is 20 bytes long and sits directly before the end record. With the end record at
    // 1000 it starts at 980, and the position of the ZIP64 record is read at 988.
    if (end - 20 < 0 || bytes.u32(end - 20) != zip64LocatorSignature) throw ZipError::corrupt("ZIP64 locator missing");
    const std::int64_t record = bytes.u64(end - 12);
    if (bytes.u32(record) != zip64EndSignature) throw ZipError::corrupt("ZIP64 end record missing");
    // Once a ZIP64 record is used, all five values come from it, not just those that were marked.
    disk = bytes.u32(record + 16);
    directoryDisk = bytes.u32(record + 20);
    count = bytes.u64(record + 32);
    directorySize = bytes.u64(record + 40);
    directoryOffset = bytes.u64(record + 48);
  }

  if (disk != 0 || directoryDisk != 0) throw ZipError::multiDisk();
  if (count > limits_.maxEntries) throw ZipError::tooManyEntries(count);
  // Neither value reaches 2^62, so the sum cannot overflow.
  if (directoryOffset + directorySize > end) throw ZipError::corrupt("central directory overruns the end record");

  std::unordered_set<std::string> seen;
  std::int64_t total = 0;
  std::int64_t totalXML = 0;
  std::int64_t cursor = directoryOffset;
  // Capped, because count is only a claim by the file and should not decide how much memory is
  // taken up front. The vector still grows beyond this if needed.
  entries_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, 65536)));
  for (std::int64_t index = 0; index < count; ++index) {
    CentralRecord record = readCentralEntry(bytes, cursor);
    cursor = record.next;
    // A reference into record, so entry.name shows the normalised name once it is assigned below;
    // written keeps a copy of the original.
    const Entry& entry = record.entry;

    // Some writers separate folders with backslashes or start names with
    // "/"; Office applications read those as the usual part names, and so
    // does this reader. The name as written is what errors show.
    const std::string written = entry.name;
    record.entry.name = partName(written);
    if (record.entry.name != written) {
      try {
        checkName(record.entry.name);
      } catch (const ZipError&) {
        throw ZipError::unsafeName(written);
      }
    } else {
      checkName(entry.name);
    }
    // Runs after normalising, so "a\b" and "a/b" in one archive count as duplicates.
    if (!seen.insert(ZipNames::duplicateKey(entry.name)).second) throw ZipError::duplicateName(written);
    const bool xml = isXMLName(entry.name);
    if ((xml ? limits_.maxXMLPartSize : limits_.maxEntrySize) < entry.uncompressedSize)
      throw ZipError::tooLarge(entry.name);
    total = saturatingAdd(total, entry.uncompressedSize);
    if (limits_.maxTotalSize < total) throw ZipError::tooLarge("archive");
    if (xml) {
      totalXML = saturatingAdd(totalXML, entry.uncompressedSize);
      if (limits_.maxTotalXMLSize < totalXML) throw ZipError::tooLarge("XML");
    }
    const std::int64_t ratio = xml ? limits_.maxRatio : limits_.maxBinaryRatio;
    // The smallest compressed size that is accepted. With a grace of 100 and a ratio of 10, an
    // entry of 1100 bytes needs at least (1100 - 100) / 10 = 100 compressed bytes. Entries no
    // larger than the grace get 0 and pass.
    const std::int64_t allowance = std::max<std::int64_t>(0, entry.uncompressedSize - limits_.ratioGrace) / ratio;
    if (entry.compressedSize < allowance) throw ZipError::ratioExceeded(entry.name);
    entries_.push_back(std::move(record.entry));
  }
  // The records must fill the declared directory exactly; this also catches a last record whose
  // comment runs too far.
  if (cursor != directoryOffset + directorySize)
    throw ZipError::corrupt("central directory size does not match its entries");

  // Sorted through pointers, so the entries keep their directory order. The pointers hold only
  // while entries_ is not changed.
  std::vector<const Entry*> byOffset;
  byOffset.reserve(entries_.size());
  for (const Entry& entry : entries_) byOffset.push_back(&entry);
  std::stable_sort(byOffset.begin(), byOffset.end(),
                   [](const Entry* a, const Entry* b) { return a->localHeaderOffset < b->localHeaderOffset; });
  for (std::size_t i = 0; i < byOffset.size(); ++i) {
    // Data must end before the next local header, or before the directory for the last entry. With
    // headers at 0 and 100, data at 40 may have 60 bytes but not 61. Two entries sharing one
    // header fail as well, since data starts at least 30 bytes after it.
    const std::int64_t bound = i + 1 < byOffset.size() ? byOffset[i + 1]->localHeaderOffset : directoryOffset;
    if (byOffset[i]->dataOffset + byOffset[i]->compressedSize > bound) throw ZipError::overlappingEntries();
  }
}

ZipArchive::ZipArchive(std::vector<std::uint8_t> data) : ZipArchive(std::move(data), Limits()) {}

// Returns the unpacked bytes of one entry as a new vector, and throws if they do not match what
// the directory says.
std::vector<std::uint8_t> ZipArchive::contents(const Entry& entry) const {
  const Bytes bytes(*data_);
  const auto raw = bytes.slice(entry.dataOffset, entry.compressedSize);
  std::vector<std::uint8_t> data;
  // Method 8 is DEFLATE and 0 is stored. Any other method is refused here and not on opening, so
  // the rest of such an archive stays readable.
  if (entry.method == 8) {
    auto inflated = Deflate::inflate(raw, entry.uncompressedSize);
    if (!inflated) throw ZipError::corrupt(entry.name);
    data = std::move(*inflated);
  } else if (entry.method == 0) {
    data.assign(raw.begin(), raw.end());
  } else {
    throw ZipError::unsupportedMethod(entry.name, entry.method);
  }
  // Inflating already fails on output that is too long; this catches output that is too short, and
  // stored entries whose two sizes differ.
  if (static_cast<std::int64_t>(data.size()) != entry.uncompressedSize) throw ZipError::sizeMismatch(entry.name);
  if (CRC32::checksum(data) != entry.crc32) throw ZipError::crcMismatch(entry.name);
  return data;
}

}  // namespace duzadezi
