/*
 * Renders whole evidence packages and has outside tools judge them: qpdf, pdfinfo and pdftotext
 * for the PDFs, Python's csv and pikepdf modules for tables and structure tags. The fixture builds
 * one report with two documents, and its tests render that same data as cover, report, schedule,
 * log, index and load files. Further tests cover page text production, including rollback, and the
 * refusal of paths that leave their folder. For such checks a folder is hashed before and after a
 * call, so that an unwanted change shows in the listing. The tools must be installed on the
 * machine that runs the tests.
 */
#include "EvidenceTestSupport.h"

#include <calverin/kit/Evidence/CoverSheetRenderer.h>
#include <calverin/kit/Evidence/ReportID.h>
#include <calverin/kit/Evidence/LoadFile.h>
#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Evidence/ProductionExport.h>
#include <calverin/kit/Evidence/ProductionText.h>
#include <calverin/kit/Evidence/ReasonCodeSet.h>
#include <calverin/kit/Evidence/RedactionLog.h>
#include <calverin/kit/Evidence/ReportPDFRenderer.h>
#include <calverin/kit/Evidence/RequesterSchedule.h>

#include <gtest/gtest.h>

namespace calverin::kit {
namespace {

namespace fs = std::filesystem;
using testing::document;
using testing::quoted;
using testing::region;
using testing::report;
using testing::run;
using testing::unit;

// A minimal PDF whose pages show the given lines in Helvetica; an empty text leaves a page blank.
std::string textPDF(const std::vector<std::string>& pages) {
  // Object numbers are positions in this list plus one: 1 is the catalog, 2 the page tree and 3
  // the font. Slot 2 stays empty until the page numbers are known and is filled after the loop.
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>", "",
                                   "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (const auto& text : pages) {
    // The text goes into a PDF string as it is, so callers must pass text without backslashes or
    // unbalanced parentheses. A blank page still gets a content stream, of length 0.
    const std::string stream = text.empty() ? std::string() : "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
    // Numbers start at 1, so the size after the push is the number of the object just added. For
    // the first page the content is object 4 and the page object 5.
    const std::size_t content = objects.size();
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(content) +
                      " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
    kids += std::to_string(objects.size()) + " 0 R ";
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  std::string out = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, because the cross-reference table must point at the
    // first byte of "N 0 obj". The first offset is 9, the length of the header line.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // The extra entry is object 0, the head of the free list, which the format requires. One page
  // makes five objects and so a table of six entries.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (auto o : offsets) {
    std::string n = std::to_string(o);
    // Entries have a fixed width of 20 bytes, so the offset is padded to ten digits, 9 becoming
    // 0000000009, and the space before the newline is needed.
    out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::string sha256sum(const fs::path& folder) {
  // Sorting makes the listings of two equal folders equal as text, and splitting at newlines alone
  // keeps names with spaces whole. Just regular files are listed, so an empty folder goes
  // unnoticed.
  return run("cd " + quoted(folder) + " && find . -type f | sort | xargs -d '\\n' sha256sum").output;
}

// Holds one report that is rich enough for every kind of evidence file: two partial boxes, one
// page withheld in full, one document without redactions, and a page stamp. Each test gets a fresh
// copy and may change it.
class PackageTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::vector<double> box{0.1, 0.2, 0.3, 0.05};
    // A box from 0 to 1 in both directions covers the whole page, so the schedule counts it as a
    // page left out and not as a passage.
    auto withheld = region("personal_name", {0, 0, 1, 1}, "5.1.2e");
    withheld.label = "SECRET placeholder";  // what a box held must never reach an evidence file
    report_ = report({document("DOC-1",
                               {unit(0, {region("personal_name", box, "5.1.2e"), region("email_address", box)}),
                                unit(1, {withheld})},
                               "sha256:" + std::string(64, 'b')),
                      document("DOC-2", {unit(0)}, "sha256:" + std::string(64, 'c'))});
    report_.disclosure = DisclosureRecord{"Opposing counsel", "CASE-42"};
    report_.job = "access-request";
    // The comma and the quotes in the second name force the CSV writers to quote and double them.
    context_.fileNames = {{"DOC-1", "Redacted/one.pdf"}, {"DOC-2", "Redacted/two, \"quoted\".pdf"}};
    ProductionStamp s;
    s.prefix = "ABC";
    // Six digits after the prefix give ABC000001 for the first page. The report has three pages,
    // so the last is ABC000003.
    s.digits = 6;
    context_.stamp = s;
    context_.groundLabels["5.1.2e"] = "Personal privacy";
  }
  RedactionReportV3 report_;
  EvidenceContext context_;
  testing::TempDir dir_;
};

TEST_F(PackageTest, PDFsPassTheRealTools) {
  const EvidenceText text = EvidenceText::english();
  const std::pair<const char*, std::string> pdfs[] = {
      {"cover.pdf", CoverSheetRenderer::render(report_, context_, text)},
      {"report.pdf", ReportPDFRenderer::render(report_, context_, text)},
      {"schedule.pdf", RequesterSchedule::render(report_, context_, text)},
      {"log.pdf", RedactionLog::pdf(report_, context_, text, "approved")},
  };
  // Safe to dereference because the fixture's report has documents; a report without any has no
  // identifier.
  const std::string id = *ReportID::make(report_);
  for (const auto& [name, bytes] : pdfs) {
    const fs::path pdf = dir_.path / name;
    testing::writeFile(pdf, bytes);
    // qpdf also leaves with a nonzero status when it has only warnings, so those fail the test
    // too.
    EXPECT_EQ(run("qpdf --check " + quoted(pdf)).status, 0) << name;
    const auto info = run("pdfinfo " + quoted(pdf)).output;
    EXPECT_NE(info.find("Tagged:          yes"), std::string::npos) << name;
    const auto body = run("pdftotext " + quoted(pdf) + " -").output;
    EXPECT_NE(body.find("REPORT " + id), std::string::npos) << name;
    // Looks for the label set in SetUp, which must not surface in the text of any of the four
    // PDFs.
    EXPECT_EQ(body.find("SECRET"), std::string::npos) << name;
  }
  // The -layout option keeps words of one printed row on one line, so the number range can be
  // found as a single string.
  const auto cover = run("pdftotext -layout " + quoted(dir_.path / "cover.pdf") + " -").output;
  EXPECT_NE(cover.find("Bates numbers"), std::string::npos);
  EXPECT_NE(cover.find("ABC000001 \u2013 ABC000003"), std::string::npos) << cover;
  EXPECT_NE(cover.find("Access request"), std::string::npos) << cover;
  const auto schedule = run("pdftotext " + quoted(dir_.path / "schedule.pdf") + " -").output;
  EXPECT_NE(schedule.find("Passages made illegible: 2. Whole pages left out: 1."), std::string::npos) << schedule;
  EXPECT_NE(schedule.find("Nothing was left out of this document."), std::string::npos);
  // Walks the structure tree of the tagged PDF. Entries without /S, such as references to marked
  // content, are not elements and are passed over. A failed assertion makes Python exit with an
  // error, which the status check below picks up.
  const auto actual =
      run("/usr/bin/python3 -c \"import pikepdf,sys\np=pikepdf.open(sys.argv[1])\n"
          "def walk(k):\n"
          "  if isinstance(k,pikepdf.Array):\n"
          "    for x in k: yield from walk(x)\n"
          "  elif isinstance(k,pikepdf.Dictionary) and '/S' in k:\n"
          "    yield k\n"
          "    if '/K' in k: yield from walk(k.K)\n"
          "e=list(walk(p.Root.StructTreeRoot.K));assert str(p.Root.Lang)=='en'\n"
          "assert all(str(x.Lang)=='en' for x in e)\n"
          "print([str(x.ActualText) for x in e if '/ActualText' in x])\" " +
          quoted(dir_.path / "report.pdf"));
  EXPECT_EQ(actual.status, 0) << actual.output;
  // Three redactions are the two boxes on the first page plus the withheld page, and the spoken
  // text has to give the same total.
  EXPECT_NE(actual.output.find(id + ". Redacted: 3. Left visible: 0."), std::string::npos) << actual.output;
}

TEST_F(PackageTest, CSVsAndLoadFilesParseWithPython) {
  testing::writeFile(dir_.path / "index.csv", RedactionLog::indexCSV(report_, context_));
  testing::writeFile(dir_.path / "log.csv", RedactionLog::csv(report_, context_, "approved"));
  testing::writeFile(dir_.path / "woo.csv", ProductionExport::wooInventoryCSV(report_, context_));
  // Every row of a file must have the same number of cells, which breaks as soon as a comma or
  // quote is not escaped. The inventory is read with a semicolon, the other two with a comma.
  const auto csvs =
      run("/usr/bin/python3 -c \"import csv,sys\n"
          "for f,d in ((sys.argv[1],','),(sys.argv[2],','),(sys.argv[3],';')):\n"
          "  r=list(csv.reader(open(f,encoding='utf-8-sig',newline=''),delimiter=d))\n"
          "  assert len(set(map(len,r)))==1,(f,r)\n"
          "  print(len(r),r[-1][2] if d==',' and 'index' in f else r[1][1])\" " +
          quoted(dir_.path / "index.csv") + " " + quoted(dir_.path / "log.csv") + " " + quoted(dir_.path / "woo.csv"));
  ASSERT_EQ(csvs.status, 0) << csvs.output;
  // The index has a header and two documents, and its last row returns the awkward file name
  // intact. The log has a header and one row for each of the three regions.
  EXPECT_EQ(csvs.output, "3 Redacted/two, \"quoted\".pdf\n4 1\n3 Redacted/one.pdf\n");

  // DOC-2 is left out on purpose, so a load file also has to cope with a document that has no text
  // file.
  const std::map<std::string, std::string> paths{{"DOC-1", "TEXT/0001/ABC000001.txt"}};
  for (auto dialect : LoadFile::allDialects()) {
    const fs::path dat = dir_.path / (std::string(LoadFile::rawValue(dialect)) + ".dat");
    testing::writeFile(
        dat, LoadFile::make(report_, context_, dialect,
                            dialect == LoadFile::Dialect::classic ? std::map<std::string, std::string>{} : paths));
    const auto parsed = run(
        "/usr/bin/python3 -c \"import csv,sys\n"
        "b=open(sys.argv[1],'rb').read();print(b.startswith(b'\\xef\\xbb\\xbf'))\n"
        "r=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig',newline=''),delimiter='\\x14',quotechar='\\u00fe'))\n"
        "print('|'.join(r[0]));print('|'.join(r[1]))\" " +
        quoted(dat));
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    switch (dialect) {
      case LoadFile::Dialect::sec:
        // This dialect writes backslashes in paths and the digest in capitals without its sha256:
        // prefix, so 64 times b becomes 64 times B.
        EXPECT_EQ(parsed.output,
                  "True\nFIRSTBATES|LASTBATES|DOCID|PAGECOUNT|FILE_NAME|FILEPATH|TEXTPATH|SHA256|REDACTED|"
                  "REDACTIONREASON|WITHHELDPAGES\nABC000001|ABC000002|DOC-1|2|one.pdf|Redacted\\one.pdf|"
                  "TEXT\\0001\\ABC000001.txt|" +
                      std::string(64, 'B') + "|Y|5.1.2e|1\n");
        break;
      case LoadFile::Dialect::begEnd:
        // Just the start of the header is compared, so columns after TEXTPATH are not pinned by
        // this test.
        EXPECT_NE(parsed.output.find("True\nBEGBATES|ENDBATES|DOCID|PAGECOUNT|FILENAME|FILEPATH|TEXTPATH"),
                  std::string::npos);
        break;
      case LoadFile::Dialect::classic:
        // The classic dialect differs in three ways: no byte order mark, no text path or digest,
        // and forward slashes kept in the file path.
        EXPECT_EQ(parsed.output,
                  "False\nBEGBATES|ENDBATES|DOCID|PAGES|NATIVEFILE|REDACTED|WITHHELD\n"
                  "ABC000001|ABC000002|DOC-1|2|Redacted/one.pdf|Y|1\n");
        break;
    }
  }
}

TEST_F(PackageTest, DutchPackageTagsEveryElementAndFallsBackPerText) {
  context_.language = EvidenceLanguage::nl;
  // Just one key is translated and there is no lookup for safety claims, so the same PDF has to
  // mix Dutch and English text.
  const EvidenceText nl(
      EvidenceLanguage::nl,
      [](std::string_view key) -> std::optional<std::string> {
        if (key == "Documents") return "Documenten";
        return std::nullopt;
      },
      nullptr);
  // Adds a kept document so that the section about failed checks is printed at all.
  report_.keptAnyway = std::vector<KeptAnywayRecord>{{"DOC-1", report_.generatedAt, "Readable text found."}};
  const fs::path pdf = dir_.path / "nl.pdf";
  testing::writeFile(pdf, ReportPDFRenderer::render(report_, context_, nl));
  const auto body = run("pdftotext " + quoted(pdf) + " -").output;
  EXPECT_NE(body.find("Documenten"), std::string::npos);
  EXPECT_NE(body.find("Redaction report"), std::string::npos);
  EXPECT_NE(body.find("Kept although a check did not pass"), std::string::npos);
  EXPECT_NE(body.find("This report is not signed."), std::string::npos);
  EXPECT_EQ(body.find("SECRET"), std::string::npos);
  const auto langs =
      run("/usr/bin/python3 -c \"import pikepdf,sys\np=pikepdf.open(sys.argv[1])\n"
          "def walk(k):\n"
          "  if isinstance(k,pikepdf.Array):\n"
          "    for x in k: yield from walk(x)\n"
          "  elif isinstance(k,pikepdf.Dictionary) and '/S' in k:\n"
          "    yield k\n"
          "    if '/K' in k: yield from walk(k.K)\n"
          "print(sorted(set(str(x.Lang) for x in walk(p.Root.StructTreeRoot.K))), str(p.Root.Lang))\" " +
          quoted(pdf));
  // The set has a single member, so every element is tagged nl, including those whose text fell
  // back to English.
  EXPECT_EQ(langs.output, "['nl'] nl\n");
}

TEST_F(PackageTest, CoverOfAnEmptyReportPrintsItsFallbacks) {
  const fs::path pdf = dir_.path / "empty.pdf";
  auto empty = report({});
  // A job name the code does not know must not stop the cover from being rendered.
  empty.job = "not-a-job";
  testing::writeFile(pdf, CoverSheetRenderer::render(empty, {}, EvidenceText::english()));
  const auto body = run("pdftotext -layout " + quoted(pdf) + " -").output;
  EXPECT_NE(body.find("Report"), std::string::npos);
  // An em dash fills a place that has no value to show.
  EXPECT_NE(body.find("\u2014"), std::string::npos);
  EXPECT_NE(body.find("Documents: 0. Pages: 0."), std::string::npos);
  EXPECT_NE(body.find("Not stamped"), std::string::npos);
  EXPECT_NE(body.find("Nothing was redacted or withheld."), std::string::npos);
  // Rows with nothing to report are left out altogether instead of being printed empty.
  EXPECT_EQ(body.find("Made for"), std::string::npos);
  EXPECT_EQ(body.find("Disclosed to"), std::string::npos);
  EXPECT_EQ(body.find("Direct identifiers"), std::string::npos);
}

TEST(ProductionTextTest, PathsAndPageText) {
  EvidenceContext context;
  std::vector<DocumentRecord> docs;
  // One document more than a folder takes. Numbering starts at 1, so D10005 is text 6, D11999 is
  // number 2000 and the last in folder 0001, and D12000 opens folder 0002.
  for (int i = 0; i < 2001; ++i) docs.push_back(document("D" + std::to_string(10000 + i), {unit(0)}));
  const auto paths = ProductionText::textPaths(report(docs), context);
  EXPECT_EQ(paths.at("D10005"), "TEXT/0001/DOC-000006.txt");
  EXPECT_EQ(paths.at("D11999"), "TEXT/0001/DOC-002000.txt");
  EXPECT_EQ(paths.at("D12000"), "TEXT/0002/DOC-002001.txt");
  ProductionStamp hostile;
  // A prefix with path characters could steer the file elsewhere, so the name falls back to the
  // DOC- form used without a stamp.
  hostile.prefix = "../x/";
  context.stamp = hostile;
  EXPECT_EQ(ProductionText::textPaths(report({document("a", {unit(0)})}), context).at("a"), "TEXT/0001/DOC-000001.txt");

  const auto three = ProductionText::textOfPDF(textPDF({"one", "", "three"}));
  ASSERT_TRUE(three.has_value());
  EXPECT_TRUE(three->starts_with("\xEF\xBB\xBFone"));
  // The blank page keeps its place: a line end and a form feed stand where its text would be, so
  // the third form-feed section is still page 3.
  EXPECT_NE(three->find("\r\n\f\r\n\fthree"), std::string::npos) << ::testing::PrintToString(*three);
  EXPECT_TRUE(three->ends_with("\r\n"));
  // A doubled carriage return would mean that line ends already in CRLF form were converted again.
  EXPECT_EQ(three->find("\r\r"), std::string::npos);
  // Pages without any text and bytes that are no PDF both give an empty optional, not an empty
  // text.
  EXPECT_FALSE(ProductionText::textOfPDF(textPDF({"", ""})).has_value());
  EXPECT_FALSE(ProductionText::textOfPDF("not a pdf").has_value());
}

TEST(ProductionTextTest, SecondProductionKeepsTheFirstAndFailuresRollBack) {
  testing::TempDir dir;
  testing::writeFile(dir.path / "a.pdf", textPDF({"first production"}));
  testing::writeFile(dir.path / "b.pdf", textPDF({"second document"}));
  const std::map<std::string, fs::path> outputs{{"a", dir.path / "a.pdf"}, {"b", dir.path / "b.pdf"}};
  const std::map<std::string, std::string> paths{{"a", "TEXT/0001/ABC000001.txt"}, {"b", "TEXT/0001/ABC000002.txt"}};
  const fs::path out = dir.path / "out";
  const auto first = ProductionText::writeTextFiles(outputs, paths, out);
  EXPECT_EQ(first.at("a"), "TEXT/0001/ABC000001.txt");
  const std::string before = sha256sum(out);
  // The source changes but the target paths stay the same, so the second run collides with the
  // files of the first.
  testing::writeFile(dir.path / "a.pdf", textPDF({"again"}));
  const auto second = ProductionText::writeTextFiles(outputs, paths, out);
  EXPECT_EQ(second.at("a"), "TEXT/0001/ABC000001 2.txt");
  const std::string after = sha256sum(out);
  for (const char* line : {"ABC000001.txt", "ABC000002.txt"}) {
    const auto pos = before.find(line);
    ASSERT_NE(pos, std::string::npos);
    // Cuts out the digest and folder that stand before the file name on its line. On the first
    // line rfind finds nothing and returns npos; npos plus 1 wraps to 0 and the length comes to
    // pos, so the same expression works there.
    const std::string entry = before.substr(before.rfind('\n', pos) + 1, pos - before.rfind('\n', pos) - 1);
    EXPECT_NE(after.find(entry), std::string::npos) << "unchanged: " << line;
  }
  // A failure on the last document removes only what this call wrote.
  const std::map<std::string, fs::path> broken{{"a", dir.path / "a.pdf"}, {"z", dir.path / "missing.pdf"}};
  const std::map<std::string, std::string> brokenPaths{{"a", "TEXT/0009/A.txt"}, {"z", "TEXT/0009/Z.txt"}};
  EXPECT_THROW(ProductionText::writeTextFiles(broken, brokenPaths, out), std::exception);
  EXPECT_FALSE(fs::exists(out / "TEXT/0009/A.txt"));
  // The rollback must not reach files from the earlier runs in the same output folder.
  EXPECT_EQ(sha256sum(out).find("ABC000001.txt") != std::string::npos, true);
  // Paths that would leave the folder are refused before anything is written.
  EXPECT_THROW(ProductionText::writeTextFiles(outputs, {{"a", "TEXT/../../escape.txt"}}, out), std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir.path / "escape.txt"));
}

TEST(SafeHandlingTest, HostileSetIDIsRefusedAndNothingIsWritten) {
  testing::TempDir dir;
  // Gives the folder one known file, so that the listing before and after has something to
  // compare.
  testing::writeFile(dir.path / "keep.json", "{}");
  const std::string before = sha256sum(dir.path);
  ReasonCodeSet set = ReasonCodeSet::blankTemplate("X");
  // The store path is derived from the identifier, so parent segments in it would lead out of the
  // store folder. The call has to throw before any file is created.
  set.id = "../../evil";
  EXPECT_THROW(set.write(set.storePath(dir.path / "store")), ReasonCodeSetError);
  EXPECT_EQ(sha256sum(dir.path), before);
}

TEST(SafeHandlingTest, SecondEvidenceWriteKeepsTheFirst) {
  testing::TempDir dir;
  const auto r = report({document("a", {unit(0)})});
  OutputFolder::writeFree(RedactionLog::indexCSV(r, {}), "batch-redaction-index.csv", dir.path);
  const std::string before = sha256sum(dir.path);
  const std::vector<std::string> xlsx{"xlsx"};
  // The first index already has this name, so the new text goes to a numbered file.
  const auto second = OutputFolder::writeFree("changed", "batch-redaction-index.csv", dir.path, xlsx);
  EXPECT_EQ(second.filename(), "batch-redaction-index 2.csv");
  // The first listing has a single line, and its first 64 characters are the SHA-256 digest in
  // hexadecimal. Finding them again shows that the original bytes are still there.
  EXPECT_NE(sha256sum(dir.path).find(before.substr(0, 64)), std::string::npos);
}

}  // namespace
}  // namespace calverin::kit
