// The inspector column over a small review model, offscreen: what each block shows, what its
// controls do to the model, and how the layouts that choose the first fitting child behave.
#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QListWidget>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QToolButton>

#include "Common/Model/AppSettings.h"
#include "Review/Model/ReviewModel.h"
#include "Review/Model/UndoManager.h"
#include "Review/Views/Workbench/FileTab.h"
#include "Review/Views/Workbench/FitLayout.h"
#include "Review/Views/Workbench/OverviewTab.h"
#include "Review/Views/Workbench/Receipt.h"
#include "Review/Views/Workbench/ReviewProgress.h"
#include "Review/Views/Workbench/SelectionPanel.h"
#include "Review/Views/Workbench/ValuePicker.h"
#include "Review/Views/Workbench/Workbench.h"
#include "Review/Views/Workbench/WorkbenchPieces.h"

namespace workbench_view_tests {

using namespace calverin::app;
using calverin::detect::DetectionResult;
using calverin::detect::PIICategory;
using calverin::detect::Rect;
using calverin::platform::Uuid;
namespace kit = calverin::kit;

namespace {

// Text is optional because some findings have none, such as a drawn box or a line that could not
// be read. Each call makes a new random id, so equal arguments still give separate findings.
DetectionResult make(PIICategory category, std::optional<std::string> text, Rect at = {0.1, 0.1, 0.2, 0.02},
                     std::string detector = "Test.Detector", float confidence = 0.9f) {
  return DetectionResult(Uuid::random(), category, at, confidence, std::move(text), std::move(detector), std::nullopt);
}

// The decisions are collected while the detections are still here, then both are moved into the
// unit. Tests keep using their own copies of the detections for the ids.
std::shared_ptr<ReviewUnit> makePage(std::int64_t index, std::vector<DetectionResult> detections) {
  kit::UnitAnalysis a;
  a.index = index;
  a.pixelSize = {1224, 1584};
  a.renderedAtDPI = 144;
  std::map<Uuid, Decision> decisions;
  for (const auto& d : detections) decisions[d.id()] = Decision::undecided;
  auto unit = std::make_shared<ReviewUnit>(a);
  unit->setDetections(std::move(detections));
  unit->setDecisions(std::move(decisions));
  return unit;
}

// The workbench is declared last and so destroyed first, while the model, the settings and the
// counters that its hooks write to still exist. The settings likewise go before the temporary
// directory that holds their file.
struct Column {
  QTemporaryDir dir;
  ManualScheduler clock;
  std::unique_ptr<ReviewModel> model;
  std::unique_ptr<QSettings> settings;
  std::vector<std::vector<QUrl>> revealed;
  int finishOpened = 0;
  std::unique_ptr<Workbench> workbench;

  explicit Column(std::vector<std::shared_ptr<ReviewUnit>> pages) {
    ReviewModel::Environment env;
    env.scheduler = &clock;
    model = std::make_unique<ReviewModel>(env);
    model->setUnits(std::move(pages));
    model->rebuildEntities();
    model->rebuildDerivedData();
    model->setPhase(Phase::reviewing());
    // A settings file of its own keeps folded sections and the outline choice from passing between
    // tests. The text size is not kept here but in userSettings(), so a test that changes it has
    // to remove it again.
    settings = std::make_unique<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    WorkbenchHooks hooks;
    hooks.settings = settings.get();
    hooks.openFinishSheet = [this] { ++finishOpened; };
    hooks.showInFolder = [this](const std::vector<QUrl>& urls) { revealed.push_back(urls); };
    // Two profiles for the menu that changes the profile; the ampersand in the first name is there
    // to test how menu text is escaped.
    hooks.profiles = [] {
      kit::RedactionProfile a;
      a.id = "a";
      a.name = "Court & Tribunal";
      kit::RedactionProfile b;
      b.id = "b";
      b.name = "Plain";
      return std::vector<kit::RedactionProfile>{a, b};
    };
    workbench = std::make_unique<Workbench>(*model, std::move(hooks));
    workbench->resize(360, 900);
    workbench->show();
    settle();
  }
  // refreshNow forces the update, so this cannot show whether the column would have updated by
  // itself; tests about that call processEvents directly. The manual clock is not run here either:
  // a test that needs its posted work runs it first.
  void settle() {
    QApplication::processEvents();
    workbench->refreshNow();
    QApplication::processEvents();
  }
  template <typename T>
  T* find(const QString& name) const {
    // Null when there is no child of that type and name, which tests use both to stop early and to
    // prove that something is absent.
    return workbench->findChild<T*>(name);
  }
  // Hidden labels are left out, so the result is what a reader of the column would see.
  QStringList texts(const QString& objectName) const {
    QStringList out;
    for (auto* label : workbench->findChildren<QLabel*>(objectName))
      if (label->isVisibleTo(workbench.get())) out << label->text();
    return out;
  }
};

// Visibility is judged relative to the root, so this also works for a widget that has never been
// put on screen, as long as nothing inside it hides the label.
bool shows(const QWidget* root, const QString& text) {
  for (auto* label : root->findChildren<QLabel*>())
    if (label->text() == text && label->isVisibleTo(root)) return true;
  return false;
}

}  // namespace

TEST(WorkbenchColumn, BlankDocumentOffersExportAndNothingFound) {
  Column c({makePage(0, {}), makePage(1, {})});
  auto* progress = c.workbench->progress();
  EXPECT_EQ(progress->headline()->text(), QStringLiteral("Nothing was found."));
  EXPECT_FALSE(progress->decidedLine()->isVisibleTo(progress));
  EXPECT_EQ(progress->button()->text(), QStringLiteral("Export\u2026"));
  // A QProgressBar whose range is 0 to 0 shows a moving busy bar. A maximum of 1 with the value 0
  // gives a still, empty one for a document without findings.
  EXPECT_EQ(progress->bar()->maximum(), 1);
  EXPECT_EQ(progress->bar()->value(), 0);
  progress->button()->click();
  EXPECT_EQ(c.finishOpened, 1);
  EXPECT_TRUE(shows(c.workbench->overviewTab(), QStringLiteral("Nothing was found.")));
  EXPECT_TRUE(shows(c.workbench.get(), QStringLiteral("Nothing selected")));
  // Fewer than four pages: no "Where they are".
  EXPECT_EQ(c.find<DensityStrip>("density"), nullptr);

  c.model->setPhase(Phase::exporting(0, 2));
  c.settle();
  EXPECT_FALSE(progress->button()->isEnabled());
}

TEST(WorkbenchColumn, NextWalksFindingsAndSelectionPanelFollows) {
  auto a = make(PIICategory::emailAddress, std::string("<b>x</b> & A"));
  auto b = make(PIICategory::iban, std::string("NL91"), {0.1, 0.5, 0.2, 0.02});
  // Two findings on four pages: enough pages for the strip, and two of them empty so that their
  // absence from its spoken text can be checked.
  Column c({makePage(0, {a}), makePage(1, {b}), makePage(2, {}), makePage(3, {})});
  EXPECT_EQ(c.workbench->progress()->headline()->text(), QStringLiteral("2 to review"));
  EXPECT_EQ(c.workbench->progress()->decidedLine()->text(), QStringLiteral("0 of 2 decided"));
  c.workbench->progress()->button()->click();
  c.settle();
  ASSERT_TRUE(c.model->selection());
  const auto& s = c.workbench->selectionPanel()->summary();
  ASSERT_TRUE(s);
  // Document text is shown literally, never as markup.
  auto* label = c.find<QLabel>("selectionLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  // The expected text is read through the selection, so the test does not depend on which of the
  // two findings Next goes to first.
  EXPECT_EQ(label->text(), QString::fromStdString(*c.model->detection(*c.model->selection())->matchedText()));
  EXPECT_EQ(c.workbench->selectionPanel()->height(), SelectionSummary::panelHeight(DesignSystem::textSizeStep()));

  auto* redact = c.find<QPushButton>("findingDecide");
  ASSERT_NE(redact, nullptr);
  // Copied before the click, so the decision is checked on the finding that was on show even if
  // the selection moves on.
  const auto chosen = *c.model->selection();
  redact->click();
  c.settle();
  EXPECT_EQ(c.model->unit(chosen)->decision(chosen), Decision::approved);
  EXPECT_EQ(c.workbench->progress()->decidedLine()->text(), QStringLiteral("1 of 2 decided"));
  // Four pages: the strip is there and a click at the far end goes to the last page.
  auto* strip = c.find<DensityStrip>("density");
  ASSERT_NE(strip, nullptr);
  // At the right edge the plain division gives 4 for four pages, one past the end; the answer has
  // to be held to index 3.
  EXPECT_EQ(strip->density().pageAt(strip->width(), strip->width()), 3);
  // Adjustable for assistive technology: the value is the current page.
  QAccessibleInterface* element = QAccessible::queryAccessibleInterface(strip);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Findings per page"));
  // Pages without findings are not spoken: pages 3 and 4 are missing from the text.
  EXPECT_EQ(element->text(QAccessible::Value), QStringLiteral("page 1: 1, page 2: 1"));
  ASSERT_NE(element->valueInterface(), nullptr);
  // Assistive technology counts pages from 1 and the model from 0, so 3 leads to index 2. The 99
  // further down is held to the last page, index 3, and reads back as 4.
  element->valueInterface()->setCurrentValue(3);
  EXPECT_EQ(c.model->currentIndex(), 2);
  element->valueInterface()->setCurrentValue(99);
  EXPECT_EQ(c.model->currentIndex(), 3);
  EXPECT_EQ(element->valueInterface()->currentValue().toLongLong(), 4);
}

// Hidden (the window shows the reading progress), the column leaves its views as they are and
// brings them up to date when it is shown, before anything is drawn.
TEST(WorkbenchColumn, AHiddenColumnCatchesUpWhenShown) {
  auto a = make(PIICategory::emailAddress, std::string("a@example.org"));
  auto b = make(PIICategory::iban, std::string("NL91"), {0.1, 0.5, 0.2, 0.02});
  Column c({makePage(0, {a}), makePage(1, {b})});
  EXPECT_EQ(c.workbench->progress()->decidedLine()->text(), QStringLiteral("0 of 2 decided"));
  c.workbench->hide();
  // Kept to compare addresses: the same pointer later on means that the rows were updated and not
  // built again.
  auto* before = c.find<QWidget>("overviewContent");
  ASSERT_NE(before, nullptr);
  c.model->units()[0]->setDecision(Decision::approved, a.id(), DecisionOrigin::reviewer);
  // Not settle(), whose refreshNow would bring the hidden column up to date and so spoil the
  // check.
  QApplication::processEvents();
  EXPECT_TRUE(c.workbench->isStale());
  EXPECT_EQ(c.find<QWidget>("overviewContent"), before);
  // Each category's bar has the category's raw value as its object name, which makes it possible
  // to fetch one bar directly.
  auto* mail = c.find<CategoryBar>(QString::fromUtf8(calverin::detect::rawValue(PIICategory::emailAddress).data()));
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(mail->row().redacted, 0);
  c.workbench->show();
  // No events are processed between show() and this line, so the catching up has to happen within
  // show() itself.
  EXPECT_FALSE(c.workbench->isStale());
  EXPECT_EQ(c.workbench->progress()->decidedLine()->text(), QStringLiteral("1 of 2 decided"));
  EXPECT_EQ(mail->row().redacted, 1) << "the Overview's bar caught up too";
  EXPECT_EQ(c.find<QWidget>("overviewContent"), before) << "new counts, taken in place";
  // Shown, it follows every change on the next turn as before.
  c.model->units()[1]->setDecision(Decision::approved, b.id(), DecisionOrigin::reviewer);
  // A plain turn of the event loop again, so the update has to come from the column and not from a
  // forced refresh.
  QApplication::processEvents();
  EXPECT_FALSE(c.workbench->isStale());
  EXPECT_EQ(c.workbench->progress()->decidedLine()->text(), QStringLiteral("2 of 2 decided"));
}

// The Overview's rows are made again when what they show changes, not for every change of the
// model: turning a page keeps them, a decision changes the counts they show in place, the
// outline setting and the text size remake them.
TEST(WorkbenchColumn, OverviewRowsAreRemadeOnlyWhenTheyChange) {
  auto a = make(PIICategory::emailAddress, std::string("a@example.org"));
  auto b = make(PIICategory::iban, std::string("NL91"), {0.1, 0.5, 0.2, 0.02});
  Column c({makePage(0, {a}), makePage(1, {b}), makePage(2, {}), makePage(3, {})});
  auto* rows = c.find<QWidget>("overviewContent");
  ASSERT_NE(rows, nullptr);
  c.model->goToPageOffsetBy(2);
  c.settle();
  ASSERT_EQ(c.model->currentIndex(), 2);
  EXPECT_EQ(c.find<QWidget>("overviewContent"), rows);
  auto* strip = c.find<DensityStrip>("density");
  ASSERT_NE(strip, nullptr);
  // The density counts findings by page index: one each on the first two pages, none on the
  // others.
  EXPECT_EQ(strip->density().counts, (std::vector<std::int64_t>{1, 1, 0, 0}));
  auto* bar = c.find<CategoryBar>(QString::fromUtf8(calverin::detect::rawValue(PIICategory::iban).data()));
  ASSERT_NE(bar, nullptr);
  // The state before the decision, so that the counts after it show that this same bar moved its
  // finding from undecided to redacted.
  EXPECT_EQ(bar->row().undecided, 1);
  c.model->units()[1]->setDecision(Decision::approved, b.id(), DecisionOrigin::reviewer);
  c.settle();
  auto* remade = c.find<QWidget>("overviewContent");
  EXPECT_EQ(remade, rows);
  EXPECT_EQ(c.find<CategoryBar>(QString::fromUtf8(calverin::detect::rawValue(PIICategory::iban).data())), bar);
  EXPECT_EQ(bar->row().redacted, 1);
  EXPECT_EQ(bar->row().undecided, 0);
  EXPECT_EQ(bar->toolTip(), QStringLiteral("1 redacted, 0 to decide, 0 left visible"));
  // The outline setting and the text size are part of what the rows show.
  c.settings->setValue(QStringLiteral("outlineRedactions"), true);
  c.settle();
  EXPECT_NE(c.find<QWidget>("overviewContent"), remade);
  EXPECT_TRUE(shows(c.workbench->overviewTab(), QStringLiteral("Redacted, shown as an outline")));
  // Taken anew, so that the text size is compared with the rows made for the outline setting and
  // not with the first ones, which are already gone.
  remade = c.find<QWidget>("overviewContent");
  userSettings()->setValue(QStringLiteral("textSizeStep"), 2);
  c.settle();
  EXPECT_NE(c.find<QWidget>("overviewContent"), remade);
  // The text size is shared with other tests, unlike the column's own settings, so it has to be
  // removed.
  userSettings()->remove(QStringLiteral("textSizeStep"));
}

// Turning pages leaves the selection as it is: the panel keeps its widgets. A decision, another
// finding, the single-key setting and the text size make it again, showing the new state.
// The strip keeps its cells as drawn and moves only the outline over them on a page turn: after
// each turn, and with other counts, it looks as a strip drawn afresh, the outline on the current
// page alone.
TEST(WorkbenchColumn, TheDensityStripLooksAsOneDrawnAfresh) {
  auto a = make(PIICategory::emailAddress, std::string("a@example.org"));
  auto b = make(PIICategory::iban, std::string("NL91"), {0.1, 0.5, 0.2, 0.02});
  Column c({makePage(0, {a}), makePage(1, {b}), makePage(2, {}), makePage(3, {})});
  auto* strip = c.find<DensityStrip>("density");
  ASSERT_NE(strip, nullptr);
  // Draws a widget into an image so that two of them can be compared pixel by pixel. A new QImage
  // holds undefined pixels; filling it white first keeps anything the widget leaves unpainted
  // equal in both pictures.
  const auto picture = [](QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    widget.render(&image);
    return image;
  };
  // The second set has another highest count and fills other pages, so cells kept from the first
  // set would show up as a difference.
  const std::vector<Overview::Density> densities{strip->density(), Overview::Density::ofCounts({0, 5, 1, 9})};
  for (const Overview::Density& density : densities) {
    strip->setDensity(density);
    // The order jumps forwards and backwards and never stays on the page it is on, so each turn
    // has to clear the outline in one place and draw it in another.
    for (const std::int64_t page : {2, 0, 3, 1}) {
      c.model->goToPage(page, std::nullopt, false);
      c.settle();
      // Made after the turn, the new strip draws its outline on the current page directly and has
      // no earlier state that could be left over. It needs the same size, since images of
      // different sizes are never equal.
      DensityStrip fresh(*c.model, density);
      fresh.resize(strip->size());
      EXPECT_EQ(picture(*strip), picture(fresh)) << page;
    }
  }
}

// A page turn changes nothing the column lists: no view of it is brought up to date again, while
// the density strip is drawn again for its outline. A decision still brings the views up to date.
TEST(WorkbenchColumn, PageTurnsRedrawTheStripAloneAndRefreshNoView) {
  auto a = make(PIICategory::emailAddress, std::string("a@example.org"));
  auto b = make(PIICategory::iban, std::string("NL91"), {0.1, 0.5, 0.2, 0.02});
  Column c({makePage(0, {a}), makePage(1, {b}), makePage(2, {}), makePage(3, {})});
  auto* strip = c.find<DensityStrip>("density");
  ASSERT_NE(strip, nullptr);
  // Counts paint events as they pass; returning false lets each one go on to the strip, which is
  // still drawn.
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  strip->installEventFilter(&counter);
  // settle() would call refreshNow and so add to the very count this test watches; here only the
  // event loop turns.
  const auto turn = [] {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  turn();
  // Taken after the first turns, so the work of showing the column for the first time is not
  // counted against the page turns.
  const int refreshes = c.workbench->refreshes();
  for (const std::int64_t page : {2, 0, 3, 1}) {
    const int paints = counter.paints;
    c.model->goToPage(page, std::nullopt, false);
    turn();
    EXPECT_EQ(c.workbench->refreshes(), refreshes) << page;
    EXPECT_GT(counter.paints, paints) << page << ": the outline stayed where it was";
  }
  c.model->units()[1]->setDecision(Decision::approved, b.id(), DecisionOrigin::reviewer);
  turn();
  // Shows that the counter does move, so the equal numbers above are not due to a counter that
  // stands still.
  EXPECT_GT(c.workbench->refreshes(), refreshes);
  EXPECT_EQ(
      c.find<CategoryBar>(QString::fromUtf8(calverin::detect::rawValue(PIICategory::iban).data()))->row().redacted, 1);
}

TEST(WorkbenchColumn, SelectionPanelIsRemadeOnlyWhenWhatItShowsChanges) {
  auto a = make(PIICategory::emailAddress, std::string("a@example.org"));
  auto b = make(PIICategory::iban, std::string("NL91"), {0.1, 0.5, 0.2, 0.02});
  Column c({makePage(0, {a}), makePage(1, {b}), makePage(2, {}), makePage(3, {})});
  c.model->selectAndReveal(a.id());
  c.settle();
  // The label is looked up on each call because a panel made again has a new one; an old pointer
  // would be left dangling.
  const auto statusOf = [&] {
    auto* status = c.find<QLabel>("selectionStatus");
    return status == nullptr ? QString() : status->text();
  };
  // A QPointer turns null when its object is destroyed. That proves a remake better than comparing
  // addresses, as a new label may be given the memory of the old one.
  QPointer<QLabel> label = c.find<QLabel>("selectionLabel");
  ASSERT_NE(label, nullptr);
  const QString undecided = statusOf();
  // None of these is page 0, where the selected finding is, so the panel has to keep showing a
  // finding that is not on the current page.
  for (const int page : {2, 3, 1}) {
    c.model->goToPage(page, std::nullopt, false);
    c.settle();
    ASSERT_EQ(c.model->currentIndex(), page);
    EXPECT_EQ(c.find<QLabel>("selectionLabel"), label.data()) << "page " << page;
  }

  c.model->units()[0]->setDecision(Decision::approved, a.id(), DecisionOrigin::reviewer);
  c.settle();
  // Outside a running event loop processEvents leaves objects given to deleteLater waiting.
  // Sending the deferred deletions by hand really destroys the old widgets, without which the
  // QPointer would still hold its label.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(label.isNull()) << "a decision shows in a panel made again";
  EXPECT_NE(statusOf(), undecided);
  EXPECT_EQ(c.workbench->selectionPanel()->summary()->decision, Decision::approved);

  label = c.find<QLabel>("selectionLabel");
  ASSERT_NE(label, nullptr);
  c.model->selectAndReveal(b.id());
  c.settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(label.isNull());
  ASSERT_NE(c.find<QLabel>("selectionLabel"), nullptr);
  EXPECT_EQ(c.find<QLabel>("selectionLabel")->text(), QStringLiteral("NL91"));

  auto* buttons = c.workbench->selectionPanel()->findingButtons();
  ASSERT_NE(buttons, nullptr);
  QPointer<QWidget> row = buttons;
  // Set on the panel directly; the buttons have to be replaced by this call, as no settle()
  // follows it.
  c.workbench->selectionPanel()->setSingleKeys(false);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(row.isNull()) << "the buttons follow the single-key setting";

  // Fetched again because the earlier label is gone; otherwise the null check below would pass
  // without the text size having done anything.
  label = c.find<QLabel>("selectionLabel");
  userSettings()->setValue(QStringLiteral("textSizeStep"), 2);
  c.settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(label.isNull()) << "a new text size makes the panel again";
  // At least the size's height, and as tall as its lines need: never drawn over one another.
  const auto* panel = c.workbench->selectionPanel();
  EXPECT_GE(panel->height(), SelectionSummary::panelHeight(2));
  EXPECT_GE(panel->height(),
            panel->findChild<QWidget*>(QStringLiteral("selectionContent"))->minimumSizeHint().height());
  userSettings()->remove(QStringLiteral("textSizeStep"));
}

TEST(WorkbenchColumn, ARemadeSelectionPanelComesUpWithOneShow) {
  // Every widget added to a panel on screen is shown by a queued call of its own, and every such
  // show asks the display server where the pointer is. A decision remakes the panel: its widgets
  // must come up together.
  auto a = make(PIICategory::emailAddress, std::string("a@example.org"));
  // The same text as the first finding in another place, so the value occurs twice and the panel
  // also gets its occurrence line, one more widget that must not bring a show of its own.
  auto b = make(PIICategory::emailAddress, std::string("a@example.org"), {0.1, 0.5, 0.2, 0.02});
  Column c({makePage(0, {a, b})});
  c.model->selectAndReveal(a.id());
  c.settle();
  // Queued calls reach an object as MetaCall events. The filter sits on the application and so
  // sees the events of every object; only widgets inside the panel are counted, not the panel
  // itself.
  struct QueuedShows : QObject {
    QWidget* panel = nullptr;
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      auto* widget = qobject_cast<QWidget*>(watched);
      if (event->type() == QEvent::MetaCall && widget != nullptr && panel->isAncestorOf(widget)) ++count;
      return false;
    }
  } shows;
  // Has to be set before the filter is installed, as the filter uses the pointer without checking
  // it.
  shows.panel = c.workbench->selectionPanel();
  // Installed only after the first settle(), so the shows of the first panel are not part of the
  // count.
  qApp->installEventFilter(&shows);
  c.model->units()[0]->setDecision(Decision::approved, a.id(), DecisionOrigin::reviewer);
  c.settle();
  qApp->removeEventFilter(&shows);
  ASSERT_NE(c.find<QLabel>("selectionLabel"), nullptr);
  EXPECT_TRUE(c.find<QLabel>("selectionLabel")->isVisible());
  EXPECT_NE(c.workbench->selectionPanel()->occurrenceLine(), nullptr) << "the value occurs twice";
  // One queued show for the widget that holds the rest, whose children appear together with it. A
  // count of 2 or more would mean that pieces were added one by one to a panel on screen.
  EXPECT_EQ(shows.count, 1);
}

namespace {

// What the Overview and the progress show, read off the widgets: each bar's counts, each
// readable line and tally row (sorted, as a fresh column makes them in another order), the
// findings per page.
struct OverviewShows {
  std::vector<Overview::CategoryRow> bars;
  QStringList lines;
  std::vector<std::int64_t> perPage;
  QString perPageSpoken;
  // Compares all four fields, so a field added to the struct joins the comparison without further
  // work.
  friend bool operator==(const OverviewShows&, const OverviewShows&) = default;
};

// Labels are collected whether visible or not, so a column that was never shown can be compared
// with the one on screen.
OverviewShows overviewShows(Workbench& column) {
  OverviewShows s;
  QWidget& w = *column.overviewTab();
  for (auto* bar : w.findChildren<CategoryBar*>()) {
    s.bars.push_back(bar->row());
    s.lines << bar->toolTip();
  }
  std::sort(s.bars.begin(), s.bars.end(), [](const auto& a, const auto& b) { return a.category < b.category; });
  for (auto* label : w.findChildren<QLabel*>()) s.lines << label->text();
  // Within a tally only the rows carry an accessible name; the widgets they are built from have
  // none and are skipped.
  for (auto* tally : w.findChildren<TallyList*>())
    for (auto* row : tally->findChildren<QWidget*>())
      if (!row->accessibleName().isEmpty()) s.lines << row->accessibleName();
  s.lines.sort();
  // With too few pages there is no strip, and both fields stay empty.
  if (auto* strip = w.findChild<DensityStrip*>("density")) {
    s.perPage = strip->density().counts;
    s.perPageSpoken = strip->accessibleDescription();
  }
  return s;
}

}  // namespace

// Decisions, undo and decisions over every occurrence change only counts: the rows on show take
// them in place, and show what a column made afresh over the same review shows.
TEST(WorkbenchColumn, TheOverviewTakesEachChangeInPlaceAndShowsWhatAFreshColumnShows) {
  // The same address on pages 1, 2 and 4, so deciding on every occurrence changes three findings
  // on different pages at once.
  const auto mail = [](double y) {
    return make(PIICategory::emailAddress, std::string("ann@example.org"), {0.1, y, 0.2, 0.02});
  };
  const auto a0 = mail(0.1);
  const auto a1 = mail(0.1);
  const auto a3 = mail(0.3);
  const auto iban = make(PIICategory::iban, std::string("NL91ABNA0417164300"), {0.1, 0.5, 0.2, 0.02});
  const auto low = make(PIICategory::personalName, std::string("Ann Lee"), {0.1, 0.7, 0.2, 0.02}, "Test.Model", 0.3f);
  Column c({makePage(0, {a0, iban}), makePage(1, {a1, low}), makePage(2, {}), makePage(3, {a3}), makePage(4, {})});
  UndoManager undo(nullptr, &c.clock);
  c.model->setUndoManager(&undo);
  auto& model = *c.model;
  auto* content = c.find<QWidget>("overviewContent");
  ASSERT_NE(content, nullptr);

  // The steps run in the order listed and each starts from the state the one before left, so a
  // step put in between also changes what the later undo and redo steps take back or restore.
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const std::vector<Step> steps = {
      {"one redacted",
       [&] {
         // Gives the selection panel a finding to show, so that the check of the panel's decision
         // at the end of the loop has something to look at.
         model.setSelection(a0.id());
         model.decide(a0.id(), Decision::approved);
       }},
      {"one left visible", [&] { model.decide(iban.id(), Decision::rejected); }},
      {"every occurrence redacted", [&] { model.decideEveryOccurrenceOfFinding(a1.id(), Decision::approved); }},
      {"undone", [&] { undo.undo(); }},
      {"toggled", [&] { model.toggleDecision(a3.id()); }},
      {"the low-confidence name decided", [&] { model.decide(low.id(), Decision::approved); }},
      {"undone twice",
       [&] {
         undo.undo();
         undo.undo();
       }},
      {"redone", [&] { undo.redo(); }},
      {"a box drawn",
       [&] {
         // The third page, index 2, had no findings until now, and no finding had this category.
         // The step therefore tests a new page count and a new bar together.
         model.markArea(2, Rect{0.5, 0.5, 0.1, 0.1});
       }},
  };
  for (const auto& step : steps) {
    step.act();
    // Column's settle() does not run the clock, so work the model has posted there is run first.
    c.clock.runPosted();
    c.settle();
    EXPECT_EQ(c.find<QWidget>("overviewContent"), content) << step.name << ": rows kept";
    // The fresh column shares the settings, so folded sections and the outline choice are the same
    // in both, and a difference can only come from rows that were not brought up to date.
    WorkbenchHooks hooks;
    hooks.settings = c.settings.get();
    Workbench fresh(model, std::move(hooks));
    fresh.resize(360, 900);
    // The expected state is whatever a new column reads from the same model, so the counts need
    // not be written out for each step.
    EXPECT_EQ(overviewShows(*c.workbench), overviewShows(fresh)) << step.name;
    EXPECT_EQ(c.workbench->progress()->headline()->text(), fresh.progress()->headline()->text()) << step.name;
    EXPECT_EQ(c.workbench->progress()->decidedLine()->text(), fresh.progress()->decidedLine()->text()) << step.name;
    // The selected finding shows its decision at once.
    if (const auto& s = c.workbench->selectionPanel()->summary()) {
      EXPECT_EQ(s->decision, model.unit(s->finding)->decision(s->finding)) << step.name;
    }
  }
  EXPECT_NE(c.find<CategoryBar>(QString::fromUtf8(calverin::detect::rawValue(PIICategory::manualRedaction).data())),
            nullptr)
      << "a new category's bar is made";
}

TEST(WorkbenchColumn, TabsSwitchAndFindShowsTheSearchField) {
  Column c({makePage(0, {})});
  auto* tabs = c.workbench->tabs();
  c.model->setIsSearchPresented(false);
  const auto find = c.workbench->findChildren<TabButton*>();
  TabButton* findButton = nullptr;
  // Buttons that belong to an arrangement not on show are passed over, since a click on them would
  // not be what a user can do.
  for (auto* b : find)
    if (b->tab() == WorkbenchTab::find && b->isVisibleTo(tabs)) findButton = b;
  ASSERT_NE(findButton, nullptr);
  findButton->click();
  EXPECT_EQ(c.model->workbenchTab(), WorkbenchTab::find);
  EXPECT_TRUE(c.model->isSearchPresented());
  // Taken back while Find is still the tab, so that leaving for File and returning through the
  // model, without a click, has to present the search again.
  c.model->setIsSearchPresented(false);
  c.model->setWorkbenchTab(WorkbenchTab::file);
  EXPECT_FALSE(c.model->isSearchPresented());
  c.model->setWorkbenchTab(WorkbenchTab::find);
  EXPECT_TRUE(c.model->isSearchPresented());
  EXPECT_EQ(tabs->accessibleName(), QStringLiteral("Workbench"));
  EXPECT_EQ(tabs->accessibleDescription(), QStringLiteral("Find"));

  // A screen reader toggles a tab button rather than clicking it: the tab follows, and toggling
  // the chosen one off leaves it chosen.
  const auto visible = [&](WorkbenchTab tab) {
    for (auto* b : find)
      if (b->tab() == tab && b->isVisibleTo(tabs)) return b;
    // The cast gives both returns the same type, TabButton*, without which the lambda's return
    // type could not be deduced.
    return static_cast<TabButton*>(nullptr);
  };
  // toggle() changes the checked state without the clicked signal, so a tab bar that listened only
  // to clicks would miss it.
  visible(WorkbenchTab::values)->toggle();
  EXPECT_EQ(c.model->workbenchTab(), WorkbenchTab::values);
  EXPECT_FALSE(findButton->isChecked());
  // This second toggle would uncheck the button; the bar has to check it again, or no tab would
  // look chosen while the model still has Values.
  visible(WorkbenchTab::values)->toggle();
  EXPECT_EQ(c.model->workbenchTab(), WorkbenchTab::values);
  EXPECT_TRUE(visible(WorkbenchTab::values)->isChecked());
}

// A box made over selected text is named for what it is; a drawn box stays a drawn region.
TEST(WorkbenchColumn, ABoxOverSelectedTextIsNotCalledADrawnRegion) {
  // Both boxes have the same category and the same detector; what sets them apart is the matched
  // text, present here and absent in the drawn one.
  const auto selected = make(PIICategory::manualRedaction, std::string("Ann Lee"), {0.1, 0.1, 0.2, 0.02},
                             std::string(kit::ReviewDetectorIDs::manual));
  const auto drawn = make(PIICategory::manualRedaction, std::nullopt, {0.1, 0.5, 0.2, 0.1},
                          std::string(kit::ReviewDetectorIDs::manual));
  Column c({makePage(0, {selected, drawn})});
  c.model->setSelection(selected.id());
  c.settle();
  EXPECT_EQ(c.texts(QStringLiteral("selectionCategory")), QStringList{QStringLiteral("Selected text")});
  c.model->setSelection(drawn.id());
  c.settle();
  EXPECT_EQ(c.texts(QStringLiteral("selectionCategory")), QStringList{QStringLiteral("Drawn region")});
}

TEST(WorkbenchColumn, TabBarFoldsIntoTwoRowsWhenNarrow) {
  Column c({makePage(0, {})});
  auto* tabs = c.workbench->tabs();
  c.workbench->resize(360, 900);
  QApplication::processEvents();
  EXPECT_FALSE(tabs->twoRows());
  c.workbench->resize(150, 900);
  QApplication::processEvents();
  EXPECT_TRUE(tabs->twoRows());
  // Back to the first width: the fold has to be undone, so the choice must follow the space there
  // is now and not the arrangement in use.
  c.workbench->resize(360, 900);
  QApplication::processEvents();
  EXPECT_FALSE(tabs->twoRows());
}

TEST(WorkbenchColumn, FitLayoutChoosesFirstThatFits) {
  FitLayout fit;
  const auto fixed = [](int width) {
    auto* w = new QWidget;
    w->setFixedWidth(width);
    return w;
  };
  fit.addAlternative(fixed(300));
  fit.addAlternative(fixed(200));
  fit.addAlternative(fixed(100));
  // A visible widget handles a resize at once, while a hidden one keeps it until it is shown. The
  // loop below reads the choice directly after each resize and so needs the layout on show.
  fit.show();
  // An exact fit counts: 300 takes the first child, and 299 falls to the one of 200. At 150 only
  // the child of 100 fits, and at 50 none does, so the last one is used anyway.
  const std::vector<std::pair<int, int>> cases = {{400, 0}, {300, 0}, {299, 1}, {200, 1}, {150, 2}, {50, 2}};
  for (const auto& [width, chosen] : cases) {
    fit.resize(width, 30);
    EXPECT_EQ(fit.chosen(), chosen) << width;
    // Exactly the chosen child may be visible; the others stay hidden and do not merely lie
    // outside the space.
    for (std::size_t i = 0; i < fit.alternatives().size(); ++i)
      EXPECT_EQ(fit.alternatives()[i]->isVisibleTo(&fit), static_cast<int>(i) == chosen);
  }
}

TEST(WorkbenchColumn, FoldedSectionsKeepTheirStateInSettings) {
  QTemporaryDir dir;
  QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
  struct Case {
    QString key;
    bool byDefault;
  };
  for (const auto& c :
       std::vector<Case>{{"overviewMarks", true}, {"overviewSources", false}, {"overviewPassed", false}}) {
    {
      FoldedSection section("T", &settings, c.key, c.byDefault, new QLabel("x"));
      EXPECT_EQ(section.isOpen(), c.byDefault);
      // Making a section does not write its default, so the key appears only after someone has
      // folded or opened it.
      EXPECT_FALSE(settings.contains(c.key));
      section.setOpen(!c.byDefault);
      EXPECT_EQ(settings.value(c.key).toBool(), !c.byDefault);
    }
    // Made with the same default as before, so the opposite state can only have come from the
    // settings.
    FoldedSection again("T", &settings, c.key, c.byDefault, new QLabel("x"));
    EXPECT_EQ(again.isOpen(), !c.byDefault);
    EXPECT_EQ(again.content()->isVisibleTo(&again), !c.byDefault);
  }
}

TEST(WorkbenchColumn, ChecklistTickAndRowsFollowTheModel) {
  Column c({makePage(0, {}), makePage(1, {})});
  // One of the two pages has been viewed, which leaves "1 of 2" in the line below.
  c.model->units()[0]->setViewed(true);
  c.settle();
  EXPECT_TRUE(shows(c.workbench->overviewTab(), QStringLiteral("1 of 2 pages not viewed yet")));
  auto* tick = c.find<QCheckBox>("secondLookDone");
  ASSERT_NE(tick, nullptr);
  tick->click();
  EXPECT_TRUE(c.model->secondLookDone());
  c.settle();
  // Looked up again, since the refresh may have made the row anew; the tick then has to come from
  // the model.
  EXPECT_TRUE(c.find<QCheckBox>("secondLookDone")->isChecked());
}

TEST(WorkbenchColumn, CategoryBarOpensValuesFilteredByName) {
  Column c({makePage(0, {make(PIICategory::emailAddress, std::string("a@b.c"))})});
  auto* bar = c.workbench->findChild<CategoryBar*>();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->accessibleDescription(),
            QStringLiteral("0 redacted, 1 to decide, 0 left visible. Shows this category's values"));
  bar->click();
  EXPECT_EQ(c.model->workbenchTab(), WorkbenchTab::values);
  // The filter is the bar's own spoken name, so the text filter has to match category names as
  // well as values for the list to show them.
  EXPECT_EQ(c.model->valuesFilterText(), bar->accessibleName());
  // Half the bar: 3 redacted and 1 undecided against a scale of 8.
  const auto seg = CategoryBar::segments({PIICategory::iban, 3, 1, 0}, 8, 160);
  // The scale of 8 fills the 160 pixels, so 3 take 3/8 of them, 60, and 1 takes 20. The remaining
  // 80 stay empty because this category has half as many findings as the scale.
  EXPECT_DOUBLE_EQ(seg[0], 60);
  EXPECT_DOUBLE_EQ(seg[1], 20);
  EXPECT_DOUBLE_EQ(seg[2], 0);
}

TEST(WorkbenchColumn, FileTabShowsInventoryProfileAndCoverage) {
  // A line that could not be read: it has no text and counts towards the lines to look at in the
  // coverage block.
  auto line = make(PIICategory::unreadText, std::nullopt, {0.1, 0.5, 0.3, 0.02}, "Test.OCR", 1.0f);
  Column c({makePage(0, {line})});
  kit::RedactionProfile profile;
  profile.name = "Court & Tribunal";
  profile.id = "a";
  profile.version = 3;
  // A resolution with a fraction, shown below as 299: the number is cut off, not rounded up to
  // 300.
  profile.dpi = 299.7;
  c.model->setChosenProfile(profile);
  c.model->setWorkbenchTab(WorkbenchTab::file);
  c.settle();
  auto* tab = c.workbench->fileTab();
  EXPECT_TRUE(shows(tab, QStringLiteral("This file carries nothing but its pages.")));
  EXPECT_TRUE(shows(tab, QString::fromUtf8("version 3 · 299 DPI")));
  EXPECT_TRUE(shows(tab, QStringLiteral("1 of 1 line to look at")));
  auto* change = c.find<QToolButton>("changeProfile");
  ASSERT_NE(change, nullptr);
  EXPECT_TRUE(change->isEnabled());
  ASSERT_EQ(change->menu()->actions().size(), 2);
  // In menu text a single ampersand marks the shortcut letter and disappears, so the one in the
  // profile's name has to be doubled to be seen.
  EXPECT_EQ(change->menu()->actions()[0]->text(), QStringLiteral("Court && Tribunal"));
  // Of the two profiles offered by the column's hook, the first is the one chosen above, with the
  // same id and name.
  EXPECT_TRUE(change->menu()->actions()[0]->isChecked());
  c.model->setIsAnalysing(true);
  c.settle();
  EXPECT_FALSE(c.find<QToolButton>("changeProfile")->isEnabled());
}

TEST(WorkbenchColumn, DestinationShowsOneOfThreeThings) {
  std::vector<std::vector<QUrl>> revealed;
  const auto reveal = [&](const std::vector<QUrl>& urls) { revealed.push_back(urls); };
  // In order: the written files, whether they are withheld, the key file and the problem with the
  // key. The problem contains markup, to show that it is displayed as plain text.
  Destination::Input volumes{{"/tmp/out/a.part1.pdf", "/tmp/out/a.part2.pdf", "/tmp/out/a.part3.pdf"},
                             false,
                             std::filesystem::path("/keys/k.calverinkey"),
                             QStringLiteral("<b>no</b> room")};
  Destination d(volumes, reveal);
  EXPECT_EQ(d.findChildren<QWidget*>("writtenFile").size(), 3);
  EXPECT_TRUE(shows(&d, QStringLiteral("3 volumes, each under the size limit.")));
  // Only the last folder of the path is named, not the whole of it.
  EXPECT_TRUE(shows(&d, QStringLiteral("out")));
  EXPECT_NE(d.findChild<QLabel*>("keyLine"), nullptr);
  auto* problem = d.findChild<QLabel*>("keyProblem");
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->textFormat(), Qt::PlainText);
  d.findChild<QPushButton*>("showInFolder")->click();
  // All three volumes go out in one call, so the file manager can select them together.
  ASSERT_EQ(revealed.size(), 1u);
  EXPECT_EQ(revealed[0].size(), 3u);

  // Files and key are still in the input; being withheld has to win over both, so that neither is
  // shown.
  volumes.withheld = true;
  Destination held(volumes, reveal);
  EXPECT_NE(held.findChild<QLabel*>("withheld"), nullptr);
  EXPECT_TRUE(held.findChildren<QWidget*>("writtenFile").isEmpty());
  EXPECT_EQ(held.findChild<QLabel*>("keyLine"), nullptr);

  Destination::Input single{{"/tmp/out/a.pdf"}, false, std::nullopt, std::nullopt};
  Destination one(single, reveal);
  EXPECT_FALSE(shows(&one, QStringLiteral("1 volumes, each under the size limit.")));
  EXPECT_TRUE(Destination::isEmpty({}));
}

TEST(WorkbenchColumn, ReceiptShowsGroupedDigestAndCounts) {
  FileTabText::ReceiptData data;
  data.id = "QEV-ABCD-23";
  data.counts = {{"Redacted", 4}, {"Left visible", 1}, {"Found in output", 0}, {"Not checked", 2}};
  data.fileName = "letter redacted.pdf";
  data.pageCount = 2;
  data.sha256 = "sha256:0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
  Receipt card(data);
  // Of the 64 digits the first 16 are shown in groups of four, then the last four after the
  // ellipsis. The prefix's colon becomes a space.
  EXPECT_EQ(card.findChild<QLabel*>("receiptDigest")->text(), QString::fromUtf8("sha256 0123 4567 89ab cdef … cdef"));
  EXPECT_EQ(card.findChild<QLabel*>("receiptFile")->text(), QString::fromUtf8("letter redacted.pdf · 2 pages"));
  QStringList counts;
  for (auto* label : card.findChildren<QLabel*>("receiptCount")) counts << label->text();
  // The counts stay in the order given, and a zero is shown like any other number.
  EXPECT_EQ(counts, (QStringList{"4", "1", "0", "2"}));
  EXPECT_TRUE(Receipt::timeLine(data).endsWith(QStringLiteral(", this computer's clock")));
}

// Renders the column in the states worth looking at; with CALVERIN_WORKBENCH_SHOTS set, the images
// are written there as PNG files. Always checks that no label is cut narrower than its text.
TEST(WorkbenchColumn, RendersStatesWithoutClippingText) {
  // Without the variable no file is written, but the states are still built and checked.
  const QString shots = qEnvironmentVariable("CALVERIN_WORKBENCH_SHOTS");
  std::vector<std::shared_ptr<ReviewUnit>> pages;
  std::vector<DetectionResult> onSeven;
  for (int i = 0; i < 5; ++i)
    onSeven.push_back(make(PIICategory::personalName, std::string("Anna de Vries"), {0.1, 0.1 + 0.1 * i, 0.2, 0.02}));
  // Indices start at 0, so 6 is the page shown as 7. Only that page has findings; the other nine
  // are empty.
  for (int i = 0; i < 10; ++i) pages.push_back(makePage(i, i == 6 ? onSeven : std::vector<DetectionResult>{}));
  // The list is copied, since two more columns are built from it below; the copies share the same
  // page objects.
  Column c(pages);
  c.model->setSelection(onSeven.front().id());
  c.settle();
  // Lets the layout come to rest, takes the picture and then checks the labels, so each state
  // saved under a name is also tested for cut text.
  const auto save = [&](const QString& name) {
    // A layout that chose another child asks its parent for a new height: let that settle.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QImage image = c.workbench->grab().toImage();
    EXPECT_FALSE(image.isNull());
    if (!shots.isEmpty()) image.save(shots + QLatin1Char('/') + name + QStringLiteral(".png"));
    for (auto* label : c.workbench->findChildren<QLabel*>()) {
      // Labels that wrap need not be as wide as their whole text, and hidden or empty ones cut
      // nothing off, so these are left out.
      if (!label->isVisibleTo(c.workbench.get()) || label->wordWrap() || label->text().isEmpty()) continue;
      // The text of other formats may contain markup, whose width is not the width of what is
      // drawn.
      if (label->textFormat() != Qt::PlainText) continue;
      // One pixel is allowed for rounding: a label 99 wide may hold a text measured at 100, but
      // not one at 101.
      EXPECT_GE(label->width() + 1, label->fontMetrics().horizontalAdvance(label->text()))
          << name.toStdString() << ": " << label->text().toStdString();
    }
  };
  save(QStringLiteral("overview-page7"));

  // One value five times on three pages, at three widths: the occurrence line gives up the link,
  // then the long counts, as the column narrows.
  std::vector<std::shared_ptr<ReviewUnit>> spread;
  std::vector<DetectionResult> value;
  for (int i = 0; i < 5; ++i)
    value.push_back(make(PIICategory::emailAddress, std::string("ann@example.org"), {0.1, 0.1 + 0.1 * i, 0.2, 0.02}));
  spread.push_back(makePage(0, {value[0], value[1]}));
  spread.push_back(makePage(1, {value[2]}));
  spread.push_back(makePage(2, {value[3], value[4]}));
  Column v(spread);
  v.model->setSelection(value[0].id());
  v.settle();
  std::vector<int> chosen;
  QStringList counts;
  // From wide to narrow, so the chosen alternatives can be compared in this order; a higher number
  // means a shorter form.
  for (const int width : {640, 360, 240}) {
    v.workbench->resize(width, 1000);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    auto* line = v.workbench->selectionPanel()->occurrenceLine();
    ASSERT_NE(line, nullptr);
    chosen.push_back(line->chosen());
    counts << line->chosenWidget()->findChild<QLabel*>(QStringLiteral("occurrenceCounts"))->text();
    if (!shots.isEmpty()) v.workbench->grab().save(shots + QStringLiteral("/value-%1.png").arg(width));
  }
  EXPECT_EQ(chosen.front(), 0);
  // Sorted means that no narrower width goes back to a longer form. The next check asks for at
  // least one real step, as three equal numbers would be sorted too.
  EXPECT_TRUE(std::is_sorted(chosen.begin(), chosen.end()));
  EXPECT_GT(chosen.back(), chosen.front());
  EXPECT_EQ(counts.front(), QStringLiteral("5 occurrences on 3 pages"));
  EXPECT_EQ(counts.back(), QStringLiteral("5 in 3 pages"));
  c.model->setWorkbenchTab(WorkbenchTab::file);
  c.settle();
  save(QStringLiteral("file"));

  // The largest text: the tab bar takes two rows in the 360-point column.
  userSettings()->setValue(QStringLiteral("textSizeStep"), 2);
  {
    // The column lives in a scope of its own, built after the text size is set and gone before it
    // is removed, so it sees one size throughout.
    Column big(pages);
    big.model->setSelection(onSeven.front().id());
    big.settle();
    EXPECT_TRUE(big.workbench->tabs()->twoRows());
    EXPECT_GE(big.workbench->selectionPanel()->height(), 294);
    if (!shots.isEmpty()) big.workbench->grab().save(shots + QStringLiteral("/overview-size2.png"));
  }
  userSettings()->remove(QStringLiteral("textSizeStep"));

  // The design system and the application's palette are set separately and apply to the whole
  // program. Both are changed before the column is made and both go back to light at the end, or
  // later tests would draw in dark.
  DesignSystem::setCurrentAppearance(Appearance::dark);
  QApplication::setPalette(DesignSystem::palette(Appearance::dark));
  {
    Column dark(pages);
    dark.model->setSelection(onSeven.front().id());
    dark.settle();
    if (!shots.isEmpty()) dark.workbench->grab().save(shots + QStringLiteral("/overview-dark.png"));
  }
  DesignSystem::setCurrentAppearance(Appearance::light);
  QApplication::setPalette(DesignSystem::palette(Appearance::light));
}

TEST(ValuePickerView, KeysReturnAndEmptyList) {
  auto a = make(PIICategory::personalName, std::string("Anna <b>Lee</b>"));
  Column c({makePage(0, {a})});
  int closed = 0;
  ValuePicker picker(*c.model, [&] { ++closed; });
  picker.show();
  EXPECT_EQ(picker.width(), 300);
  // Four entries stand above the one value found in the document, which is why it is item 4.
  ASSERT_EQ(picker.list()->count(), 5);
  EXPECT_EQ(picker.list()->item(4)->text(), QStringLiteral("Anna <b>Lee</b>"));
  // The keys go to the search field, not to the list, so arrows have to move the choice while the
  // typing stays in the field.
  const auto press = [&](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(picker.search(), &event);
  };
  // Up on the first entry stays there and does not wrap round to the last.
  press(Qt::Key_Up);
  EXPECT_EQ(picker.chosen(), 0);
  // More presses than there are entries: from 0 the choice has to stop at 4, the last of the five.
  for (int i = 0; i < 9; ++i) press(Qt::Key_Down);
  EXPECT_EQ(picker.chosen(), 4);
  EXPECT_EQ(picker.list()->currentRow(), 4);
  picker.search()->setText(QStringLiteral("zzz"));
  // A new search puts the choice back to 0. With no match that number points at no entry, so
  // submit() has to notice the empty list by itself.
  EXPECT_EQ(picker.chosen(), 0);
  EXPECT_TRUE(picker.emptyNote()->isVisibleTo(&picker));
  picker.submit();
  EXPECT_EQ(closed, 0);  // nothing to choose: nothing happens

  c.model->setPhase(Phase::exporting(0, 1));
  // The picker follows the change of phase at once, with no event processed in between.
  EXPECT_FALSE(picker.isEnabled());
}

}  // namespace workbench_view_tests
