#include "Office/Views/ReziWindow.h"

#include "Common/Views/Design/ViewPieces.h"
#include "Office/Views/DocumentPane.h"
#include "Office/Views/OutcomeView.h"
#include "Office/Views/ReziWorkbench.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include "../../Common/Model/SpinUntil.h"
#include "CalverinTestCorpora.h"
#include "Common/Views/Viewer/ReadingText.h"

namespace calverin::app {
namespace rezi_window_tests {
namespace {

namespace fs = std::filesystem;
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

using calverin::app::testing::spinUntil;

// Every label's text under `root`, one per line, as the person would read them.
QString shownText(QWidget* root) {
  QStringList texts;
  for (auto* label : root->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) texts << label->text();
  }
  return texts.join(QLatin1Char('\n'));
}

struct WindowFixture : ::testing::Test {
  QTemporaryDir dir;
  std::shared_ptr<QSettings> settings =
      std::make_shared<QSettings>(QDir(dir.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
  ReziModel model;

  fs::path copy(const char* name, const std::string& as = {}) {
    const fs::path target = fs::path(dir.path().toStdString()) / (as.empty() ? std::string(name) : as);
    fs::copy_file(corpus / name, target, fs::copy_options::overwrite_existing);
    return target;
  }
  void addAll(const std::vector<fs::path>& files) {
    bool done = false;
    model.addFiles(files, [&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
  }
};

TEST_F(WindowFixture, EmptyStateThenThreeColumns) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWindow window(&model, settings);
  window.resize(1100, 700);
  window.show();
  EXPECT_GE(window.minimumWidth(), 960);
  EXPECT_GE(window.minimumHeight(), 600);
  EXPECT_TRUE(window.emptyState()->isVisible());
  EXPECT_FALSE(window.columns()->isVisible());
  bool officeDropTitle = false;
  for (auto* label : window.emptyState()->findChildren<QLabel*>()) {
    officeDropTitle = officeDropTitle || label->text() == QStringLiteral("Drop a Word, Excel or LibreOffice file");
  }
  EXPECT_TRUE(officeDropTitle);
  // A screen reader hears the drop area as it reads: Office files, not PDFs or images.
  QStringList dropNames;
  for (auto* widget : window.emptyState()->findChildren<QWidget*>()) {
    if (widget->accessibleName().startsWith(QStringLiteral("Drop "))) dropNames << widget->accessibleName();
  }
  EXPECT_EQ(dropNames, QStringList{QStringLiteral(
                           "Drop a Word, Excel or LibreOffice file It is read on this computer and nowhere else.")})
      << dropNames.join(QStringLiteral(" / ")).toStdString();

  addAll({copy("dirty.docx")});
  EXPECT_FALSE(window.emptyState()->isVisible());
  EXPECT_TRUE(window.columns()->isVisible());
  ASSERT_EQ(window.fileList()->count(), 1);
  const QString row = window.fileList()->item(0)->text();
  EXPECT_TRUE(row.startsWith(QStringLiteral("dirty.docx\nDOCX · "))) << row.toStdString();
  // The row says its state in words for the screen reader, not only in colour.
  EXPECT_TRUE(window.fileList()->item(0)->data(Qt::AccessibleTextRole).toString().contains(QStringLiteral("DOCX")));

  // Restore mode shows the columns even with no file.
  model.remove(model.items().front().id);
  EXPECT_TRUE(window.emptyState()->isVisible());
  model.setMode(ReziModel::Mode::restore);
  EXPECT_TRUE(window.columns()->isVisible());
}

TEST_F(WindowFixture, ModeButtonsFollowTheModelAndSayWhichIsCurrent) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWindow window(&model, settings);
  window.show();
  addAll({copy("dirty.docx")});
  window.modeButton(ReziModel::Mode::clean)->click();
  EXPECT_EQ(model.mode(), ReziModel::Mode::clean);
  EXPECT_TRUE(window.modeButton(ReziModel::Mode::clean)->isChecked());
  EXPECT_TRUE(window.modeButton(ReziModel::Mode::clean)->accessibleName().contains(QStringLiteral("current")));
  EXPECT_FALSE(window.modeButton(ReziModel::Mode::inspect)->accessibleName().contains(QStringLiteral("current")));
  model.setMode(ReziModel::Mode::pseudonymize);
  EXPECT_TRUE(window.modeButton(ReziModel::Mode::pseudonymize)->isChecked());
  EXPECT_FALSE(window.modeButton(ReziModel::Mode::clean)->isChecked());
}

TEST_F(WindowFixture, SelectingARowShowsTheFileAndRestartsThePreviewOnlyWhenTheKeyChanges) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWindow window(&model, settings);
  window.resize(1100, 700);
  window.show();
  addAll({copy("dirty.docx"), copy("comment.docx")});
  const int restarts = window.previewRestarts();
  window.fileList()->setCurrentRow(1);
  EXPECT_EQ(model.selection(), model.items()[1].id);
  EXPECT_EQ(window.titleLine(), QStringLiteral("Office Files — comment.docx"));
  EXPECT_EQ(window.previewRestarts(), restarts + 1);
  model.setMode(ReziModel::Mode::clean);  // inspect to clean: the key is unchanged
  EXPECT_EQ(window.previewRestarts(), restarts + 1);
  model.setMode(ReziModel::Mode::pseudonymize);  // no project open: still inactive
  EXPECT_EQ(window.previewRestarts(), restarts + 1);
  model.setStore(duzadezi::MappingStore::inMemory(fs::path(dir.path().toStdString()) / "Projects"));
  bool opened = false;
  model.openProject("Matter", [&] { opened = true; });
  ASSERT_TRUE(spinUntil([&] { return opened; }));
  // Opening the project restarts it; the selected file's text arriving meanwhile may once more.
  EXPECT_GE(window.previewRestarts(), restarts + 2);
  EXPECT_TRUE(window.previewKey().active);
  // In Pseudonymise mode the window has the selected file's text read for its preview.
  EXPECT_TRUE(spinUntil([&] { return window.previewKey().hasText; }, 60));
  const int settled = window.previewRestarts();
  window.setShowsWorkbench(true);  // a rebuild with the same four facts
  EXPECT_EQ(window.previewRestarts(), settled);

  // Two inspected files: the Clean All bar shows, except in Restore mode.
  EXPECT_TRUE(window.cleanAllButton()->isVisible());
  EXPECT_TRUE(window.cleanAllButton()->isEnabled());
  model.setMode(ReziModel::Mode::restore);
  EXPECT_FALSE(window.cleanAllButton()->isVisible());
  model.setMode(ReziModel::Mode::clean);

  // The question names the ready files in its button; Cancel only closes it.
  model.setAskingAboutUndecided(true);
  window.askAboutUndecided();
  auto* box = window.findChild<QMessageBox*>(QStringLiteral("undecided"));
  ASSERT_NE(box, nullptr);
  bool namesReady = false;
  for (auto* button : box->buttons())
    namesReady = namesReady || button->text() == QStringLiteral("Clean the 2 Ready Files…");
  EXPECT_TRUE(namesReady);
  box->button(QMessageBox::Cancel)->click();
  EXPECT_FALSE(model.isAskingAboutUndecided());
  EXPECT_FALSE(model.cleanAllProgress().has_value());
}

// A file is selected as soon as it is added, before its inspection is in: once the inspection
// arrives its text is read, and the pane leaves "Reading the text…" for the text itself.
TEST_F(WindowFixture, TheDocumentPaneShowsTheTextOfAFileSelectedBeforeItsInspection) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWindow window(&model, settings);
  window.resize(1100, 700);
  window.show();
  bool added = false;
  model.addFiles({copy("dirty.docx")}, [&] { added = true; });
  ASSERT_EQ(model.items().size(), 1u);
  const auto id = model.items().front().id;
  EXPECT_EQ(model.selection(), id);
  EXPECT_FALSE(model.items().front().inventory.has_value());
  ASSERT_TRUE(spinUntil([&] { return added; }));
  ASSERT_TRUE(spinUntil([&] { return window.documentPane()->content() != QStringLiteral("reading"); }, 60))
      << "the pane still says it is reading the text";
  ASSERT_EQ(window.documentPane()->content(), QStringLiteral("text"));
  ASSERT_EQ(model.texts().count(id), 1u);
  EXPECT_EQ(window.documentPane()->textView()->toPlainText(), QString::fromStdString(model.texts().at(id)));
}

TEST_F(WindowFixture, WorkbenchSwitchIsStoredAndRead) {
  {
    ReziWindow window(&model, settings);
    window.show();
    EXPECT_TRUE(window.showsWorkbench());
    window.setShowsWorkbench(false);
  }
  settings->sync();
  ReziWindow again(&model, settings);
  again.show();
  EXPECT_FALSE(again.showsWorkbench());
}

TEST_F(WindowFixture, NonOfficeDropShowsItsNoticeAndAddsNothing) {
  ReziWindow window(&model, settings);
  window.show();
  const fs::path text = fs::path(dir.path().toStdString()) / "notes.txt";
  std::ofstream(text) << "hello";
  struct Router : ReziModel::Router {
    std::vector<fs::path> routed;
    void openInReview(const std::vector<fs::path>& files) override { routed = files; }
  } router;
  model.setRouter(&router);
  model.setMode(ReziModel::Mode::restore);  // columns visible so the notice bar can show
  model.add({text});
  EXPECT_TRUE(model.items().empty());
  if (model.dropNotice()) {
    const auto notice = window.findChildren<QLabel*>();
    bool shown = false;
    for (auto* label : notice)
      shown = shown || (label->isVisible() && label->text() == QString::fromStdString(*model.dropNotice()));
    EXPECT_TRUE(shown);
  }
}

// The whole window is a drop target: its highlight shows while files hover over it, goes when
// they leave or land, and a landed Office file joins the list.
TEST_F(WindowFixture, TheDropHighlightShowsOnlyWhileFilesHoverOverTheWindow) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWindow window(&model, settings);
  window.resize(1100, 700);
  window.show();
  addAll({copy("dirty.docx")});
  DropTargetRing* ring = window.dropHighlight();
  ASSERT_NE(ring, nullptr);
  EXPECT_FALSE(ring->isTargeted());
  EXPECT_EQ(ring->geometry(), window.rect());
  EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents));

  QMimeData text;
  text.setText(QStringLiteral("not a file"));
  QDragEnterEvent words(QPoint(500, 300), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &words);
  EXPECT_FALSE(ring->isTargeted()) << "only files light it";

  const fs::path second = copy("comment.docx");
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(second.string()))});
  QDragEnterEvent enter(QPoint(500, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &enter);
  EXPECT_TRUE(ring->isTargeted());
  QDragLeaveEvent leave;
  QApplication::sendEvent(&window, &leave);
  EXPECT_FALSE(ring->isTargeted());

  QApplication::sendEvent(&window, &enter);
  ASSERT_TRUE(ring->isTargeted());
  QDropEvent drop(QPointF(500, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window, &drop);
  EXPECT_FALSE(ring->isTargeted());
  ASSERT_TRUE(spinUntil([&] { return model.items().size() == 2 && model.items().back().inventory.has_value(); }));
  EXPECT_EQ(model.items().back().url.filename(), "comment.docx");

  window.resize(1200, 760);
  QApplication::processEvents();
  EXPECT_EQ(ring->geometry(), window.rect());
}

}  // namespace
}  // namespace rezi_window_tests
}  // namespace calverin::app

namespace calverin::app {
namespace rezi_window_tests {
namespace {

// Saves what the window looks like when a folder for pictures is named (run under Xvfb to look).
void picture(QWidget& window, const char* name) {
  const QPixmap shot = window.grab();
  EXPECT_FALSE(shot.isNull());
  const QByteArray folder = qgetenv("CALVERIN_SCREENSHOT_DIR");
  if (!folder.isEmpty()) shot.save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromUtf8(name)) + ".png");
}

TEST_F(WindowFixture, PassedAndFailedOutcomesShowTheirChecks) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWindow window(&model, settings);
  window.resize(1200, 760);
  window.show();
  picture(window, "empty");
  addAll({copy("dirty.docx")});
  const auto id = model.items().front().id;
  model.setSelection(id);
  model.setMode(ReziModel::Mode::clean);
  picture(window, "inspected");
  const fs::path out = fs::path(dir.path().toStdString()) / "out";
  fs::create_directories(out);

  bool done = false;
  model.cleanAndVerify(id, false, out, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  ASSERT_TRUE(model.item(id)->outcome.has_value());
  EXPECT_EQ(window.fileList()->item(0)->text(), QStringLiteral("dirty.docx\nCleaned and verified"));
  ASSERT_NE(window.workbench()->findChild<OutcomeView*>(), nullptr);
  EXPECT_TRUE(shownText(window.workbench()).contains(QStringLiteral("re-inspection finds nothing left in")))
      << shownText(window.workbench()).toStdString();
  picture(window, "passed");

  // A verifier that never answers: the check fails, nothing is delivered, the line says why.
  const fs::path helper = fs::path(dir.path().toStdString()) / "sleeps";
  std::ofstream(helper) << "#!/bin/sh\nexec /bin/sleep 1000\n";
  fs::permissions(helper, fs::perms::owner_all);
  VerifierClient::Options options;
  options.helper = helper;
  options.deadline = std::chrono::milliseconds(300);
  model.setVerifierOptions(options);
  fs::remove_all(out);
  fs::create_directories(out);
  done = false;
  model.cleanAndVerify(id, false, out, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  EXPECT_EQ(window.fileList()->item(0)->text(), QStringLiteral("dirty.docx\nFailed — not delivered"));
  EXPECT_TRUE(shownText(window.workbench()).contains(QStringLiteral("the verifier did not answer within")));
  // Nothing was delivered: the person may keep it anyway, and is told that nothing was written.
  EXPECT_NE(window.workbench()->findChild<QPushButton*>(QStringLiteral("keepAnyway")), nullptr);
  EXPECT_TRUE(fs::is_empty(out));
  picture(window, "failed");
}

}  // namespace
}  // namespace rezi_window_tests
}  // namespace calverin::app
