/*
 * Checks what a recipient could still dig out of a PDF, from the pixel test for dark boxes up to
 * whole files. The first tests call single steps with hand-made rasters and results, which pins
 * thresholds, wording and order without a PDF. The later ones build hostile files, confirm with
 * pdftotext, pdfdetach and pdfinfo that the hidden content is really there, and then expect check
 * followed by findings to report it. Damaged and encrypted files show when the check reports and
 * when it refuses.
 */
#include <calverin/kit/Audit/RecipientCheck.h>

#include <calverin/kit/Intake/LoadedDocument.h>

#include "../Writers/WriterTestSupport.h"
#include "AuditTestSupport.h"

#include <gtest/gtest.h>

namespace recipient_check_tests {

using namespace calverin::kit;
using namespace calverin::kit::audittest;
using RecipientCheck::Finding;
using writertest::runTool;
namespace detect = calverin::detect;

namespace {

std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<std::string> texts(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) out.push_back(f.text);
  return out;
}

// The value of one "Key: value" line of pdfinfo's output.
std::string infoField(const std::string& info, const std::string& key) {
  // The leading line feed ties the key to the start of a line, so a key inside another value does
  // not match. A key on the very first line would not be found either.
  const auto at = info.find("\n" + key + ":");
  if (at == std::string::npos) return {};
  // The 2 stands for that line feed and the colon. The padding after the colon is skipped, and the
  // value runs to the end of its line.
  auto from = info.find_first_not_of(' ', at + key.size() + 2);
  return info.substr(from, info.find('\n', from) - from);
}

}  // namespace

TEST(RecipientCheck, DarkBoxTest) {
  // A 10 × 10 raster; the word box covers it all.
  const auto raster = [](int darkPixels, std::array<std::uint8_t, 3> dark) {
    // Pixels are painted row by row from (1, 1), eight to a row and at most 64, and the outer
    // border stays white.
    std::vector<std::uint8_t> rgb(10 * 10 * 3, 255);
    int painted = 0;
    for (int y = 1; y < 9 && painted < darkPixels; ++y)
      for (int x = 1; x < 9 && painted < darkPixels; ++x, ++painted)
        std::copy(dark.begin(), dark.end(), rgb.begin() + (y * 10 + x) * 3);
    return rgb;
  };
  // The box shrinks by a tenth at the left and right and by 15% at the top and bottom, giving x
  // from 1 to 9 and y from 1.5 to 8.5. Rounded down, with the end excluded, that is 8 columns by 7
  // rows, and 90% of 56 is 50.4.
  const detect::Rect word{0, 0, 1, 1};
  // The inset rectangle is columns 1..8 (x0 = 1, x1 = 9) and rows 1..8 (y0 = 1, y1 = 8): 56 pixels.
  const std::array<std::uint8_t, 3> black{0, 0, 0};
  // 51 pixels are six full rows and three pixels of the seventh, so all of them lie inside the
  // inset rectangle.
  EXPECT_TRUE(RecipientCheck::isUnderDarkBox(raster(51, black), 10, 10, word));   // 51 ≥ 50.4
  EXPECT_FALSE(RecipientCheck::isUnderDarkBox(raster(50, black), 10, 10, word));  // 50 < 50.4
  struct Colour {
    std::array<std::uint8_t, 3> rgb;
    bool dark;
  } colours[] = {{{255, 0, 0}, true}, {{0, 0, 255}, true}, {{0, 255, 0}, false}, {{128, 128, 128}, false}};
  // With 64 pixels painted the whole inset rectangle has the colour, so only the colour decides.
  // Red and blue count as dark and green does not, although each has one full channel: the
  // channels do not weigh the same.
  for (const auto& c : colours) EXPECT_EQ(RecipientCheck::isUnderDarkBox(raster(64, c.rgb), 10, 10, word), c.dark);
  // A word too small to cover a whole pixel never counts.
  EXPECT_FALSE(RecipientCheck::isUnderDarkBox(raster(64, black), 10, 10, detect::Rect{0.5, 0.5, 0.05, 0.05}));
}

TEST(RecipientCheck, ExactlyNinetyPercent) {
  // A word whose inset rectangle is exactly 10 × 10 pixels: 90 dark pixels count, 89 do not.
  std::vector<std::uint8_t> rgb(100 * 100 * 3, 255);
  const detect::Rect word{0.0, 0.0, 0.125, 1.0 / 7.0};  // inset x: 1.25..11.25 → 1..11; y: 2.14..12.14 → 2..12
  // Each call starts from white again, so the second is not helped by pixels of the first. The
  // limit is inclusive: exactly 90 of 100 must pass, which leaves no room for rounding error.
  const auto paint = [&](int count) {
    std::fill(rgb.begin(), rgb.end(), 255);
    int painted = 0;
    for (int y = 2; y < 12; ++y)
      for (int x = 1; x < 11; ++x)
        if (painted++ < count) std::fill_n(rgb.begin() + (y * 100 + x) * 3, 3, 0);
  };
  paint(90);
  EXPECT_TRUE(RecipientCheck::isUnderDarkBox(rgb, 100, 100, word));
  paint(89);
  EXPECT_FALSE(RecipientCheck::isUnderDarkBox(rgb, 100, 100, word));
}

TEST(RecipientCheck, FindingsInOrder) {
  // The result is filled by hand, so this tests only the wording and the order of the findings.
  RecipientCheck::Result r;
  // Keys are pages and values are word counts: 3 and 1 add up to the "4 words" on pages 2 and 7.
  r.textUnderMarks = {{2, 3}, {7, 1}};
  // Counts of one and of several are mixed on purpose, so that singular and plural wordings are
  // both covered.
  r.inventory.estimatedRevisions = 1;
  r.inventory.attachments = 1;
  r.inventory.formFieldsWithValues = 2;
  r.inventory.hiddenLayers = 1;
  r.inventory.pagesWithContentOutsideCropBox = 1;
  r.inventory.invisibleTextRuns = 3;
  r.inventory.annotationsBySubtype = {{"Link", 1}, {"Text", 1}};
  // The keys are printed in the order given here. XMP is present too but goes unnamed, because it
  // is mentioned only when there are no information keys, as in the next case.
  r.inventory.infoKeys = {"Title", "Author"};
  r.inventory.hasXMP = true;
  r.inventory.hasJavaScript = true;
  r.unexamined = {1, 1, 0, true};
  const auto found = RecipientCheck::findings(r);
  EXPECT_EQ(
      texts(found),
      (std::vector<std::string>{
          "4 words of text are still in the file under dark boxes, on pages 2, 7. Anyone can select and copy them out.",
          "The file keeps up to 1 earlier saved version, which can still hold what was removed.",
          "1 file is attached inside it.", "2 form fields hold a value, which may not be what the page shows.",
          "1 hidden layer can be switched back on.", "1 page has content outside the visible area.",
          "The file carries invisible text (3 runs). On a scan that is usually a searchable layer; it can also hold "
          "what the page no longer shows.",
          "2 annotations (comments, links or stamps), which can carry text of their own.",
          "Document metadata is present (Title, Author): who made it, and when, may be recorded.",
          "The file contains scripts.",
          "The file carries 1 byte after its end, which a PDF reader does not show and which can hold anything.",
          "1 object in the file is not part of the document a reader shows, and can still hold what was removed."}));
  EXPECT_EQ(found[0].weight, Finding::Weight::serious);
  // Content outside the visible area is serious, while invisible text is only a notice, since a
  // scan's searchable layer looks the same.
  EXPECT_EQ(found[5].weight, Finding::Weight::serious);
  EXPECT_EQ(found[6].weight, Finding::Weight::notice);

  RecipientCheck::Result xmpOnly;
  xmpOnly.inventory.hasXMP = true;
  xmpOnly.unexamined = {2, 0, 0, false};
  EXPECT_EQ(
      texts(RecipientCheck::findings(xmpOnly)),
      (std::vector<std::string>{
          "Document metadata is present (XMP): who made it, and when, may be recorded.",
          "The file carries 2 bytes after its end, which a PDF reader does not show and which can hold anything."}));
  RecipientCheck::Result clean;
  clean.unexamined.objectsJudged = true;
  EXPECT_TRUE(RecipientCheck::findings(clean).empty());
}

TEST(RecipientCheck, PageList) {
  EXPECT_EQ(RecipientCheck::pageList({{3, 1}}), "page 3");
  // The map keeps the pages in ascending order, and the word counts play no part in the text.
  std::map<std::int64_t, std::int64_t> nine;
  for (int p = 1; p <= 9; ++p) nine[p] = 1;
  // At most eight pages are named and the rest are counted: nine pages leave 1 more, eleven leave
  // 3.
  EXPECT_EQ(RecipientCheck::pageList(nine), "pages 1, 2, 3, 4, 5, 6, 7, 8 and 1 more");
  nine[10] = 1;
  nine[11] = 1;
  EXPECT_EQ(RecipientCheck::pageList(nine), "pages 1, 2, 3, 4, 5, 6, 7, 8 and 3 more");
}

TEST(RecipientCheck, HostileFilesAsTheRealToolsSeeThem) {
  writertest::ScratchFolder folder;
  // With an attachment and document information the file has eight objects, the last being the
  // information dictionary. The update below therefore adds object 9, gives /Size 10 and refers to
  // 8 0 R.
  std::string file = hostilePDF({.boxOverText = true, .attachment = true, .script = true, .info = true});
  // An incremental update that changes nothing visible, then bytes after the end.
  const std::size_t prev = std::stoul(file.substr(file.rfind("startxref\n") + 10));
  // The offsets of the new object and of the new table are both taken just before the text is
  // appended, since the cross-reference data needs the exact byte where each begins.
  const std::size_t at = file.size();
  file += "9 0 obj\n<< /Note (kept from an earlier version) >>\nendobj\n";
  const std::size_t xref = file.size();
  file += PDFText::table({{9, at}}) + "trailer\n<< /Size 10 /Root 1 0 R /Info 8 0 R /Prev " + std::to_string(prev) +
          " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n" + "hidden tail";
  const std::string path = folder.file("hostile.pdf");
  writertest::writeBytes(path, bytes(file));

  // The outside tools come first: if the file did not really hold the word, the attachment and the
  // script, the expectations on the check would prove nothing.
  EXPECT_NE(runTool("pdftotext " + path + " -").output.find("Secret"), std::string::npos);
  EXPECT_NE(runTool("pdfdetach -list " + path).output.find("1 embedded files"), std::string::npos);
  const auto info = runTool("pdfinfo " + path).output;
  EXPECT_EQ(infoField(info, "JavaScript"), "yes") << info;
  EXPECT_EQ(infoField(info, "Author"), "Clerk") << info;

  const auto result = RecipientCheck::check(bytes(file), 72);
  EXPECT_EQ(result.pageCount, 1);
  // Only "Secret" is counted; "Visible" on the same page has no box over it.
  EXPECT_EQ(result.textUnderMarks, (std::map<std::int64_t, std::int64_t>{{1, 1}}));
  EXPECT_FALSE(result.onlyPageImages);
  EXPECT_EQ(result.unexamined.trailingBytes, 12);      // the line feed after the marker, then the tail
  EXPECT_EQ(result.unexamined.unreachableObjects, 1);  // object 9: the update's object nothing refers to
  const auto found = texts(RecipientCheck::findings(result));
  EXPECT_EQ(found,
            (std::vector<std::string>{
                "1 word of text is still in the file under dark boxes, on page 1. Anyone can select and copy it out.",
                "The file keeps up to 1 earlier saved version, which can still hold what was removed.",
                "1 file is attached inside it.",
                "Document metadata is present (Author, Title): who made it, and when, may be recorded.",
                "The file contains scripts.",
                "The file carries 12 bytes after its end, which a PDF reader does not show and which can hold "
                "anything.",
                "1 object in the file is not part of the document a reader shows, and can still hold what was "
                "removed."}));

  // A plain page: nothing to find.
  EXPECT_TRUE(RecipientCheck::findings(RecipientCheck::check(bytes(hostilePDF({})), 72)).empty());
}

TEST(RecipientCheck, TruncatedAndLockedFiles) {
  const std::string whole = hostilePDF({.boxOverText = true});
  // Cut short at the end: the pages still open, and the loss is a finding.
  const std::string truncated = whole.substr(0, whole.size() - 20);
  // The 20 bytes removed are the startxref keyword, its three-digit offset and the end marker. The
  // objects, the table and the trailer are all still there.
  const auto result = RecipientCheck::check(bytes(truncated), 72);
  EXPECT_TRUE(result.cutShort);
  EXPECT_EQ(texts(RecipientCheck::findings(result)),
            (std::vector<std::string>{
                "1 word of text is still in the file under dark boxes, on page 1. Anyone can select and copy it out.",
                "The file is cut short: it has no end-of-file marker, so part of it is missing and what remains could "
                "not be fully examined."}));
  // Cut so far that no reader opens it: the check itself fails, it never reports a clean file.
  const auto refusal = [](const std::string& data) {
    try {
      RecipientCheck::check(bytes(data), 72);
    } catch (const LoaderError& e) {
      return e.kind();
    }
    // Reached only when the check does not throw. None of the expectations below uses this value,
    // so a file that is wrongly accepted fails the comparison.
    return LoaderError::Case::unsupportedFormat;
  };
  // The first "xref" is the table itself, so the cut leaves every object but neither table nor
  // trailer.
  EXPECT_EQ(refusal(whole.substr(0, whole.find("xref\n"))), LoaderError::Case::unreadable);
  EXPECT_EQ(refusal("%PDF-1.7\nnothing here"), LoaderError::Case::unreadable);

  // Encrypted by qpdf: with a user password it is refused before any page is read; with only an
  // owner password forbidding printing and copying it opens for anyone, so it is checked.
  writertest::ScratchFolder folder;
  writertest::writeBytes(folder.file("in.pdf"), bytes(whole));
  const auto locked =
      runTool("qpdf --encrypt user owner 256 -- " + folder.file("in.pdf") + " " + folder.file("locked.pdf"));
  // A failed qpdf run stops the test here, before a file that was never written is read.
  ASSERT_EQ(locked.status, 0) << locked.output;
  const auto restricted = runTool("qpdf --encrypt \"\" owner 256 --print=none --extract=n --modify=none -- " +
                                  folder.file("in.pdf") + " " + folder.file("restricted.pdf"));
  ASSERT_EQ(restricted.status, 0) << restricted.output;
  const auto lockedBytes = writertest::readBytes(folder.file("locked.pdf"));
  EXPECT_EQ(refusal(std::string(lockedBytes.begin(), lockedBytes.end())), LoaderError::Case::passwordRequired);
  const auto restrictedResult = RecipientCheck::check(writertest::readBytes(folder.file("restricted.pdf")), 72);
  // The restricted copy gives the same finding as the plain file, so its text was decrypted and
  // compared with the box as usual.
  EXPECT_EQ(restrictedResult.textUnderMarks, (std::map<std::int64_t, std::int64_t>{{1, 1}}));
}

}  // namespace recipient_check_tests
