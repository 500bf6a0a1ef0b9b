/*
 * Checks the text forms of identifiers and of points in time: what is written, what is read back,
 * and what is refused. Parsing yields an optional, so malformed or out-of-range text shows as an
 * empty result, and tables of bad inputs expect just that. Good inputs are compared by value or
 * written out again to close the round trip.
 */
#include <gtest/gtest.h>

#include <set>

#include "calverin/platform/Iso8601.h"
#include "calverin/platform/Uuid.h"

using namespace calverin::platform;
using namespace std::chrono;

TEST(UuidTest, RandomIsVersion4UpperCaseAndRoundTrips) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const Uuid id = Uuid::random();
    const std::string text = id.toString();
    ASSERT_EQ(text.size(), 36u);
    // Index 14 opens the third group and holds the version digit; index 19 opens the fourth, where
    // the variant bits 10 leave only 8, 9, A or B.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
    for (char c : text) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << text;
    EXPECT_EQ(Uuid::parse(text), id);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(UuidTest, ParsesEitherCaseAndRejectsMalformed) {
  const auto id = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id->toString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_TRUE(Uuid().isNil());
  EXPECT_EQ(Uuid().toString(), "00000000-0000-0000-0000-000000000000");
  // The last entry still has 36 characters and valid digits, but one hyphen sits a place early, so
  // checking length and character set alone would let it through.
  for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                          "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}",
                          "E621E1F8-C36C-495A-93FC_0C247A3E6E5F", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                          "E621E1F8-C36C-495A-93F-C0C247A3E6E5F"}) {
    EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
  }
}

TEST(Iso8601Test, FormatsUtcWholeSeconds) {
  const auto t = sys_days{2026y / January / 2} + 3h + 4min + 5s + 678ms;
  EXPECT_EQ(iso8601::format(t), "2026-01-02T03:04:05Z");
  EXPECT_EQ(iso8601::formatWithMilliseconds(t), "2026-01-02T03:04:05.678Z");
  EXPECT_EQ(iso8601::format(system_clock::time_point{}), "1970-01-01T00:00:00Z");
  // Before the epoch, sub-seconds round toward the past, not toward zero.
  EXPECT_EQ(iso8601::format(system_clock::time_point{} - 500ms), "1969-12-31T23:59:59Z");
  EXPECT_EQ(iso8601::format(sys_days{2024y / February / 29} + 23h + 59min + 59s), "2024-02-29T23:59:59Z");
}

TEST(Iso8601Test, ParsesZonesAndFractions) {
  const auto base = sys_days{2026y / January / 2} + 3h + 4min + 5s;
  struct Case {
    const char* text;
    // Takes base + 123456789ns without a cast, which compiles only where the system clock ticks in
    // nanoseconds or finer.
    system_clock::time_point expected;
  };
  // Fractions may have one to ten digits here, and the tenth is dropped. An offset is subtracted
  // to reach UTC: 04:04:05 at +01:00 and 01:34:05 at -0130 are both 03:04:05.
  const Case cases[] = {
      {"2026-01-02T03:04:05Z", base},
      {"2026-01-02T03:04:05.5Z", base + 500ms},
      {"2026-01-02T03:04:05.123456Z", base + 123456us},
      {"2026-01-02T03:04:05.1234567891Z", base + 123456789ns},
      {"2026-01-02T04:04:05+01:00", base},
      {"2026-01-02T01:34:05-0130", base},
  };
  for (const auto& c : cases) {
    const auto parsed = iso8601::parse(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(duration_cast<nanoseconds>(*parsed - c.expected).count(), 0) << c.text;
  }
  EXPECT_EQ(iso8601::format(*iso8601::parse(iso8601::format(base))), "2026-01-02T03:04:05Z");
}

TEST(Iso8601Test, RejectsMalformed) {
  // Besides broken shapes, this covers fields in the right form but out of range: 29 February in a
  // common year, hour 24, second 60. A time without a zone is refused, not assumed to be UTC.
  for (const char* bad :
       {"", "2026-01-02", "2026-01-02T03:04:05", "2026-01-02 03:04:05Z", "2026-13-02T03:04:05Z", "2026-02-30T03:04:05Z",
        "2025-02-29T03:04:05Z", "2026-01-02T24:00:00Z", "2026-01-02T03:60:05Z", "2026-01-02T03:04:60Z",
        "2026-01-02T03:04:05.Z", "2026-01-02T03:04:05Zjunk", "2026-01-02T03:04:05+25:00", "2026-1-02T03:04:05Z",
        "+2026-01-02T03:04:05Z", "2026-01-02T03:04:05+01"}) {
    EXPECT_FALSE(iso8601::parse(bad).has_value()) << bad;
  }
}

// The clock holds nanoseconds in 64 bits; a date in a file beyond that span must be refused, not
// overflow into another date.
TEST(Iso8601Test, RefusesTimesTheClockCannotHold) {
  // The offset counts towards the limit: 23:00 at -01:00 on the last day is midnight UTC of the
  // next, past the end, while 23:00 at +01:00 is 22:00 UTC and fits.
  for (const char* far : {"9030-12-13T19:00:00Z", "9999-12-31T23:59:59.999Z", "2262-04-12T00:00:00Z",
                          "2262-04-11T23:00:00-01:00", "1677-09-21T00:00:00Z", "0000-01-01T00:00:00Z"}) {
    EXPECT_FALSE(iso8601::parse(far).has_value()) << far;
  }
  // Just inside the span, fractions included.
  for (const char* near : {"2262-04-11T00:00:00.999999999Z", "1677-09-22T00:00:00Z", "2262-04-11T23:00:00+01:00"}) {
    EXPECT_TRUE(iso8601::parse(near).has_value()) << near;
  }
  EXPECT_EQ(iso8601::format(*iso8601::parse("2262-04-11T00:00:00Z")), "2262-04-11T00:00:00Z");
}
