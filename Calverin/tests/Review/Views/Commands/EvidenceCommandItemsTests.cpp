// File ▸ Export Evidence: the eight items over an evidence source, the one question before files
// already there are replaced (checked with sha256sum, qpdf and jq), and the load file kept to the
// evidence folder its paths are relative to.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>

#include "../../Model/Finish/ExportTestSupport.h"
#include "Review/Views/Commands/EvidenceCommandItems.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using Item = EvidenceCommandItems::Item;
using testing::quoted;
using testing::run;

// A source whose one document was written into "Calverin Exports", with a signed report.
struct Exported {
  // Declared first so that it is destroyed last: members go in reverse order, so the folder on
  // disk outlives the source and the items that use it.
  testing::TempFolder temp;
  testing::FakeSource source;
  fs::path folder;
  std::optional<fs::path> answer;  // what the save panel answers; none: cancelled
  std::vector<std::vector<std::string>> asked;
  bool replace = false;
  // Comes after everything it refers to: it is built with source, and its two callbacks capture
  // this. They read answer and replace at each call, so a test can change them between runs. An
  // Exported must not be copied or moved, or the callbacks would still point at the old object.
  EvidenceCommandItems items{source,
                             {},
                             [this](const EvidenceMenu::SaveRequest&) { return answer; },
                             [this](const fs::path&, const std::vector<std::string>& names) {
                               asked.push_back(names);
                               return replace;
                             }};

  Exported() {
    folder = temp.path / "Calverin Exports";
    fs::create_directories(folder);
    const fs::path output = folder / "contract.pdf";
    // Gives the source a real PDF as its output. EXPECT rather than ASSERT, because ASSERT returns
    // from the function and cannot be used in a constructor.
    EXPECT_EQ(run("qpdf --empty " + quoted(output)).status, 0);
    source.folder = folder;
    source.outputs = {output};
    source.base = "contract";
    kit::UnitRecord u;
    u.unit.kind = kit::UnitKind::pdfPage;
    u.unit.pageIndex = 0;
    u.viewedByReviewer = true;
    kit::DocumentRecord d;
    d.documentID = "DOC-1";
    d.outputContainer.format = "pdf";
    d.units = {u};
    kit::RedactionReportV3 r;
    // A fixed time, so the report does not depend on the clock.
    r.generatedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
    r.tool = {"Calverin", "1.0", "1", "engine 1"};
    r.review.mode = kit::ReviewRecord::Interactive{1, 1};
    r.documents = {d};
    source.report = source.services.signReport(kit::RedactionReportV3::assembled(r));
  }
  // Every file under the folder with its digest, hidden ones included.
  std::string digest() const {
    // Starts at temp.path, one level above the evidence folder, so a file written beside that
    // folder shows too. Sorting makes two digests comparable as text, and folders are listed by
    // name alone.
    return run("cd " + quoted(temp.path) +
               " && find . -mindepth 1 | sort | while read -r f; do "
               "if [ -f \"$f\" ]; then sha256sum \"$f\"; else echo \"$f\"; fi; done")
        .output;
  }
  void seed(const std::string& name, const std::string& bytes = "an older file\n") const {
    // The stream is a temporary, so the file is closed when the statement ends. The default text
    // is neither a PDF nor a workbook, so a later format check passes only if the file was really
    // replaced.
    std::ofstream(folder / name) << bytes;
  }
};

TEST(EvidenceCommandItems, EightItemsEnabledOnlyAfterAnExport) {
  Exported e;
  // A copy, put back below to switch the items on again.
  const auto report = e.source.report;
  e.source.report.reset();
  auto entries = e.items.entries();
  EXPECT_EQ(outline(entries),
            (QStringList{"Cover Sheet (PDF)…", "Signed Report (JSON and PDF)…", "Schedule for the Requester (PDF)…",
                         "Redaction Index (CSV and Excel)…", "Redaction Log (CSV and Excel)…", "Redaction Log (PDF)…",
                         "-", "Privilege Log (CSV and Excel)…", "Load File (DAT)…"}));
  for (const auto& entry : entries) {
    // Separators are left out of the check: only an enabled item is a failure here.
    EXPECT_FALSE(entry.enabled && entry.kind == MenuEntry::Kind::item) << entry.title.toStdString();
    EXPECT_TRUE(entry.keys.isEmpty());
  }
  e.source.report = report;
  entries = e.items.entries();
  for (const auto& entry : entries) {
    if (entry.kind == MenuEntry::Kind::item) {
      EXPECT_TRUE(entry.enabled) << entry.title.toStdString();
    }
  }
  EXPECT_EQ(entries[1].identifier, QStringLiteral("evidence.report"));
}

TEST(EvidenceCommandItems, TheFilesAnItemWritesForAChosenPlace) {
  const fs::path f = "/x/Calverin Exports";
  struct Case {
    Item item;
    fs::path chosen;
    // The report drops one extension and writes both of its own: "Minutes.final.txt" gives
    // "Minutes.final.json" and "Minutes.final.pdf". The CSV items keep the chosen name as it is
    // and put a workbook beside it, so "log" gives "log" and "log.xlsx"; a chosen "p.xlsx" is
    // already the workbook and is listed once.
    std::vector<fs::path> written;
  } cases[] = {
      {Item::report, f / "report.pdf", {f / "report.json", f / "report.pdf"}},
      {Item::report, f / "Disclosure", {f / "Disclosure.json", f / "Disclosure.pdf"}},
      {Item::report, f / "Minutes.final.txt", {f / "Minutes.final.json", f / "Minutes.final.pdf"}},
      {Item::redactionIndex, f / "index.csv", {f / "index.csv", f / "index.xlsx"}},
      {Item::redactionLogCSV, f / "log", {f / "log", f / "log.xlsx"}},
      {Item::privilegeLog, f / "p.xlsx", {f / "p.xlsx"}},
      {Item::coverSheet, f / "c.pdf", {f / "c.pdf"}},
      {Item::loadFile, f / "l.dat", {f / "l.dat"}},
  };
  for (const auto& c : cases) EXPECT_EQ(EvidenceMenu::targets(c.item, c.chosen), c.written) << c.chosen;
}

TEST(EvidenceCommandItems, AnOlderReportAsksOnceAndACancelChangesNothing) {
  Exported e;
  // Only one of the report's two files is in the way, so the question must name the PDF and not
  // report.json.
  e.seed("report.pdf");
  const std::string before = e.digest();
  e.answer = e.folder / "report.pdf";
  e.items.run(Item::report);
  ASSERT_EQ(e.asked.size(), 1u);
  EXPECT_EQ(e.asked[0], (std::vector<std::string>{"report.pdf"}));
  // Declining holds back the whole pair: report.json was free, yet it is not written either.
  EXPECT_EQ(e.digest(), before);
  EXPECT_FALSE(e.source.problem);

  // Replacing: both files are the new ones and nothing pending is left behind.
  e.replace = true;
  e.items.run(Item::report);
  EXPECT_EQ(e.asked.size(), 2u);
  // The message is evaluated only when the check fails, which is when problem holds a value.
  EXPECT_FALSE(e.source.problem) << e.source.problem->toStdString();
  EXPECT_EQ(run("qpdf --check " + quoted(e.folder / "report.pdf")).status, 0);
  // With -e, jq exits with an error on null or false, so a report without documents fails here.
  EXPECT_EQ(run("jq -e .documents " + quoted(e.folder / "report.json") + " >/dev/null").status, 0);
  // The -A option lists hidden files too, so a leftover temporary file would break this exact
  // list.
  EXPECT_EQ(run("ls -A " + quoted(e.folder)).output, "contract.pdf\nreport.json\nreport.pdf\n");

  // Both there now: the one question names both.
  e.replace = false;
  e.items.run(Item::report);
  ASSERT_EQ(e.asked.size(), 3u);
  EXPECT_EQ(e.asked[2], (std::vector<std::string>{"report.json", "report.pdf"}));
}

TEST(EvidenceCommandItems, AWorkbookInTheWayIsNamedAndAFailedWriteKeepsTheOldFiles) {
  Exported e;
  // The chosen log.csv is free; only the workbook written along with it is in the way.
  e.seed("log.xlsx");
  e.answer = e.folder / "log.csv";
  e.items.run(Item::redactionLogCSV);
  ASSERT_EQ(e.asked.size(), 1u);
  EXPECT_EQ(e.asked[0], (std::vector<std::string>{"log.xlsx"}));
  EXPECT_FALSE(fs::exists(e.folder / "log.csv"));

  // Confirmed, but the writer fails: the old workbook stays as it was and the problem is shown.
  e.replace = true;
  const std::string before = e.digest();
  const auto report = e.source.report;
  // Without a report the log cannot be written. The item is run directly, so its disabled menu
  // entry does not stop it.
  e.source.report.reset();
  e.items.run(Item::redactionLogCSV);
  ASSERT_TRUE(e.source.problem);
  EXPECT_EQ(*e.source.problem, QStringLiteral("Export first: the log describes an export."));
  EXPECT_EQ(e.digest(), before);

  // A successful write clears the problem; CSV and workbook are the new ones.
  e.source.report = report;
  e.items.run(Item::redactionLogCSV);
  EXPECT_FALSE(e.source.problem) << e.source.problem->toStdString();
  // testzip returns None when each member reads back intact, which makes the exit status 0. The
  // seeded text is no zip archive, so opening it would raise an error and exit with 1.
  EXPECT_EQ(run("python3 -c \"import zipfile,sys; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)\" " +
                quoted(e.folder / "log.xlsx"))
                .status,
            0);
}

TEST(EvidenceCommandItems, AFolderInTheWayIsNeverReplaced) {
  Exported e;
  fs::create_directories(e.folder / "cover.pdf");
  // A question would be answered with yes, so the refusal cannot come from the answer.
  e.replace = true;
  e.answer = e.folder / "cover.pdf";
  e.items.run(Item::coverSheet);
  EXPECT_TRUE(e.asked.empty());
  ASSERT_TRUE(e.source.problem);
  EXPECT_TRUE(e.source.problem->contains(QStringLiteral("is a folder")));
  EXPECT_TRUE(fs::is_directory(e.folder / "cover.pdf"));
}

TEST(EvidenceCommandItems, ALoadFileOutsideTheEvidenceFolderIsRefused) {
  Exported e;
  const std::string before = e.digest();
  // One level above the evidence folder, still inside the tree that digest covers.
  e.answer = e.temp.path / "contract.dat";
  e.items.run(Item::loadFile);
  ASSERT_TRUE(e.source.problem);
  EXPECT_TRUE(
      e.source.problem->startsWith(QStringLiteral("The load file was not written: its paths are relative to "
                                                  "“Calverin Exports”")));
  EXPECT_EQ(e.digest(), before);

  // The same folder by another spelling is the evidence folder.
  e.answer = e.folder / ".." / "Calverin Exports" / "contract.dat";
  // The chosen path climbs out with ".." and back in, so comparing the folders as plain text would
  // refuse it. The run must also clear the problem left by the refusal above.
  e.items.run(Item::loadFile);
  EXPECT_FALSE(e.source.problem) << e.source.problem->toStdString();
  EXPECT_TRUE(fs::is_regular_file(e.folder / "contract.dat"));
}

}  // namespace
}  // namespace calverin::app
