#pragma once
// The Automation pane of the Settings window: the watched folders with their mode, profile and
// Office files choice, the two-step add of a folder, stopping a folder after a confirmation, the
// open-at-login switch and the latest activity lines. It keeps no folder data of its own: it
// reads the watch service and changes the list only through the service's operations.
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

#include "Profiles/Model/ProfileStore.h"
#include "Watch/Model/WatchService.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QVBoxLayout;

namespace calverin::app {

class SettingsForm;

class WatchPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr int kRecentShown = 8;

  // What the pane needs of the desktop; tests give their own.
  struct Panels {
    // A folder chosen in an open panel with `button` and `message`; none when cancelled.
    std::function<std::optional<std::filesystem::path>(const QString& button, const QString& message,
                                                       bool canCreateFolders)>
        chooseFolder;
    // Asks before a folder stops being watched; true to go ahead.
    std::function<bool(const QString& title, const QString& message)> confirmStop;
    // The organisation's managed configuration.
    std::function<kit::ManagedConfiguration()> managed;
  };
  static Panels standardPanels(QWidget* parent);

  WatchPanel(WatchService& service, ProfileStore& profiles, QWidget* parent = nullptr);
  void setPanels(Panels panels) { panels_ = std::move(panels); }

  const std::optional<QString>& problem() const noexcept { return problem_; }
  const std::optional<kit::WatchedFolder>& removing() const noexcept { return removing_; }

  // The two-step add of a folder.
  void addFolder();
  // "Stop Watching…" on a folder's row: asks, then removes.
  void requestStop(const kit::WatchedFolder& folder);
  // The profile a folder row names: its own when saved, else the standard one.
  QString profileName(const kit::WatchedFolder& folder) const;
  static QString subtitle(const kit::WatchedFolder& folder, const QString& profileName);

  SettingsForm* form() const { return form_; }
  QCheckBox* loginSwitch() const { return login_; }
  QPushButton* addButton() const { return add_; }
  QList<QComboBox*> officePickers() const;
  QList<QPushButton*> stopButtons() const;

private:
  void rebuild();

  WatchService& service_;
  ProfileStore& profiles_;
  Panels panels_;
  std::optional<kit::WatchedFolder> removing_;
  std::optional<QString> problem_;
  QVBoxLayout* layout_ = nullptr;
  SettingsForm* form_ = nullptr;
  QCheckBox* login_ = nullptr;
  QPushButton* add_ = nullptr;
  bool rebuildQueued_ = false;
};

}  // namespace calverin::app
