// The page-level operations of a production: overlap groups, placeholder places, the regions as
// checked and written, the invisible words, crops, text sources, sizes and volume names.
#include <gtest/gtest.h>

#include <calverin/kit/Pipeline/DocumentPipeline.h>
#include <calverin/kit/Writers/ImageWriter.h>
#include <calverin/platform/ImageFile.h>

namespace produced_pages_tests {

using namespace calverin;
using namespace calverin::kit;
using detect::Rect;
using DP = DocumentPipeline;

namespace {

ApprovedRegion region(const std::string& id, Rect bounds, std::optional<std::string> placeholder = std::nullopt,
                      std::optional<std::string> label = std::nullopt, RegionSource source = RegionSource::detector) {
  ApprovedRegion r(id, "iban", bounds, std::nullopt, source, std::move(label), DecisionOrigin::reviewer, "NL91ABNA");
  if (placeholder) {
    r.handling = Handling::pseudonymise;
    r.placeholder = std::move(placeholder);
  }
  return r;
}

detect::OCRTextRegion word(const std::string& text, Rect bounds) {
  return detect::OCRTextRegion(platform::Uuid::random(), text, bounds);
}

std::vector<std::string> texts(const std::vector<SearchableWord>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.text);
  return out;
}

}  // namespace

TEST(ProducedPages, EdgeContactKeepsGroupsApartAndOverlapChainsJoin) {
  // A and B share only an edge; C overlaps B, D overlaps C: B, C, D are one group though B and D never meet.
  const std::vector<ApprovedRegion> regions{region("A", {0, 0, 0.1, 0.1}), region("B", {0.1, 0, 0.1, 0.1}),
                                            region("C", {0.15, 0, 0.2, 0.1}), region("D", {0.3, 0, 0.1, 0.1})};
  EXPECT_EQ(DP::representatives(regions), (std::vector<std::size_t>{0, 2, 2, 2}));
}

// Two values side by side whose fitted boxes touch by a sliver ("Van Dam Notarissen" and the street
// after it on a letterhead) each keep their own placeholder; boxes that share the place where one
// is written take one. Measured against the smaller box, either way.
TEST(ProducedPages, BoxesTouchingBySliverKeepTheirOwnPlaceholders) {
  struct Case {
    const char* what;
    Rect second;
    bool oneGroup;
  };
  const Rect first{0.1783, 0.0305, 0.1455, 0.0231};
  const std::vector<Case> cases = {
      {"touching by 1% of the narrower width", {0.3223, 0.0305, 0.1267, 0.0231}, false},
      {"touching by a row of the line", {0.1783, 0.0530, 0.1455, 0.0231}, false},
      {"over a tenth of the street", {0.3110, 0.0305, 0.1267, 0.0231}, true},
      {"the street inside the name", {0.2500, 0.0305, 0.0500, 0.0231}, true},
      {"a line below overlapping by a quarter of its height", {0.1783, 0.0480, 0.1455, 0.0231}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<ApprovedRegion> regions{region("NAME", first, "(PERSON-2)", "(PERSON-2)"),
                                              region("STREET", c.second, "(ADDRESS-1)", "(ADDRESS-1)")};
    const auto reps = DP::representatives(regions);
    EXPECT_EQ(reps[0] == reps[1], c.oneGroup);
    EXPECT_EQ(DP::pseudonymPlaces(regions).size(), c.oneGroup ? 1u : 2u);
    // Apart, each box is checked for its own placeholder before writing.
    const auto checked = DP::regionsCheckedBeforeWrite(regions);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_EQ(checked[k].expectedLabel.has_value(), !c.oneGroup) << k;
  }
}

TEST(ProducedPages, RepresentativeIsLargestWithLowestIndexOnTies) {
  const std::vector<ApprovedRegion> tie{region("A", {0, 0, 0.2, 0.1}), region("B", {0.1, 0, 0.1, 0.2})};
  EXPECT_EQ(DP::representatives(tie), (std::vector<std::size_t>{0, 0}));
  const std::vector<ApprovedRegion> larger{region("A", {0, 0, 0.2, 0.1}), region("B", {0.1, 0, 0.2, 0.2})};
  EXPECT_EQ(DP::representatives(larger), (std::vector<std::size_t>{1, 1}));
}

TEST(ProducedPages, PlacesNeedEveryMemberToCarryAPlaceholder) {
  const std::vector<ApprovedRegion> mixed{region("A", {0, 0, 0.3, 0.1}, "Person-1"), region("B", {0.2, 0, 0.1, 0.1})};
  EXPECT_TRUE(DP::pseudonymPlaces(mixed).empty());
  // Words under the group are still replaced by the representative's placeholder.
  const auto words = DP::searchableWords({word("Jansen", {0.05, 0.02, 0.1, 0.05})}, mixed, 0.35, 0.2, 0.004);
  EXPECT_EQ(texts(words), (std::vector<std::string>{"Person-1"}));

  const std::vector<ApprovedRegion> both{region("A", {0, 0, 0.1, 0.1}, "Person-1"),
                                         region("B", {0.05, 0, 0.3, 0.1}, "Person-2"),
                                         region("C", {0.6, 0.6, 0.1, 0.1}, "Person-3")};
  const auto places = DP::pseudonymPlaces(both);
  ASSERT_EQ(places.size(), 2u);
  EXPECT_EQ(places[0].boxes, (std::vector<Rect>{both[0].bounds, both[1].bounds}));
  EXPECT_EQ(places[0].label, both[1].bounds);
  EXPECT_EQ(places[0].placeholder, "Person-2");
  EXPECT_EQ(places[1].placeholder, "Person-3");
}

TEST(ProducedPages, GroupMembersAreBurntWithoutLabelsLoneBoxesKeepTheirs) {
  const std::vector<ApprovedRegion> regions{
      region("A", {0, 0, 0.1, 0.1}, "P-1", "P-1"), region("B", {0.05, 0, 0.3, 0.1}, "P-1", "P-1"),
      region("C", {0.6, 0.6, 0.1, 0.1}, "P-2", "P-2"), region("D", {0.8, 0.2, 0.1, 0.1}, std::nullopt, "X")};
  const auto checked = DP::regionsCheckedBeforeWrite(regions);
  ASSERT_EQ(checked.size(), 4u);
  EXPECT_FALSE(checked[0].expectedLabel);
  EXPECT_FALSE(checked[0].value);
  EXPECT_EQ(checked[0].placeholder, "P-1");
  EXPECT_EQ(checked[0].handling, Handling::pseudonymise);
  EXPECT_FALSE(checked[1].expectedLabel);
  EXPECT_EQ(checked[2].expectedLabel, "P-2");  // alone in its group
  EXPECT_EQ(checked[3].expectedLabel, "X");    // no placeholder: unchanged
}

TEST(ProducedPages, SearchableWordsReplaceCoveredWordsOncePerGroup) {
  const std::vector<ApprovedRegion> regions{
      region("L", {0.1, 0.1, 0.1, 0.05}, "Left-1"), region("R", {0.21, 0.1, 0.1, 0.05}, "Right-1"),
      region("Plain", {0.5, 0.5, 0.2, 0.05}), region("Alone", {0.8, 0.8, 0.1, 0.05}, "Alone-1")};
  const std::vector<detect::OCRTextRegion> read{
      word("Dear", {0.0, 0.1, 0.05, 0.05}),
      word("spanning", {0.15, 0.1, 0.11, 0.05}),    // under both groups
      word("again", {0.12, 0.11, 0.05, 0.03}),      // centre inside L: adds nothing more
      word("nnn", {0.55, 0.5, 0.1, 0.05}),          // under a plain box: the fill misread, never written
      word("beside", {0.71, 0.5, 0.1, 0.05}),       // beside the plain box: written as read
      word("", {0.9, 0.9, 0, 0}),                   // zero area outside every box: kept
      word("caf\xc3\xa9", {0.0, 0.3, 0.05, 0.05}),  // é is Latin-1: written
      word("\xe2\x82\xac"
           "5",
           {0.0, 0.4, 0.05, 0.05}),                // € is WinAnsi: written
      word("\xc2\x80", {0.0, 0.45, 0.05, 0.05})};  // U+0080: dropped
  const auto words = DP::searchableWords(read, regions, 0.35, 0.2, 0.004);
  EXPECT_EQ(texts(words), (std::vector<std::string>{"Dear", "Left-1", "Right-1", "beside", "", "caf\xc3\xa9",
                                                    "\xe2\x82\xac"
                                                    "5",
                                                    "Alone-1"}));
  EXPECT_EQ(words[7].bounds, (UnitRect{0.8, 0.8, 0.1, 0.05}));
}

TEST(ProducedPages, CentreInsideCountsWhateverTheOverlap) {
  const std::vector<ApprovedRegion> regions{region("A", {0.4, 0.4, 0.02, 0.02}, "P-1")};
  // A wide word whose centre falls in a tiny box: overlap ratio far below the threshold.
  const auto words = DP::searchableWords({word("long", {0.0, 0.4, 0.82, 0.02})}, regions, 0.35, 0.2, 0.004);
  EXPECT_EQ(texts(words), (std::vector<std::string>{"P-1"}));
}

TEST(ProducedPages, CropIsLosslessPngOfThePixelsUnderTheBox) {
  platform::Image raster(64, 32, platform::Image::Format::rgbx8);
  raster.fill(255, 255, 255);
  raster.fillRect(16, 8, 16, 8, 200, 0, 0);
  const auto png = DP::croppedPNG(raster, {0.25, 0.25, 0.25, 0.25});
  ASSERT_TRUE(png);
  const auto decoded = platform::ImageFile::decode(*png, 0, 1'000'000);
  EXPECT_EQ(decoded.width(), 16);
  EXPECT_EQ(decoded.height(), 8);
  EXPECT_EQ(decoded.row(5)[0], 200);
  EXPECT_TRUE(ImageWriter::check(*png, ImageOutputFormat::png, 1).container.allowlistPassed);
  // Outward to whole pixels; outside the raster there is nothing to keep.
  EXPECT_EQ(platform::ImageFile::decode(*DP::croppedPNG(raster, {0.26, 0.25, 0.1, 0.25}), 0, 1'000'000).width(), 8);
  EXPECT_FALSE(DP::croppedPNG(raster, {1.2, 0.2, 0.1, 0.1}));
  EXPECT_FALSE(DP::croppedPNG(raster, {0.5, -0.5, 0.1, 0.1}));
}

TEST(ProducedPages, TextSourceAndTextLayerExpectations) {
  using S = RegionSource;
  auto r = [](S source) { return region("X", {0, 0, 0.1, 0.1}, std::nullopt, std::nullopt, source); };
  EXPECT_EQ(DP::textSource({}), "ocr");
  EXPECT_EQ(DP::textSource({r(S::detector), r(S::manual)}), "ocr");
  EXPECT_EQ(DP::textSource({r(S::textLayer), r(S::manual)}), "textLayer");
  EXPECT_EQ(DP::textSource({r(S::textLayer), r(S::propagated)}), "mixed");
  EXPECT_EQ(DP::textSource({r(S::detector), r(S::textLayer)}), "mixed");

  const std::vector<ApprovedRegion> regions{region("A", {0, 0, 0.1, 0.1}, std::nullopt, "X"),
                                            region("B", {0.05, 0, 0.3, 0.1}, "P-1", "P-1"),
                                            region("C", {0.6, 0.6, 0.1, 0.1}, std::nullopt, "Y")};
  const auto expected = DP::regionsCheckedInTextLayer(regions);
  EXPECT_EQ(expected[0].expectedLabel, "P-1");     // the group's representative carries the placeholder
  EXPECT_EQ(expected[0].value, regions[0].value);  // what no reading along a slant may show in it
  EXPECT_FALSE(expected[0].placeholder);
  EXPECT_EQ(expected[1].expectedLabel, "P-1");
  EXPECT_EQ(expected[2], regions[2]);
}

TEST(ProducedPages, MarkTexts) {
  struct Case {
    Rect bounds;
    std::optional<std::string> reason;
    std::string text;
  };
  const std::vector<Case> cases{{{0, 0, 0.99, 0.99}, std::nullopt, "Redacted, whole page"},
                                {{0, 0, 0.99, 0.99}, "S.10(2)", "Redacted, whole page, reason S.10(2)"},
                                {{0, 0, 0.98, 0.99}, std::nullopt, "Redacted"},
                                {{0, 0, 0.98, 0.99}, "A", "Redacted, reason A"}};
  for (const auto& c : cases) {
    ApprovedRegion r("X", "iban", c.bounds, c.reason, RegionSource::manual, std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(DP::markText(r), c.text);
  }
}

TEST(ProducedPages, ByteCountsInDecimalUnits) {
  const std::vector<std::pair<std::int64_t, std::string>> cases{{0, "Zero KB"},          {1, "1 byte"},
                                                                {999, "999 bytes"},      {1000, "1 KB"},
                                                                {1499, "1 KB"},          {12'400'000, "12.4 MB"},
                                                                {10'000'000, "10 MB"},   {999'999, "1 MB"},
                                                                {25'050'000, "25.1 MB"}, {1'234'567'890, "1.23 GB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(formattedByteCount(bytes), text) << bytes;
}

TEST(ProducedPages, PageTooLargeMessage) {
  const auto error = DP::VolumeError::pageTooLarge(2, 12'400'000, 10'000'000);
  EXPECT_STREQ(error.what(),
               "Page 3 alone is 12.4 MB, over the 10 MB limit. Nothing was split or truncated. Choose black and "
               "white (1-bit) or a lower resolution, and export again.");
  EXPECT_EQ(error.page(), 2);
}

TEST(ProducedPages, VolumeNames) {
  EXPECT_EQ(DP::volumeFileNames("report.pdf", 1), (std::vector<std::string>{"report.pdf"}));
  EXPECT_EQ(DP::volumeFileNames("report.pdf", 0), (std::vector<std::string>{"report.pdf"}));
  EXPECT_EQ(DP::volumeFileNames("report.pdf", 3),
            (std::vector<std::string>{"report part 1 of 3.pdf", "report part 2 of 3.pdf", "report part 3 of 3.pdf"}));
  EXPECT_EQ(DP::volumeFileNames("scan", 2), (std::vector<std::string>{"scan part 1 of 2", "scan part 2 of 2"}));
  // A name never leaves its folder and never hides.
  EXPECT_EQ(DP::volumeFileNames("../../etc/x.pdf", 1), (std::vector<std::string>{"etcx.pdf"}));
  EXPECT_EQ(DP::volumeFileNames(std::string(".hid\0den\n.pdf", 14), 1), (std::vector<std::string>{"hidden.pdf"}));
  const auto longNames = DP::volumeFileNames(std::string(400, 'a') + ".pdf", 2);
  EXPECT_LE(longNames[0].size(), 255u);
  EXPECT_EQ(longNames[0].substr(longNames[0].size() - 16), " part 1 of 2.pdf");
  EXPECT_EQ(DP::safeFileName("\xc3\xa9" + std::string(254, 'b')).size(), 255u);
  EXPECT_EQ(DP::safeFileName(std::string(254, 'b') + "\xc3\xa9").size(), 254u);  // not cut inside é
}

}  // namespace produced_pages_tests
