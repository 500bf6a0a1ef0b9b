/*
 * Builds small PDFs in memory whose pages show bracketed labels, restores them with a hand-made
 * key and checks the result as data, as text, by OCR and pixel by pixel. The fixtures share one
 * set of page-relative boxes, used to draw the labels, to place the words of the text layer, to
 * name places in the key and to sample pixels afterwards. A place in the key carries the SHA-256
 * digest of a file, so tests that want pictures painted back hash the very bytes they hand to
 * restore. The command line tools the tests run must be installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../src/Writers/RasterText.h"
#include "../Writers/WriterTestSupport.h"

#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/kit/Profiles/PDFRestore.h"
#include "calverin/kit/Writers/ImageWriter.h"
#include "calverin/platform/Crypto.h"

using namespace calverin::kit;
using namespace calverin::kit::writertest;
using calverin::detect::Rect;
using calverin::platform::Image;

namespace {

// Pages are written and read at 100 dpi: 850 × 1100 pixels for a letter page.
const PDFRasteriser kRasteriser{100, {200, 600}, 80'000'000};
constexpr int kW = 850, kH = 1100;

// Boxes are fractions of the page, measured from the top left. This one starts at pixel (85, 110)
// and is 212.5 × 33 pixels large. The three label boxes differ only in y, so each can be sampled
// without touching another.
const Rect kLabel1{0.1, 0.1, 0.25, 0.03};
const Rect kLabel2{0.1, 0.2, 0.25, 0.03};
const Rect kLabel3{0.1, 0.3, 0.25, 0.03};
const Rect kComma{0.1, 0.4, 0.27, 0.03};

UnitRect unit(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// Draws each text in black on a white page. The font size is four fifths of the box height, here
// 0.03 × 1100 × 0.8 = 26.4 pixels, which leaves room for the text inside its box.
Image pageWith(const std::vector<std::pair<std::string, Rect>>& texts) {
  Image page(kW, kH, Image::Format::rgbx8);
  page.fill(255, 255, 255);
  std::vector<RasterOp> ops;
  for (const auto& [text, r] : texts) {
    RasterOp op;
    op.text = text;
    op.size = r.height * kH * 0.8;
    op.x = r.x * kW, op.y = r.y * kH, op.width = r.width * kW, op.height = r.height * kH;
    op.colour = {0, 0, 0};
    ops.push_back(op);
  }
  drawRaster(page, ops);
  return page;
}

// Two pages: the label three times and once with a comma on page 1, once on page 2, each
// drawn in the picture and present in the text layer.
std::vector<std::uint8_t> pseudonymisedPDF(bool withTextLayer) {
  const std::vector<std::pair<std::string, Rect>> first{
      {"(PERSON-1)", kLabel1}, {"(PERSON-1)", kLabel2}, {"(PERSON-1)", kLabel3}, {"(PERSON-1),", kComma}};
  const std::vector<std::pair<std::string, Rect>> second{{"(PERSON-1)", kLabel1}};
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  for (const auto* texts : {&first, &second}) {
    std::vector<SearchableWord> words;
    // Without words the page holds only its picture; the labels remain visible but cannot be found
    // as text.
    if (withTextLayer) {
      for (const auto& [text, r] : *texts) words.push_back({text, unit(r)});
    }
    builder.addPage(pageWith(*texts), words, {}, 100);
  }
  return builder.finish();
}

// The first two entries share one label on purpose: the first must win, so "Someone Else" may not
// turn up in any output. "(CLIENT)" is on neither page and so adds nothing to the counts.
PseudonymKey::Contents key(std::vector<PseudonymKey::Place> places = {}) {
  return {{{"(PERSON-1)", "personal_name", "Jane Doe", {"Jane Doe"}},
           {"(PERSON-1)", "personal_name", "Someone Else", {"Someone Else"}},
           {"(CLIENT)", "organisation_name", "Acme", {"Acme"}}},
          std::move(places)};
}

// Gives the "sha256:" plus hex form in which a key's place names its file.
std::string digestOf(const std::vector<std::uint8_t>& bytes) {
  return "sha256:" + PDFRestore::hexDigits(calverin::platform::crypto::sha256({bytes.data(), bytes.size()}));
}

calverin::platform::Bytes solidPNG(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  Image image(w, h, Image::Format::rgbx8);
  image.fill(r, g, b);
  return ImageWriter::encode({image}, ImageOutputFormat::png);
}

// Points at the four bytes of the pixel in the middle of the box, for kLabel1 column 191 of row
// 126 on an 850 × 1100 page. The pointer is valid only as long as the image lives.
const std::uint8_t* pixel(const Image& image, const Rect& r) {
  return image.row(static_cast<int>((r.y + r.height / 2) * image.height())) +
         static_cast<std::size_t>((r.x + r.width / 2) * image.width()) * 4;
}

TEST(PDFRestore, HexDigits) {
  // The first byte needs its leading zero kept, and the 30 zero bytes in between must give 60
  // digits.
  std::array<std::uint8_t, 32> digest{};
  digest[0] = 0x0a;
  digest[31] = 0xff;
  EXPECT_EQ(PDFRestore::hexDigits(digest), "0a" + std::string(60, '0') + "ff");
}

TEST(PDFRestore, LabelsInTheTextLayerBecomeTheirValues) {
  ScratchFolder folder;
  const auto input = pseudonymisedPDF(true);
  writeBytes(folder.file("in.pdf"), input);
  const auto before = runTool("sha256sum " + folder.file("in.pdf")).output;

  // The key knows another file: text only.
  const auto restored = PDFRestore::restore(
      readBytes(folder.file("in.pdf")),
      key({{"sha256:" + std::string(64, '0'), 0, kLabel1, solidPNG(10, 10, 255, 0, 0)}}), kRasteriser);
  EXPECT_EQ(restored.placesRestored, 4);  // three on page 1, one on page 2; the comma word is no label
  EXPECT_EQ(restored.placesFromOriginal, 0);
  writeBytes(folder.file("out.pdf"), restored.data);
  EXPECT_EQ(runTool("qpdf --check " + folder.file("out.pdf")).status, 0);
  const auto text = runTool("pdftotext " + folder.file("out.pdf") + " -").output;
  EXPECT_NE(text.find("Jane Doe"), std::string::npos) << text;
  EXPECT_EQ(text.find("Someone Else"), std::string::npos) << text;
  EXPECT_NE(text.find("(PERSON-1),"), std::string::npos) << text;  // left as it was
  // The line break tells a bare label from the one followed by a comma, which has to survive.
  EXPECT_EQ(text.find("(PERSON-1)\n"), std::string::npos) << text;
  EXPECT_EQ(runTool("sha256sum " + folder.file("in.pdf")).output, before);

  // The value is drawn into the box in the picture.
  const auto ocr = runTool("pdftoppm -r 150 -png -f 1 -l 1 " + folder.file("out.pdf") + " " + folder.file("p") +
                           " && OMP_THREAD_LIMIT=1 tesseract " + folder.file("p-1.png") + " - -l eng 2>/dev/null");
  EXPECT_NE(ocr.output.find("Jane Doe"), std::string::npos) << ocr.output;
}

TEST(PDFRestore, OriginalPicturesOfThisFileArePaintedBack) {
  // The digest is taken from the same buffer that restore receives; a single differing byte would
  // make every place in the key belong to another file.
  const auto input = pseudonymisedPDF(true);
  const std::string digest = digestOf(input);
  const Rect inf{std::numeric_limits<double>::infinity(), 0.3, 0.25, 0.03};
  const auto restored = PDFRestore::restore(
      input,
      key({{digest, 0, kLabel1, solidPNG(60, 10, 255, 0, 0)},      // counts for the first label
           {digest, 1, kLabel2, solidPNG(60, 10, 0, 0, 255)},      // page 2: not used on page 1
           {digest, 0, inf, solidPNG(60, 10, 0, 255, 0)},          // unsound bounds: skipped
           {digest, 0, kLabel3, solidPNG(kW + 1, 10, 0, 255, 0)},  // larger than the page: not decoded
           {digest, 0, kLabel3, {0x89, 'P', 'N', 'G'}}}),          // not a picture
      kRasteriser);
  // The painted picture counts as a restored place too: one of the four comes from the original,
  // the other three are written as text.
  EXPECT_EQ(restored.placesRestored, 4);
  EXPECT_EQ(restored.placesFromOriginal, 1);
  const auto document =
      LoadedDocument::load(restored.data, "out.pdf", std::string("com.adobe.pdf"), kRasteriser, std::nullopt, 10);
  // Page 1 is read back at the 100 dpi it was written at, so the same fractions lead to the same
  // pixels.
  const auto [page, dpi] = document.image(0);
  EXPECT_EQ(dpi, 100);
  const std::uint8_t* red = pixel(page, kLabel1);
  EXPECT_GT(red[0], 200);
  EXPECT_LT(red[1], 60);
  const std::uint8_t* second = pixel(page, kLabel2);
  // Black, white and grey have nearly equal red and blue; a pure blue picture would differ by
  // about 255.
  EXPECT_LT(std::abs(int(second[0]) - int(second[2])), 40);  // not blue: that place belongs to page 2
  const std::uint8_t* third = pixel(page, kLabel3);
  EXPECT_FALSE(third[1] > 200 && third[0] < 60);  // no green picture: the value is written as text instead
}

TEST(PDFRestore, WithoutATextLayerNothingIsRestored) {
  const auto input = pseudonymisedPDF(false);
  const auto restored =
      PDFRestore::restore(input, key({{digestOf(input), 0, kLabel1, solidPNG(60, 10, 255, 0, 0)}}), kRasteriser);
  // Places are found through the words of the text layer. The key's digest and box both match
  // here, and still nothing is painted, while both pages are kept.
  EXPECT_EQ(restored.placesRestored, 0);
  EXPECT_EQ(restored.placesFromOriginal, 0);
  const auto document =
      LoadedDocument::load(restored.data, "out.pdf", std::string("com.adobe.pdf"), kRasteriser, std::nullopt, 10);
  EXPECT_EQ(document.pageCount, 2);
  const auto [page, dpi] = document.image(0);
  const std::uint8_t* label = pixel(page, kLabel1);
  EXPECT_FALSE(label[0] > 200 && label[1] < 60);  // the key's picture was not used
}

TEST(PDFRestore, DamagedAndEmptyInputsThrow) {
  ScratchFolder folder;
  EXPECT_ANY_THROW(PDFRestore::restore({'%', 'P', 'D', 'F'}, key(), kRasteriser));
  // Makes a well-formed PDF with no pages. The assertion stops the test if the tool fails, so that
  // a missing file cannot pass for the expected exception.
  ASSERT_EQ(runTool("qpdf --empty " + folder.file("empty.pdf")).status, 0);
  EXPECT_ANY_THROW(PDFRestore::restore(readBytes(folder.file("empty.pdf")), key(), kRasteriser));
}

TEST(PDFRestore, DrawOriginalsRoundsOutwardsAndDrawsInOrder) {
  Image page(100, 100, Image::Format::rgbx8);
  page.fill(255, 255, 255);
  Image red(4, 4, Image::Format::rgbx8);
  red.fill(255, 0, 0);
  Image blue(4, 4, Image::Format::rgbx8);
  blue.fill(0, 0, 255);
  // The red box starts at 0.105 × 100 = 10.5 and so takes in pixel 10. The blue one starts at 20,
  // which puts pixel 25 inside both.
  const auto out = PDFRestore::drawOriginals({{{0.105, 0.105, 0.2, 0.2}, red}, {{0.2, 0.2, 0.2, 0.2}, blue}}, page);
  EXPECT_EQ(out.row(10)[10 * 4], 255);  // rounded outwards: pixel 10 is covered
  EXPECT_EQ(out.row(10)[10 * 4 + 1], 0);
  EXPECT_EQ(out.row(25)[25 * 4 + 2], 255);  // the later picture lies over the earlier one
  EXPECT_EQ(out.row(25)[25 * 4], 0);
  EXPECT_EQ(out.row(50)[50 * 4 + 1], 255);  // outside both
  // An empty page is refused even when there is nothing to draw on it.
  EXPECT_THROW(PDFRestore::drawOriginals({}, Image()), PDFWriterError);
}

}  // namespace
