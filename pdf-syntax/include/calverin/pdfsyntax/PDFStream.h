/*
 * Pairs a stream dictionary with a body that is either a place in a source file or bytes in
 * memory, and gives objects identities usable as hash keys. PDFStream's body and NodeID both rest
 * on std::variant, so equality first asks for the same alternative and then compares its fields.
 */
#pragma once
// Streams, resolved indirect objects and their identities.
#include <cstdint>
#include <variant>

#include "calverin/pdfsyntax/Checked.h"
#include "calverin/pdfsyntax/PDFObject.h"

namespace calverin::pdf {

class PDFStream {
public:
  // The encoded bytes still in a source file at a range.
  struct Source {
    SourceID source;
    OffsetRange range;
    bool needsDecrypt = false;
    friend bool operator==(const Source&, const Source&) = default;
  };
  struct Encoded {
    Bytes bytes;
    friend bool operator==(const Encoded&, const Encoded&) = default;
  };
  // Same layout as Encoded but a type of its own: a Body holding Plain never equals one holding
  // Encoded, even with identical bytes.
  struct Plain {
    Bytes bytes;
    friend bool operator==(const Plain&, const Plain&) = default;
  };
  using Body = std::variant<Source, Encoded, Plain>;

  PDFStream(PDFDict d, Body b) : dict(std::move(d)), body(std::move(b)) {}

  PDFDict dict;
  Body body;

  // Compares a Source by id, range and flag, without reading the file; the order of dictionary
  // entries counts too.
  friend bool operator==(const PDFStream&, const PDFStream&) = default;
};

// A resolved indirect object: a value or a stream.
using Node = std::variant<PDFObject, PDFStream>;

// Ids are made by the three factories. source(s, r) and clone(s, r, 0) differ, because their
// alternatives differ.
class NodeID {
public:
  struct SourceCase {
    SourceID source;
    ObjRef ref;
    friend bool operator==(const SourceCase&, const SourceCase&) = default;
  };
  struct CloneCase {
    SourceID source;
    ObjRef ref;
    std::uint32_t instance = 0;
    friend bool operator==(const CloneCase&, const CloneCase&) = default;
  };
  struct NewCase {
    std::uint64_t serial = 0;
    friend bool operator==(const NewCase&, const NewCase&) = default;
  };

  static NodeID source(SourceID s, ObjRef r) { return NodeID(SourceCase{s, r}); }
  static NodeID clone(SourceID s, ObjRef r, std::uint32_t instance) { return NodeID(CloneCase{s, r, instance}); }
  static NodeID created(std::uint64_t serial) { return NodeID(NewCase{serial}); }

  const std::variant<SourceCase, CloneCase, NewCase>& value() const noexcept { return value_; }
  // Must agree for ids that compare equal, since std::hash forwards here.
  std::size_t hash() const noexcept;

  friend bool operator==(const NodeID&, const NodeID&) = default;

private:
  explicit NodeID(std::variant<SourceCase, CloneCase, NewCase> v) : value_(v) {}
  std::variant<SourceCase, CloneCase, NewCase> value_;
};

}  // namespace calverin::pdf

template <>
struct std::hash<calverin::pdf::NodeID> {
  std::size_t operator()(const calverin::pdf::NodeID& n) const noexcept { return n.hash(); }
};
