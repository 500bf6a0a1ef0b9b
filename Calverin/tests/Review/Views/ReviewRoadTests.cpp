// The review road in the running app: pages drawn from the review's own images and counted as
// viewed as they are shown, scroll requests carried out, words selected with the text tool and
// redacted, Esc, the sidebar's page menu, the single keys and the finish sheet's counts.
#include "../../Common/Views/AppFixture.h"
#include "Shell/Views/CalverinApp.h"
#include "Review/Views/Commands/ReviewKeyMonitor.h"
#include "Review/Views/Finish/FinishSheet.h"
#include "Review/Views/ReviewToolbar.h"
#include "Review/Views/ReviewWindow.h"
#include "Review/Views/Viewer/PageCanvasView.h"
#include "Review/Views/Viewer/PageSidebar.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QToolButton>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <chrono>
#include <functional>

namespace calverin::app {
namespace {

using testing::App;
using testing::makeLetter;
using testing::waitFor;

// Starts the app with its review window at a fixed size and opens a generated letter, so that each
// test below works on a real model, canvas and sidebar. The tests act through the model, the
// widgets or sent events, and where the screen follows later they wait or let the event loop turn
// before reading it. Pages and words are counted from zero, and points on a page are fractions of
// its width and height, which the helpers turn into viewport positions for the mouse.
struct Road : App {
  ReviewWindow* window = nullptr;
  explicit Road(bool open = true) {
    launch();
    review()->resize(1200, 900);
    // canvas() and the point helpers go through this pointer, so it has to be set before any of
    // them is called.
    window = qobject_cast<ReviewWindow*>(review()->centralWidget());
    // The parameter hides the inherited open(), hence this->. The result is stored because
    // GoogleTest's ASSERT macros cannot be used in a constructor; each test asserts it before
    // going on.
    if (open) opened = this->open(makeLetter(dir.path()));
    QCoreApplication::processEvents();
  }
  // The initialiser runs before the constructor body, so this stays false when the fixture is
  // built without a letter.
  bool opened = false;
  PageCanvasView* canvas() { return window->canvas(); }
  // A point of a page (normalised) in the canvas viewport's coordinates.
  QPoint at(int page, double x, double y) {
    // The sheet of this page has to exist by now. Its bounding rectangle is in its own
    // coordinates, so a fraction times width or height gives a point on the sheet: x 0.5 on a
    // sheet 600 wide is 300.
    PageSheet* sheet = canvas()->sheet(page);
    const QPointF scene =
        sheet->mapToScene(QPointF(x * sheet->boundingRect().width(), y * sheet->boundingRect().height()));
    // Going through the scene takes the present zoom and scroll position into account. The point
    // therefore holds only until the next scroll or zoom and has to be asked for again after one.
    return canvas()->mapFromScene(scene);
  }
  // The middle of a word's box, so that rounding to a whole pixel still lands inside the word. The
  // index is not checked here; callers first make sure that the page has enough words.
  QPoint atWord(int page, std::size_t word) {
    const auto& b = model().units()[static_cast<std::size_t>(page)]->markable()[word].bounds;
    return at(page, b.midX(), b.midY());
  }
  // Gives the canvas the keyboard focus the way a user would. The scroll comes first, since a
  // click goes to a viewport position and page 1 has to be under it.
  void clickPage() {
    canvas()->scrollToPage(0);
    QTest::mouseClick(canvas()->viewport(), Qt::LeftButton, {}, at(0, 0.5, 0.9));
  }
};

// The filter is set before a page counts as viewed, so the sidebar has to drop pages by itself as
// the model changes. Each page gets up to ten seconds, because being viewed depends on how long it
// is shown.
TEST(ReviewRoad, EveryPageShownLongEnoughCountsAsViewedAndTheSidebarFollows) {
  Road f;
  ASSERT_TRUE(f.opened) << f.model().phase().message;
  auto* sidebar = f.window->findChild<PageSidebar*>();
  ASSERT_NE(sidebar, nullptr);
  sidebar->setFilter(PageSidebar::Filter::notViewed);
  for (int page = 0; page < 2; ++page) {
    f.canvas()->scrollToPage(page);
    EXPECT_TRUE(waitFor([&] { return f.model().units()[static_cast<std::size_t>(page)]->viewed(); }, 10000))
        << "page " << page + 1;
  }
  // Under this filter a page leaves the list once it is viewed, so an empty list means that no
  // page is left to view.
  EXPECT_TRUE(sidebar->shownPages().empty());
  EXPECT_EQ(sidebar->accessibleLabel(1).contains(QStringLiteral("not viewed")), false);
}

TEST(ReviewRoad, PagesAreDrawnFromTheReviewsImagesWithTheThumbnailUntilThen) {
  Road f;
  ASSERT_TRUE(f.opened);
  const ReviewUnit& first = *f.model().units().front();
  // The page is never blank: the reading's thumbnail is there at once.
  ASSERT_NE(f.canvas()->sheet(0), nullptr);
  EXPECT_TRUE(waitFor([&] { return f.canvas()->sheet(0)->hasRaster(); }, 5000));
  // The full image is drawn in the background and may take long on a slow machine, hence the wide
  // limit. Its width is needed for the size asked for below.
  ASSERT_TRUE(waitFor([&] { return f.model().cachedRaster(first) != nullptr; }, 30000));
  const int full = f.model().cachedRaster(first)->width();
  // What the viewer asks for comes from that image, at the width shown (scaled off the main
  // thread, so the answer may come a turn later, with the thumbnail standing in meanwhile).
  std::optional<QImage> drawn;
  // Connected before the request, so that an answer given at once is not missed. The signal also
  // carries images of other pages and widths, such as the thumbnail; only page 1 at exactly half
  // the full width counts.
  QObject::connect(&f.app->review().viewer(), &ViewerModel::rasterReady, f.window, [&](int page, const QImage& image) {
    if (page == 0 && image.width() == full / 2) drawn = image;
  });
  f.app->review().viewer().requestRaster(0, full / 2);
  ASSERT_TRUE(waitFor([&] { return drawn.has_value(); }, 10000));
  // The height has to shrink in proportion, give or take a pixel of rounding. For a full image of
  // 1225 × 1585, full / 2 is 612 by integer division and the height expected is 1585 × 612 / 1225,
  // about 791.9. Dividing by a double keeps that fraction.
  EXPECT_NEAR(drawn->height(), f.model().cachedRaster(first)->height() * (full / 2) / double(full), 1.0);
  EXPECT_LE(f.model().rasters().size(), ReviewModel::rasterLimit);
}

TEST(ReviewRoad, RevealingAFindingOnAnotherPageScrollsThereAndDoneRequestsClear) {
  Road f;
  ASSERT_TRUE(f.opened);
  // Enlarged, less of a page fits the viewport, so reaching the right page does not yet mean that
  // the finding on it is in view.
  f.canvas()->setZoom(2.0);
  const auto& second = *f.model().units()[1];
  ASSERT_FALSE(second.detections().empty());
  const auto id = second.detections().front().id();
  f.model().selectAndReveal(id);
  // The request goes away once it has been carried out. That alone would also hold had no request
  // been made, so the checks below look at where the canvas really stands.
  ASSERT_TRUE(waitFor([&] { return !f.model().scrollRequest().has_value(); }, 5000));
  // Both sides are compared in scene coordinates: the viewport's rectangle is mapped there, and so
  // is the middle of the finding.
  const QRectF visible = f.canvas()->mapToScene(f.canvas()->viewport()->rect()).boundingRect();
  const auto& b = second.detections().front().bounds();
  PageSheet* sheet = f.canvas()->sheet(1);
  const QPointF centre =
      sheet->mapToScene(QPointF(b.midX() * sheet->boundingRect().width(), b.midY() * sheet->boundingRect().height()));
  EXPECT_TRUE(visible.contains(centre));
  EXPECT_EQ(f.model().currentIndex(), 1);
}

TEST(ReviewRoad, TheTextToolSelectsWordsWhoseMenuRedactsThemAndEscapeStepsBack) {
  Road f;
  ASSERT_TRUE(f.opened);
  f.canvas()->scrollToPage(0);
  QCoreApplication::processEvents();
  f.model().setTool(Tool::markText);
  const auto& words = f.model().units().front()->markable();
  ASSERT_GE(words.size(), 5u);
  // A drag from the second word to the fourth.
  QWidget* viewport = f.canvas()->viewport();
  // The move stops at the word between as well, so the selection has to grow with the pointer.
  // Press, moves and release are sent straight to the viewport, which is the widget that gets the
  // mouse in a scroll area.
  QTest::mousePress(viewport, Qt::LeftButton, {}, f.atWord(0, 1));
  QTest::mouseMove(viewport, f.atWord(0, 2));
  QTest::mouseMove(viewport, f.atWord(0, 3));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, f.atWord(0, 3));
  ASSERT_TRUE(f.model().textSelection().has_value());
  EXPECT_EQ(f.model().textSelection()->text, words[1].text + " " + words[2].text + " " + words[3].text);
  // The three words stand on one line, so they are highlighted as a single strip and not as three
  // boxes.
  EXPECT_EQ(f.app->review().viewer().textSelectionLines(0).size(), 1u);

  // A click on one word selects it alone; a second click on it clears the selection.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, f.atWord(0, 2));
  ASSERT_TRUE(f.model().textSelection().has_value());
  EXPECT_EQ(f.model().textSelection()->text, words[2].text);
  QTest::mouseClick(viewport, Qt::LeftButton, {}, f.atWord(0, 2));
  EXPECT_FALSE(f.model().textSelection().has_value());

  // The selection's menu redacts it as a box over its words.
  f.model().selectText(0, {words[1].bounds.midX(), words[1].bounds.midY()},
                       {words[3].bounds.midX(), words[3].bounds.midY()});
  QMenu menu;
  // The menu is filled but never opened, since an open menu would wait for input. Its actions can
  // be found and triggered all the same.
  ASSERT_TRUE(f.app->review().viewer().fillTextSelectionMenu(menu));
  QAction* redact = nullptr;
  // A title may carry an "&" that marks its shortcut letter, as in "&Redact". text() returns a
  // copy, so taking the mark out leaves the action as it is.
  for (QAction* a : menu.actions())
    if (a->text().remove(QLatin1Char('&')) == QStringLiteral("Redact")) redact = a;
  ASSERT_NE(redact, nullptr);
  // Some findings may already be approved, so the test counts from here and expects exactly one
  // more, not a total.
  const auto before = f.model().units().front()->approvedDetections().size();
  redact->trigger();
  const auto approved = f.model().units().front()->approvedDetections();
  ASSERT_EQ(approved.size(), before + 1);
  // The new finding is known by the detector name for boxes drawn by hand, and it keeps the words
  // it covers, joined by single spaces.
  EXPECT_TRUE(std::any_of(approved.begin(), approved.end(), [&](const DetectionResult& d) {
    return d.detectorID() == "Calverin.Manual" &&
           d.matchedText() == words[1].text + " " + words[2].text + " " + words[3].text;
  }));

  // Esc: the words selected, then the tool, then the selected finding.
  f.model().selectText(0, {words[1].bounds.midX(), words[1].bounds.midY()},
                       {words[1].bounds.midX(), words[1].bounds.midY()});
  // The text tool is still chosen, so there are now three things for Esc to undo. Each press may
  // take away only one of them, which is why the others are checked after it.
  f.model().setSelection(approved.front().id());
  f.canvas()->setFocus();
  QTest::keyClick(f.canvas(), Qt::Key_Escape);
  EXPECT_FALSE(f.model().textSelection().has_value());
  EXPECT_EQ(f.model().tool(), Tool::markText);
  QTest::keyClick(f.canvas(), Qt::Key_Escape);
  EXPECT_EQ(f.model().tool(), Tool::select);
  // The finding is still selected after the second press: leaving the tool must not clear it on
  // the way.
  EXPECT_TRUE(f.model().selection().has_value());
  QTest::keyClick(f.canvas(), Qt::Key_Escape);
  EXPECT_FALSE(f.model().selection().has_value());
}

TEST(ReviewRoad, TheToolbarsToolsAnswerAScreenReadersToggle) {
  Road f;
  ASSERT_TRUE(f.opened);
  ReviewToolbar* toolbar = f.window->toolbar();
  ASSERT_NE(toolbar, nullptr);
  auto* button = toolbar->findChild<QToolButton*>(QStringLiteral("Select Text"));
  ASSERT_NE(button, nullptr);
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(button);
  ASSERT_NE(face, nullptr);
  ASSERT_NE(face->actionInterface(), nullptr);
  // Qt answers this action by flipping the button's checked state without emitting clicked(). A
  // toolbar that listened only for clicks would show the button as pressed and leave the tool
  // unchanged.
  face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_EQ(f.model().tool(), Tool::markText);
  // The key the tool strip names takes it back, and the toolbar follows.
  f.model().escape();
  EXPECT_EQ(f.model().tool(), Tool::select);
  // The model has changed already; the turn of the event loop lets the toolbar catch up before its
  // button is read.
  QCoreApplication::processEvents();
  EXPECT_FALSE(button->isChecked());
}

TEST(ReviewRoad, TheSidebarsPageMenuRedactsAWholePageAndTakesItBack) {
  Road f;
  ASSERT_TRUE(f.opened);
  auto* sidebar = f.window->findChild<PageSidebar*>();
  // Finds an entry by its exact title and gives null when there is none, which the first use below
  // asserts before the pointer is followed.
  const auto item = [&](QMenu& menu, const QString& title) -> QAction* {
    for (QAction* a : menu.actions())
      if (a->text() == title) return a;
    return nullptr;
  };
  // What the row of page 2 shows and says: its text, its spoken label and its tooltip.
  const auto row = [&] {
    // Read from the list each time it is called, so that a row built anew after a change is what
    // gets compared. Row 1 stands for page 2 because no filter is set.
    QListWidgetItem* shown = sidebar->findChild<QListWidget*>()->item(1);
    return QStringList{shown->text(), shown->data(Qt::AccessibleTextRole).toString(), shown->toolTip()};
  };
  const QStringList before = row();
  // A copy, not a reference, so it still holds the decisions from before the page was redacted.
  const auto decisions = f.model().units()[1]->decisions();
  {
    // Each menu lives in its own block and is filled anew, because which entries are enabled is
    // settled when the menu is filled. The two entries exclude each other: only the one that would
    // change something can be chosen.
    QMenu menu;
    sidebar->fillPageMenu(menu, 1);
    ASSERT_NE(item(menu, QStringLiteral("Redact This Page")), nullptr);
    EXPECT_TRUE(item(menu, QStringLiteral("Redact This Page"))->isEnabled());
    EXPECT_FALSE(item(menu, QStringLiteral("Remove Page Redaction"))->isEnabled());
    item(menu, QStringLiteral("Redact This Page"))->trigger();
  }
  EXPECT_TRUE(f.model().units()[1]->hasWholePageBox());
  EXPECT_TRUE(f.app->review().viewer().withheldInFull(1));
  EXPECT_NE(row(), before);
  EXPECT_TRUE(row()[2].contains(QStringLiteral("Withheld in full")));
  {
    QMenu menu;
    sidebar->fillPageMenu(menu, 1);
    EXPECT_FALSE(item(menu, QStringLiteral("Redact This Page"))->isEnabled());
    ASSERT_TRUE(item(menu, QStringLiteral("Remove Page Redaction"))->isEnabled());
    item(menu, QStringLiteral("Remove Page Redaction"))->trigger();
  }
  EXPECT_FALSE(f.model().units()[1]->hasWholePageBox());
  // The page is back exactly as it was before it was redacted whole.
  EXPECT_EQ(row(), before);
  // The row alone could look the same by chance. The decisions of single findings also have to
  // survive the page being redacted and given back.
  EXPECT_EQ(f.model().units()[1]->decisions(), decisions);
}

TEST(ReviewRoad, AnApprovedFindingIsMarkedWithTheBoxTheExportFills) {
  Road f;
  ASSERT_TRUE(f.opened);
  const ReviewUnit& first = *f.model().units().front();
  ASSERT_FALSE(first.detections().empty());
  const auto id = first.detections().front().id();
  f.model().decide(id, Decision::approved);
  QCoreApplication::processEvents();
  std::optional<detect::Rect> written;
  // The written regions carry the finding's id as text, so the id is turned into a string to find
  // the box that belongs to it.
  for (const auto& region : f.model().writtenBoxes(first))
    if (region.id == id.toString()) written = region.bounds;
  ASSERT_TRUE(written.has_value()) << "an approved finding is written";
  PageSheet* sheet = f.canvas()->sheet(0);
  // Marks are laid out after the decision and not within it, so the item may be missing for a
  // moment.
  ASSERT_TRUE(waitFor([&] { return sheet->markItem(id) != nullptr; }, 5000));
  const QRectF expected = sheet->viewRect(*written);
  const QRectF shown = sheet->markItem(id)->frame();
  // The tolerance leaves room only for floating-point rounding. A mark drawn even a tenth of a
  // pixel wider than the box written would fail.
  EXPECT_NEAR(shown.left(), expected.left(), 1e-6);
  EXPECT_NEAR(shown.top(), expected.top(), 1e-6);
  EXPECT_NEAR(shown.right(), expected.right(), 1e-6);
  EXPECT_NEAR(shown.bottom(), expected.bottom(), 1e-6);
}

// Marks are laid out again only where something changed: after every step each mark still has
// the title and look a fresh layout gives it.
TEST(ReviewRoad, EachMarkKeepsItsFindingsTitleAndLookAsTheReviewGoesOn) {
  Road f;
  ASSERT_TRUE(f.opened);
  PageSheet* sheet = f.canvas()->sheet(0);
  ASSERT_TRUE(waitFor([&] { return sheet->marksLoaded() && !sheet->shown().empty(); }, 5000));
  const ReviewUnit& first = *f.model().units().front();
  const auto firstFinding = first.detections().front().id();
  // Looked up on each call, since the area does not exist until the third step puts it there.
  // Gives the first finding made by hand, or nothing.
  const auto manualBox = [&]() -> std::optional<platform::Uuid> {
    for (const auto& d : first.detections())
      if (d.detectorID() == kit::ReviewDetectorIDs::manual) return d.id();
    return std::nullopt;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
  };
  // The order matters: the steps after "an area marked" take the box it made through manualBox(),
  // and changing its category follows that pointer without a check.
  const std::vector<Step> steps{
      {"as opened", [] {}},
      {"a finding redacted", [&] { f.model().decide(firstFinding, Decision::approved); }},
      {"an area marked",
       [&] {
         f.model().markArea(0, Rect{0.6, 0.05, 0.2, 0.04});
       }},
      {"the area made an e-mail address", [&] { f.model().changeCategory({*manualBox()}, PIICategory::emailAddress); }},
      {"the area selected", [&] { f.model().setSelection(manualBox()); }},
      {"the finding left visible", [&] { f.model().decide(firstFinding, Decision::rejected); }},
  };
  for (const auto& step : steps) {
    step.act();
    // Lets the marks be laid out again before they are compared, so the loop below sees the sheet
    // after this step and not before it.
    QCoreApplication::processEvents();
    ASSERT_FALSE(sheet->shown().empty()) << step.what;
    for (const ViewerFinding* shown : sheet->shown()) {
      const MarkItem* item = sheet->markItem(shown->detection.id());
      ASSERT_NE(item, nullptr) << step.what;
      EXPECT_EQ(item->toolTip(), markTitle(shown->detection, std::nullopt)) << step.what;
      EXPECT_EQ(item->look().style.decision, shown->decision) << step.what;
      // An empty selection is equal to no id, so with nothing selected every mark has to look
      // unselected.
      EXPECT_EQ(item->look().isSelected, f.model().selection() == shown->detection.id()) << step.what;
    }
  }
  ASSERT_TRUE(manualBox().has_value());
  // The box has kept its new category through the steps that came after, and was not replaced by a
  // fresh one.
  EXPECT_EQ(first.detection(*manualBox())->category(), PIICategory::emailAddress);
}

TEST(ReviewRoad, LettersTypedAfterADialogDoNothingUntilThePageIsWorkedOnAgain) {
  Road f;
  ASSERT_TRUE(f.opened);
  f.clickPage();
  ASSERT_TRUE(f.canvas()->hasFocus());
  QTest::keyClick(f.canvas(), Qt::Key_J);
  ASSERT_TRUE(f.model().selection().has_value()) << "J on the page selects the first finding";
  const auto selected = *f.model().selection();

  // A dialog takes the keys and is answered; the page has the focus again after it.
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Information, QStringLiteral("A question"),
                                              QStringLiteral("Text"), QMessageBox::Ok, f.review());
  // The box deletes itself once closed, and the QPointer to it then turns null, which is what the
  // wait after the click looks for.
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, while exec() would block here and the test could never press OK.
  box->open();
  ASSERT_TRUE(waitFor([&] { return box->isVisible(); }, 5000));
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !box; }, 5000));
  // The page gets its focus back on purpose. If the letters still do nothing, it is because of the
  // dialog before them and not because the keys went elsewhere.
  f.activate();
  f.canvas()->setFocus();
  const auto before = f.model().units().front()->decision(selected);
  // Each of these letters would leave a trace if it acted: a decision, a new entry in the history
  // or, for J, another finding selected.
  for (const auto key : {Qt::Key_R, Qt::Key_B, Qt::Key_L, Qt::Key_J}) QTest::keyClick(f.canvas(), key);
  EXPECT_EQ(f.model().units().front()->decision(selected), before);
  EXPECT_EQ(f.model().selection(), selected);
  EXPECT_TRUE(f.model().history().empty()) << "nothing was decided or added";

  // A click on the page, and the letters act again.
  f.activate();
  QTest::mouseClick(f.canvas()->viewport(), Qt::LeftButton, {}, f.at(0, 0.5, 0.95));
  QTest::keyClick(f.canvas(), Qt::Key_J);
  EXPECT_TRUE(f.model().selection().has_value());
}

// Pseudonymising, the review says so wherever it would say "redacted": the page shows each
// decided value's placeholder, the one the Values tab gives it, and the sidebar and the
// overview name what the export will do.
TEST(ReviewRoad, APseudonymisingReviewShowsPlaceholdersAndNeverSaysRedacted) {
  Road f;
  ASSERT_TRUE(f.opened);
  ReviewModel& m = f.model();
  // Set before anything is decided, so the mark, the sidebar and the overview are all built in
  // this mode.
  m.setHandlingMode(kit::HandlingMode::pseudonymise);
  const ReviewUnit& first = *m.units().front();
  std::optional<platform::Uuid> name;
  // The loop does not stop at a match, so the last e-mail address on the page is the one used.
  for (const auto& d : first.detections())
    if (d.category() == PIICategory::emailAddress) name = d.id();
  ASSERT_TRUE(name.has_value());
  m.decide(*name, Decision::approved);
  m.showWorkbench(WorkbenchTab::overview);
  QCoreApplication::processEvents();

  // The way from a finding to its placeholder: the finding's id leads to its value, and the value
  // to the group that holds the placeholder. The mark has to show that same text, or page and
  // Values tab would disagree.
  const auto value = m.entities().byDetection.find(*name);
  ASSERT_NE(value, m.entities().byDetection.end());
  const auto group = m.valueGroup(value->second);
  ASSERT_TRUE(group && group->placeholder);
  PageSheet* sheet = f.canvas()->sheet(0);
  ASSERT_TRUE(waitFor([&] { return sheet->markItem(*name) != nullptr; }, 5000));
  EXPECT_EQ(sheet->markItem(*name)->look().placeholder, QString::fromStdString(*group->placeholder));

  auto* sidebar = f.window->findChild<PageSidebar*>();
  ASSERT_NE(sidebar, nullptr);
  const QString row = sidebar->findChild<QListWidget*>()->item(0)->text();
  EXPECT_TRUE(row.contains(QStringLiteral("1 pseudonymised"))) << row.toStdString();
  EXPECT_FALSE(sidebar->accessibleLabel(0).contains(QStringLiteral("redact")))
      << sidebar->accessibleLabel(0).toStdString();

  QStringList overview;
  auto* tab = f.window->findChild<QWidget*>(QStringLiteral("overviewTab"));
  ASSERT_NE(tab, nullptr);
  for (const QLabel* label : tab->findChildren<QLabel*>()) overview << label->text();
  // The buttons' accessible descriptions are gathered too, so what a screen reader says is held to
  // the same rule as what is seen.
  for (const QAbstractButton* button : tab->findChildren<QAbstractButton*>())
    overview << button->text() << button->accessibleDescription();
  // On a list, contains() looks for a whole entry, so the label has to read exactly this. The loop
  // below searches inside each text instead.
  EXPECT_TRUE(overview.contains(QStringLiteral("Pseudonymised, as it will be exported")))
      << overview.join('|').toStdString();
  EXPECT_TRUE(overview.contains(QStringLiteral("Pseudonymised")));
  for (const QString& text : overview)
    EXPECT_FALSE(text.contains(QStringLiteral("redact"), Qt::CaseInsensitive)) << text.toStdString();

  // Back to redacting, the words come back with it.
  m.setHandlingMode(kit::HandlingMode::redact);
  QCoreApplication::processEvents();
  EXPECT_TRUE(sidebar->findChild<QListWidget*>()->item(0)->text().contains(QStringLiteral("1 redacted")));
  // The finding is still approved; only the way it is handled has changed, so the mark stays and
  // loses its placeholder.
  EXPECT_FALSE(sheet->markItem(*name)->look().placeholder.has_value());
}

TEST(ReviewRoad, AfterADecisionTheKeysGoOnToTheNextFindingInReadingOrder) {
  Road f;
  ASSERT_TRUE(f.opened);
  // Taken before any decision, because a decided finding may leave this list. Entries up to the
  // third are used, hence the size check.
  const auto order = f.model().findingsToReview();
  ASSERT_GE(order.size(), 3u);
  f.clickPage();
  // With nothing selected the first J goes to order[0] and the second to order[1]. R then decides
  // order[1] while order[0] is still undecided, so going back to the first undecided finding would
  // show up as order[0].
  QTest::keyClick(f.canvas(), Qt::Key_J);
  QTest::keyClick(f.canvas(), Qt::Key_J);
  ASSERT_EQ(f.model().selection(), order[1]);
  QTest::keyClick(f.canvas(), Qt::Key_R);
  EXPECT_EQ(f.model().unit(order[1])->decision(order[1]), Decision::approved);
  EXPECT_EQ(f.model().selection(), order[2]) << "on to the next one, not back to the first";
}

// Keys handled back to back give way to the event loop once their run has lasted long enough:
// a timer due runs after one key has acted in full and before the next is taken, and every key
// still acts in the order typed.
TEST(ReviewRoad, BackedUpKeysGiveWayToTheEventLoopBetweenKeysInOrder) {
  Road f;
  ASSERT_TRUE(f.opened);
  const auto order = f.model().findingsToReview();
  ASSERT_GE(order.size(), 2u);
  f.clickPage();
  ASSERT_NE(f.app->keyMonitor(), nullptr);
  // With a limit of zero every run of keys has already lasted long enough, so the monitor gives
  // way after each key and the test needs no real delay.
  f.app->keyMonitor()->setGiveWayAfter(std::chrono::milliseconds(0));
  QCoreApplication::processEvents();

  std::optional<platform::Uuid> selectedWhenDue;
  std::optional<Decision> decisionWhenDue;
  // Due at once, but it can run only when the event loop turns. It notes what the model holds at
  // that moment, which tells how far the keys had got.
  QTimer::singleShot(0, [&] {
    selectedWhenDue = f.model().selection();
    if (selectedWhenDue) decisionWhenDue = f.model().unit(*selectedWhenDue)->decision(*selectedWhenDue);
  });
  // Nothing between this key and the check below turns the event loop, so the timer can have run
  // only from within the handling of J.
  QTest::keyClick(f.canvas(), Qt::Key_J);
  ASSERT_TRUE(selectedWhenDue.has_value()) << "the timer ran during the first key, once it had acted";
  EXPECT_EQ(*selectedWhenDue, order[0]);
  EXPECT_EQ(decisionWhenDue, Decision::undecided) << "the second key had not been taken yet";
  QTest::keyClick(f.canvas(), Qt::Key_R);
  EXPECT_EQ(f.model().unit(order[0])->decision(order[0]), Decision::approved);
  EXPECT_EQ(f.model().selection(), order[1]);
}

TEST(ReviewRoad, TheFinishSheetCountsWhatTheExportWillDoAndTheWheelChangesNoChoice) {
  Road f;
  ASSERT_TRUE(f.opened);
  // One finding redacted, the others undecided.
  f.decideOne();
  f.app->review().state().setSheet(Sheet::finish);
  auto* sheet = qobject_cast<FinishSheet*>(f.window->sheet());
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(waitFor([&] { return sheet->isVisible(); }, 5000));
  // Looks for a label with exactly this text. Labels hidden inside the sheet, as on a part not
  // shown, do not count.
  const auto shown = [&](const QString& text) {
    for (QLabel* label : sheet->findChildren<QLabel*>())
      if (label->isVisibleTo(sheet) && label->text() == text) return true;
    return false;
  };
  // Adds up the regions of all pages under one policy. The number expected on the sheet thus comes
  // from the list the model gives for approved regions, not from a fixed figure.
  const auto regions = [&](UndecidedPolicy policy) {
    std::size_t n = 0;
    for (const auto& [page, list] : f.model().approvedRegions(policy, std::nullopt)) n += list.size();
    return static_cast<long long>(n);
  };
  // The two policies have to give different numbers here, or a sheet that ignored the choice would
  // pass both checks below.
  ASSERT_GT(regions(UndecidedPolicy::handle), regions(UndecidedPolicy::leaveVisible));
  auto* leave = sheet->findChild<QRadioButton*>(QStringLiteral("undecidedLeave"));
  ASSERT_NE(leave, nullptr);
  leave->click();
  ASSERT_TRUE(waitFor(
      [&] { return shown(QStringLiteral("%1 will be redacted").arg(regions(UndecidedPolicy::leaveVisible))); }, 5000));
  auto* handle = sheet->findChild<QRadioButton*>(QStringLiteral("undecidedHandle"));
  ASSERT_NE(handle, nullptr);
  handle->click();
  ASSERT_TRUE(waitFor(
      [&] { return shown(QStringLiteral("%1 will be redacted").arg(regions(UndecidedPolicy::handle))); }, 5000));

  // Scrolling over a choice that does not have the keys changes nothing.
  for (QComboBox* combo : sheet->findChildren<QComboBox*>()) {
    // A hidden box cannot be scrolled by a user, and one with fewer than two entries has nothing
    // to change to.
    if (!combo->isVisibleTo(sheet) || combo->count() < 2) continue;
    const int index = combo->currentIndex();
    const QPoint centre = combo->rect().center();
    // One notch of a wheel is 120. One down and one up could cancel out, so a second one up
    // follows: on the last of three entries, a box that obeyed would stay at 2, then go to 1 and
    // end at 0.
    for (const int delta : {-120, 120, 120}) {
      QWheelEvent wheel(centre, combo->mapToGlobal(centre), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      // Sent straight to the box and handled before the call returns, so the index can be read
      // without waiting.
      QCoreApplication::sendEvent(combo, &wheel);
    }
    EXPECT_EQ(combo->currentIndex(), index) << combo->objectName().toStdString();
  }
  sheet->reject();
}

}  // namespace
}  // namespace calverin::app
