/*
 * Runs the source reader on generated files and checks how it follows references, finds stream
 * ends, unpacks object streams, caches and decrypts. Most tests add objects to a builder, finish
 * it with withCatalog and open the text. They then call the reader with their own fuel and
 * tolerance counter, apart from the one used while opening. Until endOpen is called the reader
 * remembers failures, so its place in a test matters. The last two tests build the reader from its
 * parts to put in a handler of their own.
 */
#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "calverin/pdfreader/Cache/EngineCaches.h"
#include "calverin/pdfreader/Object/ObjectStream.h"
#include "calverin/pdfreader/Object/Unreadable.h"
#include "calverin/pdfreader/Security/SecurityHandler.h"
#include "calverin/pdfreader/Xref/XrefChain.h"
#include "calverin/pdfreader/Source/SourceReader.h"
#include "calverin/pdfreader/Support/Tolerances.h"

namespace source_reader_tests {

using namespace calverin::pdfreader;
using calverin::pdf::Fuel;
using calverin::pdf::Limits;
using calverin::pdf::Node;
using calverin::pdf::ObjectError;
using calverin::pdf::ObjRef;
using calverin::pdf::PDFFailure;
using calverin::pdf::PDFObject;
using calverin::pdf::PDFStream;
using calverin::pdf::ToleranceCounter;
using calverin::pdf::UnreadableReason;
using Case = UnreadableReason::Case;

namespace {

// Keeps what was tolerated during the open apart from what later reads add to a test's own
// counter.
struct Opened {
  std::shared_ptr<SourceReader> reader;
  ToleranceCounter openTolerances;
};

Opened open(const std::string& text) {
  Opened o;
  auto bytes = std::make_shared<const calverin::pdf::Bytes>(testpdf::bytes(text));
  Fuel fuel(Fuel::unbounded);
  o.reader = SourceReader::read(bytes, {}, Limits::standard(), fuel, o.openTolerances);
  return o;
}

// Call this last: it adds objects 1 and 2 and then the table, so objects added afterwards would be
// missing from it. Size 100 leaves room for the object numbers used in this file.
std::string withCatalog(testpdf::Builder& b, const std::string& extraTrailer = "") {
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  return b.xref("<< /Size 100 /Root 1 0 R " + extraTrailer + ">>");
}

// Expects an ObjectError and hands back its reason; other exceptions pass through and fail the
// test.
UnreadableReason reasonOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const ObjectError& e) {
    return e.reason();
  }
  ADD_FAILURE() << "no ObjectError";
  return {};
}

}  // namespace

TEST(SourceReaderTests, EntriesAndReferenceChains) {
  testpdf::Builder b;
  // Objects 10..43: each refers to the next; 43 holds the value.
  for (std::uint32_t n = 10; n < 43; ++n) b.object(n, std::to_string(n + 1) + " 0 R");
  b.object(43, "(end)");
  b.object(50, "51 0 R").object(51, "50 0 R");
  b.object(60, "7", 1);
  auto o = open(withCatalog(b));
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  // 33 references in a row (32 hops) resolve; 34 do not.
  EXPECT_NE(o.reader->resolve(PDFObject::ref({11, 0}), fuel, t).asString(), nullptr);
  auto hops = reasonOf([&] { o.reader->resolve(PDFObject::ref({10, 0}), fuel, t); });
  EXPECT_EQ(hops, UnreadableReason::limit(calverin::pdf::LimitID::referenceHops));
  // A loop runs into the hop limit, never a cycle error.
  EXPECT_EQ(reasonOf([&] { o.reader->resolve(PDFObject::ref({50, 0}), fuel, t); }).kind, Case::limit);
  // Generation mismatch and object 0 read as null with their tolerances.
  ToleranceCounter g;
  // Object 60 has generation 1, so asking for generation 0 gives null and one count; asking for 1
  // gives the value 7. The separate counter keeps these counts exact.
  EXPECT_TRUE(o.reader->resolve(PDFObject::ref({60, 0}), fuel, g).isNull());
  EXPECT_EQ(g.count(Tolerance::generationMismatch), 1);
  EXPECT_EQ(o.reader->resolve(PDFObject::ref({60, 1}), fuel, g), PDFObject::integer(7));
  EXPECT_TRUE(o.reader->resolve(PDFObject::ref({0, 0}), fuel, g).isNull());
  EXPECT_EQ(g.count(Tolerance::missingObject), 1);
}

TEST(SourceReaderTests, TypedGettersReportKinds) {
  testpdf::Builder b;
  b.object(5, "<< /R 1.5 /S 6 0 R /I 4 >>").stream(6, "<< >>", "abc");
  auto o = open(withCatalog(b));
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  // The dictionary is copied out because the resolved object is a temporary that ends with this
  // statement.
  const auto dict = *o.reader->resolve(PDFObject::ref({5, 0}), fuel, t).asDict();
  EXPECT_EQ(o.reader->integer("I", dict, fuel, t), 4);
  // An absent key gives an empty result, whereas a value of the wrong kind throws.
  EXPECT_FALSE(o.reader->integer("Absent", dict, fuel, t));
  for (const char* key : {"R", "S"}) {
    try {
      o.reader->integer(key, dict, fuel, t);
      FAIL();
    } catch (const ObjectError& e) {
      EXPECT_EQ(e.kind(), ObjectError::Case::wrongType);
      // S is a reference, yet the kind reported is that of the stream it leads to, so the getter
      // resolves before it checks.
      EXPECT_EQ(e.found(), std::string(key) == "R" ? calverin::pdf::Kind::real : calverin::pdf::Kind::stream);
    }
  }
  auto stream = o.reader->stream("S", dict, fuel, t);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->first, (ObjRef{6, 0}));
  EXPECT_EQ(*o.reader->streamData({6, 0}, calverin::pdf::StreamRole::other, fuel, t), testpdf::bytes("abc"));
}

TEST(SourceReaderTests, StreamLengthsRepairedBySearching) {
  testpdf::Builder b;
  b.object(5, "<< /Length 5 0 R >>\nstream\nhello\nendstream");                        // Length refers to itself
  // Length 4 would end the data at "ab e", where no endstream follows. The search must also pass
  // over the endstream before cd, as that one is part of the data.
  b.object(6, "<< /Length 4 >>\nstream\nab endstream cd\nendstream");                  // endstream inside the data
  // Object 8, which follows, does contain an endstream, so the search must not run on into the
  // next object.
  b.object(7, "<< /Length 99 >>\nstream\nno end here");                                // nothing to find
  b.object(8, "<< /Length 9 0 R >>\nstream\nxyz\nendstream").stream(9, "<< >>", "3");  // Length is a stream
  auto o = open(withCatalog(b));
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  EXPECT_EQ(*o.reader->streamData({5, 0}, calverin::pdf::StreamRole::other, fuel, t), testpdf::bytes("hello"));
  EXPECT_TRUE(o.reader->extentWasSearched({5, 0}));
  // The length of object 5 is counted as repaired once, although the data and the extent have both
  // been asked for.
  EXPECT_EQ(t.count(Tolerance::lengthRepaired), 1);
  EXPECT_EQ(*o.reader->streamData({6, 0}, calverin::pdf::StreamRole::other, fuel, t),
            testpdf::bytes("ab endstream cd"));
  EXPECT_EQ(reasonOf([&] { o.reader->node({7, 0}, fuel, t); }).kind, Case::noEndstream);
  // Memoised during the open: the same failure again without reading.
  EXPECT_EQ(reasonOf([&] { o.reader->node({7, 0}, fuel, t); }).kind, Case::noEndstream);
  EXPECT_EQ(*o.reader->streamData({8, 0}, calverin::pdf::StreamRole::other, fuel, t), testpdf::bytes("xyz"));
  EXPECT_TRUE(o.reader->extentWasSearched({6, 0}));
}

TEST(SourceReaderTests, ObjectStreamsAndTheirParameters) {
  testpdf::Builder b;
  // Number and offset pairs: object 20 at 0 and object 21 at 3, counted from First. The table is
  // 10 characters long, so 20 starts at the 42 and 21 at the opening parenthesis.
  const std::string table = "20 0 21 3 ";
  const std::string objects = "42 (in)";
  b.stream(30, "<< /Type /ObjStm /N 2 /First " + std::to_string(table.size()) + " >>", table + objects);
  // A container whose Filter refers to an object inside itself cannot be decoded.
  b.stream(31, "<< /Type /ObjStm /N 1 /First 4 /Filter 22 0 R >>", "22 0 /FlateDecode");
  // N given by reference is refused.
  b.stream(32, "<< /Type /ObjStm /N 5 0 R /First 4 >>", "23 0 1");
  // A stream whose DecodeParms refers to a missing object: null and one tolerance per file.
  b.stream(33, "<< /DecodeParms 99 0 R >>", "plain");
  std::string text = b.text;
  // Cross-reference stream listing the compressed objects.
  std::string xref;
  // Writes one entry of four bytes to fit W [1 2 1], with the middle field high byte first: an
  // offset of 300 becomes 01 2C. That field holds at most 65535, so the file must stay small. For
  // type 2 it is the container's number and the last byte is the index in it.
  auto add = [&](int type, std::uint32_t f2, int f3) {
    xref.push_back(static_cast<char>(type));
    xref.push_back(static_cast<char>(f2 >> 8));
    xref.push_back(static_cast<char>(f2 & 0xFF));
    xref.push_back(static_cast<char>(f3));
  };
  text += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  // The last match is needed: "1 0 obj" also occurs inside the header "31 0 obj" further up, and
  // "2 0 obj" inside "32 0 obj".
  const auto catalogAt = static_cast<std::uint32_t>(text.rfind("1 0 obj"));
  text += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  const auto pagesAt = static_cast<std::uint32_t>(text.rfind("2 0 obj"));
  // An entry's position is its object number, so unused numbers need filler entries. The calls
  // must add up to Size: 3 + 17 + 4 + 6 + 4 = 34.
  add(0, 0, 0);
  add(1, catalogAt, 0);
  add(1, pagesAt, 0);
  for (std::uint32_t n = 3; n < 20; ++n) add(0, 0, 0);
  add(2, 30, 0);  // 20
  add(2, 30, 1);  // 21
  add(2, 31, 0);  // 22
  add(2, 32, 0);  // 23
  for (std::uint32_t n = 24; n < 30; ++n) add(0, 0, 0);
  for (std::uint32_t n = 30; n < 34; ++n) add(1, static_cast<std::uint32_t>(b.offsets[n]), 0);
  // Taken before object 40 is appended, so that startxref points at its header.
  const auto xrefAt = text.size();
  text += "40 0 obj\n<< /Type /XRef /Size 34 /W [1 2 1] /Root 1 0 R /Length " + std::to_string(xref.size()) +
          " >>\nstream\n" + xref + "\nendstream\nendobj\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
  auto o = open(text);
  ASSERT_TRUE(o.reader->repairs().empty());
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  EXPECT_EQ(std::get<PDFObject>(o.reader->node({20, 0}, fuel, t)), PDFObject::integer(42));
  EXPECT_NE(std::get<PDFObject>(o.reader->node({21, 0}, fuel, t)).asString(), nullptr);
  // Objects of containers that cannot be decoded are broken entries nothing reaches: dropped.
  EXPECT_TRUE(std::get<PDFObject>(o.reader->node({22, 0}, fuel, t)).isNull());
  // The two are objects 22 and 23, whose containers are 31 and 32.
  EXPECT_EQ(o.openTolerances.count(Tolerance::staleEntries), 2);
  // Read through the unpruned table to see why those containers fail.
  SourceReader::Parts parts = o.reader->parts();
  // Opening removed the entries of the broken containers, so the table is read afresh and put into
  // a copy of the parts. The reader made from them skips the pruning done by an open.
  parts.store =
      XrefChain::read(o.reader->bytes(), static_cast<std::int64_t>(xrefAt), 0, Limits::standard(), fuel, t).store;
  SourceReader full(std::move(parts));
  auto containerReason = [&](std::uint32_t number) {
    try {
      full.objectStream(number, nullptr, t, true, fuel);
    } catch (const Unreadable& u) {
      return u.reason;
    }
    ADD_FAILURE() << "container " << number << " decoded";
    return UnreadableReason{};
  };
  EXPECT_EQ(containerReason(31), UnreadableReason::filter(calverin::pdf::FilterFailure::badParameters()));
  EXPECT_EQ(containerReason(32).kind, Case::objectStreamHeader);
  // Object 20 is itself stored in an object stream and so cannot serve as one.
  EXPECT_EQ(containerReason(20).kind, Case::compressedContainer);
  ToleranceCounter parms;
  o.reader->streamData({33, 0}, calverin::pdf::StreamRole::other, fuel, parms);
  // The second read comes after endOpen and must not count the missing object again.
  o.reader->endOpen();
  o.reader->streamData({33, 0}, calverin::pdf::StreamRole::other, fuel, parms);
  EXPECT_EQ(parms.count(Tolerance::missingObject), 1);
}

// Both files hold an object 5 with the same number and generation, so a cache keyed by reference
// alone would return the first file's string for the second.
TEST(SourceReaderTests, CachesKeepFilesApartAndEndWithTheReader) {
  testpdf::Builder b;
  b.object(5, "(first file)");
  auto first = open(withCatalog(b));
  testpdf::Builder c;
  c.object(5, "(second file)");
  auto second = open(withCatalog(c));
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  first.reader->endOpen();
  second.reader->endOpen();
  const auto a = first.reader->resolve(PDFObject::ref({5, 0}), fuel, t);
  const auto z = second.reader->resolve(PDFObject::ref({5, 0}), fuel, t);
  EXPECT_NE(a, z);
  // The token must be saved before the reset, because it is needed to look for the entry once the
  // reader is gone.
  const std::uint64_t token = first.reader->state().token;
  first.reader.reset();
  EngineCaches::shared().objects.withLock([&](EngineCaches::ObjectCache& cache) {
    EXPECT_FALSE(cache.contains(CacheKey{token, {5, 0}}));
  });
}

TEST(SourceReaderTests, EndOpenForgetsFailures) {
  testpdf::Builder b;
  b.object(7, "<< /Length 99 >>\nstream\nno end here");
  auto o = open(withCatalog(b));
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  EXPECT_EQ(reasonOf([&] { o.reader->node({7, 0}, fuel, t); }).kind, Case::noEndstream);
  o.reader->endOpen();
  // Measured directly before the second attempt, so the difference is the cost of that attempt
  // alone.
  const auto spentBefore = fuel.spent();
  EXPECT_EQ(reasonOf([&] { o.reader->node({7, 0}, fuel, t); }).kind, Case::noEndstream);
  EXPECT_GT(fuel.spent() - spentBefore, 16u);  // read again, not answered from the memo
}

namespace {

// A reader over a builder's file with a given handler and limits, as a maker would build it.
std::shared_ptr<SourceReader> withHandler(const std::string& text, std::shared_ptr<SecurityHandler> handler,
                                          Limits limits) {
  auto bytes = std::make_shared<const calverin::pdf::Bytes>(testpdf::bytes(text));
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  // Looks for xref at the start of a line, as startxref contains the same letters; the 1 steps
  // over the newline.
  const auto at = static_cast<std::int64_t>(text.rfind("\nxref")) + 1;
  auto chain = XrefChain::read(calverin::pdf::ByteSpan(*bytes), at, 0, limits, fuel, t);
  // Going round SourceReader::read means that no repair is tried and no handler is made from the
  // trailer; the one passed in is used instead.
  SourceReader::Parts parts;
  parts.bytes = bytes;
  parts.trailer = chain.trailer;
  parts.limits = limits;
  parts.store = chain.store;
  parts.sectionOffsets = chain.sectionOffsets;
  parts.security.handler = std::move(handler);
  return std::make_shared<SourceReader>(std::move(parts));
}

}  // namespace

TEST(SourceReaderTests, UnfilteredEncryptedStreamsAreCheckedBeforeDecryption) {
  testpdf::Builder b;
  b.stream(5, "<< >>", std::string(1000, 'z'));
  const std::string text = withCatalog(b);
  auto handler =
      std::make_shared<SecurityHandler>(CipherKind::rc4, calverin::pdf::SecretBytes::make(calverin::pdf::Bytes(5, 3)));
  // The check allows the stored data 32 bytes more than the limit: 1000 - 32 = 968 passes and 967
  // does not.
  for (std::uint64_t limit : {967u, 968u}) {
    Limits limits;
    limits.contentDecoded = limit;
    auto reader = withHandler(text, handler, limits);
    Fuel fuel(Fuel::unbounded);
    ToleranceCounter t;
    const auto stream = std::get<PDFStream>(reader->node({5, 0}, fuel, t));
    // Wrapped in a lambda so that the read happens inside reasonOf, where its exception is caught.
    auto stored = [&] { return reader->storedData({5, 0}, stream, calverin::pdf::StreamRole::content, fuel, t); };
    if (limit == 967) {
      EXPECT_EQ(reasonOf([&] { stored(); }), UnreadableReason::limit(calverin::pdf::LimitID::contentDecoded));
    } else {
      const auto data = stored().data;
      // RC4 keeps the length, so the size alone would not show that decryption took place; the
      // content check below does.
      EXPECT_EQ(data.size(), 1000u);
      EXPECT_NE(data, calverin::pdf::Bytes(1000, 'z'));  // decrypted, not passed through
    }
  }
}

TEST(SourceReaderTests, SurveyNotesIdentityCryptFilters) {
  testpdf::Builder b;
  b.stream(5, "<< /Filter /Crypt >>", "identity data");
  const std::string text = withCatalog(b);
  auto handler = std::make_shared<SecurityHandler>(CipherKind::aes128,
                                                   calverin::pdf::SecretBytes::make(calverin::pdf::Bytes(16, 3)));
  // The reader shares this handler with the test, so flags set while reading can be seen here.
  auto reader = withHandler(text, handler, Limits());
  EXPECT_FALSE(handler->partialEncryption());
  Fuel fuel(Fuel::unbounded);
  // The test has not asked for stream 5 yet. The survey alone must find its Crypt filter, or the
  // file would seem to be fully encrypted.
  reader->noteUnparsedStreams(fuel);
  EXPECT_TRUE(handler->identityCryptParsed());
  ToleranceCounter t;
  // The handler's cipher is AES, but the identity filter takes precedence and the bytes come back
  // as stored.
  EXPECT_EQ(*reader->streamData({5, 0}, calverin::pdf::StreamRole::other, fuel, t), testpdf::bytes("identity data"));
}

}  // namespace source_reader_tests
