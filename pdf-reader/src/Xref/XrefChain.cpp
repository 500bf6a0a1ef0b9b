/*
 * Follows cross-reference sections from the startxref offset back through Prev and folds them into
 * one map in which the first entry met for an object number wins. Walk counts sections against
 * their limit and reads the one at a given position; the chain reader merges it, then fills gaps
 * in the newest trailer from older ones and finds where each revision ends. Damage leaves as a
 * ChainFailure that also tells whether Encrypt was seen, while exceeded limits mostly leave as
 * PDFFailure.
 */
#include "calverin/pdfreader/Xref/XrefChain.h"

#include <algorithm>
#include <limits>
#include <set>

#include "Support/Markers.h"
#include "calverin/pdfreader/Object/HeaderReader.h"
#include "calverin/pdfreader/Object/IndirectObject.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfreader/Xref/XrefSection.h"
#include "calverin/pdfsyntax/ByteCursor.h"
#include "calverin/pdfsyntax/Checked.h"
#include "calverin/pdfsyntax/Lexer.h"
#include "calverin/pdfsyntax/PDFFailure.h"

namespace calverin::pdfreader {

std::string RepairReason::description() const {
  switch (kind) {
    case Case::sectionUnreadable:
      return "sectionUnreadable(offset: " + std::to_string(value) + ")";
    case Case::badEntriesReachable:
      return "badEntriesReachable(count: " + std::to_string(value) + ")";
    case Case::noStartxref:
      return "noStartxref";
    case Case::startxrefInvalid:
      return "startxrefInvalid";
    case Case::trailerUnusable:
      return "trailerUnusable";
  }
  return "?";
}

namespace {

// A sum that overflows becomes the largest int64, which readAt refuses as past the end, so callers
// need no overflow check of their own.
std::int64_t position(std::int64_t offset, std::int64_t base) {
  auto sum = pdf::Checked::add(offset, base);
  return sum ? *sum : std::numeric_limits<std::int64_t>::max();
}

// An explicit null counts as no Encrypt at all.
bool hasEncrypt(const pdf::PDFDict& dict) {
  const pdf::PDFObject* e = dict.value(std::string_view("Encrypt"));
  return e && !e->isNull();
}

struct Walk {
  pdf::ByteSpan bytes;
  std::int64_t base;
  const pdf::Limits& limits;
  pdf::Fuel& fuel;
  pdf::ToleranceCounter& tolerances;
  std::uint64_t sections = 0;
  bool sawEncrypt = false;

  // Must run before each readAt, so that a section over the limit is never parsed. With a limit of
  // 2, the third call throws and reports 3. The stream part of a hybrid section counts as a
  // section too.
  void countSection() {
    fuel.probe("xref.section");
    ++sections;
    if (sections > limits.xrefSections) throw pdf::PDFFailure::limit(pdf::LimitID::xrefSections, sections);
  }

  // Reads a section at a position; `streamOnly` refuses a classic table (an XRefStm target).
  XrefSection readAt(std::int64_t at, bool streamOnly) {
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (at < 0 || at >= size) throw SectionError(SectionError::Case::notASection);
    pdf::Lexer lexer(bytes, at, size, limits);
    try {
      std::optional<pdf::LexToken> first;
      try {
        first = lexer.nextToken(fuel);
      } catch (const pdf::LexError&) {
        // Nothing here looks like a section. The chain reader tells this apart from a section that
        // starts well and then breaks, which is unreadable.
        throw SectionError(SectionError::Case::notASection);
      }
      if (first && first->isKeyword("xref")) {
        if (streamOnly) throw SectionError(SectionError::Case::unreadable);
        return XrefSection::readTable(lexer, bytes, base, limits, fuel, tolerances);
      }
      // The test for "xref" has consumed a token, so go back to let the object header be read from
      // its first number.
      lexer.setPosition(at);
      std::optional<pdf::ObjRef> header;
      try {
        header = IndirectObject::header(lexer, fuel);
      } catch (const pdf::LexError&) {
        throw SectionError(SectionError::Case::notASection);
      }
      if (!header) throw SectionError(SectionError::Case::notASection);
      return XrefSection::readStream(lexer, bytes, base, limits, fuel, tolerances);
    } catch (const pdf::LexError& error) {
      // Only syntax errors count as damage to the section. Other kinds are limits and leave as
      // PDFFailure, which passes the SectionError handlers of the chain reader.
      if (error.kind() == pdf::LexError::Case::syntax) throw SectionError(SectionError::Case::unreadable);
      throw *error.limitFailure(limits);
    }
  }
};

}  // namespace

XrefChainResult XrefChain::read(pdf::ByteSpan bytes, std::int64_t startxref, std::int64_t offsetShift,
                                const pdf::Limits& limits, pdf::Fuel& fuel, pdf::ToleranceCounter& tolerances) {
  Walk walk{bytes, offsetShift, limits, fuel, tolerances};
  std::set<std::int64_t> offsetsRead;
  XrefMap chain;
  std::uint64_t nonFree = 0;
  std::vector<pdf::PDFDict> trailers;
  struct Found {
    std::int64_t offset;
    Revision::Kind kind;
    std::int64_t end;
  };
  std::vector<Found> found;
  bool hybrid = false;

  // Reads sawEncrypt at the moment of failure, so a section read earlier in the walk still makes
  // the failure report encryption.
  auto fail = [&](RepairReason reason) {
    ChainFailure failure(reason, walk.sawEncrypt);
    return failure;
  };

  std::int64_t at = position(startxref, offsetShift);
  // Positions are marked with the shift already added, and before reading, so a later Prev or
  // XRefStm that leads back here is recognised.
  offsetsRead.insert(at);
  while (true) {
    walk.countSection();
    XrefSection section;
    try {
      section = walk.readAt(at, false);
    } catch (const SectionError& error) {
      // Only the first section can put the blame on startxref; later positions come from a Prev.
      if (found.empty() && error.kind == SectionError::Case::notASection) throw fail(RepairReason::startxrefInvalid());
      throw fail(RepairReason::sectionUnreadable(at));
    }
    trailers.push_back(section.trailer);
    if (hasEncrypt(section.trailer)) walk.sawEncrypt = true;

    Revision::Kind kind = Revision::Kind::stream;
    XrefMap map = std::move(section.entries);
    if (section.kind == XrefSection::Kind::classic) {
      kind = Revision::Kind::classic;
      const pdf::PDFObject* xrefStm = section.trailer.value(std::string_view("XRefStm"));
      if (auto offset = xrefStm ? xrefStm->asInt() : std::nullopt) {
        const std::int64_t streamAt = position(*offset, offsetShift);
        // A stream section already read is not merged again; the classic entries are used alone
        // and the walk goes on.
        if (offsetsRead.count(streamAt)) {
          tolerances.record(Tolerance::prevLoop);
        } else {
          offsetsRead.insert(streamAt);
          walk.countSection();
          XrefSection stream;
          try {
            stream = walk.readAt(streamAt, true);
          } catch (const SectionError&) {
            throw fail(RepairReason::sectionUnreadable(streamAt));
          }
          if (hasEncrypt(stream.trailer)) walk.sawEncrypt = true;
          const std::uint64_t combined = map.size() + stream.entries.size();
          // The sum is tested before merging, so a number listed in both parts counts twice: under
          // a limit of 10, 6 + 5 entries fail even if they overlap.
          if (combined != 0 && combined > limits.xrefEntries) throw fail(RepairReason::sectionUnreadable(at));
          // The stream's entries are the ground and the classic ones are laid over them. If both
          // list object 8 as in use, the classic entry wins; if the classic part lists 7 as free,
          // the stream's entry for 7 stays.
          XrefMap merged = std::move(stream.entries);
          for (auto& [number, entry] : map) {
            if (!entry && merged.count(number)) continue;  // a free classic entry does not hide the stream's
            merged[number] = entry;
          }
          map = std::move(merged);
          trailers.push_back(stream.trailer);
          tolerances.record(Tolerance::hybrid);
          hybrid = true;
          kind = Revision::Kind::hybrid;
        }
      }
    }

    fuel.probe("xref.merge");
    fuel.spend(static_cast<std::int64_t>(map.size()));
    for (const auto& [number, entry] : map) {
      // The walk runs from newest to oldest, so a number already present keeps its entry. That
      // holds for a free entry too: an object freed in a newer revision stays hidden although an
      // older one lists it as in use.
      if (chain.count(number)) continue;
      chain.emplace(number, entry);
      if (chain.size() > limits.xrefEntries) throw pdf::PDFFailure::limit(pdf::LimitID::xrefEntries, chain.size());
      // Counts only entries that made it into the chain; damaged ones count as well, since they
      // are not empty.
      if (entry && ++nonFree > limits.objectsPerSource) {
        throw pdf::PDFFailure::limit(pdf::LimitID::objectsPerSource, nonFree);
      }
    }
    found.push_back(Found{at, kind, section.end});

    const pdf::PDFObject* prev = section.trailer.value(std::string_view("Prev"));
    if (!prev || prev->isNull()) break;
    auto prevOffset = prev->asInt();
    if (!prevOffset) {
      // Older revisions are named but cannot be followed: never drop them silently.
      ChainFailure failure = fail(RepairReason::sectionUnreadable(at));
      failure.prevInvalid = true;
      throw failure;
    }
    const std::int64_t next = position(*prevOffset, offsetShift);
    // A loop ends the walk normally with what was gathered: sections at 900, 500 and then 900
    // again give two sections and a recorded tolerance.
    if (offsetsRead.count(next)) {
      tolerances.record(Tolerance::prevLoop);
      break;
    }
    offsetsRead.insert(next);
    at = next;
  }

  XrefChainResult result;
  // The loop pushes a trailer before it can break, so front() exists and is the newest. Older
  // trailers follow in walk order and supply a key only while it is missing or null.
  result.trailer = trailers.front();
  for (std::size_t i = 1; i < trailers.size(); ++i) {
    for (const char* key : {"Root", "Info", "ID", "Encrypt"}) {
      const pdf::PDFObject* mine = result.trailer.value(std::string_view(key));
      const pdf::PDFObject* theirs = trailers[i].value(std::string_view(key));
      if ((!mine || mine->isNull()) && theirs && !theirs->isNull()) result.trailer.setValue(*theirs, pdf::PDFName(key));
    }
  }
  // Size should be one more than the highest object number, so a highest number of 11 expects 12.
  // A mismatch is only recorded.
  const std::int64_t expectedSize = chain.empty() ? 0 : static_cast<std::int64_t>(chain.rbegin()->first) + 1;
  const pdf::PDFObject* size = result.trailer.value(std::string_view("Size"));
  if (!size || size->asInt() != std::optional<std::int64_t>(expectedSize)) tolerances.record(Tolerance::sizeMismatch);

  // Prev may point forwards or backwards, so the sections are put in file order here; the search
  // below needs the next section's offset as its boundary.
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.offset < b.offset; });
  pdf::ByteCursor cursor(bytes, 0, static_cast<std::int64_t>(bytes.size()));
  for (std::size_t i = 0; i < found.size(); ++i) {
    Revision revision{found[i].offset, found[i].kind, std::nullopt, std::nullopt};
    const std::int64_t boundary = i + 1 < found.size() ? found[i + 1].offset : static_cast<std::int64_t>(bytes.size());
    // Searching from the section's end up to the next section's start keeps a later revision's
    // marker from being credited to this one. If no marker lies between them, eofOffset and end
    // stay empty.
    for (std::int64_t p = std::max<std::int64_t>(found[i].end, 0); p < boundary; ++p) {
      if (cursor.matches(Markers::eof, p, fuel)) {
        revision.eofOffset = p;
        // The marker is 5 bytes long, and the line ending after it still belongs to the revision.
        revision.end = HeaderReader::skipEOL(bytes, p + 5);
        break;
      }
    }
    result.revisions.push_back(revision);
  }
  // Unlike the revisions, these offsets include the stream parts of hybrid sections; the set
  // yields them in ascending order without repeats.
  result.sectionOffsets.assign(offsetsRead.begin(), offsetsRead.end());
  result.store = XrefStore(chain);
  result.hybrid = hybrid;
  return result;
}

}  // namespace calverin::pdfreader
