/*
 * Opens a file held in memory and reduces it to an outcome text, an object count and one hash,
 * which tests can compare with stored expectations. The summarise function drives the reader,
 * nodeSig and sig turn each object into a text that leaves out details such as string contents,
 * and fnv folds those texts together in store order. Any change to the signature text changes the
 * digests.
 */
#pragma once
// Shared by the corpus tests: opening a corpus file and summarising what its objects resolve to,
// in the same shape signature the qpdf expectation script computes.
#include <cstdint>
#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "calverin/pdfreader/Source/SourceReader.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/PDFFailure.h"

namespace corpus {

using calverin::pdf::PDFObject;

// A file that cannot be opened gives empty bytes, not an error. Binary mode matters because PDF
// offsets count raw bytes.
inline std::shared_ptr<const calverin::pdf::Bytes> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const calverin::pdf::Bytes>(std::istreambuf_iterator<char>(in),
                                                      std::istreambuf_iterator<char>());
}

// The password a corpus file's name carries: its owner password ("O=..."), else its user password.
inline std::optional<std::string> passwordFor(const std::string& name) {
  // The order of the markers gives the owner password its priority. A password ends at the next
  // comma, or else before the extension: "a,U=xyz.pdf" has 11 characters, so the end is 7 and the
  // result "xyz". An empty password is returned as an empty string, not as nothing.
  for (const char* marker : {"O=", "U="}) {
    const auto at = name.find(marker);
    if (at == std::string::npos) continue;
    const auto start = at + 2;
    auto end = name.find(',', start);
    if (end == std::string::npos) end = name.size() - 4;  // before ".pdf"
    return name.substr(start, end - start);
  }
  return std::nullopt;
}

// 64-bit FNV-1a. Passing an earlier result as h continues that hash, so hashing "a" and then "b"
// equals hashing "ab". Bytes are read as unsigned so that values above 127 are not sign-extended.
inline std::uint64_t fnv(const std::string& data, std::uint64_t h = 0xCBF29CE484222325ull) {
  for (unsigned char b : data) {
    h ^= b;
    h *= 0x100000001B3ull;
  }
  return h;
}

// One byte outside printable ASCII, or a '#', reduces the whole name to "/?", so differences in
// how such names are escaped cannot change a signature.
inline std::string simpleName(const calverin::pdf::PDFName& name) {
  for (std::uint8_t b : name.bytes) {
    if (b < 0x21 || b > 0x7E || b == '#') return "/?";
  }
  return "/" + std::string(name.view());
}

// Whether a reference leads to an object of this file (a dangling one reads as null).
using Exists = std::function<bool(calverin::pdf::ObjRef)>;

// Reals and strings become a single letter, and references are printed but not followed, so
// objects that refer to each other cannot cause endless recursion. << /B 1.5 /A [2 0 R (x)] >>
// gives <</A:[2 0 R,s],/B:r>>. Array elements are all kept, even nulls and dangling references,
// since their position counts.
inline std::string sig(const PDFObject& value, const Exists& exists) {
  switch (value.kind()) {
    case calverin::pdf::Kind::null:
      return "null";
    case calverin::pdf::Kind::boolean:
      return *value.asBool() ? "true" : "false";
    case calverin::pdf::Kind::integer:
      return std::to_string(*value.asInt());
    case calverin::pdf::Kind::real:
      return "r";
    case calverin::pdf::Kind::name:
      return simpleName(*value.asName());
    case calverin::pdf::Kind::string:
      return "s";
    case calverin::pdf::Kind::ref: {
      auto r = *value.asRef();
      return std::to_string(r.num) + " " + std::to_string(r.gen) + " R";
    }
    case calverin::pdf::Kind::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& item : *value.asArray()) {
        if (!first) out += ",";
        first = false;
        out += sig(item, exists);
      }
      return out + "]";
    }
    case calverin::pdf::Kind::dict: {
      std::vector<std::string> items;
      for (const auto& [key, v] : value.asDict()->entries()) {
        // A null value, or a reference to nothing, is the same as an absent key.
        if (v.isNull()) continue;
        if (auto r = v.asRef(); r && !exists(*r)) continue;
        items.push_back(simpleName(key) + ":" + sig(v, exists));
      }
      // Sorting the finished items makes the signature independent of the order of keys in the
      // file.
      std::sort(items.begin(), items.end());
      std::string out = "<<";
      for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
      return out + ">>";
    }
    default:
      return "?";
  }
}

// The prefix tells a stream from a plain dictionary with the same entries. The stream's data is
// not part of the signature.
inline std::string nodeSig(const calverin::pdf::Node& node, const Exists& exists) {
  if (const auto* stream = std::get_if<calverin::pdf::PDFStream>(&node)) {
    return "stream" + sig(PDFObject::dict(stream->dict), exists);
  }
  return sig(std::get<PDFObject>(node), exists);
}

// Adds the limit number or the security filter and its versions, so two refusals of the same kind
// can still be told apart.
inline std::string failureName(const calverin::pdf::PDFFailure& f) {
  using C = calverin::pdf::PDFFailure::Case;
  switch (f.kind()) {
    case C::limit:
      return "limit(" + std::to_string(f.limitID().raw) + ")";
    case C::needsPassword:
      return "needsPassword";
    case C::unsupportedSecurity:
      return "unsupportedSecurity(" + f.filter() + "," + std::to_string(f.v()) + "," + std::to_string(f.r()) + ")";
    case C::damaged:
      return "damaged";
    case C::notPDF:
      return "notPDF";
    case C::budgetExceeded:
      return "budgetExceeded";
    case C::cancelled:
      return "cancelled";
  }
  return "?";
}

struct Summary {
  std::string outcome;  // opened | repaired:<reasons> | refused:<failure>
  // Stays -1, with the digest at "-", when the file was refused, resolving was not asked for or
  // resolving was cut short.
  std::int64_t objects = -1;
  std::string digest = "-";
  std::vector<std::string> lines;  // "num gen=sig" per object, for diagnosis
};

inline Summary summarise(const std::shared_ptr<const calverin::pdf::Bytes>& bytes,
                         const std::vector<calverin::pdf::SecureBytes>& passwords, bool resolveAll) {
  using namespace calverin;
  Summary summary;
  const pdf::Limits& limits = pdf::Limits::standard();
  // One budget covers both the opening and the resolving of all objects.
  pdf::Fuel fuel(limits.openBudget(bytes->size()));
  pdf::ToleranceCounter tolerances;
  std::shared_ptr<pdfreader::SourceReader> reader;
  try {
    reader = pdfreader::SourceReader::read(bytes, passwords, limits, fuel, tolerances);
  } catch (const pdf::PDFFailure& f) {
    summary.outcome = "refused:" + failureName(f);
    return summary;
  }
  if (reader->repairs().empty()) {
    summary.outcome = "opened";
  } else {
    summary.outcome = "repaired:";
    for (std::size_t i = 0; i < reader->repairs().size(); ++i) {
      summary.outcome += (i ? "," : "") + reader->repairs()[i].description();
    }
  }
  if (!resolveAll) return summary;
  const auto& store = reader->store();
  // First every node, then the signatures: a reference counts as present only when its object
  // reads as something other than null, as qpdf sees it.
  std::vector<std::pair<pdf::ObjRef, std::optional<pdf::Node>>> nodes;
  std::set<pdf::ObjRef> present;
  std::uint64_t h = 0xCBF29CE484222325ull;
  std::int64_t count = 0;
  try {
    for (std::size_t i = 0; i < store.count(); ++i) {
      const auto entry = store.entryAt(i);
      const pdf::ObjRef ref{store.numberAt(i), entry.referenceGeneration()};
      std::optional<pdf::Node> node;
      try {
        // A node left empty by a caught error is not put into present, so the object is left out
        // of the digest and dictionary entries that refer to it are dropped.
        node = reader->resolveEntry(ref, entry, pdfreader::ResolveMode::any, nullptr, fuel, tolerances);
      } catch (const pdf::ObjectError&) {
      } catch (const pdfreader::Deferred&) {}
      const auto* object = node ? std::get_if<PDFObject>(&*node) : nullptr;
      if (node && !(object && object->isNull())) present.insert(ref);
      nodes.emplace_back(ref, std::move(node));
    }
    // Used after the loop above has filled present, because an object may refer to one with a
    // higher number.
    const Exists exists = [&present](pdf::ObjRef r) { return present.count(r) != 0; };
    for (const auto& [ref, node] : nodes) {
      if (!present.count(ref)) continue;  // reads as null: the same as a missing object
      std::string line = std::to_string(ref.num) + " " + std::to_string(ref.gen) + "=" + nodeSig(*node, exists);
      // The line break marks where one object ends, and h carries the hash on to the next.
      h = fnv(line + "\n", h);
      summary.lines.push_back(std::move(line));
      ++count;
    }
  } catch (const pdf::PDFFailure& f) {
    // Appended to the opening result, as in "opened/resolve:budgetExceeded".
    summary.outcome += "/resolve:" + failureName(f);
    return summary;
  }
  reader->endOpen();
  summary.objects = count;
  // Sixteen digits and the terminator; zero padding keeps the length the same for small hashes.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  summary.digest = hex;
  return summary;
}

}  // namespace corpus
