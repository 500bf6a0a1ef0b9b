#pragma once
// The keyboard-shortcut window: the review window's keys in four groups, two columns, and the
// single-key toggle. The list is fixed; only the toggle changes anything.
#include "Review/Model/Commands/ShortcutList.h"

#include <QCheckBox>
#include <QSettings>
#include <QWidget>

#include <functional>
#include <memory>

namespace calverin::app {

// "Single-Key Shortcuts", bound to the "singleKeyDecisions" setting (on when unset or unreadable).
class SingleKeyShortcutsToggle : public QCheckBox {
  Q_OBJECT
public:
  explicit SingleKeyShortcutsToggle(std::shared_ptr<QSettings> settings, std::function<void()> changed = {},
                                    QWidget* parent = nullptr);
  bool enabledSetting() const;

private:
  std::shared_ptr<QSettings> settings_;
};

class KeyboardShortcutsView : public QWidget {
  Q_OBJECT
public:
  // `changed` runs after the toggle wrote the setting, so the menus can follow.
  explicit KeyboardShortcutsView(std::shared_ptr<QSettings> settings, std::function<void()> changed = {},
                                 QWidget* parent = nullptr);
  // The keys of a row as printed: Qt's native text, or the row's own wording.
  static QString printedKeys(const ShortcutList::Entry& entry);
  SingleKeyShortcutsToggle* toggle() const { return toggle_; }

private:
  SingleKeyShortcutsToggle* toggle_ = nullptr;
};

}  // namespace calverin::app
