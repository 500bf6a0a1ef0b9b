/*
 * Drives the Office window's panes as a user would and checks what they show against the model
 * behind them. Most tests share a fixture with one model, one window state and one undo registry
 * in a temporary folder; a click or key changes the model, and the pane is then redrawn with
 * refresh() or rebuild() before it is looked at again. Widgets are found by object name, so those
 * names are part of what is tested. Adding files, opening projects and reading text finish later,
 * so tests wait with spinUntil before they rely on the result. Services, dialog runners and user
 * settings that outlive a test are put back at its end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "../../Common/Model/SpinUntil.h"
#include "CalverinTestCorpora.h"
#include "Common/Model/AppSettings.h"
#include "Common/Views/Design/AppearanceSetting.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/SplitPanes.h"
#include "Common/Views/Viewer/ReadingText.h"
#include "Office/Model/OfficeWindowState.h"
#include "Office/Views/Decisions.h"
#include "Office/Views/DocumentPane.h"
#include "Office/Views/Findings.h"
#include "Office/Views/OutcomeView.h"
#include "Office/Views/ProjectPanel.h"
#include "Common/Views/Window/WindowFocus.h"
#include "Office/Views/PseudonymOutcomes.h"
#include "Office/Views/RestoreView.h"
#include "Office/Views/ReziWorkbench.h"
#include "Office/Views/ValuesViews.h"

namespace calverin::app {
namespace {

namespace fs = std::filesystem;
const fs::path corpus = fs::path(CALVERIN_CORPORA_DIR) / "office-mat2";

using calverin::app::testing::spinUntil;

// The search goes through the whole widget tree and does not ask whether a label is visible.
// shows() therefore proves that a text was built, not that it can be seen on screen.
QStringList labels(QWidget* root) {
  QStringList texts;
  for (auto* label : root->findChildren<QLabel*>()) {
    if (!label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

bool shows(QWidget* root, const QString& text) { return labels(root).join(QLatin1Char('\n')).contains(text); }

// Member order matters: state holds a reference to model, so it is built after it and destroyed
// before it, and dir comes first so that the folder outlasts both.
struct PanesFixture : ::testing::Test {
  QTemporaryDir dir;
  ReziModel model;
  OfficeWindowState state{model, duzadezi::CleanProfiles{fs::path(dir.path().toStdString()) / "OfficeProfiles"}};
  platform::UndoRegistry undo;

  fs::path folder() const { return fs::path(dir.path().toStdString()); }
  // Overwriting lets a test copy the same corpus file twice, with the second copy starting clean.
  fs::path copy(const char* name) {
    const fs::path target = folder() / name;
    fs::copy_file(corpus / name, target, fs::copy_options::overwrite_existing);
    return target;
  }
  // Relies on a new file being appended to the model's items, and returns the id the model gave
  // it.
  ReziModel::Id add(const char* name) {
    bool done = false;
    model.addFiles({copy(name)}, [&] { done = true; });
    EXPECT_TRUE(spinUntil([&] { return done; }));
    return model.items().back().id;
  }
  void openProject(const std::string& name) {
    // The store has to be in place before a project is opened. It is an in-memory one with its
    // folder below the temporary folder, so projects of one test do not reach the next.
    model.setStore(duzadezi::MappingStore::inMemory(folder() / "Projects"));
    bool opened = false;
    model.openProject(name, [&] { opened = true; });
    ASSERT_TRUE(spinUntil([&] { return opened; }));
  }
  // Work the panes started on the shared pool (the formula impact) ends before the test does.
  void TearDown() override {
    // Runs while the model still exists; the members are destroyed after TearDown. The result of
    // the wait is ignored, so slow work does not fail a test that has passed.
    spinUntil([&] { return model.previewing().empty(); }, 60);
  }
  void SetUp() override {
    // Undo steps and settings go to objects of the test, so that counts start from zero and the
    // settings of the person running the tests play no part.
    model.setUndoManager(&undo);
    model.setSettings(std::make_shared<platform::InMemorySettings>());
  }
};

TEST(FindingsView, EditingTimesAloneSayNothingHiddenAndEvidenceIsRevealedOnRequest) {
  duzadezi::Inventory onlyTimes;
  // A finding of risk info that is merely about editing times must not turn into an alarm: the
  // pane has to say that nothing hidden was found and leave out the information heading.
  onlyTimes.findings = {{"PKG-1", "Editing times", duzadezi::Risk::info, 1, {}}};
  Findings empty(onlyTimes);
  EXPECT_TRUE(shows(&empty, QStringLiteral("Found")));
  EXPECT_TRUE(shows(&empty, QStringLiteral("Nothing hidden found. Export still writes a fresh copy and verifies it.")));
  EXPECT_FALSE(shows(&empty, QStringLiteral("For information")));

  duzadezi::Inventory inventory;
  // W-5 gets eight pieces of evidence under the keys W-5/0 to W-5/7, and W-9 gets none, so just
  // the first finding may have a button.
  inventory.findings = {{"W-5", "Comments", duzadezi::Risk::high, 8, {}}, {"W-9", "Bare", duzadezi::Risk::low, 1, {}}};
  for (int i = 0; i < 8; ++i) inventory.evidence["W-5/" + std::to_string(i)] = {"said " + std::to_string(i)};
  Findings view(inventory);
  EXPECT_EQ(view.findChildren<QPushButton*>().size(), 1);  // only the finding with evidence
  auto* show = view.findChild<QPushButton*>(QStringLiteral("reveal:W-5"));
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->accessibleName(), QStringLiteral("Show what was found: Comments"));
  show->click();
  // Six of the eight pieces are listed and the rest are counted: 8 - 6 = 2, hence "and 2 more".
  EXPECT_EQ(view.findChildren<QLabel*>(QStringLiteral("evidence")).size(), 6);
  ASSERT_NE(view.findChild<QLabel*>(QStringLiteral("evidenceMore")), nullptr);
  EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("evidenceMore"))->text(), QStringLiteral("and 2 more"));
  // The button is looked up again because the first click may have rebuilt the rows, which would
  // leave the pointer in show dangling.
  view.findChild<QPushButton*>(QStringLiteral("reveal:W-5"))->click();
  EXPECT_TRUE(view.findChildren<QLabel*>(QStringLiteral("evidence")).isEmpty());
}

TEST_F(PanesFixture, DecisionsAnswerQuestionsAsUndoStepsAndGateTheRun) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto id = add("revision.docx");
  const auto* item = model.item(id);
  ASSERT_TRUE(item && item->inventory);
  Decisions view(model, state, id, Decisions::Action::clean);
  view.show();
  auto* run = view.findChild<QPushButton*>(QStringLiteral("run"));
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->text(), QStringLiteral("Clean and Verify…"));
  // The count is taken before any answer. Should the corpus file stop asking a question, the
  // ASSERT says so here instead of letting the gating checks below pass or fail for another
  // reason.
  const auto open = item->openQuestions().size();
  ASSERT_GE(open, 1u) << "revision.docx asks about its tracked changes";
  EXPECT_FALSE(run->isEnabled());
  ASSERT_NE(view.findChild<QLabel*>(QStringLiteral("openQuestions")), nullptr);
  // No segment is down while the question is open.
  auto* tracked = view.findChild<ChoiceRow*>(QStringLiteral("trackedChanges"));
  ASSERT_NE(tracked, nullptr);
  // -1 stands for no selection, so the pane does not suggest that a default has been chosen for
  // the user.
  EXPECT_EQ(tracked->selection(), -1);
  tracked->segment(0)->click();
  // The click changes the model; the refresh brings the pane in line with it, as the window would.
  view.refresh();  // the window redraws its panes on every model change
  EXPECT_EQ(model.item(id)->choices.trackedChanges, duzadezi::CleanChoices::TrackedChanges::acceptAll);
  EXPECT_EQ(undo.undoActionName(), "Tracked Changes Choice");
  // The same answer again records nothing.
  const auto steps = undo.undoCount();
  // The row is searched for again, since the refresh may have replaced it. An equal answer must
  // not add a step, or the user would have to undo something that changed nothing.
  view.findChild<ChoiceRow*>(QStringLiteral("trackedChanges"))->segment(0)->click();
  EXPECT_EQ(undo.undoCount(), steps);
  // The document may ask more than one question. The button may come alive, and the reminder go
  // away, only once the last one is answered.
  if (model.item(id)->openQuestions().empty()) {
    EXPECT_TRUE(view.findChild<QPushButton*>(QStringLiteral("run"))->isEnabled());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("openQuestions")), nullptr);
  }
  // Starting point: "keep comments" selects itself and says so.
  view.findChild<ChoiceRow*>(QStringLiteral("startFrom"))->segment(1)->click();
  view.refresh();
  EXPECT_TRUE(model.item(id)->choices.keepComments);
  EXPECT_EQ(view.findChild<ChoiceRow*>(QStringLiteral("startFrom"))->selection(), 1);
  // Taking a starting point must not wipe an answer the user has already given: acceptAll from the
  // first click is still there.
  EXPECT_EQ(model.item(id)->choices.trackedChanges, duzadezi::CleanChoices::TrackedChanges::acceptAll);
  // Closing the group completes the step before it is undone. One undo then takes back the
  // starting point, which shows in keepComments being false again.
  undo.closeEventGroup();
  undo.undo();
  EXPECT_FALSE(model.item(id)->choices.keepComments);
}

TEST_F(PanesFixture, ProfilesAreSavedAppliedRefusedForWatchFoldersAndDeleted) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto id = add("dirty.docx");
  state.refreshProfiles();
  Decisions view(model, state, id, Decisions::Action::clean);
  // The callback stands in for running the dialog: it fills in the field and returns the dialog's
  // result. The spaces around the name check that it is trimmed, since the profile is expected as
  // plain "Court".
  view.nameProfile([](QDialog& dialog) {
    dialog.findChild<QLineEdit*>(QStringLiteral("profileName"))->setText(QStringLiteral("  Court  "));
    return int(QDialog::Accepted);
  });
  EXPECT_EQ(state.profiles(), (std::vector<std::string>{"Court"}));
  view.refresh();
  auto* menu = view.findChild<QToolButton*>(QStringLiteral("savedProfiles"))->menu();
  QStringList titles;
  // Separators have no text of their own, so they are written as a dash to make their place in the
  // menu part of the comparison.
  for (auto* action : menu->actions()) titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
  EXPECT_EQ(titles, (QStringList{"Court", "—", "Save These Choices as a Profile…", "Delete"}));
  // A file that does not decide every question cannot make a watch-folder profile.
  if (!model.item(id)->choices.recordsEveryChoice()) {
    // The last argument asks for a profile that can be used unattended. The refusal has to give
    // its reason and leave the list as it was, with one profile.
    state.saveProfile("Unattended", id, true);
    ASSERT_TRUE(state.profileProblem().has_value());
    EXPECT_NE(state.profileProblem()->find("watch folders"), std::string::npos);
    EXPECT_EQ(state.profiles().size(), 1u);
  }
  state.deleteProfile("Court");
  EXPECT_TRUE(state.profiles().empty());
  // A refusal reported earlier must not linger after an action that succeeded.
  EXPECT_FALSE(state.profileProblem());
}

TEST_F(PanesFixture, OutcomeAndSignedReportPairPassQpdf) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto id = add("dirty.docx");
  const fs::path out = folder() / "out";
  fs::create_directories(out);
  bool done = false;
  // The outcome is stored on the item when the callback runs, so the view is built after the wait.
  model.cleanAndVerify(id, false, out, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  ASSERT_TRUE(model.item(id)->outcome.has_value());
  OutcomeView view(model, id);
  EXPECT_NE(view.findChild<QPushButton*>(QStringLiteral("showInFolder")), nullptr);
  EXPECT_EQ(view.findChild<QPushButton*>(QStringLiteral("keepAnyway")), nullptr);
  EXPECT_FALSE(view.findChildren<CheckRow*>().isEmpty());

  int asked = 0;
  bool replace = false;
  const fs::path chosen = folder() / "reports" / "dirty report.pdf";
  fs::create_directories(chosen.parent_path());
  ReportSummary::Services services;
  // Replaces the file dialog. It answers with the PDF's path; the JSON report is expected beside
  // it with the same base name, so "dirty report.pdf" leads to "dirty report.json".
  services.chooseLocation = [&](const QString& name, const QString&, const std::optional<fs::path>&) {
    EXPECT_TRUE(name.endsWith(QStringLiteral(" report")));
    return std::optional<fs::path>(chosen);
  };
  // Both variables are captured by reference. The counter therefore runs on across the calls, and
  // changing replace later changes the answer without a new callback.
  services.confirmReplace = [&](const ReportPair&) {
    ++asked;
    return replace;
  };
  // Signs with a fixed 32-byte key made on the spot, so the test does not depend on a keyring
  // being there.
  services.sign = [](const duzadezi::Report& report) {
    std::vector<std::uint8_t> key(32, 7);
    return report.signedWith(duzadezi::Report::PrivateKey(key.data(), key.size()));
  };
  // The services are set for the class and not for this one view, so they stay in force for later
  // tests until they are reset at the end.
  ReportSummary::setServicesForTesting(services);
  auto* summary = view.findChild<ReportSummary*>();
  ASSERT_NE(summary, nullptr);
  summary->exportSignedReport();
  EXPECT_FALSE(summary->problem()) << summary->problem()->toStdString();
  // Neither file existed yet, so there was nothing to ask about.
  EXPECT_EQ(asked, 0);
  const fs::path json = folder() / "reports" / "dirty report.json";
  ASSERT_TRUE(fs::exists(json));
  ASSERT_TRUE(fs::exists(chosen));
  QProcess qpdf;
  qpdf.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), QString::fromStdString(chosen.string())});
  // Also false when qpdf could not be started, so a machine without it fails here and not on a
  // meaningless exit code.
  ASSERT_TRUE(qpdf.waitForFinished(30000));
  // qpdf ends with 0 just when it has neither errors nor warnings; a file that merely draws
  // warnings gives 3 and fails as well.
  EXPECT_EQ(qpdf.exitCode(), 0) << qpdf.readAllStandardOutput().toStdString();
  // Read in binary and kept whole, because the signature is checked against the exact bytes on
  // disk and not against a report encoded again.
  std::ifstream in(json, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto decoded = duzadezi::Report::decode(
      duzadezi::Report::ByteView(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_TRUE(decoded.signatureIsValid(bytes));
  // Both names exist now: asked once; declining writes nothing.
  const auto before = fs::last_write_time(json);
  summary->exportSignedReport();
  EXPECT_EQ(asked, 1);
  // An unchanged write time shows that the file was left alone, which comparing contents could
  // not: a rewrite might produce the same bytes.
  EXPECT_EQ(fs::last_write_time(json), before);
  EXPECT_EQ(summary->findChild<QWidget*>(QStringLiteral("oneTimeKey")), nullptr);

  // Signed with a key the keyring could not keep: said where the report's export is shown.
  replace = true;
  // Now the replacement is agreed to, so the export goes through, and this callback reports the
  // signed report as signed with a key that was not kept. It needs the signature to be present, so
  // it cannot answer yes for an unsigned report.
  services.signedOnce = [](const duzadezi::Report& signedReport) { return signedReport.signature.has_value(); };
  ReportSummary::setServicesForTesting(services);
  summary->exportSignedReport();
  EXPECT_FALSE(summary->problem());
  const auto* notice = summary->findChild<QWidget*>(QStringLiteral("oneTimeKey"));
  ASSERT_NE(notice, nullptr);
  QStringList texts;
  for (const auto* label : notice->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.join(QLatin1Char(' ')).contains(QStringLiteral("signed with a one-time key")))
      << texts.join('|').toStdString();
  // Back to the real services, so that later tests are not answered by callbacks that refer to
  // variables of this one.
  ReportSummary::setServicesForTesting(std::nullopt);
}

// The organisation's ban on mapping export is read afresh: lifted or set while the Office window
// is open, it shows once the window is worked in again, with no restart.
TEST_F(PanesFixture, AManagedBanOnMappingExportChangedWhileTheAppRunsTakesEffect) {
  // The test keeps its own pointer to the settings it gives the model. Changing them through that
  // pointer is how the organisation's change arrives while the window is open.
  auto managed = std::make_shared<platform::InMemorySettings>(
      std::map<std::string, platform::SettingValue, std::less<>>{{"mappingExportDisabled", true}}, true);
  model.setSettings(managed);
  openProject("Matter 7");
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* panel = new ProjectPanel(model, &window);
  column->addWidget(panel);
  window.show();
  // The window lives on this function's stack, so it has to be taken out of the shared registry
  // again before the test returns.
  WindowFocus::shared().registerWindow(&window, WindowFocus::Kind::office);
  QWidget elsewhere;
  elsewhere.show();
  // The user goes to another window and comes back, as after changing a setting elsewhere.
  const auto comeBack = [&] {
    // Activation is set by hand and followed by a refresh each time, so the shared focus object
    // sees both the leaving and the return and does not depend on a window manager. The events are
    // then processed to let the panel redraw.
    QApplication::setActiveWindow(&elsewhere);
    WindowFocus::shared().refresh();
    QApplication::setActiveWindow(&window);
    WindowFocus::shared().refresh();
    QApplication::processEvents();
  };
  comeBack();
  // Asked afresh at each check: a pointer kept from before would not tell whether the panel has
  // since removed or recreated the button.
  const auto exportButton = [&] { return panel->findChild<QPushButton*>(QStringLiteral("exportMapping")); };
  EXPECT_TRUE(model.mappingExportForbidden());
  EXPECT_EQ(exportButton(), nullptr);

  // Lifted by the organisation; the user comes back to the window.
  managed->remove("mappingExportDisabled");
  // The model gives the new answer at once, since it reads the setting when asked. The panel needs
  // the return to the window before it follows.
  EXPECT_FALSE(model.mappingExportForbidden());
  comeBack();
  EXPECT_NE(exportButton(), nullptr);

  // Set again: the button goes the same way.
  managed->set("mappingExportDisabled", true);
  comeBack();
  EXPECT_EQ(exportButton(), nullptr);
  WindowFocus::shared().forget(&window);
}

// The columns of `a` holding ink where `b`, of the same size, holds none.
std::pair<int, int> inkColumns(const QImage& a, const QImage& b) {
  // The starting values are crossed on purpose. If no pixel differs the result is {width, -1},
  // with left greater than right, which callers use to tell that there was no ink.
  int left = a.width(), right = -1;
  // Lightness runs from 0 to 255 and a pixel counts from a difference of 40. Black on white
  // differs by 255 and counts; a faint smoothing pixel of 230 on white differs by 25 and does not,
  // so the soft edge of a letter does not widen the range.
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (std::abs(QColor(a.pixel(x, y)).lightness() - QColor(b.pixel(x, y)).lightness()) >= 40) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

// A name that fits is drawn whole, as a plain button that opens a menu draws it, in the app's
// style: measured to the pixel, it is never cut short.
TEST(NamedMenuButton, ANameThatFitsIsDrawnWholeAsAPlainMenuButtonDrawsIt) {
  // A widget does not take ownership of the style it is given, so the style is created before the
  // buttons and outlives them.
  std::unique_ptr<QStyle> style(AppearanceSetting::makeStyle());
  QMenu menu;
  menu.addAction(QStringLiteral("New Project…"));
  // Filling the image first gives pixels that the button does not paint a known value;
  // uninitialised ones would make equal buttons compare as different.
  const auto picture = [](QWidget& button) {
    QImage image(button.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    button.render(&image);
    return image;
  };
  // The names range from a single wide letter to one with an ampersand, which Qt would otherwise
  // take as the mark of a keyboard shortcut.
  for (const QString& name : {QStringLiteral("Choose a Project"), QStringLiteral("Tenancy files 2026"),
                              QStringLiteral("W"), QStringLiteral("Smith & Jones")}) {
    SCOPED_TRACE(name.toStdString());
    office::NamedMenuButton named;
    named.setStyle(style.get());
    named.setName(name);
    named.setMenu(&menu);
    // The button gets exactly the room it asks for, so a size hint even slightly too small would
    // cut the name and show in the picture.
    named.resize(named.sizeHint());
    QToolButton plain;
    plain.setStyle(style.get());
    // A plain tool button draws "Smith & Jones" without its ampersand unless it is doubled. The
    // named button is given the name as it stands and has to take care of that itself.
    plain.setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
    plain.setPopupMode(QToolButton::InstantPopup);
    plain.setMenu(&menu);
    // Uses the other button's size and not its own hint, because images of different sizes are
    // unequal whatever they show.
    plain.resize(named.size());
    EXPECT_EQ(picture(named), picture(plain));
  }
}

// A project's name too long for the workbench, at every text size: the project button stays
// inside its panel and clear of Export Mapping… and Forget…, its title is cut at its end only,
// with room kept before the menu's arrow, and the whole name is its tooltip.
TEST_F(PanesFixture, ALongProjectNameIsCutAtItsEndWithTheWholeNameInTheTooltip) {
  const std::string name = "Tenancy files of the Vandermolen household, the appeal of 2026 and its costs";
  openProject(name);
  // Restore mode puts the project panel on the workbench without any document having to be added.
  model.setMode(ReziModel::Mode::restore);
  for (const int step : {-1, 0, 1, 2}) {
    SCOPED_TRACE(step);
    // Written before the workbench is built, so that the panes are laid out at this text size from
    // the start.
    userSettings()->setValue(QStringLiteral("textSizeStep"), step);
    userSettings()->sync();
    ReziWorkbench bench(model, state);
    bench.rebuild();
    // The ideal inspector width grows with the text scale, so each step is tried at the width the
    // real window would aim for.
    const int width = SplitPaneWidths::office().withInspectorScaled(SplitPanes::textScale()).inspectorIdeal;
    bench.resize(width, 900);
    bench.show();
    // Laying out can post further events, such as a child resizing after its parent, so one round
    // may leave positions unsettled.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    auto* panel = bench.findChild<ProjectPanel*>();
    ASSERT_NE(panel, nullptr);
    QToolButton* button = panel->projectMenu();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->toolTip(), QString::fromStdString(name));
    // Positions are turned into the panel's coordinates, because the button and its neighbours may
    // sit in different parents and their own geometry could not be compared.
    const QRect at(button->mapTo(panel, QPoint(0, 0)), button->size());
    EXPECT_TRUE(panel->rect().contains(at)) << at.x() << "," << at.width() << " in " << panel->width();
    for (const char* other : {"exportMapping", "forget"}) {
      auto* neighbour = panel->findChild<QPushButton*>(QString::fromLatin1(other));
      ASSERT_NE(neighbour, nullptr) << other;
      EXPECT_FALSE(at.intersects(QRect(neighbour->mapTo(panel, QPoint(0, 0)), neighbour->size()))) << other;
    }
    // Pictures are saved just when the variable names a folder, one for each text size; a normal
    // run writes nothing.
    if (const QString shots = qEnvironmentVariable("CALVERIN_SCREENSHOTS"); !shots.isEmpty())
      bench.grab().save(shots + QStringLiteral("/project-size%1.png").arg(step));

    // The title's ink, against the same button without it, and the arrow's against no menu.
    const auto picture = [&] {
      QImage image(button->size(), QImage::Format_RGB32);
      image.fill(button->palette().color(QPalette::Window));
      button->render(&image);
      return image;
    };
    // Three pictures are taken: with title and arrow, with the arrow alone, and with neither. The
    // difference between the first two is the title's ink, and between the last two the arrow's,
    // so neither has to be found by its colour or expected place.
    const QImage titled = picture();
    QMenu* menu = button->menu();
    button->setText(QString());
    const QImage arrowOnly = picture();
    button->setMenu(nullptr);
    const QImage plain = picture();
    // The menu was taken off just for the last picture. The button does not own it, so it is still
    // there to be put back.
    button->setMenu(menu);
    const auto [titleLeft, titleRight] = inkColumns(titled, arrowOnly);
    const auto [arrowLeft, arrowRight] = inkColumns(arrowOnly, plain);
    // Fails when a comparison found no ink, for instance because no title or no arrow was drawn;
    // the distances below would then mean nothing.
    ASSERT_LE(titleLeft, titleRight);
    ASSERT_LE(arrowLeft, arrowRight);
    // Cut at both ends, the title's first letters would run from the button's very edge.
    EXPECT_GE(titleLeft, 4) << "title from " << titleLeft << " in " << button->width();
    // A title ending at column 180 with an arrow starting at 184 leaves 4 and passes; an arrow at
    // 183 would not.
    EXPECT_GE(arrowLeft - titleRight, 4) << "title to " << titleRight << ", arrow from " << arrowLeft;
  }
  // The text size is a user setting that lasts beyond the fixture, so it is removed to let later
  // tests start from the default.
  userSettings()->remove(QStringLiteral("textSizeStep"));
  userSettings()->sync();
}

TEST_F(PanesFixture, ProjectPanelMenusAndPassphraseRule) {
  model.setStore(duzadezi::MappingStore::inMemory(folder() / "Projects"));
  ProjectPanel panel(model);
  QStringList titles;
  for (auto* action : panel.projectMenu()->menu()->actions())
    titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
  EXPECT_EQ(titles, (QStringList{"New Project…", "Import Mapping…"}));
  EXPECT_EQ(panel.projectMenu()->text(), QStringLiteral("Choose a Project"));
  // A name made of blanks and tabs is empty once trimmed and must not create a project. The events
  // are processed first, so that a creation merely queued would be noticed.
  panel.createProject(QStringLiteral("  \t "));
  QApplication::processEvents();
  EXPECT_FALSE(model.project());
  bool opened = false;
  // Connected before the project is created, so the signal cannot be missed. It waits for a
  // project to be there, since the signal alone might also announce that none is open.
  QObject::connect(&model, &ReziModel::projectChanged, [&] { opened = model.project().has_value(); });
  panel.createProject(QStringLiteral("  Matter 12 "));
  ASSERT_TRUE(spinUntil([&] { return opened; }));
  EXPECT_EQ(*model.project(), "Matter 12");
  panel.refresh();
  EXPECT_NE(panel.findChild<QPushButton*>(QStringLiteral("forget")), nullptr);

  PassphraseSheet sheet(QStringLiteral("Seal"), QStringLiteral("m"), true, QStringLiteral("Export…"));
  EXPECT_FALSE(sheet.actionButton()->isEnabled());
  EXPECT_TRUE(sheet.ruleLabel()->isHidden());  // nothing said while the first field is empty
  EXPECT_EQ(sheet.passphraseField()->echoMode(), QLineEdit::Password);
  // "elevenchars" has 11 characters, one short of the rule. "twelve chars" below has 6 + 1 + 5 =
  // 12, with its space counted, and is just long enough.
  sheet.passphraseField()->setText(QStringLiteral("elevenchars"));
  EXPECT_EQ(sheet.ruleLabel()->text(), QStringLiteral("At least 12 characters."));
  EXPECT_FALSE(sheet.actionButton()->isEnabled());
  sheet.passphraseField()->setText(QStringLiteral("twelve chars"));
  // The second text has the right length and differs in its last letter, so the message has to
  // move on from the length to the mismatch.
  sheet.repeatedField()->setText(QStringLiteral("twelve charz"));
  EXPECT_EQ(sheet.ruleLabel()->text(), QStringLiteral("Those two do not match."));
  sheet.repeatedField()->setText(QStringLiteral("twelve chars"));
  EXPECT_TRUE(sheet.actionButton()->isEnabled());
  // Accepting empties the visible field but keeps the passphrase for the caller, who fetches it
  // through takePassphrase().
  sheet.accept();
  EXPECT_TRUE(sheet.passphraseField()->text().isEmpty());  // cleared on close
  EXPECT_EQ(sheet.takePassphrase(), QStringLiteral("twelve chars"));

  PassphraseSheet import(QStringLiteral("Open “x.calverinmapping”"), QStringLiteral("m"), false,
                         QStringLiteral("Import"));
  // The third argument decides whether the passphrase is asked for twice. Opening an existing file
  // needs it once, so there is no second field and one entry is enough to go on.
  EXPECT_EQ(import.repeatedField(), nullptr);
  import.passphraseField()->setText(QStringLiteral("twelve chars"));
  EXPECT_TRUE(import.actionButton()->isEnabled());

  // Cancelling the export confirmation writes nothing.
  ProjectPanel::setRunnerForTesting([](QDialog&) { return int(QDialog::Rejected); });
  // The runner answers for the dialog with a rejection. The whole temporary folder is then
  // searched, so a file written under an unexpected name or in a subfolder would still be found by
  // its extension.
  panel.confirmExport();
  for (const auto& entry : fs::recursive_directory_iterator(folder())) {
    EXPECT_NE(entry.path().extension(), ".calverinmapping") << entry.path();
  }
  // An empty runner removes the replacement, so later dialogs are not rejected unseen.
  ProjectPanel::setRunnerForTesting({});
}

TEST_F(PanesFixture, TypedValuesSplitAtBarsAndTheTypeStays) {
  openProject("Matter");
  ValuesList list(model, state);
  EXPECT_TRUE(shows(&list, QStringLiteral("Each value you add becomes a placeholder")));
  EXPECT_EQ(list.typeMenu()->currentData().toString(), QStringLiteral("PERSON"));
  // Trimmed, this leaves one character, which is too short to be a value: replacing every single
  // "a" in a text would ruin it.
  list.spellingsField()->setText(QStringLiteral(" a "));
  EXPECT_FALSE(list.addButton()->isEnabled());
  list.typeMenu()->setCurrentIndex(list.typeMenu()->findData(QStringLiteral("ORG")));
  // Splitting at the bars gives four parts, "Acme Holding", "Acme" and two empty ones. The empty
  // ones are dropped, and the other two become spellings of one entity, in the order typed.
  list.spellingsField()->setText(QStringLiteral("Acme Holding|Acme||"));
  EXPECT_TRUE(list.addButton()->isEnabled());
  // The mapping changes some time after the key press, so the version before it is kept to
  // recognise the change.
  const int version = model.mappingVersion();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(list.spellingsField(), &press);
  // The field is emptied at once, before the mapping has changed, so the user can type the next
  // value without waiting.
  EXPECT_TRUE(list.spellingsField()->text().isEmpty());
  ASSERT_TRUE(spinUntil([&] { return model.mappingVersion() != version; }));
  ASSERT_EQ(model.mapping().entities.size(), 1u);
  EXPECT_EQ(model.mapping().entities[0].type, "ORG");
  EXPECT_EQ(model.mapping().entities[0].variants, (std::vector<std::string>{"Acme Holding", "Acme"}));
  // The chosen type is kept in the window state and not just in the menu, which is why it survives
  // the refresh below.
  EXPECT_EQ(state.draftType(), "ORG");
  list.refresh();
  EXPECT_EQ(list.typeMenu()->currentData().toString(), QStringLiteral("ORG"));
  EXPECT_EQ(list.findChildren<QWidget*>(QStringLiteral("value")).size(), 1);
}

TEST_F(PanesFixture, RestoreViewStacksBelow640AndAnEditEmptiesTheResult) {
  openProject("Matter");
  RestoreView view(model);
  // 639 and 640 are the two sides of the switch: one pixel less stacks the fields, and 640 itself
  // already puts them side by side.
  view.resize(639, 400);
  view.show();
  QApplication::processEvents();
  EXPECT_FALSE(view.sideBySide());
  view.resize(640, 400);
  QApplication::processEvents();
  EXPECT_TRUE(view.sideBySide());
  EXPECT_FALSE(view.restoreButton()->isEnabled());
  view.input()->setPlainText(QStringLiteral("Dear (PERSON-1)"));
  view.refresh();
  EXPECT_TRUE(view.restoreButton()->isEnabled());
  view.restoreButton()->click();
  view.refresh();
  // The project holds no value for this placeholder, but restoring still gives a result, which can
  // be copied.
  ASSERT_TRUE(model.restoreResult().has_value());
  EXPECT_TRUE(view.copyButton()->isEnabled());
  // Typing one character makes the earlier result stale. It must be dropped from the model and the
  // output field together, or the user could copy text that no longer belongs to the input.
  view.input()->insertPlainText(QStringLiteral("!"));
  view.refresh();
  EXPECT_FALSE(model.restoreResult().has_value());
  EXPECT_FALSE(view.copyButton()->isEnabled());
  EXPECT_TRUE(view.output()->toPlainText().isEmpty());
  // Paste with no text on the clipboard empties the input.
  QApplication::clipboard()->setMimeData(new QMimeData);
  // The clipboard has taken ownership of the empty data set above. Pasting it clears the earlier
  // input instead of leaving it in place.
  view.pasteButton()->click();
  view.refresh();
  EXPECT_TRUE(model.restoreInput().empty());
  EXPECT_FALSE(view.restoreButton()->isEnabled());
}

TEST_F(PanesFixture, WorkbenchShowsThePanelsOfEachMode) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  ReziWorkbench bench(model, state);
  EXPECT_TRUE(bench.panelKinds().isEmpty());  // Inspect with no file
  const auto id = add("dirty.docx");
  // The selection alone does not redraw the workbench in this test; each change of model or mode
  // is followed by a rebuild before the panels are read.
  model.setSelection(id);
  bench.rebuild();
  EXPECT_EQ(bench.panelKinds(), QStringList{"findings"});
  model.setMode(ReziModel::Mode::clean);
  bench.rebuild();
  EXPECT_EQ(bench.panelKinds(), QStringList{"decisions"});
  model.setMode(ReziModel::Mode::pseudonymize);
  bench.rebuild();
  // Without a project there is nothing to collect values in, so the other panels wait until one is
  // open.
  EXPECT_EQ(bench.panelKinds(), QStringList{"projectPanel"});
  openProject("Matter");
  bench.rebuild();
  EXPECT_EQ(bench.panelKinds(), (QStringList{"projectPanel", "suggested", "values", "decisions"}));
  // A rebuild with the same panels keeps them, and with them their state.
  auto* values = bench.findChild<ValuesList*>();
  values->spellingsField()->setText(QStringLiteral("half typed"));
  bench.rebuild();
  // The same pointer means that the panel was kept and not built again; that is what saves the
  // half-typed text and would save the focus too.
  EXPECT_EQ(bench.findChild<ValuesList*>(), values);
  EXPECT_EQ(values->spellingsField()->text(), QStringLiteral("half typed"));
  model.setMode(ReziModel::Mode::restore);
  bench.rebuild();
  EXPECT_EQ(bench.panelKinds(), QStringList{"projectPanel"});
  // The project is empty, so this placeholder cannot be resolved. The result carries a note about
  // it, and the note brings the second panel.
  model.setRestoreInput("(PERSON-1)");
  model.restorePastedText();
  bench.rebuild();
  EXPECT_EQ(bench.panelKinds(), (QStringList{"projectPanel", "restoreNotes"}));
  EXPECT_TRUE(shows(&bench, QStringLiteral("Not in the project, so left as they were: (PERSON-1)")));
}

TEST_F(PanesFixture, DocumentPaneSwitchesBetweenCardTextAndPlaceholders) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto id = add("dirty.docx");
  model.setSelection(id);
  DocumentPane pane(model, state);
  pane.show();
  pane.showFile(id);
  EXPECT_TRUE(pane.coverageLabel()->fullText().startsWith(QStringLiteral("DOCX · examined ")));
  // The refresh is part of the condition because the pane shows a finished reading when it is
  // redrawn. Waiting for "problem" as well lets a failed reading end the wait early, and the check
  // that follows then reports it plainly.
  ASSERT_TRUE(spinUntil([&] {
    pane.refresh();
    return pane.content() == QStringLiteral("text") || pane.content() == QStringLiteral("problem");
  }));
  EXPECT_EQ(pane.content(), QStringLiteral("text"));
  // The text is the shared reading text: a paper sheet, read-only, searched with its find bar.
  ASSERT_NE(pane.reading(), nullptr);
  EXPECT_EQ(pane.textView()->style(), ReadingText::Style::page);
  EXPECT_TRUE(pane.textView()->isReadOnly());
  // The view must hold exactly the text the model has read, since positions of marks are counted
  // in that text.
  EXPECT_EQ(pane.textView()->toPlainText(), QString::fromStdString(model.texts().at(id)));
  EXPECT_EQ(pane.textView()->accessibleName(), QStringLiteral("Document text"));
  ReadingText::performFinderAction(ReadingText::showFind, &pane);
  EXPECT_TRUE(pane.reading()->findBar()->isVisible());
  EXPECT_FALSE(pane.placeholderToggle()->isVisible());  // not Pseudonymise mode
  state.setShowOriginal(true);
  pane.refresh();
  EXPECT_EQ(pane.content(), QStringLiteral("original"));
  state.setShowOriginal(false);
  model.setMode(ReziModel::Mode::pseudonymize);
  pane.refresh();
  EXPECT_TRUE(pane.placeholderToggle()->isVisible());
  // The switch can be seen but not used, as there are no placeholders to show until a project is
  // open.
  EXPECT_FALSE(pane.placeholderToggle()->isEnabled());  // no project
  openProject("Matter");
  const QString text = QString::fromStdString(model.texts().at(id));
  const QString word = text.section(QLatin1Char(' '), 0, 0).trimmed();
  // A single character is not accepted as a value, so a document starting with one skips this part
  // instead of waiting for a change that does not come.
  if (word.size() >= 2) {
    const int version = model.mappingVersion();
    // The value is the document's own first word, so at least one replacement is certain to be
    // shown. As the first TERM of a new project it becomes (TERM-1).
    model.addValue("TERM", {word.toStdString()});
    ASSERT_TRUE(spinUntil([&] { return model.mappingVersion() != version; }));
    state.setShowPlaceholders(true);
    pane.refresh();
    EXPECT_TRUE(pane.shownText().placeholders);
    EXPECT_TRUE(pane.shownText().text.contains(QStringLiteral("(TERM-1)")));
    EXPECT_FALSE(pane.shownText().marks.empty());
    EXPECT_EQ(pane.textView()->accessibleName(), QStringLiteral("Text as it will be written"));
    // Placeholders are highlights of the view, never part of its text.
    EXPECT_EQ(pane.textView()->toPlainText(), pane.shownText().text);
    // One extra selection per mark. Such selections are drawn over the text and do not become part
    // of the document, so they are not in its HTML either, as the next check confirms.
    EXPECT_EQ(pane.textView()->extraSelections().size(), static_cast<qsizetype>(pane.shownText().marks.size()));
    EXPECT_FALSE(pane.textView()->document()->toHtml().contains(QStringLiteral("background-color")));
  }
}

// "Original" shows the file itself: a Word file's pages as the installed office suite lays them
// out, and a Pages file's own preview whatever the switch says; never a card of facts.
TEST_F(PanesFixture, TheOriginalShowsTheDrawnPagesAndAnIWorkFilesOwnPreview) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const fs::path pages = folder() / "Letter.pages";
  // Builds a minimal Pages file: a zip archive with a placeholder document entry and a dark JPEG
  // of 240 by 340 as its saved preview. Python and its imaging library have to be installed.
  const auto made = QProcess::execute(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral("-c"),
       QStringLiteral("import io,sys,zipfile; from PIL import Image; b=io.BytesIO(); "
                      "Image.new('RGB',(240,340),(30,30,30)).save(b,'JPEG'); z=zipfile.ZipFile(sys.argv[1],'w'); "
                      "z.writestr('Index/Document.iwa',b'x'); z.writestr('preview.jpg',b.getvalue()); z.close()"),
       QString::fromStdString(pages.string())});
  ASSERT_EQ(made, 0);
  bool done = false;
  model.addFiles({pages}, [&] { done = true; });
  ASSERT_TRUE(spinUntil([&] { return done; }));
  const auto iwork = model.items().back().id;
  model.setSelection(iwork);
  DocumentPane pane(model, state);
  pane.resize(800, 700);
  pane.show();
  pane.showFile(iwork);
  // The switch is off and the pane shows the original all the same, since such a file has no text
  // view to fall back on.
  EXPECT_FALSE(state.showOriginal());
  ASSERT_EQ(pane.content(), QStringLiteral("original"));
  ASSERT_TRUE(spinUntil([&] { return pane.originalContent() != QStringLiteral("drawing"); }));
  EXPECT_EQ(pane.originalContent(), QStringLiteral("pages"));
  ASSERT_EQ(pane.originalPages().size(), 1u);
  EXPECT_EQ(pane.originalPages()[0]->accessibleName(), QStringLiteral("Preview saved in the file"));
  EXPECT_TRUE(pane.findChild<QLabel*>(QStringLiteral("originalNote"))
                  ->text()
                  .startsWith(QStringLiteral("The preview saved in the file")));

  // Placed after the Pages half, which needs no office suite, so that half is still checked on a
  // machine without one, although the test is then listed as skipped.
  if (!OfficePreview::installedConverter()) GTEST_SKIP() << "no office suite to draw a Word file's pages";
  const auto docx = add("dirty.docx");
  model.setSelection(docx);
  state.setShowOriginal(true);
  pane.showFile(docx);
  EXPECT_EQ(pane.content(), QStringLiteral("original"));
  // Directly after showing the file the pages are not there yet. The pane has to say that it is
  // drawing, and not keep the preview of the file shown before.
  EXPECT_EQ(pane.originalContent(), QStringLiteral("drawing"));
  // Starting an office suite can be slow, hence a much longer limit than the default.
  ASSERT_TRUE(spinUntil([&] { return pane.originalContent() != QStringLiteral("drawing"); }, 300));
  EXPECT_EQ(pane.originalContent(), QStringLiteral("pages"));
  ASSERT_FALSE(pane.originalPages().empty());
  EXPECT_EQ(pane.originalPages()[0]->accessibleName(),
            QStringLiteral("Page 1 of %1").arg(static_cast<int>(pane.originalPages().size())));
  // Accepts upright and landscape pages but not a flat strip: a landscape A4 page, 297 by 210,
  // passes because 210 is more than 148.
  EXPECT_GT(pane.originalPages()[0]->height(), pane.originalPages()[0]->width() / 2);
}

// A file that can no longer be read once inspected (here cut to junk): the pane leaves the reading
// state and says the text could not be read, and why.
TEST_F(PanesFixture, DocumentPaneSaysWhenTheTextCannotBeRead) {
  CALVERIN_SKIP_WITHOUT_CORPORA();
  const auto id = add("dirty.docx");
  // The file is overwritten after it was added and inspected, so the model still lists it as a
  // good document. What is changed is the copy in the temporary folder and not the corpus.
  std::ofstream(model.item(id)->url, std::ios::binary | std::ios::trunc) << "not a document";
  DocumentPane pane(model, state);
  pane.show();
  pane.showFile(id);
  ASSERT_TRUE(spinUntil(
      [&] {
        pane.refresh();
        return pane.content() != QStringLiteral("reading");
      },
      60));
  // A timeout above and a wrong end state are told apart: here the reading has ended, and it must
  // have ended as a problem.
  EXPECT_EQ(pane.content(), QStringLiteral("problem"));
  auto* problem = pane.findChild<QLabel*>(QStringLiteral("textProblem"));
  ASSERT_NE(problem, nullptr);
  EXPECT_TRUE(problem->text().startsWith(QStringLiteral("The text could not be read\n\n")))
      << problem->text().toStdString();
  // Being longer than the fixed heading means that a reason follows. Its wording is left open, as
  // it comes from whatever failed to read the file.
  EXPECT_GT(problem->text().size(), QStringLiteral("The text could not be read\n\n").size());  // and why
  // The reason may contain characters that look like markup; as plain text they are shown as they
  // are instead of being interpreted.
  EXPECT_EQ(problem->textFormat(), Qt::PlainText);
  // A failed reading must not leave an empty or partial text in the model, where it could pass for
  // the document's content.
  EXPECT_EQ(model.texts().count(id), 0u);
}

}  // namespace
}  // namespace calverin::app
