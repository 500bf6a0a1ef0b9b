/*
 * Parses one cross-reference section, a classic table or a stream, into a map from object number
 * to entry, along with its trailer and end position. An empty entry stands for a free object, and
 * a damaged one for an object whose numbers do not fit. Broken structure ends the section with a
 * SectionError, while a damaged entry does not. For streams, widths and object ranges are checked
 * before decoding, so the exact size of the decoded data is known before the first entry is read.
 */
#include "calverin/pdfreader/Xref/XrefSection.h"

#include <limits>

#include "Support/Decode.h"
#include "calverin/pdfreader/Object/IndirectObject.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfsyntax/ByteClass.h"
#include "calverin/pdfsyntax/Checked.h"
#include "calverin/pdfsyntax/PDFFailure.h"

namespace calverin::pdfreader {

namespace {

// Exclusive upper bound for object numbers, which keeps the later casts to uint32 lossless.
constexpr std::int64_t kObjectNumberSpace = std::int64_t{1} << 32;
constexpr std::int64_t kFreeListHeadGeneration = 65536;

[[noreturn]] void unreadable() { throw SectionError(SectionError::Case::unreadable); }

void skipWhiteSpace(pdf::Lexer& lexer, pdf::Fuel& fuel) {
  while (auto b = lexer.cursor.peek(0)) {
    if (!pdf::ByteClass::isWhiteSpace(*b)) break;
    lexer.cursor.next(fuel);
  }
}

std::int64_t integerToken(pdf::Lexer& lexer, pdf::Fuel& fuel) {
  auto token = lexer.nextToken(fuel);
  if (!token || !token->asInteger()) unreadable();
  return *token->asInteger();
}

// emplace leaves an existing entry alone, so the first one for a number wins within a section and
// the repeat is only recorded.
void store(XrefMap& entries, std::uint32_t number, std::optional<XrefEntry> entry, pdf::ToleranceCounter& tolerances) {
  if (!entries.emplace(number, entry).second) tolerances.record(Tolerance::duplicateXrefEntry);
}

}  // namespace

XrefSection XrefSection::readTable(pdf::Lexer& lexer, pdf::ByteSpan, std::int64_t base, const pdf::Limits& limits,
                                   pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  XrefSection section;
  section.kind = Kind::classic;
  std::uint64_t listed = 0;
  std::uint64_t inUse = 0;
  bool sawSubsection = false;
  while (true) {
    auto token = lexer.nextToken(fuel);
    if (!token) unreadable();
    if (token->isKeyword("trailer")) break;
    if (!token->asInteger()) unreadable();
    const std::int64_t first = *token->asInteger();
    const std::int64_t count = integerToken(lexer, fuel);
    // Subtracting avoids an overflow in first + count. With first 4294967290, a count of 6 passes
    // and ends at number 4294967295; a count of 7 is refused.
    if (first < 0 || count < 0 || first > kObjectNumberSpace - count) unreadable();
    listed += static_cast<std::uint64_t>(count);
    fuel.probe("xref.listed");
    // Tested on the declared count, before any entry is read. Too many entries make the section
    // unreadable here, whereas too many in-use objects throw a PDFFailure below.
    if (listed > limits.xrefEntries) unreadable();
    sawSubsection = true;
    // Moves to the first entry's first character, from which its length is measured.
    skipWhiteSpace(lexer, fuel);
    std::int64_t entryStart = lexer.position();
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t offset = integerToken(lexer, fuel);
      const std::int64_t generation = integerToken(lexer, fuel);
      auto letter = lexer.nextToken(fuel);
      // Many writers head the free list with generation 65536; it is a free entry like any other,
      // and an in-use entry with it cannot be referenced, so it is kept as a damaged entry.
      if (offset < 0 || generation < 0 || generation > kFreeListHeadGeneration || !letter) unreadable();
      const bool used = letter->isKeyword("n");
      if (!used && !letter->isKeyword("f")) unreadable();
      skipWhiteSpace(lexer, fuel);
      // Measured from the start of one entry to the start of the next: 10 digits, a space, 5
      // digits, a space, the letter and a two-byte line ending make 20. A one-byte line ending
      // gives 19, which is recorded and still accepted.
      if (lexer.position() - entryStart != 20) tolerances.record(Tolerance::xrefEntryForm);
      entryStart = lexer.position();
      const auto number = static_cast<std::uint32_t>(first + i);
      std::optional<XrefEntry> entry;
      if (used) {
        fuel.probe("xref.inUse");
        if (++inUse > limits.objectsPerSource) throw pdf::PDFFailure::limit(pdf::LimitID::objectsPerSource, inUse);
        // An offset that overflows once the base is added, or generation 65536 on an in-use entry,
        // damages this entry alone and not the whole table.
        auto absolute = pdf::Checked::add(offset, base);
        entry = absolute && generation <= 0xFFFF ? XrefEntry::inUse(*absolute, static_cast<std::uint16_t>(generation))
                                                 : XrefEntry::damaged();
      }
      store(section.entries, number, entry, tolerances);
    }
  }
  // A table that goes straight to its trailer is refused; a subsection "0 0" is enough to pass.
  if (!sawSubsection) unreadable();
  pdf::PDFObject trailer = lexer.parseObject(fuel, tolerances);
  const pdf::PDFDict* dict = trailer.asDict();
  if (!dict) unreadable();
  section.trailer = *dict;
  section.end = lexer.position();
  return section;
}

XrefSection XrefSection::readStream(pdf::Lexer& lexer, pdf::ByteSpan bytes, std::int64_t base,
                                    const pdf::Limits& limits, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  XrefSection section;
  section.kind = Kind::stream;
  // The lexer must stand just after the object header, where readAt leaves it.
  pdf::PDFObject value = lexer.parseObject(fuel, tolerances);
  const pdf::PDFDict* dictPtr = value.asDict();
  if (!dictPtr) unreadable();
  const pdf::PDFDict dict = *dictPtr;
  const pdf::PDFObject* type = dict.value(std::string_view("Type"));
  if (!type || !type->isName("XRef")) unreadable();
  auto keyword = lexer.nextToken(fuel);
  if (!keyword || !keyword->isKeyword("stream")) unreadable();
  // F places the stream's data in an external file, so the bytes here would not be the table.
  if (const pdf::PDFObject* f = dict.value(std::string_view("F")); f && !f->isNull()) unreadable();

  const std::int64_t start = IndirectObject::dataStart(lexer.position(), bytes, fuel, tolerances);
  auto extent = IndirectObject::directExtent(dict, start, bytes, fuel);
  if (!extent) unreadable();
  lexer.setPosition(extent->end);
  // The section ends with its data unless endobj follows. A missing endobj, or one the lexer
  // cannot read, costs a tolerance and not the section, because the data's extent is already
  // known.
  section.end = extent->end;
  try {
    auto next = lexer.nextToken(fuel);
    if (next && next->isKeyword("endobj")) {
      section.end = lexer.position();
    } else {
      tolerances.record(Tolerance::endobjMissing);
    }
  } catch (const pdf::LexError&) {
    tolerances.record(Tolerance::endobjMissing);
  }

  fuel.probe("xref.widths");
  const pdf::PDFObject* w = dict.value(std::string_view("W"));
  const auto* widths = w ? w->asArray() : nullptr;
  if (!widths || widths->size() != 3) unreadable();
  std::int64_t width[3] = {};
  for (int i = 0; i < 3; ++i) {
    auto n = (*widths)[static_cast<std::size_t>(i)].asInt();
    if (!n || *n < 0) unreadable();
    // The cap also bounds the byte loop that reads each field below.
    if (static_cast<std::uint64_t>(*n) > limits.xrefFieldWidth) {
      throw pdf::PDFFailure::limit(pdf::LimitID::xrefFieldWidth, static_cast<std::uint64_t>(*n));
    }
    width[i] = *n;
  }
  auto entrySize = pdf::Checked::add(width[0], width[1]);
  if (entrySize) entrySize = pdf::Checked::add(*entrySize, width[2]);
  // Entries of zero bytes would let any count match empty data, so at least one byte is required.
  if (!entrySize || *entrySize < 1) unreadable();

  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  const pdf::PDFObject* index = dict.value(std::string_view("Index"));
  // Without Index there is one run, from object 0 up to Size.
  if (!index || index->isNull()) {
    const pdf::PDFObject* size = dict.value(std::string_view("Size"));
    auto n = size ? size->asInt() : std::nullopt;
    if (!n) unreadable();
    pairs.emplace_back(0, *n);
  } else {
    const auto* list = index->asArray();
    // Index holds pairs of first number and count, so an odd length cannot be split.
    if (!list || list->size() % 2 != 0) unreadable();
    for (std::size_t i = 0; i < list->size(); i += 2) {
      auto first = (*list)[i].asInt();
      auto count = (*list)[i + 1].asInt();
      if (!first || !count) unreadable();
      pairs.emplace_back(*first, *count);
    }
  }
  std::uint64_t total = 0;
  for (const auto& [first, count] : pairs) {
    if (first < 0 || count < 0 || first > kObjectNumberSpace - count) unreadable();
    fuel.probe("xref.listed");
    total += static_cast<std::uint64_t>(count);
    if (total > limits.xrefEntries) unreadable();
  }
  // Widths 1, 2 and 1 make 4 bytes per entry; Index [0 3 10 2] lists 5 entries, so 20 bytes are
  // expected.
  auto expected = pdf::Checked::multiply(static_cast<std::int64_t>(total), *entrySize);
  if (!expected) unreadable();

  pdf::Bytes data;
  try {
    data = decode(
        bytes.subspan(static_cast<std::size_t>(extent->extent.lower), static_cast<std::size_t>(extent->extent.count())),
        dict.value(std::string_view("Filter")), dict.value(std::string_view("DecodeParms")), Role::xref, limits, fuel,
        tolerances);
  } catch (const DecodeFailure& failure) {
    if (!failure.isLimit) unreadable();
    std::uint64_t found = failure.found.value_or(0);
    // When the failure names no size, report one more than the cap, the smallest size that exceeds
    // it. The largest uint64 stays as it is, since adding 1 would wrap to 0.
    if (!failure.found) {
      const std::uint64_t cap = roleLimit(Role::xref, limits).first;
      found = cap == std::numeric_limits<std::uint64_t>::max() ? cap : cap + 1;
    }
    throw pdf::PDFFailure::limit(failure.limit, found);
  }
  // The match must be exact: the field reader below indexes the data without a bounds check.
  if (static_cast<std::int64_t>(data.size()) != *expected) unreadable();

  std::size_t at = 0;
  // Reads a big-endian number, so bytes 01 02 give 258, and a width of 0 gives 0 without moving
  // on. A set top byte before a shift would be lost: a 9-byte field starting with 00 still fits,
  // one starting with 01 overflows.
  auto field = [&](std::int64_t bytesWide, bool& overflow) {
    std::uint64_t v = 0;
    overflow = false;
    for (std::int64_t i = 0; i < bytesWide; ++i) {
      fuel.chargeOne();
      if (v >> 56) overflow = true;
      v = (v << 8) | data[at++];
    }
    return v;
  };
  std::uint64_t inUse = 0;
  for (const auto& [first, count] : pairs) {
    for (std::int64_t i = 0; i < count; ++i) {
      bool o1 = false, o2 = false, o3 = false;
      std::uint64_t type = field(width[0], o1);
      const std::uint64_t f2 = field(width[1], o2);
      const std::uint64_t f3 = field(width[2], o3);
      // A type field of width 0 means type 1, an in-use object, and not the 0 that field returned.
      if (width[0] == 0) type = 1;
      const auto number = static_cast<std::uint32_t>(first + i);
      std::optional<XrefEntry> entry;
      // The entry stays empty but is still stored, so in the chain it hides an older entry for the
      // same number. Type 0 matches neither branch and is stored empty without a tolerance.
      if (o1 || type > 2) {
        tolerances.record(Tolerance::xrefTypeUnknown);
      } else if (type == 1 || type == 2) {
        if (type == 1) {
          // The value must fit a signed 64-bit offset before the cast, or it would turn negative.
          const bool fits = !o2 && f2 <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
          auto absolute = fits ? pdf::Checked::add(static_cast<std::int64_t>(f2), base) : std::nullopt;
          entry = (absolute && !o3 && f3 < 65536) ? XrefEntry::inUse(*absolute, static_cast<std::uint16_t>(f3))
                                                  : XrefEntry::damaged();
        } else {
          entry = (!o2 && !o3 && f2 <= 0xFFFFFFFFull && f3 <= 0xFFFFFFFFull)
                      ? XrefEntry::compressed(static_cast<std::uint32_t>(f2), static_cast<std::uint32_t>(f3))
                      : XrefEntry::damaged();
        }
        fuel.probe("xref.inUse");
        // Damaged entries count here too, as they do in a classic table.
        if (++inUse > limits.objectsPerSource) throw pdf::PDFFailure::limit(pdf::LimitID::objectsPerSource, inUse);
      }
      store(section.entries, number, entry, tolerances);
    }
  }
  // A stream section has no separate trailer; its own dictionary supplies Prev, Root and the other
  // keys.
  section.trailer = dict;
  return section;
}

}  // namespace calverin::pdfreader
