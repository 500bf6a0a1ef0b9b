#pragma once
// The per-user settings file the app writes (INI form), the same file that code outside the GUI
// reads through the platform's Settings.
#include <QSettings>

#include <memory>

namespace calverin::app {

std::unique_ptr<QSettings> userSettings();

}  // namespace calverin::app
