// iWork packages are inspected and never changed; the Snappy decoder, the
// archive readers and the property-list reader refuse hostile input.

#include <gtest/gtest.h>

#include "duzadezi/Detect.h"
#include "duzadezi/Formats/IWork/IWork.h"
#include "duzadezi/Formats/ODF/ODF.h"
#include "Formats/IWork/Plist.h"
#include "Formats/IWork/Snappy.h"
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Zip/ZipArchive.h"

#include <filesystem>
#include <fstream>

namespace i_work_inspection_tests {

using namespace duzadezi;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

const std::filesystem::path fixture =
    std::filesystem::path(CALVERIN_SOURCE_DIR) / "DuzaDezi/tests/fixtures/iwork/synthetic.pages";

bool has(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST(Snappy, Blocks) {
  struct Case {
    Bytes block;
    std::optional<Bytes> result;
  };
  const std::vector<Case> cases{
      {{11, 0x00, 'a', 0x19, 0x01}, Bytes(11, 'a')},  // literal then copy offset 1, length 10 (two-byte form)
      {{0}, Bytes{}},
      {{5, 0x00, 'a'}, std::nullopt},                  // shorter than declared
      {{1, 0x04, 'a'}, std::nullopt},                  // literal runs past the input
      {{2, 0x00, 'a', 0x01, 0x00}, std::nullopt},      // offset 0
      {{6, 0x00, 'a', 0x01, 0x05}, std::nullopt},      // offset beyond output
      {{2, 0xF0, 'a'}, std::nullopt},                  // missing extra length byte contents
      {{1, 0x00, 'a', 0x00, 'b'}, std::nullopt},       // longer than declared
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, std::nullopt},  // declares more than the limit
      {{0x80}, std::nullopt},                          // truncated preamble
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    if (c.result) {
      EXPECT_EQ(Snappy::decompress(c.block, 1 << 20), *c.result) << i;
    } else {
      EXPECT_THROW(Snappy::decompress(c.block, 1 << 20), Protobuf::Malformed) << i;
    }
  }
  EXPECT_THROW(Snappy::decompress(Bytes{1, 0x00, 'a'}, -5), Protobuf::Malformed);
}

TEST(IWorkArchive, HostileArchivesAreRefused) {
  const std::vector<Bytes> hostile{
      {1, 3, 0, 0, 1, 2, 3},                    // chunk type 1
      {0, 9, 0, 0, 1, 2},                       // chunk length past the end
      {0, 5, 0, 0, 0x80, 0x80, 0x80, 0x40, 0},  // block declares more than 64 MiB
      {0, 1},                                   // short chunk header
  };
  for (const auto& h : hostile) EXPECT_THROW(IWork::authors(h), Protobuf::Malformed);
  // A record whose payload length passes the stream's end.
  Bytes stream{0x06, 0x12, 0x04, 0x08, 0xD4, 0x01, 0x18, 0x7F};
  stream[5] = 0x01;
  EXPECT_THROW(IWork::objects(Bytes{0x04, 0x12, 0x02, 0x08, 0x01}), Protobuf::Malformed);  // entry without length
  EXPECT_THROW(IWork::objects(Bytes{0x09}), Protobuf::Malformed);                          // header past the end
  EXPECT_TRUE(IWork::objects(Bytes{}).empty());
  EXPECT_TRUE(IWork::decompress(Bytes{}).empty());
}

TEST(IWorkInspection, SyntheticPackageIsReportedAndLeftUnchanged) {
  const Bytes data = readFile(fixture);
  ASSERT_FALSE(data.empty());
  const OfficePackage package = OfficePackage::read(data, ZipArchive::Limits{});
  ASSERT_EQ(package.format, DocumentFormat::iwork);
  const auto partsBefore = package.parts;
  ODF::installRules();
  Inventory inv = Inspector::inspect(package, fixture);
  EXPECT_EQ(package.parts, partsBefore);
  EXPECT_EQ(readFile(fixture), data);

  EXPECT_EQ(inv.count("I-1"), 2);
  EXPECT_EQ(inv.count("I-3"), 2);
  EXPECT_EQ(inv.count("I-4"), 3);
  EXPECT_EQ(inv.evidence["I-4"], (std::vector<std::string>{"Ana Lopez", "Ben Ode", "Zoe Park"}));
  EXPECT_EQ(inv.finding("I-4")->parts, std::vector<std::string>{"Index/AnnotationAuthorStorage.iwa"});
  for (const char* s : {"1::ABCD-1234", "Pages 13.1", "Pages 12.2", "7E1F0A3C-1111-2222-3333-444455556666"})
    EXPECT_TRUE(has(inv.evidence["I-3"], s)) << s;
  auto reason = [&](const std::string& part) -> std::string {
    for (const auto& e : inv.coverage.notExamined)
      if (e.part == part) return e.reason;
    return "";
  };
  EXPECT_NE(reason("Index/Document.iwa").find("undocumented"), std::string::npos);
  EXPECT_NE(reason("Index/Damaged.iwa").find("undocumented"), std::string::npos);
  EXPECT_EQ(reason("Index/Tables/Data.bin"), "not a part Calverin reads");
  EXPECT_EQ(reason("Data/movie.mov"), "media in this format is not examined");
  EXPECT_EQ(inv.coverage.notExamined.back().part, "Data/");
  EXPECT_TRUE(has(inv.coverage.examined, "preview.jpg"));
}

TEST(IWorkInspection, MetadataThatIsNotAListIsReportedAsText) {
  OfficePackage package;
  package.format = DocumentFormat::iwork;
  package.set("Metadata/BuildVersionHistory.plist", Bytes{'P', 'a', 'g', 'e', 's', ' ', '1', '3'});
  package.set("mimetype", Bytes{'x'});
  Inventory inv;
  IWork::inspect(package, inv);
  EXPECT_EQ(inv.evidence["I-3"], std::vector<std::string>{"Pages 13"});
  EXPECT_EQ(inv.coverage.notExamined.at(0).reason, "not a part Calverin reads");
}

namespace {

// A small JPEG whose Exif block holds one IFD0 entry of the given tag.
Bytes jpegWithExifTag(std::uint16_t tag) {
  std::string exif("Exif\0\0II*\0\x08\0\0\0\x01\0", 16);
  exif.push_back(static_cast<char>(tag & 0xFF));
  exif.push_back(static_cast<char>(tag >> 8));
  exif += std::string("\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 14);
  const auto segment = [](std::uint8_t marker, const std::string& payload) {
    Bytes b{0xFF, marker, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
            static_cast<std::uint8_t>(payload.size() + 2)};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
  };
  Bytes out{0xFF, 0xD8};
  for (const Bytes& s : {segment(0xE1, exif), segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6))})
    out.insert(out.end(), s.begin(), s.end());
  for (std::uint8_t x : {0x12, 0x34, 0xFF, 0xD9}) out.push_back(x);
  return out;
}

}  // namespace

// A picture is a finding only when what it carries could identify someone: a picture that is
// merely turned by its Exif block is examined and raises nothing.
TEST(IWorkInspection, PicturesAreFindingsOnlyForIdentifyingData) {
  struct Case {
    const char* what;
    std::uint16_t tag;
    bool finding;
  };
  for (const Case& c :
       {Case{"orientation only", 0x0112, false}, Case{"camera model", 0x0110, true}, Case{"artist", 0x013B, true}}) {
    OfficePackage package;
    package.format = DocumentFormat::iwork;
    package.set("Data/photo-1.jpg", jpegWithExifTag(c.tag));
    Inventory inv;
    IWork::inspect(package, inv);
    EXPECT_EQ(inv.count("I-2"), c.finding ? 1 : 0) << c.what;
    EXPECT_TRUE(has(inv.coverage.examined, "Data/photo-1.jpg")) << c.what;
  }
}

namespace {

// A binary property list of the given objects (each already encoded), one-byte offsets and references.
Bytes bplist(const std::vector<Bytes>& objects, std::uint8_t top, std::uint64_t countOverride = 0) {
  Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<std::uint8_t> offsets;
  for (const auto& o : objects) {
    offsets.push_back(static_cast<std::uint8_t>(out.size()));
    out.insert(out.end(), o.begin(), o.end());
  }
  const std::uint64_t table = out.size();
  out.insert(out.end(), offsets.begin(), offsets.end());
  Bytes trailer(32, 0);
  trailer[6] = 1;
  trailer[7] = 1;
  const std::uint64_t count = countOverride ? countOverride : objects.size();
  for (int i = 0; i < 8; ++i) {
    trailer[8 + i] = static_cast<std::uint8_t>(count >> (56 - 8 * i));
    trailer[16 + i] = static_cast<std::uint8_t>(std::uint64_t{top} >> (56 - 8 * i));
    trailer[24 + i] = static_cast<std::uint8_t>(table >> (56 - 8 * i));
  }
  out.insert(out.end(), trailer.begin(), trailer.end());
  return out;
}

}  // namespace

TEST(Plist, BinaryListsAndHostileOnes) {
  // { "b": "two", "a": ["one"] } -> strings by ascending key: one, two
  const Bytes dict{0xD2, 1, 2, 3, 4};
  const Bytes keyB{0x51, 'b'}, keyA{0x51, 'a'}, two{0x53, 't', 'w', 'o'}, array{0xA1, 5}, one{0x53, 'o', 'n', 'e'};
  auto good = Plist::strings(bplist({dict, keyB, keyA, two, array, one}, 0));
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, (std::vector<std::string>{"one", "two"}));

  // An array that holds itself.
  EXPECT_FALSE(Plist::strings(bplist({{0xA1, 0}}, 0)));
  // A reference past the object count.
  EXPECT_FALSE(Plist::strings(bplist({{0xA1, 9}}, 0)));
  // An object count beyond the table.
  EXPECT_FALSE(Plist::strings(bplist({{0x51, 'a'}}, 0, 1u << 30)));
  // A string longer than the file.
  EXPECT_FALSE(Plist::strings(bplist({{0x5F, 0x13, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}, 0)));
  // Nesting deeper than the bound: a chain of one-element arrays.
  std::vector<Bytes> chain;
  for (int i = 0; i < 100; ++i) chain.push_back({0xA1, static_cast<std::uint8_t>(i + 1)});
  chain.push_back({0x51, 'x'});
  EXPECT_FALSE(Plist::strings(bplist(chain, 0)));
  // Shared references that would multiply: each array holds the next one twice.
  std::vector<Bytes> fan;
  for (int i = 0; i < 40; ++i)
    fan.push_back({0xA2, static_cast<std::uint8_t>(i + 1), static_cast<std::uint8_t>(i + 1)});
  fan.push_back({0x51, 'x'});
  EXPECT_FALSE(Plist::strings(bplist(fan, 0)));
  // Truncated file.
  EXPECT_FALSE(Plist::strings(Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2}));
}

TEST(Plist, XMLAndTextForms) {
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist "
      "version=\"1.0\"><dict><key>z</key><string>last</string>"
      "<key>a</key><array><string>first</string><integer>3</integer></array></dict></plist>";
  auto x = Plist::strings(Bytes(xml.begin(), xml.end()));
  ASSERT_TRUE(x);
  EXPECT_EQ(*x, (std::vector<std::string>{"first", "last"}));
  const std::string entity =
      "<!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><plist><string>&e;</string></plist>";
  EXPECT_FALSE(Plist::strings(Bytes(entity.begin(), entity.end())));
  const std::string text = "{ b = \"two words\"; a = ( one, <0fab> ); }";
  auto t = Plist::strings(Bytes(text.begin(), text.end()));
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (std::vector<std::string>{"one", "two words"}));
  std::string deep(200, '(');
  EXPECT_FALSE(Plist::strings(Bytes(deep.begin(), deep.end())));
  const std::string prose = "just some words";
  EXPECT_FALSE(Plist::strings(Bytes(prose.begin(), prose.end())));
}

}  // namespace i_work_inspection_tests
