/*
 * Lays out the shortcut list as a fixed-size sheet of label grids, with the single-key toggle
 * under a dividing rule. The groups come from ShortcutList and are read once, in the constructor,
 * so the labels do not follow later changes. The toggle takes its state from the settings when it
 * is made, and from then on writes each change back before it calls `changed`.
 */
#include "Review/Views/Commands/KeyboardShortcutsView.h"

#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"
#include "Review/Model/Commands/ReviewCommandSet.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>

namespace calverin::app {

SingleKeyShortcutsToggle::SingleKeyShortcutsToggle(std::shared_ptr<QSettings> settings, std::function<void()> changed,
                                                   QWidget* parent)
    : QCheckBox(QCoreApplication::translate("ReviewCommands", "Single-Key Shortcuts"), parent),
      settings_(std::move(settings)) {
  // Set before the signal is connected, so showing the stored state neither writes the setting nor
  // calls `changed`.
  setChecked(enabledSetting());
  connect(this, &QCheckBox::toggled, this, [this, changed](bool on) {
    settings_->setValue("singleKeyDecisions", on);
    if (changed) changed();
  });
}

// Reads the setting and not the check box: a value written elsewhere shows up here while the box
// keeps its old state.
bool SingleKeyShortcutsToggle::enabledSetting() const {
  return ReviewCommandSet::readFlag(settings_->value("singleKeyDecisions"), true);
}

QString KeyboardShortcutsView::printedKeys(const ShortcutList::Entry& entry) {
  if (!entry.shown.isEmpty()) return entry.shown;
  // Only the first of an entry's keys is printed, and an entry without keys gives an empty text,
  // since value(0) of an empty list is an empty string. The portable "Ctrl+F" prints as ⌘F on
  // macOS.
  return QKeySequence::fromString(entry.keys.value(0), QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

KeyboardShortcutsView::KeyboardShortcutsView(std::shared_ptr<QSettings> settings, std::function<void()> changed,
                                             QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->setSpacing(16);
  // Holds the widget at its layout's size hint, so it cannot be resized by hand.
  outer->setSizeConstraint(QLayout::SetFixedSize);

  auto* columnsRow = new QHBoxLayout;
  columnsRow->setSpacing(32);
  for (const auto& column : ShortcutList::columns()) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    // Runs on through all groups of the column: a first group with three entries fills rows 0 to
    // 3, and the next heading goes to row 4.
    int row = 0;
    bool first = true;
    for (const auto& group : column) {
      auto* heading = new QLabel(group.heading);
      heading->setFont(DesignSystem::font(DesignSystem::bodySemiboldFont()));
      setInk(heading, DesignSystem::ink());
      heading->setAccessibleName(group.heading);
      heading->setAccessibleDescription(QStringLiteral("heading"));
      heading->setContentsMargins(0, first ? 0 : 16, 0, 4);
      heading->setObjectName(QStringLiteral("heading"));
      grid->addWidget(heading, row++, 0, 1, 2);
      first = false;
      for (const auto& entry : group.entries) {
        auto* keys = new QLabel(printedKeys(entry));
        keys->setObjectName(QStringLiteral("keys"));
        keys->setFont(DesignSystem::font(DesignSystem::monoCalloutFont()));
        setInk(keys, DesignSystem::inkSecondary());
        keys->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* title = new QLabel(entry.title);
        title->setObjectName(QStringLiteral("title"));
        title->setFont(DesignSystem::font(DesignSystem::bodyFont()));
        setInk(title, DesignSystem::ink());
        // Read as one: keys and title together.
        const QString spoken = keys->text() + QStringLiteral(", ") + entry.title;
        keys->setAccessibleName(spoken);
        title->setAccessibleName(spoken);
        grid->addWidget(keys, row, 0, Qt::AlignRight);
        grid->addWidget(title, row, 1, Qt::AlignLeft);
        ++row;
      }
    }
    columnsRow->addLayout(grid);
    // Keeps a shorter column at the top instead of stretching it to the height of the taller one.
    columnsRow->setAlignment(grid, Qt::AlignTop);
  }
  // The labels were made without a parent; they get this widget as theirs once their grids join
  // its layout.
  outer->addLayout(columnsRow);
  outer->addWidget(new Rule(Qt::Horizontal, this));

  auto* bottom = new QVBoxLayout;
  bottom->setSpacing(4);
  // Both arguments are moved from here and must not be used further down.
  toggle_ = new SingleKeyShortcutsToggle(std::move(settings), std::move(changed), this);
  bottom->addWidget(toggle_);
  // As the keys act: anywhere in the document (the page, its sidebar, the workbench's lists), not
  // while a text field has the keyboard.
  auto* note = secondaryLabel(QCoreApplication::translate(
      "KeyboardShortcuts", "Single letters work anywhere in the document, but not while you type in a field."));
  note->setObjectName(QStringLiteral("singleKeysNote"));
  bottom->addWidget(note);
  outer->addLayout(bottom);
}

}  // namespace calverin::app
