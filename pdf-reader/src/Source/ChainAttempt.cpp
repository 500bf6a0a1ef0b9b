/*
 * Tries to open a document from its startxref offset and the cross-reference chain behind it, and
 * ends with either a usable reader or a reason for repair. Security is built first with a
 * temporary reader, then the table entries are checked against the bytes they point to. Entries
 * that fail are tolerated only when a walk from the trailer does not meet them, and the reader
 * then gets a table without them. One fuel and one tolerance counter run through these steps;
 * sawEncrypt is set but never cleared, so it outlasts a failed attempt.
 */
#include "calverin/pdfreader/Source/ChainAttempt.h"

#include <map>
#include <unordered_set>

#include "Source/Follow.h"
#include "calverin/pdfreader/Object/IndirectObject.h"
#include "calverin/pdfreader/Object/ObjectStream.h"
#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/Lexer.h"
#include "Source/StartingParts.h"
#include "Support/SyntaxNames.h"

namespace calverin::pdfreader {

namespace {

// The store is a separate argument because callers pass either the chain's own table or a reduced
// one, while the rest stays the same.
SourceReader::Parts partsFrom(const AttemptInput& input, const XrefChainResult& chain, XrefStore store,
                              SourceReader::Security security) {
  SourceReader::Parts parts = support::startingParts(input, std::move(store));
  parts.trailer = chain.trailer;
  parts.revisions = chain.revisions;
  parts.hybrid = chain.hybrid;
  parts.sectionOffsets = chain.sectionOffsets;
  parts.security = std::move(security);
  return parts;
}

// A null value counts as absent, as PDF treats the two alike. References are not followed here.
bool present(const PDFDict& dict, std::string_view key) {
  const PDFObject* v = dict.value(key);
  return v && !v->isNull();
}

}  // namespace

AttemptOutcome XrefChain::attempt(const AttemptInput& input, Fuel& fuel, ToleranceCounter& tolerances,
                                  bool& sawEncrypt) {
  AttemptOutcome outcome;
  if (!input.startxref) {
    outcome.reason = RepairReason::noStartxref();
    return outcome;
  }
  const pdf::ByteSpan bytes(*input.bytes);
  XrefChainResult chain;
  try {
    chain = XrefChain::read(bytes, *input.startxref, input.base, input.limits, fuel, tolerances);
  } catch (const ChainFailure& failure) {
    // The chain result is lost when read throws, so what it learned about encryption has to travel
    // in the failure.
    if (failure.sawEncrypt) sawEncrypt = true;
    outcome.reason = failure.reason;
    outcome.prevInvalid = failure.prevInvalid;
    return outcome;
  }
  const bool encrypted = present(chain.trailer, "Encrypt");
  if (encrypted) sawEncrypt = true;
  const PDFObject* root = chain.trailer.value(std::string_view("Root"));
  // Root must be an indirect reference; a catalog written directly into the trailer is turned down
  // like a missing one.
  if (!root || !root->asRef()) {
    outcome.reason = RepairReason::trailerUnusable();
    return outcome;
  }

  SourceReader::Security security;
  if (encrypted) {
    // The encryption dictionary may itself be an indirect object, so it is read through a reader
    // that has no security yet.
    SourceReader first(partsFrom(input, chain, chain.store, {}));
    try {
      PDFObject encrypt =
          support::resolveEncryptTree(first, *chain.trailer.value(std::string_view("Encrypt")), fuel, tolerances);
      const PDFDict* encryptDict = encrypt.asDict();
      if (!encryptDict) throw pdf::PDFFailure::unsupportedSecurity("?", -1, -1);
      std::optional<pdf::Bytes> id0;
      PDFObject ids = first.optionalValue(chain.trailer.value(std::string_view("ID")), fuel, tolerances);
      // A missing ID, an empty array or a first element that is not a string leaves id0 without a
      // value and is no failure.
      if (const auto* list = ids.asArray(); list && !list->empty()) {
        PDFObject id = first.optionalValue(&list->front(), fuel, tolerances);
        if (const auto* s = id.asString()) id0 = s->bytes;
      }
      auto handler = SecurityHandler::make(*encryptDict, id0, input.passwords, fuel, tolerances);
      const PDFObject* encryptEntry = chain.trailer.value(std::string_view("Encrypt"));
      security = first.makeSecurity(handler, encryptEntry->asRef(), std::nullopt, chain.trailer, fuel);
    } catch (const ObjectError&) {
      // The trailer leads straight to the encryption data, so an object error there counts as one
      // reachable bad entry.
      outcome.reason = RepairReason::badEntriesReachable(1);
      return outcome;
    }
  }

  auto reader = std::make_shared<SourceReader>(partsFrom(input, chain, chain.store, security));
  const std::set<std::uint32_t> broken = brokenEntries(*reader, fuel, tolerances);
  if (broken.empty()) {
    outcome.reader = std::move(reader);
    return outcome;
  }
  XrefMap reduced;
  for (std::size_t i = 0; i < chain.store.count(); ++i) {
    const std::uint32_t number = chain.store.numberAt(i);
    if (!broken.count(number)) reduced.emplace(number, chain.store.entryAt(i));
  }
  auto pruned = std::make_shared<SourceReader>(partsFrom(input, chain, XrefStore(reduced), security));
  // The walk uses the pruned reader but is handed the broken numbers, so a reference to a dropped
  // entry is counted and not taken for a missing object.
  const std::int64_t reached = countReachable(broken, *pruned, fuel, tolerances);
  if (reached > 0) {
    outcome.reason = RepairReason::badEntriesReachable(reached);
    return outcome;
  }
  tolerances.record(Tolerance::staleEntries, static_cast<std::int64_t>(broken.size()));
  outcome.reader = std::move(pruned);
  return outcome;
}

// Works in two passes, because a compressed entry can be judged only after its container: the
// first pass checks the other entries against the bytes, the second looks the compressed ones up
// in their object streams.
std::set<std::uint32_t> XrefChain::brokenEntries(const SourceReader& reader, Fuel& fuel, ToleranceCounter& tolerances) {
  const XrefStore& store = reader.store();
  std::set<std::uint32_t> broken(store.bad().begin(), store.bad().end());
  const pdf::ByteSpan bytes = reader.bytes();
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::vector<std::pair<std::uint32_t, XrefEntry>> compressed;
  for (std::size_t i = 0; i < store.count(); ++i) {
    fuel.probe("validation.entry");
    const std::uint32_t number = store.numberAt(i);
    const XrefEntry e = store.entryAt(i);
    if (e.isCompressed()) {
      compressed.emplace_back(number, e);
      continue;
    }
    bool good = false;
    // The offset must lead to a header with the entry's own number: entry 12 pointing at "13 0
    // obj" is broken, and so is an offset at or past the end of the data.
    if (e.offset >= 0 && e.offset < size) {
      try {
        pdf::Lexer lexer(bytes, e.offset, size, reader.limits());
        auto num = lexer.nextToken(fuel);
        auto gen = lexer.nextToken(fuel);
        auto obj = lexer.nextToken(fuel);
        if (num && num->asInteger() && gen && gen->asInteger() && obj && obj->isKeyword("obj") &&
            *num->asInteger() >= 0 && *num->asInteger() <= 0xFFFFFFFFLL && *gen->asInteger() >= 0 &&
            *gen->asInteger() <= 0xFFFF && *num->asInteger() == number) {
          good = true;
          // A differing generation is counted but does not make the entry broken.
          if (*gen->asInteger() != e.generation) tolerances.record(Tolerance::generationMismatch);
        }
      } catch (const pdf::LexError&) {}
    }
    if (!good) broken.insert(number);
  }
  // Numbers of containers already read, and below them the containers that could not be read, so
  // that each container is asked for at most once.
  std::map<std::uint32_t, std::vector<std::uint32_t>> lists;
  std::set<std::uint32_t> unloadable;
  for (const auto& [number, e] : compressed) {
    auto container = store.entry(e.container);
    // An object stream cannot lie inside another one, so the container must be an uncompressed
    // entry that passed the first pass.
    if (!container || container->isCompressed() || broken.count(e.container) || unloadable.count(e.container)) {
      broken.insert(number);
      continue;
    }
    auto it = lists.find(e.container);
    if (it == lists.end()) {
      try {
        ToleranceCounter scratch;
        auto os = reader.objectStream(e.container, nullptr, scratch, false, fuel);
        std::vector<std::uint32_t> numbers;
        for (const auto& slot : os->objects()) numbers.push_back(slot.num);
        it = lists.emplace(e.container, std::move(numbers)).first;
      } catch (const Unreadable&) {
        unloadable.insert(e.container);
        broken.insert(number);
        continue;
      } catch (const Deferred&) {
        unloadable.insert(e.container);
        broken.insert(number);
        continue;
      }
    }
    // The slot must hold this very number. In a container listing 5, 8, 9, entry 8 is good with
    // index 1 and broken with index 2 or 3.
    if (e.index >= it->second.size() || it->second[e.index] != number) broken.insert(number);
  }
  return broken;
}

// Walks depth first with its own stack, so deep nesting does not use up the call stack. The result
// counts distinct broken numbers, not the references to them.
std::int64_t XrefChain::countReachable(const std::set<std::uint32_t>& broken, const SourceReader& reader, Fuel& fuel,
                                       ToleranceCounter& tolerances) {
  std::vector<PDFObject> stack;
  for (const char* key : {"Root", "Info", "Encrypt"}) {
    if (const PDFObject* v = reader.trailer().value(std::string_view(key))) stack.push_back(*v);
  }
  std::set<std::uint32_t> reached;
  std::unordered_set<ObjRef> handled;
  while (!stack.empty()) {
    PDFObject value = std::move(stack.back());
    stack.pop_back();
    if (auto ref = value.asRef()) {
      // Must come before the store lookup, which would report these numbers as missing.
      if (broken.count(ref->num)) {
        reached.insert(ref->num);
        continue;
      }
      // Ends the walk on circular structures, such as pages that point back to their parent.
      if (!handled.insert(*ref).second) continue;
      fuel.spend(16);
      auto e = ref->num == 0 ? std::nullopt : reader.store().entry(ref->num);
      if (!e) {
        tolerances.record(Tolerance::missingObject);
        continue;
      }
      fuel.probe("reference.generation");
      if (e->referenceGeneration() != ref->gen) {
        tolerances.record(Tolerance::generationMismatch);
        continue;
      }
      try {
        pdf::Node node = reader.resolveEntry(*ref, *e, ResolveMode::any, nullptr, fuel, tolerances);
        if (const auto* stream = std::get_if<pdf::PDFStream>(&node)) {
          stack.push_back(PDFObject::dict(stream->dict));
        } else {
          stack.push_back(std::get<PDFObject>(node));
        }
      } catch (const ObjectError&) {}
      // An object that cannot be read adds nothing to the stack, and the walk goes on with the
      // rest.
      continue;
    }
    if (const PDFDict* dict = value.asDict()) {
      for (const auto& entry : dict->entries()) stack.push_back(entry.second);
    } else if (const auto* array = value.asArray()) {
      for (const auto& item : *array) stack.push_back(item);
    }
  }
  return static_cast<std::int64_t>(reached.size());
}

}  // namespace calverin::pdfreader
