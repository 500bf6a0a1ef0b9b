#pragma once
// Follows the cross-reference data of a file from "startxref" back through every revision.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "calverin/pdfreader/Xref/XrefStore.h"
#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/PDFObject.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

// Why the cross-reference chain could not be used.
struct RepairReason {
  enum class Case : std::uint8_t {
    sectionUnreadable,
    badEntriesReachable,
    noStartxref,
    startxrefInvalid,
    trailerUnusable
  };
  Case kind = Case::noStartxref;
  std::int64_t value = 0;  // sectionUnreadable: offset; badEntriesReachable: count

  static RepairReason sectionUnreadable(std::int64_t offset) { return {Case::sectionUnreadable, offset}; }
  static RepairReason badEntriesReachable(std::int64_t count) { return {Case::badEntriesReachable, count}; }
  static RepairReason noStartxref() { return {Case::noStartxref, 0}; }
  static RepairReason startxrefInvalid() { return {Case::startxrefInvalid, 0}; }
  static RepairReason trailerUnusable() { return {Case::trailerUnusable, 0}; }

  std::string description() const;
  friend bool operator==(const RepairReason&, const RepairReason&) = default;
};

struct Revision {
  enum class Kind : std::uint8_t { classic, stream, hybrid };
  std::int64_t xrefOffset = 0;
  Kind kind = Kind::classic;
  std::optional<std::int64_t> eofOffset;
  std::optional<std::int64_t> end;
  friend bool operator==(const Revision&, const Revision&) = default;
};

struct ChainFailure : std::exception {
  RepairReason reason;
  bool sawEncrypt = false;
  // A Prev entry was present but not an integer: older revisions could not be followed.
  bool prevInvalid = false;

  explicit ChainFailure(RepairReason r, bool encrypt = false) : reason(r), sawEncrypt(encrypt) {}
  const char* what() const noexcept override { return "cross-reference chain unusable"; }
  friend bool operator==(const ChainFailure& a, const ChainFailure& b) noexcept {
    return a.reason == b.reason && a.sawEncrypt == b.sawEncrypt;
  }
};

struct XrefChainResult {
  XrefStore store;
  pdf::PDFDict trailer;
  std::vector<Revision> revisions;
  bool hybrid = false;
  std::vector<std::int64_t> sectionOffsets;
};

namespace XrefChain {

// Throws ChainFailure, PDFFailure, or errors of the called services.
XrefChainResult read(pdf::ByteSpan bytes, std::int64_t startxref, std::int64_t offsetShift, const pdf::Limits& limits,
                     pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);

}  // namespace XrefChain

}  // namespace calverin::pdfreader
