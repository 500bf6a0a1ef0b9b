/*
 * Checks that a written package has a fixed layout, keeps its contents and can be read by other
 * programs. The tests read a source, write it and open the result again with ZipArchive,
 * OfficePackage, Python or unzip. Entry order and compression are checked on small archives built
 * in memory, the rest on corpus files and on documents made by Python libraries. Tests that need
 * such files or libraries skip when they are absent.
 */
#include "duzadezi/Package/OfficePackage.h"
#include "duzadezi/Zip/ZipArchive.h"

#include "PackageTestSupport.h"

#include <gtest/gtest.h>

namespace package_write_tests {

using namespace duzadezi;
using namespace packagetest;

namespace {

const char* python = "/usr/bin/python3";

// Every entry of a written archive carries the fixed date and no extra data.
void expectPlainEntries(const Bytes& zip) {
  const ZipArchive archive(zip);
  for (const auto& entry : archive.entries()) {
    // A date or time taken from the clock or the source would make two writes of the same package
    // differ. The streamed name tells which entry is off.
    EXPECT_EQ(entry.dosDate, 0x0021) << entry.name;
    EXPECT_EQ(entry.dosTime, 0) << entry.name;
    EXPECT_EQ(entry.extraFieldBytes, 0) << entry.name;
  }
  EXPECT_TRUE(archive.comment().empty());
}

}  // namespace

TEST(PackageWrite, OpenDocumentStartsWithAStoredMimetype) {
  // The mimetype is deliberately second in the source, so its first place in the output is the
  // work of write.
  const Bytes source = zipOf({{"content.xml", "<office:document-content/>"},
                              {"mimetype", "application/vnd.oasis.opendocument.text"},
                              {"styles.xml", "<office:document-styles/>"}});
  const OfficePackage package = OfficePackage::read(source, {});
  const Bytes written = package.write();
  const ZipArchive archive(written);
  // An assertion that stops the test, because the lines below index into the entries.
  ASSERT_EQ(archive.entries().size(), 3u);
  EXPECT_EQ(archive.entries()[0].name, "mimetype");
  EXPECT_EQ(archive.entries()[0].method, 0);
  // The local header of a ZIP entry is 30 bytes and the name "mimetype" is 8, so with no extra
  // field the content starts at 38. The type itself is 39 characters. It can be read there as
  // plain text only because the entry is stored.
  EXPECT_EQ(text(Bytes(written.begin() + 38, written.begin() + 38 + 39)), "application/vnd.oasis.opendocument.text");
  // The remaining parts keep their source order.
  EXPECT_EQ(archive.entries()[1].name, "content.xml");
  EXPECT_EQ(archive.entries()[2].name, "styles.xml");
}

TEST(PackageWrite, OOXMLStartsWithDeflatedContentTypes) {
  Parts parts = wordParts();
  std::rotate(parts.begin(), parts.begin() + 1, parts.end());  // content types last in the source
  // The source is stored throughout, so the deflate method found below (8) is chosen by write and
  // not copied from the source.
  OfficePackage package = OfficePackage::read(zipOf(parts, ZipWriter::Method::stored), {});
  const ZipArchive archive(package.write());
  EXPECT_EQ(archive.entries()[0].name, "[Content_Types].xml");
  EXPECT_EQ(archive.entries()[0].method, 8);

  // Without content types the parts are written in package order.
  package.remove("[Content_Types].xml");
  const ZipArchive bare(package.write());
  // The source order after the rotation was relationships, main part, content types. Two parts are
  // left, and the relationships lead.
  ASSERT_EQ(bare.entries().size(), 2u);
  EXPECT_EQ(bare.entries()[0].name, "_rels/.rels");
}

TEST(PackageWrite, CorpusRoundTripsThroughRealReaders) {
  if (!std::filesystem::exists(corpus("dirty.docx"))) GTEST_SKIP() << "corpus not present";
  const ScratchDir scratch;
  for (const char* name :
       {"dirty.docx", "comment.docx", "dangling_rels.xlsx", "dirty_with_nsid.docx", "dirty.odt", "embedded.odt"}) {
    SCOPED_TRACE(name);
    const OfficePackage package = OfficePackage::read(readFile(corpus(name)), {});
    const Bytes written = package.write();
    EXPECT_EQ(written, package.write());  // reproducible
    expectPlainEntries(written);
    const OfficePackage again = OfficePackage::read(written, {});
    // Compares the contents of all parts, so a change in any byte shows up here, not just a
    // changed list of names.
    EXPECT_EQ(again.parts, package.parts);
    EXPECT_EQ(again.format, package.format);
    const auto file = scratch.write(std::string("out-") + name, written);
    // testzip returns None when all checksums hold and otherwise the name of the first bad entry.
    // The assert turns that into a non-zero exit status.
    EXPECT_EQ(run(std::string(python) +
                  " -c 'import zipfile,sys; assert zipfile.ZipFile(sys.argv[1]).testzip() is None' " + file.string()),
              0);
    // This second reader is optional. When it is not installed, the check above still stands.
    if (std::filesystem::exists("/usr/bin/unzip")) {
      EXPECT_EQ(run("/usr/bin/unzip -tq " + file.string()), 0);
    }
  }
}

TEST(PackageWrite, PythonDocxAndOpenpyxlFilesReadAndReopen) {
  // The import fails with a non-zero status when either library is missing, so this one command
  // covers both.
  if (run(std::string(python) + " -c 'import docx, openpyxl'") != 0)
    GTEST_SKIP() << "python3-docx or python3-openpyxl missing";
  const ScratchDir scratch;
  const auto docxPath = scratch.path / "made.docx";
  const auto xlsxPath = scratch.path / "made.xlsx";
  // The script sits in single quotes for the shell and therefore uses double quotes for its own
  // strings. The first argument is the docx path, the second the xlsx path.
  const std::string make =
      std::string(python) +
      " -c '"
      "import sys, docx, openpyxl\n"
      "d = docx.Document(); d.add_heading(\"Report\", 0); d.add_paragraph(\"Jan Jansen, 06-12345678\")\n"
      "d.add_table(rows=2, cols=2).cell(0, 0).text = \"x\"; d.core_properties.author = \"Jan\"; d.save(sys.argv[1])\n"
      "w = openpyxl.Workbook(); s = w.active; s[\"A1\"] = \"Naam\"; s[\"B2\"] = 42; w.create_sheet(\"Two\"); "
      "w.save(sys.argv[2])\n"
      "' " +
      docxPath.string() + " " + xlsxPath.string();
  // Stops here on failure, since the reads below need both files.
  ASSERT_EQ(run(make), 0);

  const OfficePackage word = OfficePackage::read(readFile(docxPath), {});
  EXPECT_EQ(word.format, DocumentFormat::docx);
  const OfficePackage book = OfficePackage::read(readFile(xlsxPath), {});
  EXPECT_EQ(book.format, DocumentFormat::xlsx);

  const auto wordOut = scratch.write("written.docx", word.write());
  const auto bookOut = scratch.write("written.xlsx", book.write());
  expectPlainEntries(word.write());
  // Loads the rewritten files with the libraries that made the originals. The heading is paragraph
  // 0, so the added text is paragraph 1, and "Sheet" is the name openpyxl gives its first sheet.
  const std::string check =
      std::string(python) +
      " -c '"
      "import sys, docx, openpyxl\n"
      "d = docx.Document(sys.argv[1]); assert d.paragraphs[1].text == \"Jan Jansen, 06-12345678\"\n"
      "assert d.core_properties.author == \"Jan\"\n"
      "w = openpyxl.load_workbook(sys.argv[2]); assert w.active[\"A1\"].value == \"Naam\"\n"
      "assert w.active[\"B2\"].value == 42 and w.sheetnames == [\"Sheet\", \"Two\"]\n"
      "' " +
      wordOut.string() + " " + bookOut.string();
  EXPECT_EQ(run(check), 0);
}

}  // namespace package_write_tests
