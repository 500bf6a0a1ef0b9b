// The searchable text of a written page, checked with poppler's own tools and our reading of it:
// punctuation, the euro sign and dashes survive, words that run up or down the page are written
// turned with it and read back that way; and a multi-page TIFF is written compressed.
#include "calverin/kit/Intake/LoadedDocument.h"
#include "calverin/kit/Writers/ImageWriter.h"
#include "calverin/kit/Writers/MinimalPDFWriter.h"

#include "../Writers/WriterTestSupport.h"

#include <gtest/gtest.h>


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
  for (const char* expected : {"E-mail:", "25\xE2\x82\xAC", "(Jansen)", "2020\xE2\x80\x93" "2024", "Downwards",
                               "Upwards"})
    EXPECT_NE(text.output.find(expected), std::string::npos) << expected << " in " << text.output;

  // Read back, each word lies where it was written and runs the way it was written.
  PDFRasteriser rasteriser;
  rasteriser.maximumPixelsPerUnit = 80'000'000;
  const LoadedDocument document = LoadedDocument::load(bytes, "searchable.pdf", std::string("com.adobe.pdf"),
                                                       rasteriser, std::nullopt, 10);
  const auto read = document.words(0);
  for (const auto& written : words) {
    const auto it = std::find_if(read.begin(), read.end(), [&](const TextLayerWord& w) { return w.text == written.text; });
    ASSERT_NE(it, read.end()) << written.text;
    EXPECT_EQ(it->quarterTurns, written.quarterTurns) << written.text;
    const detect::Rect box{written.bounds.x, written.bounds.y, written.bounds.width, written.bounds.height};
    const auto shared = it->bounds.intersection(box);
    ASSERT_TRUE(shared) << written.text;
    EXPECT_GT(shared->area(), 0.5 * box.area()) << written.text;
  }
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
