/*
 * Builds the settings window, its panes and the receipt sheet without a person at the screen,
 * works their controls from code, and checks the texts shown and the values stored. Fixture
 * supplies a settings file, secrets and stores in a temporary folder, and FakeUpdates stands in
 * for the update service, so no test here starts a real update. Panes replace widgets through
 * posted events, so tests call settle() after a change and then look the widgets up again. The
 * last test only saves pictures, and only when a folder is named for them.
 */
#include <gtest/gtest.h>

#include "Common/Views/Design/AppearanceSetting.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Settings/Model/UpdateSource.h"
#include "Settings/Views/GeneralSettings.h"
#include "Settings/Views/ReceiptSheet.h"
#include "Settings/Views/ReviewSettings.h"
#include "Settings/Views/SettingsView.h"
#include "Settings/Views/StoredSettingsPane.h"
#include "Settings/Views/UpdatesSettingsPane.h"
#include "TempFolder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QKeyEvent>

#include <duzadezi/Pseudonymize.h>

using namespace calverin::app;
using namespace calverin;
using platform::testing::TempFolder;
namespace fs = std::filesystem;

namespace {

QString qpath(const fs::path& path) { return QString::fromStdString(path.string()); }

// The folder is declared first because the settings file and the stores live in it; it is
// therefore created before them and removed after them.
struct Fixture {
  TempFolder folder;
  SharedSettings settings{qpath(folder / "Calverin.conf")};
  std::shared_ptr<platform::InMemorySecretStore> secrets = std::make_shared<platform::InMemorySecretStore>();
  StoredSettings::Stores stores() {
    return {kit::SealedStore::Environment{secrets, folder.path()}, kit::PseudonymKeyStore(folder / "Keys"),
            duzadezi::MappingStore(folder / "Projects", "test.mapping", secrets)};
  }
  // Something in every group of the Stored tab.
  void recordSample() {
    const kit::SealedStore::Environment environment{secrets, folder.path()};
    kit::DocumentResume::Snapshot snapshot;
    snapshot.savedAt = std::chrono::system_clock::now();
    kit::DocumentResume(environment).save(snapshot, "sha256:00");
    auto ledger = kit::BatesLedger::load(environment);
    // Records 1 to 120 under "abc", so the Bates group has a row to show.
    ledger.record("abc", 1, 120, std::chrono::system_clock::now());
    ledger.save(environment);
    const std::string sealed = "sealed";
    kit::PseudonymKeyStore(folder / "Keys")
        .save(platform::ByteView(reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size()),
              "Matter 2026-14");
    stores().projects.save(duzadezi::Mapping(), "Smith v Jones");
  }
};

// Update source whose answers are plain fields. A test may write current directly before a pane is
// built; once a pane is listening, set() is the way to change it, since that also emits the
// signal.
class FakeUpdates final : public UpdateSource {
public:
  platform::UpdateStatus current;
  bool running = true;
  bool organisation = false;
  bool automatic = true;
  bool canCheck = true;
  int checks = 0;
  std::vector<platform::UpdateAction> answered;

  platform::UpdateStatus status() const override { return current; }
  bool isRunning() const override { return running; }
  bool turnedOffByOrganisation() const override { return organisation; }
  bool automaticChecks() const override { return automatic; }
  void setAutomaticChecks(bool on) override { automatic = on; }
  std::optional<QDateTime> lastCheck() const override { return std::nullopt; }
  bool canCheckNow() const override { return canCheck; }
  void checkNow() override { ++checks; }
  void respond(platform::UpdateAction action) override {
    answered.push_back(action);
    // Every answer except the two install actions ends the offer. An install answer is only noted,
    // and the status stays as it is until the test sets another.
    if (action != platform::UpdateAction::install && action != platform::UpdateAction::installAndRelaunch) {
      // The new status is in place before the signal goes out, because a listener reads status()
      // while handling it.
      current = platform::UpdateStatus(platform::UpdateStatus::Idle{});
      emit statusChanged();
    }
  }
  void set(platform::UpdateStatus status) {
    current = std::move(status);
    emit statusChanged();
  }
};

// Texts of every label in a widget tree, in one string.
QString allText(const QWidget& root) {
  // The line break after each text keeps the end of one widget and the start of the next from
  // forming a match that nobody sees. Only descendants are searched, so the root's own text is not
  // included.
  QString out;
  for (const QLabel* label : root.findChildren<QLabel*>()) out += label->text() + QLatin1Char('\n');
  for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) out += button->text() + QLatin1Char('\n');
  for (const QComboBox* box : root.findChildren<QComboBox*>())
    for (int i = 0; i < box->count(); ++i) out += box->itemText(i) + QLatin1Char('\n');
  return out;
}

// Gives the first push button with exactly this text, or null. Some tests click the result at once
// and others use the null to show that a button is absent.
QPushButton* buttonNamed(const QWidget& root, const QString& text) {
  for (QPushButton* button : root.findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

SettingsView::Inputs inputs(Fixture& f, UpdateSource* updates) {
  SettingsView::Inputs in;
  in.settings = &f.settings;
  in.updates = updates;
  // The function refers to the fixture and does not copy it, so the fixture must outlive the view;
  // the tests declare it first for that reason.
  in.stores = [&f] { return f.stores(); };
  return in;
}

void settle() {
  for (int i = 0; i < 3; ++i) {
    // processEvents() alone does not carry out deleteLater() requests made at this loop level, so
    // they are sent by hand. Three rounds give work posted by one round a chance to finish in the
    // next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
}

}  // namespace

TEST(SettingsView, OpensOnGeneralWithNineFixedSizeTabs) {
  Fixture f;
  FakeUpdates updates;
  SettingsView view(inputs(f, &updates));
  EXPECT_EQ(view.tab(), SettingsTab::general);
  ASSERT_EQ(view.tabs()->count(), 9);
  const QStringList labels = {"General",    "Review", "Office Files", "Profiles", "Reason Codes",
                              "Automation", "Stored", "Updates",      "About"};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(view.tabs()->tabText(i), labels[i]);
    // The tab bar's order and allSettingsTabs() must agree, because tests and code select a tab by
    // using its enum value as the index.
    QWidget* pane = view.pane(allSettingsTabs()[static_cast<std::size_t>(i)]);
    ASSERT_NE(pane, nullptr) << i;
    // Equal minimum and maximum sizes pin the pane at 720 by 600, so the window does not change
    // size from tab to tab.
    EXPECT_EQ(pane->minimumSize(), QSize(720, 600));
    EXPECT_EQ(pane->maximumSize(), QSize(720, 600));
  }
}

TEST(SettingsView, FollowsAndWritesTheStoredTab) {
  // The stored text must match exactly: "Updates" with a capital is as unknown as "bogus", and
  // both fall back to General.
  const std::vector<std::pair<QString, SettingsTab>> stored = {
      {"bogus", SettingsTab::general}, {"reasonCodes", SettingsTab::reasonCodes}, {"Updates", SettingsTab::general}};
  for (const auto& [raw, tab] : stored) {
    Fixture f;
    f.settings.setValue("settingsTab", raw);
    // No update source is given here, and the view must still open.
    SettingsView view(inputs(f, nullptr));
    EXPECT_EQ(view.tab(), tab) << raw.toStdString();
  }
  Fixture f;
  FakeUpdates updates;
  SettingsView view(inputs(f, &updates));
  view.tabs()->setCurrentIndex(static_cast<int>(SettingsTab::profiles));
  EXPECT_EQ(f.settings.text("settingsTab"), "profiles");
  // "Check for Updates…" while the window is open on Profiles.
  int shown = 0;
  // The view is not passed in: openAt() writes the tab to the settings and the open view follows
  // from there. The callback, which brings the window up, must run exactly once.
  SettingsView::openAt(f.settings, SettingsTab::updates, [&shown] { ++shown; });
  EXPECT_EQ(view.tab(), SettingsTab::updates);
  EXPECT_EQ(f.settings.text("settingsTab"), "updates");
  EXPECT_EQ(shown, 1);
}

TEST(SettingsView, TextSizeRebuildsEveryPaneAtTheNewSize) {
  Fixture f;
  SettingsView view(inputs(f, nullptr));
  auto* general = qobject_cast<GeneralSettings*>(view.pane(SettingsTab::general));
  ASSERT_NE(general, nullptr);
  // findData() looks for the stored value 2 and not for the second row, so the test does not
  // depend on the order of the choices.
  general->textSizePicker()->setCurrentIndex(general->textSizePicker()->findData(2));
  settle();
  EXPECT_EQ(f.settings.integer("textSizeStep"), 2);
  EXPECT_EQ(view.tab(), SettingsTab::general);
  // Fetched after settle(), because the change has replaced the panes. A label found earlier could
  // already have been deleted, as could the pane that general points to.
  const auto* footer = view.pane(SettingsTab::review)->findChildren<QLabel*>().last();
  const double desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF();
  // The expected size comes from the same function the panes use, with base 12 and step 2, because
  // the desktop's own font size differs between machines.
  EXPECT_EQ(footer->font().pointSize(), *DesignSystem::fixedPointSize(12, 2, desktop));
  EXPECT_EQ(view.font().pointSize(), *DesignSystem::fixedPointSize(13, 2, QApplication::font().pointSizeF()));
}

TEST(SettingsView, ThemeChangeRedrawsEveryPaneInTheNewColours) {
  Fixture f;
  SettingsView view(inputs(f, nullptr));
  auto* general = qobject_cast<GeneralSettings*>(view.pane(SettingsTab::general));
  general->themePicker()->setCurrentIndex(general->themePicker()->findData("dark"));
  settle();
  const auto* footer = view.pane(SettingsTab::review)->findChildren<QLabel*>().last();
  EXPECT_EQ(footer->palette().color(QPalette::WindowText), DesignSystem::inkTertiary().resolve(Appearance::dark));
  // The first pane was replaced by the change to dark, so its picker must be found again before
  // light is chosen.
  general = qobject_cast<GeneralSettings*>(view.pane(SettingsTab::general));
  general->themePicker()->setCurrentIndex(general->themePicker()->findData("light"));
  settle();
  // The light colour is checked as well as the dark one, so a pane that took its colours only once
  // would fail.
  footer = view.pane(SettingsTab::review)->findChildren<QLabel*>().last();
  EXPECT_EQ(footer->palette().color(QPalette::WindowText), DesignSystem::inkTertiary().resolve(Appearance::light));
}

TEST(SettingsView, EveryControlIsNamedAndNoTextNamesTheOtherPlatform) {
  Fixture f;
  f.settings.setValue("rememberRecentDocuments", true);
  FakeUpdates updates;
  // An available update adds its answer buttons to the Updates pane, so their names and texts are
  // checked too.
  updates.set(platform::UpdateStatus(platform::UpdateStatus::Available{"2.0", std::nullopt}));
  SettingsView view(inputs(f, &updates));
  const QString text = allText(view);
  for (const char* word : {"Mac", "Finder", "Keychain", "codesign"})
    EXPECT_FALSE(text.contains(QLatin1String(word))) << word << "\n" << text.toStdString();
  for (QWidget* control : view.findChildren<QWidget*>()) {
    // Only buttons and combo boxes are held to the rule; labels, frames and containers are passed
    // over.
    if (!qobject_cast<QAbstractButton*>(control) && !qobject_cast<QComboBox*>(control)) continue;
    if (qobject_cast<QTabWidget*>(control->parentWidget())) continue;
    const auto* button = qobject_cast<QAbstractButton*>(control);
    // A button can be named by its own text, but a combo box needs an accessible name, because its
    // text is the current choice and does not say what is being chosen.
    const bool named = !control->accessibleName().isEmpty() || (button && !button->text().isEmpty());
    EXPECT_TRUE(named) << control->metaObject()->className();
  }
}

TEST(GeneralSettings, DefaultsAndWhatEachControlWrites) {
  Fixture f;
  int cleared = 0;
  // The false means the organisation has not locked the list of recent documents, and the function
  // is what clears that list. The last argument is the text size step.
  GeneralSettings pane(
      f.settings, false, [&cleared] { ++cleared; }, 0);
  EXPECT_EQ(pane.languagePicker()->currentText(), "Same as the system");
  EXPECT_EQ(pane.themePicker()->currentData().toString(), "system");
  EXPECT_EQ(pane.textSizePicker()->currentText(), "Default");
  EXPECT_FALSE(pane.recentSwitch()->isChecked());
  EXPECT_TRUE(pane.recentSwitch()->isEnabled());
  EXPECT_TRUE(allText(pane).contains("Off by default, because a list of recent documents says which documents"));
  QStringList items;
  for (int i = 0; i < pane.languagePicker()->count(); ++i) items << pane.languagePicker()->itemText(i);
  // The second entry has no text and only divides the system's choice at index 0 from the
  // languages, which start at index 2.
  EXPECT_EQ(items, QStringList({"Same as the system", "", "English", "Nederlands", "Français"}));
  EXPECT_FALSE(f.settings.contains("interfaceLanguages"));  // nothing written on showing

  pane.languagePicker()->setCurrentIndex(pane.languagePicker()->findData("nl"));
  EXPECT_EQ(f.settings.textList("interfaceLanguages"), QStringList{"nl"});
  // Going back to the system's language removes the setting instead of storing a value, so
  // contains() is false again, as it was before the first choice.
  pane.languagePicker()->setCurrentIndex(0);
  EXPECT_FALSE(f.settings.contains("interfaceLanguages"));

  pane.recentSwitch()->setChecked(true);
  // Turning the list on must not clear anything. Only turning it off does, because documents
  // remembered so far would otherwise remain.
  EXPECT_EQ(cleared, 0);
  pane.recentSwitch()->setChecked(false);
  EXPECT_EQ(cleared, 1);
  EXPECT_FALSE(f.settings.truthValue("rememberRecentDocuments"));

  pane.themePicker()->setCurrentIndex(pane.themePicker()->findData("dark"));
  EXPECT_EQ(f.settings.text("appearance"), "dark");
  // Read from the design system and not from the pane, so this shows that the choice took effect
  // for the whole program and was not merely stored.
  EXPECT_EQ(DesignSystem::currentAppearance(), Appearance::dark);
  pane.themePicker()->setCurrentIndex(pane.themePicker()->findData("light"));
  EXPECT_EQ(DesignSystem::currentAppearance(), Appearance::light);
}

TEST(GeneralSettings, RegionalStoredLanguageAndTheOrganisationsLock) {
  Fixture f;
  // There is no entry for fr-CA, so the picker must settle on the plain language "fr" and not fall
  // back to the system's choice.
  f.settings.setValue("interfaceLanguages", QStringList{"fr-CA"});
  f.settings.setValue("rememberRecentDocuments", true);
  // A null function is allowed for clearing, since a locked switch cannot be turned off by the
  // user.
  GeneralSettings pane(f.settings, true, nullptr, 0);
  EXPECT_EQ(pane.languagePicker()->currentData().toString(), "fr");
  EXPECT_FALSE(pane.recentSwitch()->isEnabled());
  // The lock greys out the switch but leaves the stored choice showing.
  EXPECT_TRUE(pane.recentSwitch()->isChecked());
  EXPECT_TRUE(allText(pane).contains("Your organisation has turned off the list of recent documents."));
}

TEST(ReviewSettings, DefaultsAndChoicesWriteTheirRawValues) {
  Fixture f;
  int opened = 0;
  ReviewSettings pane(
      f.settings, [&opened] { ++opened; }, 0);
  EXPECT_EQ(pane.layoutPicker()->currentText(), "Continuous Scroll");
  EXPECT_EQ(pane.findingsPicker()->currentText(), "All Findings");
  EXPECT_FALSE(pane.outlineSwitch()->isChecked());
  EXPECT_TRUE(pane.singleKeySwitch()->isChecked());
  EXPECT_TRUE(pane.advanceSwitch()->isChecked());
  pane.layoutPicker()->setCurrentIndex(pane.layoutPicker()->findText("Two Pages"));
  pane.findingsPicker()->setCurrentIndex(pane.findingsPicker()->findText("Decided Redactions Only"));
  pane.singleKeySwitch()->setChecked(false);
  // The stored words differ from the labels: "Two Pages" is kept as "twoUp" and "Decided
  // Redactions Only" as "hidden". Changing a raw value would lose the choices people have already
  // stored, while a label can be reworded.
  EXPECT_EQ(f.settings.text("viewMode"), "twoUp");
  EXPECT_EQ(f.settings.text("suggestionDisplay"), "hidden");
  EXPECT_FALSE(f.settings.truthValue("singleKeyDecisions"));
  buttonNamed(pane, "Keyboard Shortcuts")->click();
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(allText(pane).contains("A page counts as viewed once at least half of it"));
}

TEST(UpdatesSettingsPane, StatusLinesAndOfferedButtons) {
  using S = platform::UpdateStatus;
  // One row of the table: a status, then the text, buttons, default buttons and state of the check
  // button that the pane must show for it.
  struct Case {
    S::Value status;
    QString line;  // empty: no status rows
    QStringList buttons;
    QStringList prominent;
    bool checkNow;
  };
  // Progress is rounded to a whole percent: 0.424 gives 42%, and 0.125 is 12.5% and gives 13%.
  // With no fraction known, the figure is left out. Checking is possible when idle, after a
  // failure and while an answer is awaited, but not while work is going on.
  const std::vector<Case> cases = {
      {S::Idle{}, "", {}, {}, true},
      {S::Checking{}, "Checking for updates…", {}, {}, false},
      {S::Available{"2.1", std::nullopt},
       "Calverin 2.1 is available. Install downloads it and relaunches; Later asks again another day.",
       {"Install", "Later", "Skip This Version"},
       {"Install"},
       true},
      {S::Downloading{0.424}, "Downloading the update… 42%", {"Cancel"}, {}, false},
      {S::Downloading{0.125}, "Downloading the update… 13%", {"Cancel"}, {}, false},
      {S::Downloading{std::nullopt}, "Downloading the update…", {"Cancel"}, {}, false},
      {S::Extracting{}, "Preparing the update…", {"Cancel"}, {}, false},
      {S::ReadyToInstall{"2.1"},
       "Calverin 2.1 is ready. Install and Relaunch applies it now.",
       {"Install and Relaunch", "Later"},
       {"Install and Relaunch"},
       true},
      {S::Installing{}, "Installing the update… Calverin relaunches by itself.", {}, {}, false},
      {S::Failed{"offline."},
       "The update check did not work: offline. Try again later; nothing has changed on this computer.",
       {},
       {},
       true},
  };
  for (const Case& c : cases) {
    FakeUpdates updates;
    // Set without a signal, because the pane is built afterwards and has to read the current
    // status by itself.
    updates.current = S(c.status);
    UpdatesSettingsPane pane(updates, 0);
    auto* line = pane.findChild<QLabel*>("statusLine");
    // A missing label counts as an empty text, which is how the idle case says that there is no
    // status row.
    EXPECT_EQ(line ? line->text() : QString(), c.line);
    QStringList titles, prominent;
    if (auto* actions = pane.findChild<QWidget*>("statusActions"))
      for (auto* b : actions->findChildren<QPushButton*>()) {
        titles << b->text();
        // The default button is the one Return presses, so this list also fixes what Return would
        // do.
        if (b->isDefault()) prominent << b->text();
      }
    EXPECT_EQ(titles, c.buttons) << c.line.toStdString();
    EXPECT_EQ(prominent, c.prominent) << c.line.toStdString();
    EXPECT_EQ(pane.findChild<QPushButton*>("checkNow")->isEnabled(), c.checkNow) << c.line.toStdString();
    EXPECT_EQ(pane.findChild<QLabel*>("lastChecked")->text(), "Never");
  }
}

TEST(UpdatesSettingsPane, AnswersRemoveTheRowsAndTheOrganisationsSwitchLocksEverything) {
  FakeUpdates updates;
  updates.current = platform::UpdateStatus(platform::UpdateStatus::Available{"2.1", std::nullopt});
  UpdatesSettingsPane pane(updates, 0);
  buttonNamed(pane, "Later")->click();
  // The answer has set the status to idle, but the old rows go only with posted events, so the
  // label is looked for after these have run.
  settle();
  EXPECT_EQ(updates.answered, std::vector<platform::UpdateAction>{platform::UpdateAction::later});
  EXPECT_EQ(pane.findChild<QLabel*>("statusLine"), nullptr);
  pane.findChild<QPushButton*>("checkNow")->click();
  EXPECT_EQ(updates.checks, 1);

  FakeUpdates managed;
  managed.organisation = true;
  managed.running = false;
  UpdatesSettingsPane locked(managed, 0);
  auto* automatic = locked.findChild<QCheckBox*>("automaticChecks");
  // The fake still says that automatic checks are on; the organisation's switch must win, and the
  // box shows off.
  EXPECT_FALSE(automatic->isChecked());
  EXPECT_FALSE(automatic->isEnabled());
  EXPECT_FALSE(locked.findChild<QPushButton*>("checkNow")->isEnabled());
  EXPECT_TRUE(allText(locked).contains("Your organisation has turned off update checks, and deploys updates itself."));
}

TEST(UpdatesSettingsPane, ThePackageManagedSourceNeverOffersACheck) {
  // An empty settings store, so the disabled controls come from the kind of source and not from a
  // value the organisation has set.
  platform::InMemorySettings managed;
  PackageManagedUpdates updates(managed);
  UpdatesSettingsPane pane(updates, 0);
  EXPECT_FALSE(pane.findChild<QPushButton*>("checkNow")->isEnabled());
  EXPECT_FALSE(pane.findChild<QCheckBox*>("automaticChecks")->isEnabled());
  EXPECT_TRUE(allText(pane).contains("package manager"));
  // Without the filter in place (as in this test program) no network claim is made.
  const QString statement = pane.findChild<QLabel*>("networkStatement")->text();
  // The false says that the network filter is not active. The pane has to find this out by itself
  // and show the same text as the static function gives.
  EXPECT_EQ(statement, UpdatesSettingsPane::networkStatement(false));
  EXPECT_FALSE(statement.contains("no network access"));
  EXPECT_TRUE(UpdatesSettingsPane::networkStatement(true).contains("grep Seccomp /proc/"));
}

TEST(StoredSettingsPane, EmptyStoresConfirmationAndReceipt) {
  Fixture f;
  auto model = std::make_shared<StoredSettings>(f.stores());
  StoredSettingsPane pane(model, 0);
  QString text = allText(pane);
  EXPECT_TRUE(text.contains("None"));
  // The two empty groups act differently: the button for saved reviews stays visible but disabled,
  // while the one for the whole Bates record is not there at all.
  EXPECT_FALSE(buttonNamed(pane, "Delete All…")->isEnabled());
  for (const char* empty : {"No Office projects on this computer.", "No pseudonym keys on this computer.",
                            "No Bates numbers recorded on this computer."})
    EXPECT_TRUE(text.contains(empty)) << empty;
  EXPECT_EQ(buttonNamed(pane, "Delete the Whole Record…"), nullptr);

  f.stores().projects.save(duzadezi::Mapping(), "Smith v Jones");
  // The project was saved behind the model's back, so the model has to read the stores again
  // before it can list it.
  model->reload();
  settle();
  QString asked;
  // This replaces the question dialog, which would otherwise wait for a person. It keeps the title
  // and answers no.
  pane.setConfirm([&asked](const QString& title, const QString&) {
    asked = title;
    return false;
  });
  pane.request(StoredSettings::Deletion::project("Smith v Jones"));
  EXPECT_EQ(asked, "Delete the project “Smith v Jones”?");
  // After a no, the project is still there and no sheet has opened, so request() must ask before
  // it deletes.
  EXPECT_EQ(model->projects().size(), 1u);
  EXPECT_EQ(pane.sheet(), nullptr);

  pane.setConfirm([](const QString&, const QString&) { return true; });
  pane.request(StoredSettings::Deletion::project("Smith v Jones"));
  settle();
  ASSERT_NE(pane.sheet(), nullptr);
  // The sheet holds the receipt of the deletion just made, and the pane behind it has already been
  // redrawn without the project.
  EXPECT_TRUE(pane.sheet()->receipt().allDeleted());
  EXPECT_TRUE(model->projects().empty());
  EXPECT_TRUE(allText(pane).contains("No Office projects on this computer."));
  // Return closes the sheet, which drops the receipt.
  QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Sent straight to the sheet, so the test does not depend on which window has the keyboard
  // focus.
  QApplication::sendEvent(pane.sheet(), &returnKey);
  settle();
  EXPECT_EQ(pane.sheet(), nullptr);
  EXPECT_FALSE(model->receipt().has_value());
}

TEST(ReceiptSheet, ShowsEachPartAndSavesOrSaysWhyNot) {
  using Part = kit::DeletionReceipt::Item::Part;
  // A receipt without items has nothing that failed, so it reads as "Deleted" and shows no rows.
  kit::DeletionReceipt none;
  none.deletedAt = std::chrono::system_clock::now();
  ReceiptSheet empty(none, 0);
  EXPECT_EQ(empty.findChild<QLabel*>("receiptTitle")->text(), "Deleted");
  EXPECT_TRUE(
      empty.findChild<QLabel*>("receiptStatement")->text().startsWith("Every part listed is gone from this computer"));
  EXPECT_TRUE(empty.findChildren<QLabel*>("receiptValue").isEmpty());

  kit::DeletionReceipt partial = none;
  partial.kind = kit::DeletionReceipt::Kind::savedReviews;
  partial.count = 0;
  // One failed part is enough to change the title and the statement, even though the file is gone.
  partial.items = {{Part::key, false}, {Part::file, true}};
  ReceiptSheet sheet(partial, 0);
  EXPECT_EQ(sheet.findChild<QLabel*>("receiptTitle")->text(), "Not everything was deleted");
  EXPECT_TRUE(sheet.findChild<QLabel*>("receiptStatement")->text().contains("still on this computer"));
  const auto values = sheet.findChildren<QLabel*>("receiptValue");
  ASSERT_EQ(values.size(), 2);
  EXPECT_EQ(values[0]->text(), "Not deleted");
  // The accessible name repeats which part is meant, because "Not deleted" alone says nothing to
  // someone who hears it without seeing the row.
  EXPECT_EQ(values[0]->accessibleName(), "The key in this computer's keyring: Not deleted");
  EXPECT_EQ(values[1]->text(), "Deleted");

  TempFolder folder;
  const platform::Bytes seed = platform::crypto::randomBytes(32);
  // Supplies a key made for this test, so that saving does not turn to the user's own signing key.
  // The false goes with the notice about a one-time key checked at the end.
  sheet.setKeySource([&seed] { return Identity::SigningKey{platform::SecureBytes(seed), false}; });
  QString proposed;
  // An empty answer means that the person closed the file dialog. That is no failure, so no
  // problem is shown and nothing may be written.
  sheet.setChooser([&](const QString& name) -> std::optional<fs::path> {
    proposed = name;
    return std::nullopt;
  });
  sheet.save();
  EXPECT_FALSE(sheet.problem().has_value());
  // Only the start of the year is compared, since the receipt is dated with the current time.
  EXPECT_TRUE(proposed.startsWith("Deletion receipt 20"));
  EXPECT_TRUE(fs::is_empty(folder.path()));

  // The folder "nowhere" was never made, so writing fails, and the reason must appear in the sheet
  // instead of leaving it as an exception.
  sheet.setChooser([&](const QString&) -> std::optional<fs::path> { return folder / "nowhere" / "receipt.pdf"; });
  sheet.save();
  ASSERT_TRUE(sheet.problem().has_value());
  EXPECT_TRUE(sheet.problem()->startsWith("The receipt was not saved: "));

  sheet.setChooser([&](const QString&) -> std::optional<fs::path> { return folder / "receipt.pdf"; });
  sheet.save();
  // The successful save must also clear the problem left by the failed one.
  EXPECT_FALSE(sheet.problem().has_value());
  EXPECT_TRUE(fs::exists(folder / "receipt.json"));
  EXPECT_TRUE(fs::exists(folder / "receipt.pdf"));
  EXPECT_FALSE(sheet.receipt().signature.has_value());  // the sheet keeps showing the unsigned receipt
  auto* notice = sheet.findChild<QLabel*>("receiptNotice");
  EXPECT_TRUE(notice->text().contains("one-time key"));
}

// Pictures of every tab for a person to look at: light, dark, and the largest text size. Runs
// only when CALVERIN_SCREENSHOT_DIR names a folder (under Xvfb, with the xcb platform).
TEST(SettingsScreens, EveryTabInEachAppearance) {
  const QString folder = qEnvironmentVariable("CALVERIN_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "CALVERIN_SCREENSHOT_DIR is not set";
  // The name goes into the file name, and the other two values are written to the settings before
  // the view is built.
  struct Look {
    const char* name;
    const char* appearance;
    int step;
  };
  for (const Look& look : {Look{"light", "light", 0}, Look{"dark", "dark", 0}, Look{"size2", "light", 2}}) {
    Fixture f;
    f.settings.setValue("appearance", QString::fromLatin1(look.appearance));
    f.settings.setValue("textSizeStep", look.step);
    // The appearance is applied from the same file before the window exists, so its widgets are
    // drawn in the right colours from the start.
    AppearanceSetting::apply(QSettings(f.settings.file(), QSettings::IniFormat));
    f.recordSample();
    FakeUpdates updates;
    // An update on offer makes the Updates tab show its fullest state, with a status line and
    // three buttons.
    updates.current = platform::UpdateStatus(platform::UpdateStatus::Available{"2.1", std::nullopt});
    SettingsView view(inputs(f, &updates));
    view.show();
    for (SettingsTab tab : allSettingsTabs()) {
      view.tabs()->setCurrentIndex(static_cast<int>(tab));
      // Lets the layout and pending redraws finish, since grab() takes the window as it is at that
      // moment.
      settle();
      // A picture is named after the look and the tab's raw value, for example
      // "dark-profiles.png", so the three looks do not overwrite one another.
      const QString file = QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(look.name), rawValue(tab));
      EXPECT_TRUE(view.grab().save(file)) << file.toStdString();
    }
  }
}
