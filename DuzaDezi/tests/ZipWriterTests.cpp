/*
 * Checks the bytes ZipWriter produces in three ways: by looking at fixed header offsets, by
 * reading the archive back with ZipArchive, and by handing it to Python's zipfile and, where
 * present, unzip. finish does not close a writer, and two tests rely on this by calling it again
 * or adding entries after it. Refusals go through addError, which turns the thrown ZipError into a
 * value that can be compared.
 */
#include "duzadezi/Zip/ZipWriter.h"

#include "duzadezi/Zip/ZipArchive.h"

#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>

#include "TempFolder.h"

using namespace duzadezi;
using fixtures::Bytes;
using fixtures::bytesOf;

namespace {

// Reads little-endian, the byte order of ZIP fields: the bytes 00 08 give 0x0800. The caller must
// keep p + 1 inside b.
std::uint16_t u16At(const Bytes& b, std::size_t p) { return static_cast<std::uint16_t>(b[p] | (b[p + 1] << 8)); }

ZipError addError(ZipWriter& writer, const std::string& name, const Bytes& data) {
  try {
    writer.add(name, data, ZipWriter::Method::deflated);
  } catch (const ZipError& error) {
    return error;
  }
  // Reached only when add did not throw. The failure is recorded without ending the test, and the
  // value below merely gives the caller something to compare.
  ADD_FAILURE() << name << " was added";
  return ZipError::notAZip();
}

// A scratch file in a private folder that removes itself.
struct ScratchFile {
  // Must stay above path: members are initialised in declaration order, and path is built from
  // this folder.
  calverin::platform::testing::TempFolder folder;
  std::filesystem::path path;
  explicit ScratchFile(const Bytes& data, const std::string& suffix) : path(folder.path() / ("scratch" + suffix)) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  }
};

// Seeds a new generator on each call, so equal n gives equal bytes and a test can rebuild its
// input instead of keeping it.
Bytes randomBytes(std::size_t n) {
  std::mt19937 rng(42);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

}  // namespace

TEST(ZipWriter, EmptyArchiveIsOneEndRecord) {
  Bytes expected = {0x50, 0x4B, 0x05, 0x06};
  // The end record is 22 bytes without a comment: the four signature bytes, then counts, sizes and
  // offsets that are all zero here.
  expected.resize(22, 0);
  EXPECT_EQ(ZipWriter().finish(), expected);
}

TEST(ZipWriter, LayoutOfStoredAndDeflatedEntries) {
  ZipWriter writer;
  // Added first so that its data has a known place: 30 bytes of local header plus the 8 letters of
  // the name make offset 38, provided no extra field comes between.
  writer.add("mimetype", bytesOf("application/vnd.oasis.opendocument.text"), ZipWriter::Method::stored);
  const Bytes text = bytesOf(std::string(4000, 'a') + "end");
  writer.add("content.xml", text, ZipWriter::Method::deflated);
  writer.add("empty.xml", {}, ZipWriter::Method::deflated);
  writer.add("noise.bin", randomBytes(5000), ZipWriter::Method::deflated);
  const Bytes zip = writer.finish();

  // mimetype's data starts at byte 38.
  EXPECT_EQ(std::string(zip.begin() + 38, zip.begin() + 38 + 39), "application/vnd.oasis.opendocument.text");
  EXPECT_EQ(u16At(zip, 8), 0);  // stored

  ZipArchive archive(zip);
  ASSERT_EQ(archive.entries().size(), 4u);
  const auto& e = archive.entries();
  EXPECT_EQ(e[0].method, 0);
  EXPECT_EQ(e[1].method, 8);
  EXPECT_LT(e[1].compressedSize, e[1].uncompressedSize);
  EXPECT_EQ(e[2].method, 0);  // empty data does not shrink
  EXPECT_EQ(e[3].method, 0);  // random data does not shrink
  for (const auto& entry : e) {
    // A DOS date holds the years since 1980 from bit 9, the month from bit 5 and the day below:
    // 0x0021 is 1 << 5 | 1, so 1 January 1980. A constant stamp keeps the clock out of the output.
    EXPECT_EQ(entry.dosDate, 0x0021);
    EXPECT_EQ(entry.dosTime, 0);
    EXPECT_EQ(entry.extraFieldBytes, 0);
    // version needed: 10 stored, 20 deflated (local header offset + 4)
    EXPECT_EQ(u16At(zip, static_cast<std::size_t>(entry.localHeaderOffset) + 4), entry.method == 8 ? 20 : 10);
  }
  EXPECT_EQ(archive.contents(e[1]), text);
  EXPECT_TRUE(archive.contents(e[2]).empty());
  EXPECT_EQ(archive.contents(e[3]), randomBytes(5000));
}

TEST(ZipWriter, UTF8FlagOnlyForNonASCIINames) {
  ZipWriter writer;
  writer.add("plain.txt", bytesOf("a"), ZipWriter::Method::stored);
  writer.add("caf\xC3\xA9.txt", bytesOf("b"), ZipWriter::Method::stored);
  const Bytes zip = writer.finish();
  ZipArchive archive(zip);
  const auto& e = archive.entries();
  EXPECT_EQ(u16At(zip, static_cast<std::size_t>(e[0].localHeaderOffset) + 6), 0);
  // The flags sit 6 bytes into a local header; bit 11, 0x0800, marks the name as UTF-8.
  EXPECT_EQ(u16At(zip, static_cast<std::size_t>(e[1].localHeaderOffset) + 6), 0x0800);
  EXPECT_EQ(e[1].name, "caf\xC3\xA9.txt");
  // Flags in the central records: find them by signature.
  int utf8Records = 0;
  for (std::size_t i = 0; i + 46 < zip.size(); ++i)
    if (zip[i] == 0x50 && zip[i + 1] == 0x4B && zip[i + 2] == 1 && zip[i + 3] == 2)
      utf8Records += u16At(zip, i + 8) == 0x0800;
  EXPECT_EQ(utf8Records, 1);
}

TEST(ZipWriter, SameInputGivesSameBytes) {
  const auto build = [] {
    ZipWriter writer;
    writer.add("[Content_Types].xml", bytesOf("<Types/>"), ZipWriter::Method::deflated);
    writer.add("word/document.xml", bytesOf(std::string(1000, 'x')), ZipWriter::Method::deflated);
    return writer.finish();
  };
  const Bytes first = build();
  EXPECT_EQ(first, build());
  ZipWriter writer;
  writer.add("a", bytesOf("a"), ZipWriter::Method::stored);
  // finish leaves the writer as it was, so a second call gives the same archive.
  EXPECT_EQ(writer.finish(), writer.finish());
}

TEST(ZipWriter, RefusedNamesChangeNothing) {
  ZipWriter writer;
  writer.add("doc.xml", bytesOf("<a/>"), ZipWriter::Method::deflated);
  const Bytes before = writer.finish();
  EXPECT_EQ(addError(writer, "../x", {}), ZipError::unsafeName("../x"));
  EXPECT_EQ(addError(writer, "/x", {}), ZipError::unsafeName("/x"));
  EXPECT_EQ(addError(writer, "C:x", {}), ZipError::unsafeName("C:x"));
  // Clashes with doc.xml, because names are compared without regard to case.
  EXPECT_EQ(addError(writer, "Doc.xml", {}), ZipError::duplicateName("Doc.xml"));
  EXPECT_EQ(writer.count(), 1);
  EXPECT_EQ(writer.finish(), before);

  // Case and normalisation variants of a name are the same entry.
  writer.add("\xC3\x89t\xC3\xA9.xml", bytesOf("<a/>"), ZipWriter::Method::stored);
  // The stored name uses precomposed letters, this one a plain E or e followed by a combining
  // accent, and its suffix is in capitals. Only folding both case and normalisation finds the
  // match.
  EXPECT_EQ(addError(writer, "E\xCC\x81te\xCC\x81.XML", {}), ZipError::duplicateName("E\xCC\x81te\xCC\x81.XML"));
}

TEST(ZipWriter, EntryLimitAndRetryAfterRefusal) {
  ZipWriter writer;
  // The entry count is a 16-bit field whose top value, 65535, signals ZIP64, so 65534 is the
  // largest plain count.
  for (int i = 0; i < 65534; ++i) writer.add("e" + std::to_string(i), {}, ZipWriter::Method::stored);
  EXPECT_EQ(addError(writer, "one-more", {}), ZipError::tooLarge("one-more"));
  EXPECT_EQ(writer.count(), 65534);
  // The refused name was not reserved: the same name is refused again for its
  // size, not as a duplicate.
  EXPECT_EQ(addError(writer, "one-more", {}), ZipError::tooLarge("one-more"));
  ZipArchive::Limits limits;
  limits.maxEntries = 65534;
  EXPECT_EQ(ZipArchive(writer.finish(), limits).entries().size(), 65534u);
}

TEST(ZipWriter, RealReadersAcceptTheOutput) {
  ZipWriter writer;
  writer.add("mimetype", bytesOf("application/vnd.oasis.opendocument.text"), ZipWriter::Method::stored);
  writer.add("content.xml", bytesOf(std::string(3000, 'y')), ZipWriter::Method::deflated);
  writer.add("Pictures/caf\xC3\xA9.png", randomBytes(700), ZipWriter::Method::deflated);
  writer.add("dir/", {}, ZipWriter::Method::stored);
  const ScratchFile file(writer.finish(), ".zip");
  // A failed assert gives a nonzero exit status. testzip reads every entry and checks its CRC, and
  // the accent is passed as a Python escape, which keeps the script ASCII.
  const std::string python =
      "/usr/bin/python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
      "assert z.testzip() is None; "
      "assert all(i.date_time == (1980,1,1,0,0,0) for i in z.infolist()); "
      "assert z.namelist()[2] == 'Pictures/caf\\u00e9.png'\" " +
      file.path.string();
  EXPECT_EQ(std::system(python.c_str()), 0);
  if (std::filesystem::exists("/usr/bin/unzip")) {
    const std::string unzip = "/usr/bin/unzip -tq " + file.path.string() + " >/dev/null";
    EXPECT_EQ(std::system(unzip.c_str()), 0);
  }
}
