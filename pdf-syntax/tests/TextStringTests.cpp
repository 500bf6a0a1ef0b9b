/*
 * Checks how text strings become UTF-8 and how date strings become UTC seconds. Leading marker
 * bytes choose UTF-16 or UTF-8, and without them bytes go through PDFDocEncoding. The flag beside
 * the text reports input that was damaged or departed from the expected form, while a malformed
 * date gives no value at all.
 */
#include <gtest/gtest.h>

#include "calverin/pdfsyntax/TextString.h"

using namespace calverin::pdf;
using std::chrono::seconds;
using std::chrono::system_clock;

namespace {
// Taking int lets calls mix values above 127 with characters without narrowing errors.
TextString::Decoded decode(std::initializer_list<int> bytes) {
  Bytes b;
  for (int x : bytes) b.push_back(static_cast<std::uint8_t>(x));
  return TextString::decode(b);
}
std::optional<PDFDate::Parsed> date(const std::string& s) { return PDFDate::parse(bytesOf(s)); }
std::chrono::sys_seconds utc(long long epochSeconds) { return std::chrono::sys_seconds(seconds(epochSeconds)); }
}  // namespace

TEST(TextStringTests, Encodings) {
  // D83D and DE00 are a surrogate pair: 0x10000 + (0x3D << 10) + 0x200 is U+1F600, four bytes in
  // UTF-8.
  EXPECT_EQ(decode({0xFE, 0xFF, 0x00, 0x41, 0xD8, 0x3D, 0xDE, 0x00}),
            (TextString::Decoded{"A\xF0\x9F\x98\x80", false}));
  EXPECT_EQ(decode({0xFE, 0xFF, 0x00, 0x41, 0x00}), (TextString::Decoded{"A\xEF\xBF\xBD", true}));
  // The text between two 001B units is a language code and is dropped. Without the closing unit,
  // as below, only the escape itself is replaced and the H stays.
  EXPECT_EQ(decode({0xFE, 0xFF, 0x00, 0x1B, 0x00, 0x65, 0x00, 0x6E, 0x00, 0x1B, 0x00, 0x48, 0x00, 0x69}),
            (TextString::Decoded{"Hi", false}));
  EXPECT_EQ(decode({0xFE, 0xFF, 0x00, 0x1B, 0x00, 0x48}), (TextString::Decoded{"\xEF\xBF\xBDH", true}));
  EXPECT_EQ(decode({0xFE, 0xFF, 0xDC, 0x00, 0x00, 0x41}), (TextString::Decoded{"\xEF\xBF\xBD"
                                                                               "A",
                                                                               true}));
  // Little-endian input is read correctly but still sets the flag.
  EXPECT_EQ(decode({0xFF, 0xFE, 0x41, 0x00}), (TextString::Decoded{"A", true}));
  EXPECT_EQ(decode({0xEF, 0xBB, 0xBF, 0xC3, 0xA9}), (TextString::Decoded{"\xC3\xA9", false}));
  EXPECT_EQ(decode({0xEF, 0xBB, 0xBF, 0xC3}), (TextString::Decoded{"\xEF\xBF\xBD", true}));
  // Maximal subparts: E1 80 is one invalid sequence, then 41.
  EXPECT_EQ(decode({0xEF, 0xBB, 0xBF, 0xE1, 0x80, 0x41, 0xFF}), (TextString::Decoded{"\xEF\xBF\xBD"
                                                                                     "A\xEF\xBF\xBD",
                                                                                     true}));
  EXPECT_EQ(decode({0xA0}), (TextString::Decoded{"\xE2\x82\xAC", false}));
  EXPECT_EQ(decode({0x80}), (TextString::Decoded{"\xE2\x80\xA2", false}));
  EXPECT_EQ(decode({0x18}), (TextString::Decoded{"\xCB\x98", false}));
  EXPECT_EQ(decode({0x7F}), (TextString::Decoded{"\xEF\xBF\xBD", true}));
  EXPECT_EQ(decode({}), (TextString::Decoded{"", false}));
  EXPECT_EQ(decode({'a', 0xE9}), (TextString::Decoded{"a\xC3\xA9", false}));
  int undefined = 0;
  // The counter is an int because an eight-bit one would wrap before reaching 256.
  for (int b = 0; b < 256; ++b) undefined += !PDFDocEncoding::scalar(static_cast<std::uint8_t>(b)).has_value();
  EXPECT_EQ(undefined, 9 + 2 + 10 + 1 + 1 + 1);  // 00-08, 0B-0C, 0E-17, 7F, 9F, AD
  EXPECT_EQ(PDFDocEncoding::byteFor(0x20AC), 0xA0);
  // The argument is a code point, not a byte: U+00A0 has no byte of its own, since byte A0 is the
  // euro sign.
  EXPECT_FALSE(PDFDocEncoding::byteFor(0xA0));
}

TEST(PDFDateTests, StrictForm) {
  const long long jan2023 = 1672531200;  // 2023-01-01T00:00:00Z
  // Missing fields fall back to 1 January, midnight. The second member tells whether a zone was
  // given.
  EXPECT_EQ(date("D:2023"), (PDFDate::Parsed{utc(jan2023), false}));
  EXPECT_EQ(date("2023"), (PDFDate::Parsed{utc(jan2023), false}));
  EXPECT_TRUE(date("D:20240229"));
  // 2100 is divisible by 100 but not by 400, so it has no 29 February; 2000 has one.
  EXPECT_FALSE(date("D:21000229"));
  EXPECT_TRUE(date("D:20000229"));
  EXPECT_FALSE(date("D:20230231"));
  EXPECT_FALSE(date("D:20230101235960"));
  // Noon at +05'30' is 06:30 UTC, so the offset is subtracted.
  EXPECT_EQ(date("D:20230101120000+05'30'"), (PDFDate::Parsed{utc(jan2023 + 6 * 3600 + 1800), true}));
  EXPECT_EQ(date("D:20230101120000-08'00"), (PDFDate::Parsed{utc(jan2023 + 20 * 3600), true}));
  EXPECT_EQ(date("D:20230101120000+0530"), (PDFDate::Parsed{utc(jan2023 + 6 * 3600 + 1800), true}));
  EXPECT_EQ(date("D:20230101120000Z"), (PDFDate::Parsed{utc(jan2023 + 12 * 3600), true}));
  EXPECT_EQ(date("D:2023Z"), (PDFDate::Parsed{utc(jan2023), true}));
  // An offset after Z is ignored, even 24'00', which is refused after a plus sign below.
  EXPECT_EQ(date("D:20230101120000Z24'00'"), (PDFDate::Parsed{utc(jan2023 + 12 * 3600), true}));
  for (const char* bad : {"D:202", "D:2023013", "D:20230101120000+24'00'", "D:20230101120000+05'60'", "D:2023x",
                          "D:20230101120000+5", "D:20230101120000Z junk", "D:20231301", "D:20230100", "", "D:"}) {
    EXPECT_FALSE(date(bad)) << bad;
  }
  EXPECT_EQ(date("D:19991231235959"), (PDFDate::Parsed{utc(946684799), false}));
  EXPECT_EQ(date("D:00010101"), (PDFDate::Parsed{utc(-62135596800), false}));
  // The negative offset is added, so the result runs past the end of year 9999 and must not be cut
  // off.
  EXPECT_EQ(date("D:99991231235959-23'59'"), (PDFDate::Parsed{utc(253402300799 + 23 * 3600 + 59 * 60), true}));
  // Year 0 is accepted and lies 366 days before year 1, as it is a leap year.
  EXPECT_EQ(date("D:00000101"), (PDFDate::Parsed{utc(-62167219200), false}));
}
