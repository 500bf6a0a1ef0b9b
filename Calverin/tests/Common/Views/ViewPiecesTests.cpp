/*
 * Builds the shared view pieces directly and reads back their margins, size limits, palettes,
 * flags and child widgets; no pixels are compared. Several pieces take a flag that picks between
 * an interactive and a static form, and the tests tell the two apart by whether a splitter or
 * scroll area exists among the children. The appearance set through DesignSystem is shared state,
 * so the test that changes it sets light again at its end. Work that is queued, such as handing
 * over dropped files, happens only when a test runs processEvents itself.
 */
#include "Common/Views/Design/ViewPieces.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QSplitter>
#include <QUrl>

#include <memory>

namespace calverin::app {
namespace {

// Margins read left, top, right, bottom: flush takes away the 16 at each side and leaves the 16
// above and 8 below. Without trailing text there is no trailing label at all, so its accessor
// gives null.
TEST(ViewPieces, SectionLabelPadsUnlessFlush) {
  SectionLabel padded(QStringLiteral("Values"), QStringLiteral("12"));
  EXPECT_EQ(padded.layout()->contentsMargins(), QMargins(16, 16, 16, 8));
  ASSERT_NE(padded.trailingLabel(), nullptr);
  EXPECT_EQ(padded.trailingLabel()->text(), QStringLiteral("12"));
  SectionLabel flush(QStringLiteral("Values"), std::nullopt, true);
  EXPECT_EQ(flush.layout()->contentsMargins(), QMargins(0, 16, 0, 8));
  EXPECT_EQ(flush.trailingLabel(), nullptr);
}

TEST(ViewPieces, RuleIsAHairlineThatThickensWithContrast) {
  // The thickness is worked out from the appearance in force at the call, so each appearance is
  // set before it is read.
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
  // The bar is looked up by object name. If that name changes, findChild gives null and this line
  // crashes instead of failing neatly.
  EXPECT_EQ(notice.findChild<QWidget*>(QStringLiteral("tintBar"))->maximumWidth(), 3);
}

TEST(ViewPieces, SecondaryLabelIsCalloutTextInSecondaryInkThatWraps) {
  QWidget parent;
  QLabel* label = secondaryLabel(QStringLiteral("Only the pages are checked."), &parent);
  EXPECT_EQ(label->parentWidget(), &parent);
  EXPECT_EQ(label->font(), DesignSystem::font(DesignSystem::calloutFont()));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), DesignSystem::resolve(DesignSystem::inkSecondary()));
  EXPECT_TRUE(label->wordWrap());
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  EXPECT_FALSE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
  // Deleting a child by hand is fine while its parent lives: Qt takes it off the parent's list, so
  // it is not deleted twice.
  delete label;
}

TEST(ViewPieces, InkLabelReadsTextAsPlainUnlessToldAndCombinesLooks) {
  // A document's words that look like markup stay as they are written.
  const QString markup = QStringLiteral("<b>x</b>@example.org");
  struct Case {
    LabelLook look;
    Qt::TextFormat format;
    bool wraps;
    bool selectable;
  };
  // Text wraps unless singleLine is given; selectable and autoText add to that without changing
  // it. So autoText with selectable still wraps, while singleLine with autoText does not.
  const Case cases[] = {
      {LabelLook::wrapped, Qt::PlainText, true, false},
      {LabelLook::singleLine, Qt::PlainText, false, false},
      {LabelLook::selectable, Qt::PlainText, true, true},
      {LabelLook::autoText | LabelLook::selectable, Qt::AutoText, true, true},
      {LabelLook::singleLine | LabelLook::autoText, Qt::AutoText, false, false},
  };
  for (const Case& c : cases) {
    // The parent is null, so the unique_ptr is the label's only owner.
    std::unique_ptr<QLabel> label(inkLabel(markup, DesignSystem::bodyFont(), DesignSystem::danger(), nullptr, c.look));
    SCOPED_TRACE(static_cast<unsigned>(c.look));
    EXPECT_EQ(label->text(), markup);
    EXPECT_EQ(label->textFormat(), c.format);
    EXPECT_EQ(label->wordWrap(), c.wraps);
    EXPECT_EQ(static_cast<bool>(label->textInteractionFlags() & Qt::TextSelectableByMouse), c.selectable);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), DesignSystem::resolve(DesignSystem::danger()));
  }
  // A step given is drawn at; none follows the per-user step.
  std::unique_ptr<QLabel> stepped(
      inkLabel(QStringLiteral("Notes"), DesignSystem::bodyFont(), DesignSystem::ink(), nullptr, LabelLook::wrapped, 3));
  EXPECT_EQ(stepped->font(), DesignSystem::font(DesignSystem::bodyFont(), 3));
}

TEST(ViewPieces, SetInkChangesOnlyTheTextInk) {
  QLabel label(QStringLiteral("Saved"));
  // Taken before the call, so the last check can show that the background role was left alone.
  const QColor window = label.palette().color(QPalette::Window);
  setInk(&label, DesignSystem::success());
  EXPECT_EQ(label.palette().color(QPalette::WindowText), DesignSystem::resolve(DesignSystem::success()));
  EXPECT_EQ(label.palette().color(QPalette::Window), window);
}

// The interactive form holds the leading column between 240 and 420, whatever width is asked for:
// 200 lies below that range. The static form takes the width as it is, so 500 becomes both minimum
// and maximum although it is over 420.
TEST(ViewPieces, SplitColumnsKeepsTheLeadingWidthOnlyWhenStatic) {
  auto* leading = new QWidget;
  auto* trailing = new QWidget;
  SplitColumns interactive(200, leading, trailing, false);
  EXPECT_NE(interactive.findChild<QSplitter*>(), nullptr);
  EXPECT_EQ(leading->minimumWidth(), 240);
  EXPECT_EQ(leading->maximumWidth(), 420);
  EXPECT_EQ(trailing->minimumWidth(), 480);

  auto* staticLeading = new QWidget;
  SplitColumns rendered(500, staticLeading, new QWidget, true);
  EXPECT_EQ(rendered.findChild<QSplitter*>(), nullptr);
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
  // The flag is set on the root after the child was made, and never on the child. The answer must
  // therefore be looked up through the parents at each call, not copied when a widget is created.
  setStaticRender(&root, true);
  EXPECT_TRUE(isStaticRender(child));
}

TEST(ViewPieces, DropRingIsThreePointsOnlyWhileTargeted) {
  DropTargetRing ring;
  EXPECT_DOUBLE_EQ(ring.lineWidth(), 0.0);
  ring.setTargeted(true);
  EXPECT_DOUBLE_EQ(ring.lineWidth(), 3.0);
}

// Laid over a whole window, the ring is on show only while files hover: otherwise every repaint
// under it would paint it too, and the views under it could not scroll by moving their pixels.
TEST(ViewPieces, DropRingOverAWindowShowsOnlyWhileTargeted) {
  QWidget window;
  window.resize(300, 200);
  auto* below = new QWidget(&window);
  below->setGeometry(0, 0, 300, 200);
  auto* ring = new DropTargetRing(&window);
  ring->setGeometry(window.rect());
  (new QWidget(&window))->setGeometry(0, 0, 10, 10);  // made later, so stacked above the ring
  window.show();
  QCoreApplication::processEvents();
  // Repeats each state as well as switching both ways, so a second call with the same value must
  // not flip the ring.
  for (const bool targeted : {false, true, true, false, true, false}) {
    ring->setTargeted(targeted);
    EXPECT_EQ(ring->isVisible(), targeted);
    // The point lies outside the small 10 by 10 widget but inside both the ring and the widget
    // below. While the ring shows, childAt can only skip it if it lets mouse events through.
    EXPECT_EQ(window.childAt(150, 100), below) << "never in the way of the mouse or a drop";
    if (targeted) {
      // Qt keeps child widgets in stacking order, last on top, so the ring has to be raised over
      // the later sibling when it is shown.
      EXPECT_EQ(window.children().back(), ring) << "above everything while on show";
    }
  }
}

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
  // Runs whatever might have been queued first; without this a count of zero would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 0);

  QMimeData two;
  // Given in an order that is not alphabetical, so sorting the paths would be noticed.
  two.setUrls({QUrl::fromLocalFile(QStringLiteral("/b/2.pdf")), QUrl::fromLocalFile(QStringLiteral("/a/1.pdf"))});
  EXPECT_TRUE(collectDroppedURLs(two, handler));
  // Still zero straight after the call: the handler must not run inside it, only from the event
  // loop.
  EXPECT_EQ(calls, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(received, (QStringList{QStringLiteral("/b/2.pdf"), QStringLiteral("/a/1.pdf")}));
}

}  // namespace
}  // namespace calverin::app
