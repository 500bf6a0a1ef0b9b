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
#include <initializer_list>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace duzadezi {

// Part names in package order. A name removed is only marked, and the list closes up at its next
// reading: dropping thousands of parts one by one goes through the list once, not once for each.
// Reading may close it up, so a list with removals pending is read from one thread only (a
// package that leaves its workspace has none pending).
class PartNames {
public:
  using value_type = std::string;
  using iterator = std::vector<std::string>::iterator;
  using const_iterator = std::vector<std::string>::const_iterator;
  using size_type = std::vector<std::string>::size_type;

  PartNames() = default;
  PartNames(std::initializer_list<std::string> names) : names_(names) {}
  PartNames(std::vector<std::string> names) : names_(std::move(names)) {}
  PartNames(const PartNames& other) : names_(other.list()) {}
  PartNames(PartNames&&) noexcept = default;
  PartNames& operator=(const PartNames& other);
  PartNames& operator=(PartNames&&) noexcept = default;

  // The names as they stand.
  const std::vector<std::string>& list() const;
  operator const std::vector<std::string>&() const { return list(); }

  const_iterator begin() const { return list().begin(); }
  const_iterator end() const { return list().end(); }
  // For renaming in place.
  iterator begin() {
    settle();
    return names_.begin();
  }
  iterator end() {
    settle();
    return names_.end();
  }
  size_type size() const { return list().size(); }
  bool empty() const { return list().empty(); }
  const std::string& operator[](size_type i) const { return list()[i]; }
  const std::string& front() const { return list().front(); }
  const std::string& back() const { return list().back(); }

  void push_back(std::string name);
  // Marks every occurrence of the name to go at the next reading.
  void erase(const std::string& name);

  friend bool operator==(const PartNames& a, const PartNames& b) { return a.list() == b.list(); }
  friend bool operator==(const PartNames& a, const std::vector<std::string>& b) { return a.list() == b; }

private:
  void settle() const;

  mutable std::vector<std::string> names_;
  mutable std::set<std::string, std::less<>> removed_;
};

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
  PartNames partNames;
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
