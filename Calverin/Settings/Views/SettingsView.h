#pragma once
// The Settings window's content: nine tabs at one fixed pane size, the selected tab kept in the
// per-user setting "settingsTab" (and followed when something else writes it), every pane
// rebuilt at the new size or in the new colours when "textSizeStep" or "appearance" changes.
#include <QWidget>

#include <functional>
#include <memory>

#include "Settings/Model/SharedSettings.h"
#include "Settings/Model/StoredSettings.h"

class QComboBox;
class QLabel;
class QTabWidget;

namespace calverin::app {

class UpdateSource;

class SettingsView : public QWidget {
  Q_OBJECT
public:
  static constexpr int kPaneWidth = 720;
  static constexpr int kPaneHeight = 600;

  // What the window is built over; it owns none of it. A pane factory left empty shows a
  // placeholder for a tab whose pane is not in this build.
  struct Inputs {
    SharedSettings* settings = nullptr;
    UpdateSource* updates = nullptr;
    std::function<StoredSettings::Stores()> stores = [] { return StoredSettings::Stores::standard(); };
    // The organisation's managed switch, read each time the content is built.
    std::function<bool()> recentTurnedOff;
    std::function<void()> clearRecent;
    std::function<void()> openShortcuts;
    std::function<QWidget*()> profilesPane;
    std::function<QWidget*()> reasonCodesPane;
    std::function<QWidget*()> automationPane;
    std::function<QWidget*()> officePane;
  };

  explicit SettingsView(Inputs inputs, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }
  SettingsTab tab() const;
  // The pane shown for a tab.
  QWidget* pane(SettingsTab tab) const;
  static QString label(SettingsTab tab);

  // Opens the window at a tab the way other windows do: write the tab, then show the window.
  static void openAt(SharedSettings& settings, SettingsTab tab, const std::function<void()>& showWindow);

private:
  void build();
  QWidget* makePane(SettingsTab tab, int step);

  Inputs inputs_;
  QTabWidget* tabs_ = nullptr;
  bool building_ = false;
};

class OfficeSettings;

// The Office Files tab: the starting choice for new Office files.
class OfficeFilesPane : public QWidget {
  Q_OBJECT
public:
  OfficeFilesPane(SharedSettings& settings, int step, QWidget* parent = nullptr);
  QComboBox* picker() const { return picker_; }
  QLabel* description() const { return description_; }

private:
  OfficeSettings* model_ = nullptr;
  QComboBox* picker_ = nullptr;
  QLabel* description_ = nullptr;
};

}  // namespace calverin::app
