#pragma once
// Rebuilds the cross-reference table of a damaged file by scanning its bytes.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "calverin/pdfreader/Source/SourceReader.h"
#include "calverin/pdfreader/Xref/XrefChain.h"

namespace calverin::pdfreader {

namespace Repair {

struct Table {
  struct Found {
    std::int64_t position = 0;  // where the definition was found (its object stream's header for compressed)
    XrefEntry entry;
  };
  std::map<std::uint32_t, Found> entries;
  pdf::Limits limits;

  // Throws PDFFailure limit when the table cannot take n more entries.
  void reserve(std::size_t n) const;
  XrefStore store() const;
};

struct Container {
  pdf::ObjRef ref;
  std::int64_t offset = 0;
  std::optional<std::int64_t> n;
};

struct Scan {
  Table table;
  std::vector<pdf::PDFDict> candidates;
  std::vector<Container> containers;
};

struct Input {
  pdf::SharedBytes bytes;
  std::int64_t headerOffset = 0;
  pdf::PDFVersion version;
  std::int64_t trailingBytes = 0;
  std::vector<RepairReason> reasons;
  bool sawEncrypt = false;
  std::vector<pdf::SecureBytes> passwords;
  pdf::Limits limits;
};

std::shared_ptr<SourceReader> rebuild(const Input& input, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);
Scan scan(pdf::ByteSpan bytes, std::int64_t start, const pdf::Limits& limits, pdf::Fuel& fuel);
bool mentionsEncrypt(pdf::ByteSpan bytes, pdf::Fuel& fuel);

}  // namespace Repair

}  // namespace calverin::pdfreader
