/*
 * Rebuilds a reader from the bytes alone, by looking for object headers and trailer dictionaries
 * instead of using the file's cross-reference data. Scanner goes through the bytes and collects a
 * table of objects, the trailer candidates and the object streams. rebuild then settles
 * encryption, which must come before object streams are read, adds the objects inside those
 * streams, chooses a trailer that leads to a catalog and makes the final reader. Where definitions
 * or trailers compete, the one later in the file is preferred.
 */
#include "calverin/pdfreader/Source/Repair.h"

#include <algorithm>
#include <limits>

#include "Source/Follow.h"
#include "Support/Markers.h"
#include "calverin/pdfreader/Object/IndirectObject.h"
#include "calverin/pdfreader/Object/ObjectStream.h"
#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "calverin/pdfsyntax/ByteClass.h"
#include "calverin/platform/AsciiText.h"
#include "calverin/pdfsyntax/ByteCursor.h"
#include "calverin/pdfsyntax/Lexer.h"
#include "Source/StartingParts.h"
#include "Support/SyntaxNames.h"

namespace calverin::pdfreader {

namespace {

bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// Ends the rebuild where encryption is present or suspected but no encryption dictionary could be
// read. It does not return, so code after a call can rely on the condition that was tested.
[[noreturn]] void refuseSecurity() { throw pdf::PDFFailure::unsupportedSecurity("?", -1, -1); }

struct Scanner {
  pdf::ByteSpan bytes;
  const pdf::Limits& limits;
  Fuel& fuel;
  Repair::Scan result;
  // A search for endstream that started here failed, so one starting at or after this point would
  // fail too and is skipped. Without it, many unclosed streams would each be searched to the end
  // of the file. The maximum lets the first search run.
  std::int64_t noEndstreamFrom = std::numeric_limits<std::int64_t>::max();
  std::int64_t size() const { return static_cast<std::int64_t>(bytes.size()); }

  std::uint8_t at(std::int64_t p) const { return bytes[static_cast<std::size_t>(p)]; }

  // Reads "num gen obj" at p; on success returns the reference and the position after "obj".
  std::optional<std::pair<ObjRef, std::int64_t>> objectHeader(std::int64_t p) {
    pdf::ByteCursor cursor(bytes, p, size());
    auto digits = [&](std::uint64_t& value) {
      int count = 0;
      value = 0;
      while (auto b = cursor.peek(0)) {
        if (!isDigit(*b)) break;
        cursor.next(fuel);
        ++count;
        // Stops at the maximum instead of wrapping round, which could turn a long run of digits
        // into a small valid number. The bound leaves room for value * 10 + 9.
        if (value > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
          value = std::numeric_limits<std::uint64_t>::max();
        } else {
          value = value * 10 + (*b - '0');
        }
      }
      return count > 0;
    };
    auto spaces = [&] {
      int count = 0;
      while (auto b = cursor.peek(0)) {
        if (!pdf::ByteClass::isWhiteSpace(*b)) break;
        cursor.next(fuel);
        ++count;
      }
      return count > 0;
    };
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    // Each part needs at least one character, so "12 0obj" and "120 obj" are both turned down.
    if (!digits(number) || !spaces() || !digits(generation) || !spaces()) return std::nullopt;
    static constexpr std::uint8_t obj[] = {'o', 'b', 'j'};
    if (!cursor.matches(obj, cursor.position, fuel)) return std::nullopt;
    const std::int64_t after = cursor.position + 3;
    // Turns down longer words such as "1 0 object", while a delimiter may follow directly, as in
    // "1 0 obj<<".
    if (after < size() && pdf::ByteClass::isRegular(at(after))) return std::nullopt;
    // Keeps the casts below from losing bits: 4294967296 is the first object number that is too
    // large.
    if (number >= (std::uint64_t{1} << 32) || generation >= 65536) return std::nullopt;
    return std::make_pair(ObjRef{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)}, after);
  }

  // After a found "endstream": whether what follows looks like the end of an object.
  bool endLooksGood(std::int64_t afterEndstream, std::int64_t& afterEndobj) {
    // The word endstream can also occur inside stream data, so it counts only when endobj follows
    // and then the end of the bytes, a comment, a cross-reference keyword or another object
    // header. afterEndobj has a meaning only when the result is true.
    try {
      pdf::Lexer lexer(bytes, afterEndstream, size(), limits);
      auto token = lexer.nextToken(fuel);
      if (!token || !token->isKeyword("endobj")) return false;
      afterEndobj = lexer.position();
      pdf::ByteCursor cursor(bytes, afterEndobj, size());
      while (auto b = cursor.peek(0)) {
        if (!pdf::ByteClass::isWhiteSpace(*b)) break;
        cursor.next(fuel);
      }
      if (cursor.atEnd() || cursor.peek(0) == std::uint8_t{'%'}) return true;
      lexer.setPosition(cursor.position);
      auto next = lexer.nextToken(fuel);
      if (!next) return true;
      if (next->isKeyword("xref") || next->isKeyword("trailer") || next->isKeyword("startxref")) return true;
      if (!next->asInteger()) return false;
      auto gen = lexer.nextToken(fuel);
      auto obj = lexer.nextToken(fuel);
      return gen && gen->asInteger() && obj && obj->isKeyword("obj");
    } catch (const pdf::LexError&) {
      return false;
    }
  }

  // Reads the body after "obj"; returns where the scan goes on.
  std::int64_t objectBody(ObjRef ref, std::int64_t headerAt, std::int64_t afterObj) {
    ToleranceCounter scratch;
    pdf::Lexer lexer(bytes, afterObj, size(), limits);
    PDFObject value;
    try {
      value = lexer.parseObject(fuel, scratch);
    } catch (const pdf::LexError&) {
      // The scan goes on right after "obj", so that headers inside or behind a damaged body are
      // still found.
      return afterObj;
    }
    const std::int64_t afterValue = lexer.position();
    const PDFDict* dict = value.asDict();
    // A cross-reference stream keeps the trailer keys in its own dictionary, which makes it a
    // trailer candidate.
    if (dict && hasType(*dict, "XRef")) result.candidates.push_back(*dict);
    std::optional<pdf::LexToken> token;
    try {
      token = lexer.nextToken(fuel);
    } catch (const pdf::LexError&) {
      return afterValue;
    }
    if (token && token->isKeyword("endobj")) return lexer.position();
    // Going on behind the value means that a missing endobj does not hide the next object.
    if (!(token && token->isKeyword("stream") && dict)) return afterValue;
    if (hasType(*dict, "ObjStm")) {
      const PDFObject* n = dict->value(std::string_view("N"));
      std::optional<std::int64_t> count;
      // An N that is missing, negative or not a direct integer leaves count empty, and rebuild
      // passes over such a container.
      if (auto v = n ? n->asInt() : std::nullopt; v && *v >= 0) count = *v;
      result.containers.push_back(Repair::Container{ref, headerAt, count});
    }
    const std::int64_t dataStart = IndirectObject::dataStart(lexer.position(), bytes, fuel, scratch);
    // When the extent can be told from the dictionary, the scan jumps over the data, so text in it
    // that looks like an object header is not picked up.
    if (auto extent = IndirectObject::directExtent(*dict, dataStart, bytes, fuel)) {
      pdf::Lexer after(bytes, extent->end, size(), limits);
      try {
        auto next = after.nextToken(fuel);
        if (next && next->isKeyword("endobj")) return after.position();
      } catch (const pdf::LexError&) {}
      return extent->end;
    }
    if (dataStart >= noEndstreamFrom) return afterValue;
    pdf::ByteCursor cursor(bytes, 0, size());
    for (std::int64_t p = dataStart; p < size(); ++p) {
      if (!cursor.matches(Markers::endstream, p, fuel)) continue;
      std::int64_t afterEndobj = 0;
      // 9 is the length of "endstream".
      if (endLooksGood(p + 9, afterEndobj)) return afterEndobj;
    }
    // No acceptable end exists from dataStart on. The scan resumes behind the dictionary, so the
    // stream data is then searched for headers like any other bytes.
    noEndstreamFrom = dataStart;
    return afterValue;
  }

  void run(std::int64_t start) {
    std::int64_t p = start;
    pdf::ByteCursor cursor(bytes, start, size());
    while (p >= 0 && p < size()) {
      cursor.position = p;
      const std::uint8_t b = *cursor.next(fuel);
      // Headers and trailers count only at the start or after white space. In "4294967297 0 obj",
      // which is too large, this keeps the tail "294967297 0 obj" from being taken as a header.
      const bool eligible = p == start || pdf::ByteClass::isWhiteSpace(at(p - 1));
      if (eligible && isDigit(b)) {
        if (auto header = objectHeader(p)) {
          fuel.probe("repair.insert");
          const std::uint32_t number = header->first.num;
          // Replacing a known number takes no more room, so only a new number is checked against
          // the limits.
          if (!result.table.entries.count(number)) result.table.reserve(1);
          // A later header overwrites an earlier one, which fits incremental updates, where new
          // versions are appended to the file.
          result.table.entries[number] = Repair::Table::Found{p, XrefEntry::inUse(p, header->first.gen)};
          const std::int64_t next = objectBody(header->first, p, header->second);
          // Moves at least one byte forward whatever objectBody returns, so the loop ends.
          p = std::max(next, p + 1);
          continue;
        }
      } else if (eligible && b == 't') {
        static constexpr std::uint8_t trailer[] = {'t', 'r', 'a', 'i', 'l', 'e', 'r'};
        if (cursor.matches(trailer, p, fuel) && (p + 7 >= size() || !pdf::ByteClass::isRegular(at(p + 7)))) {
          ToleranceCounter scratch;
          pdf::Lexer lexer(bytes, p + 7, size(), limits);
          try {
            PDFObject value = lexer.parseObject(fuel, scratch);
            if (const PDFDict* dict = value.asDict()) {
              result.candidates.push_back(*dict);
              p = lexer.position();
              continue;
            }
          } catch (const pdf::LexError&) {}
          // No dictionary follows, so only the keyword is skipped and objects after it are still
          // found.
          p += 7;
          continue;
        }
      }
      ++p;
    }
  }
};

// Resolves a reference to a dictionary that is not a stream, or nothing.
std::optional<PDFDict> resolveDict(const SourceReader& reader, ObjRef ref, Fuel& fuel, ToleranceCounter& scratch) {
  // Missing, mismatched and unreadable objects all give nothing, so the catalog search can move on
  // to its next choice.
  fuel.spend(16);
  auto e = ref.num == 0 ? std::nullopt : reader.store().entry(ref.num);
  if (!e) return std::nullopt;
  fuel.probe("reference.generation");
  if (e->referenceGeneration() != ref.gen) return std::nullopt;
  try {
    pdf::Node node = reader.resolveEntry(ref, *e, ResolveMode::any, nullptr, fuel, scratch);
    if (const auto* object = std::get_if<PDFObject>(&node)) {
      if (const PDFDict* dict = object->asDict()) return *dict;
    }
  } catch (const ObjectError&) {
  } catch (const Deferred&) {}
  return std::nullopt;
}

}  // namespace

// Only checks that n more entries fit, so it must run before the insertion. With both limits at
// 100, reserve(1) passes at 99 entries and throws at 100.
void Repair::Table::reserve(std::size_t n) const {
  const std::uint64_t count = entries.size() + n;
  if (count > limits.objectsPerSource) throw pdf::PDFFailure::limit(pdf::LimitID::objectsPerSource, count);
  if (count > limits.xrefEntries) throw pdf::PDFFailure::limit(pdf::LimitID::xrefEntries, count);
}

XrefStore Repair::Table::store() const {
  XrefMap map;
  for (const auto& [number, found] : entries) map.emplace(number, found.entry);
  return XrefStore(map);
}

Repair::Scan Repair::scan(pdf::ByteSpan bytes, std::int64_t start, const pdf::Limits& limits, Fuel& fuel) {
  Scanner scanner{bytes, limits, fuel, {}};
  // Must be set before run, because reserve compares against the table's own copy.
  scanner.result.table.limits = limits;
  scanner.run(start);
  return std::move(scanner.result);
}

// Searches the raw bytes for the name Encrypt with a value other than null. It does not parse
// objects, so a match inside a string or stream data counts too.
bool Repair::mentionsEncrypt(pdf::ByteSpan bytes, Fuel& fuel) {
  static constexpr std::string_view encrypt = "Encrypt";
  const auto size = static_cast<std::int64_t>(bytes.size());
  pdf::ByteCursor cursor(bytes, 0, size);
  auto hex = [](std::uint8_t c) { return platform::text::hexDigitValue(c); };
  while (auto b = cursor.next(fuel)) {
    if (*b != '/') continue;
    std::string name;
    while (auto c = cursor.peek(0)) {
      if (!pdf::ByteClass::isRegular(*c)) break;
      cursor.next(fuel);
      // A name may spell characters as # and two hex digits: in /#45ncrypt the digits give 4 * 16
      // + 5 = 69, the letter E, so it matches. Any other # is kept as it stands.
      if (*c == '#' && cursor.peek(0) && cursor.peek(1) && hex(*cursor.peek(0)) >= 0 && hex(*cursor.peek(1)) >= 0) {
        const int value = hex(*cursor.next(fuel)) * 16;
        name.push_back(static_cast<char>(value + hex(*cursor.next(fuel))));
      } else {
        name.push_back(static_cast<char>(*c));
      }
      // One character too many settles it: /EncryptMetadata is given up at "EncryptM".
      if (name.size() > encrypt.size()) break;
    }
    if (name != encrypt) continue;
    while (auto c = cursor.peek(0)) {
      if (!pdf::ByteClass::isWhiteSpace(*c)) break;
      cursor.next(fuel);
    }
    static constexpr std::uint8_t null[] = {'n', 'u', 'l', 'l'};
    const std::int64_t at = cursor.position;
    // A null value means no encryption, but only if the word ends there, so "nullable" is not
    // taken for null.
    if (cursor.matches(null, at, fuel) &&
        (at + 4 >= size || !pdf::ByteClass::isRegular(bytes[static_cast<std::size_t>(at + 4)]))) {
      continue;
    }
    return true;
  }
  return false;
}

std::shared_ptr<SourceReader> Repair::rebuild(const Input& input, Fuel& fuel, ToleranceCounter& tolerances) {
  const pdf::ByteSpan bytes(*input.bytes);
  Scan found = scan(bytes, input.headerOffset, input.limits, fuel);

  // Encryption: an encrypted file is never read as if it were plain.
  std::shared_ptr<SecurityHandler> handler;
  std::optional<ObjRef> encryptRef;
  const PDFDict* encryptCandidate = nullptr;
  // The latest candidate with an Encrypt value supplies the ID as well. It may differ from the
  // trailer chosen for the catalog. The pointer stays valid because candidates is not changed
  // after the scan.
  for (auto it = found.candidates.rbegin(); it != found.candidates.rend(); ++it) {
    const PDFObject* e = it->value(std::string_view("Encrypt"));
    if (e && !e->isNull()) {
      encryptCandidate = &*it;
      break;
    }
  }
  if (encryptCandidate) {
    // This reader has no security, as the handler can be made only from the dictionary that it
    // reads.
    SourceReader temp(support::startingParts(input, found.table.store()));
    try {
      PDFObject encrypt =
          support::resolveEncryptTree(temp, *encryptCandidate->value(std::string_view("Encrypt")), fuel, tolerances);
      const PDFDict* dict = encrypt.asDict();
      if (!dict) refuseSecurity();
      std::optional<pdf::Bytes> id0;
      PDFObject ids = temp.optionalValue(encryptCandidate->value(std::string_view("ID")), fuel, tolerances);
      if (const auto* list = ids.asArray(); list && !list->empty()) {
        PDFObject id = temp.optionalValue(&list->front(), fuel, tolerances);
        if (const auto* s = id.asString()) id0 = s->bytes;
      }
      handler = SecurityHandler::make(*dict, id0, input.passwords, fuel, tolerances);
      encryptRef = encryptCandidate->value(std::string_view("Encrypt"))->asRef();
    } catch (const ObjectError&) {
      refuseSecurity();
    }
  } else if (input.sawEncrypt || mentionsEncrypt(bytes, fuel)) {
    // When sawEncrypt is already set, the search through the bytes is not run.
    refuseSecurity();
  }

  // Object streams: their objects join the table unless a later definition wins.
  if (!found.containers.empty()) {
    SourceReader::Parts parts = support::startingParts(input, found.table.store());
    // Only the handler and the reference are set, since makeSecurity needs a trailer and none is
    // chosen yet.
    parts.security.handler = handler;
    parts.security.encryptRef = encryptRef;
    SourceReader temp(std::move(parts));
    std::set<std::uint32_t> containerNumbers;
    for (const auto& c : found.containers) containerNumbers.insert(c.ref.num);
    const std::uint64_t room = std::min(input.limits.objectsPerSource, input.limits.xrefEntries);
    for (const auto& c : found.containers) {
      auto it = found.table.entries.find(c.ref.num);
      // An older version of the container, whose number was found again at a later offset, must
      // not bring its objects back.
      if (it == found.table.entries.end() || it->second.position != c.offset || !c.n) continue;
      fuel.probe("repair.objstm");
      // Counts all N objects as new. With room for 1000 and 995 entries present, N = 5 is read and
      // N = 6 is passed over.
      if (room < static_cast<std::uint64_t>(*c.n) + found.table.entries.size()) continue;
      std::shared_ptr<const ObjectStream> os;
      try {
        ToleranceCounter scratch;
        os = temp.objectStream(c.ref.num, nullptr, scratch, true, fuel);
      } catch (const Unreadable&) {
        continue;
      } catch (const Deferred&) {
        continue;
      }
      const auto& slots = os->objects();
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (i > 0xFFFFFFFFull) break;
        const std::uint32_t number = slots[i].num;
        // A compressed entry in place of a container would cut off the objects stored in that
        // container.
        if (containerNumbers.count(number)) continue;
        auto existing = found.table.entries.find(number);
        // Objects in a container take its offset as their position. A container at 500 replaces an
        // object found at 300 but not one at 800. Equality means that this container already
        // supplied the number, so its first slot wins.
        if (existing != found.table.entries.end() && existing->second.position >= c.offset) continue;
        fuel.probe("repair.insert");
        if (existing == found.table.entries.end()) {
          const std::uint64_t size = found.table.entries.size();
          // The earlier test went by N, while this one holds the limit for the slots that are
          // really added.
          if (size >= input.limits.objectsPerSource) {
            throw pdf::PDFFailure::limit(pdf::LimitID::objectsPerSource, size + 1);
          }
          if (size >= input.limits.xrefEntries) throw pdf::PDFFailure::limit(pdf::LimitID::xrefEntries, size + 1);
        }
        found.table.entries[number] =
            Table::Found{c.offset, XrefEntry::compressed(c.ref.num, static_cast<std::uint32_t>(i))};
      }
    }
  }

  const XrefStore store = found.table.store();
  SourceReader::Parts parts = support::startingParts(input, store);
  parts.security.handler = handler;
  parts.security.encryptRef = encryptRef;
  SourceReader reader(std::move(parts));

  // Catalog choice.
  ToleranceCounter scratch;
  std::optional<PDFDict> trailer;
  // Takes the latest candidate whose Root leads to a readable dictionary with a Pages entry. The
  // Type of that dictionary is not looked at.
  for (auto it = found.candidates.rbegin(); it != found.candidates.rend() && !trailer; ++it) {
    const PDFObject* root = it->value(std::string_view("Root"));
    auto rootRef = root ? root->asRef() : std::nullopt;
    if (!rootRef) continue;
    auto catalog = resolveDict(reader, *rootRef, fuel, scratch);
    if (!catalog) continue;
    const PDFObject* pages = catalog->value(std::string_view("Pages"));
    if (pages && !pages->isNull()) trailer = *it;
  }
  if (!trailer) {
    // No candidate was usable, so the objects themselves are searched for a dictionary of type
    // Catalog, and fuel is charged for the whole table up front.
    fuel.spend(static_cast<std::int64_t>(found.table.entries.size()));
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, ObjRef>> order;
    for (const auto& [number, f] : found.table.entries) {
      const std::int64_t index = f.entry.isCompressed() ? f.entry.index : 0;
      order.push_back({{f.position, index}, ObjRef{number, f.entry.referenceGeneration()}});
    }
    // Descending order tries the latest object first. Objects of one container share a position,
    // so the index decides: (500, 2) comes before (500, 0), and both before (300, 0).
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& item : order) {
      auto dict = resolveDict(reader, item.second, fuel, scratch);
      if (dict && hasType(*dict, "Catalog")) {
        trailer = PDFDict({{pdf::PDFName("Root"), PDFObject::ref(item.second)}});
        break;
      }
    }
  }
  if (!trailer) throw pdf::PDFFailure::damaged(pdf::Damage::noCatalog);
  // Fills gaps only: a value that the chosen trailer already has stays, otherwise the latest
  // candidate with one supplies it.
  for (const char* key : {"Info", "ID"}) {
    const PDFObject* mine = trailer->value(std::string_view(key));
    if (mine && !mine->isNull()) continue;
    for (auto it = found.candidates.rbegin(); it != found.candidates.rend(); ++it) {
      const PDFObject* theirs = it->value(std::string_view(key));
      if (theirs && !theirs->isNull()) {
        trailer->setValue(*theirs, pdf::PDFName(key));
        break;
      }
    }
  }
  // A handler exists only if encryptCandidate was found, so the pointer is valid here. The ID is
  // replaced too, because the standard security handler can use it in deriving the key, and it has
  // to match this Encrypt entry.
  if (handler) {
    trailer->setValue(*encryptCandidate->value(std::string_view("Encrypt")), pdf::PDFName("Encrypt"));
    const PDFObject* id = encryptCandidate->value(std::string_view("ID"));
    if (id && !id->isNull()) trailer->setValue(*id, pdf::PDFName("ID"));
  }

  SourceReader::Security security;
  // Runs after the last change to the trailer, which it takes as input. The final reader is then
  // built on the same store as the one used for the catalog search.
  if (handler) security = reader.makeSecurity(handler, encryptRef, std::nullopt, *trailer, fuel);
  SourceReader::Parts finalParts = support::startingParts(input, store);
  finalParts.trailer = *trailer;
  finalParts.repairs = input.reasons;
  finalParts.security = security;
  return std::make_shared<SourceReader>(std::move(finalParts));
}

}  // namespace calverin::pdfreader
