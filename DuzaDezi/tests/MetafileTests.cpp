/*
 * Builds enhanced and Windows metafiles byte by byte and checks that Images::strip either returns
 * a copy without descriptions and leftover bytes or returns nothing. Small writers append
 * little-endian fields, record builders frame a body with its size, and emf and wmf join the
 * records and fill in the totals last. Leftover bytes are zeroed in place and only data after the
 * end-of-file record is cut, so the tests can look at the same offset in input and output. Records
 * that strip does not accept make it refuse the whole metafile. The closing test carries a
 * metafile through Word inspection, cleaning and verification and, where LibreOffice is installed,
 * through rendering.
 */
#include "OoxmlTestSupport.h"

#include "duzadezi/Formats/Images/Images.h"
#include "duzadezi/Model/CleanChoices.h"
#include "duzadezi/Export.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>

#include <algorithm>
#include <cstring>
#include <string>

#include "TempFolder.h"

namespace metafile_tests {

using namespace duzadezi;
using Bytes = Images::Bytes;

namespace {

// Writes the low 16 bits only; higher bits of the value are dropped.
void le16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void le32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes that must already exist; there is no bounds check. It serves for sizes
// known only once the rest is built, and for planting wrong values in a finished sample.
void set32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint32_t get32(const Bytes& b, std::size_t at) {
  // The top byte is widened before the shift because a plain byte is promoted to int, where a
  // value of 0x80 or more shifted by 24 would not fit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
// Appends the UTF-16 units alone, with neither a length nor a terminator.
void wide(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) le16(b, c);
}
// Searches at every byte offset, so UTF-16 text is found even when it does not start on an even
// position.
bool contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}
Bytes wideBytes(const std::u16string& s) {
  Bytes b;
  wide(b, s);
  return b;
}

// The stored size includes the eight bytes of type and size. The body is not padded here, so
// callers must pass one whose length is a multiple of four.
Bytes record(std::uint32_t type, const Bytes& body) {
  Bytes r;
  le32(r, type);
  le32(r, static_cast<std::uint32_t>(body.size() + 8));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

// An enhanced metafile: a 108-byte header (plus the description after it),
// the given records and an end-of-file record; sizes and counts filled in.
Bytes emf(const std::vector<Bytes>& records, const std::u16string& description = u"") {
  Bytes h;
  le32(h, 1);
  le32(h, 0);                                                 // header size, below
  for (std::uint32_t v : {0u, 0u, 2000u, 500u}) le32(h, v);   // bounds
  for (std::uint32_t v : {0u, 0u, 5000u, 1250u}) le32(h, v);  // frame
  le32(h, 0x464D4520);
  le32(h, 0x10000);
  le32(h, 0);  // total size, below
  le32(h, 0);  // record count, below
  le16(h, 1);
  le16(h, 0);
  // The length counts UTF-16 units, not bytes, and the offset on the next line is the end of the
  // 108-byte fixed part. Both are zero when there is no description.
  le32(h, static_cast<std::uint32_t>(description.size()));
  le32(h, description.empty() ? 0 : 108);
  le32(h, 0);  // palette entries
  for (std::uint32_t v : {1920u, 1080u, 508u, 285u}) le32(h, v);
  le32(h, 0);  // pixel format size
  le32(h, 0);  // pixel format offset
  le32(h, 0);  // no OpenGL
  le32(h, 508000);
  le32(h, 285000);
  wide(h, description);
  while (h.size() % 4) h.push_back(0);
  // Taken after the padding, so this size is also the offset of the first record. The tests read
  // it back to find that record.
  set32(h, 4, static_cast<std::uint32_t>(h.size()));
  for (const Bytes& r : records) h.insert(h.end(), r.begin(), r.end());
  Bytes eof;
  le32(eof, 0);
  le32(eof, 16);
  // The closing word repeats the size of the end-of-file record: 8 bytes of type and size plus 12
  // of body.
  le32(eof, 20);
  Bytes end = record(14, eof);
  h.insert(h.end(), end.begin(), end.end());
  // The total covers the end-of-file record and so can be set only after that has been appended.
  set32(h, 48, static_cast<std::uint32_t>(h.size()));
  // The count includes the header and the end-of-file record: one drawing record gives 3.
  set32(h, 52, static_cast<std::uint32_t>(records.size() + 2));
  return h;
}

// Extended text out (UTF-16) with a rectangle; `gap` bytes of stale data
// between the string and the spacing array.
Bytes extTextOut(const std::u16string& text, std::size_t gap, std::uint8_t stale = 0xAB) {
  Bytes b;                                 // body after type and size
  for (int i = 0; i < 4; ++i) le32(b, 0);  // bounds
  le32(b, 1);                              // graphics mode
  le32(b, 0x3F800000);                     // x scale
  le32(b, 0x3F800000);                     // y scale
  le32(b, 10);                             // reference x
  le32(b, 20);                             // reference y
  le32(b, static_cast<std::uint32_t>(text.size()));
  // Offsets count from the start of the record, including the eight bytes that record puts in
  // front. The fixed fields up to and including the spacing offset take 76 bytes.
  le32(b, 76);                             // string offset
  le32(b, 0);                              // options
  for (int i = 0; i < 4; ++i) le32(b, 0);  // rectangle
  // For "abc" with a gap of 2 this is 76 + 6 + 2 = 84, leaving two stale bytes at 82 and 83.
  const std::size_t spacing = 76 + 2 * text.size() + gap;
  le32(b, static_cast<std::uint32_t>(spacing));
  wide(b, text);
  for (std::size_t i = 0; i < gap; ++i) b.push_back(stale);
  for (std::size_t i = 0; i < text.size(); ++i) le32(b, 60);
  while ((b.size() + 8) % 4) b.push_back(stale);
  return record(84, b);
}

Bytes createFont(const std::u16string& face, const std::string& stale) {
  Bytes b;
  le32(b, 1);                                  // object index
  le32(b, static_cast<std::uint32_t>(-80));    // height
  for (int i = 0; i < 3; ++i) le32(b, 0);      // width, escapement, orientation
  le32(b, 400);                                // weight
  for (int i = 0; i < 8; ++i) b.push_back(0);  // italic .. pitch
  // The name field is 64 bytes: the face, a two-byte NUL, the stale text, then zeros. "Arial" with
  // 19 stale bytes fills 10 + 2 + 19 = 31 of them.
  Bytes name = wideBytes(face);
  name.push_back(0);
  name.push_back(0);
  name.insert(name.end(), stale.begin(), stale.end());
  name.resize(64, 0);
  b.insert(b.end(), name.begin(), name.end());
  return record(82, b);
}

Bytes emfPlusRecord(std::uint16_t type, std::uint16_t flags, const Bytes& data, std::uint8_t pad = 0xCD) {
  Bytes r;
  le16(r, type);
  le16(r, flags);
  // Two sizes are stored: the padded total with its 12-byte header, and the plain data length.
  // Five data bytes give 20 and 5, with three pad bytes that belong to neither the data nor the
  // next record.
  const std::size_t padded = (data.size() + 3) / 4 * 4;
  le32(r, static_cast<std::uint32_t>(padded + 12));
  le32(r, static_cast<std::uint32_t>(data.size()));
  r.insert(r.end(), data.begin(), data.end());
  r.resize(12 + padded, pad);
  return r;
}

Bytes emfComment(std::uint32_t identifier, const Bytes& payload) {
  Bytes b;
  Bytes data;
  le32(data, identifier);
  data.insert(data.end(), payload.begin(), payload.end());
  // The length covers the identifier and payload but not the padding added below.
  le32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  while ((b.size() + 8) % 4) b.push_back(0xEE);
  return record(70, b);
}

// A Windows metafile with an optional placeable header.
Bytes wmf(const std::vector<Bytes>& records, bool placeable = false) {
  Bytes b;
  if (placeable) {
    le32(b, 0x9AC6CDD7);
    for (std::uint32_t v : {0u, 0u, 0u, 100u, 100u}) le16(b, v);
    le16(b, 1440);
    le32(b, 0);
    // A fixed number, not computed from the words before it; strip is expected to accept the
    // sample all the same.
    le16(b, 0x1234);  // checksum
  }
  // The placeable header is 22 bytes and not part of the metafile's own size, so offsets and
  // lengths below are taken from here.
  const std::size_t header = b.size();
  le16(b, 1);
  le16(b, 9);
  le16(b, 0x0300);
  le32(b, 0);  // size in words, below
  le16(b, 0);
  // The object count and largest record size are the same whatever records are passed, so accepted
  // samples do not rely on their matching.
  le32(b, 5);
  le16(b, 0);
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  Bytes eof;
  le32(eof, 3);
  le16(eof, 0);
  b.insert(b.end(), eof.begin(), eof.end());
  // Sizes are in 16-bit words. With no records, 18 header bytes and 6 end-of-file bytes give 12.
  set32(b, header + 6, static_cast<std::uint32_t>((b.size() - header) / 2));
  return b;
}

Bytes wmfRecord(std::uint16_t function, const std::vector<std::uint16_t>& params) {
  Bytes r;
  // The size is in words and includes three for the size and function fields, so four parameters
  // give 7.
  le32(r, static_cast<std::uint32_t>(3 + params.size()));
  le16(r, function);
  for (std::uint16_t p : params) le16(r, p);
  return r;
}

}  // namespace

TEST(Metafiles, EMFDescriptionIsClearedAndReported) {
  // The explicit length of 24 is needed because the text contains NULs; without it the string
  // would end after "Secret App".
  const Bytes input = emf({extTextOut(u"Visible", 0)}, std::u16string(u"Secret App\0Secret Title\0", 24));
  const auto stripped = Images::strip(input);
  ASSERT_TRUE(stripped);
  EXPECT_TRUE(stripped->metadata);
  // The description is blanked in place rather than removed, so the offsets of the records behind
  // it still hold.
  EXPECT_EQ(stripped->data.size(), input.size());
  // Offsets 60 and 64 hold the length and position of the description; both are cleared along with
  // the text.
  EXPECT_EQ(get32(stripped->data, 60), 0u);
  EXPECT_EQ(get32(stripped->data, 64), 0u);
  EXPECT_FALSE(contains(stripped->data, wideBytes(u"Secret")));
  EXPECT_TRUE(contains(stripped->data, wideBytes(u"Visible")));
  // Drawing data of the header stays.
  EXPECT_TRUE(std::equal(input.begin(), input.begin() + 60, stripped->data.begin()));
  EXPECT_EQ(get32(stripped->data, 100), 508000u);

  // The description is split at its NULs, and the empty piece after the last one is not reported.
  EXPECT_EQ(Images::describedText(input), (std::vector<std::string>{"Secret App", "Secret Title"}));
  EXPECT_TRUE(Images::describedText(stripped->data).empty());

  // Without a description nothing is reported and the bytes stay.
  const Bytes plain = emf({extTextOut(u"Shown!", 0)});  // no padding to zero
  const auto same = Images::strip(plain);
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->metadata);
  EXPECT_EQ(same->data, plain);
}

TEST(Metafiles, EMFRecordsLoseStaleBytes) {
  // Two stale bytes between the string and the spacing array become zero.
  const Bytes text = emf({extTextOut(u"abc", 2, 0xAB)});
  const auto stripped = Images::strip(text);
  ASSERT_TRUE(stripped);
  // The header size doubles as the offset of the first record.
  const std::size_t record = get32(text, 4);
  // The text starts at 76 and "abc" takes six bytes, so the gap is at +6 and +7.
  EXPECT_EQ(text[record + 76 + 6], 0xAB);
  EXPECT_EQ(stripped->data[record + 76 + 6], 0);
  EXPECT_EQ(stripped->data[record + 76 + 7], 0);
  // Zeroing leftover bytes changes the data but does not count as found metadata.
  EXPECT_FALSE(stripped->metadata);

  // A short face name followed by stale text in its 64-byte field.
  const Bytes font = emf({createFont(u"Arial", "JOHN SMITH HOME DIR")});
  const auto cleaned = Images::strip(font);
  ASSERT_TRUE(cleaned);
  // Confirms that the stale name is in the input, as the next check would otherwise pass without
  // proving anything.
  EXPECT_TRUE(contains(font, Bytes{'J', 'O', 'H', 'N'}));
  EXPECT_FALSE(contains(cleaned->data, Bytes{'J', 'O', 'H', 'N'}));
  EXPECT_TRUE(contains(cleaned->data, wideBytes(u"Arial")));

  // Bytes after the end-of-file record are dropped.
  Bytes trailing = emf({});
  // Taken before the extra bytes are appended; the total in the header still states this length.
  const std::size_t length = trailing.size();
  for (char c : std::string("appended secret")) trailing.push_back(static_cast<std::uint8_t>(c));
  const auto cut = Images::strip(trailing);
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->data.size(), length);
}

TEST(Metafiles, EMFPlusCommentsAreCheckedRecordByRecord) {
  // Drawing a path only: kept, with each record's padding zeroed.
  Bytes path;
  le32(path, 0xDBC01002);  // version
  le32(path, 2);           // points
  le32(path, 0);           // flags
  // Two points of two coordinates each, followed by one type byte per point. That makes 30 bytes
  // of data, so the record needs two pad bytes.
  for (int i = 0; i < 4; ++i) le32(path, i);
  path.push_back(0);
  path.push_back(1);
  Bytes records = emfPlusRecord(0x4008, 0x0300, path, 0xCD);                     // object: path
  const Bytes fill = emfPlusRecord(0x4014, 0x0000, Bytes{1, 2, 3, 4, 5}, 0xCD);  // fill path, 3 bytes padding
  records.insert(records.end(), fill.begin(), fill.end());
  const Bytes drawing = emf({emfComment(0x2B464D45, records)});
  const auto kept = Images::strip(drawing);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->data.size(), drawing.size());
  // Two pad bytes from the path and three from the fill record. Counting them in the input shows
  // that the zero count on the next line is strip's work.
  EXPECT_EQ(std::count(drawing.begin(), drawing.end(), 0xCD), 5);
  EXPECT_EQ(std::count(kept->data.begin(), kept->data.end(), 0xCD), 0);

  struct Case {
    const char* name;
    Bytes metafile;
  };
  Bytes image;
  le32(image, 0xDBC01002);
  le32(image, 1);  // bitmap image
  Bytes textureBrush;
  le32(textureBrush, 0xDBC01002);
  le32(textureBrush, 2);  // texture brush holds an image
  Bytes solidBrush;
  le32(solidBrush, 0xDBC01002);
  le32(solidBrush, 0);
  le32(solidBrush, 0xFF000000);
  // The builders frame these records correctly, so it is their kind or content that gets them
  // refused. The continued object carries the same path that was accepted above, with only the top
  // flag bit added.
  const Case rejected[] = {
        {"private comment", emf({emfComment(0x12345678, Bytes{'n', 'o', 't', 'e'})})},
        {"image object", emf({emfComment(0x2B464D45, emfPlusRecord(0x4008, 0x0500, image))})},
        {"texture brush", emf({emfComment(0x2B464D45, emfPlusRecord(0x4008, 0x0100, textureBrush))})},
        {"EMF+ comment record", emf({emfComment(0x2B464D45, emfPlusRecord(0x4003, 0, Bytes{'h', 'i', '!', '!'}))})},
        {"continued object", emf({emfComment(0x2B464D45, emfPlusRecord(0x4008, 0x8300, path))})},
        {"unknown record", emf({record(200, Bytes(8, 0))})},
        {"wrong fixed size", emf({record(9, Bytes(12, 0))})},
        {"polyline count disagrees", [] {
             // Sixteen bytes of bounds come first, then the count, and the record ends there.
             Bytes b(16, 0);
             le32(b, 5); // count 5 but no points
             return emf({record(4, b)});
         }()},
    };
  for (const Case& c : rejected) EXPECT_FALSE(Images::strip(c.metafile)) << c.name;
  // This shares its object flags with the refused texture brush; only the brush kind, 0 instead of
  // 2, makes it acceptable.
  EXPECT_TRUE(Images::strip(emf({emfComment(0x2B464D45, emfPlusRecord(0x4008, 0x0100, solidBrush))})));
}

TEST(Metafiles, EMFStructureErrorsGiveNothing) {
  const Bytes good = emf({extTextOut(u"x", 0)});
  // The unchanged sample must pass, or the refusals below would say nothing about the altered
  // fields.
  ASSERT_TRUE(Images::strip(good));
  struct Case {
    const char* name;
    std::size_t at;
    std::uint32_t value;
  };
  const std::size_t first = get32(good, 4);
  // Each entry overwrites one header or record field: 4 is the header size, 48 the total size, 60
  // the description length, 88 the pixel format size and first + 4 the size of the first record.
  const Case cases[] = {
      {"header size not a multiple of 4", 4, 110}, {"header past the end", 4, 100000},
      {"description outside the header", 60, 40},  {"total size disagrees", 48, 12},
      {"record size below 8", first + 4, 4},       {"record running past the end", first + 4, 4000},
      {"pixel format of an odd size", 88, 12},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    set32(bad, c.at, c.value);
    // The length alone does not place the text. With offset 100, its 40 units would end at 100 +
    // 80 = 180, beyond the 108-byte header.
    if (std::string(c.name) == "description outside the header") set32(bad, 64, 100);
    EXPECT_FALSE(Images::strip(bad)) << c.name;
  }
  // No end-of-file record.
  Bytes truncated(good.begin(), good.end() - 20);
  // The 20 bytes cut are exactly the end-of-file record, while the header still states the old
  // total.
  EXPECT_FALSE(Images::strip(truncated));
  for (std::size_t n = 0; n < good.size(); n += 7) {
    // stripEMF is called directly, so that prefixes too short to show their format still reach the
    // enhanced metafile parser.
    Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(Images::stripEMF(prefix)) << n;
  }
}

TEST(Metafiles, EMFBitmapRecordsKeepOnlyHeaderPaletteAndPixels) {
  // Stretch device-independent bits with a 2x2 24-bit bitmap, stale bytes
  // between the header and the pixels.
  Bytes body(80 - 8, 0);
  Bytes bitmap;
  // A 40-byte bitmap header for 2 by 2 pixels, one plane and 24 bits; the remaining fields are
  // zero.
  le32(bitmap, 40);
  le32(bitmap, 2);
  le32(bitmap, 2);
  le16(bitmap, 1);
  le16(bitmap, 24);
  for (int i = 0; i < 6; ++i) le32(bitmap, 0);
  // The bitmap header follows the 80 fixed bytes of the record, and the pixels start at 128, after
  // the 40-byte header and eight stale bytes.
  const std::size_t headerAt = 80, bitsAt = 80 + 40 + 8;
  // Field positions are given as offsets in the record; 8 is subtracted because body lacks the
  // type and size.
  set32(body, 48 - 8, static_cast<std::uint32_t>(headerAt));
  set32(body, 52 - 8, 40);
  set32(body, 56 - 8, static_cast<std::uint32_t>(bitsAt));
  // A row of two 24-bit pixels takes 6 bytes and is padded to 8, so two rows need 16.
  set32(body, 60 - 8, 16);
  set32(body, 64 - 8, 0);  // usage
  body.insert(body.end(), bitmap.begin(), bitmap.end());
  for (int i = 0; i < 8; ++i) body.push_back(0x5A);  // stale
  for (int i = 0; i < 16; ++i) body.push_back(0x11);
  const Bytes input = emf({record(81, body)});
  const auto stripped = Images::strip(input);
  ASSERT_TRUE(stripped);
  EXPECT_EQ(std::count(stripped->data.begin(), stripped->data.end(), 0x5A), 0);
  // Checks that the pixels survive, since zeroing everything after the header would also satisfy
  // the line before.
  EXPECT_EQ(std::count(stripped->data.begin(), stripped->data.end(), 0x11), 16);

  // An unsupported bitmap header, or a usage other than 0 or 1, is refused.
  Bytes unsupported = body;
  // Changes the bitmap's own header size, its first field, from 40 to 41. The size stated in the
  // record stays at 40.
  set32(unsupported, 80 - 8, 41);
  EXPECT_FALSE(Images::strip(emf({record(81, unsupported)})));
  Bytes usage = body;
  set32(usage, 64 - 8, 2);
  EXPECT_FALSE(Images::strip(emf({record(81, usage)})));
}

TEST(Metafiles, WindowsMetafiles) {
  // A text-alignment record with two parameter words keeps it, second word zeroed.
  const Bytes input = wmf({wmfRecord(0x012E, {0x0018, 0xBEEF}), wmfRecord(0x0418, {1, 2, 3, 4})}, true);
  ASSERT_TRUE(Images::wmfRecords(input));
  // The result is the offset of the first record: 22 bytes of placeable header plus 18 of standard
  // header.
  EXPECT_EQ(*Images::wmfRecords(input), 40u);
  const auto stripped = Images::strip(input);
  ASSERT_TRUE(stripped);
  EXPECT_FALSE(stripped->metadata);
  ASSERT_EQ(stripped->data.size(), input.size());
  // The placeable header stays byte for byte.
  EXPECT_TRUE(std::equal(input.begin(), input.begin() + 22, stripped->data.begin()));
  // The word 0xBEEF is stored low byte first, so EF BE is the order to look for.
  EXPECT_FALSE(contains(stripped->data, Bytes{0xEF, 0xBE}));
  EXPECT_TRUE(contains(stripped->data, Bytes{0x18, 0x00, 0x00, 0x00}));

  // Create font: stale bytes after the face name's NUL are zeroed.
  std::vector<std::uint16_t> font(9, 0);
  // Thirteen bytes are passed explicitly to keep the text behind the NUL. This face name has one
  // byte per character, unlike the UTF-16 one in an enhanced metafile.
  const std::string face("Arial\0OLDUSER", 13);
  // Packs two characters into a word, the first in the low byte. The odd thirteenth byte is paired
  // with zero, giving seven words.
  for (std::size_t i = 0; i < face.size(); i += 2)
    font.push_back(
        static_cast<std::uint16_t>(std::uint8_t(face[i]) | (i + 1 < face.size() ? std::uint8_t(face[i + 1]) << 8 : 0)));
  const auto fontOut = Images::strip(wmf({wmfRecord(0x02FB, font)}));
  ASSERT_TRUE(fontOut);
  EXPECT_FALSE(contains(fontOut->data, Bytes{'O', 'L', 'D'}));
  EXPECT_TRUE(contains(fontOut->data, Bytes{'A', 'r', 'i', 'a', 'l'}));

  // Bytes after the end-of-file record go.
  Bytes trailing = wmf({});
  const std::size_t length = trailing.size();
  trailing.push_back('x');
  trailing.push_back('y');
  ASSERT_TRUE(Images::strip(trailing));
  EXPECT_EQ(Images::strip(trailing)->data.size(), length);

  struct Case {
    const char* name;
    Bytes metafile;
  };
  // A count inside the parameters must agree with the record's length: three polygon points need
  // six coordinate words, but only two follow.
  const Case rejected[] = {
      // An escape carrying an enhanced metafile.
      {"embedded EMF escape", wmf({wmfRecord(0x0626, {0x000F, 8, 1, 2, 3, 4})})},
      {"line-cap escape with a wrong count", wmf({wmfRecord(0x0626, {0x0015, 2, 1})})},
      {"unknown function", wmf({wmfRecord(0x0999, {1})})},
      {"wrong fixed count", wmf({wmfRecord(0x0418, {1, 2, 3})})},
      {"polygon count disagrees", wmf({wmfRecord(0x0324, {3, 1, 1})})},
      {"no end-of-file record",
       [] {
         Bytes b = wmf({});
         // Removes the six-byte end-of-file record and leaves the size in the header as it was.
         b.erase(b.end() - 6, b.end());
         return b;
       }()},
  };
  for (const Case& c : rejected) EXPECT_FALSE(Images::strip(c.metafile)) << c.name;
  // The escape's second word is a byte count, so 4 matches the two data words, where the refused
  // one stated 2 bytes for a line-cap style.
  EXPECT_TRUE(Images::strip(wmf({wmfRecord(0x0626, {0x0015, 4, 1, 0})})));
  // Two points and four coordinate words agree, in contrast to the refused polygon.
  EXPECT_TRUE(Images::strip(wmf({wmfRecord(0x0324, {2, 1, 1, 5, 5})})));
  // Text out: length 5 bytes -> 3 words of text.
  EXPECT_TRUE(Images::strip(wmf({wmfRecord(0x0521, {5, 'H' | 'e' << 8, 'l' | 'l' << 8, 'o', 10, 20})})));
}

TEST(Metafiles, DamagedMetafilesNeverFault) {
  // Every truncation and single-byte corruption of valid metafiles either
  // gives a result or nothing, never a read past the end.
  std::vector<std::uint16_t> font(9, 0);
  font.push_back('A');
  // The samples combine a description, a gap, a font name and a counted point list, so damage can
  // hit many kinds of length and offset.
  const Bytes samples[] = {
      emf({extTextOut(u"abc", 2), createFont(u"Arial", "stale")}, u"Desc"),
      wmf({wmfRecord(0x012E, {0x18, 1}), wmfRecord(0x02FB, font), wmfRecord(0x0324, {1, 2, 3})}, true),
  };
  // The results are discarded on purpose: damaged input may still be valid. A failure shows as a
  // crash, or as a report when the test runs under a memory checker.
  for (const Bytes& sample : samples) {
    // The upper bound is inclusive, so the undamaged sample is run as well.
    for (std::size_t n = 0; n <= sample.size(); ++n) {
      const Bytes prefix(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(n));
      (void)Images::strip(prefix);
      (void)Images::describedText(prefix);
    }
    for (std::size_t i = 0; i < sample.size(); ++i)
      for (std::uint8_t v : {0x00, 0x7F, 0xFF}) {
        // A fresh copy for each value keeps the damage to one byte. 0x00, 0x7F and 0xFF push a
        // length or offset towards zero, a large positive number and one with the top bit set.
        Bytes bad = sample;
        bad[i] = v;
        (void)Images::strip(bad);
        (void)Images::describedText(bad);
      }
  }
}

// A Word document whose only picture is an enhanced metafile with a
// description, a face name with stale bytes and drawn text.
namespace {

Bytes metafileDocument(const Bytes& metafile) {
  using namespace ooxmltest;
  const Bytes fixture = readFile(fixturePath("picture.docx"));
  OfficePackage package = openPackage(fixture);
  package.remove("word/media/photo1.jpeg");
  package.set("word/media/drawing.emf", metafile);
  // Changes the first occurrence only. A missing text ends just this lambda, not the function
  // around it, so the later replacements still run after the failure is recorded.
  auto replace = [&](const std::string& part, const std::string& from, const std::string& to) {
    std::string s = text(*package.data(part));
    const auto at = s.find(from);
    ASSERT_NE(at, std::string::npos) << part << ": " << from;
    s.replace(at, from.size(), to);
    package.set(part, Bytes(s.begin(), s.end()));
  };
  // The package must declare a content type for the new extension. The jpeg entry stays in place.
  replace("[Content_Types].xml", "<Default Extension=\"jpeg\"",
          "<Default Extension=\"emf\" ContentType=\"image/x-emf\"/><Default Extension=\"jpeg\"");
  replace("word/_rels/document.xml.rels", "media/photo1.jpeg", "media/drawing.emf");
  // The crop belonged to the photo and could cut off part of the drawn text.
  replace("word/document.xml", "<a:srcRect l=\"20000\" t=\"10000\" r=\"5000\" b=\"0\"/>", "");
  // The size occurs twice. As a replaced one no longer matches, the second pass finds the other.
  // The new size keeps the 4:1 shape of the metafile's bounds, 2000 by 500.
  for (int i = 0; i < 2; ++i) replace("word/document.xml", "cx=\"95250\" cy=\"95250\"", "cx=\"1905000\" cy=\"476250\"");
  return package.write();
}

}  // namespace

TEST(Metafiles, WordCleaningStripsAMetafileThatStillDraws) {
  using namespace ooxmltest;
  Bytes select;
  // Object 1 is the index that createFont assigns.
  le32(select, 1);
  // Record 37 selects the font, so it has to come after the font is created and before the text is
  // drawn.
  const Bytes metafile = emf({createFont(u"Arial", "OLDUSERNAME"), record(37, select), extTextOut(u"Visible", 0)},
                             std::u16string(u"Secret App\0Secret Title\0", 24));
  const Bytes input = metafileDocument(metafile);

  Workspace workspace(openPackage(input));
  const Inventory inventory = inspectWord(workspace);
  // A fatal check, because the lookup on the next line would throw if the entry were missing.
  ASSERT_TRUE(inventory.evidence.count("W-15"));
  EXPECT_EQ(inventory.evidence.at("W-15"), (std::vector<std::string>{"Secret App", "Secret Title"}));

  const auto choices = CleanChoices::sendingToTheOtherSide(std::nullopt);
  // The same choices go to the verifier below, which needs them to judge the output by what was
  // asked for.
  const Bytes output = cleanWord(input, choices);
  const auto stripped = openPackage(output).data("word/media/drawing.emf");
  ASSERT_TRUE(stripped);
  EXPECT_FALSE(contains(*stripped, wideBytes(u"Secret")));
  EXPECT_FALSE(contains(*stripped, Bytes{'O', 'L', 'D', 'U', 'S', 'E', 'R'}));
  EXPECT_TRUE(contains(*stripped, wideBytes(u"Visible")));

  // The verifier now examines the metafile instead of listing it as unread.
  const Verification verification = Verifier::verifyClean(output, input, choices);
  for (const auto& entry : verification.notExamined) EXPECT_NE(entry.part, "word/media/drawing.emf");

  // LibreOffice still draws the metafile's text from the cleaned document.
  if (run("command -v soffice").first != 0) GTEST_SKIP() << "LibreOffice is not installed";
  const calverin::platform::testing::TempFolder scratch;
  const std::string dir = scratch.path().string();
  writeFile(dir + "/cleaned.docx", output);
  // Home and profile both point into the scratch folder, which keeps the run apart from the user's
  // own LibreOffice settings. Error output is merged in so that a failed conversion can be read
  // from the assertion message.
  auto [status, out] = run("cd " + dir + " && HOME=" + dir + " soffice -env:UserInstallation=file://" + dir +
                           "/profile --headless --norestore --convert-to pdf cleaned.docx 2>&1 && pdftotext "
                           "cleaned.pdf - 2>&1");
  ASSERT_EQ(status, 0) << out;
  // Text extracted from a PDF can have breaks inside a word, so whitespace is removed before the
  // search. The cast matters because isspace is undefined for negative values, which bytes of
  // non-ASCII text can have.
  out.erase(std::remove_if(out.begin(), out.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); }),
            out.end());
  EXPECT_NE(out.find("Visible"), std::string::npos) << out;
  EXPECT_EQ(out.find("Secret"), std::string::npos) << out;
}

}  // namespace metafile_tests
