/*
 * Writes small PDFs with the project's own writer, judges them with archivalProblems and compares
 * the problems and the explanation with exact strings. The arguments after the bytes are the
 * expected page count and whether a text layer, tags and PDF/A content are expected. Faulty files
 * start as good ones: bytes are either swapped for others of equal length, which keeps the
 * cross-reference offsets true, or inserted and appended to break the structure on purpose.
 */
#include <calverin/kit/Audit/ContainerCheck.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace container_check_tests {

using namespace calverin::kit;
using calverin::platform::Image;

namespace {

Image page(int side = 40) {
  Image image(side, side, Image::Format::rgba8);
  image.fill(255, 255, 255);
  image.fillRect(5, 5, 10, 10, 0, 0, 0);
  return image;
}

// The defaults give one page holding only an image; each test switches on just the features it
// needs.
struct Options {
  int pages = 1;
  bool words = false;
  bool tagged = false;
  bool archival = false;
};

// Tagged files also get one redaction mark per page. The marks are what put the alternative text
// starting with "Redacted" into the file, which TaggedFiles later alters.
WriterBytes written(const Options& o) {
  MinimalPDFWriter::Builder builder(PDFImageCompression::lossless);
  builder.archival = o.archival;
  if (o.tagged) builder.accessibility = Accessibility{"Case file", "en"};
  for (int i = 0; i < o.pages; ++i) {
    // Both lists are built anew for each page because addPage receives them by move.
    std::vector<SearchableWord> words;
    if (o.words) words.push_back({"Hello", UnitRect{0.5, 0.5, 0.3, 0.1}});
    std::vector<RedactionMark> marks;
    if (o.tagged) marks.emplace_back(UnitRect{0.1, 0.1, 0.2, 0.2}, std::optional<std::string>("Name"));
    builder.addPage(page(), std::move(words), std::move(marks), 72);
  }
  return builder.finish();
}

std::string text(const WriterBytes& b) { return {b.begin(), b.end()}; }
WriterBytes bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Replaces text without moving any offset.
WriterBytes sameLength(WriterBytes data, const std::string& from, const std::string& to, bool all = false) {
  // A different length would shift the later objects away from their cross-reference entries, and
  // the check would then complain about that instead of the edit under test.
  EXPECT_EQ(from.size(), to.size());
  std::string s = text(data);
  auto at = s.find(from);
  // Without this a text the writer no longer produces would leave the file unchanged, and the test
  // would judge the wrong thing.
  EXPECT_NE(at, std::string::npos) << from;
  while (at != std::string::npos) {
    s.replace(at, from.size(), to);
    // The search resumes behind the replacement, so a new text that contains the old one cannot
    // loop for ever.
    at = all ? s.find(from, at + to.size()) : std::string::npos;
  }
  return bytes(s);
}

}  // namespace

TEST(ContainerCheck, BareImagePDFPasses) {
  const auto record = MinimalPDFWriter::archivalProblems(written({}), 1, false, false, false);
  EXPECT_TRUE(record.allowlistPassed) << ::testing::PrintToString(record.unexpected);
  EXPECT_EQ(record.format, "pdf");
  EXPECT_EQ(record.extractedTextEmpty, true);
  // A property the caller did not expect stays unset rather than false, so "not asked" and "asked
  // and failed" remain distinct.
  EXPECT_EQ(record.tagged, std::nullopt);
  EXPECT_EQ(record.archival, std::nullopt);
  EXPECT_EQ(record.explanation(),
            "The file contains only page images. No metadata, annotations, attachments, scripts or text.");
}

TEST(ContainerCheck, TextLayerNeedsToBeExpected) {
  const auto file = written({.words = true});
  const auto refused = MinimalPDFWriter::archivalProblems(file, 1, false, false, false);
  EXPECT_FALSE(refused.allowlistPassed);
  EXPECT_EQ(refused.extractedTextEmpty, false);
  // Sorted by code points: names first, then object types, then the text problem.
  EXPECT_EQ(refused.unexpected,
            (std::vector<std::string>{"/F1", "/Font", "object type /Font", "output contains extractable text"}));
  EXPECT_EQ(refused.explanation(),
            "The file contains objects it should not: /F1, /Font, object type /Font, output contains extractable text");
  // The same bytes pass once the text layer is expected; only the flag differs.
  const auto accepted = MinimalPDFWriter::archivalProblems(file, 1, true, false, false);
  EXPECT_TRUE(accepted.allowlistPassed) << ::testing::PrintToString(accepted.unexpected);
  EXPECT_EQ(accepted.explanation(),
            "The file contains page images and a searchable text layer read back from the redacted pages. No metadata, "
            "annotations, attachments or scripts.");
}

TEST(ContainerCheck, IncrementalUpdateAndCounts) {
  std::string s = text(written({}));
  // The added object has no cross-reference section of its own, so it is reported as outside the
  // table, and its end marker is the second one. The list does not name /JS separately.
  s += "6 0 obj\n<< /JS (app.alert(1)) >>\nendobj\n%%EOF\n";
  const auto record = MinimalPDFWriter::archivalProblems(bytes(s), 1, false, false, false);
  EXPECT_EQ(record.unexpected,
            (std::vector<std::string>{"1 object not in the cross-reference table", "2 end-of-file markers"}));

  // One missing page shows up in both counts: the file has two pages and two images where three of
  // each are expected.
  const auto two = MinimalPDFWriter::archivalProblems(written({.pages = 2}), 3, false, false, false);
  EXPECT_EQ(two.unexpected, (std::vector<std::string>{"2 images, expected one per page", "2 pages, expected 3"}));
}

TEST(ContainerCheck, EarlyEnds) {
  auto header = text(written({}));
  // Index 7 is the last digit of "%PDF-1.7". A wrong header ends the check at once: archival
  // content was expected and is absent, yet the result stays unset and no further problem is
  // listed.
  header[7] = '4';
  const auto wrongHeader = MinimalPDFWriter::archivalProblems(bytes(header), 1, false, false, true);
  EXPECT_EQ(wrongHeader.unexpected, std::vector<std::string>{"header is not %PDF-1.7"});
  EXPECT_EQ(wrongHeader.archival, std::nullopt);

  // Carriage-return line feeds in the table, and trailing bytes: the problems as found, unsorted.
  std::string crlf = text(written({}));
  // The leading line feed in the search keeps "startxref" from matching. The insertion comes after
  // the objects and after the start of the table, so their offsets still hold and only the table's
  // line ending is wrong.
  crlf.replace(crlf.rfind("\nxref\n"), 6, "\nxref\r\n");
  crlf += "zz";
  const auto unreadable = MinimalPDFWriter::archivalProblems(bytes(crlf), 1, false, true, true);
  EXPECT_FALSE(unreadable.allowlistPassed);
  // The 3 is the one byte that already followed the marker plus "zz". That single byte alone is
  // accepted, as the untouched files show.
  EXPECT_EQ(unreadable.unexpected,
            (std::vector<std::string>{"3 bytes after the end-of-file marker", "cross-reference table unreadable"}));
  EXPECT_EQ(unreadable.tagged, std::nullopt);
  EXPECT_EQ(unreadable.archival, std::nullopt);
}

TEST(ContainerCheck, ArchivalFiles) {
  const auto file = written({.archival = true});
  const auto record = MinimalPDFWriter::archivalProblems(file, 1, false, false, true);
  EXPECT_TRUE(record.allowlistPassed) << ::testing::PrintToString(record.unexpected);
  EXPECT_EQ(record.archival, true);
  EXPECT_EQ(record.explanation(),
            "The file contains page images and the PDF/A identification: a colour profile and a statement of "
            "conformance. Nothing from the original's metadata, no annotations, attachments or scripts.");
  // The document identifier is allowed only in archival files.
  EXPECT_EQ(MinimalPDFWriter::archivalProblems(file, 1, false, false, false).unexpected,
            (std::vector<std::string>{"/ID", "/Metadata", "/N", "/OutputIntents", "object type /Metadata",
                                      "object type /OutputIntent"}));
  // Conformance is read from the XMP text itself: changing the part from 2 to 1 is enough to fail,
  // though everything else in the file is still in place.
  const auto part1 = sameLength(file, "<pdfaid:part>2</pdfaid:part>", "<pdfaid:part>1</pdfaid:part>");
  EXPECT_EQ(MinimalPDFWriter::archivalProblems(part1, 1, false, false, true).unexpected,
            std::vector<std::string>{"XMP does not state PDF/A-2B"});
  // The misspelt type gives two problems: the metadata is no longer recognised as such, and the
  // new type is not an allowed one.
  const auto noXMP = sameLength(file, "/Type /Metadata", "/Type /Metadatx");
  EXPECT_EQ(MinimalPDFWriter::archivalProblems(noXMP, 1, false, false, true).unexpected,
            (std::vector<std::string>{"no XMP metadata, which PDF/A requires", "object type /Metadatx"}));
}

TEST(ContainerCheck, TaggedFiles) {
  // The schema block is accepted only as an exact text, so its length is pinned here to expose an
  // accidental edit.
  EXPECT_EQ(ContainerCheck::pdfUAIdentificationWithSchema().size(), 696u);
  const auto tagged = written({.words = true, .tagged = true});
  // The file has a text layer although the text flag is false: expecting tags admits the text as
  // well.
  const auto record = MinimalPDFWriter::archivalProblems(tagged, 1, false, true, false);
  EXPECT_TRUE(record.allowlistPassed) << ::testing::PrintToString(record.unexpected);
  EXPECT_EQ(record.tagged, true);

  const auto both = written({.words = true, .tagged = true, .archival = true});
  const auto passed = MinimalPDFWriter::archivalProblems(both, 1, false, true, true);
  EXPECT_TRUE(passed.allowlistPassed) << ::testing::PrintToString(passed.unexpected);
  EXPECT_EQ(passed.explanation(),
            "The file contains page images, a text layer read back from the redacted pages, tags for screen readers, "
            "and the PDF/A identification. Its only metadata is the title you set, the PDF/UA identifier and the "
            "PDF/A conformance. No annotations, attachments or scripts.");
  // Any change to the schema block leaves its elements to be judged.
  const auto changed = sameLength(both, "Universal Accessibility", "Universal Accessibilitx");
  // One changed letter stops the block from being recognised as a whole, so its elements are
  // checked one by one and the schema element is refused.
  const auto refused = MinimalPDFWriter::archivalProblems(changed, 1, false, true, true);
  EXPECT_FALSE(refused.allowlistPassed);
  EXPECT_NE(std::find(refused.unexpected.begin(), refused.unexpected.end(), "XMP element pdfaSchema:schema"),
            refused.unexpected.end());

  // Alternative text that is not a redaction marker fails once, however many there are.
  const auto alt = sameLength(written({.pages = 2, .tagged = true}), "(Redacted", "(Xedacted", true);
  const auto altRecord = MinimalPDFWriter::archivalProblems(alt, 2, false, true, false);
  EXPECT_EQ(altRecord.unexpected, std::vector<std::string>{"alternative text that is not a redaction marker"});
}

TEST(ContainerCheck, HostileDictionariesAreJudged) {
  // A string holding "stream" does not end the page dictionary before the names after it.
  const auto file = sameLength(written({}), "/Type /Page /Parent 2 0 R", "/Type /Page /S(stream)/AA");
  // The edit also drops /Parent and adds /S, so the test looks for /AA alone instead of comparing
  // the whole list.
  const auto record = MinimalPDFWriter::archivalProblems(file, 1, false, false, false);
  EXPECT_NE(std::find(record.unexpected.begin(), record.unexpected.end(), "/AA"), record.unexpected.end())
      << ::testing::PrintToString(record.unexpected);
}

}  // namespace container_check_tests
