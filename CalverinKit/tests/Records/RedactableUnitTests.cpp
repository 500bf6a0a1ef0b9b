/*
 * Pins the text and JSON forms of unit kinds, unit identifiers and unit records. Strings are
 * compared exactly and records are also read back, so a renamed kind or member fails here.
 */
#include <calverin/kit/Records/RedactableUnit.h>

#include <gtest/gtest.h>

using namespace calverin::kit;

TEST(RedactableUnit, KindRawValuesAreExactStrings) {
  EXPECT_EQ(unitKindFromRaw("pdf-page"), UnitKind::pdfPage);
  EXPECT_EQ(unitKindFromRaw("pdfPage"), std::nullopt);
  EXPECT_EQ(unitKindFromRaw("PDF-PAGE"), std::nullopt);
  EXPECT_EQ(allUnitKinds(), (std::vector<UnitKind>{UnitKind::image, UnitKind::pdfPage, UnitKind::tiffPage}));
  EXPECT_THROW(unitKindFromJSON(nlohmann::json("pdfPage")), std::invalid_argument);
}

TEST(RedactableUnit, IDTextFormKeepsHashInIdentifier) {
  EXPECT_EQ((UnitID{"ABC", 3}).description(), "ABC#3");
  // The document part may itself hold '#': "A#B" with index 0 becomes "A#B#0", so only the last
  // '#' separates the index.
  EXPECT_EQ((UnitID{"A#B", 0}).description(), "A#B#0");
  EXPECT_THROW(unitIDFromJSON(nlohmann::json::parse(R"({"documentID":"x"})")), nlohmann::json::exception);
  EXPECT_EQ(unitIDFromJSON(toJSON(UnitID{"x", 7})), (UnitID{"x", 7}));
}

TEST(RedactableUnit, RecordLeavesAbsentOptionalsOut) {
  RedactableUnitRecord r{UnitKind::tiffPage, 2, std::nullopt, 300.0};
  EXPECT_EQ(toJSON(r).dump(), R"({"kind":"tiff-page","pageIndex":2,"renderedAtDPI":300.0})");
  EXPECT_EQ(toJSON(RedactableUnitRecord{}).dump(), R"({"kind":"pdf-page"})");
  EXPECT_EQ(unitRecordFromJSON(toJSON(r)), r);
  // An explicit null reads as absent, while the string "2" for a count throws instead of being
  // converted.
  EXPECT_EQ(unitRecordFromJSON(nlohmann::json::parse(R"({"kind":"image","pageCount":null})")),
            (RedactableUnitRecord{UnitKind::image, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_THROW(unitRecordFromJSON(nlohmann::json::parse(R"({"kind":"image","pageCount":"2"})")), std::exception);
}
