/*
 * Feeds the scanner short hand-built byte strings rather than complete PDFs and pins the encoding,
 * offset and stream flag of what it reports. One helper compresses text and another wraps data in
 * a stream object, so the same canary can sit in the raw bytes or inside a stream. Repeats are
 * reported at their first position only, and a compressed stream that cannot be read is itself a
 * finding.
 */
#include <calverin/kit/Audit/CanaryScanner.h>

#include <calverin/pdfsyntax/Inflate.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace calverin::kit;
using CanaryScanner::Finding;

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string zlib(const std::string& content) {
  const auto packed = calverin::pdf::Flate::deflate(calverin::pdf::bytesOf(content));
  EXPECT_TRUE(packed);
  return {packed->begin(), packed->end()};
}

// /Length is 1 whatever the data, so a match deep inside such a stream shows that the scanner does
// not rely on that number.
std::string stream(const std::string& data) {
  return "1 0 obj\n<< /Length 1 >>\nstream\n" + data + "\nendstream\nendobj\n";
}

}  // namespace

TEST(CanaryScanner, RawAndInflatedFindings) {
  // The raw offset 11 is the 9-byte header line plus "% "; the second raw "Jansen" adds no
  // finding. Inside the stream the offset counts inflated bytes, here 17.
  const std::string content = "BT (x) Tj ET BT (Jansen) Tj ET";
  const std::string file = "%PDF-1.7\n% Jansen Jansen\n" + stream(zlib(content));
  const auto findings = CanaryScanner::scan({"Jansen"}, bytes(file));
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0], (Finding{"Jansen", "utf8", 11, false}));
  EXPECT_EQ(findings[1], (Finding{"Jansen", "utf8", static_cast<std::int64_t>(content.find("Jansen")), true}));
  EXPECT_EQ(findings[0].description(), "Jansen found as utf8 at 11");
  EXPECT_EQ(findings[1].description(), "Jansen found as utf8 at 17 inside a stream");
}

TEST(CanaryScanner, Encodings) {
  // "Né": UTF-8 4E C3 A9, UTF-16 00 4E 00 E9.
  const std::string file = std::string("a\x00N\x00\xE9z", 6) + std::string("N\x00\xE9\x00", 4) + "4EC3A9" + "4ec3a9";
  // The trailing z keeps the big-endian bytes from also matching as little-endian. Findings follow
  // the order of encodings, not of positions: the upper-case digits come first in the file but
  // last in the list.
  const auto findings = CanaryScanner::scan({"N\u00E9"}, bytes(file));
  std::vector<std::string> encodings;
  for (const auto& f : findings) encodings.push_back(f.encoding);
  EXPECT_EQ(encodings, (std::vector<std::string>{"utf16be", "utf16le", "hex", "hexUpper"}));
  EXPECT_EQ(findings[0].offset, 1);
  // Upper-case hexadecimal without letters matches both.
  const auto digits = CanaryScanner::scan({"12"}, bytes("3132"));
  ASSERT_EQ(digits.size(), 2u);
  EXPECT_EQ(digits[0].encoding, "hex");
  EXPECT_EQ(digits[1].encoding, "hexUpper");
  // Characters above U+FFFF as surrogate pairs.
  const auto astral = CanaryScanner::scan({"\U0001F600"}, bytes(std::string("\xD8\x3D\xDE\x00", 4)));
  // U+1F600 less 0x10000 is 0xF600, which splits into 0x3D and 0x200 and gives the pair D83D DE00.
  ASSERT_EQ(astral.size(), 1u);
  EXPECT_EQ(astral[0].encoding, "utf16be");
}

TEST(CanaryScanner, StreamsThatAreNotZlibOrDoNotInflate) {
  const std::string jpeg = stream(std::string("\xFF\xD8\xFF\xE0 image bytes", 16));
  const std::string empty = "stream\r\n\nendstream";
  std::string damaged = zlib(std::string(2000, 'a') + "Jansen");
  // The flipped bytes lie past the two header bytes, so the stream still looks like zlib and fails
  // only while inflating.
  damaged[damaged.size() / 2] ^= 0x55;
  damaged[damaged.size() / 2 + 1] ^= 0x55;
  const std::string file = jpeg + empty + stream(damaged);
  const auto findings = CanaryScanner::scan({"Jansen", "Pietersen"}, bytes(file));
  ASSERT_EQ(findings.size(), 2u);
  // The 7 skips "stream" and its line feed: the offset is that of the first data byte in the file.
  const auto at = static_cast<std::int64_t>(file.rfind("stream\n" + damaged) + 7);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(findings[i].isUndecodableStream());
    EXPECT_TRUE(findings[i].insideStream);
    EXPECT_EQ(findings[i].offset, at);
  }
  EXPECT_EQ(findings[0].canary, "Jansen");
  EXPECT_EQ(findings[1].canary, "Pietersen");
  EXPECT_TRUE(findings[0].description().starts_with("Jansen cannot be ruled out: the stream at " + std::to_string(at) +
                                                    " is an undecodable stream ("))
      << findings[0].description();
  EXPECT_TRUE(CanaryScanner::scan({}, bytes(file)).empty());
  EXPECT_TRUE(CanaryScanner::hasZlibHeader(bytes("\x78\x9C")));
  EXPECT_FALSE(CanaryScanner::hasZlibHeader(bytes("\x78\x9D")));
  // 0x8898 is a multiple of 31, as the header checksum requires, but its upper four bits give a
  // window larger than zlib allows.
  EXPECT_FALSE(CanaryScanner::hasZlibHeader(bytes("\x88\x98")));
}

TEST(CanaryScanner, MatchesAcrossInflatedPiecesAndOnlyTheFirst) {
  // The stream inflates in 64 KiB pieces; one canary straddles the first boundary.
  std::string content(200'000, '.');
  // The first piece ends at 65,536, so three letters fall on each side of the boundary.
  content.replace(65'533, 6, "Jansen");
  content.replace(150'000, 6, "Jansen");
  const auto findings = CanaryScanner::scan({"Jansen"}, bytes(stream(zlib(content))));
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0], (Finding{"Jansen", "utf8", 65'533, true}));
}
