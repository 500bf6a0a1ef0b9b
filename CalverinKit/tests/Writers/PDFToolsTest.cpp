// Written PDFs checked by the real tools: qpdf, poppler's pdfimages/pdffonts/pdfinfo, pikepdf.
#include "calverin/kit/Writers/MinimalPDFWriter.h"

#include "WriterTestSupport.h"

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

using writertest::asText;
using writertest::runTool;
using writertest::samplePage;
using writertest::ScratchFolder;
using writertest::writeBytes;

// One row of the test table. The name becomes part of the output file's name, and the flags choose
// what the writer is asked to add. Rows that are tagged here are searchable as well.
struct Variant {
  const char* name;
  bool searchable;
  bool archival;
  bool tagged;
};

// Boxes are x, y, width and height as fractions of the page. The words mix plain ASCII, an
// accented letter of two UTF-8 bytes and the euro sign of three, so the text layer has to deal
// with more than single-byte input.
std::vector<SearchableWord> someWords() {
  return {{"Invoice", {0.1, 0.05, 0.3, 0.04}},
          {"caf\xC3\xA9", {0.5, 0.05, 0.2, 0.04}},
          {"\xE2\x82\xAC", {0.1, 0.5, 0.1, 0.04}}};
}

TEST(PDFTools, EveryVariantAndCompressionPassesTheTools) {
  ScratchFolder folder;
  const Variant variants[] = {{"plain", false, false, false},
                              {"searchable", true, false, false},
                              {"archival", false, true, false},
                              {"tagged", true, false, true},
                              {"archivaltagged", true, true, true}};
  // Each string is cut from a row of the pdfimages table: colour, components, bits per component,
  // encoding. The spaces count, because the search is for exact text.
  const std::pair<PDFImageCompression, const char*> compressions[] = {
      {PDFImageCompression::lossless, "rgb     3   8  image"},
      {PDFImageCompression::compact, "rgb     3   8  jpeg"},
      {PDFImageCompression::bilevel, "gray    1   1  image"}};
  for (const auto& variant : variants) {
    for (const auto& [compression, expected] : compressions) {
      MinimalPDFWriter::Builder builder(compression);
      builder.archival = variant.archival;
      // Setting accessibility is what asks for tagging, and it needs a title and a language. The
      // other rows leave it unset.
      if (variant.tagged) builder.accessibility = Accessibility{"Letter", "en-GB"};
      for (int page = 0; page < 2; ++page)
        builder.addPage(samplePage(200, 260, true), variant.searchable ? someWords() : std::vector<SearchableWord>{},
                        {RedactionMark({0.2, 0.3, 0.3, 0.05}, std::string("5.1.2e"))}, 100);
      const std::string path = folder.file(std::string(variant.name) + rawValue(compression).data() + ".pdf");
      writeBytes(path, builder.finish());
      SCOPED_TRACE(path);
      // qpdf exits with 0 only when it finds neither errors nor warnings, so a file that merely
      // draws a warning fails here too.
      const auto check = runTool("qpdf --check " + path);
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;
      const auto images = runTool("pdfimages -list " + path);
      EXPECT_EQ(images.status, 0);
      // One image per page, expected colour/bpc/encoding, 100 ppi both ways.
      std::size_t count = 0;
      // Starting one past the last hit keeps the loop moving. Two pages must give exactly two
      // hits, so a page stored in another encoding brings the count down to one.
      for (std::size_t at = images.output.find(expected); at != std::string::npos;
           at = images.output.find(expected, at + 1))
        ++count;
      EXPECT_EQ(count, 2u) << images.output;
      EXPECT_NE(images.output.find("   100   100 "), std::string::npos) << images.output;
      const auto fonts = runTool("pdffonts " + path);
      const bool helvetica =
          fonts.output.find("Helvetica                            Type 1            WinAnsi          no  no  no") !=
          std::string::npos;
      // Every page carries a redaction mark with a reason, yet the plain and archival files must
      // list no Helvetica: a mark alone must not bring the font in.
      EXPECT_EQ(helvetica, variant.searchable || variant.tagged) << fonts.output;
      // The dash sends the text to standard output; otherwise pdftotext would write a file beside
      // the PDF and there would be nothing to search.
      const auto text = runTool("pdftotext " + path + " -");
      EXPECT_EQ(text.output.find("Invoice") != std::string::npos, variant.searchable) << text.output;
    }
  }
}

TEST(PDFTools, FullLetterPageAt300DpiIsLetterSized) {
  ScratchFolder folder;
  const std::string path = folder.file("letter.pdf");
  // 2550 pixels at 300 dpi are 8.5 inches, or 612 points, and 3300 pixels are 11 inches, or 792
  // points. The static call takes pages without words or marks.
  writeBytes(path, MinimalPDFWriter::write({{samplePage(2550, 3300, false), 300}}, PDFImageCompression::lossless));
  const auto info = runTool("pdfinfo " + path);
  EXPECT_NE(info.output.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info.output;
  const auto images = runTool("pdfimages -list " + path);
  EXPECT_NE(images.output.find("2550  3300  gray    1   8  image  no"), std::string::npos) << images.output;
  EXPECT_NE(images.output.find("   300   300 "), std::string::npos) << images.output;
}

TEST(PDFTools, TaggedStructureSatisfiesPikepdf) {
  ScratchFolder folder;
  for (bool archival : {false, true}) {
    MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
    builder.archival = archival;
    // The ampersand and angle brackets must be escaped in the XMP metadata, which is XML. The
    // script reads the title back and expects the plain characters.
    builder.accessibility = Accessibility{"Tom & Jerry <2>", "en-GB"};
    builder.addPage(samplePage(300, 400, true), someWords(),
                    {RedactionMark({0.1, 0.2, 0.3, 0.05}, std::string("Art. 10(2)(e)"))}, 100);
    // The second page is covered completely and its mark has no reason, which gives the "Redacted,
    // whole page" text that the script looks for.
    builder.addPage(samplePage(300, 400, false), {{"Second", {0.1, 0.1, 0.2, 0.03}}},
                    {RedactionMark({0, 0, 1, 1}, std::nullopt)}, 100);
    const std::string path = folder.file(archival ? "a.pdf" : "t.pdf");
    writeBytes(path, builder.finish());
    const std::string script = folder.file("check.py");
    writertest::writeBytes(script, [] {
      // The script ties the page content to the structure tree. On each page the MCIDs must run 0,
      // 1, 2 in content order, and the page's ParentTree array, found through StructParents, must
      // hold one entry per MCID. It then walks the tree and collects the Alt text of each Figure.
      const std::string s = R"PY(
import sys, re, pikepdf
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root
assert str(root.Lang) == "en-GB", root.Lang
assert root.MarkInfo.Marked == True
tree = root.StructTreeRoot
nums = list(tree.ParentTree.Nums)
parents = {int(nums[i]): nums[i + 1] for i in range(0, len(nums), 2)}
for index, page in enumerate(pdf.pages):
    assert int(page.obj.StructParents) == index
    content = page.obj.Contents.read_bytes().decode("latin-1")
    mcids = [int(m) for m in re.findall(r"/MCID (\d+)", content)]
    assert mcids == list(range(len(mcids))), mcids
    assert len(parents[index]) == len(mcids), (len(parents[index]), mcids)
alts = []
def walk(element):
    k = element.get("/K")
    if element.get("/S") == "/Figure":
        alts.append(str(element.Alt))
    if isinstance(k, pikepdf.Array):
        for kid in k:
            if isinstance(kid, pikepdf.Dictionary):
                walk(kid)
    elif isinstance(k, pikepdf.Dictionary):
        walk(k)
walk(tree)
assert alts and all(a.startswith("Redacted") for a in alts), alts
assert "Redacted, whole page" in alts, alts
meta = pdf.open_metadata()
assert meta.get("{http://www.aiim.org/pdfua/ns/id/}part") == "1", str(meta)
assert meta.get("dc:title") == "Tom & Jerry <2>", meta.get("dc:title")
print("archival", meta.pdfa_status)
)PY";
      return std::vector<std::uint8_t>(s.begin(), s.end());
    }());
    const auto result = runTool("/usr/bin/python3 " + script + " " + path);
    EXPECT_EQ(result.status, 0) << result.output;
    // The script prints the PDF/A status after the word "archival". Without a claim that status is
    // empty, so the line ends right after the space.
    EXPECT_NE(result.output.find(archival ? "archival 2B" : "archival \n"), std::string::npos) << result.output;
    const auto check = runTool("qpdf --check " + path);
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

// Expects exact object numbers, so a change in the order in which the writer emits objects breaks
// this test even if the file stays valid.
TEST(TaggedPDFWriter, NumbersLinesAndFiguresInReadingOrder) {
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  builder.accessibility = Accessibility{"T", "en-GB"};
  builder.addPage(samplePage(612, 792, false), {{"One", {0.1, 0.1, 0.1, 0.02}}, {"Two", {0.3, 0.1, 0.1, 0.02}}},
                  {RedactionMark({0.1, 0.2, 0.2, 0.02}, std::string("5.1.2e"))}, 72);
  const auto text = asText(builder.finish());
  EXPECT_NE(text.find("/StructParents 0 /Tabs /S >>"), std::string::npos);
  EXPECT_NE(text.find("8 0 obj\n<< /Type /StructElem /S /Document /P 7 0 R /K [9 0 R 10 0 R] >>"), std::string::npos);
  // Both words sit at the same height and form one paragraph with MCIDs 0 and 1. The mark lies
  // lower, so it gets a paragraph of its own, whose child is the figure with MCID 2.
  EXPECT_NE(text.find("9 0 obj\n<< /Type /StructElem /S /P /P 8 0 R /Pg 4 0 R /K [0 1] >>"), std::string::npos);
  EXPECT_NE(text.find("10 0 obj\n<< /Type /StructElem /S /P /P 8 0 R /Pg 4 0 R /K [11 0 R] >>"), std::string::npos);
  // PDF measures from the bottom of the page, so the box is flipped: left 0.1 * 612 = 61.2, right
  // 0.3 * 612 = 183.6, top (1 - 0.2) * 792 = 633.6, bottom (1 - 0.22) * 792 = 617.76.
  EXPECT_NE(text.find("11 0 obj\n<< /Type /StructElem /S /Figure /P 10 0 R /Pg 4 0 R /Alt (Redacted, reason 5.1.2e) "
                      "/A << /O /Layout /BBox [61.2000 617.7600 183.6000 633.6000] >> /K 2 >>"),
            std::string::npos);
  // Entry 0 belongs to the only page and is indexed by MCID: 0 and 1 lead to paragraph 9, 2 leads
  // to figure 11.
  EXPECT_NE(text.find("/ParentTree << /Nums [0 [9 0 R 9 0 R 11 0 R]] >> /ParentTreeNextKey 1"), std::string::npos);
  EXPECT_NE(text.find("12 0 obj\n<< /Type /Metadata"), std::string::npos);
  EXPECT_NE(text.find("/Lang (en-GB) /Metadata 12 0 R"), std::string::npos);
  // Size is one more than the highest object number, 12, because object 0 counts too.
  EXPECT_NE(text.find("trailer\n<< /Size 13 /Root 1 0 R >>"), std::string::npos);
}

TEST(TaggedPDFWriter, LayoutDropsCoveredWordsAndSplitsLines) {
  const RedactionMark mark({0.1, 0.1, 0.3, 0.05}, std::nullopt);
  const PageLayout covered({{"hidden", {0.2, 0.11, 0.05, 0.02}}, {"seen", {0.5, 0.11, 0.05, 0.02}}}, {mark});
  ASSERT_EQ(covered.lines.size(), 1u);
  // The two entries are the mark and "seen". "hidden" lies wholly inside the mark and must not
  // reach the layout.
  EXPECT_EQ(covered.lines[0].size(), 2u);
  EXPECT_EQ(covered.markCount(), 1);
  // Tops 0.005 apart with a height of 0.02 still make one line; 0.03 apart, as in the next case,
  // the boxes no longer overlap and make two.
  const PageLayout near({{"a", {0.1, 0.5, 0.1, 0.02}}, {"b", {0.3, 0.505, 0.1, 0.02}}}, {});
  EXPECT_EQ(near.lines.size(), 1u);
  const PageLayout apart({{"a", {0.1, 0.5, 0.1, 0.02}}, {"b", {0.3, 0.53, 0.1, 0.02}}}, {});
  EXPECT_EQ(apart.lines.size(), 2u);
  // The mark spans 0.3 to 0.8 and so takes in the word's height, but a block that tall must not be
  // joined to a single line of text.
  const PageLayout tall({{"a", {0.1, 0.5, 0.1, 0.02}}}, {RedactionMark({0.5, 0.3, 0.3, 0.5}, std::nullopt)});
  EXPECT_EQ(tall.lines.size(), 2u);
  // A mark need not reach the edges to count as the whole page: 0.99 each way is enough.
  EXPECT_EQ(RedactionMark({0, 0, 0.99, 0.99}, std::string("X")).alt, "Redacted, whole page, reason X");
}

}  // namespace
}  // namespace calverin::kit
