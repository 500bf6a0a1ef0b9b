// The Help menu in the order a user meets it, the pages that come with the app opened from disk
// (never the network), and the About panel with its claim and its strip of redacted words.
#include "Shell/Views/HelpLinks.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>

namespace calverin::app {
namespace {

TEST(HelpMenu, ItemsComeInOrderAndReachTheirActions) {
  QMainWindow window;
  QMenu menu;
  int tours = 0;
  int shortcuts = 0;
  fillHelpMenu(menu, &window, {[&] { ++tours; }, [&] { ++shortcuts; }});
  QStringList titles;
  for (QAction* action : menu.actions()) titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(titles, (QStringList{"Calverin Help", "What the Check Covers", "How to Check It Cannot Connect", "-",
                                 "Take the Tour", "Keyboard Shortcuts", "-", "Privacy Notice", "Contact Support…", "-",
                                 "About Calverin"}));
  const auto action = [&](const QString& title) -> QAction* {
    for (QAction* a : menu.actions())
      if (a->text() == title) return a;
    return nullptr;
  };
  EXPECT_EQ(action("Keyboard Shortcuts")->shortcut(), QKeySequence(QStringLiteral("Ctrl+/")));
  action("Take the Tour")->trigger();
  action("Keyboard Shortcuts")->trigger();
  EXPECT_EQ(tours, 1);
  EXPECT_EQ(shortcuts, 1);
}

TEST(HelpMenu, PagesThatComeWithTheAppAreReadFromDisk) {
  // The check's limits and the no-connection page are files beside the app, so they open with no
  // network; the acknowledgements exist only as such a file.
  for (const QUrl& url : {HelpLinks::whatTheCheckCovers(), HelpLinks::noConnection()}) {
    ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
    EXPECT_TRUE(QFileInfo::exists(url.toLocalFile())) << url.toLocalFile().toStdString();
  }
  const auto acknowledgements = HelpLinks::acknowledgements();
  ASSERT_TRUE(acknowledgements.has_value());
  EXPECT_TRUE(QFileInfo::exists(acknowledgements->toLocalFile()));
  EXPECT_EQ(HelpLinks::privacy().scheme(), QStringLiteral("https"));
  EXPECT_EQ(HelpLinks::supportMail().scheme(), QStringLiteral("mailto"));
}

TEST(HelpMenu, AboutPanelShowsTheClaimAndThreeRedactedWords) {
  const QImage bar = aboutBar(2.0, Qt::black);
  EXPECT_EQ(bar.size(), QSize(264, 8));
  EXPECT_EQ(bar.deviceIndependentSize(), QSizeF(132, 4));
  // Columns, in points, of the eleven bars: the three in the middle are the redaction red.
  const auto colourAt = [&](double x) { return bar.pixelColor(static_cast<int>(x * 2), 4); };
  EXPECT_EQ(colourAt(2), QColor(Qt::black));
  for (double x : {66.0, 74.0, 82.0}) EXPECT_GT(colourAt(x).red(), 150) << x;
  EXPECT_EQ(colourAt(14).alpha(), 0) << "gaps between the bars are clear";

  QMainWindow window;
  showAboutPanel(&window);
  auto* panel = window.findChild<QDialog*>(QStringLiteral("aboutPanel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  auto* claim = panel->findChild<QLabel*>(QStringLiteral("aboutClaim"));
  ASSERT_NE(claim, nullptr);
  EXPECT_EQ(claim->text(), QStringLiteral("Your documents never leave this computer."));
  ASSERT_NE(panel->findChild<QLabel*>(QStringLiteral("aboutBar")), nullptr);
  QStringList links;
  for (auto* button : panel->findChildren<QPushButton*>())
    if (button->isFlat()) links << button->text();
  EXPECT_EQ(links, (QStringList{"What the check covers", "Privacy notice", "Acknowledgements"}));
  panel->reject();
}

}  // namespace
}  // namespace calverin::app
