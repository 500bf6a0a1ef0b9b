#pragma once

#include "duzadezi/Zip/ZipError.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace duzadezi {

// A strict ZIP reader over an archive held whole in memory. Opening parses
// and checks every header under the limits and inflates nothing; an archive
// that is inconsistent, unsafe or too large is refused with a ZipError.
class ZipArchive {
public:
  struct Limits {
    std::int64_t maxEntries = 20000;
    std::int64_t maxEntrySize = 536870912;
    std::int64_t maxTotalSize = 1073741824;
    std::int64_t maxXMLPartSize = 268435456;
    std::int64_t maxTotalXMLSize = 536870912;
    std::int64_t maxRatio = 200;
    std::int64_t maxBinaryRatio = 1100;
    std::int64_t ratioGrace = 65536;

    // Whether the bytes begin like an XML document (UTF-8 or UTF-16).
    static bool sniffsXML(std::span<const std::uint8_t> bytes) noexcept;
  };

  struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::uint32_t crc32 = 0;
    std::int64_t compressedSize = 0;
    std::int64_t uncompressedSize = 0;
    std::int64_t localHeaderOffset = 0;
    std::int64_t dataOffset = 0;
    std::int64_t extraFieldBytes = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;

    bool isDirectory() const noexcept { return !name.empty() && name.back() == '/'; }
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // Throws ZipError; std::invalid_argument when a ratio limit is not positive.
  ZipArchive(std::vector<std::uint8_t> data, Limits limits);
  explicit ZipArchive(std::vector<std::uint8_t> data);

  // The entry's uncompressed bytes, inflated under its declared size and
  // checked against its size and CRC-32. Throws ZipError.
  std::vector<std::uint8_t> contents(const Entry& entry) const;

  const std::vector<Entry>& entries() const noexcept { return entries_; }
  const std::vector<std::uint8_t>& comment() const noexcept { return comment_; }
  const std::vector<std::uint8_t>& data() const noexcept { return *data_; }
  const Limits& limits() const noexcept { return limits_; }

  // Throws ZipError::unsafeName when the name could escape a folder or is
  // otherwise unsafe to use as a path.
  static void checkName(const std::string& name);

  // The part name an entry name stands for: backslashes read as "/", and
  // leading "/" dropped. Names that were already plain come back unchanged.
  static std::string partName(const std::string& written);

  // Whether the lower-cased name marks an XML entry (.xml, .rels, .vml, .rdf).
  static bool isXMLName(const std::string& name);

private:
  std::vector<Entry> entries_;
  std::vector<std::uint8_t> comment_;
  std::shared_ptr<const std::vector<std::uint8_t>> data_;
  Limits limits_;
};

}  // namespace duzadezi
