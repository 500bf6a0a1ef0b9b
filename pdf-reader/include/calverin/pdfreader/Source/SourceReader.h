/*
 * Pairs the fixed description of a file (Parts) with a locked FileState that const methods can
 * still change. read yields a ready reader. From there a lookup goes from a reference to its
 * cross-reference entry, and resolveEntry, resolveCore and load turn that entry into a node, by
 * way of an object stream when the entry is compressed. Visiting carries the references in
 * progress down that path, and Deferred ends a try that may succeed later. Fuel and tolerance
 * counters come in as arguments and are not kept in the reader, so work is charged to the call
 * that caused it.
 */
#pragma once
// The object source of one opened PDF: turns indirect references into values on demand,
// memoised during the open, shared-cached afterwards, decrypted when needed.
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "calverin/pdfreader/Source/FileState.h"
#include "calverin/pdfreader/Xref/XrefChain.h"
#include "calverin/pdfreader/Xref/XrefStore.h"
#include "calverin/pdfsyntax/Bytes.h"
#include "calverin/pdfsyntax/FilterChain.h"
#include "calverin/pdfsyntax/Fuel.h"
#include "calverin/pdfsyntax/Geometry.h"
#include "calverin/pdfsyntax/Limits.h"
#include "calverin/pdfsyntax/SecretBytes.h"
#include "calverin/pdfsyntax/PDFStream.h"
#include "calverin/pdfsyntax/ToleranceCounter.h"

namespace calverin::pdfreader {

// Forward declarations are enough because this header names both classes only through shared_ptr.
// Code that calls their members must include their own headers.
class ObjectStream;
class SecurityHandler;

// node takes no mode, so a caller that needs a particular one has to fetch the entry and go
// through resolveEntry.
enum class ResolveMode : std::uint8_t { any, objectStream, length };

// The object cannot be had at this moment; never memoised as a failure.
struct Deferred : std::exception {
  enum class Case : std::uint8_t { notObjectStream, streamNotMeasured, inProgress };
  // Deferred derives straight from std::exception and not from Unreadable, so a handler for
  // Unreadable does not catch it. That keeps a passing condition from being stored as the object's
  // final failure.
  Case kind;
  explicit Deferred(Case c) : kind(c) {}
  const char* what() const noexcept override { return "object deferred"; }
};

// The references being resolved further up the call chain (a cycle guard).
struct Visiting {
  pdf::ObjRef ref;
  // Not owned. Each link is meant to live in the frame of the call that is resolving ref, so it
  // must outlive the nested calls that receive it; null marks the outermost one.
  const Visiting* parent = nullptr;
  // Tests this link first, then its parents up to the null end. With 7 0 inside 5 0 inside 3 0,
  // asking the innermost link for 3 0 succeeds at the third step, while 9 0 runs off the end and
  // gives false. A null Visiting pointer means an empty chain and must be checked before the call.
  bool contains(pdf::ObjRef r) const noexcept {
    for (const Visiting* v = this; v; v = v->parent) {
      if (v->ref == r) return true;
    }
    return false;
  }
};

class SourceReader {
public:
  struct Security {
    std::shared_ptr<const SecurityHandler> handler;
    // In an encrypted PDF the strings of the encryption dictionary are not themselves encrypted,
    // so that object has to be recognised by its reference. Empty when there is no such reference
    // to compare with.
    std::optional<pdf::ObjRef> encryptRef;
    std::optional<pdf::ObjRef> plainMetadata;
  };

  struct Parts {
    // Must not be null: bytes() dereferences it without a check. Shared ownership keeps the file's
    // bytes alive as long as the reader holds them.
    pdf::SharedBytes bytes;
    std::int64_t base = 0;
    pdf::PDFVersion version;
    pdf::PDFDict trailer;
    std::vector<RepairReason> repairs;
    std::vector<Revision> revisions;
    std::int64_t trailingBytes = 0;
    bool hybrid = false;
    pdf::Limits limits;
    XrefStore store;
    std::vector<std::int64_t> sectionOffsets;
    Security security;
  };

  struct StoredData {
    pdf::Bytes data;
    pdf::PDFObject filter;
    pdf::PDFObject decodeParms;
  };

  // Builds a reader with a fresh resolution state.
  explicit SourceReader(Parts parts);

  // Steps header, tail, chain tries and repair of an open, as one operation.
  static std::shared_ptr<SourceReader> read(pdf::SharedBytes bytes, const std::vector<pdf::SecureBytes>& passwords,
                                            const pdf::Limits& limits, pdf::Fuel& fuel,
                                            pdf::ToleranceCounter& tolerances);

  const Parts& parts() const noexcept { return parts_; }
  // The span owns nothing; it stays valid only while something, normally this reader, still holds
  // the shared bytes.
  pdf::ByteSpan bytes() const noexcept { return pdf::ByteSpan(*parts_.bytes); }
  const pdf::PDFDict& trailer() const noexcept { return parts_.trailer; }
  const pdf::Limits& limits() const noexcept { return parts_.limits; }
  const Security& security() const noexcept { return parts_.security; }
  const XrefStore& store() const noexcept { return parts_.store; }
  const std::vector<RepairReason>& repairs() const noexcept { return parts_.repairs; }
  std::size_t inUseCount() const noexcept { return parts_.store.count(); }
  // Gives mutable access from a const reader, since constness does not pass through unique_ptr.
  // Callers rely on the lock around each part of FileState, and must not take one of these locks
  // while holding another.
  FileState& state() const noexcept { return *state_; }

  // Returns the result instead of storing it, and takes the trailer as an argument instead of
  // using the reader's own. The reader it is called on keeps its security unchanged.
  Security makeSecurity(std::shared_ptr<const SecurityHandler> handler, std::optional<pdf::ObjRef> encryptRef,
                        std::optional<pdf::ObjRef> plainMetadata, const pdf::PDFDict& trailer, pdf::Fuel& fuel) const;

  std::optional<XrefEntry> entry(pdf::ObjRef ref, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) const;
  pdf::Node node(pdf::ObjRef ref, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) const;
  pdf::Node resolveEntry(pdf::ObjRef ref, const XrefEntry& entry, ResolveMode mode, const Visiting* visiting,
                         pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) const;
  pdf::PDFObject resolve(const pdf::PDFObject& value, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) const;
  pdf::PDFObject optionalValue(const pdf::PDFObject* value, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) const;

  // For this getter and those below, an empty optional carries no cause. A caller that must tell
  // an absent key from a value of the wrong type has to inspect dict itself.
  std::optional<std::int64_t> integer(std::string_view key, const pdf::PDFDict& dict, pdf::Fuel& fuel,
                                      pdf::ToleranceCounter& tolerances) const;
  std::optional<double> number(std::string_view key, const pdf::PDFDict& dict, pdf::Fuel& fuel,
                               pdf::ToleranceCounter& tolerances) const;
  std::optional<pdf::PDFName> name(std::string_view key, const pdf::PDFDict& dict, pdf::Fuel& fuel,
                                   pdf::ToleranceCounter& tolerances) const;
  std::optional<pdf::PDFDict> dict(std::string_view key, const pdf::PDFDict& dict, pdf::Fuel& fuel,
                                   pdf::ToleranceCounter& tolerances) const;
  std::optional<pdf::PDFObject::Array> array(std::string_view key, const pdf::PDFDict& dict, pdf::Fuel& fuel,
                                             pdf::ToleranceCounter& tolerances) const;
  std::optional<pdf::PDFString> string(std::string_view key, const pdf::PDFDict& dict, pdf::Fuel& fuel,
                                       pdf::ToleranceCounter& tolerances) const;
  // Hands back the reference along with the stream because streamData and storedData identify the
  // stream by its reference.
  std::optional<std::pair<pdf::ObjRef, pdf::PDFStream>> stream(std::string_view key, const pdf::PDFDict& dict,
                                                               pdf::Fuel& fuel,
                                                               pdf::ToleranceCounter& tolerances) const;

  // The shared pointer lets a caller keep the decoded bytes without copying them; they are const
  // because other holders may be using the same buffer.
  std::shared_ptr<const pdf::Bytes> streamData(pdf::ObjRef ref, pdf::StreamRole role, pdf::Fuel& fuel,
                                               pdf::ToleranceCounter& tolerances) const;
  // How many bytes streamData would give, under the same limits, charges and failures, without
  // holding the decoded bytes.
  std::uint64_t streamDecodedSize(pdf::ObjRef ref, pdf::StreamRole role, pdf::Fuel& fuel,
                                  pdf::ToleranceCounter& tolerances) const;
  StoredData storedData(pdf::ObjRef ref, const pdf::PDFStream& stream, std::optional<pdf::StreamRole> role,
                        pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) const;
  void noteUnparsedStreams(pdf::Fuel& fuel) const;
  std::optional<std::int64_t> nextObjectOffset(std::int64_t after, pdf::Fuel& fuel) const;
  bool extentWasSearched(pdf::ObjRef ref) const;
  void endOpen() const;

  // Object streams (throw Unreadable, Deferred inProgress, PDFFailure).
  std::shared_ptr<const ObjectStream> objectStream(std::uint32_t number, const Visiting* visiting,
                                                   pdf::ToleranceCounter& counter, bool report, pdf::Fuel& fuel) const;
  // A stream parameter: the value, null (missing object) or nothing (unavailable).
  std::optional<pdf::PDFObject> parameterValue(const pdf::PDFObject* value, pdf::ObjRef owner, bool inObjectStream,
                                               const Visiting* visiting, pdf::ToleranceCounter& counter,
                                               pdf::ToleranceCounter& side, pdf::Fuel& fuel) const;

private:
  struct Loaded {
    pdf::Node node;
    std::int64_t cost = 0;
  };
  // Carries a data range and an end offset, as IndirectObject::Extent does, plus a flag for how
  // the extent was obtained.
  struct Measured {
    pdf::OffsetRange range;
    std::int64_t end = 0;
    bool searched = false;
  };

  // resolveEntry with the counters made explicit: the object's own tolerances go to `objectTarget`,
  // those of the containers read on the way to `sideTarget`.
  pdf::Node resolveCore(pdf::ObjRef ref, const XrefEntry& entry, ResolveMode mode, const Visiting* visiting,
                        pdf::Fuel& fuel, pdf::ToleranceCounter& objectTarget, pdf::ToleranceCounter& sideTarget) const;
  Loaded load(pdf::ObjRef ref, const XrefEntry& entry, ResolveMode mode, const Visiting* visiting, pdf::Fuel& fuel,
              pdf::ToleranceCounter& objectCounter, pdf::ToleranceCounter& sideCounter) const;
  // Length may itself be a reference, so measuring can start another resolution. visiting is
  // passed on so that a loop can be noticed, for example when the Length of stream 12 0 is 12 0 R.
  Measured measureStream(pdf::ObjRef ref, std::int64_t offset, const pdf::PDFDict& dict, std::int64_t dataStart,
                         const Visiting* visiting, pdf::Fuel& fuel, pdf::ToleranceCounter& objectCounter,
                         pdf::ToleranceCounter& sideCounter) const;
  std::pair<std::shared_ptr<const ObjectStream>, std::int64_t> decodeObjectStream(
      pdf::ObjRef container, const XrefEntry& entry, const Visiting* visiting, pdf::ToleranceCounter& containerCounter,
      pdf::ToleranceCounter& decodingCounter, pdf::Fuel& fuel) const;
  // Unlike parameterValue, the return type has no empty state, so the result alone cannot tell a
  // caller that the parameter was unavailable.
  pdf::PDFObject containerParameter(std::string_view key, const pdf::PDFDict& dict, pdf::ObjRef container,
                                    const Visiting* visiting, pdf::ToleranceCounter& decodingCounter,
                                    pdf::Fuel& fuel) const;
  // Follows a parameter reference chain (stream parameters and Length).
  std::optional<pdf::PDFObject> followParameter(pdf::ObjRef first, pdf::ObjRef owner, bool refuseAllCompressed,
                                                bool ownerIsObjectStream, const Visiting* visiting,
                                                pdf::ToleranceCounter& counter, pdf::ToleranceCounter& side,
                                                pdf::Fuel& fuel) const;
  // owner and key together have the shape of a FileState::ParameterSite. A set of those holds each
  // site once, so a second insert of 12 0 with "Filter" is recognisable as a repeat.
  void applySiteRule(const pdf::ToleranceCounter& counter, pdf::ObjRef owner, const std::string& key,
                     pdf::ToleranceCounter& target) const;
  // holder is caller-owned storage for a value that had to be resolved, since resolve returns by
  // value and a pointer needs something lasting to point at. Do not use the result after holder or
  // dict is gone, or after holder is reused for another key.
  const pdf::PDFObject* typed(std::string_view key, const pdf::PDFDict& dict, pdf::Kind expected,
                              pdf::PDFObject& holder, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) const;

  // The accessors return references into this member, so they must not outlive the reader.
  Parts parts_;
  // Sole ownership makes the reader uncopyable, so two readers cannot share one memo. The memo
  // inside is optional and can be dropped as a whole after the open, while the other sets remain.
  std::unique_ptr<FileState> state_;
};

// Adds one counter into another: risks first, then counts in first-use order.
inline void passOn(const pdf::ToleranceCounter& from, pdf::ToleranceCounter& to) { to.merge(from); }

}  // namespace calverin::pdfreader
