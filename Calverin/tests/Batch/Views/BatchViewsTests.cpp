// The Batch window's views one by one, over a real batch model whose reading is faked: the notices,
// the bulk decisions bar and its confirmation, the filter bar, the name-link suggestions, each form
// of the value inspector, the export control and its progress, and the document list; each with
// the texts the user reads.
#include <gtest/gtest.h>

#include "calverin/platform/Paths.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <map>

#include "Batch/Views/BatchMenu.h"
#include "Batch/Views/BatchPieces.h"
#include "Batch/Views/BatchToolbar.h"
#include "Batch/Views/BulkActions.h"
#include "Batch/Views/DocumentList.h"
#include "Batch/Views/DragsFile.h"
#include "Batch/Views/EntityMap.h"
#include "Batch/Views/ExportItem.h"
#include "Batch/Views/FilterBar.h"
#include "Batch/Views/Messages.h"
#include "Batch/Views/NameSuggestions.h"
#include "Batch/Views/NoticeBar.h"
#include "Batch/Views/ValueInspector.h"
#include "BatchViewFixture.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Common/Views/Window/StartScreen.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using Phase = BatchModel::Phase;
using testing::BatchView;
using testing::Found;
using Category = detect::PIICategory;

// Turns a colour token into the concrete QColor, so it can be compared with a notice's tint or
// with a colour read from a label's palette.
QColor ink(const ColorToken& token) { return DesignSystem::resolve(token); }

// Keeps the order of the bars, so one comparison of string lists checks the number of notices,
// their wording and which stands above which.
QStringList texts(const QList<NoticeBar*>& bars) {
  QStringList out;
  for (auto* b : bars) out << b->textLabel()->text();
  return out;
}

// The same for buttons. Tests that click actions()[1] compare these titles first, because the
// index alone says nothing about which button it is.
QStringList titles(const QList<QPushButton*>& buttons) {
  QStringList out;
  for (auto* b : buttons) out << b->text();
  return out;
}

// Three documents: ann in all three, bob and cat once each.
bool addThree(BatchView& v) {
  // This gives three values with five occurrences: ann 3, bob 1, cat 1. Tests that expect "5 to
  // decide" count occurrences, while "Redact 3" counts values. Another value or document here
  // changes both numbers across the tests that call it.
  return v.add("Contracts", {{"a.pdf", {{"ann@example.org"}, {"bob@example.org"}}},
                             {"b.pdf", {{"ann@example.org"}, {"cat@example.org"}}},
                             {"c.pdf", {{"ann@example.org"}}}});
}

// ---- Messages

TEST(BatchMessages, NoticesFollowTheModelWithTheirTintsAndDismiss) {
  BatchView v;
  // The window has two message views. No document has been added yet, so this test reads the one
  // of the empty window; the unread notice below is read from messages().
  Messages* m = v.window->emptyMessages();
  EXPECT_TRUE(m->notices().isEmpty());
  EXPECT_EQ(m->sizeHint().height(), 0) << "no notice takes no room";

  // The second argument marks a problem: true gives the warning tint, false the quiet tertiary
  // ink. The third post repeats the first text, which is what puts the duplicate rule to the test.
  v.model->post(QStringLiteral("Checked."), false);
  v.model->post(QStringLiteral("The file could not be read."), true);
  v.model->post(QStringLiteral("Checked."), false);
  QCoreApplication::processEvents();
  // The same text twice: one notice, moved to the bottom.
  ASSERT_EQ(texts(m->notices()), (QStringList{"The file could not be read.", "Checked."}));
  EXPECT_EQ(m->notices()[0]->tint(), ink(DesignSystem::warning()));
  EXPECT_EQ(m->notices()[1]->tint(), ink(DesignSystem::inkTertiary()));
  EXPECT_EQ(titles(m->notices()[0]->actions()), QStringList{"Dismiss"});
  v.snapshot("messages");
  // Dismissing has to reach the model as well as the view. If only the bar went away, the model
  // would still hold two messages and the size check below would fail.
  m->notices()[0]->actions()[0]->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(texts(m->notices()), QStringList{"Checked."});
  ASSERT_EQ(v.model->messages().size(), 1u);
  EXPECT_EQ(v.model->messages().front().text, "Checked.");
}

TEST(BatchMessages, TheUnreadNoticeCountsWaitingDocumentsAndOffersToReadOrRemoveThem) {
  // The wording is a static function of the count, so singular and plural are checked without a
  // window. The window test below can't fix its count in advance and builds its expected text with
  // the same function.
  EXPECT_EQ(Messages::unreadText(1), "1 document was not read, so it is not in the export.");
  EXPECT_EQ(Messages::unreadText(4), "4 documents were not read, so they are not in the export.");

  BatchView v;
  const std::vector<std::string> names{"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf", "f.pdf"};
  std::vector<fs::path> files;
  fs::create_directories(v.folder("Set"));
  for (const auto& n : names) {
    // Each file holds its own name, so no two have the same content. The faked values are entered
    // under the file name, one address for each document.
    std::ofstream(v.folder("Set") / n) << n;
    v.values[n] = {{n + "@example.org"}};
    files.push_back(v.folder("Set") / n);
  }
  // Two signals control the timing: started tells the test that a reading has begun, and open lets
  // the readings held at the gate go on. Together they make "still reading" a state the test can
  // look at for as long as it needs.
  std::promise<void> open;
  v.gate = open.get_future().share();
  std::promise<void> started;
  std::once_flag once;
  // With six files this hook can run more than once, and setting a promise a second time throws,
  // so call_once lets just the first call through.
  v.onRead = [&] { std::call_once(once, [&] { started.set_value(); }); };
  bool done = false;
  v.model->add(files, [&] { done = true; });
  // This blocks the test's own thread, so the hook has to run on another thread or during add();
  // otherwise the wait would never end.
  started.get_future().wait();
  // While reading, no unread notice.
  EXPECT_TRUE(v.window->messages()->notices().isEmpty());
  // The order matters: stop first, then open the gate. Opened first, the readings could finish all
  // six documents and leave none unread.
  v.model->stop();
  open.set_value();
  ASSERT_TRUE(v.clock.runUntil([&] { return done; }));
  v.settle();
  // How many documents stay unread depends on how many readings had begun before the stop, so the
  // number comes from the model. With two begun, four are unread and two stay in the set after the
  // removal. At least two are required for the plural wording and a meaningful removal.
  const auto unread = v.model->unreadCount();
  ASSERT_GE(unread, 2);
  auto notices = v.window->messages()->notices();
  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0]->textLabel()->text(), Messages::unreadText(unread));
  EXPECT_EQ(notices[0]->tint(), ink(DesignSystem::warning()));
  EXPECT_EQ(titles(notices[0]->actions()), (QStringList{"Read Them", "Remove Them"}));
  v.snapshot("unread");
  notices[0]->actions()[1]->click();
  // Removal is not finished when the click returns. The test waits for both the unread count and
  // the queue to reach zero before it counts the documents.
  ASSERT_TRUE(v.clock.runUntil([&] { return v.model->unreadCount() == 0 && v.model->queued() == 0; }));
  v.settle();
  EXPECT_EQ(v.model->documents().size(), names.size() - static_cast<std::size_t>(unread));
  EXPECT_TRUE(v.window->messages()->notices().isEmpty());
}

// ---- The bulk decisions bar

TEST(BatchBulkActions, SelectionButtonsCountTextAndUndo) {
  BatchView v;
  ASSERT_TRUE(addThree(v));
  auto* bar = v.window->entityMap()->bulkActions();
  // Nothing selected: the count, the spacer and the two All Remaining buttons.
  EXPECT_FALSE(bar->redactButton()->isVisibleTo(bar));
  EXPECT_FALSE(bar->leaveButton()->isVisibleTo(bar));
  EXPECT_FALSE(bar->undoButton()->isVisibleTo(bar));
  EXPECT_EQ(bar->countLabel()->text(), "5 to decide");
  EXPECT_EQ(bar->countLabel()->palette().color(QPalette::WindowText), ink(DesignSystem::warning()));
  EXPECT_TRUE(bar->redactRemainingButton()->isEnabled());
  EXPECT_EQ(bar->redactRemainingButton()->text(), "Redact All Remaining…");
  EXPECT_EQ(bar->leaveRemainingButton()->text(), "Leave All Remaining…");

  // With one value selected the titles carry no number; the number appears with several. The three
  // values chosen next stand for five occurrences, yet the button says 3.
  v.model->setSelectedValues({v.id("bob@example.org")});
  EXPECT_EQ(bar->redactButton()->text(), "Redact");
  EXPECT_EQ(bar->leaveButton()->text(), "Leave");
  EXPECT_EQ(bar->redactButton()->toolTip(), "Redact the selected values everywhere they appear (Ctrl+R)");
  EXPECT_EQ(bar->leaveButton()->toolTip(), "Leave the selected values visible everywhere they appear (Ctrl+L)");
  v.model->setSelectedValues({v.id("ann@example.org"), v.id("bob@example.org"), v.id("cat@example.org")});
  EXPECT_EQ(bar->redactButton()->text(), "Redact 3");
  EXPECT_EQ(bar->leaveButton()->text(), "Leave 3");
  v.snapshot("bulk-three");

  bar->leaveButton()->click();
  ASSERT_TRUE(v.settle());
  // approved has three states: true is redact, false is leave visible, and an empty optional is
  // undecided. Comparing with optional(false) therefore also fails for a value that was skipped.
  for (const auto& e : v.model->entities()) EXPECT_EQ(e.approved, std::optional<bool>(false)) << e.label;
  EXPECT_EQ(bar->countLabel()->text(), "Every occurrence decided");
  EXPECT_EQ(bar->countLabel()->palette().color(QPalette::WindowText), ink(DesignSystem::inkTertiary()));
  EXPECT_FALSE(bar->redactRemainingButton()->isEnabled());
  EXPECT_FALSE(bar->leaveRemainingButton()->isEnabled());
  ASSERT_TRUE(bar->undoButton()->isVisibleTo(bar));
  // One undo brings back all five occurrences, so a bulk decision over three values is a single
  // undo step and not one for each value.
  bar->undoButton()->click();
  ASSERT_TRUE(v.settle());
  EXPECT_EQ(v.model->undecidedCount(), 5);
  EXPECT_EQ(bar->countLabel()->text(), "5 to decide");

  // While the batch is written, every control of the bar is off.
  v.model->setPhase(Phase::exporting(0, 3));
  EXPECT_FALSE(bar->isEnabled());
  // The phase was set by hand with no export behind it, so nothing else would end it. Putting it
  // back shows that the bar is only switched off meanwhile and comes back.
  v.model->setPhase(Phase::reviewing());
  EXPECT_TRUE(bar->isEnabled());
}

TEST(BatchBulkActions, WhileTheSetIsReadNothingIsCalledDecided) {
  BatchView v;
  // A document without values makes the undecided count zero from the start. A label that looked
  // at that count alone would say everything is decided while two documents are still to be read.
  ASSERT_TRUE(v.add("Letters", {{"a.pdf", {}}}));
  auto* bar = v.window->entityMap()->bulkActions();
  ASSERT_EQ(v.model->undecidedCount(), 0);
  // More documents still being read: no value found yet is no value decided.
  v.model->setPhase(BatchModel::Phase::analysing(1, 3));
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->countLabel()->text(), "Reading the set");
  // The window's subtitle is worked out from the model separately from the bar's label, so the
  // same rule is checked in both places.
  EXPECT_EQ(BatchWindow::subtitle(*v.model), "1 document · reading the set");
  v.model->setPhase(BatchModel::Phase::reviewing());
  QCoreApplication::processEvents();
  EXPECT_EQ(bar->countLabel()->text(), "Every occurrence decided");
  EXPECT_EQ(BatchWindow::subtitle(*v.model), "1 document · every occurrence decided");
}

TEST(BatchValuesTable, EveryColumnFollowsTheTextSizeAndTheValuesKeepTheirRoom) {
  // The text size is read from the user's settings file, so the test writes to the same file the
  // application uses. The step is stored and synced before each window is built, since the window
  // under test has to start with it.
  QSettings user(QString::fromStdString(calverin::platform::paths::userSettingsFile().string()), QSettings::IniFormat);
  std::map<int, int> valueWidth;
  for (const int step : {0, 2}) {
    user.setValue("textSizeStep", step);
    user.sync();
    // The view lives inside the loop body, so the window of one step is destroyed before the next
    // size is written and a new window is built.
    BatchView v;
    ASSERT_TRUE(v.add("Letters", {{"a.pdf", {{"anna.devries@example.org"}}}}));
    QTableView* table = v.window->entityMap()->table();
    // The counts and the category in the size the value names are drawn in.
    EXPECT_EQ(table->font().pointSizeF(), DesignSystem::font(DesignSystem::bodyFont()).pointSizeF()) << step;
    valueWidth[step] = table->columnWidth(BatchValuesTable::value);
  }
  // Removing the key puts the default text size back for tests that run later with the same
  // settings file.
  user.remove("textSizeStep");
  user.sync();
  // Larger text, wider columns: the window is wide enough for the names either way.
  EXPECT_GT(valueWidth[2], valueWidth[0]);
}

// R and L with values selected in the table decide them, as in the review, instead of jumping to
// a row whose name starts with the letter; the selection stays where it was.
TEST(BatchValuesTable, RAndLDecideTheSelectedValues) {
  BatchView v;
  ASSERT_TRUE(addThree(v));
  QTableView* table = v.window->entityMap()->table();
  table->setFocus();
  const std::string bob = v.id("bob@example.org");
  // Only bob is selected, so ann and cat act as the control: after each key they must still be
  // undecided.
  v.model->setSelectedValues({bob});
  QCoreApplication::processEvents();
  QTest::keyClick(table, Qt::Key_R);
  ASSERT_TRUE(v.settle());
  // The selection has to survive the first key, because the L below is sent without selecting
  // again. If it were lost, L would have no value to decide.
  EXPECT_EQ(v.model->selectedValues(), std::set<std::string>{bob});
  for (const auto& e : v.model->entities())
    EXPECT_EQ(e.approved, e.id == bob ? std::optional<bool>(true) : std::nullopt) << e.label;
  // L replaces the redact decision made just before: bob goes from true to false without passing
  // through undecided.
  QTest::keyClick(table, Qt::Key_L);
  ASSERT_TRUE(v.settle());
  for (const auto& e : v.model->entities())
    EXPECT_EQ(e.approved, e.id == bob ? std::optional<bool>(false) : std::nullopt) << e.label;
}

// At the largest text size in the window's standard size, every filter segment shows its whole
// title: the bar takes a second line rather than squeezing them over one another.
TEST(BatchFilterBar, EverySegmentKeepsItsTitleAtEachTextSize) {
  QSettings user(QString::fromStdString(calverin::platform::paths::userSettingsFile().string()), QSettings::IniFormat);
  for (const int step : {0, 1, 2}) {
    user.setValue("textSizeStep", step);
    user.sync();
    BatchView v;
    ASSERT_TRUE(v.add("Letters", {{"a.pdf", {{"anna.devries@example.org"}}}}));
    QCoreApplication::processEvents();
    auto* bar = v.window->entityMap()->filterBar();
    const auto segments = bar->decisionSegments();
    // The count is asserted before the loops, which index the segments and compare them in pairs;
    // with none the loops would pass without checking anything.
    ASSERT_EQ(segments.size(), 4);
    for (int i = 0; i < segments.size(); ++i) {
      const QToolButton* s = segments[i];
      // The size hint is the width the button needs for its whole title, so a smaller width means
      // a cut title.
      EXPECT_GE(s->width(), s->sizeHint().width()) << step << " " << s->text().toStdString();
      // The segments sit in a parent of their own inside the bar, so their positions are mapped
      // into the bar's coordinates before they are compared with its edge or with one another.
      const QRect at(s->mapTo(bar, QPoint(0, 0)), s->size());
      EXPECT_LE(at.right(), bar->rect().right()) << step << " " << s->text().toStdString();
      // Comparing with the earlier segments only covers each pair once: four segments make six
      // pairs.
      for (int j = 0; j < i; ++j)
        EXPECT_FALSE(at.intersects(QRect(segments[j]->mapTo(bar, QPoint(0, 0)), segments[j]->size())))
            << step << " " << s->text().toStdString() << " over " << segments[j]->text().toStdString();
    }
    // Each segment begins where the one before it on its row ends: no gaps inside the control.
    for (int i = 1; i < segments.size(); ++i) {
      // A different y means the segment begins a new row, where it starts at the left again and
      // has no neighbour to touch.
      if (segments[i]->y() != segments[i - 1]->y()) continue;
      // QRect::right() is the last pixel inside, left + width - 1. A segment at x 0 with width 50
      // has right() 49, so the next one has to begin at 50, hence the + 1.
      EXPECT_EQ(segments[i]->x(), segments[i - 1]->geometry().right() + 1) << step << " " << i;
    }
  }
  user.remove("textSizeStep");
  user.sync();
}

TEST(BatchBulkActions, AllRemainingAsksFirstInTheRedactAndTheLeaveForm) {
  EXPECT_EQ(EntityMap::BulkActions::confirmationTitle(true, 1), "Redact 1 undecided occurrence?");
  EXPECT_EQ(EntityMap::BulkActions::confirmationTitle(false, 1), "Leave 1 undecided occurrence visible?");
  BatchView v;
  ASSERT_TRUE(addThree(v));
  auto* bar = v.window->entityMap()->bulkActions();

  // The click decides nothing yet. It stores the request in the model, where true asks about
  // redacting, false about leaving and an empty optional means no question is open; the bar shows
  // the dialog for that request.
  bar->redactRemainingButton()->click();
  EXPECT_EQ(v.model->confirmingRemaining(), std::optional<bool>(true));
  // The dialog does not block: the click returns while it is open, which lets the test read its
  // texts and press its buttons.
  QMessageBox* box = bar->confirmation();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Redact 5 undecided occurrences?");
  EXPECT_EQ(box->informativeText(), "Every value nobody has looked at is redacted across the whole set.");
  ASSERT_NE(bar->confirmingButton(), nullptr);
  EXPECT_EQ(bar->confirmingButton()->text(), "Redact All");
  // The role differs by form. Redacting accepts, while leaving values visible is marked
  // destructive further down, because that choice keeps things readable in the output.
  EXPECT_EQ(box->buttonRole(bar->confirmingButton()), QMessageBox::AcceptRole);
  EXPECT_EQ(titles(box->findChildren<QPushButton*>()).contains("Cancel"), true);
  v.snapshot("confirm-redact");
  // Cancel decides nothing.
  for (auto* b : box->findChildren<QPushButton*>()) {
    if (b->text() == "Cancel") b->click();
  }
  // Pending events are handled before the bar is asked again, so that the closing of the dialog is
  // complete and confirmation() can be null.
  QCoreApplication::processEvents();
  EXPECT_EQ(v.model->confirmingRemaining(), std::nullopt);
  EXPECT_EQ(bar->confirmation(), nullptr);
  ASSERT_TRUE(v.settle());
  EXPECT_EQ(v.model->undecidedCount(), 5);

  // The Batch menu's command opens the same dialog, in its Leave form.
  v.window->batchMenu()->refresh();
  v.window->batchMenu()->item("Leave All Remaining")->trigger();
  // The pointer is fetched again because the first dialog is closed and must not be used any more.
  box = bar->confirmation();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Leave 5 undecided occurrences visible?");
  EXPECT_EQ(box->informativeText(),
            "Every value nobody has looked at stays visible in the output. This is the choice that leaves things in "
            "the documents.");
  EXPECT_EQ(bar->confirmingButton()->text(), "Leave All");
  EXPECT_EQ(box->buttonRole(bar->confirmingButton()), QMessageBox::DestructiveRole);
  bar->confirmingButton()->click();
  EXPECT_EQ(v.model->confirmingRemaining(), std::nullopt);
  ASSERT_TRUE(v.settle());
  EXPECT_EQ(v.model->undecidedCount(), 0);
  for (const auto& e : v.model->entities()) EXPECT_EQ(e.approved, std::optional<bool>(false)) << e.label;

  // Closing the dialog without a button clears the request too.
  bool undone = false;
  // Here undo goes through the undo stack itself and not through the bar's button. The condition
  // stores its result in undone, so the assertion after it can tell success from a wait that ran
  // out.
  v.undo.undo();
  v.clock.runUntil([&] { return (undone = v.model->undecidedCount() == 5); });
  ASSERT_TRUE(undone);
  // Setting the request on the model is enough to open the dialog, so the model drives it and not
  // the button. Rejecting has to clear the request too, or the model would go on asking with no
  // dialog on screen.
  v.model->setConfirmingRemaining(true);
  ASSERT_NE(bar->confirmation(), nullptr);
  bar->confirmation()->reject();
  QCoreApplication::processEvents();
  EXPECT_EQ(v.model->confirmingRemaining(), std::nullopt);
}

// ---- The filter bar

TEST(BatchFilterBar, DecisionCategoryDocumentLimitAndCount) {
  BatchView v;
  // Five values in two categories: three addresses and two names, with an address and a name in
  // b.pdf. The counts further down, 1 of 5, 5 of 5 and 2 of 5, follow from this set.
  ASSERT_TRUE(v.add("Set", {{"a.pdf", {{"ann@example.org"}, {"Anna Schmidt", Category::personalName}}},
                            {"b.pdf", {{"bob@example.org"}, {"Bernd Keller", Category::personalName}}},
                            {"c.pdf", {{"cat@example.org"}}}}));
  auto* bar = v.window->entityMap()->filterBar();
  ASSERT_TRUE(bar->isVisibleTo(v.window));
  // The default filter: "All", "Every category", no limit, no count.
  const auto segments = bar->decisionSegments();
  ASSERT_EQ(segments.size(), 4);
  EXPECT_EQ((QStringList{segments[0]->text(), segments[1]->text(), segments[2]->text(), segments[3]->text()}),
            (QStringList{"All", "To decide", "Redact", "Leave visible"}));
  EXPECT_TRUE(segments[0]->isChecked());
  EXPECT_EQ(bar->decisionSegments()[0]->parentWidget()->accessibleName(), "Show values by decision");
  EXPECT_EQ(bar->categoryPicker()->accessibleName(), "Show values by category");
  EXPECT_EQ(bar->categoryPicker()->currentText(), "Every category");
  QStringList entries;
  for (int i = 0; i < bar->categoryPicker()->count(); ++i) entries << bar->categoryPicker()->itemText(i);
  const auto present = bar->presentCategories();
  ASSERT_EQ(present.size(), 2u);
  // Compared as UTF-32 strings, the names are ordered by code point and not by the rules of a
  // language. The strict comparison also rules out the same category listed twice.
  EXPECT_LT(batch::categoryName(present[0]).toStdU32String(), batch::categoryName(present[1]).toStdU32String());
  EXPECT_EQ(entries,
            (QStringList{"Every category", "", batch::categoryName(present[0]), batch::categoryName(present[1])}));
  EXPECT_FALSE(bar->documentLimit()->isVisibleTo(bar));
  EXPECT_FALSE(bar->countLabel()->isVisibleTo(bar));

  // A search text alone shows the count.
  v.window->searchField()->setText(QStringLiteral("bob"));
  EXPECT_TRUE(bar->countLabel()->isVisibleTo(bar));
  EXPECT_EQ(bar->countLabel()->text(), "1 of 5 values");
  v.window->searchField()->clear();
  EXPECT_FALSE(bar->countLabel()->isVisibleTo(bar));

  segments[1]->click();
  EXPECT_EQ(v.model->filter().decision, kit::EntityFilter::Decision::undecided);
  // The count shows even though no value is hidden: what matters is that a filter is set, not
  // whether it leaves something out.
  EXPECT_EQ(bar->countLabel()->text(), "5 of 5 values");
  // Back to All first, so that the document limit below is the only thing narrowing the list.
  segments[0]->click();

  // Selecting a document limits the list and shows the limit, which clears it again.
  const auto& b = v.model->documents()[1];
  auto* row = v.window->documentList()->row(b.id);
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_EQ(v.model->filter().documentID, std::optional<std::string>(b.id));
  EXPECT_TRUE(row->isSelected());
  ASSERT_TRUE(bar->documentLimit()->isVisibleTo(bar));
  EXPECT_EQ(bar->documentLimit()->text(), "b.pdf");
  EXPECT_EQ(bar->documentLimit()->accessibleName(), "Only values in b.pdf");
  EXPECT_EQ(bar->documentLimit()->accessibleDescription(), "Shows the values in every document");
  EXPECT_EQ(bar->documentLimit()->toolTip(), "Showing the values in this document. Click to show every document's.");
  EXPECT_EQ(bar->countLabel()->text(), "2 of 5 values");
  EXPECT_EQ(v.window->values()->rowCount(), 2);
  v.snapshot("filter-limited");
  bar->documentLimit()->click();
  // The whole filter is compared with a default one, so clearing the limit must leave no other
  // part of it set.
  EXPECT_EQ(v.model->filter(), kit::EntityFilter{});
  EXPECT_FALSE(row->isSelected());
  EXPECT_FALSE(bar->countLabel()->isVisibleTo(bar));
  EXPECT_EQ(v.window->values()->rowCount(), 5);

  // A category from the picker.
  bar->categoryPicker()->setCurrentIndex(2);
  emit bar->categoryPicker()->activated(2);
  EXPECT_EQ(v.model->filter().category, std::optional(present[0]));
}

// ---- Name-link suggestions

TEST(BatchNameSuggestions, AtMostSixRowsTheRestCountedCheckFirstAndOtherScripts) {
  BatchView v;
  const std::vector<std::string> surnames{"Abel", "Brandt", "Claes", "Dorn", "Ebert",
                                          "Falk", "Gerber", "Haas",  "Imhof"};
  // Each surname gives a full name and its initial form, so nine surnames make eighteen names and
  // nine pairs. No surname occurs in a third name, which keeps the "check first" warning out of
  // this test.
  std::vector<Found> names;
  for (const auto& s : surnames) {
    names.push_back({"Karl " + s, Category::personalName});
    names.push_back({"K. " + s, Category::personalName});
  }
  ASSERT_TRUE(v.add("Set", {{"a.pdf", names}}));
  ASSERT_EQ(v.model->visibleSuggestions().size(), 9u);
  auto* panel = v.window->entityMap()->suggestions();
  ASSERT_TRUE(panel->isVisibleTo(v.window));
  EXPECT_EQ(panel->heading()->textLabel()->text(), "Possibly the same person");
  EXPECT_EQ(panel->heading()->trailingLabel()->text(), "9");
  // Six rows are shown and the rest is counted: 9 - 6 = 3. The heading still gives the full nine.
  ASSERT_EQ(panel->rows().size(), 6u);
  EXPECT_TRUE(panel->moreLabel()->isVisibleTo(panel));
  EXPECT_EQ(panel->moreLabel()->text(), "3 more after these.");
  const auto& first = panel->rows().front();
  EXPECT_EQ(first.names, "“K. Abel” could be “Karl Abel”");
  EXPECT_EQ(first.help, "“K. Abel” could be “Karl Abel” — same surname, and the initial agrees.");
  EXPECT_FALSE(first.checkFirst);
  EXPECT_EQ(first.keepSeparate->text(), "Keep Separate");
  EXPECT_EQ(first.merge->text(), "Merge");
  EXPECT_FALSE(panel->otherScriptsLabel()->isVisibleTo(panel));
  v.snapshot("suggestions-nine");

  // Keep Separate on the first: eight left, the seventh moves up.
  first.keepSeparate->click();
  EXPECT_EQ(panel->heading()->trailingLabel()->text(), "8");
  ASSERT_EQ(panel->rows().size(), 6u);
  EXPECT_EQ(panel->rows().front().names, "“K. Brandt” could be “Karl Brandt”");
  EXPECT_EQ(panel->moreLabel()->text(), "2 more after these.");

  // Merge joins the first name into the second across the batch.
  const std::string from = v.id("K. Brandt");
  // The id is looked up before the merge, to be compared with the selection afterwards.
  const std::string into = v.id("Karl Brandt");
  panel->rows().front().merge->click();
  // Unlike Keep Separate, a merge has to settle before its result can be read. Looking up the
  // merged name then gives an empty id, and the surviving value is the one selected.
  ASSERT_TRUE(v.settle());
  EXPECT_TRUE(v.id("K. Brandt").empty());
  EXPECT_EQ(v.model->selectedValues(), std::set<std::string>{into});
  EXPECT_EQ(panel->heading()->trailingLabel()->text(), "7");
  EXPECT_EQ(panel->rows().size(), 6u);
  // Seven suggestions are left, 7 - 6 = 1, and the wording stays the same for one as for several.
  EXPECT_EQ(panel->moreLabel()->text(), "1 more after these.");
  (void)from;
}

TEST(BatchNameSuggestions, ASharedSurnameAsksToCheckFirstAndOtherScriptsAreNamed) {
  BatchView v;
  // Three names share the surname Brandt. Whichever two are suggested as one person, the third is
  // left over, which gives the "1 other name" in the help. The Cyrillic and the Chinese name are
  // there for the note about other scripts.
  ASSERT_TRUE(v.add("Set", {{"a.pdf",
                             {{"Anna Brandt", Category::personalName},
                              {"A. Brandt", Category::personalName},
                              {"Brandt", Category::personalName},
                              {"Иван Петров", Category::personalName},
                              {"王小明", Category::personalName}}}}));
  auto* panel = v.window->entityMap()->suggestions();
  // Asserted first, because the loop below would pass without checking anything if there were no
  // rows.
  ASSERT_FALSE(panel->rows().empty());
  for (const auto& r : panel->rows()) {
    EXPECT_TRUE(r.checkFirst) << r.names.toStdString();
    EXPECT_TRUE(r.help.endsWith(" 1 other name in this set shares that surname, so check before merging."))
        << r.help.toStdString();
  }
  ASSERT_TRUE(panel->otherScriptsLabel()->isVisibleTo(panel));
  EXPECT_EQ(panel->otherScriptsLabel()->text(), "Names in other scripts are not linked.");
  EXPECT_EQ(panel->otherScriptsLabel()->toolTip(),
            "Linking assumes the last word is the surname, which holds for Latin script only: Иван Петров, 王小明");
  // An id that belongs to no value is shown as it is, so a label can be asked for without checking
  // first that the value still exists.
  EXPECT_EQ(panel->shownLabel("no-such-id"), "no-such-id");
  v.snapshot("suggestions-check-first");
}

// ---- The value inspector

TEST(BatchValueInspector, NoneSeveralOneValueAndAValueGoneAfterAMerge) {
  BatchView v;
  // The three spellings of ann's address differ only in case and become one value, so the five
  // findings make two values. The number in a finding is a page index from zero: 1 is shown as
  // "Page 2".
  ASSERT_TRUE(v.add(
      "Set", {{"b.pdf", {{"ann@example.org", Category::emailAddress, 2}, {"bob@example.org"}}},
              {"a.pdf", {{"ann@example.org"}, {"ANN@example.org"}, {"Ann@example.org", Category::emailAddress, 1}}}}));
  ValueInspector* inspector = v.window->inspector();
  ASSERT_FALSE(inspector->showsValue());
  EXPECT_EQ(inspector->emptyState()->title(), "No value selected");
  EXPECT_EQ(inspector->emptyState()->symbolName(), "text.magnifyingglass");
  EXPECT_EQ(inspector->emptyState()->description(),
            "Select a value to see the pages it is on and the words around it.");

  std::set<std::string> all;
  for (const auto& e : v.model->entities()) all.insert(e.id);
  ASSERT_EQ(all.size(), 2u);
  v.model->setSelectedValues(all);
  EXPECT_EQ(inspector->emptyState()->title(), "2 values selected");
  EXPECT_EQ(inspector->emptyState()->symbolName(), "square.stack");
  EXPECT_EQ(inspector->emptyState()->description(), "Select one value to see where it appears.");
  v.snapshot("inspector-several");

  const std::string ann = v.id("ann@example.org");
  ASSERT_FALSE(ann.empty());
  v.model->setSelectedValues({ann});
  ASSERT_TRUE(inspector->showsValue());
  EXPECT_EQ(inspector->nameLabel()->text(), "ann@example.org");
  const QString email = batch::categoryName(Category::emailAddress);
  EXPECT_EQ(inspector->factsLabel()->text(), email + " · To decide");
  EXPECT_EQ(inspector->factsLabel()->palette().color(QPalette::WindowText), ink(DesignSystem::warning()));
  // The spellings are sorted with capitals before small letters, so ANN comes before Ann and Ann
  // before ann. The spelling found in both documents is listed once.
  EXPECT_EQ(inspector->readAsLabel()->text(), "Read as ANN@example.org, Ann@example.org, ann@example.org");
  EXPECT_TRUE(inspector->redactButton()->isEnabled());
  EXPECT_TRUE(inspector->leaveButton()->isEnabled());
  EXPECT_EQ(inspector->whereHeading()->textLabel()->text(), "Where it appears");
  // Four places: one in b.pdf and three in a.pdf. The heading counts occurrences, not documents or
  // spellings.
  EXPECT_EQ(inspector->whereHeading()->trailingLabel()->text(), "4");
  EXPECT_FALSE(inspector->listedNote()->isVisibleTo(inspector));
  // Groups in the set's order (b.pdf was added first), pages sorted within each; each place waits
  // for its words with a blank line.
  auto blocks = inspector->blocks();
  ASSERT_EQ(blocks.size(), 2u);
  ASSERT_FALSE(blocks[1].places.empty());
  EXPECT_EQ(blocks[1].places[0].second, " ");
  // The words arrive later than the places, so the test waits until the blank placeholder is gone.
  // The blocks are fetched on each turn, and their sizes are checked before an element is read,
  // because the list may change meanwhile.
  ASSERT_TRUE(v.clock.runUntil([&] {
    QCoreApplication::processEvents();
    const auto now = inspector->blocks();
    return now.size() == 2u && !now[1].places.empty() && now[1].places[0].second != " ";
  }));
  // The copy taken before the wait still holds the blank lines, so it is read again.
  blocks = inspector->blocks();
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].name, "b.pdf");
  EXPECT_EQ(blocks[1].name, "a.pdf");
  ASSERT_NE(blocks[0].reviewPages, nullptr);
  EXPECT_EQ(blocks[0].reviewPages->text(), "Review Pages");
  // The three findings in a.pdf lie on page indexes 0, 0 and 1, which gives Page 1 twice and then
  // Page 2.
  ASSERT_EQ(blocks[1].places.size(), 3u);
  EXPECT_EQ(blocks[1].places[0].first, "Page 1");
  EXPECT_EQ(blocks[1].places[2].first, "Page 2");
  // The fake reading has no words on its pages: each place says so once the answer is in.
  EXPECT_EQ(blocks[1].places[0].second, "No text under this box");
  blocks[0].reviewPages->click();
  ASSERT_EQ(v.opened.size(), 1u);
  EXPECT_EQ(v.opened.front().name, "b.pdf");
  v.snapshot("inspector-value");

  inspector->redactButton()->click();
  ASSERT_TRUE(v.settle());
  EXPECT_EQ(inspector->factsLabel()->text(), email + " · Redact");
  EXPECT_EQ(inspector->factsLabel()->palette().color(QPalette::WindowText), ink(DesignSystem::inkSecondary()));
  // The button of the decision already made is off, while the opposite one stays on so the
  // decision can be changed.
  EXPECT_FALSE(inspector->redactButton()->isEnabled());
  EXPECT_TRUE(inspector->leaveButton()->isEnabled());
  // While writing, neither; while reading, both as they were.
  v.model->setPhase(Phase::exporting(0, 2));
  // isEnabledTo(window) also takes into account a parent switched off between the button and the
  // window, so it holds whether the button or the panel around it is disabled.
  EXPECT_FALSE(inspector->leaveButton()->isEnabledTo(v.window));
  v.model->setPhase(Phase::analysing(0, 2));
  EXPECT_TRUE(inspector->leaveButton()->isEnabledTo(v.window));
  v.model->setPhase(Phase::reviewing());

  // Merged into another value, the id names nothing any more.
  const std::string bob = v.id("bob@example.org");
  bool merged = false;
  v.model->merge(ann, bob, [&] { merged = true; });
  ASSERT_TRUE(v.clock.runUntil([&] { return merged; }));
  v.settle();
  // The selection moves to the surviving value by itself. Selecting the stale id by hand then has
  // to end in the empty state, not in a panel about a value that is gone.
  EXPECT_EQ(v.model->selectedValues(), std::set<std::string>{bob});
  v.model->setSelectedValues({ann});
  EXPECT_FALSE(inspector->showsValue());
  EXPECT_EQ(inspector->emptyState()->title(), "No value selected");
  v.snapshot("inspector-merged-away");
}

TEST(BatchValueInspector, TheFirstTwoHundredPlacesAreListedAndWithoutAReviewModelNoReviewPages) {
  // Built without a review model, so the blocks must offer no Review Pages button.
  BatchView v(false);
  std::vector<Found> many;
  // The integer division puts ten occurrences on each page: 250 fill page indexes 0 to 24. The
  // second value has exactly 200, the limit itself, where the note must not appear yet.
  for (int i = 0; i < 250; ++i) many.push_back({"ann@example.org", Category::emailAddress, i / 10});
  std::vector<Found> exact;
  for (int i = 0; i < 200; ++i) exact.push_back({"bob@example.org", Category::emailAddress, i / 10});
  ASSERT_TRUE(v.add("Set", {{"a.pdf", many}, {"b.pdf", exact}}));
  ValueInspector* inspector = v.window->inspector();
  v.model->setSelectedValues({v.id("ann@example.org")});
  ASSERT_TRUE(inspector->showsValue());
  EXPECT_EQ(inspector->whereHeading()->trailingLabel()->text(), "250");
  ASSERT_TRUE(inspector->listedNote()->isVisibleTo(inspector));
  EXPECT_EQ(inspector->listedNote()->text(), "The first 200 of 250 are listed.");
  // The places are summed over the blocks because the limit applies to the value as a whole. The
  // heading keeps the true total of 250 while 200 are listed.
  std::size_t listed = 0;
  for (const auto& b : inspector->blocks()) {
    listed += b.places.size();
    EXPECT_EQ(b.reviewPages, nullptr) << "no review model, no Review Pages";
  }
  EXPECT_EQ(listed, 200u);
  v.model->setSelectedValues({v.id("bob@example.org")});
  EXPECT_EQ(inspector->whereHeading()->trailingLabel()->text(), "200");
  EXPECT_FALSE(inspector->listedNote()->isVisibleTo(inspector));
}

// ---- The export control

TEST(BatchExportItem, IdleReadingAndWritingFormsWithTheirHelpAndStop) {
  // The help has three forms: nothing undecided, one, and several. The last two say that undecided
  // occurrences are redacted, so exporting early does not leave them visible.
  EXPECT_EQ(ExportItem::exportHelp(0), "Writes every reviewed document to a folder you choose (Ctrl+Shift+E).");
  EXPECT_EQ(ExportItem::exportHelp(1),
            "1 occurrence still undecided; it will be redacted, and the report says nobody decided it.");
  EXPECT_EQ(ExportItem::exportHelp(12),
            "12 occurrences still undecided; they will be redacted, and the report says nobody decided them.");
  BatchView v;
  ExportItem* item = v.window->toolbar()->exportItem();
  EXPECT_FALSE(item->showsProgress());
  EXPECT_EQ(item->exportButton()->text(), "Export All…");
  // With an empty batch there is nothing to write, so the button is off until documents have been
  // added.
  EXPECT_FALSE(item->exportButton()->isEnabled());
  ASSERT_TRUE(addThree(v));
  EXPECT_TRUE(item->exportButton()->isEnabled());
  EXPECT_EQ(item->exportButton()->toolTip(), ExportItem::exportHelp(5));

  v.model->setPhase(Phase::analysing(3, 10));
  ASSERT_TRUE(item->showsProgress());
  // working() returns an optional that is filled while the model is busy, so it is asserted before
  // it is read. It describes the phase at the time of the call, which is why it is called again
  // after the phase changes.
  const auto reading = ExportItem::working(*v.model);
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->title, "Reading 3 of 10");
  EXPECT_EQ(reading->spoken, "Reading document 3 of 10");
  EXPECT_EQ(reading->stopLabel, "Stop reading");
  EXPECT_EQ(reading->help, "Stop reading. Every document already read stays in the set (Ctrl+.)");
  EXPECT_EQ(item->progressBar()->maximum(), 10);
  EXPECT_EQ(item->progressBar()->value(), 3);
  EXPECT_EQ(item->progressBar()->accessibleName(), "Reading document 3 of 10");
  EXPECT_EQ(item->stopButton()->accessibleName(), "Stop reading");
  EXPECT_EQ(item->stopButton()->text(), "Stop");
  // QProgressBar with minimum and maximum both 0 shows a moving busy indicator. A maximum of 1
  // with value 0 keeps an export without documents from looking like that.
  v.model->setPhase(Phase::exporting(0, 0));
  const auto writing = ExportItem::working(*v.model);
  EXPECT_EQ(writing->title, "Writing 0 of 0");
  EXPECT_EQ(writing->spoken, "Writing document 0 of 0");
  EXPECT_EQ(writing->stopLabel, "Stop export");
  EXPECT_EQ(writing->help, "Stop the export. Nothing of it is kept (Ctrl+.)");
  EXPECT_EQ(item->progressBar()->maximum(), 1) << "a total of 0 draws against 1: an empty bar";
  EXPECT_EQ(item->progressBar()->value(), 0);
  v.model->setPhase(Phase::reviewing());
  EXPECT_FALSE(item->showsProgress());
}

TEST(BatchExportItem, StoppingShowsOnceAndTheStopButtonWaits) {
  BatchView v;
  v.values["a.pdf"] = {{"ann@example.org"}};
  fs::create_directories(v.folder("Set"));
  std::ofstream(v.folder("Set") / "a.pdf") << "a";
  // The gate holds the only reading back, so the control stays in its reading form until the test
  // has clicked Stop and looked at the result.
  std::promise<void> open;
  v.gate = open.get_future().share();
  bool done = false;
  v.model->add({v.folder("Set") / "a.pdf"}, [&] { done = true; });
  ExportItem* item = v.window->toolbar()->exportItem();
  ASSERT_TRUE(item->showsProgress());
  item->stopButton()->click();
  // Stopping is a state of its own: the reading under way has yet to end. Until then the button is
  // off, so Stop can't be asked for twice.
  EXPECT_TRUE(v.model->isStopping());
  EXPECT_FALSE(item->stopButton()->isEnabled());
  EXPECT_EQ(item->progressBar()->accessibleName(), "Stopping");
  bool stoppingShown = false;
  // The label has no accessor, so the labels inside the control are searched by text; one match is
  // enough.
  for (auto* l : item->findChildren<QLabel*>()) stoppingShown |= l->text() == "Stopping…";
  EXPECT_TRUE(stoppingShown);
  // The gate opens only after the stopping form has been checked. It has to open before the wait,
  // since the reading, and with it the completion call, depends on it.
  open.set_value();
  ASSERT_TRUE(v.clock.runUntil([&] { return done; }));
  EXPECT_FALSE(item->showsProgress());
}

// A page review open in the review window is handed back when the sheet opens and again when the
// export starts: what was decided there while the sheet was open is in the export.
TEST(BatchExportItem, ThePageReviewIsHandedBackWhenTheSheetOpensAndAgainWhenTheExportStarts) {
  BatchView v(true, false);
  ASSERT_TRUE(addThree(v));
  const std::string first = v.model->documents().front().id;
  bool heldAtStart = false;
  // The check sits in the signal handler because it is about the moment the export begins. A look
  // after the export could not tell whether the review had arrived in time.
  QObject::connect(v.model.get(), &BatchModel::phaseChanged, [&] {
    if (v.model->phase().is(Phase::Kind::exporting)) heldAtStart = v.model->pageReviews().contains(first);
  });
  v.window->toolbar()->exportItem()->exportButton()->click();
  EXPECT_EQ(v.returns, 1);
  ASSERT_TRUE(v.sheetShown);
  ASSERT_TRUE(v.sheetAnswer);
  // The first document has no stored review yet, so finding one at the start of the export proves
  // that it came from the second hand-back.
  EXPECT_FALSE(v.model->pageReviews().contains(first));
  // Meanwhile the reviewer looks at a page of the first document in the review window.
  v.onReturn = [&] {
    EXPECT_FALSE(v.model->isFinishing()) << "the sheet is closed first";
    kit::BatchExport::PageReview review;
    review.viewed = {0};
    v.model->storePageReview(review, first);
  };
  FinishPlan plan;
  plan.folder = v.folder("Out");
  fs::create_directories(*plan.folder);
  // Answering with a plan sets off the sequence under test: the sheet closes, the page review is
  // handed back, and then the export starts. With the last two swapped, heldAtStart would stay
  // false.
  v.sheetAnswer(plan);
  EXPECT_EQ(v.returns, 2);
  ASSERT_TRUE(v.clock.runUntil([&] { return !v.model->phase().isBusy() && !v.model->isTracking(); }));
  EXPECT_TRUE(heldAtStart);
  EXPECT_FALSE(v.model->outcomes().empty()) << "the export ran";

  // A cancelled sheet hands nothing back a second time.
  v.sheetAnswer = nullptr;
  v.onReturn = nullptr;
  v.window->toolbar()->exportItem()->exportButton()->click();
  ASSERT_TRUE(v.sheetAnswer);
  v.sheetAnswer(std::nullopt);
  // Two hand-backs came from the first export and one from opening this sheet: 3. Cancelling adds
  // none.
  EXPECT_EQ(v.returns, 3);
  EXPECT_FALSE(v.model->isFinishing());
}

// ---- The document list

TEST(BatchDocumentList, RowsHintsActionsMenuAndDrag) {
  BatchView v;
  ASSERT_TRUE(addThree(v));
  DocumentList* list = v.window->documentList();
  const auto rows = list->rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]->name(), "a.pdf");
  // The state line counts the document's own values: ann and bob here, only ann in c.pdf.
  EXPECT_EQ(rows[0]->line(), "2 found");
  EXPECT_EQ(rows[0]->pages(), "1 page");
  EXPECT_EQ(rows[0]->symbol()->symbolName(), "doc.text");
  EXPECT_EQ(rows[0]->lineLabel()->palette().color(QPalette::WindowText), ink(DesignSystem::inkTertiary()));
  EXPECT_EQ(rows[0]->accessibleDescription(), "Selecting it shows only its values. Double-click to review its pages.");
  // One element for assistive technologies, with the two named actions.
  QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(rows[2]);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::ListItem);
  EXPECT_EQ(a11y->text(QAccessible::Name), "c.pdf, 1 found, 1 page");
  // The labels inside the row are not exposed as children, so a screen reader meets one element
  // whose name already joins file name, state and pages.
  EXPECT_EQ(a11y->childCount(), 0);
  ASSERT_NE(a11y->actionInterface(), nullptr);
  EXPECT_TRUE(a11y->actionInterface()->actionNames().contains("Review pages"));
  EXPECT_TRUE(a11y->actionInterface()->actionNames().contains("Remove from batch"));
  a11y->actionInterface()->doAction("Review pages");
  ASSERT_EQ(v.opened.size(), 1u);
  EXPECT_EQ(v.opened.back().name, "c.pdf");
  QTest::mouseDClick(rows[1], Qt::LeftButton);
  ASSERT_EQ(v.opened.size(), 2u);
  EXPECT_EQ(v.opened.back().name, "b.pdf");

  // The menu: Review Pages, Show in Folder, a divider, Remove from Batch (off while busy).
  auto menu = list->menuFor(rows[0]->documentID());
  ASSERT_NE(menu, nullptr);
  QStringList items;
  // A separator has no text of its own, so a dash stands for it and its position is compared along
  // with the titles.
  for (auto* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("—") : a->text());
  EXPECT_EQ(items, (QStringList{"Review Pages", "Show in Folder", "—", "Remove from Batch"}));
  menu->actions()[1]->trigger();
  ASSERT_EQ(v.shownInFolder.size(), 1u);
  EXPECT_EQ(v.shownInFolder.front(), std::vector<fs::path>{v.model->documents().front().url});
  v.model->setPhase(Phase::analysing(0, 1));
  // The menu is asked for again, because the one built before shows the state from before the
  // phase changed.
  menu = list->menuFor(rows[0]->documentID());
  EXPECT_FALSE(menu->actions().back()->isEnabled());
  v.model->setPhase(Phase::reviewing());
  // An id that is no longer in the batch gives no menu at all, so a caller has to check for null.
  EXPECT_EQ(list->menuFor("gone"), nullptr);

  // Nothing is written yet: no row can be dragged.
  for (auto* r : rows) {
    EXPECT_EQ(DragsFile::file(r), std::nullopt);
    EXPECT_TRUE(r->toolTip().isEmpty());
  }
  // Removal through the accessibility action.
  a11y->actionInterface()->doAction("Remove from batch");
  ASSERT_TRUE(v.clock.runUntil([&] {
    QCoreApplication::processEvents();
    return v.model->documents().size() == 2u && v.model->queued() == 0;
  }));
  v.settle();
  EXPECT_EQ(list->rows().size(), 2u);
  v.snapshot("documents");
}

// At every text size a document's name is shown whole while the row has room for it: the page
// count goes under the state line rather than cutting names of one set down to the same stub.
TEST(BatchDocumentList, ANameIsShownWholeWhenTheRowHasRoomForIt) {
  QSettings user(QString::fromStdString(calverin::platform::paths::userSettingsFile().string()), QSettings::IniFormat);
  for (const int step : {0, 1, 2}) {
    user.setValue("textSizeStep", step);
    user.sync();
    BatchView v;
    // The two names differ in one character near the end, so a shortened name could make them look
    // the same.
    ASSERT_TRUE(v.add(
        "Letters", {{"batch1.pdf", {{"anna.devries@example.org"}}}, {"batch2.pdf", {{"anna.devries@example.org"}}}}));
    QCoreApplication::processEvents();
    for (const DocumentRow* row : v.window->documentList()->rows()) {
      const QLabel* name = row->nameLabel();
      const QLabel* pages = row->pagesLabel();
      // Measured with the document's full name and not with the label's text, which might already
      // be shortened and would then always fit.
      EXPECT_LE(name->fontMetrics().horizontalAdvance(row->name()), name->contentsRect().width())
          << step << " " << row->name().toStdString();
      ASSERT_TRUE(pages->isVisibleTo(row));
      EXPECT_EQ(pages->text(), "1 page");
      const QRect nameAt(name->mapTo(row, QPoint(0, 0)), name->size());
      const QRect pagesAt(pages->mapTo(row, QPoint(0, 0)), pages->size());
      // The page count may stand beside the name or below it. The test does not fix which, only
      // that the two don't overlap, the count stays inside the row and it is not squeezed.
      EXPECT_FALSE(nameAt.intersects(pagesAt)) << step;
      EXPECT_TRUE(row->rect().contains(pagesAt)) << step;
      EXPECT_GE(pages->width(), pages->sizeHint().width()) << step;
    }
  }
  user.remove("textSizeStep");
  user.sync();
}

TEST(BatchDocumentList, WithoutAReviewModelTheHintIsShortAndNothingOpens) {
  BatchView v(false);
  ASSERT_TRUE(addThree(v));
  auto* row = v.window->documentList()->rows().front();
  EXPECT_EQ(row->accessibleDescription(), "Selecting it shows only its values.");
  QTest::mouseDClick(row, Qt::LeftButton);
  EXPECT_TRUE(v.opened.empty());
  auto menu = v.window->documentList()->menuFor(row->documentID());
  // Without a review model the menu starts with another entry, so positions in it must not be
  // assumed to be the same in both forms.
  EXPECT_NE(menu->actions().front()->text(), "Review Pages");
}

TEST(BatchDocumentList, StateSymbolsFollowTheRules) {
  using S = kit::BatchDocumentState;
  struct Case {
    S state;
    bool problem;
    const char* symbol;
    // Held as a reference so that the test can compare the token's address. This relies on
    // DesignSystem returning the same object on each call.
    const ColorToken& colour;
  };
  // The first line has a reviewable state with a problem and the fourth the same state without
  // one: the problem takes precedence over the state's own symbol. Three states share none of the
  // warning forms but two share "doc.text", so symbol and colour are checked together.
  const Case cases[] = {
      {S::reviewable(), true, "exclamationmark.triangle.fill", DesignSystem::danger()},
      {S::exported("abc"), false, "checkmark.circle.fill", DesignSystem::success()},
      {S::failed("no"), false, "xmark.circle.fill", DesignSystem::danger()},
      {S::reviewable(), false, "doc.text", DesignSystem::inkSecondary()},
      {S::reviewed(), false, "doc.text", DesignSystem::inkSecondary()},
      {S::analysing(), false, "ellipsis.circle", DesignSystem::warning()},
      {S::waiting(), false, "circle.dotted", DesignSystem::inkSecondary()},
  };
  for (const auto& c : cases) {
    DocumentList::StateSymbol symbol(c.state, c.problem);
    EXPECT_EQ(symbol.symbolName(), c.symbol);
    // Compares which token was chosen, not the colour it gives, so two tokens that happen to
    // resolve to the same colour would still be told apart.
    EXPECT_EQ(symbol.colour(), &c.colour) << c.symbol;
    EXPECT_FALSE(symbol.pixmap().isNull());
  }
}

TEST(BatchDragsFile, AWrittenFileIsOfferedAsAFileAndNothingElseIsDraggable) {
  QWidget row;
  DragsFile::apply(&row, std::nullopt);
  EXPECT_EQ(DragsFile::file(&row), std::nullopt);
  EXPECT_TRUE(row.toolTip().isEmpty());
  // No file is created at this path: attaching it only records the path and sets the tooltip on
  // the widget.
  DragsFile::apply(&row, fs::path("/tmp/Out/Calverin Exports/letter.pdf"));
  EXPECT_EQ(DragsFile::file(&row), std::optional(fs::path("/tmp/Out/Calverin Exports/letter.pdf")));
  EXPECT_EQ(row.toolTip(), "Drag the written file to where it goes");
  // The caller owns the returned data. Nothing takes it over here, as a drag would, so the
  // unique_ptr frees it.
  std::unique_ptr<QMimeData> data(DragsFile::mimeData("/tmp/Out/Calverin Exports/letter.pdf"));
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls().front().toLocalFile(), "/tmp/Out/Calverin Exports/letter.pdf");
  // The outcome went: no drag, no help text.
  DragsFile::apply(&row, std::nullopt);
  EXPECT_EQ(DragsFile::file(&row), std::nullopt);
  EXPECT_TRUE(row.toolTip().isEmpty());
}

// ---- The window's toolbar, panes and title

TEST(BatchWindowParts, SidebarAndInspectorTogglesTitleAndTheProfileLine) {
  BatchView v;
  EXPECT_EQ(v.window->startScreen()->profileLine(), "Profile: Standard");
  EXPECT_EQ(v.window->startScreen()->dropPageTitle(), "Drop a set of documents, or a folder");
  ASSERT_TRUE(v.add("Contracts", {{"a.pdf", {{"ann@example.org"}}}}));
  // The title joins the set's name, taken from the folder the file lies in, with the same kind of
  // subtitle that is checked above.
  EXPECT_EQ(v.host.windowTitle(), "Contracts — 1 document · 1 to decide");
  BatchToolbar* bar = v.window->toolbar();
  EXPECT_EQ(bar->sidebarButton()->toolTip(), "Hide the sidebar (Meta+Ctrl+S)");
  EXPECT_EQ(bar->inspectorButton()->toolTip(), "Hide the inspector (Meta+Ctrl+I)");
  EXPECT_EQ(bar->profileButton()->text(), "Profile: Standard");
  bar->inspectorButton()->click();
  EXPECT_FALSE(v.window->showsInspector());
  EXPECT_FALSE(v.window->inspector()->isVisibleTo(v.window));
  EXPECT_EQ(bar->inspectorButton()->toolTip(), "Show the inspector (Meta+Ctrl+I)");
  // The menu's texts are brought up to date by refresh(), so it is called after the toolbar click
  // and before the toggle's title is read.
  v.window->batchMenu()->refresh();
  EXPECT_EQ(v.window->batchMenu()->inspectorToggle()->text(), "Show Inspector");
  // A double-click on a value shows it again.
  v.window->table()->selectRow(0);
  // The signal is emitted directly, so no mouse position has to be worked out. It must bring the
  // inspector back, since a value opened while it is hidden would have nowhere to be shown.
  emit v.window->table()->doubleClicked(v.window->values()->index(0, 0));
  EXPECT_TRUE(v.window->showsInspector());
  v.window->batchMenu()->sidebarToggle()->trigger();
  EXPECT_FALSE(v.window->showsSidebar());
  EXPECT_EQ(bar->sidebarButton()->toolTip(), "Show the sidebar (Meta+Ctrl+S)");
  v.window->batchMenu()->sidebarToggle()->trigger();
  EXPECT_TRUE(v.window->showsSidebar());
  EXPECT_EQ(v.window->batchMenu()->item("New Batch")->text(), "New Batch…");
  EXPECT_TRUE(v.window->batchMenu()->item("New Batch")->isEnabled());
}

TEST(BatchWindowParts, AProfileChangeAsksFirstAndTheExportProblemIsDismissed) {
  BatchView v;
  ASSERT_TRUE(addThree(v));
  // A copy of the standard profile with another id and name. Nothing else differs, so the question
  // is asked because another profile was chosen and not because its settings differ.
  kit::RedactionProfile other = kit::RedactionProfile::standard();
  other.id = "court";
  other.name = "Court filings";
  // The choice is only held as pending until the dialog is answered. Cancelling has to empty it
  // and leave the standard profile chosen.
  v.model->selectProfile(other);
  QMessageBox* box = v.window->profileConfirmation();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), "Read the set again under Court filings?");
  EXPECT_EQ(box->informativeText(),
            "A profile decides the resolution pages are read at and what the detectors look for, so every document in "
            "the set is read again. Every decision made so far is discarded.");
  QPushButton* again = nullptr;
  QPushButton* cancel = nullptr;
  for (auto* b : box->findChildren<QPushButton*>()) {
    if (b->text() == "Read Again and Discard") again = b;
    if (b->text() == "Cancel") cancel = b;
  }
  ASSERT_NE(again, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(box->buttonRole(again), QMessageBox::DestructiveRole);
  v.snapshot("profile-confirmation");
  cancel->click();
  QCoreApplication::processEvents();
  EXPECT_EQ(v.model->pendingProfile(), std::nullopt);
  EXPECT_EQ(v.model->chosenProfile().id, kit::RedactionProfile::standard().id);
  EXPECT_EQ(v.window->profileConfirmation(), nullptr);

  v.model->selectProfile(other);
  ASSERT_NE(v.window->profileConfirmation(), nullptr);
  for (auto* b : v.window->profileConfirmation()->findChildren<QPushButton*>()) {
    if (b->text() == "Read Again and Discard") {
      // Leaving the loop right after the click means no button of the closing dialog is touched
      // again.
      b->click();
      break;
    }
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(v.model->chosenProfile().id, "court");
  EXPECT_EQ(v.window->toolbar()->profileButton()->text(), "Profile: Court filings");
  // Confirming starts a new reading of the three files, which takes time, so the test waits for
  // the phase to return to reviewing before it counts them.
  ASSERT_TRUE(v.clock.runUntil([&] { return v.model->phase() == Phase::reviewing(); }));
  EXPECT_EQ(v.model->documents().size(), 3u) << "the same files, read again";

  // A failed export's reason, tinted as a danger, until it is dismissed.
  v.model->setExportProblem(QStringLiteral("The folder could not be written."));
  NoticeBar* problem = v.window->exportProblemBar();
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->textLabel()->text(), "The folder could not be written.");
  EXPECT_EQ(problem->tint(), ink(DesignSystem::danger()));
  ASSERT_EQ(titles(problem->actions()), QStringList{"Dismiss"});
  problem->actions().front()->click();
  EXPECT_EQ(v.model->exportProblem(), std::nullopt);
  EXPECT_EQ(v.window->exportProblemBar(), nullptr);
}

TEST(BatchWindowParts, FilesDraggedOverTheEmptyWindowLightTheDropPageAndADropAddsThem) {
  BatchView v;
  fs::create_directories(v.folder("Dropped"));
  const fs::path file = v.folder("Dropped") / "scan.pdf";
  std::ofstream(file) << "scan";
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
  // The drag is imitated by events sent straight to the window. They hold only a pointer to the
  // mime data, so data has to outlive them.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(v.window, &enter);
  EXPECT_TRUE(v.window->isDropTarget());
  EXPECT_TRUE(v.window->startScreen()->isDropTargeted());
  QDragLeaveEvent leave;
  QApplication::sendEvent(v.window, &leave);
  EXPECT_FALSE(v.window->isDropTarget());
  EXPECT_FALSE(v.window->startScreen()->isDropTargeted());
  // Entering again puts the window back into its drop state, so the check after the drop shows
  // that the drop itself ends it.
  QApplication::sendEvent(v.window, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(v.window, &drop);
  EXPECT_FALSE(v.window->isDropTarget());
  // A drop only starts the adding, so the test waits for the document to appear. The title then
  // begins with "Dropped", the folder of the dropped file, whose seven letters are the part
  // compared.
  ASSERT_TRUE(v.clock.runUntil([&] { return v.model->documents().size() == 1u; }));
  EXPECT_EQ(v.host.windowTitle().left(7), "Dropped");
}

}  // namespace
}  // namespace calverin::app
