/*
 * Checks a ZIP reader against archives assembled in memory. A test typically starts from stored()
 * or deflated() entries, changes a few header fields, calls build() and hands the bytes to the
 * ZipArchive constructor, which judges the structure; contents() then judges the size, checksum
 * and method of a single entry. Refusals go through openError(), which turns the thrown ZipError
 * into a value to compare. The Entry and Archive types describe what is written, while
 * ZipArchive::Entry is what was read back. Later tests add large DEFLATE streams of zeros and,
 * where present, a folder of office files.
 */
#include "duzadezi/Zip/ZipArchive.h"

#include "ZipFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

using namespace duzadezi;
using namespace duzadezi::fixtures;

namespace {

// Opens an archive that must be refused and returns the reason. If it opens after all, ADD_FAILURE
// marks the test as failed without leaving the function, so a value still has to be returned; the
// test then fails even where notAZip() was expected.
ZipError openError(const Bytes& data, ZipArchive::Limits limits = {}) {
  try {
    ZipArchive archive(data, limits);
  } catch (const ZipError& error) {
    return error;
  }
  ADD_FAILURE() << "archive opened";
  return ZipError::notAZip();
}

// Takes the entry by value, so a caller that passes a variable keeps it and can change it for
// another archive.
Archive one(Entry e) {
  Archive a;
  a.entries.push_back(std::move(e));
  return a;
}

// One row of the refusal table. build is a function, so the archive is made only when its row is
// reached, under that row's trace.
struct RefusalCase {
  const char* title;
  std::function<Bytes()> build;
  ZipError expected;
  ZipArchive::Limits limits = {};
};

}  // namespace

TEST(ZipArchive, HostileArchivesAreRefusedWithTheirReason) {
  const Bytes megabyte(1 << 20, 'a');
  // An end record takes 22 bytes, so 21 can't hold one. The 70000 bytes of x are long enough but
  // carry no signature, and they outgrow the 65557 bytes (22 + a comment of at most 65535) within
  // which the record must begin.
  const std::vector<RefusalCase> cases = {
      {"shorter than an end record", [] { return Bytes(21, 0); }, ZipError::notAZip()},
      {"no end record", [] { return Bytes(70000, 'x'); }, ZipError::notAZip()},
      {"bytes after the comment",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         a.comment = bytesOf("note");
         // This byte follows the comment, so the end record with its comment stops one byte short
         // of the end of the data.
         a.trailing = bytesOf("!");
         return a.build();
       },
       ZipError::notAZip()},
      {"two end records",
       [] {
         // The comment holds a second end record that also ends at the last byte.
         Archive inner;
         Bytes second = inner.build();  // an empty archive: one 22-byte end record
         Archive a = one(stored("a.txt", "hi"));
         // Both records account for the data up to its last byte, so nothing tells which of the
         // two directories is meant.
         a.comment = second;
         return a.build();
       },
       ZipError::corrupt("two end records")},
      {"multi-disk end record",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         // The end record holds two disk numbers and a central record a third. They are 0 in an
         // archive made of one piece; this case and the next two set one of them each.
         a.disk = 1;
         return a.build();
       },
       ZipError::multiDisk()},
      {"directory starts on another disk",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         a.directoryDisk = 2;
         return a.build();
       },
       ZipError::multiDisk()},
      {"entry on another disk",
       [] {
         Entry e = stored("a.txt", "hi");
         e.diskStart = 3;
         return one(e).build();
       },
       ZipError::multiDisk()},
      {"directory overruns the end record",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         // The directory starts at 37 (30 + 5 for the name + 2 of data), and 37 + 500 lies far
         // beyond the end record.
         a.directorySizeOverride = 500;
         return a.build();
       },
       ZipError::corrupt("central directory overruns the end record")},
      {"directory size larger than its entries",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         // Offset 0 holds a local header, not a central record, and the 40 bytes set below are
         // fewer than the 46 fixed bytes of a central record.
         a.directoryOffsetOverride = 0;
         a.directorySizeOverride = 40;
         return a.build();
       },
       ZipError::corrupt("central directory entry")},
      {"directory size does not match",
       [] {
         Archive a;
         a.entries = {stored("a.txt", "hi"), stored("b.txt", "ho")};
         // One record is read and the bytes of the second are left over. The next case does the
         // same with a count of 0 and one record.
         a.countOverride = 1;
         return a.build();
       },
       ZipError::corrupt("central directory size does not match its entries")},
      {"no records but a directory size",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         a.countOverride = 0;
         return a.build();
       },
       ZipError::corrupt("central directory size does not match its entries")},
      {"one entry more than the limit",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         // Only the claimed count is over the limit, 3 against 2; the archive holds a single
         // entry. The refusal therefore rests on the end record, not on counting what was read.
         a.countOverride = 3;
         return a.build();
       },
       ZipError::tooManyEntries(3),
       [] {
         // The lambda is called on the spot, because the row takes a Limits value and not a
         // function.
         ZipArchive::Limits l;
         l.maxEntries = 2;
         return l;
       }()},
      {"encrypted in the central record",
       [] {
         Entry e = stored("secret.xml", "x");
         // Bit 0 of the flags means encrypted. Here it is set in the central record only, in the
         // next case in the local header only; either is enough for a refusal.
         e.flags = 1;
         e.localFlags = 0;
         return one(e).build();
       },
       ZipError::encryptedEntry("secret.xml")},
      {"encrypted in the local header only",
       [] {
         Entry e = stored("secret.xml", "x");
         e.localFlags = 1;
         return one(e).build();
       },
       ZipError::encryptedEntry("secret.xml")},
      {"local header missing",
       [] {
         Entry e = stored("a.txt", "hi");
         // One byte into the local header, where its signature no longer lines up.
         e.offsetOverride = 1;
         return one(e).build();
       },
       ZipError::corrupt("local header of a.txt")},
      {"local header offset past the end",
       [] {
         Entry e = stored("a.txt", "hi");
         e.offsetOverride = 100000;
         return one(e).build();
       },
       ZipError::corrupt("offset 100000 out of range")},
      {"local name differs",
       [] {
         Entry e = stored("a.txt", "hi");
         // From here on, single fields of the local header are made to contradict the central
         // record. A reader that goes by the one and a reader that goes by the other would see
         // different entries, so a difference is refused.
         e.localName = "b.txt";
         return one(e).build();
       },
       ZipError::localHeaderMismatch("a.txt")},
      {"local method differs",
       [] {
         Entry e = stored("a.txt", "hi");
         e.localMethod = 8;
         return one(e).build();
       },
       ZipError::localHeaderMismatch("a.txt")},
      {"local CRC differs",
       [] {
         Entry e = stored("a.txt", "hi");
         e.localCRC = 1234;
         return one(e).build();
       },
       ZipError::localHeaderMismatch("a.txt")},
      {"local size differs",
       [] {
         Entry e = stored("a.txt", "hi");
         e.localUncompressed = 7;
         return one(e).build();
       },
       ZipError::localHeaderMismatch("a.txt")},
      {"zeroed local sizes without a data descriptor flag",
       [] {
         Entry e = stored("a.txt", "hi");
         // Zeros in these three fields are accepted only when flag bit 3 announces a data
         // descriptor behind the data; AcceptedEdgeCases has that form.
         e.localCRC = 0;
         e.localCompressed = 0;
         e.localUncompressed = 0;
         return one(e).build();
       },
       ZipError::localHeaderMismatch("a.txt")},
      {"data runs past the archive",
       [] {
         Entry e = stored("a.txt", "hi");
         e.compressedSize = 5000;
         // All ones match any central size, so the case gets past the header comparison and fails
         // on the range of the data.
         e.localCompressed = 0xFFFFFFFF;
         return one(e).build();
       },
       ZipError::corrupt("data of a.txt")},
      {"ZIP64 sizes without the extra field",
       [] {
         Entry e = stored("a.txt", "hi");
         e.zip64 = true;
         Archive a = one(e);
         // The loop looks for id 1 followed by length 24, the room for three 8-byte values. With
         // the id changed to 0x0099 the reader finds no ZIP64 field, yet the sizes still refer to
         // one, so reading the first value at offset 0 of nothing fails.
         Bytes built = a.build();
         // Turn the extra-field id 0x0001 into another id.
         for (std::size_t i = 0; i + 4 < built.size(); ++i)
           if (built[i] == 0x01 && built[i + 1] == 0x00 && built[i + 2] == 24 && built[i + 3] == 0) {
             built[i] = 0x99;
             break;
           }
         return built;
       },
       ZipError::corrupt("offset 0 out of range")},
      {"ZIP64 size with a top bit set",
       [] {
         Entry e = stored("a.txt", "hi");
         // The true size 2 with bit 62 set as well. It doesn't fit a 32-bit size field, hence the
         // ZIP64 form.
         e.compressedSize = 0x4000000000000002ull;
         e.zip64 = true;
         return one(e).build();
       },
       ZipError::corrupt("size out of range")},
      {"ZIP64 locator missing",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         // A count of 0xFFFF says that the real count is in a ZIP64 end record, which is reached
         // through a locator in front of the plain end record. None was written here.
         a.countOverride = 0xFFFF;
         return a.build();
       },
       ZipError::corrupt("ZIP64 locator missing")},
      {"ZIP64 end record missing",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         a.zip64End = true;
         // The locator is there, but offset 0 holds the local header of a.txt and no ZIP64 end
         // record.
         a.zip64RecordOffsetOverride = 0;
         return a.build();
       },
       ZipError::corrupt("ZIP64 end record missing")},
      {"ZIP64 end record on another disk",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         a.zip64End = true;
         a.zip64Disk = 1;
         return a.build();
       },
       ZipError::multiDisk()},
      {"ZIP64 entry count beyond the limit",
       [] {
         Archive a = one(stored("a.txt", "hi"));
         a.zip64End = true;
         // No limits are given for this row, so 20001 has to exceed the default number of entries.
         a.zip64Count = 20001;
         return a.build();
       },
       ZipError::tooManyEntries(20001)},
      {"encryption is reported before the name",
       [] {
         Entry e = stored("../x", "x");
         // The name alone would be refused too, as the next case shows. The result fixes the order
         // of the two checks.
         e.flags = 1;
         return one(e).build();
       },
       ZipError::encryptedEntry("../x")},
      {"traversal name", [] { return one(stored("../x", "")).build(); }, ZipError::unsafeName("../x")},
      {"dot piece", [] { return one(stored("a/./b", "")).build(); }, ZipError::unsafeName("a/./b")},
      {"backslash climbing out", [] { return one(stored("a\\..\\..\\x", "")).build(); },
       ZipError::unsafeName("a\\..\\..\\x")},
      {"drive letter with backslashes", [] { return one(stored("C:\\x", "")).build(); }, ZipError::unsafeName("C:\\x")},
      {"slashes only", [] { return one(stored("//", "")).build(); }, ZipError::unsafeName("//")},
      {"a backslash name colliding with a plain one",
       [] {
         Archive a;
         // Names are compared after backslashes have become slashes, so both read xl/styles.xml.
         // The error still gives the second name as it was written.
         a.entries = {stored("xl/styles.xml", "<a/>"), stored("xl\\styles.xml", "<a/>")};
         return a.build();
       },
       ZipError::duplicateName("xl\\styles.xml")},
      {"a leading slash colliding with a plain name",
       [] {
         Archive a;
         // Dropping the leading slash and ignoring case makes both names word/document.xml.
         a.entries = {stored("/word/document.xml", "<a/>"), stored("Word/Document.xml", "<a/>")};
         return a.build();
       },
       ZipError::duplicateName("Word/Document.xml")},
      {"drive letter", [] { return one(stored("C:x", "")).build(); }, ZipError::unsafeName("C:x")},
      {"drive letter after an accented character", [] { return one(stored("e\xCC\x81:x", "")).build(); },
       ZipError::unsafeName("e\xCC\x81:x")},
      {"empty name", [] { return one(stored("", "")).build(); }, ZipError::unsafeName("")},
      {"NUL in the name", [] { return one(stored(std::string("a\0b", 3), "")).build(); },
       ZipError::unsafeName(std::string("a\0b", 3))},
      {"duplicate by case",
       [] {
         Archive a;
         a.entries = {stored("A.xml", "<a/>"), stored("a.XML", "<a/>")};
         return a.build();
       },
       ZipError::duplicateName("a.XML")},
      {"duplicate by Unicode case and normalisation",
       [] {
         Archive a;
         // "É" precomposed, then "é" as e + combining acute.
         a.entries = {stored("\xC3\x89.xml", "<a/>"), stored("e\xCC\x81.xml", "<a/>")};
         return a.build();
       },
       ZipError::duplicateName("e\xCC\x81.xml")},
      {"declared size past the data",
       [] {
         Entry e = stored("big.xml", "x");
         // 268435457 is 256 MiB + 1. For a stored entry the data would have to be that long as
         // well, so the missing data is reported and not the size. The next case deflates the
         // entry and states its true compressed size, which leaves the size limit as the reason.
         e.uncompressedSize = 268435457;
         e.compressedSize = 268435457;
         e.localCompressed = e.localUncompressed = 0xFFFFFFFF;
         return one(e).build();
       },
       ZipError::corrupt("data of big.xml")},
      {"declared XML size over the limit",
       [] {
         Entry e = stored("big.xml", "x");
         e.method = 8;
         e.payload = rawDeflate(bytesOf("x"));
         e.compressedSize = e.payload.size();
         e.uncompressedSize = 268435457;
         e.localUncompressed = 0xFFFFFFFF;
         return one(e).build();
       },
       ZipError::tooLarge("big.xml")},
      {"archive total over the limit",
       [] {
         Archive a;
         for (int i = 0; i < 3; ++i) {
           Entry e = deflated("p" + std::to_string(i) + ".bin", Bytes(10, 'a'));
           // Two entries declare 800 in total, which fits under 1000; the third brings 1200. The
           // all-ones local size lets the false size pass the header comparison.
           e.uncompressedSize = 400;
           e.localUncompressed = 0xFFFFFFFF;
           a.entries.push_back(e);
         }
         return a.build();
       },
       ZipError::tooLarge("archive"),
       [] {
         ZipArchive::Limits l;
         l.maxTotalSize = 1000;
         return l;
       }()},
      {"XML total over the limit",
       [] {
         Archive a;
         for (int i = 0; i < 3; ++i) {
           Entry e = deflated("p" + std::to_string(i) + ".xml", Bytes(10, 'a'));
           // The same sums as before, but with .xml names and only the XML total limited, so the
           // error names XML and not the archive.
           e.uncompressedSize = 400;
           e.localUncompressed = 0xFFFFFFFF;
           a.entries.push_back(e);
         }
         return a.build();
       },
       ZipError::tooLarge("XML"),
       [] {
         ZipArchive::Limits l;
         l.maxTotalXMLSize = 1000;
         return l;
       }()},
      {"binary bomb below the ratio",
       [] {
         Entry e = deflated("image.png", Bytes(10, 'a'));
         // Padding keeps the data as long as compressedSize says. 1048576 / 892 is about 1175.5 to
         // 1 and is refused; one byte more, about 1174.2 to 1, passes in AcceptedEdgeCases.
         e.payload.resize(892, 0);
         e.compressedSize = 892;
         e.uncompressedSize = 1048576;
         return one(e).build();
       },
       ZipError::ratioExceeded("image.png")},
      {"XML bomb below the ratio",
       [] {
         Entry e = deflated("word/document.xml", Bytes(10, 'a'));
         // XML entries have a much lower ratio limit: 1048576 / 4914 is about 213.4 to 1 and is
         // already refused.
         e.payload.resize(4914, 0);
         e.compressedSize = 4914;
         e.uncompressedSize = 1048576;
         return one(e).build();
       },
       ZipError::ratioExceeded("word/document.xml")},
  };
  // The rows share one loop: the trace adds the title to a failure message, and EXPECT lets the
  // remaining rows run after a failure.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const ZipError error = openError(c.build(), c.limits);
    EXPECT_EQ(error, c.expected) << error.description() << " / expected " << c.expected.description();
  }
}

TEST(ZipArchive, OverlappingEntriesAreRefused) {
  // The first entry's data holds a complete local header for "b", and the
  // central record of "b" points at it: the two entries share bytes.
  const Bytes content = bytesOf("payload");
  // A local header written by hand in field order: signature, version, flags, method, time, date,
  // CRC, compressed size, uncompressed size, name length, extra length. Its values must agree with
  // the central record of b, or the header comparison would refuse the archive before the overlap
  // is seen.
  Bytes inner;
  le32(inner, 0x04034B50);
  le16(inner, 10);
  le16(inner, 0);
  le16(inner, 0);
  le16(inner, 0);
  le16(inner, 0x21);
  le32(inner, crcOf(content));
  // Both sizes are the seven bytes of "payload".
  le32(inner, 7);
  le32(inner, 7);
  le16(inner, 1);
  le16(inner, 0);
  inner.push_back('b');
  put(inner, content);

  Archive a;
  a.entries = {stored("a", inner), stored("b", content)};
  // The data of a spans bytes 31 to 69 (31 + 38), and the header, name and data of the inner b
  // fill just that span.
  a.entries[1].offsetOverride = 31;  // 30 + the one-byte name "a"
  EXPECT_EQ(openError(a.build()), ZipError::overlappingEntries());

  // Data declared one byte longer than it is runs into the next header.
  Archive b;
  b.entries = {stored("a.txt", "hello"), stored("b.txt", "world")};
  // "hello" has five bytes, so the sixth is the first byte of the header of b.txt. The all-ones
  // local sizes below keep this from being reported as a header mismatch.
  b.entries[0].compressedSize = b.entries[0].uncompressedSize = 6;
  b.entries[0].localCompressed = b.entries[0].localUncompressed = 0xFFFFFFFF;
  EXPECT_EQ(openError(b.build()), ZipError::overlappingEntries());
}

TEST(ZipArchive, TwoRecordsForOneLocalHeaderAreRefused) {
  // A local header carries one name, so two records that point at it carry
  // that name twice: the duplicate check meets them first.
  Archive a;
  a.entries = {stored("a.txt", "hello")};
  // The list holds indices into entries. Naming 0 twice writes two central records for the one
  // local header.
  a.centralOrder = std::vector<std::size_t>{0, 0};
  EXPECT_EQ(openError(a.build()), ZipError::duplicateName("a.txt"));
}

TEST(ZipArchive, DataRunningIntoTheDirectoryOverlaps) {
  Entry e = stored("a.txt", "hello");
  // The entry is the last one, so its sixth byte is the first of the central directory. The
  // directory bounds the data just as another entry would.
  e.compressedSize = e.uncompressedSize = 6;
  e.localCompressed = e.localUncompressed = 0xFFFFFFFF;
  EXPECT_EQ(openError(one(e).build()), ZipError::overlappingEntries());
}

// The counterpart of the refusal table: values exactly at a limit and unusual but permitted forms,
// which a stricter check would wrongly turn away.
TEST(ZipArchive, AcceptedEdgeCases) {
  // An empty archive.
  {
    ZipArchive archive(Archive().build());
    EXPECT_TRUE(archive.entries().empty());
  }
  // A comment ending at the last byte is kept.
  {
    Archive a = one(stored("a.txt", "hi"));
    // The comment starts with the signature of an end record. Read as one, its length field would
    // consist of letters and claim thousands of bytes, so it wouldn't end at the last byte and
    // doesn't count as a second end record.
    a.comment = bytesOf("PK\x05\x06 looks like a signature");
    ZipArchive archive(a.build());
    EXPECT_EQ(archive.comment(), a.comment);
  }
  // Exactly maxEntries entries.
  {
    Archive a;
    a.entries = {stored("a", "1"), stored("b", "2")};
    ZipArchive::Limits limits;
    // The limit is inclusive: two entries pass with a limit of 2.
    limits.maxEntries = 2;
    EXPECT_EQ(ZipArchive(a.build(), limits).entries().size(), 2u);
  }
  // Safe names with empty pieces and a directory.
  {
    Archive a;
    // Neither colon makes a drive letter: ab:c has two letters before it, and in the last name the
    // colon is joined with a combining accent. Plain C:x is refused in the table above.
    a.entries = {stored("a//b", "x"), stored("dir/", ""), stored("ab:c", "y"), stored("a:\xCC\x81", "z")};
    ZipArchive archive(a.build());
    EXPECT_TRUE(archive.entries()[1].isDirectory());
    EXPECT_FALSE(archive.entries()[0].isDirectory());
  }
  // The ratio boundary: 893 bytes for a 1 MiB binary entry, 4915 for XML.
  {
    Entry binary = deflated("image.png", Bytes(10, 'a'));
    binary.payload.resize(893, 0);
    binary.compressedSize = 893;
    binary.uncompressedSize = 1048576;
    EXPECT_NO_THROW(ZipArchive(one(binary).build()));
    // Copied from the binary entry, so method and declared size stay the same; the .xml name alone
    // brings the lower ratio limit, which 4915 bytes just meet.
    Entry xml = binary;
    xml.name = "a.xml";
    xml.payload.resize(4915, 0);
    xml.compressedSize = 4915;
    EXPECT_NO_THROW(ZipArchive(one(xml).build()));
    // 65536 bytes always pass.
    Entry small = binary;
    // 65536 to 1 is far beyond both ratio limits, so a declared size this small is exempt from the
    // ratio check.
    small.payload.resize(1, 0);
    small.compressedSize = 1;
    small.uncompressedSize = 65536;
    EXPECT_NO_THROW(ZipArchive(one(small).build()));
  }
  // An XML entry declaring exactly 256 MiB passes the size check.
  {
    Entry e = deflated("big.xml", Bytes(10, 'a'));
    // 268435456 / 1400000 is about 192 to 1, below the ratio that XML may have, so that only the
    // size limit is put to the test.
    e.payload.resize(1400000, 0);
    e.compressedSize = e.payload.size();
    e.uncompressedSize = 268435456;
    EXPECT_NO_THROW(ZipArchive(one(e).build()));
  }
  // Data descriptors: zero local sizes and CRC with bit 3.
  {
    Entry e = deflated("word/document.xml", bytesOf("<w:document/>"));
    // Bit 3 says that the CRC and sizes follow the data. The reader has to take them from the
    // central record, since the local header has zeros.
    e.flags = 0x0008;
    e.dataDescriptor = true;
    ZipArchive archive(one(e).build());
    EXPECT_EQ(archive.contents(archive.entries()[0]), bytesOf("<w:document/>"));
  }
  // All-ones local sizes match any central size.
  {
    Entry e = stored("a.txt", "hello");
    // All ones say that the real size is elsewhere, so there is nothing to compare with the
    // central record.
    e.localCompressed = e.localUncompressed = 0xFFFFFFFF;
    EXPECT_NO_THROW(ZipArchive(one(e).build()));
  }
  // ZIP64 end record and extra field.
  {
    Archive a;
    a.entries = {stored("a.txt", "hello"), deflated("b.xml", bytesOf("<b>text</b>"))};
    a.entries[1].zip64 = true;
    a.zip64End = true;
    ZipArchive archive(a.build());
    ASSERT_EQ(archive.entries().size(), 2u);
    EXPECT_EQ(archive.contents(archive.entries()[1]), bytesOf("<b>text</b>"));
    // 4 bytes of id and length plus three 8-byte values: 4 + 24 = 28.
    EXPECT_EQ(archive.entries()[1].extraFieldBytes, 28);
  }
}

TEST(ZipArchive, CentralOrderIsKept) {
  Archive a;
  a.entries = {stored("first", "1"), stored("second", "2"), stored("third", "3")};
  // The local headers stay in the order first, second, third, while the central records come as
  // indices 2, 0, 1. entries() follows the central records.
  a.centralOrder = std::vector<std::size_t>{2, 0, 1};
  ZipArchive archive(a.build());
  ASSERT_EQ(archive.entries().size(), 3u);
  EXPECT_EQ(archive.entries()[0].name, "third");
  EXPECT_EQ(archive.entries()[1].name, "first");
  // Entry 0 yields "3", so its data is found through the offset in its own record and not through
  // its place in the list.
  EXPECT_EQ(archive.contents(archive.entries()[0]), bytesOf("3"));
}

TEST(ZipArchive, EntryFieldsComeFromTheCentralRecord) {
  Entry e = deflated("word/document.xml", bytesOf("<doc>hello hello hello</doc>"));
  e.dosTime = 0x6000;
  e.dosDate = 0x5A21;
  // The central extra field takes 5 bytes and the local one 9. The different lengths make the
  // numbers expected below show which of them was used.
  e.centralExtra = {0x55, 0x54, 0x01, 0x00, 0x00};
  e.localExtra = {0x55, 0x54, 0x05, 0x00, 1, 2, 3, 4, 5};
  ZipArchive archive(one(e).build());
  const ZipArchive::Entry& entry = archive.entries()[0];
  EXPECT_EQ(entry.method, 8);
  EXPECT_EQ(entry.crc32, e.crc);
  EXPECT_EQ(entry.dosTime, 0x6000);
  EXPECT_EQ(entry.dosDate, 0x5A21);
  EXPECT_EQ(entry.localHeaderOffset, 0);
  // Fixed header, name and local extra field: 30 + 17 + 9 = 56. With the central length of 5 the
  // data would appear to start four bytes too early.
  EXPECT_EQ(entry.dataOffset, 30 + 17 + 9);
  // The sum of both extra fields, 5 + 9.
  EXPECT_EQ(entry.extraFieldBytes, 14);
}

// Backslashes become slashes and leading slashes go away, while a doubled slash within the name
// stays. Reading the contents afterwards shows that the changed name doesn't get in the way of
// finding the data.
TEST(ZipArchive, BackslashesAndLeadingSlashesReadAsPlainPartNames) {
  const struct {
    std::string written;
    std::string read;
  } cases[] = {
      {"xl\\styles.xml", "xl/styles.xml"},
      {"/xl/theme/theme1.xml", "xl/theme/theme1.xml"},
      {"\\word\\media\\image1.png", "word/media/image1.png"},
      {"a//b", "a//b"},
      {"plain.xml", "plain.xml"},
  };
  for (const auto& c : cases) {
    ZipArchive archive(one(stored(c.written, "x")).build());
    ASSERT_EQ(archive.entries().size(), 1u);
    EXPECT_EQ(archive.entries()[0].name, c.read) << c.written;
    EXPECT_EQ(archive.contents(archive.entries()[0]), bytesOf("x"));
  }
}

TEST(ZipArchive, NamesThatAreNotUTF8AreReadAsLatin1) {
  // E9 opens a three-byte sequence in UTF-8, which the following dot can't continue, so the name
  // isn't UTF-8. As Latin-1 it is U+00E9, written C3 A9 in UTF-8.
  ZipArchive archive(one(stored("caf\xE9.txt", "x")).build());
  EXPECT_EQ(archive.entries()[0].name, "caf\xC3\xA9.txt");
}

// These faults show only when data is read. The archives are therefore built outside the try
// blocks: the constructor has to accept them, and contents() has to refuse.
TEST(ZipArchive, ReadingEntriesChecksSizeCRCAndMethod) {
  const Bytes content = bytesOf("hello hello hello hello");
  {
    Entry e = deflated("a.bin", content);
    e.uncompressedSize = content.size() - 1;  // inflates to more than declared
    // The local size is changed along with the central one; a difference between the two would
    // already be refused on opening.
    e.localUncompressed = static_cast<std::uint32_t>(content.size() - 1);
    ZipArchive archive(one(e).build());
    try {
      archive.contents(archive.entries()[0]);
      FAIL();
    } catch (const ZipError& error) {
      EXPECT_EQ(error, ZipError::corrupt("a.bin"));
    }
  }
  {
    Entry e = deflated("a.bin", content);
    // One byte more than the stream yields. Too little data is a size mismatch, whereas too much,
    // as in the block above, counts as corrupt data.
    e.uncompressedSize = content.size() + 1;
    e.localUncompressed = static_cast<std::uint32_t>(content.size() + 1);
    ZipArchive archive(one(e).build());
    // EXPECT_THROW checks only the type. The inner catch compares the reason and throws again, so
    // that the macro still sees the exception.
    EXPECT_THROW(
        try { archive.contents(archive.entries()[0]); } catch (const ZipError& error) {
          EXPECT_EQ(error, ZipError::sizeMismatch("a.bin"));
          throw;
        },
        ZipError);
  }
  {
    Entry e = stored("a.bin", content);
    // Flipping one bit spoils the checksum without touching the data. It is noticed only once the
    // data has been read and summed.
    e.crc ^= 1;
    ZipArchive archive(one(e).build());
    EXPECT_THROW(
        try { archive.contents(archive.entries()[0]); } catch (const ZipError& error) {
          EXPECT_EQ(error, ZipError::crcMismatch("a.bin"));
          EXPECT_EQ(error.description(), "entry a.bin fails its checksum");
          throw;
        },
        ZipError);
  }
  {
    Entry e = stored("a.bin", content);
    // Neither 0 (stored) nor 8 (deflated). An archive with such an entry still opens; only reading
    // that entry fails.
    e.method = 12;
    ZipArchive archive(one(e).build());
    EXPECT_THROW(
        try { archive.contents(archive.entries()[0]); } catch (const ZipError& error) {
          EXPECT_EQ(error, ZipError::unsupportedMethod("a.bin", 12));
          EXPECT_EQ(error.description(), "entry a.bin uses compression method 12");
          throw;
        },
        ZipError);
  }
}

TEST(ZipArchive, DescriptionsEscapeControlCharactersFromNames) {
  // The name holds ESC, the right-to-left override U+202E and DEL. Printed raw, they could colour
  // a terminal or reverse the text after them, so description() spells them out while text() keeps
  // the bytes as they are.
  const ZipError error = ZipError::unsafeName("..\x1B[31m/\xE2\x80\xAEx\x7F");
  EXPECT_EQ(error.description(), "unsafe entry name ..\\x1B[31m/\\u{202E}x\\x7F");
  EXPECT_EQ(error.text(), "..\x1B[31m/\xE2\x80\xAEx\x7F");
  EXPECT_EQ(ZipError::tooManyEntries(20001).description(), "20001 entries is more than an office document has");
  EXPECT_EQ(ZipError::tooLarge("archive").description(), "archive expands to more than any office document holds");
  EXPECT_EQ(ZipError::corrupt("two end records").description(), "damaged archive (two end records)");
  EXPECT_EQ(ZipError::overlappingEntries().description(), "entries share bytes (a ZIP bomb construction)");
}

TEST(ZipArchive, SniffsXML) {
  const auto sniff = [](const std::string& s) {
    const Bytes b(s.begin(), s.end());
    return ZipArchive::Limits::sniffsXML(b);
  };
  EXPECT_TRUE(sniff("  <a/>"));
  EXPECT_TRUE(sniff("\xEF\xBB\xBF<a/>"));
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // end. This is FF FE followed by < and a in little endian; the next line is the big-endian form.
  EXPECT_TRUE(sniff(std::string("\xFF\xFE<\0a\0", 6)));
  EXPECT_TRUE(sniff(std::string("\xFE\xFF\0<\0a", 6)));
  EXPECT_FALSE(sniff(""));
  EXPECT_FALSE(sniff("  x<a/>"));
  // Only a limited stretch at the start is examined: behind 1024 spaces the < is no longer found.
  EXPECT_FALSE(sniff(std::string(1024, ' ') + "<a/>"));
}

TEST(ZipArchive, RealOfficeFilesOpenAndEveryEntryReads) {
  const std::filesystem::path corpus = std::filesystem::path(CALVERIN_CORPORA_DIR) / "office-mat2";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "corpus not present";
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(corpus)) {
    const auto ext = item.path().extension().string();
    // Extensions are compared exactly, so a file ending in .DOCX is passed over.
    if (ext != ".docx" && ext != ".xlsx" && ext != ".odt" && ext != ".odg" && ext != ".odf" && ext != ".epub") continue;
    SCOPED_TRACE(item.path().filename().string());
    std::ifstream in(item.path(), std::ios::binary);
    Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ZipArchive archive(data);
    EXPECT_FALSE(archive.entries().empty());
    // contents() throws when a size, checksum or method is wrong, which fails the test too; the
    // comparison adds that the length is the declared one.
    for (const auto& entry : archive.entries())
      EXPECT_EQ(archive.contents(entry).size(), static_cast<std::size_t>(entry.uncompressedSize));
    ++files;
  }
  // Keeps the test from passing on a folder with few or no matching files.
  EXPECT_GT(files, 10);
}

TEST(ZipArchive, GeneratedBombsAreRefusedBeforeInflating) {
  // Real DEFLATE streams of zeros, about 1:1000; declared sizes are honest.
  const std::uint64_t mib = 1 << 20;
  {
    Archive a;
    // 300 MiB is over the 256 MiB that a single XML entry may declare, so the size is reported
    // although the ratio is too high as well.
    a.entries = {zeroBomb("word/document.xml", 300 * mib, deflatedZeros(300 * mib))};
    EXPECT_EQ(openError(a.build()), ZipError::tooLarge("word/document.xml"));
  }
  {
    Archive a;
    // 100 MiB is within the size limit, but about 1000 to 1 is far over what XML may have.
    a.entries = {zeroBomb("word/document.xml", 100 * mib, deflatedZeros(100 * mib))};
    EXPECT_EQ(openError(a.build()), ZipError::ratioExceeded("word/document.xml"));
  }
  {
    // Binary entries pass the ratio guard (no single DEFLATE layer beats
    // 1:1032) and meet the archive total instead.
    const Bytes payload = deflatedZeros(400 * mib);
    Archive a;
    for (int i = 1; i <= 3; ++i)
      a.entries.push_back(zeroBomb("word/media/image" + std::to_string(i) + ".bin", 400 * mib, payload));
    EXPECT_EQ(openError(a.build()), ZipError::tooLarge("archive"));
    // Without the third entry the total is 800 MiB, and the archive opens. The default total limit
    // thus lies between 800 and 1200 MiB, and single binary entries of 400 MiB are allowed.
    a.entries.pop_back();
    const ZipArchive two(a.build());
    EXPECT_EQ(two.entries().size(), 2u);
  }
}

TEST(ZipArchive, ZIP64EdgeValues) {
  // Builds a ZIP64 extra field with nothing but a disk number: id 1, length 4, value. Such a field
  // carries only the values whose plain field is all ones, so where the disk number alone is
  // 0xFFFF these four bytes are read as the disk.
  const auto diskField = [](std::uint32_t disk) {
    Bytes f;
    le16(f, 0x0001);
    le16(f, 4);
    le32(f, disk);
    return f;
  };
  {
    // The disk number alone comes from the ZIP64 field.
    Entry e = stored("a.txt", "hi");
    e.diskStart = 0xFFFF;
    e.centralExtra = diskField(0);
    EXPECT_NO_THROW(ZipArchive(one(e).build()));
    // The same entry with disk 1, which shows that the number from the field is really used.
    e.centralExtra = diskField(1);
    EXPECT_EQ(openError(one(e).build()), ZipError::multiDisk());
  }
  {
    // A ZIP64 field cut short.
    Entry e = stored("a.txt", "hi");
    e.diskStart = 0xFFFF;
    // The length says 4, but only two bytes follow. The id and length fill bytes 0 to 3, so the
    // value starts at offset 4, the one named in the error.
    e.centralExtra = {0x01, 0x00, 0x04, 0x00, 0x00, 0x00};
    EXPECT_EQ(openError(one(e).build()), ZipError::corrupt("offset 4 out of range"));
  }
  {
    // Other extra fields before the ZIP64 one are walked past.
    Entry e = stored("a.txt", "hi");
    e.diskStart = 0xFFFF;
    // Two bytes of id, two of length and one of data. The reader steps over 4 + 1 bytes and lands
    // on the ZIP64 field.
    e.centralExtra = {0x55, 0x54, 0x01, 0x00, 0x07};
    const Bytes zip64 = diskField(0);
    e.centralExtra.insert(e.centralExtra.end(), zip64.begin(), zip64.end());
    const ZipArchive archive(one(e).build());
    // 5 bytes of the other field and 8 of the ZIP64 one.
    EXPECT_EQ(archive.entries()[0].extraFieldBytes, 13);
    e.centralExtra.resize(5);  // no ZIP64 field at all: an empty one is read
    EXPECT_EQ(openError(one(e).build()), ZipError::corrupt("offset 0 out of range"));
  }
  {
    // A ZIP64 directory offset with a top bit set.
    Archive a = one(stored("a.txt", "hi"));
    a.zip64End = true;
    Bytes built = a.build();
    // The ZIP64 end record's directory offset is its last 8 bytes before the locator.
    const std::size_t locator = built.size() - 22 - 20;
    // The offset is stored in little endian, so the byte just before the locator is its highest,
    // and 0x40 there sets bit 62. The 22 and 20 subtracted above are the lengths of the end
    // record, which has no comment here, and of the locator.
    built[locator - 1] = 0x40;
    EXPECT_EQ(openError(built), ZipError::corrupt("size out of range"));
  }
  {
    // A stored entry whose sizes disagree is refused when read.
    Entry e = stored("a.txt", "hello");
    // Only the uncompressed size is lowered. A stored entry should have two equal sizes, but the
    // constructor lets the difference pass.
    e.uncompressedSize = 4;
    ZipArchive archive(one(e).build());
    EXPECT_THROW(archive.contents(archive.entries()[0]), ZipError);
    // The second read compares the reason. If nothing were thrown, this block would pass silently,
    // which is why the EXPECT_THROW above is needed as well.
    try {
      archive.contents(archive.entries()[0]);
    } catch (const ZipError& error) {
      EXPECT_EQ(error, ZipError::sizeMismatch("a.txt"));
    }
  }
}
