/*
 * Checks the shell command that links the command line tools, the box that offers it, the drawn
 * mark, the text size steps, the About text and the start screen. The command tests fill a
 * temporary folder with small files and let the execute bit decide which of them count as tools.
 * offerInstallation hands its box to a callback, which inspects it and clicks or rejects. Tests
 * that compare positions or widths show the widget and run the event loop first, because layout
 * settles the geometry. The clipboard and the user settings file outlive a single test, so what a
 * test leaves there matters.
 */
#include "Shell/Views/CommandLineTool.h"

#include "calverin/platform/Sandbox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

namespace calverin::app {
namespace {

namespace fs = std::filesystem;

TEST(CommandLineTool, TheCommandLinksOnlyTheExecutableToolsAndQuotesEveryPath) {
  QTemporaryDir dir;
  // The space and the apostrophe are the hard cases for quoting: unquoted, a space splits the path
  // into two words, and an apostrophe closes a single-quoted word.
  const fs::path tools = fs::path(dir.path().toStdString()) / "Ann's app";
  fs::create_directories(tools);
  // With no tool in the folder there is no command at all, so callers must test the optional
  // before they read it.
  EXPECT_FALSE(CommandLineTool::command(tools).has_value());
  std::ofstream(tools / "calverin-rezi") << "#!/bin/sh\n";
  // A new file from ofstream has no execute bit, so this one exists but must be left out until the
  // chmod further down.
  std::ofstream(tools / "calverin") << "not executable";
  ::chmod((tools / "calverin-rezi").c_str(), 0755);
  EXPECT_EQ(CommandLineTool::availableTools(tools), QStringList{QStringLiteral("calverin-rezi")});
  const QString word = CommandLineTool::shellWord(tools / "calverin-rezi");
  EXPECT_EQ(CommandLineTool::command(tools), QStringLiteral("sudo mkdir -p /usr/local/bin && sudo ln -sf ") + word +
                                                 QStringLiteral(" /usr/local/bin/calverin-rezi"));
  // The quote in the folder's name cannot end the word early: the shell reads the path back whole.
  QProcess echo;
  // printf %s adds no newline, so the output can be compared with the path exactly. It also
  // repeats its format for further arguments: a path split at the space would come back with
  // "Ann's" and "app" run together.
  echo.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + word});
  ASSERT_TRUE(echo.waitForFinished());
  EXPECT_EQ(QString::fromUtf8(echo.readAllStandardOutput()),
            QString::fromStdString((tools / "calverin-rezi").string()));

  ::chmod((tools / "calverin").c_str(), 0755);
  // One mkdir serves both links, and calverin comes before calverin-rezi. The && chain stops at
  // the first step that fails, and ln -sf replaces a link that is already there, so the command
  // can be run again.
  EXPECT_EQ(CommandLineTool::command(tools), QStringLiteral("sudo mkdir -p /usr/local/bin && sudo ln -sf ") +
                                                 CommandLineTool::shellWord(tools / "calverin") +
                                                 QStringLiteral(" /usr/local/bin/calverin && sudo ln -sf ") + word +
                                                 QStringLiteral(" /usr/local/bin/calverin-rezi"));
}

TEST(CommandLineTool, CopyCommandPutsItOnTheClipboardAndCancelLeavesItAlone) {
  QTemporaryDir dir;
  const fs::path tools(dir.path().toStdString());
  std::ofstream(tools / "calverin") << "#!/bin/sh\n";
  ::chmod((tools / "calverin").c_str(), 0755);
  // Makes a callback that clicks the button with exactly this text, after checking that the box
  // has its command label. Both the Cancel and the copy case go through it.
  const auto answer = [](const QString& button) {
    return [button](QMessageBox& box) {
      EXPECT_NE(box.findChild<QLabel*>(QStringLiteral("command")), nullptr);
      for (QAbstractButton* b : box.buttons())
        if (b->text() == button) b->click();
    };
  };
  // A known text goes in first, so the check after Cancel notices a clipboard that was cleared as
  // well as one that was overwritten.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  CommandLineTool::offerInstallation(tools, answer(QStringLiteral("Cancel")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  // The executable tool made above guarantees a value here. The string is kept because the tool is
  // removed later, and command() could then no longer supply it.
  const QString copied = *CommandLineTool::command(tools);
  CommandLineTool::offerInstallation(tools, answer(QStringLiteral("Copy Command")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
  // Without a tool: no command to show and nothing to copy.
  fs::remove(tools / "calverin");
  CommandLineTool::offerInstallation(tools, [](QMessageBox& box) {
    EXPECT_EQ(box.findChild<QLabel*>(QStringLiteral("command")), nullptr);
    for (QAbstractButton* b : box.buttons()) EXPECT_NE(b->text(), QStringLiteral("Copy Command"));
  });
  // The clipboard still holds the command from the earlier copy, so a box without a tool must
  // write nothing, not even an empty text.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
}

TEST(CommandLineTool, TheCommandIsShownAboveTheButtons) {
  QTemporaryDir dir;
  const fs::path tools(dir.path().toStdString());
  std::ofstream(tools / "calverin-rezi") << "#!/bin/sh\n";
  ::chmod((tools / "calverin-rezi").c_str(), 0755);
  // The position checks sit inside the callback and would pass unnoticed if it never ran. The flag
  // is set only after the label and the buttons were found.
  bool shown = false;
  CommandLineTool::offerInstallation(tools, [&](QMessageBox& box) {
    box.show();
    QCoreApplication::processEvents();
    auto* command = box.findChild<QLabel*>(QStringLiteral("command"));
    auto* buttons = box.findChild<QDialogButtonBox*>();
    ASSERT_NE(command, nullptr);
    ASSERT_NE(buttons, nullptr);
    ASSERT_TRUE(command->isVisible());
    shown = true;
    // Read first, then answered: the command lies above the buttons, under the explanation.
    EXPECT_LE(command->mapTo(&box, QPoint(0, command->height())).y(), buttons->mapTo(&box, QPoint(0, 0)).y());
    // Both edges are mapped to the box's coordinates, because widgets with different parents
    // cannot be compared by their own positions.
    for (auto* text : box.findChildren<QLabel*>()) {
      if (text->text().startsWith(QStringLiteral("Calverin does not write"))) {
        EXPECT_LE(text->mapTo(&box, QPoint(0, text->height())).y(), command->mapTo(&box, QPoint(0, 0)).y());
      }
    }
    box.reject();
  });
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace calverin::app

#include "Common/Model/TextSizeChoice.h"
#include "Common/Views/Design/Brand.h"
#include "Shell/Views/AppMenus.h"

namespace calverin::app {
namespace {

TEST(Brand, TheMarkDrawsItsSquareFrom36PointsWide) {
  EXPECT_TRUE(CalverinMark::squareFor(30).isEmpty());
  const QRectF square = CalverinMark::squareFor(36);
  // At 36 points the square is 4.5 wide, an eighth of the mark, and starts 3.75 in from both the
  // left and the top.
  EXPECT_DOUBLE_EQ(square.width(), 4.5);
  EXPECT_DOUBLE_EQ(square.x(), 3.75);
  EXPECT_DOUBLE_EQ(square.y(), 3.75);
}

TEST(AppMenus, TextSizeStepsAreClampedAndTheAboutTextSaysHowToCheck) {
  int count = 0;
  const TextSizeChoice* choices = textSizeChoices(&count);
  // The function returns a bare pointer and reports the length through count, so this must stop
  // the test before choices[3] is read.
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(choices[3].title, "Largest");
  EXPECT_EQ(choices[3].step, 2);
  // A step outside the range moves to the nearest end: 5 becomes 2, the step of the last choice,
  // and -3 becomes -1.
  EXPECT_EQ(effectiveTextSizeStep(5), 2);
  EXPECT_EQ(effectiveTextSizeStep(-3), -1);
  EXPECT_TRUE(aboutText(true).startsWith(QStringLiteral("Your documents never leave this computer.")));
  EXPECT_TRUE(aboutText(true).contains(QStringLiteral("grep Seccomp /proc/")));
}

TEST(AppMenus, TheAboutTextSaysTheNetworkIsOffOnlyWhenItIs) {
  const QString off = QStringLiteral("runs with its network switched off");
  EXPECT_TRUE(aboutText(true).contains(off));
  EXPECT_FALSE(aboutText(false).contains(off));
  // The way to check the claim goes with the claim: when the network is not off, neither may
  // appear.
  EXPECT_FALSE(aboutText(false).contains(QStringLiteral("grep Seccomp")));
  EXPECT_TRUE(aboutText(false).contains(QStringLiteral("could not switch its own network access off")));
  // This test program never switched its network off, and the text for it says so.
  ASSERT_FALSE(platform::sandbox::networkDenied());
  // Without an argument the text follows the state of the running process, which the line above
  // has just established.
  EXPECT_FALSE(aboutText().contains(off));
}

}  // namespace
}  // namespace calverin::app

#include "Common/Views/Window/StartScreen.h"
#include "calverin/platform/Paths.h"
#include "Review/Model/Window/ToolbarItems.h"

namespace calverin::app {
namespace {

TEST(StartScreen, TheClaimAndTheBandOfLines) {
  EXPECT_EQ(StartScreen::claim(), QStringLiteral("It is read on this computer and nowhere else."));
  // The first point of the middle lines lies near 0.417 of the page's height.
  EXPECT_NEAR(DropPage::lineY(0, 0, 1.0), 0.41708 + (-0.5) * 0.22 * std::cos(6.283185307179586 * 0.08), 1e-4);
  int drops = 0;
  StartScreen screen({{QStringLiteral("Open…"), QStringLiteral("Ctrl+O"), true, [] {}}},
                     [&](const QStringList&) { ++drops; });
  auto* page = screen.findChild<DropPage*>();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->accessibleName().endsWith(StartScreen::claim()));
}

// At every text size each command shows its whole title and its keys in a window of the usual size.
TEST(StartScreen, ACommandAndItsKeysAreNeverCutAtAnyTextSize) {
  QSettings user(QString::fromStdString(platform::paths::userSettingsFile().string()), QSettings::IniFormat);
  for (const int step : {0, 1, 2}) {
    user.setValue("textSizeStep", step);
    // The step is written to the file before the screen is built, and each step gets a new screen.
    user.sync();
    StartScreen screen({{QStringLiteral("Choose Documents or a Folder…"), QStringLiteral("Ctrl+Shift+O"), true, [] {}}},
                       [](const QStringList&) {});
    screen.resize(1200, 800);
    screen.show();
    QCoreApplication::processEvents();
    // sizeHint is the width a row asks for to show its content whole, so a narrower row would be
    // cut.
    for (QWidget* row : screen.commandRows()) EXPECT_GE(row->width(), row->sizeHint().width()) << step;
  }
  // Removing the key brings back the default size for whatever reads this file next.
  user.remove("textSizeStep");
  user.sync();
}

TEST(StartScreen, TheProfileLineNamesTheProfileUnderTheVersionAboveTheCommands) {
  StartScreen screen({{QStringLiteral("Open…"), QStringLiteral("Ctrl+O"), true, [] {}},
                      {QStringLiteral("Settings…"), QString(), false, [] {}}},
                     [](const QStringList&) {});
  screen.resize(900, 700);
  screen.show();
  QCoreApplication::processEvents();
  auto* line = screen.findChild<QLabel*>(QStringLiteral("profileLine"));
  ASSERT_NE(line, nullptr);
  const auto top = [&](QWidget* w) { return w->mapTo(&screen, QPoint(0, 0)).y(); };
  QLabel* version = nullptr;
  for (auto* l : screen.findChildren<QLabel*>())
    if (l->text().startsWith(QStringLiteral("Version "))) version = l;
  ASSERT_NE(version, nullptr);
  // Measured while the profile line is hidden, as the position the commands must return to once
  // its text is taken away.
  const int commandsWithout = top(screen.commandRows().front());
  EXPECT_FALSE(line->isVisible());
  EXPECT_EQ(screen.profileLine(), QString());

  screen.setProfileLine(QStringLiteral("Profile: Default"));
  QCoreApplication::processEvents();
  ASSERT_TRUE(line->isVisible());
  EXPECT_EQ(screen.profileLine(), QStringLiteral("Profile: Default"));
  EXPECT_GE(top(line), top(version) + version->height());
  EXPECT_LE(top(line) + line->height(), top(screen.commandRows().front()));
  // Taken away again, the commands move back up to where they were.
  screen.setProfileLine(QString());
  QCoreApplication::processEvents();
  EXPECT_EQ(top(screen.commandRows().front()), commandsWithout);

  // A country's description is longer than the column: every word stays inside the line's box.
  const QString longLine = profileLine(QStringLiteral("Netherlands"), std::string("NL"));
  screen.setProfileLine(longLine);
  QCoreApplication::processEvents();
  const QRect box = line->contentsRect();
  // Wraps the text at the label's own width with 10000 of height to spare, so the result is the
  // height it really needs. Text that needs three lines in a box two lines high would fail below.
  const QRect needed = line->fontMetrics().boundingRect(QRect(0, 0, box.width(), 10000), Qt::TextWordWrap, longLine);
  EXPECT_GT(longLine.size(), 80);
  EXPECT_LE(needed.width(), box.width());
  EXPECT_LE(needed.height(), box.height());
  EXPECT_LE(line->mapTo(&screen, QPoint(line->width(), 0)).x(), screen.width());
  EXPECT_LE(top(line) + line->height(), top(screen.commandRows().front()));
}

}  // namespace
}  // namespace calverin::app
