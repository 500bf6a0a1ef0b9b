/*
 * Checks that a production stamp numbers pages correctly and draws only where it should. A label
 * is the prefix, the separator and start plus page index, zero-padded to the digit count. The
 * tests build stamps by two routes, decoding JSON or calling fromFields, then compare labels as
 * text and drawn stamps pixel by pixel.
 */
#include "calverin/kit/Writers/ProductionStamp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>

namespace calverin::kit {
namespace {

// Takes start and digits as JSON values rather than integers, so a test can also pass a fraction,
// a string or an oversized number.
nlohmann::json stampJSON(nlohmann::json start, nlohmann::json digits) {
  return {{"prefix", "ABC"}, {"start", start}, {"digits", digits}, {"corner", "bottomRight"}, {"separator", "-"}};
}

// Decoded stamps are taken as they were saved: the form's limits do not apply to them, so a
// profile written by another version still loads with its own numbering. Only values that do
// not fit the fields are refused.
TEST(ProductionStampBounds, DecodedStampsAreTakenAsTheyAre) {
  const auto zero = stampJSON(1, 0).get<ProductionStamp>();
  EXPECT_EQ(zero.digits, 0);
  EXPECT_EQ(zero.label(0), "ABC-1");
  const auto negative = stampJSON(-5, 3).get<ProductionStamp>();
  EXPECT_EQ(negative.start, -5);
  EXPECT_EQ(negative.label(0), "ABC--05");  // as "%03d" writes -5
  // The index is added before padding: -5 + 7 = 2, padded to three digits.
  EXPECT_EQ(negative.label(7), "ABC-002");
  EXPECT_EQ(stampJSON(1, 13).get<ProductionStamp>().label(0), "ABC-0000000000001");
  EXPECT_EQ(stampJSON(1, -1).get<ProductionStamp>().label(0), "ABC-1");
  // A width no page number needs pads no further than a long number would.
  const auto wide = stampJSON(1, 2147483647).get<ProductionStamp>();
  EXPECT_EQ(wide.digits, 2147483647);
  // Padding stops at 64 characters in total, here 63 zeros and the 1, while the digits field keeps
  // the decoded value.
  EXPECT_EQ(wide.label(0), "ABC-" + std::string(63, '0') + "1");

  // 4294967296 is 2^32, which would become 0 if cut to 32 bits, and 2^63 is one more than a signed
  // 64-bit start can hold.
  const std::vector<std::pair<nlohmann::json, nlohmann::json>> refused = {
      {1, 4294967296LL}, {1, -4294967296LL}, {nlohmann::json(std::uint64_t{1} << 63), 6}, {1.5, 6}, {1, "6"}};
  for (const auto& [start, digits] : refused) {
    try {
      (void)stampJSON(start, digits).get<ProductionStamp>();
      ADD_FAILURE() << start << " " << digits;
    } catch (const std::invalid_argument& error) {
      EXPECT_NE(std::string(error.what()).find("production stamp"), std::string::npos);
    }
  }
  const auto ok = stampJSON(0, 12).get<ProductionStamp>();
  EXPECT_EQ(ok.label(7), "ABC-000000000007");
  EXPECT_EQ(stampJSON(5, 1).get<ProductionStamp>().label(0), "ABC-5");
}

TEST(ProductionStampBounds, NumbersPastTheRangeAreAnErrorNotAWrap) {
  auto stamp = ProductionStamp::fromFields("X", INT64_MAX - 1, 6, ProductionStamp::Corner::topLeft, "", std::nullopt);
  EXPECT_EQ(stamp.label(1), "X9223372036854775807");
  EXPECT_THROW((void)stamp.label(2), std::overflow_error);
  // The range (0, 2) ends at label 1, the last that fits, so (0, 3) needs label 2 and throws as
  // well.
  EXPECT_THROW((void)stamp.labelRange(0, 3), std::overflow_error);
  EXPECT_EQ(stamp.labelRange(0, 2), "X9223372036854775806-X9223372036854775807");
}

}  // namespace
}  // namespace calverin::kit

namespace calverin::kit {
namespace {

TEST(ProductionStampDrawing, StampsTheChosenCornerOnly) {
  platform::Image page(850, 1100, platform::Image::Format::rgbx8);
  // Mid-grey paper differs from both the black text and the white behind it, so either shows up as
  // a change.
  page.fill(200, 200, 200);
  auto stamp =
      ProductionStamp::fromFields("ABC", 1, 6, ProductionStamp::Corner::bottomRight, "-", std::string("CONFIDENTIAL"));
  const auto same = stamp.draw("", page);
  EXPECT_TRUE(std::equal(same.bytes().begin(), same.bytes().end(), page.bytes().begin()));
  const auto stamped = stamp.draw(stamp.label(0), page);
  std::size_t black = 0, white = 0, elsewhere = 0;
  for (int y = 0; y < 1100; ++y)
    for (int x = 0; x < 850; ++x) {
      const std::uint8_t v = stamped.row(y)[x * 4];
      const bool corner = x > 850 / 2 && y > 1100 * 3 / 4;
      if (!corner)
        elsewhere += v != 200 ? 1 : 0;
      else if (v < 60)
        ++black;
      else if (v == 255)
        ++white;
    }
  EXPECT_EQ(elsewhere, 0u);
  EXPECT_GT(black, 200u);
  EXPECT_GT(white, 1000u);
}

}  // namespace
}  // namespace calverin::kit
