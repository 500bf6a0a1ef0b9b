/*
 * Opens small in-memory PDFs, most of them damaged in one chosen way, and checks which repair the
 * reader reports, what it recovers and what it refuses. Text goes through open, which runs the
 * reader's normal opening path; the tests then look at the repairs, the trailer, the entry table
 * and single objects. The first group has no startxref, so objects must be found by scanning. The
 * second has a table and shows which faults in it are tolerated and which lead to a rebuild.
 */
#include <gtest/gtest.h>

#include "PdfBuilder.h"
#include "calverin/pdfreader/Source/Repair.h"
#include "calverin/pdfreader/Source/SourceReader.h"
#include "calverin/pdfreader/Support/Tolerances.h"

using namespace calverin::pdfreader;
using calverin::pdf::Fuel;
using calverin::pdf::Limits;
using calverin::pdf::ObjRef;
using calverin::pdf::PDFFailure;
using calverin::pdf::PDFObject;
using calverin::pdf::ToleranceCounter;

namespace {

// With no counter given, tolerances go to a local one that is dropped on return. Fuel is
// unbounded, so a failure here comes from the file's bytes and not from the amount of work.
std::shared_ptr<SourceReader> open(const std::string& text, ToleranceCounter* tolerances = nullptr) {
  auto bytes = std::make_shared<const calverin::pdf::Bytes>(testpdf::bytes(text));
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter scratch;
  return SourceReader::read(bytes, {}, Limits::standard(), fuel, tolerances ? *tolerances : scratch);
}

// The bytes of the string object `num`, or nothing.
std::optional<calverin::pdf::Bytes> stringAt(const SourceReader& reader, std::uint32_t num) {
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  const auto node = reader.node({num, 0}, fuel, t);
  // A stream node holds another alternative, so get_if gives null and the result is empty, as it
  // is for a value that is not a string.
  const auto* value = std::get_if<PDFObject>(&node);
  if (const auto* s = value ? value->asString() : nullptr) return s->bytes;
  return std::nullopt;
}

bool isCatalog(const SourceReader& reader, std::uint32_t num) {
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  const auto node = reader.node({num, 0}, fuel, t);
  const auto* value = std::get_if<PDFObject>(&node);
  const auto* dict = value ? value->asDict() : nullptr;
  return dict && dict->value(std::string_view("Type")) && dict->value(std::string_view("Type"))->isName("Catalog");
}

const std::string kObjects =
    "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";

}  // namespace

TEST(RepairTests, MissingStartxrefRebuildsFromTrailer) {
  auto reader =
      open("%PDF-1.4\n" + kObjects + "4 0 obj\n(old)\nendobj\n4 0 obj\n(new)\nendobj\ntrailer\n<< /Root 1 0 R >>\n");
  EXPECT_EQ(reader->repairs(), std::vector<RepairReason>{RepairReason::noStartxref()});
  EXPECT_EQ(reader->trailer().value(std::string_view("Root"))->asRef(), (ObjRef{1, 0}));
  EXPECT_EQ(stringAt(*reader, 4), testpdf::bytes("new"));  // the last definition wins
}

TEST(RepairTests, CatalogObjectWithoutTrailer) {
  // With no trailer keyword the Root has to be made up from the catalogs found; objects 1 and 3
  // both qualify and the later one is used. With no catalog either, opening throws.
  auto reader = open("%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n3 0 obj\n<< /Type /Catalog >>\nendobj\n");
  const auto& trailer = reader->trailer();
  EXPECT_EQ(trailer.size(), 1u);
  EXPECT_EQ(trailer.value(std::string_view("Root"))->asRef(), (ObjRef{3, 0}));  // the latest catalog
  EXPECT_THROW(open("%PDF-1.4\n1 0 obj\n<< /Type /Page >>\nendobj\n"), PDFFailure);
}

TEST(RepairTests, HeadersCountOnlyAfterWhiteSpace) {
  // Header 6 follows a space and is taken; header 7 directly follows the >> of an empty dictionary
  // and is not.
  auto reader =
      open("%PDF-1.4\n" + kObjects + "5 0 obj\n[1]endobj 6 0 obj\n(six)\nendobj\n<<>>7 0 obj (seven) endobj\n" +
           "trailer << /Root 1 0 R >>");
  EXPECT_TRUE(reader->store().entry(6));
  EXPECT_FALSE(reader->store().entry(7));
}

TEST(RepairTests, EncryptionEvidentButUnusableIsRefused) {
  // Object 8 does not exist, so the scan meets an Encrypt key but no security dictionary. The
  // failure therefore carries ? and -1 in place of the filter and versions.
  const std::string lost = "%PDF-1.4\n" + kObjects + "9 0 obj\n<< /Encrypt 8 0 R >>\nendobj\n";
  try {
    open(lost);
    FAIL() << "an encrypted file was read as plain";
  } catch (const PDFFailure& f) {
    EXPECT_EQ(f, PDFFailure::unsupportedSecurity("?", -1, -1));
  }
  // An Encrypt key whose value is null is no evidence.
  auto plain = open("%PDF-1.4\n" + kObjects + "9 0 obj\n<< /Encrypt null >>\nendobj\ntrailer << /Root 1 0 R >>");
  EXPECT_FALSE(plain->security().handler);
  Fuel fuel(Fuel::unbounded);
  // #79 is the hex escape for y, so the name must be unescaped before it is compared. In the next
  // case the value is null after two spaces, and EncryptX is a different, longer name.
  EXPECT_TRUE(Repair::mentionsEncrypt(testpdf::bytes("<< /Encr#79pt 5 0 R >>"), fuel));
  EXPECT_FALSE(Repair::mentionsEncrypt(testpdf::bytes("<< /Encrypt  null /EncryptX 1 >>"), fuel));
}

TEST(RepairTests, StreamWithoutLengthIsScannedToAGoodEnd) {
  // Length refers to object 9, which is absent, so the end must be searched for. The first
  // endstream endobj pair belongs to the data and must not end it; finding object 5 shows that the
  // scan went on past the real end.
  const std::string text = "%PDF-1.4\n" + kObjects +
                           "4 0 obj\n<< /Length 9 0 R >>\nstream\nhas endstream endobj inside\nendstream\nendobj\n"
                           "5 0 obj\n(after)\nendobj\ntrailer << /Root 1 0 R >>";
  auto reader = open(text);
  EXPECT_TRUE(reader->store().entry(5));
  Fuel fuel(Fuel::unbounded);
  ToleranceCounter t;
  EXPECT_EQ(*reader->streamData({4, 0}, calverin::pdf::StreamRole::other, fuel, t),
            testpdf::bytes("has endstream endobj inside"));
}

TEST(ChainAttemptTests, BrokenEntriesStaleOrReachable) {
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  b.object(3, "(three)");
  auto pointIntoEndobj = [&](const std::string& text) {
    // Object 3's entry now points into the keyword endobj of object 2.
    std::string out = text;
    char wrong[24];
    std::snprintf(wrong, sizeof wrong, "%010lld", static_cast<long long>(b.offsets[3] - 4));
    char right[24];
    std::snprintf(right, sizeof right, "%010lld", static_cast<long long>(b.offsets[3]));
    // Old and new offsets are both ten digits wide, so the replacement leaves the file's length,
    // the other entries and startxref as they were.
    out.replace(out.find(std::string(right) + " 00000 n"), 10, wrong);
    return out;
  };
  {
    // Working on a copy leaves b without a table for the next block. Nothing refers to object 3
    // here, so its broken entry is dropped and counted instead of causing a rebuild.
    testpdf::Builder copy = b;
    ToleranceCounter t;
    auto reader = open(pointIntoEndobj(copy.xref("<< /Size 4 /Root 1 0 R >>")), &t);
    EXPECT_TRUE(reader->repairs().empty());
    EXPECT_EQ(t.count(Tolerance::staleEntries), 1);
    EXPECT_FALSE(reader->store().entry(3));
  }
  {
    testpdf::Builder copy = b;
    // Info now reaches object 3, so dropping the entry would lose an object in use. The one bad
    // entry forces a rebuild, which finds the object again by its header.
    auto reader = open(pointIntoEndobj(copy.xref("<< /Size 4 /Root 1 0 R /Info 3 0 R >>")));
    EXPECT_EQ(reader->repairs(), std::vector<RepairReason>{RepairReason::badEntriesReachable(1)});
    EXPECT_EQ(stringAt(*reader, 3), testpdf::bytes("three"));
  }
  {
    // A direct Root is unusable; the scan still finds the catalog.
    testpdf::Builder copy = b;
    auto reader = open(copy.xref("<< /Size 4 /Root << /Pages 2 0 R >> >>"));
    EXPECT_EQ(reader->repairs(), std::vector<RepairReason>{RepairReason::trailerUnusable()});
  }
}

TEST(ChainAttemptTests, JunkBeforeHeaderTriesBothBases) {
  testpdf::Builder b;
  // The junk must go in before the objects are added so that their recorded offsets include it;
  // the -64 given to xref then takes it out again.
  b.text = std::string(64, 'j') + b.text;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  // Offsets written relative to the header: base 0 fails, the header's position succeeds.
  std::string text = b.xref("<< /Size 3 /Root 1 0 R >>", -64);
  ToleranceCounter t;
  auto reader = open(text, &t);
  EXPECT_TRUE(reader->repairs().empty());
  EXPECT_EQ(reader->parts().base, 64);
  EXPECT_EQ(t.count(Tolerance::leadingBytes), 1);
  EXPECT_TRUE(isCatalog(*reader, 1));
}

TEST(ChainAttemptTests, NonIntegerPrevLeadsToRepair) {
  testpdf::Builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>").object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  ToleranceCounter t;
  // Prev is a reference where a direct integer is needed, so it is counted as invalid and the
  // section is given up as unreadable.
  auto reader = open(b.xref("<< /Size 3 /Root 1 0 R /Prev 7 0 R >>"), &t);
  ASSERT_EQ(reader->repairs().size(), 1u);
  EXPECT_EQ(reader->repairs()[0].kind, RepairReason::Case::sectionUnreadable);
  EXPECT_EQ(t.count(Tolerance::prevInvalid), 1);
}
