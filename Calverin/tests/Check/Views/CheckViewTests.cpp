// The check window, the restore window and the rename sheet as a person uses them: keys alone,
// real files, every control named for assistive technology.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMimeData>
#include <QProcess>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPlainTextEdit>

#include "../../Review/Views/TextLayerReview.h"
#include "calverin/kit/Intake/RecognitionScheduler.h"
#include "Check/Views/ReidentifyPanel.h"
#include "Check/Views/VerifyPanel.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Review/Views/LiveReview.h"
#include "Review/Views/RenamePlaceholderSheet.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using calverin::app::testing::TextLayerOnly;
using calverin::app::testing::waitFor;
using calverin::app::testing::writeTextPdf;

// Key presses as the keyboard delivers them to the focused widget (no test library needed).
void keyClick(QWidget* widget, Qt::Key key, const QString& text = {}) {
  // sendEvent calls the widget directly and returns when the event is handled, so a test can check
  // the effect on its next line. Both halves are needed because a button pressed with Space clicks
  // on the release.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &release);
}

void keyClicks(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    // The key code is 0 and only the text is set, which is enough for a text field to insert the
    // character. Keys that act by their code, such as Return or Backspace, have to go through
    // keyClick.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
  }
}

bool exposed(QWidget& window) {
  window.show();
  QCoreApplication::processEvents();
  return window.isVisible();
}

// With CALVERIN_SNAPSHOTS set to a folder, keeps a picture of the widget there to look at.
void snapshot(QWidget* widget, const QString& name) {
  const QString folder = qEnvironmentVariable("CALVERIN_SNAPSHOTS");
  // An unset variable reads as an empty string, so a normal run leaves here before any events are
  // processed.
  if (folder.isEmpty()) return;
  QCoreApplication::processEvents();
  widget->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

void write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  // ASSERT_TRUE leaves only this helper, not the test that called it. The test is marked as failed
  // but carries on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A one-page PDF whose text layer holds the given line, written by the review tests' script.
QString makePDF(const QString& folder, const QString& name, const QString& line) {
  const QString path = folder + QLatin1Char('/') + name;
  // An empty path means the PDF could not be written, so callers check for it before they use the
  // result.
  return writeTextPdf(path, {line}) ? path : QString();
}

// Every interactive control and every text has a name a screen reader can say.
std::vector<QString> unnamedControls(QWidget* root) {
  // The result lists class names, so a failure can be traced to a kind of widget. Only buttons,
  // line edits and plain text edits are examined.
  std::vector<QString> unnamed;
  for (QWidget* w : root->findChildren<QWidget*>()) {
    // Controls hidden inside the root are skipped. A row that appears later is therefore covered
    // only if this is called again once it shows.
    if (!w->isVisibleTo(root)) continue;
    const bool control =
        qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
    if (!control) continue;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    // A control without any accessibility interface counts as unnamed too.
    if (!a || a->text(QAccessible::Name).isEmpty()) unnamed.push_back(w->metaObject()->className());
  }
  return unnamed;
}

// Takes the place of the file dialog by answering each label with a prepared path, or with nothing
// if the label is not listed. The function it hands out keeps a pointer to this object, so the
// object must outlive the panel that holds the function. It looks the label up at each call, so
// paths may still be added after chooser() has been called.
struct Chosen {
  std::map<QString, fs::path> byLabel;
  FilePicker::Chooser chooser() {
    return [this](const QString& label, const QString&) -> std::optional<fs::path> {
      const auto it = byLabel.find(label);
      if (it == byLabel.end()) return std::nullopt;
      return it->second;
    };
  }
};

TEST(VerifyPanelTest, KeysAloneRunACheckAndTheOutcomeShows) {
  QTemporaryDir dir;
  const QString pdf = makePDF(dir.path(), QStringLiteral("letter.pdf"), QStringLiteral("Dear Ms Anna de Vries"));
  ASSERT_FALSE(pdf.isEmpty());
  Chosen chosen;
  // The key must match the label that the document row passes to the chooser, letter for letter.
  // Otherwise no file is chosen and "Check" stays disabled.
  chosen.byLabel[QStringLiteral("Redacted document")] = pdf.toStdString();
  QMainWindow host;
  bool dismissed = false;
  VerifyPanel::Hooks hooks;
  hooks.chooser = chosen.chooser();
  hooks.dismiss = [&] { dismissed = true; };
  auto* panel = new VerifyPanel(std::move(hooks), &host);
  host.setCentralWidget(panel);
  host.show();
  ASSERT_TRUE(exposed(host));

  EXPECT_FALSE(panel->checkButton()->isEnabled());
  // The signature row appears only after a report has been chosen, which the next test shows.
  EXPECT_FALSE(panel->signatureRow()->isVisible());
  EXPECT_TRUE(unnamedControls(panel).empty());
  EXPECT_EQ(panel->documentRow()->chooseButton()->accessibleName(), "Choose redacted document");

  // Tab to the document row's "Choose…", Space to choose, Tab on to "Check", Space to run.
  keyClick(panel->documentRow()->chooseButton(), Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(panel->documentRow()->accessibleDescription(), "letter.pdf");
  ASSERT_TRUE(panel->checkButton()->isEnabled());
  keyClick(panel->checkButton(), Qt::Key_Space, QStringLiteral(" "));
  EXPECT_TRUE(panel->check().running());
  // The check is still running when the key press returns. The button is disabled meanwhile, so a
  // second check cannot be started from it.
  EXPECT_FALSE(panel->checkButton()->isEnabled());
  EXPECT_TRUE(panel->runningLabel()->isVisible());
  ASSERT_TRUE(waitFor([&] { return !panel->check().running(); }));
  // The wait above ends on the state of the check, not on what is drawn. This lets pending updates
  // reach the widgets before they are read.
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->checkButton()->isEnabled());
  // The text layer is there, but no box covers it: no finding says text is under a box; the
  // group opens with a rule and ends with its scope note.
  ASSERT_TRUE(panel->check().anyCheck().has_value());
  EXPECT_FALSE(panel->outcome()->findChildren<Rule*>().isEmpty());
  const auto notes = panel->outcome()->findChildren<QLabel*>(QStringLiteral("note"));
  ASSERT_FALSE(notes.isEmpty());
  // Only the beginning is compared, so the rest of the note can be reworded without breaking the
  // test.
  EXPECT_TRUE(notes.back()->text().startsWith("This looks for text left under boxes"));

  snapshot(&host, QStringLiteral("check-window"));
  // Escape, pressed on any control, closes the window.
  keyClick(panel->checkButton(), Qt::Key_Escape);
  // The panel reports Escape through its dismiss hook, so the flag is what shows that the key
  // arrived.
  EXPECT_TRUE(dismissed);
}

TEST(VerifyPanelTest, RowsDropsAndLimits) {
  QTemporaryDir dir;
  QMainWindow host;
  // No hooks are set, so every file in this test arrives by being dropped on a row.
  VerifyPanel::Hooks hooks;
  auto* panel = new VerifyPanel(std::move(hooks), &host);
  host.setCentralWidget(panel);
  host.show();
  ASSERT_TRUE(exposed(host));

  // An empty drop is refused; several files take the first.
  EXPECT_FALSE(panel->reportRow()->drop({}));
  const QString text = dir.path() + QStringLiteral("/notes.txt");
  write(text, "hello");
  // The file b.json is never created. That does not matter, because only the first address of a
  // drop is used.
  EXPECT_TRUE(panel->reportRow()->drop({QUrl::fromLocalFile(text), QUrl::fromLocalFile(dir.path() + "/b.json")}));
  EXPECT_EQ(panel->check().reportURL()->filename(), "notes.txt");
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->signatureRow()->isVisible());

  // A dropped text file as the report: the check calls it not recognised.
  const QString pdf = makePDF(dir.path(), QStringLiteral("a.pdf"), QStringLiteral("Some text"));
  panel->documentRow()->drop({QUrl::fromLocalFile(pdf)});
  // click() does nothing on a disabled button, so the document must be dropped first. The report
  // is still notes.txt from the drop above.
  panel->checkButton()->click();
  ASSERT_TRUE(waitFor([&] { return !panel->check().running(); }));
  EXPECT_TRUE(panel->check().problem().value_or("").contains("is not a Calverin report or audit record"));
  // A problem and no outcome: only the problem row, no rule.
  QCoreApplication::processEvents();
  EXPECT_TRUE(panel->outcome()->findChildren<Rule*>().isEmpty());
  EXPECT_EQ(panel->outcome()->findChildren<QWidget*>(QStringLiteral("finding")).size(), 1);

  // A long name is shortened in the middle, on one line.
  const QString longName = dir.path() + "/" + QString(120, QLatin1Char('x')) + QStringLiteral("-end.pdf");
  // The name has 128 characters, long enough to overflow the row and still within the usual limit
  // of 255 bytes. The content is a stub, as no check is run on this file.
  write(longName, "%PDF");
  panel->documentRow()->drop({QUrl::fromLocalFile(longName)});
  QCoreApplication::processEvents();
  const QString shown = panel->documentRow()->nameLabel()->text();
  // U+2026 is the ellipsis. Finding it together with the intact ending shows that the cut fell
  // before the end, so the extension stays readable.
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("-end.pdf")) << shown.toStdString();
  // The long name must not push the panel wider.
  EXPECT_EQ(panel->width(), 560);

  struct Case {
    std::optional<int> available;
    int most;
  };
  // An available height of 1000 gives 820, which is 180 less. The same subtraction would turn 450
  // into 270, yet 320 is expected, so small heights do not shrink in step. With no known height
  // the limit is 720.
  for (const Case c : {Case{450, 320}, Case{1000, 820}, Case{std::nullopt, 720}})
    EXPECT_EQ(VerifyPanel::maximumScrollHeight(c.available), c.most);

  // Closing the window forgets everything.
  host.close();
  // Closing hides the host but does not destroy it, so the panel can still be asked what it holds.
  EXPECT_FALSE(panel->check().fileURL().has_value());
  EXPECT_FALSE(panel->check().problem().has_value());
}

// A sealed key and an answer to read back.
struct KeyFiles {
  QTemporaryDir dir;
  fs::path key;
  KeyFiles() {
    // One value is sealed, which is why the panel later reports "1 label loaded."
    const auto sealed = kit::PseudonymKey::seal(
        std::vector<kit::Pseudonyms::Assignment>{{"(PERSON-1)", "personalName", "Jan Jansen", {}}}, {},
        "correct horse battery");
    key = fs::path(dir.path().toStdString()) / "case.pseudonym-key.json";
    // The size is passed explicitly because the sealed bytes need not end in a zero. QByteArray
    // makes its own copy of them.
    write(QString::fromStdString(key.string()),
          QByteArray(reinterpret_cast<const char*>(sealed.data()), static_cast<qsizetype>(sealed.size())));
  }
};

TEST(ReidentifyPanelTest, OpenWithReturnReadBackAndCopyAsSecret) {
  const KeyFiles files;
  QMainWindow host;
  ReidentifyPanel::Hooks hooks;
  // The key menu is filled from this folder, so the test does not depend on keys stored elsewhere
  // on the machine.
  hooks.keyFolder = fs::path(files.dir.path().toStdString());
  auto* panel = new ReidentifyPanel(hooks, &host);
  host.setCentralWidget(panel);
  host.show();
  ASSERT_TRUE(exposed(host));
  EXPECT_TRUE(unnamedControls(panel).empty());
  EXPECT_EQ(panel->keyName()->accessibleName(), "Key: none chosen");
  EXPECT_FALSE(panel->openButton()->isEnabled());
  EXPECT_FALSE(panel->copyButton()->isEnabled());

  // Return with no key does nothing; the stored key comes from the menu.
  panel->passphraseField()->setFocus();
  keyClick(panel->passphraseField(), Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_FALSE(panel->model().problem().has_value());
  // The menu is rebuilt by hand so that the actions read next reflect the folder as it is now.
  panel->rebuildKeyMenu();
  const auto actions = panel->keyMenuButton()->menu()->actions();
  ASSERT_GE(actions.size(), 3);  // the key, a divider, "Another File…"
  EXPECT_TRUE(actions.front()->text().startsWith("case")) << actions.front()->text().toStdString();
  EXPECT_EQ(actions.back()->text(), "Another File…");
  // trigger() runs the action without opening the menu, so no popup has to be handled.
  actions.front()->trigger();
  EXPECT_EQ(panel->keyName()->accessibleName(), "Key: case.pseudonym-key.json");

  // Return with an empty passphrase tries and fails, with the message shown.
  keyClick(panel->passphraseField(), Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_TRUE(panel->problemLabel()->isVisible());
  keyClicks(panel->passphraseField(), "correct horse battery");
  // Both a key and a passphrase are present now, so the button comes on. It goes off again below,
  // because a successful opening empties the field.
  EXPECT_TRUE(panel->openButton()->isEnabled());
  keyClick(panel->passphraseField(), Qt::Key_Return, QStringLiteral("\r"));
  ASSERT_TRUE(panel->model().keyOpen()) << panel->model().problem().value_or("").toStdString();
  EXPECT_TRUE(panel->passphraseField()->text().isEmpty());
  EXPECT_FALSE(panel->openButton()->isEnabled());
  EXPECT_FALSE(panel->problemLabel()->isVisible());
  EXPECT_EQ(panel->loadedLabel()->text(), "1 label loaded.");

  panel->answerEditor()->setFocus();
  keyClicks(panel->answerEditor(), "Ask (PERSON-1) to sign.");
  // The restored text follows the typing, with no button to press.
  EXPECT_EQ(panel->restoredLabel()->text(), "Ask Jan Jansen to sign.");
  panel->copyButton()->click();
  // The clipboard owns this object, so it is read at once and not kept past the next change to the
  // clipboard.
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->text(), "Ask Jan Jansen to sign.");
  // Clipboard managers such as KDE's read this hint and leave the entry out of their history.
  EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), "secret");

  snapshot(&host, QStringLiteral("restore-window"));
  // Closing the window wipes the key and takes its copy off the clipboard.
  host.close();
  EXPECT_FALSE(panel->model().keyOpen());
  EXPECT_TRUE(panel->answerEditor()->toPlainText().isEmpty());
  // Only the absence of the copied text is required. The clipboard may be empty or hold something
  // else.
  EXPECT_NE(QApplication::clipboard()->text(), "Ask Jan Jansen to sign.");
}

TEST(RenamePlaceholderSheetTest, PreviewAndMessages) {
  struct Form {
    QString typed, written;
  };
  // Spaces and one enclosing pair of parentheses are removed, then the rest is put in capitals and
  // wrapped again: "  ( smith )  " becomes "(SMITH)". A lone "(" is not a pair, so it is kept and
  // gives "(()". Nothing is refused here: "9lives" is still written out, though renaming to it
  // fails.
  for (const Form& f : {Form{"  ( smith )  ", "(SMITH)"}, Form{"", "()"}, Form{"(", "(()"}, Form{"a-b-", "(A-B-)"},
                        Form{"(x)", "(X)"}, Form{"\n9lives\n", "(9LIVES)"}})
    EXPECT_EQ(RenamePlaceholderSheet::writtenForm(f.typed), f.written) << f.typed.toStdString();
  using Kind = kit::PlaceholderName::Problem::Kind;
  EXPECT_EQ(RenamePlaceholderSheet::message(Kind::empty), "Type a name.");
  EXPECT_EQ(RenamePlaceholderSheet::message(Kind::tooLong), "A name has at most 20 characters.");
  EXPECT_EQ(RenamePlaceholderSheet::message(Kind::characters),
            "Use letters A to Z, digits and hyphens, beginning with a letter.");
  EXPECT_EQ(RenamePlaceholderSheet::message(Kind::taken), "Another value in this document has this placeholder.");
}

TEST(RenamePlaceholderSheetTest, KeysAloneRenameAndRefusalsAreWorded) {
  QTemporaryDir dir;
  const QString pdf = makePDF(dir.path(), QStringLiteral("letter.pdf"),
                              QStringLiteral("Write to anna.devries@example.org or bob.stone@example.net today."));
  ASSERT_FALSE(pdf.isEmpty());
  // The options hold a plain pointer to this scheduler. It is declared before the review, so it is
  // destroyed after it.
  kit::RecognitionScheduler recognition{1};
  LiveReview::Options options;
  options.pageReader = std::make_shared<TextLayerOnly>();
  options.recognition = &recognition;
  // PDF points are 1/72 inch, so 36 dots per inch gives half a pixel per point and keeps page
  // images small.
  options.profile.dpi = 36;
  LiveReview review(options);
  ReviewModel& model = review.model();
  model.open(QUrl::fromLocalFile(pdf));
  // A failure ends the wait too, so the next check can print its message and the test does not run
  // into the time limit.
  ASSERT_TRUE(waitFor(
      [&] { return model.phase().kind == Phase::Kind::reviewing || model.phase().kind == Phase::Kind::failed; }));
  ASSERT_EQ(model.phase().kind, Phase::Kind::reviewing) << model.phase().message;
  // The two mail addresses give two values: one to rename, and one whose placeholder can serve as
  // the name already taken.
  ASSERT_GE(model.valueGroups().size(), 2u);
  // The ids are copied, so they stay usable whatever the calls below do to the list of groups.
  const std::string first = model.valueGroups()[0].id, second = model.valueGroups()[1].id;
  model.setHandling(kit::Handling::pseudonymise, first);
  model.setHandling(kit::Handling::pseudonymise, second);

  int closed = 0;
  QWidget host;
  // The sheet has two owners, the pointer and its parent. The host is declared first, so the sheet
  // is destroyed before it and is not deleted twice.
  auto sheet = std::make_unique<RenamePlaceholderSheet>(
      model, first, [&] { ++closed; }, &host);
  sheet->show();
  EXPECT_TRUE(sheet->nameField()->text().isEmpty());
  // The value still has its automatic name, so there is nothing to go back to.
  EXPECT_FALSE(sheet->automaticButton()->isEnabled());
  EXPECT_TRUE(sheet->currentLabel()->text().startsWith("For “")) << sheet->currentLabel()->text().toStdString();
  EXPECT_TRUE(unnamedControls(sheet.get()).empty());

  const QString otherLabel = QString::fromStdString(model.labelsNow().label(second).value_or(""));
  struct Case {
    QString typed;
    std::optional<kit::PlaceholderName::Problem::Kind> problem;
  };
  using Kind = kit::PlaceholderName::Problem::Kind;
  // The long name has 21 letters, one over the limit. For the taken name, mid() cuts the first and
  // last character, so "(AB-1)" would be typed as "AB-1". The accepted name comes last, so the
  // refused ones are tried while no name has been set.
  const std::vector<Case> cases = {
      {"", Kind::empty},
      {"9lives", Kind::characters},
      {QString(21, QLatin1Char('A')), Kind::tooLong},
      {otherLabel.mid(1, otherLabel.size() - 2), Kind::taken},
      {" ( smith ) ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    sheet->nameField()->setFocus();
    // A refused name stays in the field, with the "x" typed after it, so the field has to be
    // cleared before each case.
    sheet->nameField()->selectAll();
    keyClick(sheet->nameField(), Qt::Key_Backspace);
    keyClicks(sheet->nameField(), c.typed);
    // The count is compared with its value before Return: a refusal must leave it alone, and a
    // rename must raise it by exactly one.
    const int before = closed;
    keyClick(sheet->nameField(), Qt::Key_Return, QStringLiteral("\r"));
    if (c.problem) {
      if (c.problem == Kind::characters) snapshot(sheet.get(), QStringLiteral("rename-sheet"));
      EXPECT_EQ(sheet->problem(), c.problem);
      EXPECT_EQ(sheet->problemLabel()->text(), RenamePlaceholderSheet::message(*c.problem));
      EXPECT_EQ(closed, before);
      // The next keystroke removes the message.
      keyClick(sheet->nameField(), Qt::Key_X, QStringLiteral("x"));
      EXPECT_FALSE(sheet->problem().has_value());
    } else {
      EXPECT_EQ(closed, before + 1);
      EXPECT_EQ(model.placeholderNames().at(first), "(SMITH)");
    }
  }
  // A twenty-character name is accepted.
  sheet->nameField()->setText(QString(20, QLatin1Char('B')));
  // The callback only counts and does not delete the sheet, so it can be used again after it has
  // reported closing.
  sheet->rename();
  EXPECT_EQ(model.placeholderNames().at(first), "(" + std::string(20, 'B') + ")");

  // Reopened: the field starts with the name without parentheses; the automatic name returns.
  sheet = std::make_unique<RenamePlaceholderSheet>(
      model, first, [&] { ++closed; }, &host);
  // This is a new sheet, so the name it shows must have come from the model.
  EXPECT_EQ(sheet->nameField()->text(), QString(20, QLatin1Char('B')));
  EXPECT_EQ(sheet->preview()->accessibleName(), "Will be written as (" + QString(20, QLatin1Char('B')) + ")");
  ASSERT_TRUE(sheet->automaticButton()->isEnabled());
  sheet->automaticButton()->click();
  // Going back to the automatic name removes the entry and does not store another name in its
  // place.
  EXPECT_FALSE(model.placeholderNames().contains(first));
}

}  // namespace
}  // namespace calverin::app
