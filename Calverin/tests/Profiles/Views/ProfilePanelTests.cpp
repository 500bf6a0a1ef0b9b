/*
 * Drives the profile and reason-code panels as a person would, with clicks, key events and chooser
 * callbacks, then checks both the widgets and the store behind them. A panel and its test share
 * one store, so an edit made in the widgets shows up as a draft, a saved profile or an installed
 * set. Questions and file choosers are answered by callbacks, which have to be set before the
 * action that would ask. The stores work in temporary folders, and the last test writes pictures
 * when an environment variable names a folder for them.
 */
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include "Profiles/Views/ProfilePanel.h"
#include "Profiles/Views/ReasonCodePanel.h"
#include "TempFolder.h"

namespace calverin::app {
namespace {
namespace fs = std::filesystem;
using kit::ManagedConfiguration;
using kit::RedactionProfile;
using platform::testing::TempFolder;

// Captures by value, because the reader is called after this function has returned. It ignores the
// report it is given and builds a new configuration from the captured copies on each call.
ProfileStore::ManagedReader managedBy(std::vector<RedactionProfile> locked, bool onlyLocked = false) {
  return [=](const ManagedConfiguration::Report&) {
    return ManagedConfiguration(locked, std::nullopt, onlyLocked, false, false, false);
  };
}

// The key code is 0, so the character travels in the event's text alone, which is what a line edit
// inserts. Text goes in at the cursor and replaces a selection; without a selection the old
// content stays. sendEvent delivers at once, so the result can be checked on the next line.
void typeText(QWidget* target, const QString& text) {
  target->setFocus();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(target, &press);
  }
}

// For keys a widget recognises by code, such as Return or Escape: the event carries no text.
// Unlike typeText it leaves the focus where it is.
void pressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// Every control a keyboard can reach says what it is.
std::vector<QString> unnamedControls(QWidget* root) {
  std::vector<QString> unnamed;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    // Visibility is measured against the root, so a control hidden within the panel is skipped
    // even though the root itself may not be on screen.
    if (widget->focusPolicy() == Qt::NoFocus || !widget->isVisibleTo(root)) continue;
    // The editor inside a spin box or combo box is named through its owner.
    if (widget->parentWidget() &&
        (widget->parentWidget()->inherits("QAbstractSpinBox") || widget->parentWidget()->inherits("QComboBox"))) {
      continue;
    }
    if (qobject_cast<QScrollBar*>(widget) || widget->inherits("QScrollArea") ||
        widget->inherits("QAbstractScrollArea")) {
      // A list widget is also a scroll area, but the keyboard moves through its rows, so it still
      // needs a name.
      if (!qobject_cast<QListWidget*>(widget)) continue;
    }
    QString name = widget->accessibleName();
    // A button's text serves as its name when no accessible name is set. Other widgets get no such
    // fallback.
    if (auto* button = qobject_cast<QAbstractButton*>(widget); button && name.isEmpty()) name = button->text();
    // A name of blanks counts as missing. The class name is collected so that a failed comparison
    // shows which kind of widget lacks one.
    if (name.trimmed().isEmpty()) unnamed.push_back(QString::fromLatin1(widget->metaObject()->className()));
  }
  return unnamed;
}

class ProfilePanelView : public ::testing::Test {
protected:
  // Declared before the store, so the folder exists when the store opens in it and is removed
  // after the store is gone.
  TempFolder home;
  ProfileStore store{home / "Profiles", managedBy({})};
};

TEST_F(ProfilePanelView, OpensOnDefaultWithDeleteDisabledAndEveryControlNamed) {
  ProfilePanel panel(store);
  panel.resize(720, 600);
  panel.show();
  // The folder starts empty, yet the Default profile is listed.
  ASSERT_EQ(panel.list()->count(), 1);
  EXPECT_EQ(panel.list()->currentRow(), 0);
  EXPECT_FALSE(panel.deleteButton()->isEnabled());
  EXPECT_EQ(panel.deleteButton()->toolTip(), "The Default profile can be changed but not deleted");
  EXPECT_FALSE(panel.bar()->isVisible());
  EXPECT_EQ(unnamedControls(&panel), std::vector<QString>{});
}

TEST_F(ProfilePanelView, EditingShowsTheBarAndCtrlSSaves) {
  ProfilePanel panel(store);
  panel.show();
  auto* name = panel.findChild<QLineEdit*>();
  ASSERT_NE(name, nullptr);
  // Selecting all first makes the typed text replace the old name; otherwise "Letters" would be
  // inserted into it.
  name->selectAll();
  typeText(name, "Letters");
  EXPECT_TRUE(panel.bar()->isVisible());
  EXPECT_EQ(panel.revertButton()->text(), "Revert");
  EXPECT_TRUE(panel.list()->item(0)->text().contains(QStringLiteral("●")));
  QShortcut* save = nullptr;
  for (auto* shortcut : panel.findChildren<QShortcut*>()) {
    if (shortcut->key() == QKeySequence(QKeySequence::Save)) save = shortcut;
  }
  ASSERT_NE(save, nullptr);
  // Emits the signal directly, since a real key press reaches a shortcut only through an active
  // window.
  emit save->activated();
  EXPECT_FALSE(panel.bar()->isVisible());
  EXPECT_EQ(store.defaultProfile()->name, "Letters");
  EXPECT_EQ(store.defaultProfile()->version, 2);
}

TEST_F(ProfilePanelView, NewProfileIsListedLastAndDeletingItAsksFirst) {
  ProfilePanel panel(store);
  panel.show();
  panel.addButton()->click();
  ASSERT_EQ(panel.list()->count(), 2);
  EXPECT_TRUE(panel.list()->item(1)->text().startsWith("Untitled"));
  // A profile that was never saved has nothing to revert to, so the button offers to discard it.
  EXPECT_EQ(panel.revertButton()->text(), "Discard");
  QString asked;
  // Stands in for the question: records its wording and answers yes. It has to be in place before
  // the delete button is clicked.
  panel.setConfirmDelete([&](const QString& title, const QString& message) {
    asked = title + " / " + message;
    return true;
  });
  panel.deleteButton()->click();
  EXPECT_EQ(asked, "Delete “Untitled”? / This profile has never been saved, so nothing is kept.");
  EXPECT_EQ(panel.list()->count(), 1);
  // With the new profile gone, editing falls back to the default one.
  EXPECT_EQ(store.editing(), std::optional<std::string>("default"));
}

TEST_F(ProfilePanelView, UnattendedUseNeedsTheTickedAcknowledgement) {
  ProfilePanel panel(store);
  panel.show();
  QCheckBox* toggle = nullptr;
  for (auto* box : panel.findChildren<QCheckBox*>()) {
    if (box->text() == "Allow unattended use") toggle = box;
  }
  ASSERT_NE(toggle, nullptr);
  panel.setAcknowledge([] { return false; });  // Cancel
  toggle->click();
  // The click has already ticked the box when the question is declined, so the panel must untick
  // it again.
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_TRUE(store.drafts().empty());
  panel.setAcknowledge([] { return true; });
  toggle->click();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(store.current("default")->acknowledgedUnattendedOn.has_value());
  toggle->click();
  EXPECT_FALSE(store.current("default")->allowUnattended);
  EXPECT_TRUE(store.drafts().empty());  // back to the saved profile

  // A screen reader toggles the box without a click: the same sheet, and the box never shows a
  // state the profile does not have.
  bool asked = false;
  // The assignment inside the negation notes that the question came up and returns false, which
  // declines it.
  panel.setAcknowledge([&asked] { return !(asked = true); });
  // toggle() emits toggled but not clicked, so a panel listening to clicks alone would miss this
  // change.
  toggle->toggle();
  EXPECT_TRUE(asked);
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(store.current("default")->allowUnattended);
  panel.setAcknowledge([] { return true; });
  toggle->toggle();
  EXPECT_TRUE(toggle->isChecked());
  EXPECT_TRUE(store.current("default")->allowUnattended);
  toggle->toggle();
  EXPECT_FALSE(toggle->isChecked());
  EXPECT_FALSE(store.current("default")->allowUnattended);

  // The sheet on its own: ticking its box enables the allow button, and Escape ends it as a
  // rejection.
  UnattendedAcknowledgement sheet;
  EXPECT_FALSE(sheet.allowButton()->isEnabled());
  sheet.confirmBox()->click();
  EXPECT_TRUE(sheet.allowButton()->isEnabled());
  sheet.show();
  pressKey(&sheet, Qt::Key_Escape);
  EXPECT_EQ(sheet.result(), QDialog::Rejected);
}

TEST_F(ProfilePanelView, CustomRulesRefuseAndRemove) {
  ProfilePanel panel(store);
  panel.show();
  QLineEdit* label = nullptr;
  QLineEdit* pattern = nullptr;
  for (auto* field : panel.findChildren<QLineEdit*>()) {
    if (field->accessibleName() == "Label") label = field;
    if (field->accessibleName() == "Regular expression") pattern = field;
  }
  ASSERT_TRUE(label && pattern);
  typeText(pattern, "K-[0-9]+");
  pressKey(pattern, Qt::Key_Return);  // no label: nothing added
  EXPECT_TRUE(store.drafts().empty());
  typeText(label, "Case");
  // The pattern is not typed again: the refused attempt must have left it in its field, so adding
  // a label is enough.
  pressKey(pattern, Qt::Key_Return);
  ASSERT_EQ(store.current("default")->customRules.size(), 1u);
  typeText(label, "Again");
  typeText(pattern, "K-[0-9]+");
  // The same pattern under another label is refused, so the count stays at one.
  pressKey(pattern, Qt::Key_Return);
  EXPECT_EQ(store.current("default")->customRules.size(), 1u);
  QPushButton* remove = nullptr;
  for (auto* button : panel.findChildren<QPushButton*>()) {
    if (button->accessibleName() == "Remove rule Case" && button->isVisibleTo(&panel)) remove = button;
  }
  ASSERT_NE(remove, nullptr);
  remove->click();
  EXPECT_TRUE(store.current("default")->customRules.empty());
}

TEST(ProfilePanelManaged, LockedProfileIsReadOnlyAndOnlyManagedDisablesAdding) {
  // Uses its own store instead of the fixture's, because the locked profile has to be passed in
  // when the store is built.
  TempFolder home;
  ProfileStore store(home / "Profiles", managedBy({ProfileStore::standardProfile("org", "Org")}, true));
  ProfilePanel panel(store);
  panel.show();
  EXPECT_FALSE(panel.addButton()->isEnabled());
  EXPECT_EQ(panel.addButton()->toolTip(), "Your organisation allows only its own profiles.");
  auto* name = panel.findChild<QLineEdit*>();
  EXPECT_FALSE(name->isEnabled());
  EXPECT_TRUE(panel.list()->item(0)->text().contains(QStringLiteral("(locked)")));
}

std::string setJSON(const std::string& id, int codes, bool isTemplate) {
  std::string list;
  for (int i = 0; i < codes; ++i) {
    // The comma goes before every code but the first: two codes give C0,C1 and none gives an empty
    // array.
    list += std::string(i ? "," : "") + R"({"code":"C)" + std::to_string(i) + R"(","labels":{"en":"x"}})";
  }
  return R"({"id":")" + id + R"(","name":"Set )" + id + R"(","version":"2","jurisdiction":"Testland","isTemplate":)" +
         (isTemplate ? "true" : "false") + R"(,"codes":[)" + list + "]}";
}

TEST(ReasonCodePanelView, RowsButtonsAndFiles) {
  TempFolder home;
  ReasonCodeStore store(home / "Sets", {}, [] {
    return std::vector<kit::ReasonCodeSet>{kit::ReasonCodeSet::fromJSON(setJSON("shipped", 8, true))};
  });
  ReasonCodePanel panel(store);
  panel.show();
  const auto shipped = store.bundled().front();
  // Eight codes fit on the line in full; the nine-code set further down shows the first eight and
  // "+1 more".
  EXPECT_EQ(ReasonCodePanel::codesLine(shipped), "C0  C1  C2  C3  C4  C5  C6  C7");
  EXPECT_EQ(ReasonCodePanel::detailsLine(shipped, false), "Testland · v2 · 8 codes · Shipped");
  // One code reads in the singular; a name with braces is shown as it stands.
  auto single = kit::ReasonCodeSet::fromJSON(setJSON("single", 1, false));
  single.jurisdiction = "Land {0}";
  EXPECT_EQ(ReasonCodePanel::detailsLine(single, true), "Land {0} · v2 · 1 code · Installed");

  std::ofstream(home / "nine.json") << setJSON("nine", 9, false);
  panel.setOpenChooser([&](const QString&, const QString&, const QString&) { return home / "nine.json"; });
  panel.installFromFile();
  ASSERT_EQ(store.installed().size(), 1u);
  EXPECT_EQ(ReasonCodePanel::codesLine(store.installed().front()), "C0  C1  C2  C3  C4  C5  C6  C7  +1 more");
  EXPECT_EQ(*store.notice(), "Set nine installed — 9 codes.");

  QStringList removeButtons;
  for (auto* button : panel.findChildren<QPushButton*>()) {
    if (button->isVisibleTo(&panel) && button->text() == "Remove…") removeButtons << button->accessibleName();
  }
  // The shipped set gets no visible Remove button; the installed one does.
  EXPECT_EQ(removeButtons, QStringList{"Remove Set nine"});
  EXPECT_EQ(unnamedControls(&panel), std::vector<QString>{});

  // Export writes the set as the store keeps it, under the proposed name.
  QString proposed;
  // Stays in place for the blank template too, so that save overwrites out.json and the name
  // recorded here.
  panel.setSaveChooser([&](const QString&, const QString& name, const QString&) {
    proposed = name;
    return home / "out.json";
  });
  panel.exportSet(store.installed().front());
  EXPECT_EQ(proposed, "nine.json");
  EXPECT_EQ(kit::ReasonCodeSet::read(home / "out.json"), store.installed().front());
  panel.saveBlankTemplate();
  EXPECT_EQ(proposed, "reason-codes-template.json");
  EXPECT_EQ(kit::ReasonCodeSet::read(home / "out.json").id, "your jurisdiction-draft");

  panel.setConfirmRemove([](const QString&, const QString&) { return false; });
  // Declining keeps the set. Accepting below takes it out of the store and deletes its file, which
  // is named after the set's id.
  panel.requestRemove(store.installed().front());
  EXPECT_EQ(store.installed().size(), 1u);
  panel.setConfirmRemove([](const QString&, const QString&) { return true; });
  panel.requestRemove(store.installed().front());
  EXPECT_TRUE(store.installed().empty());
  EXPECT_FALSE(fs::exists(home / "Sets/nine.json"));
}

}  // namespace
}  // namespace calverin::app

namespace calverin::app {
namespace {

// With CALVERIN_SCREENSHOT_DIR set, saves both panes for a person to look at.
TEST(ProfilePanesPicture, SavesScreenshotsWhenAsked) {
  // qgetenv gives an empty array for an unset variable, so unset and empty both skip the test.
  const QByteArray folder = qgetenv("CALVERIN_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "CALVERIN_SCREENSHOT_DIR not set";
  TempFolder home;
  ProfileStore store(home / "Profiles", managedBy({ProfileStore::standardProfile("org", "Organisation intake")}));
  ProfilePanel profiles(store);
  RedactionProfile edited = *store.defaultProfile();
  edited.productionStamp = ProfileEditing::defaultStamp();
  ProfileEditing::addRule(edited, "Case number", "K-[0-9]{4}");
  // The draft is set after the panel was built, so the picture shows the edits through the panel
  // following its store.
  store.setDraft(edited);
  profiles.resize(720, 600);
  profiles.show();
  // The folder must already exist, because saving a pixmap does not create one.
  profiles.grab().save(QString::fromUtf8(folder) + "/profiles.png");
  ReasonCodeStore sets(home / "Sets", {}, [] {
    return kit::ReasonCodeSet::loadFolder(std::filesystem::path(CALVERIN_SOURCE_DIR) / "resources/ReasonCodeSets");
  });
  ReasonCodePanel reasons(sets);
  reasons.resize(720, 600);
  reasons.show();
  reasons.grab().save(QString::fromUtf8(folder) + "/reason-codes.png");
  UnattendedAcknowledgement sheet;
  sheet.show();
  sheet.grab().save(QString::fromUtf8(folder) + "/acknowledgement.png");
}

}  // namespace
}  // namespace calverin::app
