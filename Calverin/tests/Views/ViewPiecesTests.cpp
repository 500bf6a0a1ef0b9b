/*
 * Checks the small widgets and helpers that the windows are built from: their margins and widths,
 * how they differ between interactive and static use, and how dropped files are handed on. The
 * static form is recognised by what is missing, since it has no splitter or scroll area among its
 * children. The appearance is shared by the whole process, so the test that changes it sets it
 * back.
 */
#include "Design/ViewPieces.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QSplitter>
#include <QUrl>

namespace calverin::app {
namespace {

TEST(ViewPieces, SectionLabelPadsUnlessFlush) {
  SectionLabel padded(QStringLiteral("Values"), QStringLiteral("12"));
  EXPECT_EQ(padded.layout()->contentsMargins(), QMargins(16, 16, 16, 8));
  ASSERT_NE(padded.trailingLabel(), nullptr);
  EXPECT_EQ(padded.trailingLabel()->text(), QStringLiteral("12"));
  SectionLabel flush(QStringLiteral("Values"), std::nullopt, true);
  // Flush removes only the left and right margins; the 16 above and 8 below stay.
  EXPECT_EQ(flush.layout()->contentsMargins(), QMargins(0, 16, 0, 8));
  EXPECT_EQ(flush.trailingLabel(), nullptr);
}

TEST(ViewPieces, RuleIsAHairlineThatThickensWithContrast) {
  DesignSystem::setCurrentAppearance(Appearance::light);
  EXPECT_DOUBLE_EQ(Rule::thickness(), 0.5);
  DesignSystem::setCurrentAppearance(Appearance::highContrastLight);
  EXPECT_DOUBLE_EQ(Rule::thickness(), 1.0);
  DesignSystem::setCurrentAppearance(Appearance::light);
}

TEST(ViewPieces, NoticeWrapsAndIsSelectable) {
  Notice notice(QStringLiteral("Nothing is sent anywhere."), DesignSystem::warning());
  EXPECT_TRUE(notice.textLabel()->wordWrap());
  EXPECT_TRUE(notice.textLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(notice.findChild<QWidget*>(QStringLiteral("tintBar"))->maximumWidth(), 3);
}

TEST(ViewPieces, SplitColumnsKeepsTheLeadingWidthOnlyWhenStatic) {
  auto* leading = new QWidget;
  auto* trailing = new QWidget;
  SplitColumns interactive(200, leading, trailing, false);
  EXPECT_NE(interactive.findChild<QSplitter*>(), nullptr);
  // In the interactive form the 200 asked for does not fix the width: the column can be dragged
  // between 240 and 420, and the other side keeps at least 480.
  EXPECT_EQ(leading->minimumWidth(), 240);
  EXPECT_EQ(leading->maximumWidth(), 420);
  EXPECT_EQ(trailing->minimumWidth(), 480);

  auto* staticLeading = new QWidget;
  SplitColumns rendered(500, staticLeading, new QWidget, true);
  EXPECT_EQ(rendered.findChild<QSplitter*>(), nullptr);
  // Equal limits fix the static column at exactly the width asked for, even though 500 lies beyond
  // the interactive maximum of 420.
  EXPECT_EQ(staticLeading->minimumWidth(), 500);
  EXPECT_EQ(staticLeading->maximumWidth(), 500);
}

TEST(ViewPieces, ScrollColumnScrollsOnlyWhenInteractive) {
  ScrollColumn interactive(new QLabel(QStringLiteral("x")), false);
  EXPECT_NE(interactive.findChild<QScrollArea*>(), nullptr);
  ScrollColumn rendered(new QLabel(QStringLiteral("x")), true);
  EXPECT_EQ(rendered.findChild<QScrollArea*>(), nullptr);
}

TEST(ViewPieces, StaticRenderIsInheritedFromAnAncestor) {
  QWidget root;
  auto* child = new QWidget(&root);
  EXPECT_FALSE(isStaticRender(child));
  // The flag is set after the child was created and asked once, so it must be looked up through
  // the parents at each call and not remembered.
  setStaticRender(&root, true);
  EXPECT_TRUE(isStaticRender(child));
}

TEST(ViewPieces, DropRingIsThreePointsOnlyWhileTargeted) {
  DropTargetRing ring;
  EXPECT_DOUBLE_EQ(ring.lineWidth(), 0.0);
  ring.setTargeted(true);
  EXPECT_DOUBLE_EQ(ring.lineWidth(), 3.0);
}

// A drop is accepted whether or not it holds local files, but the handler runs only for local
// ones, and only on a later turn of the event loop.
TEST(ViewPieces, DroppedFilesArriveLaterInDropOrderAndEmptyDropsAreStillAccepted) {
  QStringList received;
  int calls = 0;
  const auto handler = [&](const QStringList& paths) {
    ++calls;
    received = paths;
  };
  QMimeData none;
  EXPECT_TRUE(collectDroppedURLs(none, handler));
  QMimeData web;
  web.setUrls({QUrl(QStringLiteral("https://example.org/a.pdf"))});
  EXPECT_TRUE(collectDroppedURLs(web, handler));
  // Gives a wrongly queued delivery the chance to run, so the count of 0 covers both the empty
  // drop and the web address.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);

  QMimeData two;
  // The paths are deliberately not in alphabetical order, so a sorted result would be noticed.
  two.setUrls({QUrl::fromLocalFile(QStringLiteral("/b/2.pdf")), QUrl::fromLocalFile(QStringLiteral("/a/1.pdf"))});
  EXPECT_TRUE(collectDroppedURLs(two, handler));
  // Still 0, because the handler must not run inside the drop call itself.
  EXPECT_EQ(calls, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(received, (QStringList{QStringLiteral("/b/2.pdf"), QStringLiteral("/a/1.pdf")}));
}

}  // namespace
}  // namespace calverin::app
