/*
 * Checks how text is laid out, marked, refreshed and searched in the reading view, and how loose
 * words are joined into lines. Content goes in through apply, which compares document, revision
 * and text size with what is showing and returns whether it did anything; the tests then read the
 * result from the text view's cursor, scroll bar, formats and extra selections. The finder tests
 * need a shown window, and part of them an active one. The text size comes from the user settings,
 * which outlive a test, so the test that changes it also clears it.
 */
#include "Common/Views/Viewer/ReadingText.h"
#include "Review/Views/Viewer/ReadingLines.h"

#include "Common/Model/AppSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QVBoxLayout>

namespace calverin::app {
namespace {

using Range = ReadingText::Range;

// Four hundred lines are far more than a 400 pixel high view can show, so there is a real distance
// to scroll.
QString longText() {
  QString text;
  for (int i = 0; i < 400; ++i) text += QStringLiteral("Line %1 names Anna Smith of 12 High Street.\n").arg(i);
  return text;
}

// document and revision are the identities apply compares. An invalid QVariant stands for an
// absent one.
ReadingText::Content content(QString text, QVariant document, QVariant revision, std::vector<Range> marks = {}) {
  ReadingText::Content c;
  c.text = std::move(text);
  c.document = std::move(document);
  c.revision = std::move(revision);
  c.marks = std::move(marks);
  c.markColour = DesignSystem::warning();
  c.markOpacity = 0.25;
  c.label = QStringLiteral("Text of the file");
  return c;
}

// Turns the view's extra selections back into start and length. Marks are drawn as such
// selections, so this reads what is highlighted without looking at the document's own formatting.
std::vector<Range> highlighted(const ReadingTextView& view) {
  std::vector<Range> out;
  for (const auto& selection : view.extraSelections())
    out.push_back(
        {selection.cursor.selectionStart(), selection.cursor.selectionEnd() - selection.cursor.selectionStart()});
  return out;
}

TEST(ReadingText, PaperLayoutStepsAtAColumnOf560) {
  struct Case {
    double width;
    double paper, insetX, insetY, column;
  };
  // The rows fit a paper of width less 48, held between 0 and 688, and insetX = (width - paper) /
  // 2 + padding. The padding is 24 while the paper is narrower than 560 and 64 from there on.
  // Width 607 gives paper 559 and inset 24 + 24 = 48; width 608 gives paper 560 and inset 24 + 64
  // = 88, so the column shrinks from 511 to 432.
  const Case cases[] = {
      {500, 452, 48, 48, 404}, {900, 688, 170, 88, 560}, {607, 559, 48, 48, 511},
      {608, 560, 88, 88, 432}, {40, 0, 44, 48, -48},
  };
  for (const Case& c : cases) {
    const auto layout = ReadingText::layoutPaper(ReadingText::Style::page, c.width);
    EXPECT_DOUBLE_EQ(layout.paperWidth, c.paper) << c.width;
    EXPECT_DOUBLE_EQ(layout.insetX, c.insetX) << c.width;
    EXPECT_DOUBLE_EQ(layout.insetY, c.insetY) << c.width;
    // At width 40 the insets exceed the width and the column comes out as 40 - 88 = -48. Such a
    // row is checked by its insets alone.
    if (c.column >= 0) {
      EXPECT_DOUBLE_EQ(c.width - 2 * layout.insetX, c.column) << c.width;
    }
  }
  // A panel has no paper edge: it takes the full width with a fixed inset of 8.
  EXPECT_EQ(ReadingText::layoutPaper(ReadingText::Style::panel, 700), (ReadingText::PaperLayout{700, 8, 8}));
}

TEST(ReadingText, MarksInsideTheTextAreKeptInOrder) {
  // The result keeps the given order rather than sorting by position, and overlapping or empty
  // marks stay. With length 11, {7, 4} ends at 11 and fits, while {11, 1} would end at 12.
  const std::vector<Range> marks = {{6, 4}, {0, 5}, {7, 4}, {-1, 2}, {10, 0}, {11, 1}};
  // A mark ending exactly at the end stays; one unit past it and a not-found one go.
  EXPECT_EQ(ReadingText::usableMarks(marks, 11), (std::vector<Range>{{6, 4}, {0, 5}, {7, 4}, {10, 0}}));
}

TEST(ReadingText, KeysMapToFinderActionsOnlyWithTheirExactModifiers) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<int> action;
  };
  // Keypad is the one extra modifier that is ignored. Shift turns G into the previous match but
  // leaves F without an action, and Alt does the same to F.
  const Case cases[] = {
      {Qt::Key_F, Qt::ControlModifier, ReadingText::showFind},
      {Qt::Key_G, Qt::ControlModifier, ReadingText::nextMatch},
      {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, ReadingText::previousMatch},
      {Qt::Key_E, Qt::ControlModifier, ReadingText::useSelection},
      {Qt::Key_G, Qt::ControlModifier | Qt::KeypadModifier, ReadingText::nextMatch},
      {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
      {Qt::Key_F, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
      {Qt::Key_F, Qt::NoModifier, std::nullopt},
      {Qt::Key_H, Qt::ControlModifier, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadingText::finderAction(c.key, c.modifiers), c.action) << c.key;
}

TEST(ReadingText, UpdatesApplyOnlyForAnotherDocumentRevisionOrSize) {
  // A step left in the settings by an earlier run would shift the sizes expected below.
  userSettings()->remove(QStringLiteral("textSizeStep"));
  ReadingText reading(ReadingText::Style::page);
  reading.resize(700, 400);
  reading.show();
  ReadingTextView& view = *reading.textView();
  EXPECT_TRUE(view.isReadOnly());

  // The first update always applies and starts at the top.
  ASSERT_TRUE(reading.apply(content(longText(), 1, 1, {{5, 1}, {0, 4}})));
  EXPECT_EQ(highlighted(view), (std::vector<Range>{{5, 1}, {0, 4}}));
  EXPECT_EQ(view.accessibleName(), QStringLiteral("Text of the file"));

  // New marks without a new revision change nothing.
  EXPECT_FALSE(reading.apply(content(longText(), 1, 1, {{20, 3}})));
  EXPECT_EQ(highlighted(view), (std::vector<Range>{{5, 1}, {0, 4}}));

  // A new revision of the same document keeps the position and selection.
  QApplication::processEvents();
  // The events handled just before let the layout finish; until then the scroll bar may have no
  // range to set a position in.
  QTextCursor selected = view.textCursor();
  selected.setPosition(100);
  selected.setPosition(110, QTextCursor::KeepAnchor);
  view.setTextCursor(selected);
  view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2);
  const int scrolled = view.verticalScrollBar()->value();
  // At 0 the later check for a kept position would pass even if apply had jumped to the top.
  ASSERT_GT(scrolled, 0);
  ASSERT_TRUE(reading.apply(content(longText(), 1, 2, {{20, 3}})));
  EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(view.textCursor().selectionStart(), 100);
  EXPECT_EQ(view.textCursor().selectionEnd(), 110);
  EXPECT_EQ(highlighted(view), (std::vector<Range>{{20, 3}}));

  // Another text size re-applies at that size and keeps the position.
  const double normal = ReadingText::readingPointSize(0);
  EXPECT_DOUBLE_EQ(ReadingText::readingPointSize(-1), normal - 1);
  EXPECT_DOUBLE_EQ(ReadingText::readingPointSize(2), normal + 2);
  // Document and revision stay the same, so the changed setting is the sole reason for the next
  // apply to return true.
  userSettings()->setValue(QStringLiteral("textSizeStep"), 2);
  ASSERT_TRUE(reading.apply(content(longText(), 1, 2, {{20, 3}})));
  QTextCursor first(view.document());
  // A cursor reports the format of the character before it, so position 1 describes the first
  // character.
  first.setPosition(1);
  EXPECT_DOUBLE_EQ(first.charFormat().font().pointSizeF(), normal + 2);
  EXPECT_EQ(view.verticalScrollBar()->value(), scrolled);
  userSettings()->remove(QStringLiteral("textSizeStep"));

  // Another document clears the selection and goes to the top.
  ASSERT_TRUE(reading.apply(content(longText(), 2, 2)));
  EXPECT_EQ(view.verticalScrollBar()->value(), 0);
  EXPECT_FALSE(view.textCursor().hasSelection());
  EXPECT_EQ(view.textCursor().position(), 0);
  EXPECT_TRUE(highlighted(view).empty());

  // Absent identities equal each other only.
  ASSERT_TRUE(reading.apply(content(QStringLiteral("x"), QVariant(), QVariant())));
  // The text differs, yet nothing is applied: text is not compared, so a caller that changes it
  // must also change the document or the revision.
  EXPECT_FALSE(reading.apply(content(QStringLiteral("y"), QVariant(), QVariant())));
  EXPECT_TRUE(reading.apply(content(QStringLiteral("y"), QVariant(), 1)));
}

TEST(ReadingText, StrongMarksAreMediumAndCopiedTextCarriesNoHighlight) {
  for (const bool strong : {true, false}) {
    ReadingText reading(ReadingText::Style::panel);
    reading.resize(600, 300);
    // The marks cover the two bracketed names: [PERSON-1] starts at 5 with 10 characters,
    // [PHONE-1] at 19 with 9.
    auto c = content(QStringLiteral("Call [PERSON-1] at [PHONE-1] today."), 1, 1, {{5, 10}, {19, 9}});
    c.strongMarks = strong;
    c.markColour = DesignSystem::accent();
    c.markOpacity = 0.18;
    ASSERT_TRUE(reading.apply(c));
    QTextCursor inside(reading.textView()->document());
    // Position 8 lies inside the first mark, position 2 in the unmarked word before it.
    inside.setPosition(8);
    QTextCursor outside(reading.textView()->document());
    outside.setPosition(2);
    // Strong marks change the weight in the document itself, while the colour stays in the extra
    // selections.
    EXPECT_EQ(inside.charFormat().fontWeight(), strong ? QFont::Medium : QFont::Normal);
    EXPECT_EQ(outside.charFormat().fontWeight(), QFont::Normal);
    EXPECT_EQ(highlighted(*reading.textView()).size(), 2U);
    const QColor colour = reading.textView()->extraSelections().front().format.background().color();
    // The opacity multiplies the alpha the theme colour already has rather than replacing it.
    EXPECT_NEAR(colour.alphaF(), DesignSystem::resolve(DesignSystem::accent()).alphaF() * 0.18, 0.01);
    // The text itself holds no background: copying carries no highlight.
    EXPECT_FALSE(inside.charFormat().hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_FALSE(reading.textView()->document()->toHtml().contains(QStringLiteral("background-color")));
  }
}

TEST(ReadingText, PanelHasNoPaperAndPageCentresItsColumn) {
  ReadingText panel(ReadingText::Style::panel);
  panel.resize(500, 300);
  panel.show();
  panel.apply(content(QStringLiteral("text"), 1, 1));
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(panel.textView()->appliedLayout().insetX, 8);
  EXPECT_DOUBLE_EQ(panel.textView()->document()->begin().blockFormat().lineHeight(), 2);

  ReadingText page(ReadingText::Style::page);
  page.resize(900, 300);
  page.show();
  page.apply(content(QStringLiteral("text"), 1, 1));
  QApplication::processEvents();
  // The layout follows the viewport, which can be narrower than the widget when a scroll bar or
  // frame takes space.
  const double width = page.textView()->viewport()->width();
  EXPECT_EQ(page.textView()->appliedLayout(), ReadingText::layoutPaper(ReadingText::Style::page, width));
  // The inset is applied as the root frame's margin, which is what centres the column.
  EXPECT_DOUBLE_EQ(page.textView()->document()->rootFrame()->frameFormat().leftMargin(),
                   ReadingText::layoutPaper(ReadingText::Style::page, width).insetX);
  EXPECT_DOUBLE_EQ(page.textView()->document()->begin().blockFormat().lineHeight(), 5);
}

TEST(ReadingText, FindKeysSearchOnlyInTheActiveVisibleText) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  // Added before the visible one, so a search that took the first reading text without checking
  // visibility would pick this.
  auto* hidden = new ReadingText(ReadingText::Style::page, &window);
  auto* reading = new ReadingText(ReadingText::Style::page, &window);
  layout->addWidget(hidden);
  layout->addWidget(reading);
  hidden->hide();
  window.resize(700, 500);
  window.show();
  window.activateWindow();
  QApplication::setActiveWindow(&window);
  reading->apply(content(QStringLiteral("Anna met Bob. Anna left. Anna came back."), 1, 1));
  hidden->apply(content(QStringLiteral("Anna"), 1, 1));

  // The first visible reading text is the answer, not the hidden one before it.
  EXPECT_EQ(ReadingTextView::firstVisible(&window), reading->textView());
  ReadingText::performFinderAction(ReadingText::showFind, &window);
  EXPECT_TRUE(reading->findBar()->isVisible());
  // isVisible would be false for any child of a hidden widget. isVisibleTo tells whether the bar
  // itself was opened.
  EXPECT_FALSE(hidden->findBar()->isVisibleTo(hidden));
  reading->findField()->setText(QStringLiteral("Anna"));
  ReadingText::performFinderAction(ReadingText::nextMatch, &window);
  EXPECT_EQ(reading->textView()->textCursor().selectionStart(), 0);

  // Sends the ShortcutOverride that Qt delivers ahead of a key press, then the press. An accepted
  // override means the view claims the key before any shortcut can take it.
  auto press = [&](int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers);
    QApplication::sendEvent(reading->textView(), &override);
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(reading->textView(), &event);
    return override.isAccepted();
  };
  // Some platforms do not let a test activate its window, so the key checks run only if that
  // worked.
  if (QApplication::activeWindow() == &window) {
    EXPECT_TRUE(press(Qt::Key_G, Qt::ControlModifier));
    // The text holds Anna at 0, 14 and 25, so the next match steps through those starts.
    EXPECT_EQ(reading->textView()->textCursor().selectionStart(), 14);
    press(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(reading->textView()->textCursor().selectionStart(), 25);
    // Shift steps back; the search wraps at either end.
    press(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(reading->textView()->textCursor().selectionStart(), 14);
    // Ctrl+E takes the selection as the search string.
    QTextCursor bob(reading->textView()->document());
    bob.setPosition(9);
    bob.setPosition(12, QTextCursor::KeepAnchor);
    reading->textView()->setTextCursor(bob);
    press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(reading->findField()->text(), QStringLiteral("Bob"));
  }

  // Hidden: the keys are not taken and the finder action reaches nothing.
  reading->hide();
  // This differs from whatever is selected in the view, so the field would visibly change if
  // useSelection still reached the hidden text.
  reading->findField()->setText(QStringLiteral("left"));
  EXPECT_FALSE(press(Qt::Key_F, Qt::ControlModifier));
  ReadingText::performFinderAction(ReadingText::useSelection, &window);
  EXPECT_EQ(reading->findField()->text(), QStringLiteral("left"));
  EXPECT_EQ(ReadingTextView::firstVisible(&window), nullptr);
  ReadingText::performFinderAction(ReadingText::showFind, nullptr);  // no window: nothing
}

TEST(ReadingLines, WordsJoinLinesByTheirMiddlesAndCoveredWordsReadAsRedacted) {
  // Words are 0.05 wide and 0.02 high unless a height is given.
  const auto w = [](const char* text, double x, double y, double h = 0.02) {
    return ViewerWord{QString::fromUtf8(text), {x, y, 0.05, h}};
  };
  struct Case {
    const char* what;
    std::vector<ViewerWord> words;
    std::vector<detect::Rect> covering;
    std::vector<QString> lines;
  };
  // In the middles row, a and b have middles at 0.11 and 0.119, 0.009 apart and within half the
  // height, 0.01; c at 0.1401 is too far down. A word further left starts a new line even at the
  // same height. The covering box spans 0.1 to 0.24, so Smith, from 0.2 to 0.25, counts as covered
  // though its end sticks out. The touching row uses binary fractions, so the shared edge at 0.5
  // is exact.
  const std::vector<Case> cases = {
      {"none", {}, {}, {}},
      {"one line", {w("Anna", 0.1, 0.1), w("Smith", 0.2, 0.101), w("here", 0.3, 0.1)}, {}, {"Anna Smith here"}},
      // Within half the taller height joins; further apart starts a new line.
      {"middles", {w("a", 0.1, 0.1), w("b", 0.2, 0.109), w("c", 0.3, 0.1301)}, {}, {"a b", "c"}},
      {"back to the left", {w("a", 0.3, 0.1), w("b", 0.1, 0.1)}, {}, {"a", "b"}},
      {"covered",
       {w("Anna", 0.1, 0.1), w("Smith", 0.2, 0.1), w("here", 0.3, 0.1)},
       {{0.1, 0.1, 0.14, 0.02}},
       {"redacted Anna redacted Smith here"}},
      // A box that only touches a word leaves it readable.
      {"touching",
       {ViewerWord{QStringLiteral("Anna"), {0.25, 0.25, 0.25, 0.125}}},
       {{0.5, 0.25, 0.25, 0.125}},
       {"Anna"}},
  };
  for (const Case& c : cases) {
    std::vector<QString> texts;
    for (const ReadingLine& line : readingLines(c.words, c.covering)) texts.push_back(line.text);
    EXPECT_EQ(texts, c.lines) << c.what;
  }
  // The taller word sets the limit: the middles are 0.01 apart, within half of 0.03. The line's
  // bounds enclose both words, from 0.1 to 0.35 across and from 0.1 to 0.135 down.
  const auto lines = readingLines({w("a", 0.1, 0.1), w("b", 0.3, 0.105, 0.03)}, {});
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NEAR(lines[0].bounds.x, 0.1, 1e-12);
  EXPECT_NEAR(lines[0].bounds.width, 0.25, 1e-12);
  EXPECT_NEAR(lines[0].bounds.height, 0.035, 1e-12);
}

}  // namespace
}  // namespace calverin::app
