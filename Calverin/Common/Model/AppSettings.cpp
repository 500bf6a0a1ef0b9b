/*
 * Opens the INI file at the path the platform layer gives; each call hands the caller its own
 * QSettings object.
 */
#include "Common/Model/AppSettings.h"

#include "calverin/platform/Paths.h"

#include <QString>

namespace calverin::app {

std::unique_ptr<QSettings> userSettings() {
  const auto file = platform::paths::userSettingsFile();
  return std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
}

}  // namespace calverin::app
