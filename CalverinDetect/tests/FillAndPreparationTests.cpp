// Burnt-in fills, image preparation, text regions, number-group joining and the recognition
// confidence calibration.
#include <gtest/gtest.h>

#include <map>

#include <calverin/detect/Engine/MurkveilEngine.h>
#include <calverin/detect/Rendering/ImageRenderer.h>
#include <calverin/platform/vision/ImageDecoder.h>

#include "OcrFixtures.h"
#include "PageReadingSupport.h"

namespace calverin::detect {
namespace {

using testing::fixtureImage;
using testing::ocrFixtures;

EngineConfiguration englishConfiguration() {
  EngineConfiguration c = EngineConfiguration::defaultConfiguration();
  c.recognitionLanguageOverride = std::vector<std::string>{"en-US"};
  return c;
}

DetectionResult finding(Rect bounds, PIICategory category = PIICategory::emailAddress) {
  return DetectionResult(DetectionResult::freshID(), category, bounds, 1.0f, std::nullopt, "Test", std::nullopt);
}

TEST(BurntInFill, CoversTheValueInkPixelForPixel) {
  const PageImage page = fixtureImage("page-200-clean.png");
  MurkveilEngine engine(englishConfiguration());
  const auto analysis = engine.analyzeWithRegions(page, AnalysisOptions::defaultOptions());
  const DetectionResult* email = nullptr;
  for (const auto& d : analysis.detections)
    if (d.category() == PIICategory::emailAddress && d.matchedText() == "jane.doe@example.com") email = &d;
  ASSERT_NE(email, nullptr);
  // Half-transparent style: the fill is opaque all the same.
  const PageImage out = engine.apply({*email}, page, RedactionStyle(0.0, 0.0, 0.0, 0.5));
  ASSERT_EQ(out.width(), page.width());
  const auto rect = ImageRenderer::fillRect(email->bounds(), page.width(), page.height());
  const PageImage ink(platform::decodeImageFile(ocrFixtures() / "ink-email.png").image);
  int inkOutside = 0, inkTotal = 0;
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      const bool inside = x >= rect.x0 && x < rect.x1 && y >= rect.y0 && y < rect.y1;
      const std::uint8_t* p = out.row(y) + x * 4;
      if (inside) {
        ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255) << x << "," << y;
      }
      if (ink.row(y)[x * 4] == 255) {
        ++inkTotal;
        if (!inside) ++inkOutside;
      }
    }
  }
  ASSERT_GT(inkTotal, 0);
  EXPECT_EQ(inkOutside, 0) << "of " << inkTotal << " ink pixels";
  // The input is never changed.
  EXPECT_NE(std::memcmp(out.row(rect.y0), page.row(rect.y0), page.stride()), 0);
}

TEST(BurntInFill, RoundsOutwardAndStandardisesNegativeSizes) {
  const PageImage white = [] {
    PageImage p(10, 10, platform::Image::Format::rgba8);
    p.fill(255, 255, 255);
    return p;
  }();
  const RedactionStyle red(1, 0, 0, 1);
  // (0.25, 0.25) to (0.55, 0.51) on 10 × 10 covers pixels 2…5 across and 2…5 down.
  const auto out = ImageRenderer::render({finding({0.55, 0.51, -0.30, -0.26})}, white, red);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x <= 5 && y >= 2 && y <= 5;
      EXPECT_EQ(out.row(y)[x * 4 + 1], inside ? 0 : 255) << x << "," << y;
    }
  const auto full = ImageRenderer::render({finding({0, 0, 1, 1})}, white, red);
  EXPECT_EQ(full.row(9)[9 * 4], 255);
  EXPECT_EQ(full.row(9)[9 * 4 + 1], 0);
  const auto quarter = ImageRenderer::render({finding({0, 0, 0.5, 0.5})}, white, red);
  EXPECT_EQ(quarter.row(4)[4 * 4 + 1], 0);  // top left, as the picture is viewed
  EXPECT_EQ(quarter.row(5)[5 * 4 + 1], 255);
  const auto none = ImageRenderer::render({}, white, red);
  EXPECT_EQ(std::memcmp(none.row(0), white.row(0), white.bytes().size()), 0);
  EXPECT_THROW(ImageRenderer::render({finding({std::nan(""), 0, 1, 1})}, white, red), RendererError);
}

struct SizeCase {
  int width, height, maximum, minimum, wantWidth, wantHeight;
};

class Preparation : public ::testing::TestWithParam<SizeCase> {};

TEST_P(Preparation, BringsTheLongestSideIntoRange) {
  const auto c = GetParam();
  EngineConfiguration config = englishConfiguration();
  config.maxImageDimension = c.maximum;
  config.minimumOCRDimension = c.minimum;
  MurkveilEngine engine(config);
  const auto prepared = engine.preprocess(PageImage(c.width, c.height, platform::Image::Format::rgba8),
                                          AnalysisOptions::defaultOptions());
  if (c.wantWidth == c.width && c.wantHeight == c.height) {
    EXPECT_FALSE(prepared.has_value());  // passed through without a copy
  } else {
    ASSERT_TRUE(prepared.has_value());
    EXPECT_EQ(prepared->width(), c.wantWidth);
    EXPECT_EQ(prepared->height(), c.wantHeight);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, Preparation,
    ::testing::Values(SizeCase{4097, 3001, 4096, 1500, 4096, 3000}, SizeCase{3000, 4500, 4096, 1500, 2730, 4096},
                      SizeCase{1000, 500, 4096, 1500, 1500, 750}, SizeCase{640, 480, 4096, 1500, 1500, 1125},
                      SizeCase{5000, 1, 4096, 1500, 4096, 1}, SizeCase{4096, 100, 4096, 1500, 4096, 100},
                      SizeCase{1500, 20, 4096, 1500, 1500, 20}, SizeCase{200, 100, 4096, 0, 200, 100}));

TEST(Preparation, ContrastComesBeforeResizing) {
  EngineConfiguration config = englishConfiguration();
  config.maxImageDimension = 50;
  MurkveilEngine engine(config);
  PageImage grey(100, 10, platform::Image::Format::rgba8);
  grey.fill(200, 200, 200);
  const auto plain = engine.preprocess(grey, AnalysisOptions(0.3f, false, false));
  const auto enhanced = engine.preprocess(grey, AnalysisOptions(0.3f, true, false));
  ASSERT_TRUE(plain && enhanced);
  EXPECT_EQ(enhanced->width(), 50);
  EXPECT_EQ(plain->row(2)[0], 200);
  // (200/255 − 0.5) × 1.15 + 0.5 + 0.05 = 0.8770… → 224
  EXPECT_EQ(enhanced->row(2)[0], 224);
}

TEST(Preparation, AnImageThatCannotBeResizedFailsTheRead) {
  EngineConfiguration config = englishConfiguration();
  config.minimumOCRDimension = 2'000'000'000;
  MurkveilEngine engine(config);
  PageImage small(4, 4, platform::Image::Format::rgba8);
  try {
    engine.analyzeWithRegions(small, AnalysisOptions::defaultOptions());
    FAIL();
  } catch (const EngineError& e) {
    EXPECT_EQ(e.kind(), EngineError::Kind::downsamplingFailed);
  }
  bool stopped = false;
  EXPECT_THROW(
      engine.analyze(small, AnalysisOptions::defaultOptions(), [&](const DetectionResult&) { return stopped = true; }),
      EngineError);
  EXPECT_FALSE(stopped);
}

VisionDetector::ReRead wordRead(int index, const std::string& text, Rect bounds, float confidence) {
  return {index, TextBlock(text, text, {}, false, {}, bounds, confidence), std::nullopt};
}

TEST(NumberGroups, JoinCloseGroupsOfOneLine) {
  // A 100 × 100 page: 20-pixel-high boxes, 10 pixels apart.
  auto line = [](int) { return 0; };
  const auto joined = MurkveilEngine::joiningNumberGroups(
      {wordRead(5, "1234", {0.1, 0.1, 0.2, 0.2}, 0.8f), wordRead(6, "5678", {0.4, 0.1, 0.2, 0.2}, 0.6f)}, line, 1.0);
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].block.text(), "1234 5678");
  EXPECT_EQ(joined[0].index, 5);
  EXPECT_FLOAT_EQ(joined[0].block.confidence(), 0.6f);
  EXPECT_FALSE(joined[0].reading.has_value());
  EXPECT_NEAR(joined[0].block.bounds().x, 0.08, 1e-9);
  EXPECT_NEAR(joined[0].block.bounds().height, 0.24, 1e-9);
  const auto apart = MurkveilEngine::joiningNumberGroups(
      {wordRead(5, "1234", {0.1, 0.1, 0.2, 0.2}, 0.8f), wordRead(6, "5678", {0.6, 0.1, 0.2, 0.2}, 0.6f)}, line, 1.0);
  EXPECT_EQ(apart.size(), 2u);
  const auto broken = MurkveilEngine::joiningNumberGroups(
      {wordRead(1, "1234", {0.0, 0.1, 0.1, 0.05}, 0.8f), wordRead(2, "No.123", {0.11, 0.1, 0.1, 0.05}, 0.8f),
       wordRead(3, "5678", {0.22, 0.1, 0.1, 0.05}, 0.8f)},
      line, 1.0);
  EXPECT_EQ(broken.size(), 3u);
  const auto phone = MurkveilEngine::joiningNumberGroups(
      {wordRead(1, "+31", {0.0, 0.1, 0.1, 0.05}, 0.8f), wordRead(2, "612", {0.11, 0.1, 0.1, 0.05}, 0.8f)}, line, 1.0);
  ASSERT_EQ(phone.size(), 1u);
  EXPECT_EQ(phone[0].block.text(), "+31 612");
  const auto twoLines = MurkveilEngine::joiningNumberGroups(
      {wordRead(1, "1234", {0.0, 0.1, 0.1, 0.05}, 0.8f), wordRead(2, "5678", {0.11, 0.1, 0.1, 0.05}, 0.8f)},
      [](int i) { return i; }, 1.0);
  EXPECT_EQ(twoLines.size(), 2u);
}

TEST(TextRegions, WordsWithTightBoxesAndEmptyRegionsFirst) {
  MurkveilEngine engine(englishConfiguration());
  const auto regions = engine.extractTextRegions(fixtureImage("smudge.png"), AnalysisOptions::defaultOptions());
  ASSERT_FALSE(regions.empty());
  EXPECT_TRUE(regions.front().text.empty());
  std::vector<std::string> words;
  for (const auto& r : regions)
    if (!r.text.empty()) words.push_back(r.text);
  // The printed line word by word; of the blots' garbage reading, words over unread word boxes
  // are left to the empty regions.
  ASSERT_GE(words.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 5),
            (std::vector<std::string>{"Signed", "by", "the", "applicant", "below"}));
  EXPECT_LE(words.size(), 7u);
  // Tight boxes: each word's box is narrower than the line and left of the next one.
  double lastRight = 0;
  int seen = 0;
  for (const auto& r : regions) {
    if (r.text.empty() || ++seen > 5) continue;
    EXPECT_LT(r.bounds.width, 0.3);
    EXPECT_GE(r.bounds.x, lastRight - 1e-6);
    lastRight = r.bounds.maxX();
  }
}

TEST(Analyze, ListenerThatStopsGetsNoMore) {
  MurkveilEngine engine(englishConfiguration());
  int heard = 0;
  engine.analyze(fixtureImage("page-200-clean.png"), AnalysisOptions::defaultOptions(), [&](const DetectionResult&) {
    ++heard;
    return false;
  });
  EXPECT_EQ(heard, 1);
}

TEST(TextRegions, EmptyOutputGivesNoRegions) {
  const VisionOutput empty{MurkveilEngine::textReading({}), {}, {}};
  EXPECT_TRUE(MurkveilEngine::textRegions(empty).empty());
}

// A word's box takes in the punctuation glued to it, so an estimate inside the recognised word
// never stops short of the word's last letter.
TEST(TextRegions, WordBoxesTakeInGluedPunctuation) {
  const auto ocr = testing::lines({"To Lucas Meijer, (acct) x"});
  const VisionOutput output{ocr, {}, {}};
  std::map<std::string, Rect> boxes;
  for (const auto& r : MurkveilEngine::textRegions(output)) boxes[r.text] = r.bounds;
  ASSERT_TRUE(boxes.contains("Meijer") && boxes.contains("acct"));
  // Even character widths over 25 characters: "Meijer," is characters 9 to 16, "(acct)" 17 to 23.
  const double w = ocr.textBlocks[0].bounds().width / 25;
  EXPECT_NEAR(boxes["Meijer"].maxX(), 0.05 + 16 * w, 1e-9);
  EXPECT_NEAR(boxes["acct"].minX(), 0.05 + 17 * w, 1e-9);
  EXPECT_NEAR(boxes["acct"].maxX(), 0.05 + 23 * w, 1e-9);
  EXPECT_NEAR(boxes["Lucas"].maxX(), 0.05 + 8 * w, 1e-9);
}

TEST(ReadText, FreshIdentifiersEqualTexts) {
  MurkveilEngine engine(englishConfiguration());
  const auto a = engine.readText(fixtureImage("smudge.png"), AnalysisOptions::defaultOptions());
  const auto b = engine.readText(fixtureImage("smudge.png"), AnalysisOptions::defaultOptions());
  ASSERT_EQ(a.blocks.size(), b.blocks.size());
  ASSERT_FALSE(a.blocks.empty());
  EXPECT_EQ(a.fullText, b.fullText);
  EXPECT_NE(a.blocks[0].id, b.blocks[0].id);
  EXPECT_EQ(a.blocks[0].bounds, b.blocks[0].bounds);
}

// The confidence thresholds of the reading (0.5 for a trusted line, below 0.5 for a re-read)
// were set for another recogniser. On Tesseract's line confidences they hold as follows, which
// this test records: printed lines of every rendered page read at 0.5 or more, so they are
// trusted and not re-read; the smudge is never a trusted reading.
TEST(Calibration, TesseractLineConfidences) {
  MurkveilEngine engine(englishConfiguration());
  for (const char* file :
       {"page-200-clean.png", "page-200-noise.png", "page-200-lowcontrast.png", "page-200-skew.png"}) {
    const auto reading = engine.read(fixtureImage(file), AnalysisOptions::defaultOptions());
    float lowest = 1;
    for (const auto& b : reading.firstPass.ocrResult.textBlocks) lowest = std::min(lowest, b.confidence());
    EXPECT_GE(lowest, 0.5f) << file;
    ::testing::Test::RecordProperty(std::string("lowest_confidence_") + file, std::to_string(lowest));
    EXPECT_TRUE(reading.firstPass.ocrResult.unreadLines.empty()) << file;
  }
  const auto smudge = engine.read(fixtureImage("smudge.png"), AnalysisOptions::defaultOptions());
  EXPECT_EQ(smudge.firstPass.ocrResult.unreadLines.size(), 1u);
}

}  // namespace
}  // namespace calverin::detect
