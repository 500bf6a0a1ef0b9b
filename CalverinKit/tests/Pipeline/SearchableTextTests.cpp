// The searchable text of a written page, checked with poppler's own tools and our reading of it:
// punctuation, the euro sign and dashes survive, words that run up or down the page are written
// turned with it and read back that way; and a multi-page TIFF is written compressed.
#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/kit/Pipeline/VerificationPass.h"
#include "calverin/kit/Writers/ImageWriter.h"
#include "calverin/kit/Writers/MinimalPDFWriter.h"

#include "../Writers/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace calverin::kit {
namespace {

using writertest::runTool;
using writertest::samplePage;
using writertest::ScratchFolder;
using writertest::writeBytes;

TEST(SearchableText, PunctuationAndTurnedWordsSurviveTheWrittenLayer) {
  ScratchFolder folder;
  const std::vector<SearchableWord> words{
      {"E-mail:", {0.1, 0.1, 0.15, 0.03}},
      {"25\xE2\x82\xAC", {0.3, 0.1, 0.08, 0.03}},
      {"(Jansen)", {0.45, 0.1, 0.15, 0.03}},
      {"2020\xE2\x80\x93"
       "2024",
       {0.65, 0.1, 0.2, 0.03}},
      {"Downwards", {0.85, 0.3, 0.04, 0.25}, 1},  // runs down the page
      {"Upwards", {0.1, 0.4, 0.04, 0.2}, 3},      // runs up the page
  };
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  builder.addPage(samplePage(400, 500, false), words, {}, 72);
  const auto bytes = builder.finish();
  const std::string path = folder.file("searchable.pdf");
  writeBytes(path, bytes);
  const auto text = runTool("pdftotext -enc UTF-8 " + path + " -");
  ASSERT_EQ(text.status, 0) << text.output;
  for (const char* expected : {"E-mail:", "25\xE2\x82\xAC", "(Jansen)",
                               "2020\xE2\x80\x93"
                               "2024",
                               "Downwards", "Upwards"})
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected << " in " << text.output;

  // Read back, each word lies where it was written and runs the way it was written.
  PDFRasteriser rasteriser;
  rasteriser.maximumPixelsPerUnit = 80'000'000;
  const LoadedDocument document =
      LoadedDocument::load(bytes, "searchable.pdf", std::string("com.adobe.pdf"), rasteriser, std::nullopt, 10);
  const auto read = document.words(0);
  for (const auto& written : words) {
    const auto it =
        std::find_if(read.begin(), read.end(), [&](const TextLayerWord& w) { return w.text == written.text; });
    ASSERT_NE(it, read.end()) << written.text;
    EXPECT_EQ(it->quarterTurns, written.quarterTurns) << written.text;
    const detect::Rect box{written.bounds.x, written.bounds.y, written.bounds.width, written.bounds.height};
    const auto shared = it->bounds.intersection(box);
    ASSERT_TRUE(shared) << written.text;
    EXPECT_GT(shared->area(), 0.5 * box.area()) << written.text;
  }
}

// A placeholder is written stretched over its whole box, and the space after it with it, so the
// next word can begin where that space is still running. The space written between them keeps
// them two words when the layer is read back, and the box's check reads its label alone.
TEST(SearchableText, AStretchedPlaceholderAndTheWordCloseAfterItAreReadAsTwoWords) {
  // Where a 300 dpi reading of a letter placed "Questions go to (EMAIL-1) or to" (points of A4).
  const double w = 595, h = 842;
  // Each word's box as the layer sets it: its left edge, baseline (from the page's foot), font size
  // and width.
  const auto at = [&](double x, double base, double size, double width) {
    return UnitRect{x / w, 1 - (base + size) / h, width / w, size / h};
  };
  const auto box = at(134.8171, 625.8720, 14.2560, 134.1467);
  // The line of the box and the end of the line above it, as that reading gave them.
  const std::vector<SearchableWord> words{
      {"the", at(255.3600, 648.7200, 8.4000, 14.8800)},        {"name", at(274.3200, 648.7200, 6.2400, 26.4000)},
      {"of", at(304.5600, 648.7200, 8.4000, 8.6400)},          {"(PERSON-2)", at(316.5600, 644.8704, 13.9392, 89.2440)},
      {"Questions", at(56.4000, 629.5200, 8.8800, 48.4800)},   {"go", at(108.9600, 627.6000, 8.4000, 11.0400)},
      {"to", at(124.0800, 629.7600, 7.6800, 8.1600)},          {"(EMAIL-1)", box},
      {"or", at(270.7200, 624.7200, 16.5600, 9.8400)},         {"to", at(283.6800, 629.7600, 7.6800, 8.4000)},
      {"(PHONE-1)", at(294.5373, 625.8720, 14.2560, 85.4200)}, {"on", at(383.7600, 624.7200, 16.5600, 9.8400)},
      {"weekdays.", at(396.9600, 627.6000, 10.5600, 51.1200)}, {"More", at(56.6400, 610.8000, 8.4000, 24.0000)},
  };
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  builder.addPage(samplePage(595, 842, false), words, {}, 72);
  const auto bytes = builder.finish();
  PDFRasteriser rasteriser;
  rasteriser.maximumPixelsPerUnit = 80'000'000;
  const LoadedDocument document =
      LoadedDocument::load(bytes, "searchable.pdf", std::string("com.adobe.pdf"), rasteriser, std::nullopt, 10);
  std::vector<std::string> texts;
  std::vector<VerificationPass::Recognised> read;
  for (const auto& word : document.words(0)) {
    texts.push_back(word.text);
    read.push_back({word.text, word.bounds, word.quarterTurns});
  }
  std::vector<std::string> written;
  for (const auto& word : words) written.push_back(word.text);
  std::sort(texts.begin(), texts.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(texts, written);
  ApprovedRegion region("R", "email_address", {box.x, box.y, box.width, box.height}, std::nullopt,
                        RegionSource::detector, "(EMAIL-1)", DecisionOrigin::value, "jp.vanderberg@example.nl");
  region.handling = Handling::pseudonymise;
  region.placeholder = "(EMAIL-1)";
  const std::vector<ApprovedRegion> regions{region};
  EXPECT_TRUE(VerificationPass::evaluate(read, regions, 0.35, 0, 0.004).isPassed());
}

TEST(SearchableText, MultiPageTiffIsWrittenCompressed) {
  std::vector<platform::Image> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(samplePage(1240, 1754, i % 2 == 0));
  const auto bytes = ImageWriter::encode(pages, ImageOutputFormat::tiff);
  const std::size_t raw = 3u * 1240u * 1754u * 3u;
  EXPECT_LT(bytes.size(), raw / 20) << "a page of flat colour takes a fraction of its raw size";
  ScratchFolder folder;
  const std::string path = folder.file("pages.tiff");
  writeBytes(path, bytes);
  const auto info = runTool("tiffinfo " + path);
  EXPECT_EQ(info.status, 0) << info.output;
  std::size_t deflated = 0;
  for (std::size_t at = info.output.find("Compression Scheme: AdobeDeflate"); at != std::string::npos;
       at = info.output.find("Compression Scheme: AdobeDeflate", at + 1))
    ++deflated;
  EXPECT_EQ(deflated, 3u) << info.output;
  // The pixels come back as written.
  const auto check = ImageWriter::check(bytes, ImageOutputFormat::tiff, 3);
  EXPECT_TRUE(check.container.allowlistPassed);
}

}  // namespace
}  // namespace calverin::kit
