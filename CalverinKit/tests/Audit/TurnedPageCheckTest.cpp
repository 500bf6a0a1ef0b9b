// The page check reads a page in the direction of its text, with the real recogniser: a page whose
// text runs down, up or upside down is read the right way round, a value left outside its box is
// found there, and a value decided anywhere fails the page wherever it is read whole.
#include <calverin/kit/Pipeline/VerificationPass.h>
#include <calverin/kit/Batch/UnattendedRun.h>
#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/kit/Writers/MinimalPDFWriter.h>
#include <calverin/pdfsyntax/Limits.h>
#include <calverin/kit/Intake/RecognitionScheduler.h>
#include <calverin/kit/Writers/RedactionRenderer.h>
#include <calverin/platform/vision/ImageOps.h>
#include <calverin/platform/vision/TextRecognizer.h>

#include <calverin/detect/Models/TextDirection.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "../../src/Writers/RasterText.h"
#include "../Batch/ThreadLimit.h"

namespace calverin::kit {
namespace {

using detect::Rect;

constexpr int kPageWidth = 1300, kPageHeight = 260;
constexpr double kTextSize = 36;

struct Page {
  platform::Image image{kPageWidth, kPageHeight, platform::Image::Format::rgbx8};
  Rect iban;  // pixel ink boxes, upright
  Rect name;
};

// Draws `before` + `value` + `after` from (x, y) and gives the ink box of `value`, in pixels.
Rect drawn(std::vector<RasterOp>& ops, double x, double y, const std::string& before, const std::string& value,
           const std::string& after) {
  const std::string text = before + value + after;
  RasterOp op;
  op.text = text;
  op.size = kTextSize;
  op.x = x, op.y = y, op.width = rasterTextWidth(text, kTextSize, false), op.height = kTextSize * 1.2;
  op.colour = {0.1, 0.1, 0.1};
  ops.push_back(op);
  // The text is centred by its ink in the box: its origin sits where the ink starts, less its bearing.
  const UnitRect all = rasterInkExtents(text, kTextSize, false), ink = rasterInkExtents(value, kTextSize, false);
  const double originX = op.x + (op.width - all.width) / 2 - all.x;
  const double originY = op.y + (op.height - all.height) / 2 - all.y;
  return {originX + rasterTextWidth(before, kTextSize, false) + ink.x, originY + all.y, ink.width, all.height};
}

Page upright() {
  Page page;
  page.image.fill(255, 255, 255);
  std::vector<RasterOp> ops;
  page.iban = drawn(ops, 30, 30, "IBAN ", "NL91 ABNA 0417 1643 00", "");
  page.name = drawn(ops, 30, 140, "Confirmed by ", "Maria Jansen", " today");
  drawRaster(page.image, ops);
  return page;
}

// A pixel box of the upright page, grown by four pixels, as a region of the page turned so that
// its text runs `turns` quarter turns clockwise.
ApprovedRegion region(const std::string& id, const std::string& category, const Rect& ink, int turns) {
  const Rect grown{ink.x - 4, ink.y - 4, ink.width + 8, ink.height + 8};
  const bool odd = turns % 2 == 1;
  const double W = odd ? kPageHeight : kPageWidth, H = odd ? kPageWidth : kPageHeight;  // the turned page
  const Rect onPage = detect::TextDirection::fromReadingPixels(grown, turns, W, H);
  return ApprovedRegion(id, category, {onPage.x / W, onPage.y / H, onPage.width / W, onPage.height / H}, std::nullopt,
                        RegionSource::detector, std::nullopt, DecisionOrigin::categoryRule, std::nullopt);
}

// A value read outside every box fails the page at the place it was read there: no region's id
// (the region that decided it may lie on another page), the value's category, and bounds that
// lie over `place` (unit coordinates of the checked page).
::testing::AssertionResult failsAt(const VerificationOutcome& outcome, const std::string& category, const Rect& place) {
  if (outcome.kind != VerificationOutcome::Kind::failed)
    return ::testing::AssertionFailure() << "the page did not fail";
  if (outcome.regions.size() != 1)
    return ::testing::AssertionFailure() << outcome.regions.size() << " failures, one expected";
  const FailedRegionRef& ref = outcome.regions[0];
  if (!ref.regionID.empty()) return ::testing::AssertionFailure() << "named region " << ref.regionID;
  if (ref.category != category) return ::testing::AssertionFailure() << "named category " << ref.category;
  if (ref.bounds.size() != 4) return ::testing::AssertionFailure() << "named no place";
  const Rect read{ref.bounds[0], ref.bounds[1], ref.bounds[2], ref.bounds[3]};
  if (!read.intersection(place))
    return ::testing::AssertionFailure() << "named the place " << read.x << "," << read.y << " " << read.width << "x"
                                         << read.height << ", not the one the value stands at";
  return ::testing::AssertionSuccess();
}

// Decided values are read whole across words, within one direction's reading, never from a word
// wholly under a fill; a capitalised name does not match the ordinary word it is spelled like, but
// is still the name in an address or a word that runs on under a fill. Inside a longer word, the
// value is read when it is a run of the word's pieces between marks.
TEST(TurnedPageCheck, DecidedValuesReadWholeAnywhere) {
  using W = VerificationPass::Recognised;
  const std::vector<VerificationPass::DecidedValue> values{
      {VerificationPass::valueKey("DE89 3704 0044"), "r1", "iban", false},
      {VerificationPass::valueKey("Will"), "r2", "person_name", true},
      {VerificationPass::valueKey("Müller"), "r3", "person_name", true},
      {VerificationPass::valueKey("Lucas"), "r4", "person_name", true},
      {VerificationPass::valueKey("Lucas Mulder"), "r5", "person_name", true}};
  struct Case {
    const char* name;
    std::vector<W> words;
    std::vector<FailedRegionRef> read;
    std::vector<Rect> fills = {};
  };
  const Rect box{0.1, 0.1, 0.05, 0.02};
  const Rect fillAfter{0.152, 0.098, 0.2, 0.024}, fillAfterSpace{0.157, 0.098, 0.2, 0.024},
      fillFar{0.4, 0.098, 0.2, 0.024}, fillAbove{0.152, 0.05, 0.2, 0.02};
  const std::vector<Case> cases{
      {"groups across words", {{"IBAN:", box}, {"DE89", box}, {"3704", box}, {"0044.", box}}, {{"r1", "iban"}}},
      {"one word", {{"DE8937040044", box}}, {{"r1", "iban"}}},
      {"part only", {{"DE89", box}, {"3704", box}}, {}},
      {"split between directions", {{"DE89", box, 0}, {"3704", box, 3}, {"0044", box, 3}}, {}},
      {"under a fill", {{"DE89", box}, {"3704", {0.2, 0.1, 0, 0}}, {"0044", box}}, {}},
      {"ordinary word", {{"will", box}}, {}},
      {"the name", {{"Will,", box}}, {{"r2", "person_name"}}},
      {"accents folded", {{"MULLER", box}}, {{"r3", "person_name"}}},
      {"in an e-mail address", {{"lucas.mulder@example.com", box}}, {{"r4", "person_name"}, {"r5", "person_name"}}},
      {"in a link", {{"https://example.org/will/cv", box}}, {{"r2", "person_name"}}},
      {"one name of a double one", {{"Lucas-Roth", box}}, {{"r4", "person_name"}}},
      {"inside a word's piece is no value", {{"www.lucasfilm.com", box}, {"Willow", box}}, {}},
      {"an identifier after its label", {{"iban=DE8937040044", box}}, {{"r1", "iban"}}},
      {"front of a word boxed behind it", {{"lucas.", box}}, {{"r4", "person_name"}}, {fillAfter}},
      {"a sentence's end, no fill after it", {{"lucas.", box}}, {}, {fillFar, fillAbove}},
      {"an ordinary word before a fill", {{"will,", box}}, {}, {fillAfter}},
      {"a sentence's end, a fill after a space", {{"lucas.", box}}, {}, {fillAfterSpace}},
  };
  // Each value read, once, by the region that decided it, in the order of the values.
  const auto readValues = [&](const std::vector<W>& words, const std::vector<Rect>& fills) {
    std::vector<FailedRegionRef> out;
    std::vector<bool> read(values.size(), false);
    for (const auto& place : VerificationPass::valuePlaces(words, values, fills)) read[place.value] = true;
    for (std::size_t v = 0; v < values.size(); ++v)
      if (read[v]) out.emplace_back(values[v].regionID, values[v].category);
    return out;
  };
  for (const auto& c : cases) EXPECT_EQ(readValues(c.words, c.fills), c.read) << c.name;
  EXPECT_EQ(VerificationPass::valueKey("AB"), "");  // too short to tell from other text
}

// A region without area fills nothing, so it never passes, whatever is read.
TEST(TurnedPageCheck, ARegionWithoutAreaFails) {
  const ApprovedRegion empty("e", "person_name", {0.0, 0.4, 0.0, 0.02}, std::nullopt, RegionSource::detector,
                             std::nullopt, DecisionOrigin::categoryRule, std::nullopt);
  EXPECT_EQ(VerificationPass::evaluate({}, std::vector<ApprovedRegion>{empty}, 0.35, 0.2, 0.004),
            VerificationOutcome::failed({{"e", "person_name"}}));
}

TEST(TurnedPageCheck, TextRunningEveryWayIsReadAndAnUnboxedValueFails) {
  if (testing::rerunWithThreadLimit()) return;
  RecognitionScheduler scheduler(1);
  VerificationPass pass(scheduler);
  const Page page = upright();
  const std::vector<VerificationPass::DecidedValue> values{
      {VerificationPass::valueKey("NL91 ABNA 0417 1643 00"), "iban", "iban", false},
      {VerificationPass::valueKey("Maria Jansen"), "name", "person_name", true}};
  for (int turns = 1; turns < 4; ++turns) {
    SCOPED_TRACE(turns);
    // The page turned clockwise, so that its text runs `turns` quarter turns from upright.
    const platform::Image turned = platform::imageops::turnedBack(page.image, 4 - turns);
    const auto words = pass.recognise(turned, {"en"});
    const auto jansen = std::find_if(words.begin(), words.end(), [](const auto& w) { return w.text == "Jansen"; });
    ASSERT_NE(jansen, words.end()) << "the text is read the right way round";
    EXPECT_EQ(jansen->quarterTurns, turns);
    EXPECT_TRUE(region("n", "person_name", page.name, turns).bounds.intersection(jansen->bounds));

    // Both values boxed: the page passes.
    const std::vector<ApprovedRegion> both{region("iban", "iban", page.iban, turns),
                                           region("name", "person_name", page.name, turns)};
    const auto clean = pass.verify(RedactionRenderer::burnIn(both, turned), both, {"en"}, {values, {}, {}, {}, {}});
    EXPECT_TRUE(clean.outcome.isPassed()) << clean.explanation();

    // The name left unboxed: read whole on the page, it fails it where it stands.
    const std::vector<ApprovedRegion> ibanOnly{both[0]};
    const auto leak =
        pass.verify(RedactionRenderer::burnIn(ibanOnly, turned), ibanOnly, {"en"}, {values, {}, {}, {}, {}});
    EXPECT_TRUE(failsAt(leak.outcome, "person_name", both[1].bounds)) << leak.explanation();
  }
}

// The page turned anticlockwise by `degrees` about its centre (nearest pixel, paper outside), so
// that its text rises at that slant.
platform::Image slanted(const platform::Image& image, double degrees) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  const int w = image.width(), h = image.height();
  platform::Image out(w, h, image.format());
  out.fill(255, 255, 255);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = x - w / 2.0, dy = y - h / 2.0;
      const auto sx = static_cast<int>(std::lround(w / 2.0 + dx * c - dy * s));
      const auto sy = static_cast<int>(std::lround(h / 2.0 + dx * s + dy * c));
      if (sx < 0 || sy < 0 || sx >= w || sy >= h) continue;
      std::copy_n(image.row(sy) + 4 * sx, 4, out.row(y) + 4 * x);
    }
  }
  return out;
}

// The box on the slanted page (unit coordinates) that holds a pixel box of the straight page.
ApprovedRegion slantedRegion(const std::string& id, const std::string& category, const Rect& ink, double degrees, int w,
                             int h) {
  const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
  double x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (const auto& [px, py] : {std::pair{ink.minX() - 6, ink.minY() - 6},
                               {ink.maxX() + 6, ink.minY() - 6},
                               {ink.minX() - 6, ink.maxY() + 6},
                               {ink.maxX() + 6, ink.maxY() + 6}}) {
    const double dx = px - w / 2.0, dy = py - h / 2.0;
    const double x = w / 2.0 + dx * c + dy * s, y = h / 2.0 - dx * s + dy * c;
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
  return ApprovedRegion(id, category, {x0 / w, y0 / h, (x1 - x0) / w, (y1 - y0) / h}, std::nullopt,
                        RegionSource::detector, std::nullopt, DecisionOrigin::categoryRule, std::nullopt);
}

// Text set at a slant reads as nothing any of the four ways; with its slant known the page is
// read along it: boxed, it passes, and a value left outside its box fails the page.
TEST(TurnedPageCheck, SlantedTextIsReadAlongItsSlant) {
  if (testing::rerunWithThreadLimit()) return;
  RecognitionScheduler scheduler(1);
  VerificationPass pass(scheduler);
  constexpr int side = 1400;
  platform::Image straight(side, side, platform::Image::Format::rgbx8);
  straight.fill(255, 255, 255);
  std::vector<RasterOp> ops;
  const Rect iban = drawn(ops, 300, 330, "", "NL91 ABNA 0417 1643 00", "");
  const Rect name = drawn(ops, 300, 680, "", "Maria Jansen", "");
  drawn(ops, 300, 1030, "", "Payment confirmed", "");
  drawRaster(straight, ops);
  const platform::Image page = slanted(straight, 30);
  const std::vector<VerificationPass::DecidedValue> values{
      {VerificationPass::valueKey("NL91 ABNA 0417 1643 00"), "iban", "iban", false},
      {VerificationPass::valueKey("Maria Jansen"), "name", "person_name", true}};
  const VerificationPass::PageChecks checks{values, {}, {30}, {}, {}};

  const auto words = pass.recognise(page, {"en"}, {}, {}, {30});
  const bool read = std::any_of(words.begin(), words.end(), [](const auto& w) { return w.text == "Jansen"; });
  EXPECT_TRUE(read) << "the slanted name is read";

  const std::vector<ApprovedRegion> both{slantedRegion("iban", "iban", iban, 30, side, side),
                                         slantedRegion("name", "person_name", name, 30, side, side)};
  const auto clean = pass.verify(RedactionRenderer::burnIn(both, page), both, {"en"}, checks);
  EXPECT_TRUE(clean.outcome.isPassed()) << clean.explanation();

  const std::vector<ApprovedRegion> ibanOnly{both[0]};
  const auto leak = pass.verify(RedactionRenderer::burnIn(ibanOnly, page), ibanOnly, {"en"}, checks);
  EXPECT_TRUE(failsAt(leak.outcome, "person_name", both[1].bounds)) << leak.explanation();

  // A scan has no text layer to give the slant: the page's pixels show it, fills left out.
  const VerificationPass::PageChecks unknown{values, {}, {}, {}, {}};
  const auto seen = pass.verify(RedactionRenderer::burnIn(ibanOnly, page), ibanOnly, {"en"}, unknown);
  EXPECT_TRUE(failsAt(seen.outcome, "person_name", both[1].bounds)) << seen.explanation();
  const auto boxed = pass.verify(RedactionRenderer::burnIn(both, page), both, {"en"}, unknown);
  EXPECT_TRUE(boxed.outcome.isPassed()) << boxed.explanation();
}

// A picture of a page whose text is set at a slant, without a text layer: it is read straightened,
// its values are found and boxed on the page, its slant goes with the unit to the check (a page
// mostly boxed shows too little ink to see it by), and the boxed page passes.
TEST(TurnedPageCheck, ValuesOnAPictureAtASlantAreFoundAndBoxed) {
  if (testing::rerunWithThreadLimit()) return;
  RecognitionScheduler scheduler(1);
  auto configuration = detect::EngineConfiguration::defaultConfiguration();
  configuration.recognitionLanguageOverride = std::vector<std::string>{"en-US"};
  const DocumentAnalyser analyser(PDFRasteriser{300, {200, 600}, 80'000'000}, detect::AnalysisOptions::defaultOptions(),
                                  4, configuration, scheduler);
  constexpr int side = 1400;
  platform::Image straight(side, side, platform::Image::Format::rgbx8);
  straight.fill(255, 255, 255);
  std::vector<RasterOp> ops;
  const Rect iban = drawn(ops, 200, 500, "IBAN ", "NL91 ABNA 0417 1643 00", "");
  const Rect confirmed = drawn(ops, 200, 700, "", "Payment confirmed", "");
  drawRaster(straight, ops);
  const platform::Image page = slanted(straight, 30);
  const UnitAnalysis unit = analyser.analyseUnit(0, page, 300, {});
  std::vector<ApprovedRegion> regions;
  for (const auto& d : unit.detections)
    if (d.category() == detect::PIICategory::iban)
      regions.emplace_back(d.id().toString(), "iban", d.bounds(), std::nullopt, RegionSource::detector, std::nullopt,
                           DecisionOrigin::categoryRule, std::nullopt);
  ASSERT_FALSE(regions.empty()) << "the slanted IBAN is found";
  EXPECT_EQ(unit.textAngles(), std::vector<double>{30});
  EXPECT_EQ(unit.pixelSize.width, side);
  EXPECT_EQ(unit.thumbnail.width(), DocumentAnalyser::thumbnailMaximumDimension);
  const ApprovedRegion whole = slantedRegion("all", "iban", iban, 30, side, side);
  for (const auto& r : regions) EXPECT_TRUE(r.bounds.intersection(whole.bounds)) << "on the IBAN";
  VerificationPass pass(scheduler);
  const std::vector<VerificationPass::DecidedValue> values{
      {VerificationPass::valueKey("NL91 ABNA 0417 1643 00"), regions[0].id, "iban", false}};
  const auto checked =
      pass.verify(RedactionRenderer::burnIn(regions, page), regions, {"en"}, {values, {}, unit.textAngles(), {}, {}});
  EXPECT_TRUE(checked.outcome.isPassed()) << checked.explanation();
  // A decided value left open beside them is read along the same slant.
  auto open = values;
  open.push_back({VerificationPass::valueKey("Payment confirmed"), "open", "person_name", false});
  const auto leak =
      pass.verify(RedactionRenderer::burnIn(regions, page), regions, {"en"}, {open, {}, unit.textAngles(), {}, {}});
  EXPECT_TRUE(failsAt(leak.outcome, "person_name", slantedRegion("open", "", confirmed, 30, side, side).bounds))
      << leak.explanation();
}

// The slant of a page's lines, seen in its pixels: straight lines and lines on end have none.
TEST(TurnedPageCheck, TheSlantOfLinesIsSeenInThePixels) {
  constexpr int side = 1400;
  platform::Image straight(side, side, platform::Image::Format::rgbx8);
  straight.fill(255, 255, 255);
  std::vector<RasterOp> ops;
  for (int line = 0; line < 6; ++line)
    drawn(ops, 250, 350 + 110 * line, "", "Payment of invoice 2024-" + std::to_string(line) + " confirmed", "");
  drawRaster(straight, ops);
  for (const double degrees : {30.0, -12.0, 7.0, 55.0}) {
    const auto seen = platform::slantOfText(slanted(straight, degrees));
    ASSERT_TRUE(seen.has_value()) << degrees;
    EXPECT_NEAR(*seen, degrees, 1.0);
  }
  EXPECT_FALSE(platform::slantOfText(straight).has_value());
  EXPECT_FALSE(platform::slantOfText(slanted(straight, 2)).has_value());
  EXPECT_FALSE(platform::slantOfText(platform::imageops::turnedBack(straight, 1)).has_value());
  platform::Image blank(side, side, platform::Image::Format::rgbx8);
  blank.fill(255, 255, 255);
  EXPECT_FALSE(platform::slantOfText(blank).has_value());
}

// A pseudonymised box is read once per reading of its page: straight, and along each slant of
// the page's text. It passes when every reading that reads something in it reads its label; along
// a slant the upright label may read as other letters, but never as a piece of the hidden value.
TEST(TurnedPageCheck, ALabelIsComparedWithEachReadingOnItsOwn) {
  using W = VerificationPass::Recognised;
  const ApprovedRegion region("p", "person_name", {0.1, 0.1, 0.3, 0.1}, std::nullopt, RegionSource::detector,
                              "(PERSON-1)", DecisionOrigin::categoryRule, "Maria Jansen");
  const Rect left{0.12, 0.12, 0.1, 0.04}, right{0.25, 0.12, 0.1, 0.04};
  struct Case {
    const char* name;
    std::vector<W> inside;
    bool label;
  };
  const std::vector<Case> cases{
      {"straight only", {{"(PERSON-1)", left}}, true},
      {"straight and along the slant", {{"(PERSON-1)", left}, {"(PERSON-1)", left, 0, 30}}, true},
      {"split into words in one reading",
       {{"(PERSON-", left, 0, 30}, {"1)", right, 0, 30}, {"(PERSON-1)", left}},
       true},
      {"other letters along the slant", {{"(PERSON-1)", left}, {"PEr5OM", left, 0, 30}, {"-l", right, 0, 30}}, true},
      {"other letters read straight", {{"PEr5OM", left}}, false},
      {"digits for like letters read straight", {{"(PERS0N-l)", left}}, true},
      {"a letter for a like digit read straight", {{"(PER5ON-I)", left}}, true},
      {"the name along the slant", {{"(PERSON-1)", left}, {"Jansen", right, 0, 30}}, false},
      {"a piece of the name along the slant", {{"(PERSON-1)", left}, {"ria", right, 0, 30}}, false},
      {"the label and a name in one reading", {{"(PERSON-1)", left}, {"Jansen", right}}, false},
      {"a name only", {{"Maria", left, 0, 30}, {"Jansen", right, 0, 30}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(VerificationPass::readsExpectedLabel(c.inside, region), c.label) << c.name;
  // Without the value to compare with, a slanted reading must read the label as well.
  EXPECT_FALSE(VerificationPass::readsExpectedLabel({{"(PERSON-1)", left}, {"PEr5OM", left, 0, 30}},
                                                    region.expecting("(PERSON-1)")));
}

// A pseudonymising unattended run checks each page along the slants of its text as the plain
// run does: with every name under its placeholder the slanted page passes, and a name boxed in
// one place and left in another is read there along the slant (upright it reads as nothing) and
// boxed under the same placeholder before the page is written; with that mending off, it fails
// the page.
TEST(TurnedPageCheck, PseudonymisingRunsReadPagesAlongTheirSlant) {
  if (testing::rerunWithThreadLimit()) return;
  constexpr int side = 1400;
  platform::Image straight(side, side, platform::Image::Format::rgbx8);
  straight.fill(255, 255, 255);
  std::vector<RasterOp> ops;
  const Rect first = drawn(ops, 250, 450, "Paid to ", "Maria Jansen", "");
  const Rect second = drawn(ops, 250, 850, "Signed by ", "Maria Jansen", " today");
  drawRaster(straight, ops);
  const auto bytes = MinimalPDFWriter::write({RasterPage{slanted(straight, 30), 72}}, PDFImageCompression::lossless);

  RedactionProfile profile = RedactionProfile::standard();
  profile.enabledTiers = {detect::DetectionTier::deterministic};
  profile.dpi = 72;
  profile.pseudonymise = true;
  profile.reviewRules.categories = {{"personal_name", ReviewRules::Action::pseudonymise}};
  const LoadedDocument document = LoadedDocument::load(
      std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "slanted.pdf", LoadedDocument::declaredType("pdf"),
      profile.rasteriser(), std::nullopt, static_cast<std::int64_t>(pdf::Limits::standard().workingCopyPages));
  const DocumentAnalyser analyser = profile.makeAnalyser();
  const DocumentPipeline pipeline = profile.makePipeline(analyser, false, std::nullopt, false, std::nullopt);

  // The analysis as the text layer of such a page gives it: its text at 30°, a finding per name.
  auto analysed = [&](const std::vector<Rect>& names) {
    UnitAnalysis unit;
    unit.index = 0;
    unit.textLayer.push_back({"Paid", {0.02, 0.95, 0.02, 0.02}, 0, 30.0, 0});
    for (const auto& ink : names) {
      unit.detections.emplace_back(detect::DetectionResult::freshID(), detect::PIICategory::personalName,
                                   slantedRegion("", "", ink, 30, side, side).bounds, 0.99f,
                                   std::string("Maria Jansen"), "Test", std::nullopt);
    }
    return std::vector<UnitAnalysis>{unit};
  };
  struct Case {
    std::vector<Rect> names;
    bool mending;
    std::size_t boxes;  // at least
    bool passes;
  };
  for (const auto& c :
       {Case{{first, second}, true, 2, true}, Case{{first}, true, 2, true}, Case{{first}, false, 1, false}}) {
    SCOPED_TRACE(std::to_string(c.names.size()) + (c.mending ? " mending" : ""));
    const auto analyses = analysed(c.names);
    const EntityIndex index = UnattendedRun::index({{"DOC", "slanted.pdf", analyses}}, profile);
    ASSERT_EQ(index.entities.size(), 1u);
    const Pseudonyms pseudonyms(index.pseudonymInputs());
    DocumentPipeline checking = pipeline;
    checking.boxValuesTheCheckReads = c.mending;
    const auto output =
        UnattendedRun::produce(document, "DOC", analyses, profile, checking, &index, &pseudonyms, std::nullopt);
    ASSERT_EQ(output.record.units.size(), 1u);
    const auto& regions = output.record.units[0].detection.approvedRegions;
    EXPECT_GE(regions.size(), c.boxes);
    if (c.passes) {
      for (const auto& region : regions) EXPECT_EQ(region.label, std::optional<std::string>("(PERSON-1)"));
    } else {
      EXPECT_EQ(regions.size(), c.boxes);
    }
    EXPECT_EQ(output.passed(), c.passes) << output.problem().value_or("passed");
  }
}

}  // namespace
}  // namespace calverin::kit
