// The Values tab offscreen over a small review: rows, the empty state, the filter, the list
// following the focused value, the painted row's hit areas, spoken rows and their actions, the
// row menu from the keyboard, the square's animation and the suggestion cards.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QSettings>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTimer>

#include "Common/Model/AppSettings.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Review/Model/Commands/CategoryMenu.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/UndoManager.h"
#include "Review/Views/Workbench/ValueRow.h"
#include "Review/Views/Workbench/ValuesTab.h"

using namespace calverin::app;
using calverin::detect::DetectionResult;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
using calverin::platform::Uuid;
namespace kit = calverin::kit;

namespace {

// The random id keeps two detections with equal category and text apart as separate findings, so a
// test can grow one value of several occurrences. Keep the returned object: its id() is the way
// back to the finding once the page has been handed to the model.
DetectionResult make(PIICategory category, std::string text, double y) {
  return DetectionResult(Uuid::random(), category, Rect{0.1, y, 0.2, 0.02}, 0.9f, std::move(text), "Test.Detector",
                         std::nullopt);
}

// 1224 by 1584 pixels at 144 DPI makes a page of 8.5 by 11 inches. Every detection gets an
// explicit undecided entry, so a test starts from a review in which nothing has been decided.
std::shared_ptr<ReviewUnit> makePage(std::int64_t index, std::vector<DetectionResult> detections) {
  kit::UnitAnalysis a;
  a.index = index;
  a.pixelSize = {1224, 1584};
  a.renderedAtDPI = 144;
  std::map<Uuid, Decision> decisions;
  // The ids are read here because the vector is moved into the unit further down; a loop placed
  // after that move would have no detections left to go through.
  for (const auto& d : detections) decisions[d.id()] = Decision::undecided;
  auto unit = std::make_shared<ReviewUnit>(a);
  unit->setDetections(std::move(detections));
  unit->setDecisions(std::move(decisions));
  return unit;
}

// Members are destroyed in reverse order: the tab goes before the model it refers to, and the
// model before the undo manager and the clock it was given by address. Keep that order when adding
// fields.
struct Tab {
  ManualScheduler clock;
  UndoManager undo{nullptr, &clock};
  std::unique_ptr<ReviewModel> model;
  std::unique_ptr<ValuesTab> tab;
  QStringList renamed;

  // The model is filled, its entities and derived data are built and the phase is set before the
  // tab exists, so the tab's first reading already finds the complete review.
  explicit Tab(std::vector<std::shared_ptr<ReviewUnit>> pages) {
    ReviewModel::Environment env;
    env.scheduler = &clock;
    model = std::make_unique<ReviewModel>(env);
    model->setUndoManager(&undo);
    model->setUnits(std::move(pages));
    model->rebuildEntities();
    model->rebuildDerivedData();
    model->setPhase(Phase::reviewing());
    WorkbenchHooks hooks;
    hooks.renameValue = [this](const std::string& v) { renamed << QString::fromStdString(v); };
    tab = std::make_unique<ValuesTab>(*model, std::move(hooks));
    tab->resize(360, 700);
    tab->show();
    settle();
  }
  // Work posted to the manual clock runs first, so that the Qt events it leads to are handled by
  // the two passes after it. Tests call this after a change to the model and before they look at
  // widgets that follow it later.
  void settle() {
    clock.runPosted();
    QApplication::processEvents();
    QApplication::processEvents();
  }
  // A const method can hand out a mutable model because a const unique_ptr does not make the
  // object it points at const.
  ValueListModel& rows() const { return *tab->list()->rows(); }
  // Category headers are rows too, so their titles are in the result: one matching value gives two
  // entries, the header's and its own.
  QStringList titles() const {
    QStringList out;
    for (const auto& r : rows().rows()) out << r.title;
    return out;
  }
  // The number counts header rows as well: a lone value under a lone header is at row 1, not 0.
  int rowOf(const std::string& id) const { return rows().rowOf(QString::fromStdString(id)); }
};

}  // namespace

// The two equal names collapse into one value, so three detections give four rows: the names
// header, the value with 2 occurrences, the address header and "A & B".
TEST(ValuesTabView, ListsValuesByCategoryAndPassesTheModelTester) {
  const auto a = make(PIICategory::personalName, "<b>x</b>", 0.1);
  const auto b = make(PIICategory::personalName, "<b>x</b>", 0.2);
  const auto c = make(PIICategory::emailAddress, "A & B", 0.3);
  Tab t({makePage(0, {a, b, c})});
  // The tester stays attached for the whole test, so each refiltering below is also checked for
  // row signals that match the real row counts. In Fatal mode a mismatch ends the run instead of
  // logging a warning.
  QAbstractItemModelTester tester(&t.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_FALSE(t.tab->showsEmptyState());
  EXPECT_FALSE(t.tab->suggestedSection()->isVisible());
  ASSERT_EQ(t.rows().rowCount(), 4);
  EXPECT_EQ(t.titles()[1], "<b>x</b>") << "document text is kept literally";
  const QModelIndex value = t.rows().index(1);
  EXPECT_EQ(value.data(Qt::AccessibleTextRole).toString(),
            "<b>x</b>, " + CategoryMenu::title(PIICategory::personalName));
  EXPECT_EQ(value.data(Qt::AccessibleDescriptionRole).toString(), "not yet decided, 2 occurrences on 1 page");
  EXPECT_FALSE(t.rows().flags(t.rows().index(0)) & Qt::ItemIsSelectable) << "headers cannot be selected";

  // Typing refilters at once; a filter hiding everything leaves the list, not the empty state.
  t.tab->filterField()->setText("nobody");
  // QLineEdit sends textEdited only when a user edits, not on setText, so the signal is sent by
  // hand to stand for typing.
  emit t.tab->filterField()->textEdited("nobody");
  EXPECT_EQ(t.model->valuesFilterText(), "nobody");
  // Zero rows means that the headers went too: a category without a matching value keeps no header
  // behind.
  EXPECT_EQ(t.rows().rowCount(), 0);
  EXPECT_FALSE(t.tab->showsEmptyState());
  // The lower-case text has to find "A & B", so this also holds the filter to ignoring case.
  t.tab->filterField()->setText("a & b");
  emit t.tab->filterField()->textEdited("a & b");
  EXPECT_EQ(t.titles(), (QStringList{CategoryMenu::title(PIICategory::emailAddress), "A & B"}));
  // The text filter is cleared first, so that the empty list below can come only from the choice
  // of redacted values.
  t.model->setValuesFilterText({});
  t.tab->showChoice()->setCurrentIndex(3);  // Redacted
  // As with the text field, setCurrentIndex alone does not send activated; QComboBox keeps that
  // signal for a choice made by the user.
  emit t.tab->showChoice()->activated(3);
  EXPECT_EQ(t.model->valuesFilter(), ValuesFilter::redacted);
  // All values are still undecided, so none passes the redacted filter.
  EXPECT_EQ(t.rows().rowCount(), 0);
  // Now the other direction: the model changes and the box has to follow at once, without a turn
  // of the event loop.
  t.model->setValuesFilter(ValuesFilter::all);
  EXPECT_EQ(t.tab->showChoice()->currentText(), "All");
}

TEST(ValuesTabView, EmptyDocumentShowsNoValuesFound) {
  Tab t({makePage(0, {})});
  EXPECT_TRUE(t.tab->showsEmptyState());
  bool found = false;
  // findChildren returns hidden labels too, so the text alone would prove nothing; the label must
  // also be visible within the tab.
  for (auto* label : t.tab->findChildren<QLabel*>())
    if (label->text() == "No values found" && label->isVisibleTo(t.tab.get())) found = true;
  EXPECT_TRUE(found);
}

TEST(ValuesTabView, SelectionIsTheFocusedValueBothWays) {
  const auto a = make(PIICategory::personalName, "Ann Lee", 0.1);
  const auto b = make(PIICategory::personalName, "Bob Hale", 0.2);
  std::vector<DetectionResult> many{a, b};
  // Eighty addresses make the list much taller than the 700-pixel tab, so its last row starts
  // outside the view and the scrolling check further down means something.
  for (int i = 0; i < 80; ++i) many.push_back(make(PIICategory::emailAddress, "p" + std::to_string(i) + "@x.org", 0.3));
  Tab t({makePage(0, many), makePage(1, {make(PIICategory::personalName, "Bob Hale", 0.5)})});
  // The entity id covers both pages' "Bob Hale". The optional is dereferenced unchecked, which
  // relies on the model having built its entities from this detection.
  const auto bob = *t.model->entities().entityID(b.id());
  // Choosing a row focuses the value, and the model shows its first occurrence.
  t.tab->list()->setCurrentIndex(t.rows().index(t.rowOf(bob)));
  EXPECT_EQ(t.model->focusedValue(), bob);
  ASSERT_TRUE(t.model->selection());
  // Focusing a value elsewhere moves the list to it, scrolled into view.
  const auto last = t.rows().rows().back().group().id;
  // The id comes from the last row, which is always a value, since a header stands above the
  // values it heads.
  t.model->setFocusedValue(last);
  t.settle();
  const QModelIndex index = t.rows().index(t.rowOf(last));
  EXPECT_EQ(t.tab->list()->currentIndex(), index);
  EXPECT_TRUE(t.tab->list()->viewport()->rect().intersects(t.tab->list()->visualRect(index)));
  // A rebuild keeps the selection by id.
  t.model->decideEveryOccurrence(bob, Decision::approved);
  t.settle();
  // The row is looked up again by id, because an index or row number taken before the rebuild need
  // not point at the same value. The decision was made on Bob, not on the selected value, so the
  // selection has to survive a change elsewhere in the list.
  EXPECT_EQ(t.tab->list()->currentIndex().row(), t.rowOf(last));
}

TEST(ValuesTabView, SpokenRowsCarryTheThreeActions) {
  const auto a = make(PIICategory::personalName, "Ann Lee", 0.1);
  const auto b = make(PIICategory::personalName, "Ann Lee", 0.2);
  Tab t({makePage(0, {a, b})});
  const auto ann = *t.model->entities().entityID(a.id());
  // Asking through QAccessible takes the way a screen reader takes, so the test covers what is
  // really announced and not just the item model's roles.
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(t.tab->list());
  ASSERT_NE(list, nullptr);
  // One header and one value: the two detections share their text and so make a single row.
  ASSERT_EQ(list->childCount(), 2);
  QAccessibleInterface* row = list->child(1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->text(QAccessible::Name), "Ann Lee, " + CategoryMenu::title(PIICategory::personalName));
  EXPECT_EQ(row->text(QAccessible::Description), "not yet decided, 2 occurrences on 1 page");
  auto* actions = row->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(), (QStringList{"Redact all", "Leave all visible", "Show next occurrence"}));
  actions->doAction("Leave all visible");
  t.settle();
  // The action works on the whole value: both occurrences count as left, not just the one that
  // happens to be shown.
  EXPECT_EQ(t.model->valueGroup(ann)->left, 2);
  // The row's interface is fetched again from the list, since the decision may have rebuilt the
  // rows the earlier one stood for.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(t.tab->list())->child(1)->text(QAccessible::Description),
            "left visible, 2 occurrences on 1 page");
}

TEST(ValuesTabView, MenuKeyOpensTheRowMenuAndTheSwitchSetsHandling) {
  const auto a = make(PIICategory::personalName, "Ann Lee", 0.1);
  const auto c = make(PIICategory::personalName, "Cy Moss", 0.2);
  Tab t({makePage(0, {a, c})});
  const auto ann = *t.model->entities().entityID(a.id());
  t.tab->list()->setFocus();
  t.tab->list()->setCurrentIndex(t.rows().index(t.rowOf(ann)));
  QStringList seen;
  // This must be queued before the event is sent. The menu runs an event loop of its own inside
  // sendEvent, and the timer fires there, notes the entries and closes the menu; without it the
  // call would not return.
  QTimer::singleShot(0, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (auto* action : menu->actions()) seen << (action->isSeparator() ? "-" : action->text());
      menu->close();
    }
  });
  // With the keyboard as its reason the event has to open the menu of the current row chosen
  // above, not of whatever lies under the point near the corner.
  QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(4, 4),
                             t.tab->list()->viewport()->mapToGlobal(QPoint(4, 4)));
  QApplication::sendEvent(t.tab->list()->viewport(), &keyboard);
  // The 1 is the number of occurrences: "Ann Lee" is found once.
  EXPECT_EQ(seen.value(0), "Redact All 1");
  EXPECT_TRUE(seen.contains("Pseudonymise Instead"));

  // The handling switch shows in a hybrid document; clicking its second segment pseudonymises.
  t.model->setHandling(kit::Handling::pseudonymise, ann);
  // Going to pseudonymise and back leaves the document hybrid with this value at redact, so the
  // pseudonymise seen after the click can only be the click's work.
  t.model->setHandling(kit::Handling::redact, ann);
  t.settle();
  ASSERT_EQ(t.model->handling().mode, kit::HandlingMode::hybrid);
  const QModelIndex index = t.rows().index(t.rowOf(ann));
  // The hit areas come from the list's own delegate, for the rectangle and the row data it has
  // now, so the click stays on target when the layout or the text size changes. A null rectangle
  // means that the row has no switch.
  const auto g = t.tab->list()->rowDelegate()->geometry(t.tab->list()->visualRect(index), t.rows().rows()[index.row()]);
  ASSERT_FALSE(g.pseudonymise.isNull());
  QMouseEvent press(QEvent::MouseButtonPress, g.pseudonymise.center(),
                    t.tab->list()->viewport()->mapToGlobal(g.pseudonymise.center().toPoint()), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // Qt's rule for a release is that button() names the button let go while buttons() no longer
  // holds it, hence NoButton here and LeftButton in the press.
  QMouseEvent release(QEvent::MouseButtonRelease, g.pseudonymise.center(),
                      t.tab->list()->viewport()->mapToGlobal(g.pseudonymise.center().toPoint()), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(t.tab->list()->viewport(), &press);
  QApplication::sendEvent(t.tab->list()->viewport(), &release);
  EXPECT_EQ(t.model->handling(ann), kit::Handling::pseudonymise);
  // Not reviewing: the switch does nothing.
  t.model->setPhase(Phase::exporting(0, 1));
  t.settle();
  QApplication::sendEvent(t.tab->list()->viewport(), &press);
  QMouseEvent back(QEvent::MouseButtonRelease, g.redact.center(),
                   t.tab->list()->viewport()->mapToGlobal(g.redact.center().toPoint()), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(t.tab->list()->viewport(), &back);
  EXPECT_EQ(t.model->handling(ann), kit::Handling::pseudonymise);
}

TEST(ValuesTabView, SquareAnimatesUnlessMotionIsReduced) {
  DecisionSquare square(Decision::undecided, false);
  square.setDecision(Decision::approved, false);
  // The expectation is taken from the machine's own setting, so the test passes whether or not
  // reduced motion is switched on.
  EXPECT_EQ(square.animating(), !DesignSystem::reduceMotion());
  square.setDecision(Decision::approved, false);
  // decision() reports the new decision straight away, even while the square is still moving
  // towards it.
  EXPECT_EQ(square.decision(), Decision::approved);
}

TEST(ValuesTabView, SuggestionCardsKeepAndMerge) {
  std::vector<DetectionResult> names;
  double y = 0.05;
  // Four full names, each with its bare surname, give at least four proposals. The step of 0.05
  // puts them at 0.10, 0.15 and so on to 0.45, clear of one another at a height of 0.02.
  for (const char* p :
       {"Margaret Thornton", "Thornton", "Peter Hale", "Hale", "Oliver Crane", "Crane", "Susan Webb", "Webb"})
    names.push_back(make(PIICategory::personalName, p, y += 0.05));
  Tab t({makePage(0, names)});
  ASSERT_GE(t.model->valueSuggestions().size(), 4u);
  EXPECT_TRUE(t.tab->suggestedSection()->isVisible());
  auto* suggestions = t.tab->suggestions();
  // Three cards stand for four or more proposals, so one that is answered makes room for the next.
  EXPECT_EQ(suggestions->block().cards.size(), 3u);
  ASSERT_NE(suggestions->mergeButton(0), nullptr);
  // A copy, not a reference: answering a card replaces the block that holds it, and the comparison
  // below still needs the old id.
  const auto first = suggestions->block().cards[0].suggestion;
  suggestions->keepButton(0)->click();
  t.settle();
  EXPECT_NE(suggestions->block().cards[0].suggestion.id, first.id);
  const auto next = suggestions->block().cards[0].suggestion;
  suggestions->mergeButton(0)->click();
  t.settle();
  // Merging dissolves the group named by from and keeps the one named by into.
  EXPECT_FALSE(t.model->valueGroup(next.from));
  EXPECT_TRUE(t.model->valueGroup(next.into));
}

// The tab first shown in a window already on screen, as when Values is chosen, shows its first
// card whole: nothing of the card is cut off by the suggestions' own scroll area.
TEST(ValuesTabView, TheFirstSuggestionIsShownWholeWhenTheTabFirstAppears) {
  // The Tab fixture shows its tab at once as a window of its own. Here the tab must be made hidden
  // inside a window already on screen, so the pieces are put together by hand.
  ManualScheduler clock;
  UndoManager undo{nullptr, &clock};
  ReviewModel::Environment env;
  env.scheduler = &clock;
  ReviewModel model(env);
  model.setUndoManager(&undo);
  // Replaces the whole review with one page of the given names and rebuilds what depends on it, as
  // a new reading would. Called first with one name, which has no partner, and later with two that
  // can be merged.
  const auto read = [&](std::vector<const char*> found) {
    std::vector<DetectionResult> names;
    double y = 0.05;
    for (const char* p : found) names.push_back(make(PIICategory::personalName, p, y += 0.05));
    model.setUnits({makePage(0, names)});
    model.rebuildEntities();
    model.rebuildDerivedData();
  };
  read({"Margaret Thornton"});
  model.setPhase(Phase::reviewing());
  // The workbench's tabs stand in a stack: the Values tab is made, hidden, beside the one shown.
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* stack = new QStackedWidget(&window);
  column->addWidget(stack);
  stack->addWidget(new QLabel(QStringLiteral("Overview")));
  // The stack owns the tab and goes with the window, which is declared after the model and is
  // therefore destroyed before the model that the tab refers to.
  auto* tab = new ValuesTab(model, WorkbenchHooks{}, stack);
  stack->addWidget(tab);
  window.resize(360, 700);
  window.show();
  const auto settle = [&] {
    // Several rounds, since laying out the cards in one can post work or a new size for the next.
    for (int i = 0; i < 3; ++i) {
      clock.runPosted();
      QApplication::processEvents();
    }
  };
  settle();
  // A proposal comes while another tab is shown; then Values is chosen.
  read({"Margaret Thornton", "Thornton"});
  settle();
  ASSERT_FALSE(model.valueSuggestions().empty());
  stack->setCurrentWidget(tab);
  settle();
  // The cast gives access to the viewport, the part of the scroll area that is really seen and
  // against which the button is measured.
  auto* scroll = qobject_cast<QScrollArea*>(tab->suggestedSection());
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(scroll->isVisible());
  QPushButton* merge = tab->suggestions()->mergeButton(0);
  ASSERT_NE(merge, nullptr);
  // The button's rectangle in viewport coordinates; mapTo needs the viewport to be an ancestor of
  // the button. The whole rectangle must lie inside: a button at 90 that is 30 high fails in a
  // viewport 100 high, though its top can be seen.
  const QRect inView(merge->mapTo(scroll->viewport(), QPoint(0, 0)), merge->size());
  EXPECT_TRUE(scroll->viewport()->rect().contains(inView)) << "button at " << inView.y() << "+" << inView.height()
                                                           << " in a view " << scroll->viewport()->height() << " high";
}

TEST(ValuesTabView, PicturesAtTextSizesWhenAsked) {
  // Empty when the variable is not set: no picture is saved then, but every size is still built
  // and checked.
  const QString shots = qEnvironmentVariable("CALVERIN_SCREENSHOT_DIR");
  std::vector<DetectionResult> names;
  double y = 0.05;
  for (const char* p : {"Margaret Thornton", "Thornton", "Peter Hale", "Hale", "Oliver Crane", "Crane", "A & B",
                        "<img src=x>", "<b>x</b>"})
    names.push_back(make(PIICategory::personalName, p, y += 0.05));
  names.push_back(make(PIICategory::emailAddress, "m.thornton@example.org", y += 0.05));
  names.push_back(make(PIICategory::emailAddress, "m.thornton@example.org", y += 0.05));
  for (const int step : {-1, 0, 2}) {
    // Written before the tab is made, so that it is laid out at this size from the start.
    userSettings()->setValue(QStringLiteral("textSizeStep"), step);
    Tab t({makePage(0, names), makePage(1, {make(PIICategory::personalName, "Peter Hale", 0.5)})});
    // Index 2 is "Peter Hale", who is also on the second page; index 9 below is the first of the
    // two equal addresses. Both depend on the order in which the names were added.
    const auto hale = *t.model->entities().entityID(names[2].id());
    t.model->setHandling(kit::Handling::pseudonymise, hale);  // hybrid: the switch shows
    const auto mail = *t.model->entities().entityID(names[9].id());
    // One of the address's two occurrences is approved and the other stays undecided, so the
    // picture includes a value with mixed decisions.
    t.model->decide(names[9].id(), Decision::approved);
    t.model->setFocusedValue(mail);
    t.settle();
    EXPECT_EQ(t.tab->list()->rowDelegate()->sizeHint({}, t.rows().index(1)).height() >= ValueRows::squareSide(step),
              true);
    if (!shots.isEmpty()) t.tab->grab().save(shots + QStringLiteral("/values-size%1.png").arg(step));
    if (step == 0) {
      t.model->setValuesFilterText("nobody");
      t.settle();
      if (!shots.isEmpty()) t.tab->grab().save(shots + QStringLiteral("/values-filtered-empty.png"));
      t.model->setValuesFilterText({});
    }
  }
  // These settings are shared by the tests of the program, so a step left behind would change the
  // sizes that later tests see.
  userSettings()->remove(QStringLiteral("textSizeStep"));
  Tab empty({makePage(0, {})});
  if (!shots.isEmpty()) empty.tab->grab().save(shots + QStringLiteral("/values-none.png"));
}

TEST(ValuesTabView, BehindAnotherTabItWaitsAndCatchesUpWhenShown) {
  const auto a = make(PIICategory::personalName, "Ann Lee", 0.1);
  const auto b = make(PIICategory::personalName, "Bob Hale", 0.2);
  std::vector<DetectionResult> many{a, b};
  for (int i = 0; i < 80; ++i) many.push_back(make(PIICategory::emailAddress, "p" + std::to_string(i) + "@x.org", 0.3));
  ManualScheduler clock;
  UndoManager undo{nullptr, &clock};
  ReviewModel::Environment env;
  env.scheduler = &clock;
  ReviewModel model(env);
  model.setUndoManager(&undo);
  model.setUnits({makePage(0, many), makePage(1, {make(PIICategory::personalName, "Bob Hale", 0.5)})});
  model.rebuildEntities();
  model.rebuildDerivedData();
  model.setPhase(Phase::reviewing());
  QTabWidget host;
  host.addTab(new QWidget, QStringLiteral("Find"));
  auto* tab = new ValuesTab(model, WorkbenchHooks{});
  host.addTab(tab, QStringLiteral("Values"));
  host.resize(360, 700);
  host.show();
  const auto settle = [&] {
    clock.runPosted();
    QApplication::processEvents();
    QApplication::processEvents();
  };
  // The tab is shown once before it is hidden, so that it has read its rows and the count of 0 is
  // a real starting point, not an unfilled list.
  host.setCurrentIndex(1);
  settle();
  host.setCurrentIndex(0);
  settle();
  ASSERT_TRUE(host.isVisible());
  ASSERT_FALSE(tab->isVisible());
  ValueListModel& rows = *tab->list()->rows();
  const auto bob = *model.entities().entityID(b.id());
  const auto last = rows.rows().back().group().id;
  // Reads the copy of the group kept in the list's rows, not the review model, and so tells how
  // far the tab itself has caught up. The value must be in the list, as the row is used unchecked.
  const auto redactedShown = [&] { return rows.row(rows.rowOfValue(bob))->group().redacted; };
  ASSERT_EQ(redactedShown(), 0);

  // Decisions and a newly focused value leave a hidden tab as it was: no reading of every value.
  model.decideEveryOccurrence(bob, Decision::approved);
  model.setFocusedValue(last);
  settle();
  // The events have had their turn by now, so the old count means that the tab held back, not that
  // it had no chance to update.
  EXPECT_EQ(redactedShown(), 0);

  // Shown again, it reads the values and follows the focused value into view.
  host.setCurrentIndex(1);
  settle();
  // One occurrence on each of the two pages, both approved while the tab was hidden.
  EXPECT_EQ(redactedShown(), 2);
  const QModelIndex index = rows.index(rows.rowOfValue(last));
  EXPECT_EQ(tab->list()->currentIndex(), index);
  EXPECT_TRUE(tab->list()->viewport()->rect().intersects(tab->list()->visualRect(index)));
}
