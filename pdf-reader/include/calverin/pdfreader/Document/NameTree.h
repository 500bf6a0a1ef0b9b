#pragma once
// Name trees and number trees flattened into sorted key-value pairs, however damaged the tree.
#include <compare>
#include <cstdint>
#include <utility>
#include <vector>

#include "calverin/pdfreader/Source/SourceReader.h"

namespace calverin::pdfreader {

// A key of a name tree (string bytes) or of a number tree (an integer). Names sort before numbers.
struct TreeKey {
  enum class Case : std::uint8_t { name, number };
  Case kind = Case::name;
  pdf::Bytes bytes;         // name
  std::int64_t number = 0;  // number

  static TreeKey name(pdf::Bytes b) { return TreeKey{Case::name, std::move(b), 0}; }
  static TreeKey numberKey(std::int64_t n) { return TreeKey{Case::number, {}, n}; }

  friend bool operator==(const TreeKey& a, const TreeKey& b) noexcept {
    return a.kind == b.kind && (a.kind == Case::name ? a.bytes == b.bytes : a.number == b.number);
  }
  friend bool operator<(const TreeKey& a, const TreeKey& b) noexcept {
    if (a.kind != b.kind) return a.kind == Case::name;
    if (a.kind == Case::number) return a.number < b.number;
    return a.bytes < b.bytes;  // unsigned bytes, a proper prefix first
  }
};

namespace NameTree {

enum class Kind : std::uint8_t { names, numbers };

using Entry = std::pair<TreeKey, pdf::PDFObject>;
using NodeRecord = std::pair<pdf::ObjRef, pdf::PDFDict>;

struct Result {
  std::vector<Entry> entries;     // sorted by key
  std::vector<NodeRecord> nodes;  // nodes reached through a reference, in the order resolved
};

// A tree given by reference.
Result walk(pdf::ObjRef root, Kind kind, const SourceReader& reader, const pdf::Limits& limits, pdf::Fuel& fuel,
            pdf::ToleranceCounter& tolerances);
// A tree written directly inside another object; `named` is that object's reference, named in a
// depth failure. Throws ObjectError unreadable (depth: limit 7 naming the root), PDFFailure, reader errors.
Result walk(const pdf::PDFDict& root, pdf::ObjRef named, Kind kind, const SourceReader& reader,
            const pdf::Limits& limits, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances);

}  // namespace NameTree

}  // namespace calverin::pdfreader
