// The tour's anchors, card and stage in real (offscreen) windows, driven by a tour on a hand clock.
#include "Common/Views/Design/DesignSystem.h"
#include "Tour/Model/Tour.h"
#include "Tour/Views/TourAnchors.h"
#include "Tour/Views/TourCardView.h"
#include "Tour/Views/WidgetTourStage.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace calverin::app;

namespace {

// Runs a tour against real widgets and checks where the card stands, which anchor is ringed and
// which keys and clicks reach the tour. The fixture registers two widgets of a shown window as
// spots and hands the tour a stage that draws into that window; the card tests further down build
// the card view directly, without a tour. Tour time comes from the hand clock while layout and
// painting come from Qt's event loop, so tests have to move both. The stage refers to the tour,
// the anchors and the window, so it is declared last and destroyed first.
struct StageTest : ::testing::Test {
  ManualScheduler clock;
  Tour tour{clock};
  TourAnchors anchors;
  QMainWindow window;
  QWidget* content = nullptr;
  QPushButton* exportButton = nullptr;
  QWidget* page = nullptr;
  QLineEdit* field = nullptr;
  std::unique_ptr<WidgetTourStage> stage;

  void SetUp() override {
    // Set before the stage exists and any card is shown. The tests compare ring opacity with
    // exactly 1 and 0 right after a settle, with no time allowed for a fade.
    qputenv("CALVERIN_REDUCE_MOTION", "1");
    anchors.setTour(&tour);
    content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    exportButton = new QPushButton(QStringLiteral("Export…"));
    layout->addWidget(exportButton, 0, Qt::AlignRight);
    page = new QWidget;
    page->setMinimumSize(600, 500);
    // The stretch gives the page all spare height, so the Export button stays at the top right
    // with room for a card below it, and the field stays at the bottom.
    layout->addWidget(page, 1);
    field = new QLineEdit;
    layout->addWidget(field);
    window.setCentralWidget(content);
    window.resize(900, 700);
    anchors.attach(exportButton, TourSpot::export_);
    anchors.attach(page, TourSpot::page);
    stage = std::make_unique<WidgetTourStage>(tour, anchors, [this]() -> QWidget* { return &window; });
    tour.setStage(stage.get());
    // Anchors count as on screen only in a visible window, and the widgets get their final
    // geometry once the events have run. Tests that measure positions rely on both.
    window.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    // Ends the tour while the stage and the window still exist. The variable is then removed so
    // that later tests in the same process do not inherit it.
    tour.stop();
    qunsetenv("CALVERIN_REDUCE_MOTION");
  }
  // Runs the tour's posted work, then the Qt events it caused. Unlike the fixture for the
  // controller it leaves the clock alone, so polls and anchor waits need an explicit advance.
  void settle() {
    clock.runPosted();
    QApplication::processEvents();
  }
  std::vector<TourChapter> oneChapter(std::optional<TourSpot> first, bool inside, bool waits = false) {
    TourStep a;
    a.spot = first;
    a.inside = inside;
    a.card = [] { return TourCard{QStringLiteral("First"), QStringLiteral("The first card."), false}; };
    // A wait that is never met, so the tour stays on the first card until a button, a key or the
    // test itself moves it.
    if (waits) a.waitsFor = TourWait{QStringLiteral("Do it"), [] { return false; }};
    TourStep b;
    b.spot = TourSpot::export_;
    b.card = [] { return TourCard{QStringLiteral("Second"), QStringLiteral("The second card."), false}; };
    return {TourChapter{QStringLiteral("Chapter"), {a, b}}};
  }
  TourAnchor* anchorOf(TourSpot spot) { return anchors.anchor(spot); }
  // Gives the geometry in the coordinates of the card's parent, which the tests compare with
  // rectangles mapped to the window. Without a card the rectangle is empty, so tests assert the
  // card first.
  QRect cardRect() const { return stage->card() ? stage->card()->geometry() : QRect(); }
  // Sends the press straight to the target and returns once it is handled, whichever widget has
  // the focus. The step change it may cause still needs a settle.
  void key(QWidget* target, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, code, modifiers);
    QApplication::sendEvent(target, &press);
  }
};

}  // namespace

// The windows, below the tour, mark their places through the anchors' marker: each lands on its
// tour spot, with that spot's ring.
TEST_F(StageTest, MarkerPutsEachSpotOnItsAnchor) {
  const MarkTourSpot mark = anchors.marker();
  for (const TourSpot spot : allTourSpots()) {
    // The content owns the host, so nothing is deleted here. For the page and Export spots this is
    // a second registration, which replaces the one made in SetUp.
    auto* host = new QWidget(content);
    mark(host, spot);
    ASSERT_NE(anchors.anchor(spot), nullptr) << rawValue(spot);
    EXPECT_EQ(anchors.anchor(spot)->host(), host) << rawValue(spot);
    EXPECT_EQ(anchors.anchor(spot)->hasRing(), spotHasRing(spot)) << rawValue(spot);
  }
}

TEST_F(StageTest, LastRegistrationWinsAndHiddenAnchorsAreNotOnScreen) {
  auto* other = new QPushButton(QStringLiteral("Other"), content);
  // Registered but hidden: the newer anchor is the one found, yet the spot is off screen although
  // the older button is still visible.
  other->hide();
  anchors.attach(other, TourSpot::export_);
  EXPECT_EQ(anchorOf(TourSpot::export_)->host(), other);
  EXPECT_FALSE(anchors.isOnScreen(TourSpot::export_));
  other->show();
  EXPECT_TRUE(anchors.isOnScreen(TourSpot::export_));
  // Deleting the host takes its anchor out of the registry. The Export button registered earlier
  // does not come back in its place.
  delete other;
  EXPECT_EQ(anchorOf(TourSpot::export_), nullptr);
  EXPECT_FALSE(anchors.isOnScreen(TourSpot::batchMap));
  // The anchor never takes a click meant for its host.
  EXPECT_TRUE(anchorOf(TourSpot::page)->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(StageTest, CardBesideExportRingsItAndHidingClearsTheRing) {
  tour.start(oneChapter(TourSpot::export_, false));
  settle();
  ASSERT_NE(stage->card(), nullptr);
  EXPECT_EQ(tour.ringed(), TourSpot::export_);
  EXPECT_DOUBLE_EQ(anchorOf(TourSpot::export_)->ringOpacity(), 1.0);
  EXPECT_DOUBLE_EQ(anchorOf(TourSpot::page)->ringOpacity(), 0.0);
  // Below the button, inside the window.
  const QRect button(exportButton->mapTo(&window, QPoint(0, 0)), exportButton->size());
  EXPECT_GE(cardRect().top(), button.bottom());
  EXPECT_TRUE(window.rect().contains(cardRect()));
  // Hides the card alone, without stopping the tour. The ring must go from the model and from the
  // painted anchor alike.
  tour.hideCard();
  settle();
  EXPECT_EQ(tour.ringed(), std::nullopt);
  EXPECT_DOUBLE_EQ(anchorOf(TourSpot::export_)->ringOpacity(), 0.0);
}

TEST_F(StageTest, InsideCardStandsAboveTheBottomOfThePageCentred) {
  tour.start(oneChapter(TourSpot::page, true));
  settle();
  ASSERT_NE(stage->card(), nullptr);
  EXPECT_EQ(tour.ringed(), std::nullopt);
  const QRect area(page->mapTo(&window, QPoint(0, 0)), page->size());
  // An inside card gets a target line near the bottom of the area and the edge maxY, whatever minX
  // says. For an area with top 60 and height 500, bottom() is 559, the target starts at 511 and
  // the card may end at 512 at the lowest.
  const auto [target, edge] = WidgetTourStage::placement(area, TourEdge::minX, true);
  EXPECT_EQ(target.top(), area.bottom() - 48);
  EXPECT_EQ(edge, TourEdge::maxY);
  EXPECT_LE(cardRect().bottom(), area.bottom() - 48 + 1);
  EXPECT_NEAR(cardRect().center().x(), area.center().x(), 2);
}

TEST_F(StageTest, WithoutAnchorTheCardHangsBelowTheTopOfTheContent) {
  // This spot is not registered by the fixture, so the tour looks for it until its limit of about
  // two seconds. The advance by 2.1 s passes that limit.
  tour.start(oneChapter(TourSpot::batchMap, false));
  settle();
  clock.advance(Scheduler::Duration(2.1));
  settle();
  ASSERT_NE(stage->card(), nullptr);
  const QRect area(content->mapTo(&window, QPoint(0, 0)), content->size());
  EXPECT_GE(cardRect().top(), area.top() + 48);
  // The upper bound leaves room for the arrow between the target line and the card, plus two
  // pixels for rounding.
  EXPECT_LE(cardRect().top(), area.top() + 48 + TourCardView::arrowSize + 2);
  EXPECT_EQ(tour.ringed(), std::nullopt);
}

TEST_F(StageTest, ButtonsAndKeysDriveTheTour) {
  tour.start(oneChapter(TourSpot::export_, false));
  settle();
  ASSERT_NE(stage->card(), nullptr);
  field->setFocus();
  settle();
  // Shift+Return is the field's own.
  key(field, Qt::Key_Return, Qt::ShiftModifier);
  settle();
  EXPECT_EQ(tour.shownTitle(), QStringLiteral("First"));
  key(field, Qt::Key_Return);
  settle();
  EXPECT_EQ(tour.shownTitle(), QStringLiteral("Second"));
  // Back is a real button.
  ASSERT_NE(stage->card()->button(0), nullptr);
  stage->card()->button(0)->click();
  settle();
  EXPECT_EQ(tour.shownTitle(), QStringLiteral("First"));
  key(field, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(tour.isRunning());
  EXPECT_EQ(stage->card(), nullptr);
}

TEST_F(StageTest, KeysTypedInAnotherWindowAreThatWindowsOwn) {
  tour.start(oneChapter(TourSpot::export_, false));
  settle();
  ASSERT_NE(stage->card(), nullptr);
  // A child of the main window in ownership, but a window of its own and not modal, so it is no
  // sheet.
  QDialog other(&window);
  auto* elsewhere = new QLineEdit(&other);
  other.show();
  elsewhere->setFocus();
  settle();
  // Escape comes last since QDialog closes itself on it; Return and Enter still meet an open
  // dialog.
  for (const int k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    key(elsewhere, k);
    settle();
  }
  EXPECT_TRUE(tour.isRunning());
  EXPECT_EQ(tour.shownTitle(), QStringLiteral("First"));
}

TEST_F(StageTest, SheetHidesAWaitingCardAndKeysInsideItAreIgnored) {
  tour.start(oneChapter(TourSpot::export_, false, true));
  settle();
  ASSERT_NE(stage->card(), nullptr);
  QDialog sheet(&window);
  // Window modality is what makes this dialog a sheet of its parent here, in contrast to the plain
  // dialog of the test before.
  sheet.setWindowModality(Qt::WindowModal);
  auto* inside = new QLineEdit(&sheet);
  sheet.show();
  settle();
  EXPECT_TRUE(WidgetTourStage::hasSheet(&window));
  // The waiting card reacts to a sheet on the tour's poll, both when it opens and when it goes, so
  // each change is followed by one interval.
  clock.advance(Tour::pollInterval);
  settle();
  EXPECT_EQ(stage->card(), nullptr);
  inside->setFocus();
  key(inside, Qt::Key_Escape);
  EXPECT_TRUE(tour.isRunning());
  sheet.hide();
  clock.advance(Tour::pollInterval);
  settle();
  ASSERT_NE(stage->card(), nullptr);
  EXPECT_EQ(tour.shownTitle(), QStringLiteral("First"));
}

TEST_F(StageTest, ClosingTheWindowEndsATourThatWaitsForNothing) {
  tour.start(oneChapter(TourSpot::export_, false));
  settle();
  ASSERT_NE(stage->card(), nullptr);
  window.close();
  settle();
  EXPECT_FALSE(tour.isRunning());
}

// A card points only at a view on screen. When the view leaves the screen under it (its screen is
// replaced, or it is deleted), the card closes by itself: an invitation ends, a waiting step comes
// back on the window's content without a ring, and a spot already hidden is never pointed at.
TEST_F(StageTest, ACardNeverPointsAtAViewThatLeftTheScreen) {
  enum class Leave { hideHolder, deleteHost };
  struct Case {
    const char* name;
    Leave leave;
    bool waitingStep;  // false: a card outside a tour, like the welcome invitation
  };
  const Case cases[] = {
      {"invitation, screen replaced", Leave::hideHolder, false},
      {"invitation, view deleted", Leave::deleteHost, false},
      {"waiting step, screen replaced", Leave::hideHolder, true},
      {"waiting step, view deleted", Leave::deleteHost, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* holder = new QWidget(content);
    auto* command = new QPushButton(QStringLiteral("Take the Tour"), holder);
    // Qt shows a widget added to the layout of a visible parent through a queued call, so the
    // settle below has to run before the spot can be on screen.
    content->layout()->addWidget(holder);
    anchors.attach(command, TourSpot::takeTour);
    settle();
    ASSERT_TRUE(anchors.isOnScreen(TourSpot::takeTour));
    if (c.waitingStep) {
      tour.start(oneChapter(TourSpot::takeTour, false, true));
      settle();
    } else {
      // Shows a card with no tour running, and does so at once: the checks below follow without a
      // settle.
      tour.showCard({QStringLiteral("Welcome"), QStringLiteral("Hello."), true}, TourSpot::takeTour, TourEdge::maxX,
                    false, std::nullopt, std::nullopt, std::nullopt, {});
    }
    ASSERT_NE(stage->card(), nullptr);
    EXPECT_EQ(tour.shownSpot(), TourSpot::takeTour);
    EXPECT_EQ(tour.ringed(), TourSpot::takeTour);

    // Hiding the holder leaves the button and its anchor alive but not visible, while deleting the
    // button removes the anchor too. The holder outlives both cases.
    if (c.leave == Leave::hideHolder)
      holder->hide();
    else
      delete command;
    settle();
    EXPECT_EQ(tour.ringed(), std::nullopt);
    // One check serves both kinds: an invitation had no running tour to begin with, and a waiting
    // step must outlast the loss of its card.
    EXPECT_EQ(tour.isRunning(), c.waitingStep);
    if (c.waitingStep) {
      // The waiting loop brings the card back, on the content and not beside the hidden view.
      clock.advance(Tour::pollInterval);
      settle();
      ASSERT_NE(stage->card(), nullptr);
      EXPECT_EQ(tour.shownTitle(), QStringLiteral("First"));
      EXPECT_EQ(tour.shownSpot(), std::nullopt);
      EXPECT_EQ(tour.ringed(), std::nullopt);
      const QRect area(content->mapTo(&window, QPoint(0, 0)), content->size());
      EXPECT_GE(cardRect().top(), area.top() + 48);
      tour.stop();
    } else {
      EXPECT_EQ(stage->card(), nullptr);
      EXPECT_FALSE(tour.cardShown());
    }
    // A spot that is registered but hidden is not pointed at when a card is shown.
    if (c.leave == Leave::hideHolder) {
      // Falls back to the content at once, with no search of two seconds as a tour step would
      // make.
      tour.showCard({QStringLiteral("Welcome"), QStringLiteral("Hello."), true}, TourSpot::takeTour, TourEdge::maxX,
                    false, std::nullopt, std::nullopt, std::nullopt, {});
      ASSERT_NE(stage->card(), nullptr);
      EXPECT_EQ(tour.shownSpot(), std::nullopt);
      EXPECT_EQ(tour.ringed(), std::nullopt);
      tour.stop();
    }
    // Also deletes the button if it is still there. If it was deleted above, it has already left
    // its parent's list of children, so it is not freed twice.
    delete holder;
    settle();
  }
}

TEST(TourCard, DotsHintHeroAndTextSize) {
  TourCardRequest request;
  request.card = {QStringLiteral("Title"), QStringLiteral("Text"), false};
  request.header = QStringLiteral("Chapter");
  request.position = std::make_pair(2, 4);
  request.hint = QStringLiteral("Do it");
  request.buttons = {QStringLiteral("Back"), QStringLiteral("Skip")};
  // Set by hand together with the hint, as the controller does for a waiting step. The card itself
  // then must not make Skip the default.
  request.hasDefault = false;
  TourCardView withHint(request, 0, {}, {});
  auto* dots = withHint.findChild<TourDots*>();
  ASSERT_NE(dots, nullptr);
  EXPECT_EQ(dots->count(), 4);
  EXPECT_EQ(dots->step(), 2);
  EXPECT_EQ(dots->accessibleName(), QStringLiteral("Step 2 of 4"));
  EXPECT_FALSE(withHint.button(1)->isDefault());
  EXPECT_NE(withHint.findChild<QLabel*>(QStringLiteral("tourHeader")), nullptr);
  EXPECT_EQ(withHint.closeButton()->accessibleName(), QStringLiteral("End the tour"));
  EXPECT_EQ(withHint.announcement(), QStringLiteral("Title. Text"));

  request.hint.reset();
  request.hasDefault = true;
  // The header text stays in the request, so its absence below is due to hero. The dots go because
  // the position was reset.
  request.card.hero = true;
  request.position.reset();
  TourCardView hero(request, 0, {}, {});
  // The default is the last button, not the first, so Back does not answer to Return.
  EXPECT_TRUE(hero.button(1)->isDefault());
  EXPECT_FALSE(hero.button(0)->isDefault());
  EXPECT_EQ(hero.findChild<QLabel*>(QStringLiteral("tourHeader")), nullptr);
  EXPECT_EQ(hero.findChild<TourDots*>(), nullptr);

  // Same request as the hero card, with the text one step larger, so a difference in font size can
  // come from the step alone.
  TourCardView larger(request, 1, {}, {});
  EXPECT_GT(larger.button(0)->font().pointSizeF(), hero.button(0)->font().pointSizeF());
  // Fixed width whatever the text size.
  EXPECT_EQ(larger.findChild<QWidget*>(QStringLiteral("tourCardBody"))->width(), TourCardView::cardWidth);

  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&hero);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::AlertMessage);
}

TEST(TourCard, ArrowPointsAtTheTarget) {
  QWidget window;
  window.resize(1000, 600);
  TourCardRequest request;
  request.card = {QStringLiteral("Title"), QStringLiteral("Text"), false};
  request.buttons = {QStringLiteral("Next")};
  request.hasDefault = true;
  const QRect target(420, 250, 120, 30);
  for (const TourEdge edge : {TourEdge::minY, TourEdge::maxY, TourEdge::minX, TourEdge::maxX}) {
    SCOPED_TRACE(static_cast<int>(edge));
    auto* card = new TourCardView(request, 0, {}, {}, &window);
    card->placeBeside(target, edge);
    const QRect at = card->geometry();
    QImage image(card->size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Cleared first, and rendered without the window
    // background, it has alpha above zero only where the card painted something.
    image.fill(Qt::transparent);
    card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const int a = TourCardView::arrowSize;
    QPoint tip;  // a point inside the arrow, in the card's coordinates
    switch (edge) {
      case TourEdge::minY:
        // The target's centre is moved into card coordinates. It is x = 479 for this target, so a
        // card at x = 330 would have its arrow at 149. With minY the card hangs below the target
        // and the arrow is in its top margin; the other edges follow the same pattern.
        tip = {target.center().x() - at.x(), a - 2};
        break;
      case TourEdge::maxY:
        tip = {target.center().x() - at.x(), at.height() - a + 1};
        break;
      case TourEdge::maxX:
        tip = {a - 2, target.center().y() - at.y()};
        break;
      case TourEdge::minX:
        tip = {at.width() - a + 1, target.center().y() - at.y()};
        break;
    }
    EXPECT_GT(qAlpha(image.pixel(tip)), 0) << tip.x() << "," << tip.y();
    // And the card does not cover the target.
    EXPECT_FALSE(at.adjusted(a, a, -a, -a).intersects(target));
    delete card;
  }
}

// The window places the card again on each of its layout passes, many times a second while pages turn.
TEST(TourCard, PlacedAgainWhereItStandsItIsNotRepaintedUnlessCovered) {
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      // Lets the event go on to the card; returning true would swallow the paint.
      return false;
    }
  };
  QWidget window;
  window.resize(1000, 600);
  TourCardRequest request;
  request.card = {QStringLiteral("Title"), QStringLiteral("Text"), false};
  request.buttons = {QStringLiteral("Next")};
  auto* card = new TourCardView(request, 0, {}, {}, &window);
  const QRect target(420, 250, 120, 30);
  card->placeBeside(target, TourEdge::minY);
  window.show();
  QApplication::processEvents();
  PaintCount count;
  // Installed after the window's first events have run, so the first paint of the card is not
  // counted.
  card->installEventFilter(&count);
  const QRect placed = card->geometry();

  card->placeBeside(target, TourEdge::minY);
  QApplication::processEvents();
  EXPECT_EQ(count.paints, 0);
  EXPECT_EQ(card->geometry(), placed);

  // Moved, it is drawn again.
  card->placeBeside(target.translated(40, 0), TourEdge::minY);
  QApplication::processEvents();
  EXPECT_GT(count.paints, 0);
  // The whole card moves by the same 40 pixels as its target, as it stands clear of the window's
  // sides.
  EXPECT_EQ(card->geometry(), placed.translated(40, 0));

  // Covered by a widget shown later, the next placing brings it back on top.
  auto* cover = new QWidget(&window);
  cover->setGeometry(card->geometry());
  cover->show();
  // The target is unchanged, so the position gives no reason to act. The card must still notice
  // that another widget lies above it.
  card->placeBeside(target.translated(40, 0), TourEdge::minY);
  QWidget* top = nullptr;
  // Qt keeps child widgets in stacking order, so the last one in the list is on top. The type
  // check passes over children that are not widgets.
  for (QObject* child : window.children()) {
    if (child->isWidgetType()) top = static_cast<QWidget*>(child);
  }
  EXPECT_EQ(top, card);
}

TEST(TourCard, ButtonsAreNeverCutAtTheLargestTextSize) {
  TourCardRequest request;
  request.card = {QStringLiteral("Welcome to Calverin"), QStringLiteral("Text"), true};
  request.position = std::make_pair(3, 4);
  request.buttons = {QStringLiteral("Back"), QStringLiteral("Not Now"), QStringLiteral("Take the Tour")};
  request.hasDefault = true;
  for (const int step : {-1, 0, 1, 2}) {
    SCOPED_TRACE(step);
    TourCardView card(request, step, {}, {});
    // The card has no window to place it here, so it is sized to its contents, then shown and laid
    // out before any button is measured.
    card.adjustSize();
    card.show();
    QApplication::processEvents();
    const QWidget* body = card.findChild<QWidget*>(QStringLiteral("tourCardBody"));
    for (int i = 0; i < 3; ++i) {
      QPushButton* button = card.button(i);
      EXPECT_GE(button->width(), button->sizeHint().width());
      // Wholly inside the card's body.
      EXPECT_TRUE(body->rect().contains(QRect(button->mapTo(body, QPoint(0, 0)), button->size())));
    }
  }
}
