// The finish sheet and the Evidence menu as widgets: the sheet's frame and sections, the undecided
// choice and Export button following the model, passphrases gone when the sheet closes; the menu's
// save panels and writers checked with qpdf and sha256sum; a real export through the review window
// checked with pdfinfo and pdftotext; and the accessible tree read by pyatspi under Xvfb.
#include <gtest/gtest.h>

#include <fstream>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <calverin/kit/Intake/DocumentAnalyser.h>
#include <calverin/platform/SecretStore.h>

#include "../../Model/Finish/ExportTestSupport.h"
#include "../TextLayerReview.h"
#include "Review/Model/Finish/EvidenceWording.h"
#include "Review/Views/Finish/EvidenceMenu.h"
#include "Review/Views/Finish/FinishSheet.h"
#include "Review/Views/LiveReview.h"
#include "Review/Views/ReviewWindow.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using testing::quoted;
using testing::run;

// Fixed answers for the sheet: no identities, an empty ledger, no projects, English and GB.
// Nothing is stored, so no test can leave a value behind that changes the next one.
class QuietEnvironment : public FinishEnvironment {
public:
  Identities identities() const override { return {}; }
  kit::BatesLedger loadLedger() const override { return {}; }
  std::vector<std::string> mappingProjects() const override { return {}; }
  double customLimitMB() const override { return 10; }
  // The value is dropped, so customLimitMB() still answers 10 after a set.
  void setCustomLimitMB(double) override {}
  std::string preferredLanguage() const override { return "en"; }
  std::string localeRegion() const override { return "GB"; }
};

// Puts the sheet in a state where several rules are unmet at once: two undecided findings, one SSN
// left visible, a stamp without a prefix and pseudonymising without a passphrase. Tests that want
// fewer obstacles remove them from the returned copy.
FinishContext demandingContext(const fs::path& inputFolder) {
  FinishContext c;
  c.title = QStringLiteral("letter.pdf");
  c.outputNames = {"letter.pdf"};
  c.pageCount = 2;
  // The input itself lies in a "Calverin Exports" folder. Choosing inputFolder for the output
  // therefore makes the exports folder the one that holds letter.pdf, which is the clash the
  // folder rule has to catch.
  c.inputs = {inputFolder / "Calverin Exports" / "letter.pdf"};
  // The optional needs a value before its prefix can be set. The empty prefix keeps the stamp's
  // rule unmet until a test types one.
  c.stamp = kit::ProductionStamp{};
  c.stamp->prefix = "";
  c.pseudonymise = true;
  c.consequences.undecided = 2;
  c.consequences.redacted = 3;
  c.consequences.highSeverityVisible = {{detect::PIICategory::ssn, QStringLiteral("SSN"), 1}};
  return c;
}

// Finds a child by object name and type together, and answers null when no child matches both.
// Several callers dereference the result at once, so an object name changed in the sheet has to
// change here too.
template <typename T>
T* named(QWidget& root, const QString& name) {
  return root.findChild<T*>(name);
}

// Matches the exact visible text and returns the first hit, or null. Searching for QAbstractButton
// covers push buttons, radio buttons and check boxes alike.
QAbstractButton* buttonTitled(QWidget& root, const QString& text) {
  for (auto* b : root.findChildren<QAbstractButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// Meets the export rules one after another on a single sheet, so the order of the steps matters:
// each check that Export is still off relies on what the steps before it have already settled.
TEST(FinishSheetView, FrameSectionsAndTheExportButtonFollowTheModel) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  bool cancelled = false;
  std::optional<FinishDraft> kept;
  std::optional<FinishPlan> exported;
  FinishSheet::Callbacks callbacks;
  // The callbacks write to these locals by reference. The host is declared after them, so it and
  // the sheet it owns are destroyed first, while the references still hold.
  callbacks.onCancel = [&] { cancelled = true; };
  callbacks.onExport = [&](FinishPlan plan) { exported = std::move(plan); };
  callbacks.keepDraft = [&](FinishDraft draft) { kept = std::move(draft); };
  // Stands in for the folder panel and answers at once, so no dialog opens during the test.
  callbacks.chooseFolder = [&](const FinishContext&) { return std::optional<fs::path>(root / "Out"); };
  QWidget host;
  auto* sheet = new FinishSheet(demandingContext(root / "In"), std::make_shared<QuietEnvironment>(), callbacks, &host);
  sheet->show();
  EXPECT_EQ(sheet->width(), 620);
  EXPECT_EQ(sheet->minimumHeight(), 480);
  EXPECT_EQ(sheet->maximumHeight(), 760);
  // Grabbing draws the sheet, so the size is checked as rendered and not just as declared. The
  // image is measured in device pixels, so 620 holds at a scale factor of 1.
  const QImage shot = sheet->grab().toImage();
  EXPECT_EQ(shot.width(), 620);
  EXPECT_GE(shot.height(), 480);
  EXPECT_LE(shot.height(), 760);
  // A picture to look at when asked for.
  if (const QString folder = qEnvironmentVariable("CALVERIN_SCREENSHOT_DIR"); !folder.isEmpty()) {
    shot.save(QDir(folder).filePath(QStringLiteral("finish-sheet.png")));
  }

  QStringList titles;
  for (auto* box : sheet->findChildren<QGroupBox*>()) {
    // isVisibleTo() leaves out sections the sheet has hidden, whether or not the window itself is
    // on screen. The list is compared in order, so moving a section fails the test as surely as
    // renaming it.
    if (!box->title().isEmpty() && box->isVisibleTo(sheet)) titles << box->title();
  }
  EXPECT_EQ(titles, (QStringList{"This export", "Output", "Pages", "Production stamp",
                                 "Goes to the recipient, in Calverin Exports", "Sign-off, in the report",
                                 "Not sent: saved next to Calverin Exports"}));
  for (auto* radio : sheet->findChildren<QRadioButton*>())
    EXPECT_FALSE(radio->isChecked()) << radio->text().toStdString();

  auto* exportButton = named<QPushButton>(*sheet, "exportButton");
  ASSERT_TRUE(exportButton);
  // The title is built from highSeverityVisible: the entry with label "SSN" and count 1 gives "1
  // SSN".
  EXPECT_EQ(exportButton->text(), QStringLiteral("Export, Leaving 1 SSN Visible…"));
  EXPECT_FALSE(exportButton->isEnabled());
  // Each rule in turn; the button comes on only when all five hold.
  named<QLineEdit>(*sheet, "passphrase")->setText(QStringLiteral("short"));
  buttonTitled(*sheet, QStringLiteral("Redact them"))->click();
  QApplication::processEvents();
  EXPECT_TRUE(sheet->model().plan().undecided);
  // The button is looked up again instead of kept from before the click, because answering can
  // make the choice's rows anew and leave an old pointer dangling.
  EXPECT_TRUE(buttonTitled(*sheet, QStringLiteral("Redact them"))->isChecked());
  named<QCheckBox>(*sheet, "meansToLeaveVisible")->click();
  EXPECT_FALSE(exportButton->isEnabled());
  // The prefix field is recognised by its placeholder, so a change to that sample text has to be
  // made here as well.
  for (auto* edit : sheet->findChildren<QLineEdit*>()) {
    if (edit->placeholderText() == QStringLiteral("SMITH-")) edit->setText(QStringLiteral("ACME-"));
  }
  // With the choice answered, the box ticked and the prefix typed, the passphrase is the one rule
  // left: "short" has five characters and the repeat field is still empty.
  EXPECT_FALSE(exportButton->isEnabled());
  named<QLineEdit>(*sheet, "passphrase")->setText(QStringLiteral("twelve chars"));
  named<QLineEdit>(*sheet, "repeatPassphrase")->setText(QStringLiteral("twelve chars"));
  EXPECT_TRUE(exportButton->isEnabled());
  // A folder whose exports folder is the input's folder stops it, in the caption.
  sheet->model().setFolder(root / "In");
  // root/In gives root/In/Calverin Exports, the folder demandingContext() placed the input in.
  EXPECT_FALSE(exportButton->isEnabled());
  EXPECT_TRUE(named<QLabel>(*sheet, "folderCaption")->text().startsWith(QStringLiteral("The output folder can't be")));
  // Clearing the folder turns Export on again: a missing folder is no obstacle, since the click
  // asks for one, while a clashing folder is.
  sheet->model().setFolder(std::nullopt);
  ASSERT_TRUE(exportButton->isEnabled());

  // Export with no folder asks for one first, then hands the plan over and closes.
  exportButton->click();
  // Read straight after the click, so the folder question, the hand-over of the plan and the
  // closing must all happen within it. The sheet must also outlive its closing, as its fields are
  // read below.
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->folder, root / "Out");
  EXPECT_EQ(exported->stamp->prefix, "ACME-");
  // Closing after an export must not be reported as a cancel, though the draft is kept on this way
  // out too.
  EXPECT_FALSE(cancelled);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->plan.passphrase.empty());
  // The draft drops the answer about undecided findings along with the passphrase, so a reopened
  // sheet asks for both again, while the prefix comes back.
  EXPECT_FALSE(kept->plan.undecided);
  EXPECT_EQ(kept->prefix, "ACME-");
  EXPECT_TRUE(named<QLineEdit>(*sheet, "passphrase")->text().isEmpty());
  EXPECT_TRUE(named<QLineEdit>(*sheet, "repeatPassphrase")->text().isEmpty());
}

TEST(FinishSheetView, EscapeCancelsAndTheDraftComesBack) {
  QTemporaryDir dir;
  bool cancelled = false;
  std::optional<FinishDraft> kept;
  FinishSheet::Callbacks callbacks;
  callbacks.onCancel = [&] { cancelled = true; };
  callbacks.keepDraft = [&](FinishDraft draft) { kept = std::move(draft); };
  QWidget host;
  auto context = demandingContext(dir.path().toStdString());
  {
    // This sheet lives on the stack although it has a parent. It is declared after the host and so
    // destroyed first, which removes it from the host's children before the host would delete it.
    FinishSheet sheet(context, std::make_shared<QuietEnvironment>(), callbacks, &host);
    sheet.show();
    named<QLineEdit>(sheet, "passphrase")->setText(QStringLiteral("a secret typed"));
    for (auto* edit : sheet.findChildren<QLineEdit*>()) {
      if (edit->placeholderText() == QStringLiteral("Name, optional")) {
        edit->setText(QStringLiteral("Ann"));
        // Stops at the first field with this placeholder. That one has to be the reviewer's name,
        // because the check below reads plan.reviewer.
        break;
      }
    }
    // Sent directly to the sheet, so the test doesn't depend on the window having keyboard focus.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&sheet, &escape);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(named<QLineEdit>(sheet, "passphrase")->text().isEmpty());
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->plan.reviewer, "Ann");
  // The draft goes back in through the callbacks, and the second sheet must read it while it is
  // being built: nothing else hands it over.
  callbacks.draft = kept;
  FinishSheet again(context, std::make_shared<QuietEnvironment>(), callbacks, &host);
  EXPECT_EQ(again.model().plan().reviewer, "Ann");
  EXPECT_TRUE(named<QLineEdit>(again, "passphrase")->text().isEmpty());
  bool found = false;
  // The model is checked above; this looks at the fields, because a restored value could sit in
  // the model without being shown in the form.
  for (auto* edit : again.findChildren<QLineEdit*>()) found = found || edit->text() == QStringLiteral("Ann");
  EXPECT_TRUE(found);
}

// With findings nobody decided, Export stays off until they are answered: the keys start on that
// question, Tab goes through it before the rest of the form, Space answers it, and the keys stay
// on the answer when its rows are made anew.
TEST(FinishSheetView, KeysStartOnTheUndecidedChoiceAndReachExport) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  std::optional<FinishPlan> exported;
  FinishSheet::Callbacks callbacks;
  callbacks.onExport = [&](FinishPlan plan) { exported = std::move(plan); };
  callbacks.chooseFolder = [&](const FinishContext&) { return std::optional<fs::path>(root / "Out"); };
  auto context = demandingContext(root / "In");
  // Pseudonymising, the stamp and the visible SSN are taken away so that the undecided findings
  // are the one thing holding Export back. A single Space can then turn the button on.
  context.pseudonymise = false;
  context.stamp.reset();
  context.consequences.highSeverityVisible.clear();
  context.consequences.undecidedHighSeverity = {{detect::PIICategory::ssn, QStringLiteral("SSN"), 2}};
  QWidget host;
  host.show();
  auto* sheet = new FinishSheet(context, std::make_shared<QuietEnvironment>(), callbacks, &host);
  sheet->show();
  sheet->activateWindow();
  QApplication::processEvents();
  // The sheet's own focus: the same whether or not the test's window manager made it active.
  const auto focusName = [sheet] { return sheet->focusWidget() ? sheet->focusWidget()->objectName() : QString(); };
  // Each key goes to whichever widget has the focus at that moment, as press and then release,
  // because a Qt button clicks when Space is released. The ASSERT inside leaves just this lambda,
  // so the test checks the outcome again after the call.
  const auto key = [sheet](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* target = sheet->focusWidget();
    ASSERT_TRUE(target);
    QKeyEvent press(QEvent::KeyPress, k, m);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, k, m);
    QApplication::sendEvent(target, &release);
    QApplication::processEvents();
  };
  EXPECT_EQ(focusName(), QStringLiteral("undecidedHandle"));
  key(Qt::Key_Space);
  ASSERT_TRUE(sheet->model().plan().undecided);
  EXPECT_EQ(*sheet->model().plan().undecided, kit::UndecidedPolicy::handle);
  auto* exportButton = named<QPushButton>(*sheet, "exportButton");
  ASSERT_TRUE(exportButton);
  EXPECT_TRUE(exportButton->isEnabled());
  // Return takes the default button, Export.
  key(Qt::Key_Return);
  // The focused choice doesn't use Return itself, so the key climbs to the sheet and its default
  // button. The plan had no folder, so chooseFolder supplied one on the way.
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->undecided, kit::UndecidedPolicy::handle);
}

// ---- Evidence menu

// A source whose one document was written into "Calverin Exports", with a signed report.
struct Exported {
  testing::TempFolder temp;
  testing::FakeSource source;
  fs::path folder;

  Exported() {
    folder = temp.path / "Calverin Exports";
    fs::create_directories(folder);
    const fs::path output = folder / "contract.pdf";
    // An empty but valid PDF is enough as the exported file. EXPECT is used because ASSERT cannot
    // return from a constructor.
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
    // A fixed instant instead of the clock, so the report carries the same time in each run.
    r.generatedAt = std::chrono::system_clock::time_point(std::chrono::seconds(1767225600));
    r.tool = {"Calverin", "1.0", "1", "engine 1"};
    r.review.mode = kit::ReviewRecord::Interactive{1, 1};
    r.documents = {d};
    // The record r must be complete by here: the source keeps what signReport() returns, and later
    // changes to r would not reach it.
    source.report = source.services.signReport(kit::RedactionReportV3::assembled(r));
  }
  // One line per file with its hash and relative name, sorted so the order found on disk doesn't
  // matter. Equal strings mean the same files with the same content. Splitting at line ends keeps
  // names with spaces whole.
  std::string folderDigest() const {
    return run("cd " + quoted(folder) + " && find . -type f | sort | xargs -d '\\n' sha256sum").output;
  }
};

TEST(EvidenceMenuView, DisabledBeforeAnExportWithItsHelp) {
  Exported e;
  e.source.report.reset();
  EvidenceMenu menu(e.source);
  EXPECT_EQ(menu.title(), QStringLiteral("Evidence"));
  EXPECT_EQ(menu.toolTip(), QStringLiteral("Export first. The evidence describes an export."));
  int items = 0;
  for (auto* action : menu.actions()) {
    // Separators are actions too, and counting them would spoil the total of eight items.
    if (action->isSeparator()) continue;
    ++items;
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
  }
  EXPECT_EQ(items, 8);
  // The temporary Exported ends with this statement and its report alone lives on, which is enough
  // to enable the items. The test calls refresh() itself so that the menu takes the change in.
  e.source.report = Exported().source.report;
  menu.refresh();
  EXPECT_TRUE(menu.action(EvidenceMenu::Item::loadFile)->isEnabled());
  EXPECT_EQ(menu.toolTip(), QStringLiteral("Writes the evidence for the export you just made."));
}

TEST(EvidenceMenuView, ReportNamedTxtWritesJsonAndPdfAndACancelChangesNothing) {
  Exported e;
  std::optional<EvidenceMenu::SaveRequest> asked;
  std::optional<fs::path> answer;
  // Replaces the save panel. It records what was asked and returns the current value of answer,
  // captured by reference, so each step below sets the outcome beforehand; none means cancelled.
  EvidenceMenu menu(e.source, nullptr, [&](const EvidenceMenu::SaveRequest& r) {
    asked = r;
    return answer;
  });
  // Proposed names, folders and messages of the panels.
  EXPECT_EQ(menu.request(EvidenceMenu::Item::report).proposedName, QStringLiteral("contract-report"));
  // The report becomes two files, so its panel proposes a name without an extension and offers no
  // filters, while the load file is proposed with its .dat.
  EXPECT_TRUE(menu.request(EvidenceMenu::Item::report).nameFilters.isEmpty());
  EXPECT_EQ(menu.request(EvidenceMenu::Item::loadFile).proposedName, QStringLiteral("contract.dat"));
  EXPECT_EQ(menu.request(EvidenceMenu::Item::redactionLogPDF).message, std::nullopt);
  EXPECT_EQ(menu.request(EvidenceMenu::Item::coverSheet).folder, e.folder);

  e.source.problem = QStringLiteral("An earlier problem.");
  const std::string before = e.folderDigest();
  for (auto item : {EvidenceMenu::Item::report, EvidenceMenu::Item::coverSheet, EvidenceMenu::Item::loadFile}) {
    menu.run(item);  // the panel answers none: cancelled
  }
  EXPECT_EQ(e.folderDigest(), before);
  // A cancelled panel leaves the earlier problem standing; the successful run below clears it.
  EXPECT_EQ(e.source.problem, QStringLiteral("An earlier problem."));

  // The typed extension is replaced, not added to: report.txt yields report.json and report.pdf,
  // and no file named report.txt.
  answer = e.folder / "report.txt";
  menu.run(EvidenceMenu::Item::report);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->proposedName, QStringLiteral("contract-report"));
  EXPECT_FALSE(e.source.problem) << e.source.problem->toStdString();
  EXPECT_FALSE(fs::exists(e.folder / "report.txt"));
  ASSERT_TRUE(fs::exists(e.folder / "report.json"));
  ASSERT_TRUE(fs::exists(e.folder / "report.pdf"));
  EXPECT_EQ(run("qpdf --check " + quoted(e.folder / "report.pdf")).status, 0);
  // With -e, jq also exits non-zero when the documents entry is missing or null, so this checks
  // more than that the file parses.
  EXPECT_EQ(run("jq -e .documents " + quoted(e.folder / "report.json") + " >/dev/null").status, 0);

  // A writer's failure arrives through the problem, not a message of the menu's own.
  answer = e.temp.path / "no-such-folder" / "log.csv";
  menu.run(EvidenceMenu::Item::redactionLogCSV);
  ASSERT_TRUE(e.source.problem);
  EXPECT_TRUE(e.source.problem->startsWith(QStringLiteral("The redaction log was not written: ")));
  // The failed writer must not create the missing folder on its way.
  EXPECT_FALSE(fs::exists(e.temp.path / "no-such-folder"));
}

// The toolbar's list over files already there: the one question names every file the item would
// write (a workbook beside a CSV counts though the CSV is new), and Replace replaces them; Cancel
// leaves them. The question is the real dialog, answered as a person would.
TEST(EvidenceMenuView, FilesInTheWayAreNamedInOneQuestionAndReplacedOnlyWhenAgreed) {
  Exported e;
  QWidget host;
  host.show();
  std::optional<fs::path> answer;
  EvidenceMenu menu(e.source, &host, [&](const EvidenceMenu::SaveRequest&) { return answer; });
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // menu looks. Plain text is neither a PDF nor a workbook, which lets qpdf and unzip tell the old
  // files from new ones below.
  std::ofstream(e.folder / "contract-cover-sheet.pdf") << "an older cover sheet\n";
  std::ofstream(e.folder / "contract-redaction-log.xlsx") << "an older workbook\n";
  QString asked;
  QString button;
  // Must be called before menu.run(), which blocks while the question is open. The timer fires
  // inside the dialog's own event loop and looks every 20 ms until a message box is up, then
  // answers it once and deletes itself.
  const auto answerQuestion = [&](const QString& choice) {
    asked.clear();
    // Copied because choice is a reference that may be gone when the timer fires; the timer
    // pointer is captured by value for the same reason.
    button = choice;
    auto* timer = new QTimer(&host);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked = box->text();
      for (auto* b : box->buttons())
        if (b->text() == button) b->click();
      timer->deleteLater();
    });
    timer->start(20);
  };

  // Cancel has to come first: it leaves the old files in place for the Replace round, whereas
  // after a replacement there would be no old text left to find.
  for (const char* choice : {"Cancel", "Replace"}) {
    SCOPED_TRACE(choice);
    e.source.problem.reset();
    answerQuestion(QString::fromLatin1(choice));
    answer = e.folder / "contract-cover-sheet.pdf";
    menu.run(EvidenceMenu::Item::coverSheet);
    EXPECT_EQ(asked, QStringLiteral("“contract-cover-sheet.pdf” already exists in “Calverin Exports”. Replace it?"));
    EXPECT_FALSE(e.source.problem) << e.source.problem->toStdString();
    const bool replaced = std::string(choice) == "Replace";
    EXPECT_EQ(run("qpdf --check " + quoted(e.folder / "contract-cover-sheet.pdf") + " >/dev/null 2>&1").status == 0,
              replaced);

    answerQuestion(QString::fromLatin1(choice));
    // The CSV doesn't exist in either round, since Cancel wrote nothing, so the question names
    // just the workbook that would be written beside it.
    answer = e.folder / "contract-redaction-log.csv";
    menu.run(EvidenceMenu::Item::redactionLogCSV);
    EXPECT_EQ(asked, QStringLiteral("“contract-redaction-log.xlsx” already exists in “Calverin Exports”. Replace it?"));
    EXPECT_FALSE(e.source.problem) << e.source.problem->toStdString();
    EXPECT_EQ(fs::exists(e.folder / "contract-redaction-log.csv"), replaced);
    EXPECT_EQ(run("unzip -tq " + quoted(e.folder / "contract-redaction-log.xlsx") + " >/dev/null 2>&1").status == 0,
              replaced);
  }
  // Nothing of the pending folders stays behind.
  EXPECT_EQ(run("find " + quoted(e.folder) + " -name '.calverin-pending-*'").output, "");
}

// ---- A real export from the review window

using calverin::app::testing::TextLayerOnly;
using calverin::app::testing::waitFor;
using calverin::app::testing::writeTextPdf;

// Signs with a fixed key, keeps its ledger and keys in the test's folder, and words evidence in
// Dutch from a small catalogue.
class DutchServices : public testing::FakeServices {
public:
  kit::EvidenceText evidenceText(kit::EvidenceLanguage language) const override {
    return localizedEvidenceText(language, [](std::string_view code) -> std::optional<EvidenceCatalogue> {
      // Other languages get no catalogue, and a text missing from the map gets no translation, so
      // four entries are enough for this test.
      if (code != "nl") return std::nullopt;
      // Static because the lookup returned below is called after this function has ended; it can
      // use the map without capturing it.
      static const std::map<std::string, std::string> dutch{
          {"Cover sheet", "Voorblad"}, {"Report", "Rapport"}, {"Made", "Gemaakt"}, {"Sent", "Verzonden"}};
      return EvidenceCatalogue{[](std::string_view key) -> std::optional<std::string> {
                                 const auto it = dutch.find(std::string(key));
                                 return it == dutch.end() ? std::nullopt : std::optional(it->second);
                               },
                               false};
    });
  }
};

// Follows one letter from being dropped on the window to its files on disk: the sheet is opened,
// dismissed and opened again, then exports with choices that could leak digits or ignore the
// language and paper, and the written PDFs are read with outside tools.
TEST(FinishSheetExport, LetterDutchEvidenceAndNoHiddenPartialKeep) {
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  fs::create_directories(root / "In");
  fs::create_directories(root / "Out");
  const fs::path input = root / "In" / "claim.pdf";
  ASSERT_TRUE(writeTextPdf(QString::fromStdString(input.string()),
                           {QStringLiteral("Claimant: Robert Miller|SSN: 078-05-1120|Filed for the court.")}));
  // Declared before the review, which holds its address, so it is destroyed after it.
  kit::RecognitionScheduler recognition{1};
  LiveReview::Options options;
  options.pageReader = std::make_shared<TextLayerOnly>();
  options.recognition = &recognition;
  options.profile.dpi = 36;
  LiveReview review(options);
  auto services = std::make_shared<DutchServices>();
  // Secrets stay in memory, and the ledger and keys go under the temporary folder, so a run
  // neither reads nor changes the user's own.
  auto secrets = std::make_shared<platform::InMemorySecretStore>();
  services->ledger = kit::SealedStore::Environment{secrets, root / "support"};
  services->keys = root / "keys";
  review.model().setExportServices(services);
  QMainWindow host;
  auto* window = new ReviewWindow(review, {}, &host);
  host.setCentralWidget(window);
  host.show();
  window->dropFiles({QString::fromStdString(input.string())});
  ASSERT_TRUE(waitFor([&] {
    const Phase& phase = review.model().phase();
    // Failure ends the wait as well, so a broken intake is reported at once with its message by
    // the next check instead of running into the timeout.
    return phase.is(Phase::Kind::reviewing) || phase.is(Phase::Kind::failed);
  }));
  ASSERT_TRUE(review.model().phase().is(Phase::Kind::reviewing)) << review.model().phase().message;

  // The window keeps the sheet's draft in the model between openings, without its passphrase.
  review.state().setSheet(Sheet::finish);
  // The cast gives null if the window opened another sheet or none.
  auto* first = qobject_cast<FinishSheet*>(window->sheet());
  ASSERT_TRUE(first);
  first->model().setReviewer(QStringLiteral("Ann Reviewer"));
  first->model().setPassphrase(QStringLiteral("kept nowhere at all"));
  first->reject();
  // Lets the closing finish before the state is read. The first sheet may be deleted by then, so
  // the second one is fetched from the window again.
  QCoreApplication::processEvents();
  EXPECT_FALSE(review.state().sheet());
  ASSERT_TRUE(review.model().finishDraft());
  EXPECT_EQ(review.model().finishDraft()->plan.reviewer, "Ann Reviewer");
  EXPECT_TRUE(review.model().finishDraft()->plan.passphrase.empty());

  review.state().setSheet(Sheet::finish);
  auto* sheet = qobject_cast<FinishSheet*>(window->sheet());
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->model().plan().reviewer, "Ann Reviewer");
  EXPECT_TRUE(sheet->model().plan().passphrase.empty());
  auto& m = sheet->model();
  // Which questions arise depends on what the review found, so each is answered just when the
  // sheet asks it. The visible findings are read second, with the undecided choice already in
  // place.
  if (m.context().consequences.undecided > 0) m.setUndecided(kit::UndecidedPolicy::handle);
  if (m.visibleHighSeverity() > 0) m.setMeansToLeaveVisible(true);
  m.setFolder(root / "Out");
  m.setItem(PackageItem::coverSheet, true);
  m.setItem(PackageItem::report, true);
  m.setLanguage(kit::EvidenceLanguage::nl);
  m.setPaper(kit::PaperSize::letter);
  // The partial keep ticked for a court system, then the target changed: it must not apply.
  m.setTargetID("cmecf-50");
  m.setKeepAllowedDigits(true);
  m.setTargetID("email");
  ASSERT_TRUE(m.canExport());
  sheet->exportNow();
  // Both conditions are needed: before the export gets going isExporting() may also be false, and
  // the report shows that it came to an end.
  ASSERT_TRUE(waitFor([&] { return !review.model().isExporting() && review.model().lastReport().has_value(); }))
      << review.model().exportProblem().value_or(QString()).toStdString();
  ASSERT_TRUE(review.model().plan());
  EXPECT_FALSE(review.model().plan()->keepAllowedDigits);

  const fs::path exports = root / "Out" / "Calverin Exports";
  ASSERT_EQ(review.model().lastExportURLs().size(), 1u);
  const fs::path written = review.model().lastExportURLs().front();
  std::vector<fs::path> pdfs;
  for (const auto& entry : fs::recursive_directory_iterator(exports)) {
    // The exported letter is left out by path, so what remains is the evidence, wherever below the
    // exports folder it was written.
    if (entry.path().extension() == ".pdf" && entry.path() != written) pdfs.push_back(entry.path());
  }
  const fs::path* output = &written;
  const auto text = run("pdftotext " + quoted(*output) + " -").output;
  // The letter held 078-05-1120. Searching for its end and its start separately also catches a
  // number that was hidden in part.
  EXPECT_EQ(text.find("1120"), std::string::npos) << text;
  EXPECT_EQ(text.find("078-05"), std::string::npos) << text;

  // Every evidence PDF is on Letter paper; the cover sheet and the report stand upright.
  for (const auto& pdf : pdfs) {
    const auto info = run("pdfinfo " + quoted(pdf)).output;
    const bool upright = pdf.filename().string().find("cover-sheet") != std::string::npos ||
                         pdf.filename().string().find("-report") != std::string::npos;
    // An upright page must read exactly 612 x 792; the others need just the word letter, so a
    // sheet turned to 792 x 612 passes too.
    EXPECT_NE(info.find(upright ? "612 x 792 pts (letter)" : "pts (letter)"), std::string::npos) << pdf << "\n" << info;
  }
  // The cover sheet and the report were both ticked. Without this, the loop above would pass on an
  // empty list.
  EXPECT_GE(pdfs.size(), 2u);
  const auto cover = std::find_if(pdfs.begin(), pdfs.end(), [](const fs::path& p) {
    return p.filename().string().find("cover-sheet") != std::string::npos;
  });
  ASSERT_NE(cover, pdfs.end());
  const auto coverText = run("pdftotext " + quoted(*cover) + " -").output;
  // "Cover sheet" and "Made" are both in the small catalogue, so finding Voorblad and Gemaakt
  // shows that the chosen language reached the finished PDF.
  EXPECT_NE(coverText.find("Voorblad"), std::string::npos) << coverText;
  EXPECT_NE(coverText.find("Gemaakt"), std::string::npos) << coverText;
  // Taking the widget ends the host's ownership, so the window is deleted once, here, while the
  // review it was built on is still alive.
  delete host.takeCentralWidget();
}

// ---- The accessible tree, read by pyatspi under Xvfb

// Shown in a child process on a real X server: the sheet in a state every rule blocks, with a
// window holding the Evidence menu before any export. Disabled here: the reader below starts it
// with this one case chosen. The reader shares the suite, so the suite's own run is the reader's
// (a suite of disabled cases alone would never run).
TEST(FinishAccessibilityProbe, DISABLED_ShowsTheSheetAndTheMenu) {
  // The variable holds the path of a file whose appearance tells this process to stop. Without it
  // there is no reader, and the test skips.
  const QString done = qEnvironmentVariable("CALVERIN_FINISH_PROBE");
  if (done.isEmpty()) GTEST_SKIP();
  QTemporaryDir dir;
  const fs::path root = dir.path().toStdString();
  Exported e;
  e.source.report.reset();
  QMainWindow menuWindow;
  menuWindow.setWindowTitle(QStringLiteral("Evidence probe"));
  auto* menu = new EvidenceMenu(e.source, &menuWindow);
  menuWindow.menuBar()->addMenu(menu);
  menuWindow.resize(300, 200);
  menuWindow.show();

  QMainWindow host;
  host.setWindowTitle(QStringLiteral("Finish probe"));
  host.resize(800, 800);
  host.show();
  FinishSheet::Callbacks callbacks;
  callbacks.chooseFolder = [&](const FinishContext&) { return std::optional<fs::path>(root / "Out"); };
  FinishDraft draft = FinishDraft::kept(FinishPlan{}, "", 1, "none", "");
  draft.plan.folder = root / "In";  // whose exports folder holds the input
  callbacks.draft = draft;
  auto* sheet = new FinishSheet(demandingContext(root / "In"), std::make_shared<QuietEnvironment>(), callbacks, &host);
  named<QLineEdit>(*sheet, "passphrase")->setText(QStringLiteral("short"));
  // open() returns at once, so the timer and event loop below can start while the sheet is
  // showing.
  sheet->open();
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // Ends when the reader creates the file, or after 120 seconds, so a reader that died cannot
    // leave this process running.
    if (QFile::exists(done) || clock.elapsed() > 120000) QCoreApplication::exit(0);
  });
  poll.start(100);
  QCoreApplication::exec();
}

TEST(FinishAccessibilityProbe, PyatspiReadsTitlesChoicesRulesAndTheMenu) {
  const char* exe = "/proc/self/exe";
  QTemporaryDir dir;
  QProcess reader;
  reader.setProcessChannelMode(QProcess::MergedChannels);
  // A display Xvfb chose itself: xvfb-run -a can pick one another run is just taking.
  const QString root = QString::fromUtf8(CALVERIN_SOURCE_DIR);
  // The command gets a session bus of its own, which ends with it, so the accessible tree is read
  // apart from any desktop already running.
  reader.start(QStringLiteral("dbus-run-session"),
               {QStringLiteral("--"), QStringLiteral("sh"), root + QStringLiteral("/tools/a11y/own-display.sh"),
                QStringLiteral("1280x1024x24"), QStringLiteral("/usr/bin/python3"),
                root + QStringLiteral("/Calverin/tests/Review/Views/Finish/finish_sheet_atspi.py"),
                QFile::symLinkTarget(QString::fromLatin1(exe)), dir.filePath(QStringLiteral("done"))});
  // The script is given the link's target, not /proc/self/exe, because in another process that
  // path would name that process's own program.
  ASSERT_TRUE(reader.waitForStarted());
  // 240 seconds is twice the probe's own limit, so a stuck probe gives up first and the script
  // still has time to report.
  ASSERT_TRUE(reader.waitForFinished(240000));
  const QString output = QString::fromUtf8(reader.readAll());
  EXPECT_EQ(reader.exitCode(), 0) << output.toStdString();
  // The closing line is required besides exit code 0, so a script that stops early without an
  // error still fails.
  EXPECT_TRUE(output.contains(QStringLiteral("ALL CHECKS PASSED"))) << output.toStdString();
}

}  // namespace
}  // namespace calverin::app
