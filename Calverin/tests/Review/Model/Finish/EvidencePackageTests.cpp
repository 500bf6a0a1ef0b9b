// The evidence package and its writers, checked with the real tools: sha256sum -c over the
// checksums file, openssl cms -verify over the report's signatures, qpdf --check over every PDF,
// openpyxl against Python's csv for every table, and failures that leave nothing half-written.
#include <gtest/gtest.h>

#include <QString>

#include <calverin/kit/Audit/CertificateSignature.h>
#include <calverin/kit/Audit/OutputFolder.h>
#include <calverin/kit/Writers/BatesLedger.h>
#include <calverin/platform/Crypto.h>

#include "ExportTestSupport.h"
#include "Review/Model/Finish/EvidenceWording.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;

// Gives the digest in the form the report stores, a "sha256:" prefix and the hex digits. A
// checksums file holds the digits alone, so the test that compares the two cuts off the first
// seven characters.
std::string digestOf(const fs::path& file) {
  const std::string bytes = testing::readFile(file);
  return "sha256:" + platform::hexEncode(platform::crypto::sha256(
                         platform::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

// Builds a record that agrees with itself: as many regions checked before and after writing as
// were approved. The count has to be taken before the regions are moved into the record.
kit::UnitRecord unit(std::int64_t page, std::vector<kit::ApprovedRegionRecord> regions) {
  kit::UnitRecord u;
  u.unit.kind = kit::UnitKind::pdfPage;
  u.unit.pageIndex = page;
  u.detection.approvedCount = static_cast<std::int64_t>(regions.size());
  u.detection.approvedRegions = std::move(regions);
  u.verification.checkedRegionCount = u.detection.approvedCount;
  u.verificationAfterWrite.checkedRegionCount = u.detection.approvedCount;
  u.viewedByReviewer = true;
  return u;
}

kit::ApprovedRegionRecord region(std::string category, std::optional<std::string> code) {
  kit::ApprovedRegionRecord r;
  r.id = "R1";
  r.category = std::move(category);
  r.bounds = {0.1, 0.2, 0.3, 0.05};
  r.reasonCode = std::move(code);
  r.decidedBy = kit::DecisionOrigin::reviewer;
  return r;
}

// A source whose one document was written as a real (empty) PDF into "Calverin Exports".
struct Exported {
  // Declared first and therefore destroyed last, after the source whose paths lead into this
  // folder.
  testing::TempFolder temp;
  testing::FakeSource source;
  fs::path folder;
  fs::path output;

  // Without a report the source still has its folder and its written output, but nothing that
  // describes an export; the writers are expected to refuse that state.
  explicit Exported(bool withReport = true) {
    folder = temp.path / "Calverin Exports";
    fs::create_directories(folder);
    output = folder / "contract.pdf";
    // A real PDF is needed, because the tests run qpdf and sha256sum over it. The check is an
    // EXPECT since GoogleTest's ASSERT macros cannot be used in a constructor.
    EXPECT_EQ(run("qpdf --empty " + quoted(output)).status, 0);
    source.folder = folder;
    source.outputs = {output};
    // Every evidence file takes its name from this, as in "B-report.pdf" or "B.sha256".
    source.base = "B";
    if (!withReport) return;
    kit::DocumentRecord d;
    d.documentID = "DOC-1";
    // Must follow the writing of the file, as the digest is taken over the bytes on disk.
    d.outputSHA256 = digestOf(output);
    d.outputContainer.format = "pdf";
    // One page with a coded redaction and one with none, so the writers meet both kinds.
    d.units = {unit(0, {region("email_address", "5.1.2e")}), unit(1, {})};
    kit::RedactionReportV3 r;
    r.generatedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
    r.tool = {"Calverin", "1.0", "1", "engine 1"};
    r.review.mode = kit::ReviewRecord::Interactive{2, 2};
    r.documents = {d};
    // Signing comes last, after the report has been assembled; a field changed afterwards would no
    // longer match the signature.
    source.report = source.services.signReport(kit::RedactionReportV3::assembled(r));
  }
};

// A throwaway certificate identity made by openssl, as a person would import one.
kit::CertificateSignature::SigningIdentity makeIdentity(const fs::path& dir) {
  // Makes a key and a self-signed certificate, then packs both into one PKCS#12 file, whose
  // password must be the one given to fromPKCS12 below. The key is left unencrypted so that
  // openssl does not stop to ask for a passphrase. Callers pass a folder outside the export, or
  // these files would be counted with the evidence.
  const auto made = run("cd " + quoted(dir) +
                        " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout k.pem "
                        "-out c.pem -subj /CN=Tester "
                        "-days 2 && openssl pkcs12 -export -inkey k.pem -in c.pem -out id.p12 -passout pass:pw");
  EXPECT_EQ(made.status, 0) << made.output;
  const std::string p12 = testing::readFile(dir / "id.p12");
  return kit::CertificateSignature::SigningIdentity::fromPKCS12(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(p12.data()), p12.size()), "pw");
}

// Asks for every item but sets no signing identity. A test that wants the detached signatures adds
// one itself.
FinishPlan everything() {
  FinishPlan plan;
  for (auto item : allPackageItems()) plan.items.insert(item);
  plan.loadFileDialect = kit::LoadFile::Dialect::sec;
  return plan;
}

// Every CSV read by Python's csv module gives the same rows as openpyxl reads from its workbook.
void expectWorkbooksMatchTheirCSV(const fs::path& folder) {
  // Exits with 1 if a CSV has no workbook beside it or if the rows differ. Empty workbook cells
  // are read as empty text and short rows are filled up to the width of the header. A guarded cell
  // such as '=A1 in the CSV is compared as =A1, because the workbook stores the text without the
  // quote.
  const std::string script = R"(
import csv, glob, io, os, sys, openpyxl
bad = 0
for c in sorted(glob.glob(os.path.join(sys.argv[1], "*.csv"))):
    x = c[:-4] + ".xlsx"
    if not os.path.exists(x):
        print("no workbook for", c); bad = 1; continue
    sep = ";" if c.endswith("inventarislijst.csv") else ","
    text = open(c, encoding="utf-8-sig", newline="").read()
    rows = [r for r in csv.reader(io.StringIO(text), delimiter=sep)]
    ws = openpyxl.load_workbook(x).worksheets[0]
    sheet = [["" if v is None else str(v) for v in r] for r in ws.iter_rows(values_only=True)]
    sheet = [r + [""] * (len(rows[0]) - len(r)) for r in sheet]
    # A CSV cell guarded against formulas starts with a quote; the workbook holds the text itself.
    clean = [[v[1:] if v.startswith("'") and v[1:2] in "=+-@" else v for v in r] for r in rows]
    if sheet != clean:
        print("rows differ", c, rows[:3], sheet[:3]); bad = 1
sys.exit(bad)
)";
  // Written next to the export folder and not into it, so the script does not turn up among the
  // evidence files.
  testing::writeFile(folder.parent_path() / "compare.py", script);
  const auto result = run("/usr/bin/python3 " + quoted(folder.parent_path() / "compare.py") + " " + quoted(folder));
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST(EvidencePackage, EveryItemIsWrittenAndPassesTheRealChecks) {
  Exported e;
  FinishPlan plan = everything();
  // This is what brings the two .p7s files into the package; the plan alone does not ask for them.
  plan.signWith = makeIdentity(e.temp.path);
  const fs::path sidecar = e.folder / "contract.calverin-audit.json";
  // Stands for a file written along with the output. It is handed to writePackage in the list of
  // outputs, so it has to appear in the checksums as well.
  testing::writeFile(sidecar, "{}\n");

  // No value means success; otherwise the result carries the sentences for whatever could not be
  // written.
  const auto problem = writePackage(e.source, plan, {e.output, sidecar});
  EXPECT_FALSE(problem) << problem->toStdString();

  for (const char* name :
       {"B-cover-sheet.pdf", "B-report.json", "B-report.pdf", "B-report.json.p7s", "B-report.pdf.p7s", "B-schedule.pdf",
        "B-redaction-index.csv", "B-redaction-index.xlsx", "B-redaction-log.csv", "B-redaction-log.xlsx",
        "B-redaction-log.pdf", "B-privilege-log.csv", "B-privilege-log.xlsx", "B.dat", "B-inventarislijst.csv",
        "B-inventarislijst.xlsx", "B.sha256"}) {
    EXPECT_TRUE(fs::exists(e.folder / name)) << name;
  }
  // Run from inside the folder because the list names its files without a path. The strict option
  // makes a badly formed line fail the check too, where sha256sum would otherwise just warn.
  const auto sums = run("cd " + quoted(e.folder) + " && sha256sum -c --strict B.sha256");
  EXPECT_EQ(sums.status, 0) << sums.output;
  // The outputs and every evidence file are listed, the checksums file itself is not.
  const std::string listed = testing::readFile(e.folder / "B.sha256");
  // The two spaces before and the line break after each name are part of the line format. With
  // them a name cannot be found by accident inside a longer one.
  for (const char* name :
       {"  contract.pdf\n", "  contract.calverin-audit.json\n", "  B-report.json.p7s\n", "  B.dat\n"}) {
    EXPECT_NE(listed.find(name), std::string::npos) << name;
  }
  // A file cannot contain its own digest, since writing the digest in would change it.
  EXPECT_EQ(listed.find("B.sha256"), std::string::npos);

  for (const char* name : {"B-report.json", "B-report.pdf"}) {
    // The signature is detached, so the signed bytes are supplied separately. The binary option
    // keeps openssl from converting line ends, which would change those bytes, and the chain is
    // not checked because the certificate is self-signed: what is tested is the signature over the
    // file.
    const auto verified = run("cd " + quoted(e.folder) + " && openssl cms -verify -binary -inform DER -in '" +
                              std::string(name) + ".p7s' -content '" + name + "' -noverify -out /dev/null");
    EXPECT_EQ(verified.status, 0) << name << verified.output;
  }
  // Takes in the output as well as the evidence. Since qpdf ends with a status other than 0 for
  // warnings too, a file with mere warnings also fails.
  for (const auto& entry : fs::directory_iterator(e.folder)) {
    if (entry.path().extension() != ".pdf") continue;
    const auto checked = run("qpdf --check " + quoted(entry.path()));
    EXPECT_EQ(checked.status, 0) << entry.path() << checked.output;
  }
  expectWorkbooksMatchTheirCSV(e.folder);
  // The JSON copy is the compact, signed report: it still verifies as a report.
  const auto stored = testing::readFile(e.folder / "B-report.json");
  // The signature is checked against the bytes as read from disk, not against a report written out
  // anew, so any change made while the file was stored would show.
  EXPECT_TRUE(kit::RedactionReportV3::fromJSON(stored).hasValidSignature(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size())));
}

TEST(EvidencePackage, SeededNamesAreKeptAndNewFilesTakeTheNextNumber) {
  Exported e;
  // Each seeded name blocks one member of a group. Files that belong together have to move on
  // together: "B-report.json" is free, but as the PDF's name is taken both become "B-report 2",
  // and the index CSV likewise follows its workbook.
  const std::vector<std::pair<std::string, std::string>> seeded = {{"B-report.pdf", "seeded pdf"},
                                                                   {"B-report.json.p7s", "seeded sig"},
                                                                   {"B-cover-sheet.pdf", "seeded cover"},
                                                                   {"B-redaction-index.xlsx", "seeded workbook"},
                                                                   {"B.sha256", "seeded sums"}};
  for (const auto& [name, bytes] : seeded) testing::writeFile(e.folder / name, bytes);
  FinishPlan plan;
  plan.items = {PackageItem::report, PackageItem::coverSheet, PackageItem::redactionIndex};
  EXPECT_FALSE(writePackage(e.source, plan, {e.output}));
  // Nothing that was there before may be overwritten, not even the old checksums file, which is no
  // valid list at all.
  for (const auto& [name, bytes] : seeded) EXPECT_EQ(testing::readFile(e.folder / name), bytes) << name;
  for (const char* name : {"B-report 2.json", "B-report 2.pdf", "B-cover-sheet 2.pdf", "B-redaction-index 2.csv",
                           "B-redaction-index 2.xlsx", "B 2.sha256"}) {
    EXPECT_TRUE(fs::exists(e.folder / name)) << name;
  }
  const auto sums = run("cd " + quoted(e.folder) + " && sha256sum -c --strict 'B 2.sha256'");
  EXPECT_EQ(sums.status, 0) << sums.output;
}

TEST(EvidencePackage, ReportKeptFromTheRecipientIsNotListed) {
  Exported e;
  FinishPlan plan;
  plan.items = {PackageItem::report};
  // Sends the report to a subfolder of its own. The list the recipient gets must not mention it
  // either, so the check below looks for "report" anywhere in the text.
  plan.reportToRecipient = false;
  EXPECT_FALSE(writePackage(e.source, plan, {e.output}));
  EXPECT_TRUE(fs::exists(e.folder / "Not for the recipient" / "B-report.json"));
  EXPECT_TRUE(fs::exists(e.folder / "Not for the recipient" / "B-report.pdf"));
  EXPECT_EQ(testing::readFile(e.folder / "B.sha256").find("report"), std::string::npos);
}

TEST(EvidencePackage, NoItemsWritesOnlyTheChecksumsOfTheOutputs) {
  Exported e;
  EXPECT_FALSE(writePackage(e.source, FinishPlan{}, {e.output}));
  // The whole content is a single line: the digits without their prefix, two spaces and the bare
  // file name.
  EXPECT_EQ(testing::readFile(e.folder / "B.sha256"), digestOf(e.output).substr(7) + "  contract.pdf\n");
  std::size_t files = 0;
  for (auto it = fs::directory_iterator(e.folder); it != fs::directory_iterator(); ++it) ++files;
  // The output and its checksums file, and nothing besides.
  EXPECT_EQ(files, 2u);
}

TEST(EvidencePackage, ReadOnlyFolderGivesEachSentenceAndLeavesNoTableHalfWritten) {
  Exported e;
  fs::permissions(e.folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  // Root ignores permission bits; an immutable folder refuses new files to root as well.
  struct Immutable {
    // Takes the flag off again however the test ends, also after a skip or a failed assertion. It
    // is declared after the export, so it is destroyed first and the folder can be changed again
    // by the time the temporary folder goes.
    fs::path folder;
    ~Immutable() { run("chattr -i " + quoted(folder)); }
  } immutable{e.folder};
  // Finds out by trying whether the folder refuses new files. If the first touch succeeds, the
  // permission bits do not bind this user and the immutable flag is tried; if the second succeeds
  // as well, the test cannot be held here and is skipped. The first probe is removed so that it
  // does not upset the count of files.
  const auto probe = e.folder / "probe";
  if (run("touch " + quoted(probe)).status == 0) {
    fs::remove(probe);
    run("chattr +i " + quoted(e.folder));
    if (run("touch " + quoted(probe)).status == 0) GTEST_SKIP() << "no way to make a folder read-only here";
  }
  // One item that fails does not stop those after it: every one is tried, and their sentences come
  // back in one text.
  const auto problem = writePackage(e.source, everything(), {e.output});
  ASSERT_TRUE(problem);
  const std::string text = problem->toStdString();
  std::size_t last = 0;
  // In package order, each with its own prefix.
  for (const char* prefix :
       {"The cover sheet was not written: ", "The report was not written: ", "The schedule was not written: ",
        "The redaction index was not written: ", "The redaction log was not written: ",
        "The privilege log was not written: ", "The load file was not written: ", "The Woo inventory was not written: ",
        "The checksums file was not written: "}) {
    // The search starts where the previous sentence was found, so a sentence that is present but
    // out of order counts as missing.
    const auto at = text.find(prefix, last);
    EXPECT_NE(at, std::string::npos) << prefix << " in " << text;
    if (at != std::string::npos) last = at;
  }
  std::size_t files = 0;
  for (auto it = fs::directory_iterator(e.folder); it != fs::directory_iterator(); ++it) ++files;
  EXPECT_EQ(files, 1u);  // the output alone
}

TEST(EvidencePackage, TableWhoseWorkbookCannotBeWrittenLeavesNoCSV) {
  testing::TempFolder temp;
  // A folder with the workbook's name cannot be replaced by a file, so the second half of the
  // table is bound to fail.
  fs::create_directory(temp.path / "log.xlsx");  // something that is not ours stands in the way
  const kit::EvidenceSheet sheet("Log", {{"A", false, 10}}, {{"1"}});
  // The caller names the CSV alone, and the workbook goes beside it under the same stem. The two
  // are kept or dropped as a pair, so the failure must not leave a CSV without its workbook.
  EXPECT_ANY_THROW(writeTable("A\r\n1\r\n", {sheet}, temp.path / "log.csv"));
  EXPECT_FALSE(fs::exists(temp.path / "log.csv"));
  EXPECT_TRUE(fs::is_directory(temp.path / "log.xlsx"));
}

TEST(EvidenceWriters, BeforeAnExportEachWriterSaysSoAndWritesNothing) {
  Exported e(false);
  const fs::path to = e.folder / "x";
  // Every writer has already run by the time the list is complete, so the count of files after the
  // loop covers all of them: only the output may be there.
  const std::vector<std::pair<std::optional<QString>, const char*>> cases = {
      {writeReport(e.source, to), "Export first: the report describes an export."},
      {writeCoverSheet(e.source, to), "Export first: the cover sheet describes an export."},
      {writeSchedule(e.source, to), "Export first: the schedule describes an export."},
      {writeRedactionIndex(e.source, to), "Export first: the index describes an export."},
      {writeRedactionLog(e.source, to, false), "Export first: the log describes an export."},
      {writeRedactionLog(e.source, to, true), "Export first: the log describes an export."},
      {writePrivilegeLog(e.source, to, kit::ProductionExport::PrivilegeLogStyle::itemised, {}, false),
       "Export first: the log describes an export."},
      {writeWooInventory(e.source, to), "Export first: the inventory describes an export."},
      {writeLoadFile(e.source, to, kit::LoadFile::Dialect::sec).first,
       "Export first: the load file describes an export."},
  };
  for (const auto& [got, expected] : cases) EXPECT_EQ(got, QString::fromUtf8(expected));
  std::size_t files = 0;
  for (auto it = fs::directory_iterator(e.folder); it != fs::directory_iterator(); ++it) ++files;
  EXPECT_EQ(files, 1u);
  // Without a folder there is no place to write to, and the package gives one sentence of its own
  // instead of one for each item.
  e.source.folder.reset();
  EXPECT_EQ(writePackage(e.source, everything(), {}), QString("There is no export to add evidence to."));
}

TEST(EvidenceWriters, MovedOutputMakesTheLoadFileRefuseAndTheChecksumsFail) {
  Exported e;
  // The report and the source still name the old path, so from here on they point to a file that
  // is not there.
  fs::rename(e.output, e.temp.path / "moved.pdf");
  const auto [problem, textFiles] = writeLoadFile(e.source, e.folder / "B.dat", kit::LoadFile::Dialect::sec);
  EXPECT_EQ(problem, QString("A redacted document is no longer where it was written, so the load file would name a "
                             "missing file. Export again first."));
  EXPECT_TRUE(textFiles.empty());
  EXPECT_FALSE(fs::exists(e.folder / "B.dat"));
  // The path given does exist, but it lies above the export folder; the checksums are refused all
  // the same, and the reason comes back as a sentence.
  const auto package = writePackage(e.source, FinishPlan{}, {e.temp.path / "moved.pdf"});
  ASSERT_TRUE(package);
  EXPECT_TRUE(package->startsWith("The checksums file was not written: "));
}

TEST(EvidenceWriters, ClassicLoadFileWritesNoTextFolder) {
  Exported e;
  const auto [problem, textFiles] = writeLoadFile(e.source, e.folder / "B.dat", kit::LoadFile::Dialect::classic);
  EXPECT_FALSE(problem);
  EXPECT_TRUE(textFiles.empty());
  EXPECT_FALSE(fs::exists(e.folder / "TEXT"));
  EXPECT_TRUE(fs::exists(e.folder / "B.dat"));
}

TEST(EvidenceContext, LanguagePaperLabelsAndAssessmentsFollowPlanAndProfile) {
  Exported e;
  kit::ReasonCodeSet set;
  set.id = "s";
  // The code "A" is listed twice, and the first entry has to win: its labels are used and "Second"
  // never appears. "B" alone has an explanation, in English, which also serves for the other
  // languages.
  set.codes = {{"A", {{"en", "First"}, {"nl", "Eerste"}}, std::nullopt},
               {"A", {{"en", "Second"}}, std::nullopt},
               {"B", {{"en", "Bee"}}, std::map<std::string, std::string>{{"en", "Why B"}}}};
  e.source.reasonCodes = set;
  struct Case {
    std::optional<std::string> country;
    bool withPlan;
    kit::EvidenceLanguage language;
    kit::PaperSize paper;
    const char* labelA;
  };
  // Without a plan the country decides: NL gives Dutch and A4, CA English and letter, none English
  // and A4. With a plan its own language and paper win over the country, as in the last case.
  // There is no French label for "A", so the English one is used.
  const std::vector<Case> cases = {
      {std::nullopt, false, kit::EvidenceLanguage::en, kit::PaperSize::a4, "First"},
      {"NL", false, kit::EvidenceLanguage::nl, kit::PaperSize::a4, "Eerste"},
      {"CA", false, kit::EvidenceLanguage::en, kit::PaperSize::letter, "First"},
      {"GB", false, kit::EvidenceLanguage::en, kit::PaperSize::a4, "First"},  // not a preset: no country
      {"NL", true, kit::EvidenceLanguage::fr, kit::PaperSize::letter, "First"},
  };
  for (const auto& c : cases) {
    e.source.profile.country = c.country;
    FinishPlan plan;
    plan.language = kit::EvidenceLanguage::fr;
    plan.paper = kit::PaperSize::letter;
    // Assessments are keyed by a document's place in the report. Place 0 is DOC-1; the report has
    // no document at place 3, so that entry has to be dropped.
    plan.wooAssessments = {{0, kit::WooAssessment::deelsOpenbaar}, {3, kit::WooAssessment::openbaar}};
    const auto context = evidenceContext(e.source, c.withPlan ? &plan : nullptr);
    EXPECT_EQ(context.language, c.language) << c.country.value_or("none");
    EXPECT_EQ(context.paper, c.paper) << c.country.value_or("none");
    EXPECT_EQ(context.groundLabels.at("A"), c.labelA);
    // A code without an explanation gets no entry at all, not an empty text.
    EXPECT_EQ(context.groundExplanations.count("A"), 0u);
    EXPECT_EQ(context.groundExplanations.at("B"), "Why B");
    EXPECT_EQ(context.fileNames.at("DOC-1"), "contract.pdf");
    const std::map<std::string, kit::WooAssessment> woo =
        c.withPlan ? std::map<std::string, kit::WooAssessment>{{"DOC-1", kit::WooAssessment::deelsOpenbaar}}
                   : std::map<std::string, kit::WooAssessment>{};
    EXPECT_EQ(context.wooAssessments, woo);
  }
}

TEST(EvidenceWording, CatalogueTextsCountOnlyWhenUsable) {
  using Safety = kit::EvidenceText::Safety;
  // One entry that can be used with a number, one that merely repeats its key, one that is empty,
  // one for a guarantee, and one with two placeholders for a claim that has a single argument.
  std::map<std::string, std::string> dutch = {
      {"SAFETY::Evidence.allPagesPassed", "Gecontroleerde pagina's: %lld."},
      {"SAFETY::Evidence.pagesNotRun", "SAFETY::Evidence.pagesNotRun"},
      {"SAFETY::Evidence.linesUnread", ""},
      {"SAFETY::Guarantee.freshContainer", "Nieuw bestand."},
      {"SAFETY::Evidence.keyWritten", "Sleutel %@ en %@"},
  };
  // Offers a catalogue for Dutch alone. The lookup refers to the map above and does not copy it,
  // so the map has to outlive every text made from it.
  const CatalogueFor catalogues = [&](std::string_view code) -> std::optional<EvidenceCatalogue> {
    if (code != "nl") return std::nullopt;
    return EvidenceCatalogue{[&](std::string_view key) -> std::optional<std::string> {
                               auto it = dutch.find(std::string(key));
                               return it == dutch.end() ? std::nullopt : std::optional(it->second);
                             },
                             false};
  };
  const auto nl = localizedEvidenceText(kit::EvidenceLanguage::nl, catalogues);
  EXPECT_EQ(nl.language, kit::EvidenceLanguage::nl);
  auto fresh = kit::GuaranteeRecord::freshContainer();
  auto almost = fresh;
  // A guarantee is translated only when its recorded wording is exactly the known one. With the
  // last character gone, the recorded text itself must be shown, not a translation of a slightly
  // different promise.
  almost.claim.pop_back();
  const std::vector<std::pair<Safety, std::string>> cases = {
      {Safety::allPagesPassed(3), "Gecontroleerde pagina's: 3."},
      {Safety::pagesFailed(2), Safety::pagesFailed(2).english()},  // no entry
      {Safety::pagesNotRun(1), Safety::pagesNotRun(1).english()},  // still its key
      {Safety::linesUnread(4), Safety::linesUnread(4).english()},  // empty
      {Safety::guaranteeOf(fresh), "Nieuw bestand."},
      {Safety::guaranteeOf(almost), almost.claim},  // one character off
      {Safety::statementOf(kit::EvidenceText::Statement::keyWritten, {"x"}),
       Safety::statementOf(kit::EvidenceText::Statement::keyWritten, {"x"}).english()},  // arguments do not fit
  };
  // The fallback works claim by claim: the Dutch text stays Dutch, and only the claims without a
  // usable entry are given in English.
  for (const auto& [claim, expected] : cases) EXPECT_EQ(nl.safety(claim), expected);
  // French has no catalogue here: English throughout.
  const auto fr = localizedEvidenceText(kit::EvidenceLanguage::fr, catalogues);
  // The language itself is reported as English too, so a document made with this text does not
  // call itself French.
  EXPECT_EQ(fr.language, kit::EvidenceLanguage::en);
  EXPECT_EQ(fr.safety(Safety::allPagesPassed(3)), Safety::allPagesPassed(3).english());
}

TEST(EvidenceWording, BatesUseIsRecordedOrWordedAsAProblem) {
  testing::TempFolder temp;
  auto secrets = std::make_shared<platform::InMemorySecretStore>();
  const kit::SealedStore::Environment env{secrets, temp.path / "support"};
  kit::ProductionStamp stamp;
  // The spaces and capitals are there on purpose: the ledger files the use under "abc", so
  // different ways of typing a prefix share one entry.
  stamp.prefix = " ABC ";
  stamp.start = 10;
  const auto now = std::chrono::system_clock::now();
  // No pages, or no stamp at all, is not a problem but leaves nothing to record, as the empty
  // ledger below shows.
  EXPECT_FALSE(recordBatesUse(stamp, 0, env, now));
  EXPECT_FALSE(recordBatesUse(std::nullopt, 5, env, now));
  EXPECT_TRUE(kit::BatesLedger::load(env).uses.empty());
  EXPECT_FALSE(recordBatesUse(stamp, 5, env, now));
  const auto uses = kit::BatesLedger::load(env).uses.at("abc");
  ASSERT_EQ(uses.size(), 1u);
  EXPECT_EQ(uses[0].first, 10);
  // Both ends are included: five numbers from 10 run to 10 + 5 - 1 = 14.
  EXPECT_EQ(uses[0].last, 14);
  // A ledger that cannot be saved gives the sentence, and the export stands.
  testing::writeFile(temp.path / "blocked", "a file where the store's folder would be");
  // The store would need a folder where a plain file now stands, so saving fails. The failure
  // comes back as a sentence and is not thrown.
  const auto problem = recordBatesUse(stamp, 5, kit::SealedStore::Environment{secrets, temp.path / "blocked"}, now);
  ASSERT_TRUE(problem);
  EXPECT_TRUE(problem->startsWith("The Bates numbers used were not recorded: ")) << problem->toStdString();
}

}  // namespace
}  // namespace calverin::app
