#pragma once
// The Updates tab: automatic checks, the last check and "Check Now", the state of an update with
// the buttons it offers, what the app does on the network, and which copy is installed.
#include <QWidget>

#include "calverin/platform/UpdateStatus.h"

class QPushButton;

namespace calverin::app {

class SettingsForm;
class UpdateSource;

// One button for one offered action.
class UpdateActionButton : public QWidget {
  Q_OBJECT
public:
  UpdateActionButton(platform::UpdateAction action, UpdateSource& updates, QWidget* parent = nullptr);
  static QString title(platform::UpdateAction action);
  // Install and Install and Relaunch are the prominent ones.
  static bool prominent(platform::UpdateAction action);
  QPushButton* button() const { return button_; }

private:
  QPushButton* button_ = nullptr;
};

class UpdatesSettingsPane : public QWidget {
  Q_OBJECT
public:
  UpdatesSettingsPane(UpdateSource& updates, int step, QWidget* parent = nullptr);

  // What the Network section says: the app handles documents with its network switched off when
  // the filter is in place (and how to check it), and does not check for updates itself.
  static QString networkStatement(bool networkDenied);
  // "0.1.0 (build 0)".
  static QString versionLine();

private:
  void rebuild();

  UpdateSource& updates_;
  int step_;
  SettingsForm* form_ = nullptr;
};

}  // namespace calverin::app
