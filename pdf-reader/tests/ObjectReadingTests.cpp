/*
 * Exercises the low-level reading steps on short literal texts: finding the header and the last
 * startxref, parsing one indirect object, locating its stream data and unpacking an object stream.
 * Each step draws on a Fuel budget, and most also take a ToleranceCounter that records which
 * deviations were accepted. The tests therefore check both the value read and the count, since a
 * deviation accepted silently would be a regression. Input that cannot be accepted throws, as
 * PDFFailure for the header and as Unreadable for objects.
 */
#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "calverin/pdfreader/Object/HeaderReader.h"
#include "calverin/pdfreader/Object/IndirectObject.h"
#include "calverin/pdfreader/Object/ObjectStream.h"
#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfreader/Support/Tolerances.h"

using namespace calverin::pdfreader;
using calverin::pdf::Fuel;
using calverin::pdf::Limits;
using calverin::pdf::ObjRef;
using calverin::pdf::PDFFailure;
using calverin::pdf::PDFObject;
using calverin::pdf::ToleranceCounter;
using calverin::pdf::UnreadableReason;

namespace {
Fuel bigFuel() { return Fuel(Fuel::unbounded); }
}  // namespace

TEST(HeaderReaderTests, HeaderPositionsAndVersions) {
  struct Case {
    std::string text;
    std::int64_t base;
    int major, minor;
    std::int64_t leading, badVersion;
  };
  // The base is where the marker starts, and anything before it counts once as leading bytes,
  // whether 300 or 1019 of them. A malformed version such as "1.7x" or "256.1" does not refuse the
  // file: it falls back to 1.4 and is counted.
  const std::vector<Case> cases = {
      {std::string(300, 'x') + "%PDF-1.6\n", 300, 1, 6, 1, 0},
      {"%PDF-1.7x\n", 0, 1, 4, 0, 1},
      {"%PDF-1.4", 0, 1, 4, 0, 0},
      {std::string(1019, ' ') + "%PDF-2.0", 1019, 2, 0, 1, 0},
      {"%PDF-256.1\n", 0, 1, 4, 0, 1},
  };
  for (const auto& c : cases) {
    auto fuel = bigFuel();
    ToleranceCounter t;
    auto bytes = testpdf::bytes(c.text);
    auto header = HeaderReader::header(bytes, fuel, t);
    EXPECT_EQ(header.base, c.base) << c.text.substr(0, 20);
    EXPECT_EQ(header.version.major, c.major);
    EXPECT_EQ(header.version.minor, c.minor);
    EXPECT_EQ(t.count(Tolerance::leadingBytes), c.leading);
    EXPECT_EQ(t.count(Tolerance::headerVersion), c.badVersion);
  }
  auto fuel = bigFuel();
  ToleranceCounter t;
  // The five-character marker must end within the first 1024 bytes: 1019 + 5 = 1024 is accepted
  // above, while 1020 + 5 = 1025 is refused.
  auto late = testpdf::bytes(std::string(1020, ' ') + "%PDF-1.4");
  EXPECT_THROW(HeaderReader::header(late, fuel, t), PDFFailure);
}

TEST(HeaderReaderTests, TailFindsLastStartxref) {
  struct Case {
    std::string text;
    bool found;
    std::int64_t offset, trailing, eofMissing;
  };
  // The last startxref wins, so 22 is found rather than 1. Line ends after the end marker are not
  // trailing bytes, but the ten digits are. A number running into a letter is rejected, and 70,000
  // spaces push the keyword out of the searched range.
  const std::vector<Case> cases = {
      {"startxref\n123\n%%EOF\n", true, 123, 0, 0},
      {"startxref\n123\n%%EOF\n0123456789", true, 123, 10, 0},
      {"startxref\n123\n", true, 123, 0, 1},
      {"startxref 12a\n%%EOF\n", false, 0, 0, 0},
      {"startxref\n1\n%%EOF\nstartxref\n22\n%%EOF\r\n", true, 22, 0, 0},
      {"startxref\n5\n%%EOF\n" + std::string(70'000, ' '), false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto fuel = bigFuel();
    ToleranceCounter t;
    auto bytes = testpdf::bytes(c.text);
    auto tail = HeaderReader::tail(bytes, fuel, t);
    ASSERT_EQ(tail.has_value(), c.found) << c.text.substr(0, 30);
    // Rows that expect no tail end here; their remaining columns are not checked.
    if (!tail) continue;
    EXPECT_EQ(tail->startxref, c.offset);
    EXPECT_EQ(tail->trailingBytes, c.trailing);
    EXPECT_EQ(t.count(Tolerance::eofMissing), c.eofMissing);
  }
}

TEST(IndirectObjectTests, StreamStartRules) {
  struct Case {
    std::string afterKeyword;
    std::int64_t start;
    std::int64_t tolerance;
  };
  // Offset 0 is the byte right after the keyword. Only the CR LF row is free of tolerance here.
  // Spaces are skipped when a line end follows them, giving 3, but without one the data starts at
  // 0 and the spaces belong to it.
  const std::vector<Case> cases = {{"\r\ndata", 2, 0}, {"  \ndata", 3, 1}, {"  data", 0, 1}, {"\rdata", 1, 1}};
  for (const auto& c : cases) {
    auto fuel = bigFuel();
    ToleranceCounter t;
    auto bytes = testpdf::bytes(c.afterKeyword);
    EXPECT_EQ(IndirectObject::dataStart(0, bytes, fuel, t), c.start);
    EXPECT_EQ(t.count(Tolerance::streamKeywordEOL), c.tolerance);
  }
}

TEST(IndirectObjectTests, ParseChecksNumberNotGeneration) {
  const std::string text = "5 0 obj\n42\nendobj\n7 0 obj 1 endobj";
  auto bytes = testpdf::bytes(text);
  auto fuel = bigFuel();
  ToleranceCounter t;
  auto parsed = IndirectObject::parse(0, ObjRef{5, 0}, bytes, Limits::standard(), fuel, t);
  EXPECT_EQ(parsed.value.asInt(), 42);
  // The end lies directly after endobj, before the line break: 8 bytes of header line, 3 for "42"
  // and its newline, and 6 for the keyword give 17.
  EXPECT_EQ(parsed.end, static_cast<std::int64_t>(text.find("\n7")));
  // A generation of 3 is accepted although the text says 0, while the wrong object number below is
  // refused as a syntax error.
  EXPECT_NO_THROW(IndirectObject::parse(0, ObjRef{5, 3}, bytes, Limits::standard(), fuel, t));
  try {
    IndirectObject::parse(0, ObjRef{6, 0}, bytes, Limits::standard(), fuel, t);
    FAIL();
  } catch (const Unreadable& u) {
    EXPECT_EQ(u.reason, UnreadableReason::of(UnreadableReason::Case::syntax));
  }
  // The counter is shared by the whole test. Checking that it is still empty here ties the count
  // of 1 below to the missing endobj alone.
  EXPECT_TRUE(t.empty());

  auto missing = testpdf::bytes("5 0 obj 42 7 0 obj 1 endobj");
  auto noEnd = IndirectObject::parse(0, ObjRef{5, 0}, missing, Limits::standard(), fuel, t);
  EXPECT_EQ(noEnd.value.asInt(), 42);
  EXPECT_EQ(t.count(Tolerance::endobjMissing), 1);

  // The dictionary is never closed before the stream keyword, and this is refused rather than
  // tolerated.
  auto open = testpdf::bytes("5 0 obj << /Length 3 stream\nabc\nendstream endobj");
  EXPECT_THROW(IndirectObject::parse(0, ObjRef{5, 0}, open, Limits::standard(), fuel, t), Unreadable);

  auto stream = testpdf::bytes("5 0 obj << /Length 3 >> stream\nabc\nendstream endobj");
  auto s = IndirectObject::parse(0, ObjRef{5, 0}, stream, Limits::standard(), fuel, t);
  ASSERT_TRUE(s.isStream);
  // The extent is worked out from the parsed dictionary and data start, so the parse has to come
  // first. The /Length of 3 matches "abc".
  auto extent = IndirectObject::directExtent(s.dict, s.dataStart, stream, fuel);
  ASSERT_TRUE(extent.has_value());
  EXPECT_EQ(extent->extent.count(), 3);
}

TEST(ObjectStreamTests, TableOffsetsAndObjects) {
  // The text starts with pairs of object number and offset, and offsets count from First: object 1
  // is at 10 + 0 = 10 and object 2 at 10 + 5 = 15.
  const std::string data = "1 0 2 5   (ab) [1 2]";  // 19 bytes, First 10
  ASSERT_EQ(data.size(), 20u);
  auto fuel = bigFuel();
  ObjectStream os(testpdf::bytes(data), 2, 10, Limits::standard(), fuel);
  ASSERT_EQ(os.objects().size(), 2u);
  EXPECT_EQ(os.objects()[0].offset, 10);
  EXPECT_EQ(os.objects()[1].offset, 15);
  ToleranceCounter t;
  // The argument is an index into the table, not an object number: index 1 selects object 2, the
  // array, whose text is five bytes long.
  auto [value, length] = os.object(1, Limits::standard(), fuel, t);
  ASSERT_NE(value.asArray(), nullptr);
  EXPECT_EQ(value.asArray()->size(), 2u);
  EXPECT_EQ(length, 5);
  // The second offset points to 9 + 50 = 59 in an 11-byte text, so the constructor already refuses
  // the table.
  EXPECT_THROW(ObjectStream(testpdf::bytes("1 0 2 50 xx"), 2, 9, Limits::standard(), fuel), Unreadable);
  // Two entries have indexes 0 and 1, so 2 is out of range.
  EXPECT_THROW(os.object(2, Limits::standard(), fuel, t), Unreadable);
}
