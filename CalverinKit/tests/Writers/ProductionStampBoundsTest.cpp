#include "calverin/kit/Writers/ProductionStamp.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <climits>

namespace calverin::kit {
namespace {

nlohmann::json stampJSON(nlohmann::json start, nlohmann::json digits) {
  return {{"prefix", "ABC"}, {"start", start}, {"digits", digits}, {"corner", "bottomRight"}, {"separator", "-"}};
}

TEST(ProductionStampBounds, DecodedStampsOutsideTheFormBoundsAreRefused) {
  const std::vector<std::pair<nlohmann::json, nlohmann::json>> refused = {{1, 2147483647},
                                                                          {1, 0},
                                                                          {1, 13},
                                                                          {1, -1},
                                                                          {-1, 6},
                                                                          {1, 4294967296LL},
                                                                          {nlohmann::json(std::uint64_t{1} << 63), 6}};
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
  EXPECT_THROW((void)stamp.labelRange(0, 3), std::overflow_error);
  EXPECT_EQ(stamp.labelRange(0, 2), "X9223372036854775806-X9223372036854775807");
}

}  // namespace
}  // namespace calverin::kit

namespace calverin::kit {
namespace {

TEST(ProductionStampDrawing, StampsTheChosenCornerOnly) {
  platform::Image page(850, 1100, platform::Image::Format::rgbx8);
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
