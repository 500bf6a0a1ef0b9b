// End to end over real files: inspect, clean, verify, move into place, then
// independent readers open what was delivered and find none of the metadata
// that cleaning removes.
#include "ExportTestSupport.h"

#include "duzadezi/Detect/Inspector.h"

using namespace duzadezi;
using namespace exporttest;
using ooxmltest::run;

namespace {

using TC = CleanChoices::TrackedChanges;

// A verifier for these tests: the output must reopen, and a new inspection
// must find nothing of high risk.
Verification reinspect(const fs::path& output, const Bytes&, const CleanChoices&) {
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
    std::string script =
        "import openpyxl,sys\n"
        "from openpyxl.comments import Comment\n"
        "wb=openpyxl.Workbook()\n"
        "ws=wb.active; ws.title='Summary'; ws['A1']='Visible total'; ws['B1']=42\n"
        "ws['A1'].comment=Comment('COMMENT-SECRET','Carla Commenter')\n"
        "h=wb.create_sheet('Hidden'); h['A1']='HIDDEN-SHEET-SECRET'; h.sheet_state='hidden'\n"
        "wb.properties.creator='CORE-AUTHOR-SECRET'; wb.properties.lastModifiedBy='LAST-EDITOR-SECRET'\n"
        "wb.properties.title='TITLE-SECRET'\n"
        "wb.template=" + std::string(asTemplate ? "True" : "False") + "\n"
        "wb.save(sys.argv[1])\n";
    const auto scriptPath = path.parent_path() / "make.py";
    ooxmltest::writeFile(scriptPath, Bytes(script.begin(), script.end()));
    auto [status, out] = run("/usr/bin/python3 " + scriptPath.string() + " " + path.string() + " 2>&1");
    if (status != 0) return false;
    if (macro) {
        auto bytes = withMainType(ooxmltest::readFile(path),
                                  "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                                  "application/vnd.ms-excel.sheet.macroEnabled.main+xml");
        ooxmltest::writeFile(path, bytes);
    }
    return true;
}

struct Delivered {
    std::string input;
    fs::path output;
};

} // namespace

TEST(ExportToolChecks, EveryKindIsDeliveredAndReadersAgree) {
    TempDir dir;
    const auto originals = dir.path / "originals";
    fs::create_directories(originals);
    const auto out = Export::defaultFolder(originals / "x");

    const Bytes hidden = ooxmltest::readFile(wordFixture("hidden-content.docx"));
    ooxmltest::writeFile(originals / "Hidden.docx", hidden);
    ooxmltest::writeFile(originals / "Macro.docm", ooxmltest::readFile(wordFixture("macro.docm")));
    ooxmltest::writeFile(originals / "Letter.dotx", withMainType(hidden, "wordprocessingml.document.main+xml",
                                                                 "wordprocessingml.template.main+xml"));
    std::vector<std::string> words = {"Hidden.docx", "Macro.docm", "Letter.dotx"};
    std::vector<std::string> books;
    if (makeWorkbook(originals / "Book.xlsx", false, false)) books.push_back("Book.xlsx");
    if (makeWorkbook(originals / "Macro.xlsm", true, false)) books.push_back("Macro.xlsm");
    if (makeWorkbook(originals / "Plan.xltx", false, true)) books.push_back("Plan.xltx");
    ASSERT_EQ(books.size(), 3u) << "openpyxl could not make the workbooks";

    std::vector<Delivered> delivered;
    auto choices = CleanChoices::sendingToTheOtherSide(TC::acceptAll);
    for (const auto& name : words) {
        auto outcome = Export::clean(originals / name, out, choices, std::nullopt, false, false, reinspect);
        ASSERT_TRUE(outcome.url) << name << ": " << outcome.verification.checks.front().detail;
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

    const bool haveMat2 = run("command -v mat2").first == 0;
    for (const auto& d : delivered) {
        SCOPED_TRACE(d.input);
        const bool word = d.output.extension() == ".docx";
        const std::string open =
            word ? "import docx,sys; d=docx.Document(sys.argv[1]); print(d.core_properties.author or '')"
                 : "import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
                   "print(wb.properties.creator or '', wb.sheetnames)";
        auto [status, text] = run("/usr/bin/python3 -c \"" + open + "\" '" + d.output.string() + "' 2>&1");
        EXPECT_EQ(status, 0) << text;
        EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        if (!word) {
            EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
        }

        auto [exifStatus, exif] = run("exiftool -a -u -G1 '" + d.output.string() + "' 2>&1");
        EXPECT_EQ(exifStatus, 0) << exif;
        for (const char* gone : {"SECRET", "Creator ", "Last Modified By", "Company", "Carla", "Template  "})
            EXPECT_EQ(exif.find(gone), std::string::npos) << gone << "\n" << exif;

        if (haveMat2) {
            auto [matStatus, shown] = run("mat2 --show '" + d.output.string() + "' 2>&1");
            EXPECT_EQ(matStatus, 0) << shown;
            for (const char* gone : {"SECRET", "creator", "lastModifiedBy", "Company", "rsid", "Carla"})
                EXPECT_EQ(shown.find(gone), std::string::npos) << gone << "\n" << shown;
        }
    }

    // LibreOffice opens every output: one converter run for all of them.
    if (run("command -v soffice").first != 0) return;
    std::string files;
    for (const auto& d : delivered) files += " '" + d.output.string() + "'";
    const auto pdf = dir.path / "pdf";
    auto [status, log] = run("cd '" + dir.path.string() + "' && HOME='" + dir.path.string() +
                             "' soffice --headless --norestore --convert-to pdf --outdir '" + pdf.string() + "'" +
                             files + " 2>&1");
    ASSERT_EQ(status, 0) << log;
    for (const auto& d : delivered) {
        auto p = pdf / (d.output.stem().string() + ".pdf");
        EXPECT_TRUE(fs::exists(p) && fs::file_size(p) > 0) << p << "\n" << log;
    }
}
