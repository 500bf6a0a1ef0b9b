/*
 * Checks the reading of cross-reference data at three levels: a single section, the packed store
 * of entries, and the chain of sections linked by Prev. Sections are read from a classic table or
 * a stream into a map from object number to entry, where an empty value means free. The store is
 * built from such a map and answers lookups by number. The chain starts at a given offset, merges
 * the sections it reaches and returns a store, a trailer and the list of revisions. Deviations are
 * added to a counter that the test passes in, so counts accumulate wherever one counter is shared.
 */
#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "calverin/pdfreader/Support/Tolerances.h"
#include "calverin/pdfreader/Xref/XrefChain.h"
#include "calverin/pdfreader/Xref/XrefSection.h"
#include "calverin/pdfreader/Xref/XrefStore.h"

using namespace calverin::pdfreader;
using calverin::pdf::Fuel;
using calverin::pdf::Lexer;
using calverin::pdf::Limits;
using calverin::pdf::PDFFailure;
using calverin::pdf::ToleranceCounter;

namespace {

// The lexer starts at offset 4, just past the keyword, so the text must begin with "xref". The
// base is passed on to be added to in-use offsets.
XrefSection table(const std::string& text, std::int64_t base, ToleranceCounter& t) {
  auto bytes = testpdf::bytes(text);
  Lexer lexer(calverin::pdf::ByteSpan(bytes), 4, static_cast<std::int64_t>(bytes.size()), Limits::standard());
  Fuel fuel(Fuel::unbounded);
  return XrefSection::readTable(lexer, bytes, base, Limits::standard(), fuel, t);
}

}  // namespace

TEST(XrefSectionTests, ClassicTableEntriesAndTolerances) {
  // Each entry is exactly 20 bytes, ending in a space and a newline. Two subsections leave a gap:
  // only objects 0 and 3 are listed.
  const std::string text = "xref\n0 1\n0000000000 65535 f \n3 1\n0000000017 00000 n \ntrailer\n<< /Size 4 >>";
  for (std::int64_t base : {0, 100}) {
    ToleranceCounter t;
    auto s = table(text, base, t);
    EXPECT_FALSE(s.entries.at(0).has_value());
    // With base 100, the written offset 17 becomes 117.
    EXPECT_EQ(s.entries.at(3), XrefEntry::inUse(17 + base, 0));
    EXPECT_TRUE(t.empty());
  }
  ToleranceCounter lf;
  // Without the trailing space each entry is 19 bytes; both are still read, and each adds one to
  // the tolerance.
  table("xref\n0 2\n0000000000 65535 f\n0000000017 00000 n\ntrailer\n<< >>", 0, lf);
  EXPECT_EQ(lf.count(Tolerance::xrefEntryForm), 2);

  ToleranceCounter dup;
  // Object 5 is listed first as free and then in use. Within one section the first entry stands,
  // so it stays free.
  auto twice = table("xref\n5 1\n0000000000 00000 f \n5 1\n0000000017 00000 n \ntrailer\n<< >>", 0, dup);
  EXPECT_FALSE(twice.entries.at(5).has_value());
  EXPECT_EQ(dup.count(Tolerance::duplicateXrefEntry), 1);
}

TEST(XrefSectionTests, UnreadableTables) {
  // In order: no subsection at all, a range whose second object would be 4294967296 and so exceed
  // 32 bits, an unknown entry letter, and a trailer that is an array instead of a dictionary.
  const std::vector<std::string> bad = {
      "xref\ntrailer\n<< >>",
      "xref\n4294967295 2\n0000000000 65535 f \n0000000000 65535 f \ntrailer\n<< >>",
      "xref\n0 1\n0000000000 65535 x \ntrailer\n<< >>",
      "xref\n0 1\n0000000000 65535 f \ntrailer\n[1 2]",
  };
  for (const auto& text : bad) {
    ToleranceCounter t;
    EXPECT_THROW(table(text, 0, t), SectionError) << text;
  }
  ToleranceCounter t;
  // The boundary case: the last object is 4294967295, the largest 32-bit number, and is accepted.
  EXPECT_NO_THROW(table("xref\n4294967294 2\n0000000000 65535 f \n0000000000 65535 f \ntrailer\n<< >>", 0, t));
}

TEST(XrefSectionTests, StreamWidthsAndTypes) {
  // Cuts the last two characters off the dictionary and closes it again after adding Length, so
  // the text passed in must end with ">>".
  auto stream = [](const std::string& dict, const std::string& data) {
    return "1 0 obj\n" + dict.substr(0, dict.size() - 2) + " /Length " + std::to_string(data.size()) + " >>\nstream\n" +
           data + "\nendstream\nendobj\n";
  };
  auto read = [](const std::string& text, ToleranceCounter& t) {
    auto bytes = testpdf::bytes(text);
    // Offset 7 is just past "1 0 obj", where the dictionary begins.
    Lexer lexer(calverin::pdf::ByteSpan(bytes), 7, static_cast<std::int64_t>(bytes.size()), Limits::standard());
    Fuel fuel(Fuel::unbounded);
    return XrefSection::readStream(lexer, bytes, 0, Limits::standard(), fuel, t);
  };
  ToleranceCounter t;
  // W [0 2 1]: every entry is type 1.
  auto s = read(stream("<< /Type /XRef /Size 2 /W [0 2 1] >>", std::string("\x00\x10\x00\x00\x20\x01", 6)), t);
  EXPECT_EQ(s.entries.at(0), XrefEntry::inUse(16, 0));
  EXPECT_EQ(s.entries.at(1), XrefEntry::inUse(32, 1));
  // Type 3 is free with a tolerance; type 2 is compressed.
  auto u = read(stream("<< /Type /XRef /Index [5 2] /W [1 1 1] >>", std::string("\x03\x00\x00\x02\x07\x01", 6)), t);
  EXPECT_FALSE(u.entries.at(5).has_value());
  EXPECT_EQ(u.entries.at(6), XrefEntry::compressed(7, 1));
  EXPECT_EQ(t.count(Tolerance::xrefTypeUnknown), 1);
  // Too wide a field is a limit; a wrong data length or a missing Size is unreadable.
  try {
    // The widths add up to 12 and there are 12 bytes, so the data length is right and the 9-byte
    // field is the reason for the failure.
    read(stream("<< /Type /XRef /Size 1 /W [1 2 9] >>", std::string(12, '\0')), t);
    FAIL();
  } catch (const PDFFailure& f) {
    EXPECT_EQ(f, PDFFailure::limit(calverin::pdf::LimitID::xrefFieldWidth, 9));
  }
  EXPECT_THROW(read(stream("<< /Type /XRef /Size 1 /W [1 2 1] >>", std::string(5, '\0')), t), SectionError);
  EXPECT_THROW(read(stream("<< /Type /XRef /W [1 2 1] >>", std::string(4, '\0')), t), SectionError);
  // Four widths are refused even though 1 + 2 + 1 + 1 matches the 5 bytes; the next case has the
  // right length but no Type.
  EXPECT_THROW(read(stream("<< /Type /XRef /Size 1 /W [1 2 1 1] >>", std::string(5, '\0')), t), SectionError);
  EXPECT_THROW(read(stream("<< /Size 1 /W [1 2 1] >>", std::string(4, '\0')), t), SectionError);
}

TEST(XrefStoreTests, PacksAndFindsEntries) {
  XrefMap map;
  map[1] = XrefEntry::inUse(10, 2);
  map[2] = std::nullopt;
  map[3] = XrefEntry::compressed(9, 4);
  // An offset of 2 to the power 40 is too large for the packed form, so the object lands in the
  // bad list beside the damaged one.
  map[4] = XrefEntry::inUse(std::int64_t{1} << 40, 0);
  map[5] = XrefEntry::damaged();
  map[0xFFFFFFFF] = XrefEntry::inUse(99, 0);
  XrefStore store(map);
  // Six entries go in and three are stored: 1, 3 and 0xFFFFFFFF. The free entry is left out, and 4
  // and 5 are reported as bad.
  EXPECT_EQ(store.count(), 3u);
  EXPECT_EQ(store.entry(1), XrefEntry::inUse(10, 2));
  EXPECT_FALSE(store.entry(2));
  EXPECT_EQ(store.entry(3), XrefEntry::compressed(9, 4));
  EXPECT_EQ(store.entry(0xFFFFFFFF), XrefEntry::inUse(99, 0));
  EXPECT_EQ(store.bad(), (std::vector<std::uint32_t>{4, 5}));
  EXPECT_FALSE(XrefStore().entry(1));
}

namespace {

// The start offset comes from the caller; the number written after startxref in the text is not
// passed on.
XrefChainResult chain(const std::string& text, std::int64_t startxref, ToleranceCounter& t) {
  auto bytes = testpdf::bytes(text);
  Fuel fuel(Fuel::unbounded);
  return XrefChain::read(bytes, startxref, 0, Limits::standard(), fuel, t);
}

}  // namespace

TEST(XrefChainTests, NewestRevisionWinsAndTrailersInherit) {
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog >>").object(5, "(old)");
  std::string text = b.xref("<< /Size 6 /Root 1 0 R /Info 1 0 R >>");
  // The first match is the table's keyword, since the "xref" inside "startxref" comes later in the
  // text.
  const auto firstAt = static_cast<std::int64_t>(text.find("xref"));
  const auto secondAt = static_cast<std::int64_t>(text.size());
  // The second revision frees object 5, has no Root, and sets Info to null.
  text += "xref\n5 1\n0000000000 00001 f \ntrailer\n<< /Size 6 /Info null /Prev " + std::to_string(firstAt) +
          " >>\nstartxref\n" + std::to_string(secondAt) + "\n%%EOF\r\n";
  ToleranceCounter t;
  auto result = chain(text, secondAt, t);
  EXPECT_FALSE(result.store.entry(5));  // freed in the newest revision
  EXPECT_TRUE(result.store.entry(1));
  ASSERT_EQ(result.revisions.size(), 2u);
  // Revisions are listed oldest first, although the chain is read from the newest back.
  EXPECT_EQ(result.revisions[0].xrefOffset, firstAt);
  EXPECT_TRUE(result.revisions[1].eofOffset.has_value());
  // The revision ends after its end-of-line bytes: "%%EOF" is 5 bytes and "\r\n" 2, hence 7.
  EXPECT_EQ(*result.revisions[1].end, *result.revisions[1].eofOffset + 7);
  EXPECT_EQ(result.trailer.value(std::string_view("Root"))->asRef(), (calverin::pdf::ObjRef{1, 0}));
  // A null in the newer trailer counts as absent, so the older Info shows through.
  EXPECT_EQ(result.trailer.value(std::string_view("Info"))->asRef(), (calverin::pdf::ObjRef{1, 0}));
  EXPECT_EQ(t.count(Tolerance::sizeMismatch), 0);
}

TEST(XrefChainTests, LoopsStartxrefAndPrevFaults) {
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog >>");
  std::string text = b.xref("<< /Size 2 /Root 1 0 R >>");
  const auto at = static_cast<std::int64_t>(text.find("xref"));
  {
    // Prev pointing at the section itself: read once, one loop tolerance.
    std::string looped = text;
    // The replacement is longer than the original, but it lies after the table's keyword, so the
    // offset held in at stays valid.
    looped.replace(looped.find("/Size 2"), 7, "/Size 2 /Prev " + std::to_string(at));
    ToleranceCounter t;
    auto result = chain(looped, at, t);
    EXPECT_EQ(result.revisions.size(), 1u);
    EXPECT_EQ(t.count(Tolerance::prevLoop), 1);
  }
  {
    // startxref inside the keyword is not a section; on white space before it, it is.
    ToleranceCounter t;
    try {
      chain(text, at + 1, t);
      FAIL();
    } catch (const ChainFailure& f) {
      EXPECT_EQ(f.reason, RepairReason::startxrefInvalid());
    }
    EXPECT_NO_THROW(chain(text, at - 1, t));
  }
  {
    // A Prev that is not an integer names older revisions that cannot be followed.
    std::string bad = text;
    bad.replace(bad.find("/Size 2"), 7, "/Size 2 /Prev 3 0 R");
    ToleranceCounter t;
    try {
      chain(bad, at, t);
      FAIL();
    } catch (const ChainFailure& f) {
      EXPECT_TRUE(f.prevInvalid);
      EXPECT_EQ(f.reason, RepairReason::sectionUnreadable(at));
    }
  }
  {
    ToleranceCounter t;
    std::string sized = text;
    // The highest object is 1, so a Size of 10 does not match and is counted once, without failing
    // the read.
    sized.replace(sized.find("/Size 2"), 7, "/Size 10");
    chain(sized, at, t);
    EXPECT_EQ(t.count(Tolerance::sizeMismatch), 1);
  }
}

TEST(XrefChainTests, HybridStreamMergesUnderClassicEntries) {
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog >>");
  // With W [1 2 1], bytes 02 00 09 00 read as type 2, container 9, index 0.
  const std::string data("\x02\x00\x09\x00\x02\x00\x09\x01", 8);  // objects 12 and 13 compressed in 9
  b.stream(20, "<< /Type /XRef /Index [12 2] /W [1 2 1] >>", data);
  const auto stmAt = b.offsets[20];
  std::string text = b.text;
  const auto at = static_cast<std::int64_t>(text.size());
  // The classic table covers the same two objects, 12 as free and 13 in use at offset 9, and
  // XRefStm points to the stream, so each object has two competing entries.
  text += "xref\n12 2\n0000000000 00000 f \n0000000009 00000 n \ntrailer\n<< /Size 21 /Root 1 0 R /XRefStm " +
          std::to_string(stmAt) + " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  ToleranceCounter t;
  auto result = chain(text, at, t);
  EXPECT_TRUE(result.hybrid);
  EXPECT_EQ(result.store.entry(12), XrefEntry::compressed(9, 0));  // a free classic entry does not hide it
  EXPECT_EQ(result.store.entry(13), XrefEntry::inUse(9, 0));       // an in-use classic entry wins
  EXPECT_EQ(t.count(Tolerance::hybrid), 1);
  EXPECT_EQ(t.risks(), std::vector<calverin::pdf::ToleranceID>{Tolerance::hybrid});
  EXPECT_EQ(result.revisions.at(0).kind, Revision::Kind::hybrid);
}
