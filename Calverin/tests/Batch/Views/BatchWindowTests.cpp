// The Batch window over a real batch model whose reading is faked: the empty state and the
// working layout, title and subtitle, the map's rows under the search field, the Batch menu's
// titles and enabled states, and a name for every control that takes the focus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QScrollBar>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>

#include <calverin/platform/Crypto.h>

#include "Batch/Views/BatchMenu.h"
#include "Batch/Views/BatchReasonCodeMenu.h"
#include "Batch/Views/BatchToolbar.h"
#include "Batch/Views/BatchWindow.h"
#include "Batch/Views/EntityMap.h"
#include "Profiles/Model/ReasonCodeStore.h"
#include "Review/Views/Finish/FinishSheet.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
using Phase = BatchModel::Phase;

// Holds one window with all it depends on. Members are destroyed in reverse order, so the host and
// its window go first, then the model, the undo manager, the clock and the folder. The lambdas in
// the constructor capture this, so an instance has to stay where it was built.
struct Shown {
  QTemporaryDir dir;
  ManualScheduler clock;
  UndoManager undo{nullptr, &clock};
  // What the faked reader finds, keyed by bare file name without the folder: two files of one name
  // in different folders would share a list. A name that is not in the map reads as a document
  // with no detections.
  std::map<std::string, std::vector<std::string>> values;
  std::unique_ptr<BatchModel> model;
  QMainWindow host;
  BatchWindow* window = nullptr;
  std::optional<FinishContext> sheetShown;

  // With `fakeSheet` false the window shows the shared finish sheet.
  explicit Shown(bool fakeSheet = true, const ReasonCodeStore* reasonCodes = nullptr) {
    BatchModel::Environment env;
    env.scheduler = &clock;
    // Stands in for reading a PDF: one page per document and one detection per listed value, all
    // of the email category whatever the text is. This lets a test put any string, markup
    // included, into the map.
    env.reader = [this](const kit::BatchDocument& d, std::stop_token) {
      kit::BatchSession::ReadResult r;
      kit::UnitAnalysis a;
      a.index = 0;
      // 1224 by 1584 pixels at 144 dots per inch is 8.5 by 11 inches, so size and resolution have
      // to change together.
      a.pixelSize = {1224, 1584};
      a.renderedAtDPI = 144;
      double y = 0.1;
      for (const auto& v : values[d.name]) {
        a.detections.emplace_back(platform::Uuid::random(), detect::PIICategory::emailAddress,
                                  detect::Rect{0.1, y, 0.3, 0.02}, 0.9f, v, "Test.Detector", std::nullopt);
        // The boxes start at 0.1, 0.15, 0.2 and so on; each is 0.02 high, so neighbours do not
        // overlap.
        y += 0.05;
      }
      r.analyses.push_back(std::move(a));
      r.pageCount = 1;
      // The hash is taken from the bytes on disk. add() writes each file's own name as its
      // content, so differently named files get different hashes.
      std::ifstream in(d.url, std::ios::binary);
      std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
      r.sha256 = platform::hexEncode(platform::crypto::sha256(bytes));
      return r;
    };
    model = std::make_unique<BatchModel>(env);
    BatchWindowHooks hooks;
    hooks.settings = std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    if (fakeSheet) {
      // Keeps the context for the test to inspect and answers at once with no plan, which the
      // window takes as a cancelled sheet.
      hooks.presentExportSheet = [this](const FinishContext& c, std::function<void(std::optional<FinishPlan>)> answer) {
        sheetShown = c;
        answer(std::nullopt);
      };
    }
    hooks.chooseExportFolder = [this](const FinishContext&) -> std::optional<fs::path> {
      const fs::path out = fs::path(dir.path().toStdString()) / "Out";
      fs::create_directories(out);
      return out;
    };
    hooks.reasonCodes = reasonCodes;
    window = new BatchWindow(*model, std::move(hooks), &host, &undo);
    host.setCentralWidget(window);
    host.resize(1200, 800);
    host.show();
  }

  // Creates the files, records what the reader is to find in each, then adds them and runs the
  // manual clock until the model calls back. The finds have to be recorded before the model is
  // given the paths, because the reader looks them up by name.
  void add(const std::string& folder, const std::vector<std::pair<std::string, std::vector<std::string>>>& files) {
    const fs::path base = fs::path(dir.path().toStdString()) / folder;
    fs::create_directories(base);
    std::vector<fs::path> paths;
    for (const auto& [name, found] : files) {
      // The temporary stream closes at the end of this statement, so the content is on disk before
      // the model gets the path.
      std::ofstream(base / name) << name;
      values[name] = found;
      paths.push_back(base / name);
    }
    bool done = false;
    model->add(paths, [&] { done = true; });
    ASSERT_TRUE(clock.runUntil([&] { return done; }));
  }
  // Saved for a person to look at when CALVERIN_SCREENSHOTS names a folder.
  void snapshot(const QString& name) {
    const QString folder = qEnvironmentVariable("CALVERIN_SCREENSHOTS");
    if (folder.isEmpty()) return;
    QCoreApplication::processEvents();
    host.grab().save(folder + QStringLiteral("/batch-") + name + QStringLiteral(".png"));
  }
  // Looks an item up by the start of its title because titles change with the selection: "Redact"
  // also finds "Redact 2 Values".
  QAction* item(const QString& startsWith) const { return window->batchMenu()->item(startsWith); }
};

TEST(BatchWindow, EmptySetShowsTheStartStateAndNoToolbar) {
  Shown s;
  EXPECT_FALSE(s.window->showsWorkingLayout());
  EXPECT_EQ(s.host.windowTitle(), "Batch");
  s.snapshot("empty");
  EXPECT_FALSE(s.window->searchField()->isVisibleTo(&s.host));
  s.window->batchMenu()->refresh();
  EXPECT_TRUE(s.item("Add Documents")->isEnabled());
  EXPECT_FALSE(s.item("Export All")->isEnabled());
  EXPECT_FALSE(s.item("Stop")->isEnabled());
}

TEST(BatchWindow, TitleRowsFilterAndMenuFollowTheModel) {
  Shown s;
  // Four occurrences of three values, as one address is in both files. The title counts
  // occurrences, hence 4 to decide, while the map has one row per value, hence 3 rows.
  s.add("Contracts",
        {{"a.pdf", {"ann@example.org", "bob@example.org"}}, {"b.pdf", {"ann@example.org", "cat@example.org"}}});
  EXPECT_TRUE(s.window->showsWorkingLayout());
  EXPECT_EQ(s.host.windowTitle(), "Contracts — 2 documents · 4 to decide");
  ASSERT_EQ(s.window->values()->rowCount(), 3);
  // Most occurrences first.
  EXPECT_EQ(s.window->values()->data(s.window->values()->index(0, BatchValuesTable::value), Qt::DisplayRole).toString(),
            "ann@example.org");

  s.snapshot("reviewing");
  s.window->searchField()->setText("bo");
  EXPECT_EQ(s.window->values()->rowCount(), 1);
  s.snapshot("filtered");
  s.window->searchField()->clear();
  EXPECT_EQ(s.window->values()->rowCount(), 3);

  s.window->batchMenu()->refresh();
  // With no row selected there is nothing to decide, so the item is off until a row is chosen.
  EXPECT_FALSE(s.item("Redact")->isEnabled());
  s.window->table()->selectRow(0);
  s.window->batchMenu()->refresh();
  EXPECT_EQ(s.model->selectedValues().size(), 1u);
  EXPECT_EQ(s.item("Redact")->text(), "Redact");
  EXPECT_TRUE(s.item("Redact")->isEnabled());
  // Select without Clear adds the second row to the first; selectRow would replace the selection
  // and leave one value.
  s.window->table()->selectionModel()->select(s.window->values()->index(1, 0),
                                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
  s.window->batchMenu()->refresh();
  EXPECT_EQ(s.item("Redact")->text(), "Redact 2 Values");
  EXPECT_EQ(s.item("Leave")->text(), "Leave 2 Values Visible");

  // Deciding through the menu reaches the model; the subtitle follows.
  s.item("Redact")->trigger();
  // The trigger queues its work, so the clock runs until the queue is empty. The first row stands
  // for two occurrences and the second for one: 4 less 3 leaves 1 to decide.
  ASSERT_TRUE(s.clock.runUntil([&] { return s.model->queued() == 0 && s.model->undecidedCount() == 1; }));
  EXPECT_EQ(s.host.windowTitle(), "Contracts — 2 documents · 1 to decide");

  // While exporting, decisions and Export All are off and Stop names the export.
  s.model->setPhase(Phase::exporting(0, 2));
  s.window->batchMenu()->refresh();
  EXPECT_FALSE(s.item("Redact")->isEnabled());
  EXPECT_FALSE(s.item("Export All")->isEnabled());
  EXPECT_EQ(s.item("Stop")->text(), "Stop Export");
  EXPECT_TRUE(s.item("Stop")->isEnabled());
  s.model->setPhase(Phase::reviewing());
  s.window->batchMenu()->refresh();
  ASSERT_TRUE(s.item("Export All")->isEnabled());
  s.item("Export All")->trigger();
  ASSERT_TRUE(s.sheetShown);
  EXPECT_EQ(s.sheetShown->title, "2 documents");
  // The faked sheet has already answered with no plan, so the window must not be left waiting for
  // one.
  EXPECT_FALSE(s.model->isFinishing());
}

TEST(BatchWindow, AtTheDefaultSizeEveryColumnOfTheMapIsInView) {
  Shown s;
  s.add("Contracts",
        {{"a.pdf", {"anna.schmidt@example.org", "bob@example.org"}}, {"b.pdf", {"anna.schmidt@example.org"}}});
  QCoreApplication::processEvents();
  s.snapshot("columns");
  const QTableView* table = s.window->table();
  const QHeaderView* header = table->horizontalHeader();
  // Two conditions are checked together: each column is at least as wide as its header text, and
  // all of them fit the viewport without a horizontal scroll bar. Either could be met alone by
  // giving up the other.
  int total = 0;
  for (int c = 0; c < BatchValuesTable::columnTotal; ++c) {
    total += table->columnWidth(c);
    const QString title = s.window->values()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_GE(table->columnWidth(c), header->fontMetrics().horizontalAdvance(title)) << title.toStdString();
  }
  EXPECT_LE(total, table->viewport()->width()) << "the Code column is scrolled out of sight";
  EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
  EXPECT_GE(table->columnWidth(BatchValuesTable::value), 104);
}

TEST(EntityMapColumns, TheNameComesBeforeItsSpellingCount) {
  using L = EntityMap::ValueCellLayout;
  // The count is shown only if name and count fit whole: 90 + 70 = 160 fits a room of 160, but not
  // one of 120. When it does not fit, or its width is 0, the name gets the full room, even if the
  // name itself is still too long, as with 300 in 120.
  const struct {
    const char* name;
    int room, nameWidth, countWidth;
    L expected;
  } cases[] = {
      {"both fit", 200, 90, 70, {90, true}},
      {"exactly fit", 160, 90, 70, {90, true}},
      {"the count gives way to the whole name", 120, 90, 70, {120, false}},
      {"a long name is shortened in all the room", 120, 300, 70, {120, false}},
      {"one spelling: no count", 120, 90, 0, {120, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EntityMap::valueCellLayout(c.room, c.nameWidth, c.countWidth), c.expected) << c.name;
}

TEST(EntityMapColumns, TheValueColumnTakesTheRoomAndTheShortenedColumnsGiveWayFirst) {
  using W = EntityMap::ColumnWidths;
  // The three sets add up to 540, 598 and 786, and those sums are where the behaviour changes.
  // Columns run Value, Category, the two number columns, Decision, Code. A changed entry moves its
  // sum, and the cases below have to move with it.
  const W floor{104, 86, 98, 108, 84, 60};
  const W minimum{152, 90, 98, 108, 90, 60};
  const W ideal{260, 130, 98, 108, 110, 80};
  const auto sum = [](const W& w) { return w[0] + w[1] + w[2] + w[3] + w[4] + w[5]; };
  // At 1000 the 214 beyond 786 all go to Value: 260 + 214 = 474. At 700 the other columns are at
  // their minimums, 446 together, which leaves Value 254. At 548 there are 8 above the floors: 6
  // go to Value and 2 to Decision. At 480 the number columns fall to 60 each and free 38 + 48 =
  // 86; 60 of that covers the shortfall and 26 goes to Value, 104 + 26 = 130. At 420 Value itself
  // drops below its floor, to 70.
  const struct {
    const char* name;
    int available;
    W expected;
  } cases[] = {
      {"wide: the Value column takes the rest", 1000, {474, 130, 98, 108, 110, 80}},
      {"ideal exactly", 786, {260, 130, 98, 108, 110, 80}},
      {"the others give way to their minimums first", 700, {254, 90, 98, 108, 90, 60}},
      {"every column at its minimum", 598, {152, 90, 98, 108, 90, 60}},
      {"narrower: Value, Category and Decision share the rest", 548, {110, 86, 98, 108, 86, 60}},
      {"every column at its floor", 540, {104, 86, 98, 108, 84, 60}},
      // Below the floors the columns of numbers give way, down to the header's smallest section,
      // and the Value column takes what they give beyond that: the table does not scroll sideways.
      {"below the floors the number columns give way to the Value column", 480, {130, 86, 60, 60, 84, 60}},
      {"far below: the number columns at their narrowest", 420, {70, 86, 60, 60, 84, 60}},
  };
  for (const auto& c : cases) {
    const W got = EntityMap::columnWidths(floor, minimum, ideal, c.available);
    EXPECT_EQ(got, c.expected) << c.name;
    // The widths must add up to exactly the room available: more would make the table scroll
    // sideways, less would leave a gap.
    EXPECT_EQ(sum(got), c.available) << c.name;
  }
}

TEST(BatchWindow, EveryFocusableControlIsNamed) {
  Shown s;
  s.add("Set", {{"a.pdf", {"ann@example.org"}}});
  // The selected row and the posted notice bring up the inspector and the notice, so their
  // controls are walked too.
  s.window->table()->selectRow(0);
  s.model->post("A notice", false);
  s.snapshot("inspector");
  for (auto* w : s.host.findChildren<QWidget*>()) {
    // isVisibleTo asks whether the widget would show along with the host, so the answer does not
    // depend on the host itself being on screen.
    if (w->focusPolicy() == Qt::NoFocus || !w->isVisibleTo(&s.host)) continue;
    if (qobject_cast<QAbstractScrollArea*>(w->parentWidget()) != nullptr) continue;  // viewports
    // An accessible name comes first; a button or a label without one may be named by its own
    // text. Other widgets have to set one.
    QString name = w->accessibleName();
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && name.isEmpty()) name = b->text();
    if (auto* l = qobject_cast<QLabel*>(w); l && name.isEmpty()) name = l->text();  // read as its own name
    EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className() << " " << w->objectName().toStdString();
  }
}

// A value, a file name or an error text from a document is shown as written: markup in it is
// never drawn, so the reviewer sees exactly what is in the file.
TEST(BatchWindow, ValuesNoticesAndNamesWithMarkupShowTheirLiteralText) {
  Shown s;
  const QString bold = QStringLiteral("<b>x</b>");
  const QString link = QStringLiteral("<a href=\"https://example.org\">pay here</a>");
  // The folder, the file name and both values carry markup, so each way a document's text can
  // enter the window is covered by one set.
  s.add("<i>Set", {{"a<br>b.pdf", {bold.toStdString(), link.toStdString()}}});
  s.model->post(link, true);
  s.model->post(QStringLiteral("<h1>") + bold + QStringLiteral("</h1>"), false);

  // Each value in turn in the inspector, whose title is the value itself, every character of it.
  QStringList shown;
  QStringList rows;
  ASSERT_EQ(s.window->values()->rowCount(), 2);
  for (int row = 0; row < s.window->values()->rowCount(); ++row) {
    rows << s.window->values()
                ->data(s.window->values()->index(row, BatchValuesTable::value), Qt::DisplayRole)
                .toString();
    s.window->table()->selectRow(row);
    ASSERT_EQ(s.model->selectedValues().size(), 1u);
    // Labels are gathered after each selection because the inspector shows one value at a time;
    // one pass at the end would see just the last.
    for (auto* label : s.host.findChildren<QLabel*>()) {
      if (label->isVisibleTo(&s.host)) shown << label->text();
    }
  }
  EXPECT_TRUE(rows.contains(bold) && rows.contains(link)) << rows.join(QStringLiteral(" | ")).toStdString();
  // The Value column's tooltip, which a narrow column needs, shows the name as written too.
  for (int row = 0; row < s.window->values()->rowCount(); ++row) {
    QTextDocument tip;
    // Qt draws a tooltip that looks like markup as rich text. Parsing it as HTML and reading back
    // the plain text gives the value again only if the markup was escaped; a raw bold tag would
    // come back as a bare x.
    tip.setHtml(
        s.window->values()->data(s.window->values()->index(row, BatchValuesTable::value), Qt::ToolTipRole).toString());
    EXPECT_TRUE(tip.toPlainText() == bold || tip.toPlainText() == link) << tip.toPlainText().toStdString();
  }
  EXPECT_TRUE(shown.contains(bold)) << shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(shown.contains(link)) << shown.join(QStringLiteral(" | ")).toStdString();
  s.snapshot("markup");
  int notices = 0;
  for (auto* label : s.host.findChildren<QLabel*>()) {
    // Every label of the window draws its text as plain text, whatever it holds now or later.
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    if (label->text() == link || label->text() == QStringLiteral("<h1><b>x</b></h1>")) ++notices;
  }
  EXPECT_GE(notices, 2);  // both notices, each with its literal text
}

// Keys alone: Tab leaves the map of values at once (the arrows move in it) and goes on to the
// toolbar's profile picker.
TEST(BatchWindow, TabLeavesTheMapAndReachesTheProfilePicker) {
  Shown s;
  s.add("Set", {{"a.pdf", {"ann@example.org", "bob@example.org", "cat@example.org"}}});
  s.host.activateWindow();
  s.window->table()->setFocus(Qt::TabFocusReason);
  s.window->table()->selectRow(0);
  QCoreApplication::processEvents();
  // The window's own focus: the same whether or not the test's window manager made it active.
  ASSERT_EQ(s.host.focusWidget(), s.window->table());
  // The key goes straight to the host's focus widget instead of through the window system, so it
  // works when the host is not the active window. Events are processed afterwards so that the
  // focus has settled before it is read.
  const auto tab = [&s] {
    QWidget* target = s.host.focusWidget();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QCoreApplication::processEvents();
  };
  tab();
  EXPECT_NE(s.host.focusWidget(), s.window->table());
  bool reached = false;
  // The limit ends the search if the focus goes round without meeting the picker. The focus is
  // looked at before each further Tab, so a picker reached by the first one counts.
  for (int n = 0; n < 40 && !reached; ++n) {
    auto* button = qobject_cast<QToolButton*>(s.host.focusWidget());
    reached = button && button->text().startsWith(QStringLiteral("Profile: "));
    if (!reached) tab();
  }
  EXPECT_TRUE(reached);
}

TEST(BatchWindow, ExportAllShowsTheSharedFinishSheetWhosePlanReachesTheModel) {
  // False leaves the sheet hook unset, so the window opens the real finish sheet; the folder hook
  // is still the one above.
  Shown s(false);
  s.add("Contracts", {{"a.pdf", {"ann@example.org"}}, {"b.pdf", {"bob@example.org"}}});
  s.window->batchMenu()->refresh();
  ASSERT_TRUE(s.item("Export All")->isEnabled());
  s.item("Export All")->trigger();
  auto* sheet = qobject_cast<FinishSheet*>(s.window->finishSheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->model().context().title, "2 documents");
  EXPECT_TRUE(sheet->model().context().batch);
  // One value in each of the two files, neither decided yet.
  EXPECT_EQ(sheet->model().context().consequences.undecided, 2);
  s.snapshot("finish-sheet");
  // Cancelled: nothing is exported and the window can ask again.
  sheet->reject();
  QCoreApplication::processEvents();
  EXPECT_FALSE(s.model->isFinishing());
  EXPECT_FALSE(s.model->plan().has_value());

  s.item("Export All")->trigger();
  // Fetched again because the earlier pointer belonged to the sheet that was cancelled.
  sheet = qobject_cast<FinishSheet*>(s.window->finishSheet());
  ASSERT_NE(sheet, nullptr);
  // What the sheet counts follows the batch while it is open.
  bool decided = false;
  s.model->decideAllRemaining(true, [&] { decided = true; });
  ASSERT_TRUE(s.clock.runUntil([&] { return decided; }));
  // The same open sheet now shows 0 where a new one would have started at 2, which proves that it
  // is updated in place.
  EXPECT_EQ(sheet->model().context().consequences.undecided, 0);
  // Goes through the chooseExportFolder hook, which creates and returns the Out folder expected in
  // the plan below. The folder has to be set before exportNow.
  sheet->chooseFolder();
  sheet->exportNow();
  QCoreApplication::processEvents();
  // isFinishing is false after a cancel and after an export alike; it is the plan that tells the
  // two apart, absent then and present now.
  EXPECT_FALSE(s.model->isFinishing());
  ASSERT_TRUE(s.model->plan().has_value());
  EXPECT_EQ(s.model->plan()->folder, std::optional<fs::path>(fs::path(s.dir.path().toStdString()) / "Out"));
  // The export has been started but is not needed here. Stopping it and running the clock until
  // the model is idle keeps work from being pending when the window and model are destroyed.
  s.model->stop();
  s.clock.runUntil([&] { return !s.model->phase().isBusy(); });
}

// Each code gets an English text made from itself, so "A1" shows in the menu as "A1 — Ground A1"
// and the titles checked below follow from the codes alone.
kit::ReasonCodeSet codeSet(std::string id, std::string name, std::vector<std::string> codes) {
  kit::ReasonCodeSet set;
  set.id = std::move(id);
  set.name = std::move(name);
  set.version = "1";
  set.jurisdiction = "NL";
  for (auto& c : codes) set.codes.push_back(kit::ReasonCode{c, {{"en", "Ground " + c}}, std::nullopt});
  return set;
}

TEST(BatchWindow, TheReasonCodeMenuSetsTheDefaultAndHoldsToTheSetInUse) {
  QTemporaryDir storeDir;
  // The window is given a bare pointer to the store, so the store is declared before Shown and
  // outlives it.
  ReasonCodeStore store(fs::path(storeDir.path().toStdString()), {}, [] {
    return std::vector<kit::ReasonCodeSet>{codeSet("woo", "Woo", {"5.1.2e", "5.1.2f"}), codeSet("avg", "AVG", {"A1"})};
  });
  Shown s(true, &store);
  s.add("Set", {{"a.pdf", {"ann@example.org"}}});
  QToolButton* button = s.window->toolbar()->reasonCodeMenu();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "Reason Code: None");
  EXPECT_EQ(button->toolTip(), "No reason code is drawn in the boxes.");

  auto entries = s.window->toolbar()->reasonCodeMenu()->entries();
  // Captures entries by reference, so it searches whichever list was assigned last. The pointer it
  // returns leads into that list and must not be kept across a new assignment.
  const auto titled = [&](const QString& title) -> MenuEntry* {
    for (auto& e : entries)
      if (e.title == title) return &e;
    return nullptr;
  };
  ASSERT_NE(titled("None"), nullptr);
  ASSERT_NE(titled("5.1.2e — Ground 5.1.2e"), nullptr);
  ASSERT_NE(titled("A1 — Ground A1"), nullptr);
  EXPECT_TRUE(titled("A1 — Ground A1")->enabled) << "no value has its own code: every set is open";
  titled("5.1.2e — Ground 5.1.2e")->run();
  EXPECT_EQ(s.model->reasonCode(), std::optional<std::string>("5.1.2e"));
  EXPECT_EQ(button->text(), "Reason Code: 5.1.2e");
  EXPECT_EQ(button->toolTip(), "Drawn in every box whose value has no code of its own, from Woo.");

  // A value with its own code holds the default to the batch's set.
  const std::string value = s.model->entities().front().id;
  // Gives 5.1.2f to this one value, unlike run() above, which set the default for the whole batch.
  // From here on the batch is tied to the set passed with it.
  s.model->setReasonCode(std::string("5.1.2f"), std::set<std::string>{value},
                         codeSet("woo", "Woo", {"5.1.2e", "5.1.2f"}));
  // The entries are a snapshot, so they are fetched again after the model has changed.
  entries = s.window->toolbar()->reasonCodeMenu()->entries();
  ASSERT_NE(titled("A1 — Ground A1"), nullptr);
  EXPECT_FALSE(titled("A1 — Ground A1")->enabled);
  EXPECT_NE(titled("AVG: Woo is in use"), nullptr);
  // "None" clears the default only; the set stays while the value keeps its code.
  titled("None")->run();
  EXPECT_EQ(button->text(), "Reason Code: None");
  EXPECT_EQ(button->toolTip(), "Drawn in every box whose value has no code of its own, from Woo.");
  // Disabled while the batch writes.
  s.model->setPhase(Phase::exporting(0, 1));
  // No refresh is called here: the button has to follow the phase by itself, in both directions.
  EXPECT_FALSE(button->isEnabled());
  s.model->setPhase(Phase::reviewing());
  EXPECT_TRUE(button->isEnabled());
}

TEST(BatchWindow, TheEvidenceMenuWaitsForAnExport) {
  Shown s;
  ASSERT_NE(s.window->toolbar()->evidenceMenu(), nullptr);
  // Refreshed on a new set that has exported nothing, so whatever can be chosen in the menu must
  // be off. Separators are passed over because they offer no action.
  s.window->toolbar()->evidenceMenu()->refresh();
  for (auto* a : s.window->toolbar()->evidenceMenu()->actions()) {
    if (!a->isSeparator()) {
      EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    }
  }
}

}  // namespace
}  // namespace calverin::app
