/*
 * Supplies the package-managed update source and the test that decides whether a check can be
 * started.
 */
#include "Settings/Model/UpdateSource.h"

#include <QCoreApplication>

#include "calverin/platform/Settings.h"

namespace calverin::app {

UpdateSource::~UpdateSource() = default;

PackageManagedUpdates::~PackageManagedUpdates() = default;

// The setting is read once, here; when it is absent, checks do not count as turned off.
PackageManagedUpdates::PackageManagedUpdates(const platform::Settings& managed, QObject* parent)
    : UpdateSource(parent), turnedOff_(managed.boolean("updateChecksDisabled").value_or(false)) {}

// Gives no sentence when the organisation has turned checks off, which turnedOffByOrganisation()
// reports instead.
std::optional<QString> PackageManagedUpdates::updatedBy() const {
  if (turnedOff_) return std::nullopt;
  return QCoreApplication::translate("UpdatesSettingsPane",
                                     "Calverin is installed and updated by your system's package manager. It does "
                                     "not look for updates itself.");
}

// With PackageManagedUpdates this stays false, since isRunning() is.
bool checkNowEnabled(const UpdateSource& source) {
  return source.isRunning() && source.canCheckNow() && !source.status().isBusy();
}

}  // namespace calverin::app
