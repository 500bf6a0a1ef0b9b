/*
 * Checks how redactions are burnt into page images and how replacement text is drawn over them.
 * Boxes are given as fractions of the page and turned into whole pixels, and labels are drawn only
 * when a readable size fits. Most tests compare pixels on plain pages of one colour. The last one
 * runs the full path, from burnt image through a PDF to text extraction and recognition by
 * external tools.
 */
#include "calverin/kit/Writers/RedactionRenderer.h"

#include "../../src/Writers/RasterText.h"
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

using writertest::runTool;
using writertest::ScratchFolder;
using writertest::writeBytes;

platform::Image whitePage(int w, int h) {
  platform::Image image(w, h, platform::Image::Format::rgbx8);
  image.fill(255, 255, 255);
  return image;
}

// Draws black text straight into the page pixels at 0.8 of the box height, so a box 90 high gets
// size 72.
void print(platform::Image& page, const std::string& text, double x, double y, double w, double h) {
  RasterOp op;
  op.text = text;
  op.size = h * 0.8;
  op.x = x, op.y = y, op.width = w, op.height = h;
  op.colour = {0, 0, 0};
  drawRaster(page, {op});
}

TEST(RedactionRenderer, LabelSizesFollowTheBox) {
  // The results agree with the smaller of 0.7 × height and 1.8 × width / characters: here 0.7 × 20
  // = 14, against 72 from the width. A height of 12 would give 8.4, which is refused.
  EXPECT_EQ(RedactionRenderer::labelSize("A", 40, 20), 14);
  EXPECT_FALSE(RedactionRenderer::labelSize("A", 40, 12));
  // Width decides here: 1.8 × 100 / 20 = 9 still fits, while 21 characters would give about 8.6
  // and get no label.
  EXPECT_EQ(RedactionRenderer::labelSize(std::string(20, 'x'), 100, 40), 9);
  EXPECT_FALSE(RedactionRenderer::labelSize(std::string(21, 'x'), 100, 40));
  EXPECT_FALSE(RedactionRenderer::labelSize("", 0, 0));
  // On a 100 by 100 page these fractions are boxes of 40 by 20 and 40 by 12 pixels, the same two
  // cases as above.
  EXPECT_EQ(RedactionRenderer::drawnLabel({{0, 0, 0.4, 0.2}, std::string("A")}, 100, 100), "A");
  EXPECT_FALSE(RedactionRenderer::drawnLabel({{0, 0, 0.4, 0.12}, std::string("A")}, 100, 100));
}

// Labels are measured in characters as a reader counts them: an accented letter written as a
// letter and a combining mark, or a flag of two regional indicators, is one character.
TEST(RedactionRenderer, LabelSizesCountCharactersAsReadersDo) {
  std::string accented;
  for (int i = 0; i < 20; ++i) accented += "e\u0301";  // 40 code points, 20 characters
  EXPECT_EQ(RedactionRenderer::labelSize(accented, 100, 40), 9);
  EXPECT_FALSE(RedactionRenderer::labelSize(accented + "e\u0301", 100, 40));
  const std::string flags = "\U0001F1F3\U0001F1F1 \U0001F1E9\U0001F1EA";  // 2 flags and a space: 3 characters
  // Three characters in a width of 30 give 18; counting the five code points would give 10.8.
  EXPECT_DOUBLE_EQ(*RedactionRenderer::labelSize(flags, 30, 100), 18);
  EXPECT_EQ(RedactionRenderer::drawnLabel({{0, 0, 1, 0.4}, accented}, 100, 100), accented);
}

TEST(RedactionRenderer, FillsWholePixelsWithoutGreyEdges) {
  const auto page = whitePage(400, 200);
  // The box runs from 10.3 to 110.7 across and from 5.7 to 26.3 down. Rounding outwards gives 10
  // to 111 and 5 to 27, so a pixel that is only partly covered is blacked out completely.
  const UnitRect box{10.3 / 400, 5.7 / 200, 100.4 / 400, 20.6 / 200};
  const auto burnt = RedactionRenderer::burnIn({{box, std::string("Name")}}, page);
  EXPECT_EQ(RedactionRenderer::integralPixels(box, 400, 200), (PixelBox{10, 5, 101, 22}));
  const auto snapped = RedactionRenderer::snappedBounds(box, 400, 200);
  EXPECT_DOUBLE_EQ(snapped.x * 400, 10);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 400; ++x) {
      const std::uint8_t* p = burnt.row(y) + x * 4;
      const bool inside = x >= 10 && x < 111 && y >= 5 && y < 27;
      if (!inside) {
        ASSERT_TRUE(p[0] == 255 && p[1] == 255 && p[2] == 255) << x << "," << y;
      }
      // Inside: black fill or the white label's anti-aliased grey, never page colour leaking past edges.
      if (inside && (x == 10 || x == 110 || y == 5 || y == 26)) {
        ASSERT_EQ(p[0], 0) << x << "," << y;
      }
    }
  // Solid black would pass the checks above, so bright pixels are counted to prove that the label
  // is there.
  std::size_t bright = 0;
  for (int y = 5; y < 27; ++y)
    for (int x = 10; x < 111; ++x) bright += burnt.row(y)[x * 4] > 128 ? 1 : 0;
  EXPECT_GT(bright, 20u);  // the label was drawn
  // No regions: a new image with the same pixels.
  const auto same = RedactionRenderer::burnIn(std::vector<BurnRegion>{}, page);
  EXPECT_TRUE(std::equal(same.bytes().begin(), same.bytes().end(), page.bytes().begin()));
}

TEST(RedactionRenderer, SamplesColoursFromThePage) {
  auto grey = [](std::uint8_t level) {
    platform::Image image(100, 100, platform::Image::Format::rgbx8);
    image.fill(level, level, level);
    return image;
  };
  const UnitRect middle{0.3, 0.4, 0.4, 0.1};
  // The first colour is the page's own and the second contrasts with it: 115 / 255 is about 0.45
  // and gets white, 140 / 255 is about 0.55 and gets black.
  auto dark = RedactionRenderer::sampledColours(middle, grey(115));  // luminance 0.45
  EXPECT_NEAR(dark.first.r, 115 / 255.0, 1e-9);
  EXPECT_EQ(dark.second, (RGB{1, 1, 1}));
  EXPECT_EQ(RedactionRenderer::sampledColours(middle, grey(140)).second, (RGB{0, 0, 0}));
  // This box is a tenth of a pixel wide, and the result is white with black instead of the page's
  // dark grey.
  EXPECT_EQ(RedactionRenderer::sampledColours({0.5, 0.5, 0.001, 0.1}, grey(10)),
            (std::pair<RGB, RGB>{{1, 1, 1}, {0, 0, 0}}));
  // A box that fills the page gets black as its first colour, although the page is grey 200
  // throughout.
  EXPECT_EQ(RedactionRenderer::sampledColours({0, 0, 1, 1}, grey(200)).first, (RGB{0, 0, 0}));
  const auto target = grey(200);
  const auto unchanged = RedactionRenderer::drawReplacements({}, target, target);
  // With nothing to draw, the result may share the target's pixels or be an equal copy; both pass.
  EXPECT_EQ(unchanged.bytes().data() == target.bytes().data() ||
                std::equal(unchanged.bytes().begin(), unchanged.bytes().end(), target.bytes().begin()),
            true);
}

TEST(RedactionRenderer, ReplacementTextStaysInsideItsBoxes) {
  auto page = whitePage(600, 200);
  const ReplacementPlace place{{{0.1, 0.4, 0.3, 0.15}}, {0.1, 0.4, 0.3, 0.15}, "Person 1"};
  const auto drawn = RedactionRenderer::drawReplacements({place}, page, page);
  // Uses the same outward rounding as burning in, so pixels on a fractional edge count as inside.
  const PixelBox box = RedactionRenderer::integralPixels(place.boxes[0], 600, 200);
  std::size_t inkInside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 600; ++x) {
      const bool inside = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
      const std::uint8_t v = drawn.row(y)[x * 4];
      if (!inside)
        ASSERT_EQ(v, 255);
      else
        inkInside += v < 128 ? 1 : 0;
    }
  EXPECT_GT(inkInside, 50u);
}

TEST(RedactionRenderer, BurntTextIsFoundByNeitherTextExtractionNorRecognition) {
  ScratchFolder folder;
  auto page = whitePage(1275, 1650);  // letter at 150 dpi
  print(page, "SECRET 4111", 150, 300, 700, 90);
  print(page, "PUBLIC NOTICE", 150, 700, 800, 90);
  // The box reaches 10 pixels past the printed text's box on each side.
  const UnitRect secret{140 / 1275.0, 290 / 1650.0, 720 / 1275.0, 110 / 1650.0};
  const auto burnt = RedactionRenderer::burnIn({{secret, std::string("Account")}}, page);
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  // Invoice goes in as page text, apart from the pixels. Finding it later shows that pdftotext
  // worked, so the absence of the secret means something.
  builder.addPage(burnt, {{"Invoice", {0.1, 0.8, 0.2, 0.03}}}, {}, 150);
  const std::string pdf = folder.file("burnt.pdf");
  writeBytes(pdf, builder.finish());
  const auto text = runTool("pdftotext " + pdf + " -");
  EXPECT_NE(text.output.find("Invoice"), std::string::npos) << text.output;
  EXPECT_EQ(text.output.find("SECRET"), std::string::npos);
  EXPECT_EQ(text.output.find("4111"), std::string::npos);
  const auto raster = runTool("pdftoppm -r 300 -gray -png " + pdf + " " + folder.file("page"));
  // Recognition reads the PNG made here, so the test stops if that step failed.
  ASSERT_EQ(raster.status, 0) << raster.output;
  const auto ocr = runTool("tesseract " + folder.file("page-1.png") + " - -l eng");
  // PUBLIC was printed like the secret but not covered; it proves that recognition can read this
  // page.
  EXPECT_NE(ocr.output.find("PUBLIC"), std::string::npos) << ocr.output;
  EXPECT_EQ(ocr.output.find("SECRET"), std::string::npos) << ocr.output;
  EXPECT_EQ(ocr.output.find("4111"), std::string::npos) << ocr.output;
}

}  // namespace
}  // namespace calverin::kit
