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
#include <QTest>

#include <filesystem>
#include <fstream>

#include "../../Common/Model/SpinUntil.h"
#include "CalverinTestCorpora.h"
#include "Common/Model/AppSettings.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Office/Views/Decisions.h"
#include "Office/Views/OfficeViewKit.h"
#include "Office/Views/DocumentPane.h"
#include "Office/Views/OutcomeView.h"
#include "Office/Views/ProjectPanel.h"
#include "Office/Views/RestoreView.h"
#include "Office/Views/ReziWindow.h"
#include "Office/Views/ReziWorkbench.h"

namespace calverin::app {
namespace rezi_window_flow_tests {
namespace {

namespace fs = std::filesystem;
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

using calverin::app::testing::spinUntil;

QString shownText(QWidget* root) {
  QApplication::processEvents();  // children added to a shown pane appear on the next turn
  QStringList texts;
  for (auto* label : root->findChildren<QLabel*>()) {
    if (label->isVisibleTo(root) && !label->text().isEmpty()) texts << label->text();
  }
  return texts.join(QLatin1Char('\n'));
}

// Answers the desktop's panels: the export folder is always `folder` (or the panel is cancelled),
// a returned file is `returned`; each panel counts how often it was shown.
struct Panels : ReziModel::Panels {
  fs::path folder;
  bool cancelFolder = false;
  std::optional<fs::path> returned;
  int foldersAsked = 0;
  int returnedAsked = 0;
  std::string returnedPrompt, returnedMessage;
  std::vector<fs::path> chooseOfficeFiles() override { return {}; }
  std::vector<std::string> folderMessages;
  std::optional<fs::path> chooseFolder(const fs::path&, const std::string& message) override {
    ++foldersAsked;
    folderMessages.push_back(message);
    return cancelFolder ? std::nullopt : std::optional(folder);
  }
  std::optional<fs::path> chooseSaveLocation(const std::string&, const std::string&) override { return std::nullopt; }
  std::optional<fs::path> chooseReturnedFile(const std::string& prompt, const std::string& message) override {
    ++returnedAsked;
    returnedPrompt = prompt;
    returnedMessage = message;
    return returned;
  }
};

struct FlowFixture : ::testing::Test {
  QTemporaryDir dir;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(QDir(dir.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  ReziModel model;
  Panels panels;

  fs::path folder() const { return fs::path(dir.path().toStdString()); }
  // `options` with a verifier that never answers and is given up on soon: the check fails and
  // nothing is delivered.
  VerifierClient::Options stalled(VerifierClient::Options options = {}) const {
    const fs::path helper = folder() / "sleeps";
    std::ofstream(helper) << "#!/bin/sh\nexec /bin/sleep 1000\n";
    fs::permissions(helper, fs::perms::owner_all);
    options.helper = helper;
    options.deadline = std::chrono::milliseconds(300);
    return options;
  }
  fs::path copy(const char* name, const char* as = nullptr) {
    const fs::path target = folder() / (as ? as : name);
    fs::copy_file(corpus / name, target, fs::copy_options::overwrite_existing);
    return target;
  }
  // Work the panes started on the shared pool (the formula impact) ends before the test does.
  void TearDown() override {
    spinUntil([&] { return model.previewing().empty(); }, 60);
  }
  void SetUp() override {
    panels.folder = folder() / "out";
    fs::create_directories(panels.folder);
    model.setPanels(&panels);
    model.setSettings(std::make_shared<platform::InMemorySettings>());
    model.setStore(duzadezi::MappingStore::inMemory(folder() / "Projects"));
  }
  void addAll(const std::vector<fs::path>& files) {
    bool done = false;
    model.addFiles(files, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
  }
};

std::string run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return "(did not finish)";
  return (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
}

TEST_F(FlowFixture, ACleanThroughTheWindowIsVerifiedAndLeavesNoAuthor) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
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
    if (row->selection() == -1) row->segment(0)->click();
    decisions = window.workbench()->findChild<Decisions*>();
  }
  auto* runButton = window.workbench()->findChild<QPushButton*>(QStringLiteral("run"));
  ASSERT_NE(runButton, nullptr);
  ASSERT_TRUE(runButton->isEnabled());
  runButton->click();
  const auto id = model.items().front().id;
  ASSERT_TRUE(
      spinUntil([&] { return model.item(id)->outcome.has_value() || model.item(id)->exportError.has_value(); }));
  ASSERT_TRUE(model.item(id)->outcome.has_value()) << model.item(id)->exportError.value_or("");
  const auto& outcome = *model.item(id)->outcome;
  ASSERT_TRUE(outcome.url.has_value());
  EXPECT_NE(outcome.verification.result, duzadezi::Verification::Result::failed);
  // The workbench now shows the verifier's checks instead of the decisions.
  EXPECT_NE(window.workbench()->findChild<OutcomeView*>(), nullptr);
  EXPECT_TRUE(shownText(window.workbench()).contains(QStringLiteral("re-inspection finds nothing left in")));

  const QString output = QString::fromStdString(outcome.url->string());
  EXPECT_EQ(run(QStringLiteral("/usr/bin/python3"),
                {QStringLiteral("-c"),
                 QStringLiteral("import docx,sys; d=docx.Document(sys.argv[1]); print(repr(d.core_properties.author))"),
                 output}),
            "''\n");
  const std::string exif =
      run(QStringLiteral("exiftool"), {QStringLiteral("-s"), QStringLiteral("-Creator"),
                                       QStringLiteral("-LastModifiedBy"), QStringLiteral("-Author"), output});
  EXPECT_EQ(exif.find("Creator"), std::string::npos) << exif;
  EXPECT_EQ(exif.find("Author"), std::string::npos) << exif;
  EXPECT_EQ(exif.find("LastModifiedBy"), std::string::npos) << exif;
}

// The text of a Word file's paragraphs, as python-docx reads them.
std::string docxText(const fs::path& file) {
  return run(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import docx,sys; print('\\n'.join(p.text for p in docx.Document(sys.argv[1]).paragraphs))"),
       QString::fromStdString(file.string())});
}

// A Word file that names one person twice, a project that knows her, and the window in front.
struct PseudonymiseFixture : FlowFixture {
  std::unique_ptr<ReziWindow> window;
  fs::path offer;
  ReziModel::Id id;

  void SetUp() override {
    FlowFixture::SetUp();
    offer = folder() / "Offer.docx";
    const auto made = run(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"),
                           QStringLiteral("import docx,sys; d=docx.Document(); d.add_paragraph('Offer to Jane Roe.'); "
                                          "d.add_paragraph('Jane Roe signs below.'); d.save(sys.argv[1])"),
                           QString::fromStdString(offer.string())});
    ASSERT_TRUE(fs::exists(offer)) << made;
    window = std::make_unique<ReziWindow>(&model, settings);
    window->resize(1280, 800);
    window->show();
    addAll({offer});
    id = model.items().front().id;
    model.setSelection(id);
    bool done = false;
    model.openProject("Case", [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    done = false;
    model.addValue("PERSON", {"Jane Roe"}, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    window->modeButton(ReziModel::Mode::pseudonymize)->click();
  }
  void TearDown() override {
    window.reset();
    FlowFixture::TearDown();
  }
  QPushButton* workbenchButton(const char* name) const {
    QApplication::processEvents();
    return window->workbench()->findChild<QPushButton*>(QString::fromLatin1(name));
  }
  // Presses the workbench's run button and waits for the run to end.
  void pressRun() {
    auto* runButton = workbenchButton("run");
    ASSERT_NE(runButton, nullptr);
    ASSERT_TRUE(runButton->isEnabled());
    EXPECT_EQ(runButton->text(), QStringLiteral("Pseudonymise and Verify…"));
    runButton->click();
    ASSERT_TRUE(spinUntil([&] { return !model.item(id)->working; }));
  }
};

TEST_F(PseudonymiseFixture, APseudonymisedFileIsVerifiedShownAndRestoredFromTheWindow) {
  // A cancelled folder panel changes nothing at all.
  panels.cancelFolder = true;
  pressRun();
  EXPECT_EQ(panels.foldersAsked, 1);
  // The folder panel says what goes into the folder: pseudonymised files, not cleaned ones.
  EXPECT_EQ(panels.folderMessages.back(),
            "Pseudonymised files go into a “Calverin Exports” folder inside the folder you choose. Originals are "
            "never changed.");
  EXPECT_TRUE(model.pseudonymOutcomes().empty());
  EXPECT_FALSE(model.item(id)->exportError);
  EXPECT_FALSE(model.exportFolder());
  ASSERT_TRUE(window->undoRegistry().canUndo());  // the value added to the project

  panels.cancelFolder = false;
  pressRun();
  ASSERT_EQ(model.pseudonymOutcomes().count(id), 1u) << model.item(id)->exportError.value_or("");
  const auto outcome = model.pseudonymOutcomes().at(id);
  ASSERT_TRUE(outcome.url);
  EXPECT_EQ(outcome.url->parent_path(), panels.folder / "Calverin Exports");
  EXPECT_EQ(outcome.replacements, 2);
  const QString shown = shownText(window->workbench());
  EXPECT_TRUE(shown.contains(
      QStringLiteral("Verified. No value in the project is left in the file, and it is structurally sound.")))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("2 replacements. Pseudonymised, not anonymous."))) << shown.toStdString();
  EXPECT_NE(workbenchButton("showInFolder"), nullptr);
  EXPECT_EQ(workbenchButton("keepAnyway"), nullptr);
  // The project's earlier value steps can no longer be taken back.
  EXPECT_FALSE(window->undoRegistry().canUndo());
  const std::string written = docxText(*outcome.url);
  EXPECT_NE(written.find("Offer to (PERSON-1)."), std::string::npos) << written;
  EXPECT_EQ(written.find("Jane Roe"), std::string::npos) << written;

  // The file comes back, saved somewhere else, and is restored from the Restore view.
  const fs::path back = folder() / "Returned";
  fs::create_directories(back);
  fs::copy_file(*outcome.url, back / "Offer.docx");
  panels.returned = back / "Offer.docx";
  window->modeButton(ReziModel::Mode::restore)->click();
  auto* restoreButton = window->restoreView()->restoreFileButton();
  ASSERT_TRUE(restoreButton->isVisibleTo(window.get()));
  restoreButton->click();
  EXPECT_EQ(panels.returnedPrompt, "Restore");
  EXPECT_EQ(panels.returnedMessage,
            "A returned Word, Excel or OpenDocument file with this project's placeholders. A restored copy is "
            "written; the file itself is never changed.");
  ASSERT_TRUE(spinUntil([&] { return !model.restoringFile(); }));
  EXPECT_EQ(panels.folderMessages.back(),
            "Restored files go into a “Calverin Exports” folder inside the folder you choose. The returned file is "
            "never changed.");
  ASSERT_TRUE(model.restoreFileOutcome()) << model.restoreFileError().value_or("");
  const auto restored = *model.restoreFileOutcome();
  ASSERT_TRUE(restored.url);
  EXPECT_EQ(*restored.url, panels.folder / "Calverin Exports" / "Offer (restored).docx");
  EXPECT_EQ(restored.exact, 2);
  const std::string text = docxText(*restored.url);
  EXPECT_NE(text.find("Offer to Jane Roe."), std::string::npos) << text;
  EXPECT_EQ(text.find("(PERSON-1)"), std::string::npos) << text;
  EXPECT_EQ(docxText(back / "Offer.docx"), written);  // the returned file is as it came
  const QString notes = shownText(window->workbench());
  EXPECT_TRUE(notes.contains(QStringLiteral("2 placeholders put back exactly."))) << notes.toStdString();
  EXPECT_TRUE(notes.contains(QStringLiteral("Written as Offer (restored).docx. Offer.docx was not changed.")))
      << notes.toStdString();
  EXPECT_NE(window->workbench()->findChild<QPushButton*>(QStringLiteral("showRestored")), nullptr);

  // Again into the same folder: the next free name.
  restoreButton->click();
  ASSERT_TRUE(spinUntil([&] { return !model.restoringFile(); }));
  ASSERT_TRUE(model.restoreFileOutcome() && model.restoreFileOutcome()->url);
  EXPECT_EQ(model.restoreFileOutcome()->url->filename(), "Offer (restored) 2.docx");

  // The copy still in the exports folder cannot be restored into that same folder.
  panels.returned = *outcome.url;
  restoreButton->click();
  ASSERT_TRUE(spinUntil([&] { return !model.restoringFile(); }));
  ASSERT_TRUE(model.restoreFileError());
  EXPECT_NE(model.restoreFileError()->find("The folder you chose holds an original."), std::string::npos)
      << *model.restoreFileError();
  EXPECT_FALSE(model.restoreFileOutcome());
}

TEST_F(FlowFixture, RestoringAFileNeedsAProject) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWindow window(&model, settings);
  window.resize(1280, 800);
  window.show();
  const fs::path returned = copy("dirty.docx", "Returned.docx");
  panels.returned = returned;
  ASSERT_FALSE(model.project());
  // The window offers no button without a project; the model refuses the request all the same.
  window.modeButton(ReziModel::Mode::restore)->click();
  EXPECT_FALSE(window.restoreView()->restoreFileButton()->isVisibleTo(&window));
  window.restoreView()->chooseFileToRestore();
  model.restoreFile(returned, panels.folder);
  QApplication::processEvents();
  EXPECT_EQ(panels.returnedAsked, 0);
  EXPECT_EQ(panels.foldersAsked, 0);
  EXPECT_FALSE(model.restoringFile());
  EXPECT_FALSE(model.restoreFileOutcome() || model.restoreFileError());
}

// Adding a suggested value leaves every row where it was: the added one says so, and the next
// row's button stays under the pointer.
TEST_F(FlowFixture, AddingASuggestionKeepsTheRowsInPlace) {
  const fs::path letter = folder() / "Letter.docx";
  const auto made = run(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"),
                         QStringLiteral("import docx,sys; d=docx.Document(); d.add_paragraph('Write to "
                                        "ann.lee@example.org, bob.ray@example.org or carl.oak@example.org.'); "
                                        "d.save(sys.argv[1])"),
                         QString::fromStdString(letter.string())});
  ASSERT_TRUE(fs::exists(letter)) << made;
  ReziWindow window(&model, settings);
  window.resize(1280, 1000);
  window.show();
  addAll({letter});
  const auto id = model.items().front().id;
  model.setSelection(id);
  bool opened = false;
  model.openProject("Case", [&] { opened = true; });
  ASSERT_TRUE(spinUntil([&] { return opened; }));
  // The project holds a value already, so its panel above the list keeps its size.
  bool added = false;
  model.addValue("PERSON", {"Zed Alder"}, [&] { added = true; });
  ASSERT_TRUE(spinUntil([&] { return added; }));
  window.modeButton(ReziModel::Mode::pseudonymize)->click();
  ASSERT_TRUE(spinUntil([&] { return model.suggestions(id).size() >= 3; }, 60));
  const auto rows = [&] {
    QApplication::processEvents();
    QApplication::processEvents();
    QStringList out;
    for (auto* b : window.workbench()->findChildren<QPushButton*>()) {
      if (b->objectName().startsWith(QLatin1String("addSuggestion:")) && b->isVisibleTo(&window))
        out << b->accessibleName() + (b->isEnabled() ? QString() : QStringLiteral(" (off)"));
    }
    return out;
  };
  // The panel builds its rows after the model's suggestions arrive: wait for the rows themselves.
  QStringList before;
  ASSERT_TRUE(spinUntil(
      [&] {
        before = rows();
        return before.size() >= 3;
      },
      60));
  ASSERT_GE(before.size(), 3) << before.join(QStringLiteral(", ")).toStdString();
  // Each value is shown whole or ends in "…", and is whole in its tooltip.
  for (auto* value : window.workbench()->findChildren<office::ElidedLabel*>(QStringLiteral("suggestionValue"))) {
    if (!value->isVisibleTo(&window)) continue;
    EXPECT_FALSE(value->fullText().isEmpty());
    EXPECT_TRUE(value->text() == value->fullText() || value->text().endsWith(QChar(0x2026)))
        << value->text().toStdString() << " of " << value->fullText().toStdString();
    EXPECT_EQ(value->toolTip(), value->fullText());
  }
  auto* first = window.workbench()->findChild<QPushButton*>(QStringLiteral("addSuggestion:0"));
  auto* second = window.workbench()->findChild<QPushButton*>(QStringLiteral("addSuggestion:1"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const QRect next(second->mapTo(&window, QPoint(0, 0)), second->size());
  first->click();
  ASSERT_TRUE(spinUntil([&] { return model.suggestions(id).size() == static_cast<std::size_t>(before.size() - 1); }));
  // The rows are built again once the model's new suggestions arrive.
  QStringList after;
  spinUntil(
      [&] {
        after = rows();
        return after.size() == before.size();
      },
      30);
  ASSERT_EQ(after.size(), before.size()) << after.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(after[0].startsWith(QStringLiteral("Added "))) << after[0].toStdString();
  EXPECT_TRUE(after[0].endsWith(QStringLiteral(" (off)"))) << after[0].toStdString();
  for (int i = 1; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
  // The next row's button is where it was, under the pointer that added the first.
  auto* again = window.workbench()->findChild<QPushButton*>(QStringLiteral("addSuggestion:1"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(QRect(again->mapTo(&window, QPoint(0, 0)), again->size()), next);

  // In a window of its first size the workbench scrolls: with the rows scrolled into view, a click
  // that gives the button the keyboard as it adds leaves the list where it is.
  window.resize(960, 619);
  // The row's button on show (one of a panel built before may still be on its way out).
  const auto shown = [&](const QString& name) -> QPushButton* {
    for (auto* b : window.workbench()->findChildren<QPushButton*>(name))
      if (b->isVisibleTo(&window)) return b;
    return nullptr;
  };
  // The model's work after an add (counts, the other panes) comes in pieces: wait until the rows
  // and the column stand still.
  const auto settle = [&] {
    QString last;
    int still = 0;
    spinUntil(
        [&] {
          QTest::qWait(20);
          QString now = rows().join(QLatin1Char('|'));
          for (auto* b : window.workbench()->findChildren<QPushButton*>())
            if (b->isVisibleTo(&window)) now += QString::number(b->mapTo(&window, QPoint(0, 0)).y()) + QLatin1Char(',');
          now += QString::number(window.workbench()->verticalScrollBar()->maximum());
          still = now == last ? still + 1 : 0;
          last = now;
          return still >= 10;
        },
        30);
  };
  settle();
  QPushButton* secondShown = shown(QStringLiteral("addSuggestion:1"));
  ASSERT_NE(secondShown, nullptr);
  QScrollBar* scroll = window.workbench()->verticalScrollBar();
  ASSERT_GT(scroll->maximum(), 0) << "the workbench does not scroll at this size";
  const int top = secondShown->mapTo(window.workbench()->widget(), QPoint(0, 0)).y() - 8;
  scroll->setValue(std::min(top, scroll->maximum()));
  QApplication::processEvents();
  settle();
  const int scrolled = scroll->value();
  ASSERT_GT(scrolled, 0);
  auto* third = shown(QStringLiteral("addSuggestion:2"));
  ASSERT_NE(third, nullptr);
  const QRect following(third->mapTo(&window, QPoint(0, 0)), third->size());
  QApplication::setActiveWindow(&window);
  QPushButton* target = shown(QStringLiteral("addSuggestion:1"));
  ASSERT_NE(target, nullptr);
  QTest::mouseClick(target, Qt::LeftButton);
  ASSERT_TRUE(spinUntil([&] { return model.suggestions(id).size() == static_cast<std::size_t>(before.size() - 2); }));
  settle();
  const QStringList later = rows();
  ASSERT_EQ(later.size(), before.size()) << later.join(QStringLiteral(", ")).toStdString();
  EXPECT_TRUE(later[1].startsWith(QStringLiteral("Added "))) << later[1].toStdString();
  EXPECT_EQ(scroll->value(), scrolled);
  auto* thirdAgain = shown(QStringLiteral("addSuggestion:2"));
  ASSERT_NE(thirdAgain, nullptr);
  EXPECT_EQ(QRect(thirdAgain->mapTo(&window, QPoint(0, 0)), thirdAgain->size()), following);
  // The keyboard goes on to the next row's button, as the pointer would.
  EXPECT_EQ(QApplication::focusWidget(), thirdAgain);
}

TEST_F(PseudonymiseFixture, AWithheldFileIsKeptAnywayFromTheWindowWithoutAskingAgain) {
  model.setVerifierOptions(stalled());
  pressRun();
  ASSERT_EQ(model.pseudonymOutcomes().count(id), 1u) << model.item(id)->exportError.value_or("");
  EXPECT_FALSE(model.pseudonymOutcomes().at(id).url);
  EXPECT_FALSE(model.item(id)->exportError);
  EXPECT_TRUE(!fs::exists(panels.folder / "Calverin Exports") || fs::is_empty(panels.folder / "Calverin Exports"));
  QString shown = shownText(window->workbench());
  EXPECT_TRUE(shown.contains(
      QStringLiteral("Verification failed, so the file was not delivered. What failed is listed below.")))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Nothing was written. Keeping it anyway is recorded in the report.")));
  EXPECT_TRUE(shown.contains(QStringLiteral("2 replacements.")));
  auto* keep = workbenchButton("keepAnyway");
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(workbenchButton("showInFolder"), nullptr);

  keep->click();
  ASSERT_TRUE(spinUntil([&] { return !model.item(id)->working && model.pseudonymOutcomes().at(id).url; }));
  EXPECT_EQ(panels.foldersAsked, 1);  // the remembered folder, not the panel again
  const auto kept = model.pseudonymOutcomes().at(id);
  EXPECT_TRUE(kept.verification.result == duzadezi::Verification::Result::failed);
  EXPECT_TRUE(fs::exists(*kept.url));
  shown = shownText(window->workbench());
  EXPECT_TRUE(shown.contains(QStringLiteral("Verification failed. You kept the file anyway; the report says so.")))
      << shown.toStdString();
  EXPECT_NE(workbenchButton("showInFolder"), nullptr);
  EXPECT_EQ(workbenchButton("keepAnyway"), nullptr);
}

// A file whose check failed, so that nothing was delivered, is pseudonymised again from the window
// once the project's values change (a value the check found left in part, added): the attempt
// made with the values before gives way to the run button.
TEST_F(PseudonymiseFixture, AFailedFileIsPseudonymisedAgainOnceTheValuesChange) {
  const VerifierClient::Options usual = model.verifierOptions();
  model.setVerifierOptions(stalled(usual));
  pressRun();
  ASSERT_EQ(model.pseudonymOutcomes().count(id), 1u) << model.item(id)->exportError.value_or("");
  ASSERT_FALSE(model.pseudonymOutcomes().at(id).url);
  EXPECT_EQ(workbenchButton("run"), nullptr);
  ASSERT_NE(workbenchButton("keepAnyway"), nullptr);

  model.setVerifierOptions(usual);
  bool added = false;
  model.addValue("PERSON", {"Roe"}, [&] { added = true; });
  ASSERT_TRUE(spinUntil([&] { return added; }));
  EXPECT_EQ(model.pseudonymOutcomes().count(id), 0u);
  pressRun();
  ASSERT_EQ(model.pseudonymOutcomes().count(id), 1u) << model.item(id)->exportError.value_or("");
  const auto outcome = model.pseudonymOutcomes().at(id);
  ASSERT_TRUE(outcome.url);
  EXPECT_TRUE(outcome.verification.result == duzadezi::Verification::Result::passed);
  const std::string text = docxText(*outcome.url);
  EXPECT_EQ(text.find("Roe"), std::string::npos) << text;
}

TEST_F(FlowFixture, ATruncatedSpreadsheetSaysWhyAndNothingIsWritten) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWindow window(&model, settings);
  window.resize(1200, 760);
  window.show();
  const fs::path broken = folder() / "cut.xlsx";
  {
    // The first kilobyte of a real package: a ZIP with no central directory.
    std::ifstream in(corpus / "dangling_rels.xlsx", std::ios::binary);
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::ofstream(broken, std::ios::binary).write(head.data(), in.gcount());
  }
  addAll({broken});
  ASSERT_EQ(model.items().size(), 1u);
  const auto& item = model.items().front();
  ASSERT_TRUE(item.problem.has_value());
  EXPECT_TRUE(window.fileList()->item(0)->text().contains(QStringLiteral("Can't be cleaned")));
  model.setSelection(item.id);
  EXPECT_TRUE(shownText(window.workbench()).contains(QString::fromStdString(*item.problem)));
  model.setMode(ReziModel::Mode::clean);
  EXPECT_EQ(window.workbench()->findChild<Decisions*>(), nullptr);
  EXPECT_TRUE(fs::is_empty(panels.folder));
}

// Pictures of every state, in light and dark and at text size 2, when a folder is named.
void picture(QWidget& widget, const QString& name) {
  // Let panes shown and measured on later turns settle, as they do before a person looks.
  for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
  const QPixmap shot = widget.grab();
  EXPECT_FALSE(shot.isNull());
  const QByteArray folder = qgetenv("CALVERIN_SCREENSHOT_DIR");
  const QString size = QStringLiteral("size%1-").arg(DesignSystem::textSizeStep());
  if (!folder.isEmpty()) shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(size + name + QStringLiteral(".png")));
}

TEST_F(FlowFixture, EveryStateDrawsInLightAndDark) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const bool full = !qgetenv("CALVERIN_SCREENSHOT_DIR").isEmpty();
  const std::vector<std::pair<QString, Appearance>> looks =
      full ? std::vector<std::pair<QString, Appearance>>{{QStringLiteral("light"), Appearance::light},
                                                         {QStringLiteral("dark"), Appearance::dark}}
           : std::vector<std::pair<QString, Appearance>>{{QStringLiteral("light"), Appearance::light}};
  const QPalette original = QApplication::palette();
  // CALVERIN_SCREENSHOT_TEXT_SIZE draws every state at that text size step.
  if (const QByteArray step = qgetenv("CALVERIN_SCREENSHOT_TEXT_SIZE"); !step.isEmpty()) {
    userSettings()->setValue(QStringLiteral("textSizeStep"), step.toInt());
  }
  for (const auto& [look, appearance] : looks) {
    DesignSystem::setCurrentAppearance(appearance);
    QApplication::setPalette(DesignSystem::palette(appearance));
    ReziModel fresh;
    fresh.setPanels(&panels);
    fresh.setSettings(std::make_shared<platform::InMemorySettings>());
    fresh.setStore(duzadezi::MappingStore::inMemory(folder() / ("Projects-" + look.toStdString())));
    ReziWindow window(&fresh, settings);
    window.resize(1280, 800);
    window.show();
    picture(window, look + QStringLiteral("-empty"));
    bool done = false;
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
    spinUntil([&] { return !fresh.texts().empty(); }, 30);
    bool added = false;
    fresh.addValue("PERSON", {"Jane Doe", "J. Doe"}, [&] { added = true; });
    ASSERT_TRUE(spinUntil([&] { return added; }));
    window.state().setShowPlaceholders(true);
    picture(window, look + QStringLiteral("-pseudonymise"));
    fresh.setMode(ReziModel::Mode::restore);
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
    fresh.setVerifierOptions(stalled());
    const auto second = fresh.items().back().id;
    fresh.setSelection(second);
    for (auto* row : window.workbench()->findChildren<ChoiceRow*>()) {
      if (row->selection() == -1) row->segment(0)->click();
    }
    done = false;
    fs::create_directories(folder() / "withheld");
    fresh.cleanAndVerify(second, false, folder() / "withheld", [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    picture(window, look + QStringLiteral("-failed"));
    PassphraseSheet sheet(
        QStringLiteral("Seal the mapping with a passphrase"),
        QStringLiteral("Whoever opens the file on another computer needs this passphrase. Calverin does not keep it."),
        true, QStringLiteral("Export…"), &window);
    sheet.show();
    sheet.passphraseField()->setText(QStringLiteral("short"));
    picture(sheet, look + QStringLiteral("-passphrase"));
    sheet.reject();
  }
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
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWindow window(&model, settings);
  window.resize(1280, 800);
  window.show();
  addAll({copy("dirty.docx")});
  model.setSelection(model.items().front().id);
  bool opened = false;
  model.openProject("Matter", [&] { opened = true; });
  ASSERT_TRUE(spinUntil([&] { return opened; }));
  for (const auto mode :
       {ReziModel::Mode::inspect, ReziModel::Mode::clean, ReziModel::Mode::pseudonymize, ReziModel::Mode::restore}) {
    model.setMode(mode);
    for (int turn = 0; turn < 3; ++turn) QApplication::processEvents();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus || !widget->isEnabled()) continue;
      if (qobject_cast<QScrollBar*>(widget)) continue;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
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
