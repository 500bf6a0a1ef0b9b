/*
 * Drives the office document window through whole flows: corpus files are copied to a temporary
 * folder, added to the model, then cleaned, refused, drawn or examined for accessible names. A
 * fixture gives the model settings and a mapping store in memory and canned answers for the
 * desktop's panels, so no dialog opens. Work reports back through callbacks and model state, so
 * the tests turn the event loop with spinUntil until a result is there before they read the
 * window. The cleaned document is also read by programs outside the application, so the check does
 * not rest on the application's own verdict alone.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "App/AppSettings.h"
#include "Design/DesignSystem.h"
#include "Office/Decisions.h"
#include "Office/DocumentPane.h"
#include "Office/OutcomeView.h"
#include "Office/ProjectPanel.h"
#include "Office/RestoreView.h"
#include "Office/ReziWindow.h"
#include "Office/ReziWorkbench.h"
#include "../../Models/SpinUntil.h"

namespace calverin::app {
namespace rezi_window_flow_tests {
namespace {

namespace fs = std::filesystem;
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

using calverin::app::testing::spinUntil;

// Collects the text of the labels a person could see below root. isVisibleTo ignores whether root
// itself is on screen and leaves out labels in hidden panes. The line breaks keep a search phrase
// from matching across two labels.
QString shownText(QWidget* root) {
  QApplication::processEvents();  // children added to a shown pane appear on the next turn
  QStringList texts;
  for (auto* label : root->findChildren<QLabel*>()) {
    if (label->isVisibleTo(root) && !label->text().isEmpty()) texts << label->text();
  }
  return texts.join(QLatin1Char('\n'));
}

// Answers the desktop's panels: the export folder is always `folder`.
struct Panels : ReziModel::Panels {
  fs::path folder;
  // No files and no save location are ever offered, so the tests hand their files to addFiles
  // directly.
  std::vector<fs::path> chooseOfficeFiles() override { return {}; }
  std::optional<fs::path> chooseFolder(const fs::path&, const std::string&) override { return folder; }
  std::optional<fs::path> chooseSaveLocation(const std::string&, const std::string&) override { return std::nullopt; }
};

struct FlowFixture : ::testing::Test {
  // Declared first so that it is destroyed last: the ini file below and the project store lie in
  // this folder, and their owners must be gone before it is removed.
  QTemporaryDir dir;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(QDir(dir.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  ReziModel model;
  Panels panels;

  fs::path folder() const { return fs::path(dir.path().toStdString()); }
  // Works on a copy so that the corpus stays untouched. Overwriting lets a test ask for the same
  // file again, as the drawing test does for its second appearance.
  fs::path copy(const char* name, const char* as = nullptr) {
    const fs::path target = folder() / (as ? as : name);
    fs::copy_file(corpus / name, target, fs::copy_options::overwrite_existing);
    return target;
  }
  // Work the panes started on the shared pool (the formula impact) ends before the test does.
  void TearDown() override {
    // The result is not checked, so a wait that runs out does not fail the test. Only the
    // fixture's own model is waited for, not one a test creates itself.
    spinUntil([&] { return model.previewing().empty(); }, 60);
  }
  void SetUp() override {
    panels.folder = folder() / "out";
    // The export folder must exist from the start: the test of the truncated file asks whether it
    // is empty, and fs::is_empty throws for a missing path.
    fs::create_directories(panels.folder);
    model.setPanels(&panels);
    model.setSettings(std::make_shared<platform::InMemorySettings>());
    model.setStore(duzadezi::MappingStore::inMemory(folder() / "Projects"));
  }
  // Adds the files and returns once the model has reported back. ASSERT_TRUE leaves only this
  // helper, so after a timeout the calling test carries on with whatever the model holds.
  void addAll(const std::vector<fs::path>& files) {
    bool done = false;
    model.addFiles(files, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
  }
};

// Returns standard output followed by standard error. A program that cannot be started gives the
// same text as one that runs longer than 60 seconds, since waitForFinished is false in both cases.
std::string run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return "(did not finish)";
  return (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
}

TEST_F(FlowFixture, ACleanThroughTheWindowIsVerifiedAndLeavesNoAuthor) {
  ReziWindow window(&model, settings);
  window.resize(1280, 800);
  window.show();
  addAll({copy("dirty.docx")});
  model.setSelection(model.items().front().id);
  window.modeButton(ReziModel::Mode::clean)->click();
  auto* decisions = window.workbench()->findChild<Decisions*>();
  ASSERT_NE(decisions, nullptr);
  // Answer every open question with its first option, as a person would from the keyboard.
  for (auto* row : decisions->findChildren<ChoiceRow*>()) {
    // A selection of -1 marks a question nobody has answered; rows that already have a choice keep
    // it. The decisions pane is looked up again because a click may have replaced it.
    if (row->selection() == -1) row->segment(0)->click();
    decisions = window.workbench()->findChild<Decisions*>();
  }
  auto* runButton = window.workbench()->findChild<QPushButton*>(QStringLiteral("run"));
  ASSERT_NE(runButton, nullptr);
  // Checked before the click because clicking a disabled button does nothing, and the wait below
  // would then run to its end without saying why.
  ASSERT_TRUE(runButton->isEnabled());
  runButton->click();
  // The id is kept instead of a reference to the item, which is looked up afresh at each poll
  // while the export changes it.
  const auto id = model.items().front().id;
  // Either result ends the wait, so a failed export shows its own message in the next assertion
  // rather than a timeout.
  ASSERT_TRUE(
      spinUntil([&] { return model.item(id)->outcome.has_value() || model.item(id)->exportError.has_value(); }));
  ASSERT_TRUE(model.item(id)->outcome.has_value()) << model.item(id)->exportError.value_or("");
  const auto& outcome = *model.item(id)->outcome;
  ASSERT_TRUE(outcome.url.has_value());
  // Only a failed verification is refused; any other result is accepted here.
  EXPECT_NE(outcome.verification.result, duzadezi::Verification::Result::failed);
  // The workbench now shows the verifier's checks instead of the decisions.
  EXPECT_NE(window.workbench()->findChild<OutcomeView*>(), nullptr);
  EXPECT_TRUE(shownText(window.workbench()).contains(QStringLiteral("re-inspection finds nothing left in")));

  const QString output = QString::fromStdString(outcome.url->string());
  // repr turns an empty author into two quotes, and print adds the line break. Because run appends
  // standard error, a warning or a traceback from Python breaks the comparison as well.
  EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import docx,sys; d=docx.Document(sys.argv[1]); print(repr(d.core_properties.author))"),
                 output}),
            "''\n");
  // With -s exiftool prints the tag names themselves and leaves out tags the file does not have.
  // Searching for the names therefore also catches a field that is present but empty.
  const std::string exif =
      run(QStringLiteral("exiftool"), {QStringLiteral("-s"), QStringLiteral("-Creator"),
                                       QStringLiteral("-LastModifiedBy"), QStringLiteral("-Author"), output});
  EXPECT_EQ(exif.find("Creator"), std::string::npos) << exif;
  EXPECT_EQ(exif.find("Author"), std::string::npos) << exif;
  EXPECT_EQ(exif.find("LastModifiedBy"), std::string::npos) << exif;
}

TEST_F(FlowFixture, ATruncatedSpreadsheetSaysWhyAndNothingIsWritten) {
  ReziWindow window(&model, settings);
  window.resize(1200, 760);
  window.show();
  const fs::path broken = folder() / "cut.xlsx";
  {
    // The first kilobyte of a real package: a ZIP with no central directory.
    std::ifstream in(corpus / "dangling_rels.xlsx", std::ios::binary);
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // gcount is the number of bytes really read, so a source shorter than 1024 bytes would not be
    // padded with zeros. The temporary stream closes here, before the file is added.
    std::ofstream(broken, std::ios::binary).write(head.data(), in.gcount());
  }
  addAll({broken});
  ASSERT_EQ(model.items().size(), 1u);
  const auto& item = model.items().front();
  // A file that cannot be read is still listed, and its item carries the reason. The same text has
  // to reach the workbench below.
  ASSERT_TRUE(item.problem.has_value());
  EXPECT_TRUE(window.fileList()->item(0)->text().contains(QStringLiteral("Can't be cleaned")));
  model.setSelection(item.id);
  EXPECT_TRUE(shownText(window.workbench()).contains(QString::fromStdString(*item.problem)));
  model.setMode(ReziModel::Mode::clean);
  // Without a decisions pane there is nothing to answer or run for this file, even in clean mode.
  EXPECT_EQ(window.workbench()->findChild<Decisions*>(), nullptr);
  EXPECT_TRUE(fs::is_empty(panels.folder));
}

// Pictures of every state, in light and dark and at text size 2, when a folder is named.
void picture(QWidget& widget, const QString& name) {
  // Let panes shown and measured on later turns settle, as they do before a person looks.
  for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  // The grab happens with or without a screenshot folder, so drawing is always exercised and only
  // saving is optional. A saved file is named after step, look and state, such as
  // size0-light-empty.png.
  const QPixmap shot = widget.grab();
  EXPECT_FALSE(shot.isNull());
  const QByteArray folder = qgetenv("CALVERIN_SCREENSHOT_DIR");
  const QString size = QStringLiteral("size%1-").arg(DesignSystem::textSizeStep());
  if (!folder.isEmpty()) shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(size + name + QStringLiteral(".png")));
}

// Walks one window through its states and draws each. Without a screenshot folder it uses the
// light look only and stops after the restore state, which leaves out cleaning, the verifier that
// times out and the passphrase sheet.
TEST_F(FlowFixture, EveryStateDrawsInLightAndDark) {
  const bool full = !qgetenv("CALVERIN_SCREENSHOT_DIR").isEmpty();
  const std::vector<std::pair<QString, Appearance>> looks =
      full ? std::vector<std::pair<QString, Appearance>>{{QStringLiteral("light"), Appearance::light},
                                                         {QStringLiteral("dark"), Appearance::dark}}
           : std::vector<std::pair<QString, Appearance>>{{QStringLiteral("light"), Appearance::light}};
  const QPalette original = QApplication::palette();
  // CALVERIN_SCREENSHOT_TEXT_SIZE draws every state at that text size step.
  if (const QByteArray step = qgetenv("CALVERIN_SCREENSHOT_TEXT_SIZE"); !step.isEmpty()) {
    // This goes to the user settings and not to the fixture's ini file, so it outlives the test
    // unless it is removed, as happens at the end.
    userSettings()->setValue(QStringLiteral("textSizeStep"), step.toInt());
  }
  for (const auto& [look, appearance] : looks) {
    DesignSystem::setCurrentAppearance(appearance);
    QApplication::setPalette(DesignSystem::palette(appearance));
    // Each look gets its own model and project folder, so the second pass starts from an empty
    // window again. The window is declared after the model it points to and is therefore destroyed
    // first.
    ReziModel fresh;
    fresh.setPanels(&panels);
    fresh.setSettings(std::make_shared<platform::InMemorySettings>());
    fresh.setStore(duzadezi::MappingStore::inMemory(folder() / ("Projects-" + look.toStdString())));
    ReziWindow window(&fresh, settings);
    window.resize(1280, 800);
    window.show();
    picture(window, look + QStringLiteral("-empty"));
    bool done = false;
    // The order matters later: the front item is cleaned successfully, and the back item is used
    // for the failing verification.
    fresh.addFiles({copy("dirty.docx"), copy("revision.docx")}, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    fresh.setSelection(fresh.items().front().id);
    picture(window, look + QStringLiteral("-inspect"));
    fresh.setMode(ReziModel::Mode::clean);
    picture(window, look + QStringLiteral("-clean"));
    fresh.setMode(ReziModel::Mode::pseudonymize);
    bool opened = false;
    fresh.openProject("Matter", [&] { opened = true; });
    ASSERT_TRUE(spinUntil([&] { return opened; }));
    // The result is dropped on purpose of the picture alone: it is taken even when no texts have
    // arrived by then.
    spinUntil([&] { return !fresh.texts().empty(); }, 30);
    bool added = false;
    fresh.addValue("PERSON", {"Jane Doe", "J. Doe"}, [&] { added = true; });
    ASSERT_TRUE(spinUntil([&] { return added; }));
    window.state().setShowPlaceholders(true);
    picture(window, look + QStringLiteral("-pseudonymise"));
    fresh.setMode(ReziModel::Mode::restore);
    // A PERSON value was added above and no ORG value was, so the text mixes a placeholder of a
    // kind the project holds with one of a kind it does not.
    fresh.setRestoreInput("Dear (PERSON-1), see (ORG-4).");
    fresh.restorePastedText();
    picture(window, look + QStringLiteral("-restore"));
    if (!full) break;

    fresh.setMode(ReziModel::Mode::clean);
    const auto id = fresh.items().front().id;
    done = false;
    fresh.cleanAndVerify(id, false, panels.folder, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    picture(window, look + QStringLiteral("-passed"));
    const fs::path helper = folder() / "sleeps";
    // exec replaces the shell with sleep, so ending the helper process ends the sleep too and
    // leaves no child behind. The file is closed before it is run, since Linux refuses to execute
    // a file that is open for writing.
    std::ofstream(helper) << "#!/bin/sh\nexec /bin/sleep 1000\n";
    fs::permissions(helper, fs::perms::owner_all);
    VerifierClient::Options options;
    options.helper = helper;
    // The helper sleeps for 1000 seconds and the verifier waits 0.3, so this run reliably ends at
    // the deadline without an answer.
    options.deadline = std::chrono::milliseconds(300);
    fresh.setVerifierOptions(options);
    const auto second = fresh.items().back().id;
    // The rows answered next belong to the selected file, so the selection has to change first.
    fresh.setSelection(second);
    for (auto* row : window.workbench()->findChildren<ChoiceRow*>()) {
      if (row->selection() == -1) row->segment(0)->click();
    }
    done = false;
    // A folder of its own keeps this run apart from the document that passed and was written to
    // the export folder.
    fs::create_directories(folder() / "withheld");
    fresh.cleanAndVerify(second, false, folder() / "withheld", [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    picture(window, look + QStringLiteral("-failed"));
    // The sheet lives on the stack although the window is its parent. It is declared later and so
    // destroyed earlier, which takes it off the window's list of children before the window
    // deletes them.
    PassphraseSheet sheet(
        QStringLiteral("Seal the mapping with a passphrase"),
        QStringLiteral("Whoever opens the file on another computer needs this passphrase. Calverin does not keep it."),
        true, QStringLiteral("Export…"), &window);
    sheet.show();
    sheet.passphraseField()->setText(QStringLiteral("short"));
    picture(sheet, look + QStringLiteral("-passphrase"));
    sheet.reject();
  }
  // Appearance and palette belong to the whole process, so later tests would otherwise be drawn in
  // the last look used here.
  DesignSystem::setCurrentAppearance(Appearance::light);
  QApplication::setPalette(original);
  userSettings()->remove(QStringLiteral("textSizeStep"));
}

}  // namespace
}  // namespace rezi_window_flow_tests
}  // namespace calverin::app

namespace calverin::app {
namespace rezi_window_flow_tests {
namespace {

// What a screen reader is told: every control that takes the keyboard has a name, in each mode.
TEST_F(FlowFixture, EveryFocusableControlHasAnAccessibleName) {
  ReziWindow window(&model, settings);
  window.resize(1280, 800);
  window.show();
  addAll({copy("dirty.docx")});
  model.setSelection(model.items().front().id);
  bool opened = false;
  model.openProject("Matter", [&] { opened = true; });
  ASSERT_TRUE(spinUntil([&] { return opened; }));
  // Restore comes last because the check after the loop expects its button to be the current one.
  for (const auto mode :
       {ReziModel::Mode::inspect, ReziModel::Mode::clean, ReziModel::Mode::pseudonymize, ReziModel::Mode::restore}) {
    model.setMode(mode);
    // Lets the panes that the mode switch adds or removes settle before the children are listed.
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      // Hidden, disabled and NoFocus widgets cannot take the keyboard in this mode, so they need
      // no name here. A pane that belongs to another mode is examined when its turn comes.
      if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled()) continue;
      if (qobject_cast<QScrollBar*>(widget)) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
      // Has to be an assertion, because the next line dereferences the pointer.
      ASSERT_NE(accessible, nullptr);
      EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
          << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " in mode "
          << ReziModel::rawValue(mode);
    }
  }
  // The mode buttons and rows say their state in words.
  EXPECT_TRUE(window.modeButton(ReziModel::Mode::restore)->accessibleName().contains(QStringLiteral("current")));
  EXPECT_FALSE(window.fileList()->item(0)->data(Qt::AccessibleTextRole).toString().isEmpty());
}

}  // namespace
}  // namespace rezi_window_flow_tests
}  // namespace calverin::app
