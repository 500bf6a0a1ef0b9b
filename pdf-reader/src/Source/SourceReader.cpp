/*
 * Turns references in a PDF file into parsed objects, decrypted where needed, and decodes stream
 * bodies on request. A lookup runs from entry, which checks number and generation, to resolveCore,
 * which tries the per-reader memo, then the shared EngineCaches, and last load, which parses at
 * the file offset or takes the value out of an object stream. A loaded stream holds only a byte
 * range and a decrypt flag; streamData and streamDecodedSize read the bytes later. Tolerance
 * counts travel in separate counters for the object itself and for side objects it pulled in. A
 * chain of Visiting records stops cycles between streams, their parameters and their containers,
 * while endOpen ends the phase in which results and failures are memoised.
 */
#include "calverin/pdfreader/Source/SourceReader.h"

#include <algorithm>

#include "Support/Decode.h"
#include "Support/Markers.h"
#include "calverin/pdfreader/Cache/EngineCaches.h"
#include "calverin/pdfreader/Object/IndirectObject.h"
#include "calverin/pdfreader/Object/ObjectStream.h"
#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/ByteCursor.h"
#include "calverin/pdfsyntax/Lexer.h"
#include "Support/SyntaxNames.h"

namespace calverin::pdfreader {

using pdf::UnreadableReason;
using Case = UnreadableReason::Case;

namespace {

const PDFObject* get(const PDFDict& dict, std::string_view key) { return dict.value(key); }

// Both accessors return a pointer into the node, or null for the other alternative, so the node
// must outlive the result.
const PDFStream* asStream(const Node& node) { return std::get_if<PDFStream>(&node); }
const PDFObject* asObject(const Node& node) { return std::get_if<PDFObject>(&node); }

// True when the body is a source range that lies inside a file of size bytes; range is written
// only on success.
bool bodyInFile(const PDFStream& stream, std::size_t size, pdf::OffsetRange* range = nullptr) {
  const auto* source = std::get_if<PDFStream::Source>(&stream.body);
  if (!source) return false;
  // An empty range is accepted. With size 100, the range 90 to 100 passes because upper is
  // exclusive, while 90 to 101 fails.
  if (source->range.lower < 0 || source->range.upper > static_cast<std::int64_t>(size) ||
      source->range.lower > source->range.upper) {
    return false;
  }
  if (range) *range = source->range;
  return true;
}

pdf::Kind kindOf(const Node& node) {
  if (asStream(node)) return pdf::Kind::stream;
  return asObject(node)->kind();
}

// The dictionary with Filter and DecodeParms replaced by resolved values where present.
PDFDict withParameters(PDFDict dict, const std::optional<PDFObject>& filter, const std::optional<PDFObject>& parms) {
  // Only keys already present are replaced, so a stream without a filter does not gain one. A
  // parameter that could not be resolved is written as null.
  if (dict.value(std::string_view("Filter"))) dict.setValue(filter.value_or(PDFObject::null()), pdf::PDFName("Filter"));
  if (dict.value(std::string_view("DecodeParms"))) {
    dict.setValue(parms.value_or(PDFObject::null()), pdf::PDFName("DecodeParms"));
  }
  return dict;
}

}  // namespace

// Each reader gets its own FileState, whose token is half of every key used in the shared caches.
SourceReader::SourceReader(Parts parts) : parts_(std::move(parts)), state_(std::make_unique<FileState>()) {}

// ---- entries and resolution -------------------------------------------------------------------

std::optional<XrefEntry> SourceReader::entry(ObjRef ref, Fuel& fuel, ToleranceCounter& tolerances) const {
  // Object number 0 is treated as missing without asking the store.
  if (ref.num == 0) {
    tolerances.record(Tolerance::missingObject);
    return std::nullopt;
  }
  auto e = parts_.store.entry(ref.num);
  if (!e) {
    tolerances.record(Tolerance::missingObject);
    return std::nullopt;
  }
  fuel.probe("reference.generation");
  // A stale generation is handled like a missing object: with an entry of generation 0, the
  // reference 7 1 R yields no entry, and node and resolve then return null for it.
  if (e->referenceGeneration() != ref.gen) {
    tolerances.record(Tolerance::generationMismatch);
    return std::nullopt;
  }
  return e;
}

// Returns a null object, not an error, when the reference has no usable entry. An object that
// exists but cannot be read still throws ObjectError.
Node SourceReader::node(ObjRef ref, Fuel& fuel, ToleranceCounter& tolerances) const {
  fuel.spend(16);
  auto e = entry(ref, fuel, tolerances);
  if (!e) return Node(PDFObject::null());
  return resolveEntry(ref, *e, ResolveMode::any, nullptr, fuel, tolerances);
}

Node SourceReader::resolveEntry(ObjRef ref, const XrefEntry& entry, ResolveMode mode, const Visiting* visiting,
                                Fuel& fuel, ToleranceCounter& tolerances) const {
  // Passing the same counter twice merges the object's own tolerances with those of side objects,
  // for callers that do not need them apart.
  return resolveCore(ref, entry, mode, visiting, fuel, tolerances, tolerances);
}

// Counts found in the object itself go to objectTarget, and those from side work such as opening
// its container go to sideTarget. Counts are delivered when the object is actually loaded; a memo
// or cache hit records nothing again.
Node SourceReader::resolveCore(ObjRef ref, const XrefEntry& entry, ResolveMode mode, const Visiting* visiting,
                               Fuel& fuel, ToleranceCounter& objectTarget, ToleranceCounter& sideTarget) const {
  ToleranceCounter side;
  std::optional<FileState::MemoEntry> memoHit =
      state_->memo.withLock([&](std::optional<FileState::Memo>& memo) -> std::optional<FileState::MemoEntry> {
        // The memo is empty after endOpen, so from then on lookups rest on the shared cache alone.
        if (!memo) return std::nullopt;
        auto it = memo->nodes.find(ref);
        if (it == memo->nodes.end()) return std::nullopt;
        return it->second;
      });
  if (memoHit) {
    // A remembered failure is thrown again with its first reason, which avoids parsing a broken
    // object once per reference to it.
    if (!memoHit->node) throw ObjectError::unreadable(ref, memoHit->reason);
    return *memoHit->node;
  }
  const CacheKey key{state_->token, ref};
  auto cached =
      EngineCaches::shared().objects.withLock([&](EngineCaches::ObjectCache& cache) { return cache.value(key); });
  if (cached) return *cached;
  // An earlier length lookup already found a stream here, so the answer is known without parsing
  // it again. This comes after the cache lookups because a full load may have stored the stream
  // since.
  if (mode == ResolveMode::length) {
    const bool unmeasured = state_->memo.withLock(
        [&](std::optional<FileState::Memo>& memo) { return memo && memo->unmeasured.count(ref) != 0; });
    if (unmeasured) throw Deferred(Deferred::Case::streamNotMeasured);
  }
  // The reference is already being loaded further up the call chain, so going on would recurse
  // without end.
  if (visiting && visiting->contains(ref)) throw Deferred(Deferred::Case::inProgress);

  ToleranceCounter objectCounter;
  // The chain is a linked list on the stack: each record points to the caller's, and is valid only
  // while this call runs.
  const Visiting here{ref, visiting};
  std::optional<Loaded> loaded;
  std::optional<UnreadableReason> failure;
  try {
    loaded = load(ref, entry, mode, &here, fuel, objectCounter, side);
  } catch (const Unreadable& u) {
    failure = u.reason;
  } catch (const Deferred& d) {
    // Being a stream is a property of the object and can be remembered. The other Deferred cases
    // depend on the mode or on who is asking, so storing them would give later callers a wrong
    // answer.
    if (d.kind == Deferred::Case::streamNotMeasured) {
      state_->memo.withLock([&](std::optional<FileState::Memo>& memo) {
        if (memo) memo->unmeasured.insert(ref);
      });
    }
    // Side counts are handed on even when the load is abandoned, but the object's own counts are
    // dropped.
    passOn(side, sideTarget);
    throw;
  } catch (...) {
    passOn(side, sideTarget);
    throw;
  }
  state_->memo.withLock([&](std::optional<FileState::Memo>& memo) {
    if (!memo) return;
    FileState::MemoEntry stored;
    // Exactly one of loaded and failure is set at this point, so a memo entry holds either a node
    // or a reason. The node is copied here because it is still needed for the cache and the return
    // value.
    if (loaded) {
      stored.node = loaded->node;
    } else {
      stored.reason = *failure;
    }
    memo->nodes[ref] = std::move(stored);
  });
  // Failures go to the memo but not to the shared cache, so after endOpen a broken object is
  // parsed again on each request.
  if (failure) {
    passOn(side, sideTarget);
    throw ObjectError::unreadable(ref, *failure);
  }
  passOn(objectCounter, objectTarget);
  EngineCaches::shared().objects.withLock(
      [&](EngineCaches::ObjectCache& cache) { cache.insert(loaded->node, loaded->cost, key); });
  passOn(side, sideTarget);
  return std::move(loaded->node);
}

// Parses one object without looking it up first. Its visiting chain already includes ref, so any
// parameter or container that leads back here is detected. The cost returned with the node is its
// length in the file or container plus 64, and serves as its weight in the cache.
SourceReader::Loaded SourceReader::load(ObjRef ref, const XrefEntry& entry, ResolveMode mode, const Visiting* visiting,
                                        Fuel& fuel, ToleranceCounter& objectCounter,
                                        ToleranceCounter& sideCounter) const {
  const auto& handler = parts_.security.handler;
  if (entry.isCompressed()) {
    // Values inside an object stream are not decrypted one by one, because the container was
    // decrypted as a whole. The container's tolerances count as side counts.
    auto container = objectStream(entry.container, visiting, sideCounter, true, fuel);
    auto [value, length] = container->object(entry.index, parts_.limits, fuel, objectCounter);
    return Loaded{Node(std::move(value)), length + 64};
  }
  const std::int64_t offset = entry.offset;
  auto parsed = IndirectObject::parse(offset, ref, bytes(), parts_.limits, fuel, objectCounter);
  // The encryption dictionary describes how to decrypt and is itself stored unencrypted, so it
  // must not go through the handler. With no encryptRef the comparison is false for every object.
  const bool isEncryptDict = parts_.security.encryptRef == ref;
  if (!parsed.isStream) {
    PDFObject value = std::move(parsed.value);
    if (handler && !isEncryptDict) value = handler->decryptObject(value, ref, fuel, objectCounter);
    return Loaded{Node(std::move(value)), parsed.end - offset + 64};
  }
  const bool isObjStm = hasType(parsed.dict, "ObjStm");
  // Both mode checks come before measuring. Measuring may have to look up a Length reference, and
  // a length lookup that measured streams could start a chain of further lookups.
  if (mode == ResolveMode::objectStream && !isObjStm) throw Deferred(Deferred::Case::notObjectStream);
  if (mode == ResolveMode::length) throw Deferred(Deferred::Case::streamNotMeasured);
  const bool isXRef = hasType(parsed.dict, "XRef");
  PDFDict dict = std::move(parsed.dict);
  // Cross-reference streams are not encrypted in PDF, so their dictionary is used as parsed.
  if (!isXRef && handler && !isEncryptDict) {
    PDFObject decrypted = handler->decryptObject(PDFObject::dict(dict), ref, fuel, objectCounter);
    if (!decrypted.asDict()) throw Unreadable::of(Case::syntax);
    dict = *decrypted.asDict();
  }
  Measured measured = measureStream(ref, offset, dict, parsed.dataStart, visiting, fuel, objectCounter, sideCounter);
  if (measured.searched) {
    // Remembers that the extent came from a search and not from Length, for extentWasSearched.
    state_->searched.withLock([&](std::unordered_set<ObjRef>& set) { set.insert(ref); });
  }
  // One token after endstream should be endobj. If it is another token, or cannot be lexed, the
  // object is still accepted and only a tolerance is recorded; after a lexing error the cost
  // counts up to endstream only.
  std::int64_t afterToken = measured.end;
  {
    pdf::Lexer lexer(bytes(), measured.end, static_cast<std::int64_t>(bytes().size()), parts_.limits);
    bool endobj = false;
    try {
      auto token = lexer.nextToken(fuel);
      endobj = token && token->isKeyword("endobj");
      afterToken = lexer.position();
    } catch (const pdf::LexError&) {}
    if (!endobj) objectCounter.record(Tolerance::endobjMissing);
  }
  // Each parameter has its own counter because applySiteRule removes repeats per owner and key,
  // which would not work on a merged count.
  ToleranceCounter filterCounter;
  ToleranceCounter parmsCounter;
  // The resolved values are used for the cipher call and the counts only. The stored stream keeps
  // its original dictionary, references included.
  auto filter = parameterValue(get(dict, "Filter"), ref, isObjStm, visiting, filterCounter, sideCounter, fuel);
  auto parms = parameterValue(get(dict, "DecodeParms"), ref, isObjStm, visiting, parmsCounter, sideCounter, fuel);
  applySiteRule(filterCounter, ref, "Filter", objectCounter);
  applySiteRule(parmsCounter, ref, "DecodeParms", objectCounter);
  // The chosen cipher is discarded, and an Unreadable thrown here does not stop the stream object
  // from loading. Failures that matter for the data surface when the body is decrypted.
  if (handler) {
    try {
      (void)handler->streamCipher(withParameters(dict, filter, parms));
    } catch (const Unreadable&) {}
  }
  // An empty plainMetadata compares unequal to every reference, so without one this condition
  // excludes no stream from decryption.
  const bool encrypted = handler && !isXRef && !isEncryptDict && parts_.security.plainMetadata != ref;
  PDFStream stream(std::move(dict), PDFStream::Source{pdf::SourceID{0}, measured.range, encrypted});
  // For an object at offset 1000 whose endobj token ends at 1500, the cost is 500 + 64 = 564.
  return Loaded{Node(std::move(stream)), afterToken - offset + 64};
}

// Finds where the stream data ends, first from Length and, if that does not lead to a usable
// extent, by searching for endstream. The last field of the result tells which way was used.
SourceReader::Measured SourceReader::measureStream(ObjRef ref, std::int64_t offset, const PDFDict& dict,
                                                   std::int64_t dataStart, const Visiting* visiting, Fuel& fuel,
                                                   ToleranceCounter& objectCounter,
                                                   ToleranceCounter& sideCounter) const {
  std::optional<PDFObject> length;
  if (const PDFObject* value = get(dict, "Length")) {
    if (auto lengthRef = value->asRef()) {
      // A Length inside an object stream is allowed for ordinary streams but refused when this
      // stream is itself an object stream, since finding its length could then require decoding
      // another container.
      length =
          followParameter(*lengthRef, ref, false, hasType(dict, "ObjStm"), visiting, objectCounter, sideCounter, fuel);
    } else {
      length = *value;
    }
  }
  // The resolved length goes into a copy, so directExtent sees a direct value while the caller's
  // dictionary keeps its reference.
  PDFDict copy = dict;
  copy.setValue(length, pdf::PDFName("Length"));
  if (auto extent = IndirectObject::directExtent(copy, dataStart, bytes(), fuel)) {
    return Measured{extent->extent, extent->end, false};
  }
  objectCounter.record(Tolerance::lengthRepaired);
  const auto size = static_cast<std::int64_t>(bytes().size());
  // The search must not run into the next object, whose own endstream would otherwise be taken.
  // With no later object the limit is the end of the file.
  std::int64_t bound = nextObjectOffset(offset, fuel).value_or(size);
  // Stopping at the first section past offset relies on sectionOffsets being in ascending order. A
  // section that starts before the next object lowers the bound.
  for (std::int64_t section : parts_.sectionOffsets) {
    if (section > offset) {
      bound = std::min(bound, section);
      break;
    }
  }
  bound = std::min(bound, size);
  pdf::ByteCursor cursor(bytes(), 0, size);
  // Going backwards picks the last endstream before the bound, so the same word occurring inside
  // the data does not cut the stream short.
  for (std::int64_t p = bound - 1; p >= dataStart; --p) {
    if (!cursor.matches(Markers::endstream, p, fuel)) continue;
    // One line ending before the keyword is not data. With dataStart 100, endstream at 152 and CR
    // LF at 150 and 151, the data is 100 to 150 and the end is 152 + 9 = 161, just past the
    // keyword.
    std::int64_t dataEnd = p;
    if (dataEnd >= 2 && bytes()[static_cast<std::size_t>(dataEnd - 2)] == '\r' &&
        bytes()[static_cast<std::size_t>(dataEnd - 1)] == '\n') {
      dataEnd -= 2;
    } else if (dataEnd >= 1 && (bytes()[static_cast<std::size_t>(dataEnd - 1)] == '\n' ||
                                bytes()[static_cast<std::size_t>(dataEnd - 1)] == '\r')) {
      dataEnd -= 1;
    }
    // When endstream stands right at dataStart, the line ending removed above lies before the
    // data. With both at 100 and a line feed at 99, dataEnd drops to 99 and is raised to 100,
    // giving an empty body.
    dataEnd = std::max(dataEnd, dataStart);
    return Measured{pdf::OffsetRange{dataStart, dataEnd}, p + 9, true};
  }
  throw Unreadable::of(Case::noEndstream);
}

// Follows references until a direct value is reached. A missing target gives null, and a stream is
// returned as the reference to it, since a PDFObject carries no stream body; typed depends on
// that.
PDFObject SourceReader::resolve(const PDFObject& value, Fuel& fuel, ToleranceCounter& tolerances) const {
  auto first = value.asRef();
  if (!first) return value;
  fuel.spend(16);
  ObjRef current = *first;
  std::uint64_t hops = 0;
  while (true) {
    auto e = entry(current, fuel, tolerances);
    if (!e) return PDFObject::null();
    Node n = resolveEntry(current, *e, ResolveMode::any, nullptr, fuel, tolerances);
    if (asStream(n)) return PDFObject::ref(current);
    const PDFObject& object = *asObject(n);
    auto next = object.asRef();
    if (!next) return object;
    fuel.probe("resolve.hop");
    // This also ends loops such as A to B to A. With a limit of 2, two further references are
    // followed and the third throws, naming the reference the caller started from.
    if (++hops > parts_.limits.referenceHops) {
      throw ObjectError::unreadable(*first, UnreadableReason::limit(pdf::LimitID::referenceHops));
    }
    fuel.spend(16);
    current = *next;
  }
}

// Lenient form of resolve: absent and unreadable values both become null. Only ObjectError is
// absorbed; other exceptions, such as a PDFFailure, reach the caller.
PDFObject SourceReader::optionalValue(const PDFObject* value, Fuel& fuel, ToleranceCounter& tolerances) const {
  if (!value) return PDFObject::null();
  try {
    return resolve(*value, fuel, tolerances);
  } catch (const ObjectError&) {
    return PDFObject::null();
  }
}

// ---- typed getters ---------------------------------------------------------------------------

const PDFObject* SourceReader::typed(std::string_view key, const PDFDict& dict, pdf::Kind expected, PDFObject& holder,
                                     Fuel& fuel, ToleranceCounter& tolerances) const {
  // The result points into holder, which the caller owns and must keep alive while using it.
  // Absent and null values both return nullptr; a value of another kind throws.
  const PDFObject* value = dict.value(key);
  if (!value) return nullptr;
  holder = resolve(*value, fuel, tolerances);
  if (holder.isNull()) return nullptr;
  // resolve leaves a reference in place only when it leads to a stream, so a remaining reference
  // means a stream was found.
  pdf::Kind found = holder.asRef() ? pdf::Kind::stream : holder.kind();
  bool ok = found == expected;
  // An integer is acceptable where a number is expected, but integer does not accept a real.
  if (expected == pdf::Kind::number) ok = found == pdf::Kind::integer || found == pdf::Kind::real;
  if (!ok) throw ObjectError::wrongType(std::string(key), expected, found, std::nullopt);
  return &holder;
}

// The getters below share one pattern: typed fills a local holder, and the value is copied out
// because the holder dies on return. An empty result means absent or null, never a wrong type,
// which throws.
std::optional<std::int64_t> SourceReader::integer(std::string_view key, const PDFDict& d, Fuel& fuel,
                                                  ToleranceCounter& t) const {
  PDFObject holder;
  const PDFObject* v = typed(key, d, pdf::Kind::integer, holder, fuel, t);
  if (!v) return std::nullopt;
  return v->asInt();
}

std::optional<double> SourceReader::number(std::string_view key, const PDFDict& d, Fuel& fuel,
                                           ToleranceCounter& t) const {
  PDFObject holder;
  const PDFObject* v = typed(key, d, pdf::Kind::number, holder, fuel, t);
  if (!v) return std::nullopt;
  return v->asNumber();
}

std::optional<pdf::PDFName> SourceReader::name(std::string_view key, const PDFDict& d, Fuel& fuel,
                                               ToleranceCounter& t) const {
  PDFObject holder;
  const PDFObject* v = typed(key, d, pdf::Kind::name, holder, fuel, t);
  if (!v) return std::nullopt;
  return *v->asName();
}

std::optional<PDFDict> SourceReader::dict(std::string_view key, const PDFDict& d, Fuel& fuel,
                                          ToleranceCounter& t) const {
  PDFObject holder;
  const PDFObject* v = typed(key, d, pdf::Kind::dict, holder, fuel, t);
  if (!v) return std::nullopt;
  return *v->asDict();
}

std::optional<PDFObject::Array> SourceReader::array(std::string_view key, const PDFDict& d, Fuel& fuel,
                                                    ToleranceCounter& t) const {
  PDFObject holder;
  const PDFObject* v = typed(key, d, pdf::Kind::array, holder, fuel, t);
  if (!v) return std::nullopt;
  return *v->asArray();
}

std::optional<pdf::PDFString> SourceReader::string(std::string_view key, const PDFDict& d, Fuel& fuel,
                                                   ToleranceCounter& t) const {
  PDFObject holder;
  const PDFObject* v = typed(key, d, pdf::Kind::string, holder, fuel, t);
  if (!v) return std::nullopt;
  return *v->asString();
}

std::optional<std::pair<ObjRef, PDFStream>> SourceReader::stream(std::string_view key, const PDFDict& d, Fuel& fuel,
                                                                 ToleranceCounter& t) const {
  PDFObject holder;
  const PDFObject* v = typed(key, d, pdf::Kind::stream, holder, fuel, t);
  if (!v) return std::nullopt;
  // For the stream kind, typed succeeds only with a reference, so this dereference holds. The node
  // is then looked up again because resolve gave back just the reference.
  const ObjRef ref = *v->asRef();
  fuel.spend(16);
  auto e = entry(ref, fuel, t);
  if (!e) return std::nullopt;
  Node n = resolveEntry(ref, *e, ResolveMode::any, nullptr, fuel, t);
  if (const auto* s = asStream(n)) return std::make_pair(ref, *s);
  return std::nullopt;
}

// ---- stream data ------------------------------------------------------------------------------

void SourceReader::applySiteRule(const ToleranceCounter& counter, ObjRef owner, const std::string& key,
                                 ToleranceCounter& target) const {
  // Missing objects and generation mismatches are reported once per owner and key. A stream's
  // Filter is resolved when it is loaded and again when its data is read, and without this one
  // dangling reference would count twice.
  bool repeated = false;
  if (counter.count(Tolerance::missingObject) > 0 || counter.count(Tolerance::generationMismatch) > 0) {
    // The emplace fails to insert when the site was seen before. Sites are entered only when such
    // a count exists, so a parameter without problems leaves no trace.
    repeated = !state_->parameterCounts.withLock(
        [&](std::set<FileState::ParameterSite>& sites) { return sites.emplace(owner, key).second; });
  }
  for (pdf::ToleranceID id : counter.order()) {
    // The other tolerances are passed on at each call, repeated or not.
    if (repeated && (id == Tolerance::missingObject || id == Tolerance::generationMismatch)) continue;
    target.record(id, counter.count(id));
  }
}

SourceReader::StoredData SourceReader::storedData(ObjRef ref, const PDFStream& stream,
                                                  std::optional<pdf::StreamRole> role, Fuel& fuel,
                                                  ToleranceCounter& tolerances) const {
  // Collects the raw bytes, the resolved parameters and, where needed, the decrypted data, but
  // applies no filters. A body outside the file gives an empty result, so callers check bodyInFile
  // first.
  StoredData out;
  pdf::OffsetRange range;
  if (!bodyInFile(stream, bytes().size(), &range)) return out;
  out.data.assign(bytes().begin() + range.lower, bytes().begin() + range.upper);
  {
    // The values go through optionalValue, so an unreadable Filter becomes null here and does not
    // throw.
    ToleranceCounter scratch;
    out.filter = optionalValue(get(stream.dict, "Filter"), fuel, scratch);
    applySiteRule(scratch, ref, "Filter", tolerances);
  }
  {
    ToleranceCounter scratch;
    out.decodeParms = optionalValue(get(stream.dict, "DecodeParms"), fuel, scratch);
    applySiteRule(scratch, ref, "DecodeParms", tolerances);
  }
  const auto* source = std::get_if<PDFStream::Source>(&stream.body);
  const auto& handler = parts_.security.handler;
  if (source->needsDecrypt && handler) {
    if (role) {
      // Without filter steps the decrypted size is final, so an oversized stream can be refused
      // before the work of decrypting it. When the steps cannot be determined, the check is
      // skipped.
      auto none = hasNoFilterSteps(&out.filter, &out.decodeParms);
      const auto cap = roleLimit(*role, parts_.limits);
      // The stored form may exceed the cap by 32 bytes: with a cap of 1000, 1032 bytes pass and
      // 1033 are refused. Testing for more than 32 first keeps the unsigned subtraction from
      // wrapping around.
      if (none && *none && out.data.size() > 32 && cap.first < out.data.size() - 32) {
        throw ObjectError::unreadable(ref, UnreadableReason::limit(cap.second));
      }
    }
    PDFDict dict = withParameters(stream.dict, out.filter, out.decodeParms);
    try {
      out.data = handler->stream(pdf::ByteSpan(out.data), dict, ref, fuel, tolerances);
    } catch (const Unreadable& u) {
      // The handler's reason is rethrown with the reference attached, as callers of the public
      // methods expect ObjectError.
      throw ObjectError::unreadable(ref, u.reason);
    }
  }
  return out;
}

// Returns the decoded bytes, shared with the cache for content streams. A missing entry and an
// object that is no stream both throw wrongType, with null as the found kind for a missing entry.
std::shared_ptr<const pdf::Bytes> SourceReader::streamData(ObjRef ref, pdf::StreamRole role, Fuel& fuel,
                                                           ToleranceCounter& tolerances) const {
  fuel.spend(16);
  auto e = entry(ref, fuel, tolerances);
  if (!e) throw ObjectError::wrongType("", pdf::Kind::stream, pdf::Kind::null, ref);
  Node n = resolveEntry(ref, *e, ResolveMode::any, nullptr, fuel, tolerances);
  const PDFStream* stream = asStream(n);
  if (!stream || !bodyInFile(*stream, bytes().size())) {
    throw ObjectError::wrongType("", pdf::Kind::stream, kindOf(n), ref);
  }
  fuel.probe("stream.external");
  // The F key means that the data lives in an external file, which is not read. An F that resolves
  // to null counts as absent.
  if (const PDFObject* f = get(stream->dict, "F")) {
    if (!resolve(*f, fuel, tolerances).isNull()) {
      throw ObjectError::unreadable(ref, UnreadableReason::of(Case::external));
    }
  }
  const CacheKey key{state_->token, ref};
  // The cache key contains no role, and limits depend on the role, so only content streams use
  // this cache. Storing another role here would let its data be returned for a content request.
  if (role == pdf::StreamRole::content) {
    auto hit =
        EngineCaches::shared().content.withLock([&](EngineCaches::ContentCache& cache) { return cache.value(key); });
    if (hit) return *hit;
  }
  StoredData stored = storedData(ref, *stream, role, fuel, tolerances);
  std::shared_ptr<const pdf::Bytes> decoded;
  try {
    decoded = std::make_shared<const pdf::Bytes>(
        decode(pdf::ByteSpan(stored.data), &stored.filter, &stored.decodeParms, role, parts_.limits, fuel, tolerances));
  } catch (const DecodeFailure& failure) {
    if (failure.isLimit) throw ObjectError::unreadable(ref, UnreadableReason::limit(failure.limit));
    throw ObjectError::unreadable(ref, UnreadableReason::filter(failure.failure));
  }
  if (role == pdf::StreamRole::content) {
    EngineCaches::shared().content.withLock([&](EngineCaches::ContentCache& cache) {
      // The weight is the decoded size plus 64, so 936 bytes cost 1000.
      cache.insert(decoded, static_cast<std::int64_t>(decoded->size()) + 64, key);
    });
  }
  return decoded;
}

// Gives the size streamData would produce, with the same checks in the same order but without
// returning the bytes. It uses a cached content stream when there is one but adds nothing to the
// cache.
std::uint64_t SourceReader::streamDecodedSize(ObjRef ref, pdf::StreamRole role, Fuel& fuel,
                                              ToleranceCounter& tolerances) const {
  fuel.spend(16);
  auto e = entry(ref, fuel, tolerances);
  if (!e) throw ObjectError::wrongType("", pdf::Kind::stream, pdf::Kind::null, ref);
  Node n = resolveEntry(ref, *e, ResolveMode::any, nullptr, fuel, tolerances);
  const PDFStream* stream = asStream(n);
  if (!stream || !bodyInFile(*stream, bytes().size())) {
    throw ObjectError::wrongType("", pdf::Kind::stream, kindOf(n), ref);
  }
  if (const PDFObject* f = get(stream->dict, "F")) {
    if (!resolve(*f, fuel, tolerances).isNull()) {
      throw ObjectError::unreadable(ref, UnreadableReason::of(Case::external));
    }
  }
  if (role == pdf::StreamRole::content) {
    const CacheKey key{state_->token, ref};
    auto hit =
        EngineCaches::shared().content.withLock([&](EngineCaches::ContentCache& cache) { return cache.value(key); });
    if (hit) return (*hit)->size();
  }
  StoredData stored = storedData(ref, *stream, role, fuel, tolerances);
  try {
    return measure(pdf::ByteSpan(stored.data), &stored.filter, &stored.decodeParms, role, parts_.limits, fuel,
                   tolerances);
  } catch (const DecodeFailure& failure) {
    if (failure.isLimit) throw ObjectError::unreadable(ref, UnreadableReason::limit(failure.limit));
    throw ObjectError::unreadable(ref, UnreadableReason::filter(failure.failure));
  }
}

// ---- object streams and parameters ---------------------------------------------------------------

std::optional<PDFObject> SourceReader::followParameter(ObjRef first, ObjRef owner, bool refuseAllCompressed,
                                                       bool ownerIsObjectStream, const Visiting* visiting,
                                                       ToleranceCounter& counter, ToleranceCounter& side,
                                                       Fuel& fuel) const {
  // Three outcomes must be kept apart: a value when the chain ends in one, null when a link is
  // missing or has a stale generation, and nullopt when the value cannot be determined at this
  // point.
  ObjRef x = first;
  std::uint64_t hops = 0;
  try {
    while (true) {
      fuel.spend(16);
      // A parameter that points back at its owner would need the owner loaded first. The object
      // number alone decides, whatever the generation.
      if (x.num == owner.num) return std::nullopt;
      auto e = x.num == 0 ? std::nullopt : parts_.store.entry(x.num);
      if (!e) {
        counter.record(Tolerance::missingObject);
        return PDFObject::null();
      }
      fuel.probe("reference.generation");
      if (e->referenceGeneration() != x.gen) {
        counter.record(Tolerance::generationMismatch);
        return PDFObject::null();
      }
      // Reading a compressed object means decoding its container. That is refused when the caller
      // is decoding one already, when the owner is an object stream, or when the owner is that
      // very container.
      if (e->isCompressed() && (refuseAllCompressed || ownerIsObjectStream || e->container == owner.num)) {
        return std::nullopt;
      }
      // In length mode an unloaded stream throws Deferred, but one already in the memo or cache is
      // returned, so the next line must still test for it.
      Node n = resolveCore(x, *e, ResolveMode::length, visiting, fuel, counter, side);
      if (asStream(n)) return std::nullopt;
      const PDFObject& value = *asObject(n);
      auto next = value.asRef();
      if (!next) return value;
      // Unlike resolve, too many hops end in nullopt here and not in an error.
      if (++hops > parts_.limits.referenceHops) return std::nullopt;
      x = *next;
    }
  } catch (const Deferred&) {
    // A cycle or an unmeasured stream is not fatal. For Length, measureStream then falls back on
    // its search.
    return std::nullopt;
  } catch (const ObjectError&) {
    return std::nullopt;
  }
}

std::optional<PDFObject> SourceReader::parameterValue(const PDFObject* value, ObjRef owner, bool inObjectStream,
                                                      const Visiting* visiting, ToleranceCounter& counter,
                                                      ToleranceCounter& side, Fuel& fuel) const {
  // An absent key and an unresolvable reference both give nullopt; direct values pass through
  // untouched.
  if (!value) return std::nullopt;
  auto ref = value->asRef();
  if (!ref) return *value;
  return followParameter(*ref, owner, false, inObjectStream, visiting, counter, side, fuel);
}

PDFObject SourceReader::containerParameter(std::string_view key, const PDFDict& dict, ObjRef container,
                                           const Visiting* visiting, ToleranceCounter& decodingCounter,
                                           Fuel& fuel) const {
  // Stricter than parameterValue: an object stream cannot be decoded on a guess, so an
  // undeterminable parameter throws, while an absent one is simply null.
  const PDFObject* value = dict.value(key);
  if (!value) return PDFObject::null();
  auto ref = value->asRef();
  if (!ref) return *value;
  ToleranceCounter parameter;
  // Side counts from following the parameter are dropped; only the counts of the parameter chain
  // itself reach the site rule.
  ToleranceCounter scratchSide;
  auto result = followParameter(*ref, container, true, true, visiting, parameter, scratchSide, fuel);
  applySiteRule(parameter, container, std::string(key), decodingCounter);
  if (!result) throw Unreadable(UnreadableReason::filter(pdf::FilterFailure::badParameters()));
  return *result;
}

// Returns the decoded container from the shared cache, or rethrows a remembered failure, or
// decodes it. While the memo exists, the container's tolerances reach a reporting caller once,
// however many objects are taken from it.
std::shared_ptr<const ObjectStream> SourceReader::objectStream(std::uint32_t number, const Visiting* visiting,
                                                               ToleranceCounter& counter, bool report,
                                                               Fuel& fuel) const {
  auto e = parts_.store.entry(number);
  if (!e) throw Unreadable::of(Case::objectStreamHeader);
  // An object stream may not itself be stored in an object stream, and refusing it here also
  // prevents nested recursion.
  if (e->isCompressed()) throw Unreadable::of(Case::compressedContainer);
  const ObjRef c{number, e->generation};
  // Marking the container as reported and fetching its counts happen under one lock, so two
  // callers cannot both pass them on. Counts must have been stored first, which is why
  // storeCounter precedes this call below.
  auto reportStep = [&] {
    if (!report) return;
    std::optional<ToleranceCounter> toPass =
        state_->memo.withLock([&](std::optional<FileState::Memo>& memo) -> std::optional<ToleranceCounter> {
          if (!memo || memo->reported.count(c)) return std::nullopt;
          auto it = memo->containerCounts.find(c);
          if (it == memo->containerCounts.end()) return std::nullopt;
          memo->reported.insert(c);
          return it->second;
        });
    if (toPass) passOn(*toPass, counter);
  };
  auto storeCounter = [&](const ToleranceCounter& containerCounter) {
    state_->memo.withLock([&](std::optional<FileState::Memo>& memo) {
      // emplace keeps the first counts stored for a container, so a second decode does not replace
      // them.
      if (memo) memo->containerCounts.emplace(c, containerCounter);
    });
  };
  const CacheKey key{state_->token, c};
  auto cached = EngineCaches::shared().objectStreams.withLock(
      [&](EngineCaches::ObjectStreamCache& cache) { return cache.value(key); });
  if (cached) {
    reportStep();
    return *cached;
  }
  auto remembered = state_->memo.withLock([&](std::optional<FileState::Memo>& memo) -> std::optional<UnreadableReason> {
    if (!memo) return std::nullopt;
    auto it = memo->containers.find(c);
    if (it == memo->containers.end()) return std::nullopt;
    return it->second;
  });
  if (remembered) {
    reportStep();
    throw Unreadable(*remembered);
  }
  ToleranceCounter containerCounter;
  ToleranceCounter decodingCounter;
  std::pair<std::shared_ptr<const ObjectStream>, std::int64_t> decoded;
  try {
    decoded = decodeObjectStream(c, *e, visiting, containerCounter, decodingCounter, fuel);
  } catch (const Unreadable& u) {
    // Only Unreadable is remembered. A Deferred for a cycle passes through unrecorded, because the
    // same container may decode well when asked for from elsewhere.
    state_->memo.withLock([&](std::optional<FileState::Memo>& memo) {
      if (memo) memo->containers[c] = u.reason;
    });
    // On failure the decoding counts are left out and only those from loading the container are
    // kept; on success both are merged.
    storeCounter(containerCounter);
    reportStep();
    throw;
  }
  passOn(decodingCounter, containerCounter);
  storeCounter(containerCounter);
  reportStep();
  EngineCaches::shared().objectStreams.withLock(
      [&](EngineCaches::ObjectStreamCache& cache) { cache.insert(decoded.first, decoded.second, key); });
  return decoded.first;
}

// Loads the container, decrypts and decodes its body and builds the object table. Load errors are
// turned into Unreadable so that objectStream can remember them, except a cycle, which stays a
// Deferred.
std::pair<std::shared_ptr<const ObjectStream>, std::int64_t> SourceReader::decodeObjectStream(
    ObjRef c, const XrefEntry& entry, const Visiting* visiting, ToleranceCounter& containerCounter,
    ToleranceCounter& decodingCounter, Fuel& fuel) const {
  Node node;
  try {
    node = resolveCore(c, entry, ResolveMode::objectStream, visiting, fuel, containerCounter, containerCounter);
  } catch (const ObjectError& error) {
    if (error.kind() == ObjectError::Case::unreadable) throw Unreadable(error.reason());
    throw Unreadable::of(Case::objectStreamHeader);
  } catch (const Deferred& d) {
    if (d.kind == Deferred::Case::inProgress) throw;
    throw Unreadable::of(Case::objectStreamHeader);
  }
  const PDFStream* stream = asStream(node);
  pdf::OffsetRange range;
  // The type is tested again because the memo or cache may return a node loaded in another mode,
  // which never met the check in load.
  if (!stream || !hasType(stream->dict, "ObjStm") || !bodyInFile(*stream, bytes().size(), &range)) {
    throw Unreadable::of(Case::objectStreamHeader);
  }
  // N and First are read straight from the dictionary, with no references followed, and neither
  // may be negative.
  const PDFObject* n = get(stream->dict, "N");
  const PDFObject* first = get(stream->dict, "First");
  auto count = n ? n->asInt() : std::nullopt;
  auto firstOffset = first ? first->asInt() : std::nullopt;
  if (!count || !firstOffset || *count < 0 || *firstOffset < 0) throw Unreadable::of(Case::objectStreamHeader);

  if (const PDFObject* f = get(stream->dict, "F")) {
    ToleranceCounter fCounter;
    ToleranceCounter side;
    auto resolved = parameterValue(f, c, true, visiting, fCounter, side, fuel);
    applySiteRule(fCounter, c, "F", decodingCounter);
    // An F whose value cannot be determined is treated as external too; only a definite null lets
    // decoding continue.
    if (!resolved || !resolved->isNull()) throw Unreadable::of(Case::external);
  }
  fuel.probe("objstm.decode");
  pdf::Bytes data(bytes().begin() + range.lower, bytes().begin() + range.upper);
  PDFObject filter = containerParameter("Filter", stream->dict, c, visiting, decodingCounter, fuel);
  PDFObject parms = containerParameter("DecodeParms", stream->dict, c, visiting, decodingCounter, fuel);
  const auto* source = std::get_if<PDFStream::Source>(&stream->body);
  const auto& handler = parts_.security.handler;
  if (source->needsDecrypt && handler) {
    auto none = hasNoFilterSteps(&filter, &parms);
    // Same early size check as in storedData, with the limit for object streams in place of a
    // role's cap.
    if (none && *none && data.size() > 32 && parts_.limits.objectStreamDecoded < data.size() - 32) {
      throw Unreadable(UnreadableReason::limit(pdf::LimitID::structureStreamDecoded));
    }
    PDFDict dict = withParameters(stream->dict, filter, parms);
    data = handler->stream(pdf::ByteSpan(data), dict, c, fuel, decodingCounter);
  }
  pdf::Bytes decoded;
  try {
    decoded = decode(pdf::ByteSpan(data), &filter, &parms, pdf::StreamRole::objectStream, parts_.limits, fuel,
                     decodingCounter);
  } catch (const DecodeFailure& failure) {
    if (failure.isLimit) throw Unreadable(UnreadableReason::limit(failure.limit));
    throw Unreadable(UnreadableReason::filter(failure.failure));
  }
  // The cost is taken before decoded is moved into the table, since its size could no longer be
  // relied on afterwards.
  const auto cost = static_cast<std::int64_t>(decoded.size()) + 64;
  auto table = std::make_shared<const ObjectStream>(std::move(decoded), *count, *firstOffset, parts_.limits, fuel);
  return {table, cost};
}

// ---- survey, offsets, lifecycle ----------------------------------------------------------------

void SourceReader::noteUnparsedStreams(Fuel& fuel) const {
  // Makes the streamCipher call that load makes, for streams that were not loaded. It has nothing
  // to do without a handler, and is best run before endOpen, since the memo tells which streams
  // are done.
  const auto& handler = parts_.security.handler;
  if (!handler) return;
  fuel.spend(static_cast<std::int64_t>(parts_.store.count()));
  const auto size = static_cast<std::int64_t>(bytes().size());
  for (std::size_t i = 0; i < parts_.store.count(); ++i) {
    const XrefEntry e = parts_.store.entryAt(i);
    const std::uint32_t number = parts_.store.numberAt(i);
    if (!e.isInUse() || e.offset < 0 || e.offset >= size) continue;
    const ObjRef ref{number, e.generation};
    // Only a stored node counts as known. An object remembered as a failure is scanned again here.
    const bool known = state_->memo.withLock([&](std::optional<FileState::Memo>& memo) {
      if (!memo) return false;
      auto it = memo->nodes.find(ref);
      return it != memo->nodes.end() && it->second.node.has_value();
    });
    if (known) continue;
    ToleranceCounter scratch;
    try {
      pdf::Lexer lexer(bytes(), e.offset, size, parts_.limits);
      auto header = IndirectObject::header(lexer, fuel);
      // The offset must lead to an object with the expected number; the generation is not
      // compared.
      if (!header || header->num != number) continue;
      fuel.probe("object.value");
      lexer.skipWhiteSpaceAndComments(fuel);
      const std::int64_t valueStart = lexer.position();
      PDFObject value = lexer.parseObject(fuel, scratch);
      auto next = lexer.nextToken(fuel);
      if (!value.asDict() || !next || !next->isKeyword("stream")) continue;
      if (!IndirectObject::closesCleanly(valueStart, bytes(), parts_.limits, fuel)) continue;
      (void)IndirectObject::dataStart(lexer.position(), bytes(), fuel, scratch);
      const PDFDict& dict = *value.asDict();
      const bool isObjStm = hasType(dict, "ObjStm");
      // Putting the stream itself on the chain makes a parameter that leads back to it stop as a
      // cycle.
      const Visiting self{ref, nullptr};
      ToleranceCounter side;
      auto filter = parameterValue(get(dict, "Filter"), ref, isObjStm, &self, scratch, side, fuel);
      auto parms = parameterValue(get(dict, "DecodeParms"), ref, isObjStm, &self, scratch, side, fuel);
      (void)handler->streamCipher(withParameters(dict, filter, parms));
    } catch (const pdf::PDFFailure&) {
      // This clause stands before the general one so that a PDFFailure ends the whole survey.
      // Other exceptions only skip the current object.
      throw;
    } catch (const std::exception&) {}
  }
}

std::optional<std::int64_t> SourceReader::nextObjectOffset(std::int64_t after, Fuel& fuel) const {
  // The sorted offset list is built on first use and then kept. The lock is released during
  // building, so two threads may both do the work, but the first list stored stays.
  auto offsets = state_->offsets.withLock([](std::optional<std::vector<std::int64_t>>& o) { return o; });
  if (!offsets) {
    fuel.spend(static_cast<std::int64_t>(parts_.store.count()));
    std::vector<std::int64_t> list;
    for (std::size_t i = 0; i < parts_.store.count(); ++i) {
      const XrefEntry e = parts_.store.entryAt(i);
      if (e.isInUse()) list.push_back(e.offset);
    }
    std::sort(list.begin(), list.end());
    // The copy has to be made before list is moved into the shared state, because the search below
    // reads offsets.
    offsets = list;
    state_->offsets.withLock([&](std::optional<std::vector<std::int64_t>>& o) {
      if (!o) o = std::move(list);
    });
  }
  // upper_bound gives a strictly greater offset: among 15, 200, 200 and 900, asking after 200
  // gives 900, and asking after 900 gives nothing.
  auto it = std::upper_bound(offsets->begin(), offsets->end(), after);
  if (it == offsets->end()) return std::nullopt;
  return *it;
}

// Also false for a stream that has not been loaded yet, so load the object before asking.
bool SourceReader::extentWasSearched(ObjRef ref) const {
  return state_->searched.withLock([&](std::unordered_set<ObjRef>& set) { return set.count(ref) != 0; });
}

void SourceReader::endOpen() const {
  // Dropping the memo also forgets failures, unmeasured streams and container counts. The shared
  // caches, the offset list, the searched set and the parameter sites remain.
  state_->memo.withLock([](std::optional<FileState::Memo>& memo) { memo.reset(); });
}

// Finds the metadata stream that must be left undecrypted when the handler says metadata is not
// encrypted. In other cases the values passed in are returned as they are.
SourceReader::Security SourceReader::makeSecurity(std::shared_ptr<const SecurityHandler> handler,
                                                  std::optional<ObjRef> encryptRef, std::optional<ObjRef> plainMetadata,
                                                  const PDFDict& trailer, Fuel& fuel) const {
  Security security{handler, encryptRef, plainMetadata};
  if (!handler || handler->facts().encryptMetadata) return security;
  const PDFObject* root = trailer.value(std::string_view("Root"));
  auto rootRef = root ? root->asRef() : std::nullopt;
  if (!rootRef) return security;
  // The catalog may itself be encrypted or compressed, so a temporary reader with the given
  // handler resolves it. It has its own FileState, which keeps its memo entries out of this
  // reader.
  Parts temp;
  temp.bytes = parts_.bytes;
  temp.base = parts_.base;
  temp.version = parts_.version;
  temp.trailingBytes = parts_.trailingBytes;
  temp.limits = parts_.limits;
  temp.store = parts_.store;
  temp.trailer = trailer;
  temp.security = Security{handler, encryptRef, plainMetadata};
  SourceReader reader(std::move(temp));
  ToleranceCounter scratch;
  fuel.spend(16);
  auto e = reader.entry(*rootRef, fuel, scratch);
  if (!e) return security;
  try {
    Node n = reader.resolveEntry(*rootRef, *e, ResolveMode::any, nullptr, fuel, scratch);
    if (const PDFObject* object = asObject(n)) {
      if (const PDFDict* catalog = object->asDict()) {
        const PDFObject* metadata = catalog->value(std::string_view("Metadata"));
        // Metadata must be a reference, as streams are identified by reference when load compares
        // against plainMetadata.
        if (auto ref = metadata ? metadata->asRef() : std::nullopt) security.plainMetadata = *ref;
      }
    }
  } catch (const ObjectError&) {}
  // If the catalog cannot be read or has no Metadata reference, the plainMetadata given by the
  // caller stands.
  return security;
}

}  // namespace calverin::pdfreader
