// End to end over real files: inspect, clean, verify, move into place, then
// independent readers open what was delivered and find none of the metadata
// that cleaning removes.
#include "ExportTestSupport.h"

#include "duzadezi/Detect.h"

namespace export_tool_checks_tests {

using namespace duzadezi;
using namespace exporttest;
using ooxmltest::run;

namespace {

using TC = CleanChoices::TrackedChanges;

// A verifier for these tests: the output must reopen, and a new inspection
// must find nothing of high risk.
Verification reinspect(const fs::path& output, const Bytes&, const CleanChoices&) {
  // Reading and inspecting both throw on bad input, so the whole check sits in one try block and
  // any standard exception becomes a failed V-1. The first high-risk finding ends the loop with a
  // failed V-2 that carries its id.
  try {
    auto package = OfficePackage::read(Export::readFile(output), ZipArchive::Limits{});
    auto inventory = Inspector::inspect(package, std::nullopt);
    for (const auto& f : inventory.findings)
      if (f.risk == Risk::high) return Verification::failed("V-2", "high-risk content remains: " + f.id);
    Verification v;
    v.checks = {{"V-1", "passed", "the package reopens"}, {"V-2", "passed", "nothing of high risk remains"}};
    return v;
  } catch (const std::exception& e) {
    return Verification::failed("V-1", "the output could not be read back from disk");
  }
}

// A workbook with a hidden sheet, a comment, an author and a company, made by
// openpyxl so the test does not depend on this engine's own writer.
bool makeWorkbook(const fs::path& path, bool macro, bool asTemplate) {
  // Most planted values contain SECRET, so a single search for that word covers them in each
  // reader's output. The comment's author does not, and is searched for by the name Carla. The
  // target path arrives as argv[1], and wb.template decides whether openpyxl writes a template or
  // a plain workbook.
  std::string script =
      "import openpyxl,sys\n"
      "from openpyxl.comments import Comment\n"
      "wb=openpyxl.Workbook()\n"
      "ws=wb.active; ws.title='Summary'; ws['A1']='Visible total'; ws['B1']=42\n"
      "ws['A1'].comment=Comment('COMMENT-SECRET','Carla Commenter')\n"
      "h=wb.create_sheet('Hidden'); h['A1']='HIDDEN-SHEET-SECRET'; h.sheet_state='hidden'\n"
      "wb.properties.creator='CORE-AUTHOR-SECRET'; wb.properties.lastModifiedBy='LAST-EDITOR-SECRET'\n"
      "wb.properties.title='TITLE-SECRET'\n"
      "wb.template=" +
      std::string(asTemplate ? "True" : "False") +
      "\n"
      "wb.save(sys.argv[1])\n";
  // The script lands beside the workbook, so that folder must already exist, and each call
  // overwrites the script of the one before.
  const auto scriptPath = path.parent_path() / "make.py";
  ooxmltest::writeFile(scriptPath, Bytes(script.begin(), script.end()));
  auto [status, out] = run("/usr/bin/python3 " + scriptPath.string() + " " + path.string() + " 2>&1");
  if (status != 0) return false;
  // The macro-enabled kind comes from changing the main content type after saving; no macro
  // project is added to the package.
  if (macro) {
    auto bytes = withMainType(ooxmltest::readFile(path),
                              "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                              "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
    ooxmltest::writeFile(path, bytes);
  }
  return true;
}

// Ties an input's file name, used to label failures, to the path its cleaned copy was delivered
// to.
struct Delivered {
  std::string input;
  fs::path output;
};

}  // namespace

// Six inputs, three Word and three Excel, go through the export into one folder. The position of a
// file in delivered then serves as its index into each reader's combined report, so the list must
// not change once the readers have run.
TEST(ExportToolChecks, EveryKindIsDeliveredAndReadersAgree) {
  TempDir dir;
  const auto originals = dir.path / "originals";
  fs::create_directories(originals);
  // The file x is never created; its path only serves to derive the output folder for documents
  // kept in originals.
  const auto out = Export::defaultFolder(originals / "x");

  const Bytes hidden = ooxmltest::readFile(wordFixture("hidden-content.docx"));
  ooxmltest::writeFile(originals / "Hidden.docx", hidden);
  ooxmltest::writeFile(originals / "Macro.docm", ooxmltest::readFile(wordFixture("macro.docm")));
  // The template has the same parts as Hidden.docx and differs in its main content type, so it
  // carries the same hidden content into the export.
  ooxmltest::writeFile(originals / "Letter.dotx", withMainType(hidden, "wordprocessingml.document.main+xml",
                                                               "wordprocessingml.template.main+xml"));
  std::vector<std::string> words = {"Hidden.docx", "Macro.docm", "Letter.dotx"};
  std::vector<std::string> books;
  // A workbook that could not be made is left out of the list, and the size check below then stops
  // the test before anything is exported.
  if (makeWorkbook(originals / "Book.xlsx", false, false)) books.push_back("Book.xlsx");
  if (makeWorkbook(originals / "Macro.xlsm", true, false)) books.push_back("Macro.xlsm");
  if (makeWorkbook(originals / "Plan.xltx", false, true)) books.push_back("Plan.xltx");
  ASSERT_EQ(books.size(), 3u) << "openpyxl could not make the workbooks";

  std::vector<Delivered> delivered;
  auto choices = CleanChoices::sendingToTheOtherSide(TC::acceptAll);
  for (const auto& name : words) {
    auto outcome = Export::clean(originals / name, out, choices, std::nullopt, false, false, reinspect);
    ASSERT_TRUE(outcome.url) << name << ": " << outcome.verification.checks.front().detail;
    // All three Word kinds must come out as plain documents: Macro.docm and Letter.dotx are
    // delivered with the extension .docx, just as Hidden.docx is.
    EXPECT_EQ(outcome.url->extension(), ".docx") << name;
    delivered.push_back({name, *outcome.url});
  }
  for (const auto& name : books) {
    auto outcome = Export::clean(originals / name, out, choices, std::nullopt, false, false, reinspect);
    ASSERT_TRUE(outcome.url) << name << ": " << outcome.verification.checks.front().detail;
    EXPECT_EQ(outcome.url->extension(), ".xlsx") << name;
    EXPECT_EQ(outcome.report.input.format, "xlsx");
    delivered.push_back({name, *outcome.url});
  }
  // Only the outputs are there, no pending files.
  for (const auto& name : folderNames(out)) EXPECT_FALSE(name.ends_with(".calverin-pending")) << name;

  // Each reader starts once for all outputs (a start costs far more than a file) and marks
  // where each file's part of its report begins, so every check still names its file.
  std::string files;
  for (const auto& d : delivered) files += " '" + d.output.string() + "'";
  // Cuts one file's part out of a combined report: from its own marker to the nearest later marker
  // of another delivered file, or to the end of the text. With file 0 at offset 0, file 2 at 80
  // and file 1 at 200, the section of file 0 is offsets 0 to 79, so the order of the report does
  // not matter. An empty result means the marker for that file was not found.
  const auto section = [&](const std::string& text, const std::string& marker, std::size_t i) {
    const auto at = text.find(marker + delivered[i].output.string());
    if (at == std::string::npos) return std::string();
    std::size_t next = std::string::npos;
    for (std::size_t j = 0; j < delivered.size(); ++j) {
      const auto other = j == i ? std::string::npos : text.find(marker + delivered[j].output.string());
      if (other != std::string::npos && other > at && other < next) next = other;
    }
    return text.substr(at, next == std::string::npos ? std::string::npos : next - at);
  };

  // Prints the "== " header that section() looks for, then the author for a document, or the
  // creator and sheet names for a workbook. A missing author is printed as an empty string instead
  // of None.
  const std::string readers =
      "import docx,openpyxl,sys\n"
      "for p in sys.argv[1:]:\n"
      "    print('== ' + p)\n"
      "    if p.endswith('.docx'):\n"
      "        print(docx.Document(p).core_properties.author or '')\n"
      "    else:\n"
      "        wb=openpyxl.load_workbook(p); print(wb.properties.creator or '', wb.sheetnames)\n";
  const auto readersPath = dir.path / "readers.py";
  ooxmltest::writeFile(readersPath, Bytes(readers.begin(), readers.end()));
  auto [readStatus, read] = run("/usr/bin/python3 '" + readersPath.string() + "'" + files + " 2>&1");
  EXPECT_EQ(readStatus, 0) << read;
  // Given several files, exiftool puts a "======== " line with the path before each one, which is
  // the marker used below.
  auto [exifStatus, exif] = run("exiftool -a -u -G1" + files + " 2>&1");
  EXPECT_EQ(exifStatus, 0) << exif;
  // mat2 is optional: without it shown stays empty and its checks are skipped, while the Python
  // readers and exiftool are required.
  const bool haveMat2 = run("command -v mat2").first == 0;
  std::string shown;
  if (haveMat2) {
    auto [matStatus, matOut] = run("mat2 --show" + files + " 2>&1");
    EXPECT_EQ(matStatus, 0) << matOut;
    shown = matOut;
  }

  for (std::size_t i = 0; i < delivered.size(); ++i) {
    const auto& d = delivered[i];
    SCOPED_TRACE(d.input);
    const bool word = d.output.extension() == ".docx";
    const std::string text = section(read, "== ", i);
    ASSERT_FALSE(text.empty()) << read;
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    if (!word) {
      // Searching from the first line break leaves out the header, so the sheet name is looked for
      // in what the reader printed and not in the file's path.
      EXPECT_EQ(text.substr(text.find('\n')).find("Hidden"), std::string::npos) << text;
    }

    const std::string tags = section(exif, "======== ", i);
    ASSERT_FALSE(tags.empty()) << exif;
    // The trailing spaces in "Creator " and "Template  " match a tag name followed by its padding,
    // so a longer word that starts the same way does not count.
    for (const char* gone : {"SECRET", "Creator ", "Last Modified By", "Company", "Carla", "Template  "})
      EXPECT_EQ(tags.find(gone), std::string::npos) << gone << "\n" << tags;

    if (haveMat2) {
      // mat2 words its header differently for a file with metadata and one without, so both
      // markers are tried; finding neither fails the test.
      const std::string meta = section(shown, "[+] Metadata for ", i).empty()
                                   ? section(shown, "No metadata found in ", i)
                                   : section(shown, "[+] Metadata for ", i);
      ASSERT_FALSE(meta.empty()) << shown;
      for (const char* gone : {"SECRET", "creator", "lastModifiedBy", "Company", "rsid", "Carla"})
        EXPECT_EQ(meta.find(gone), std::string::npos) << gone << "\n" << meta;
    }
  }

  // LibreOffice opens every output: one converter run for all of them.
  if (run("command -v soffice").first != 0) return;
  const auto pdf = dir.path / "pdf";
  // HOME points into the temporary folder so that LibreOffice keeps its profile there and neither
  // reads nor changes that of the user running the tests.
  auto [status, log] =
      run("cd '" + dir.path.string() + "' && HOME='" + dir.path.string() +
          "' soffice --headless --norestore --convert-to pdf --outdir '" + pdf.string() + "'" + files + " 2>&1");
  ASSERT_EQ(status, 0) << log;
  for (const auto& d : delivered) {
    auto p = pdf / (d.output.stem().string() + ".pdf");
    // Existence is tested first because fs::file_size throws for a missing file.
    EXPECT_TRUE(fs::exists(p) && fs::file_size(p) > 0) << p << "\n" << log;
  }
}

}  // namespace export_tool_checks_tests
