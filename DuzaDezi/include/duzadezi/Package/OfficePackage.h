#pragma once

#include "duzadezi/Package/ContentTypes.h"
#include "duzadezi/Model/DocumentFormat.h"
#include "duzadezi/Package/OPC.h"
#include "duzadezi/Package/Relationship.h"
#include "duzadezi/Package/UnsupportedFormat.h"
#include "duzadezi/Zip/ZipArchive.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace duzadezi {

// A whole ZIP-based Office document held in memory as named parts. `read` is
// the one door through which every Office file enters the system.
struct OfficePackage {
  using Bytes = std::vector<std::uint8_t>;

  DocumentFormat format = DocumentFormat::docx;
  bool macroEnabled = false;
  bool isTemplate = false;
  // Every central-directory entry of the file read, directories included;
  // kept for inspection, never written.
  std::vector<ZipArchive::Entry> sourceEntries;
  // The archive comment of the file read; kept for inspection, never written.
  Bytes sourceComment;
  // Part names in package order; parts added later are appended.
  std::vector<std::string> partNames;
  // Exact entry name -> uncompressed bytes.
  std::map<std::string, Bytes> parts;

  // Whole file into memory, refusing anything but a regular file.
  static Bytes readFile(const std::filesystem::path& file);

  // Tells what the file is, or refuses it: throws UnsupportedFormat, the
  // hardened parser's SafeXML::Failure for "_rels/.rels" and
  // "[Content_Types].xml", and CancellationError when `stop` is requested.
  static OfficePackage read(const Bytes& data, const ZipArchive::Limits& limits, std::stop_token stop = {});
  // The same, taking the entries already inflated from these very bytes
  // (exact entry name -> bytes) out of `inflated` instead of inflating them again.
  static OfficePackage read(const Bytes& data, const ZipArchive::Limits& limits, std::map<std::string, Bytes>& inflated,
                            std::stop_token stop = {});

  // A fresh, reproducible ZIP archive of the parts. Throws ZipError.
  Bytes write() const;

  // The OOXML main document named by the root officeDocument relationship.
  // Throws SafeXML::Failure and CancellationError.
  std::optional<std::string> mainDocumentPart(std::stop_token stop = {}) const;

  std::optional<Bytes> data(const std::string& name) const;
  // The stored bytes without a copy; null when there is no such part.
  const Bytes* find(const std::string& name) const noexcept;
  bool contains(const std::string& name) const noexcept { return parts.count(name) != 0; }
  void set(const std::string& name, Bytes bytes);
  void remove(const std::string& name);
};

}  // namespace duzadezi
