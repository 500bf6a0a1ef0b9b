/*
 * Pairs the launch's enabled flag with an update source built from the organisation's settings.
 */
#include "Shell/Views/UpdateController.h"

namespace calverin::app {

UpdateController::UpdateController(bool enabled, const platform::Settings& managed)
    : enabled_(enabled), source_(std::make_unique<PackageManagedUpdates>(managed)) {}

UpdateController::~UpdateController() = default;

}  // namespace calverin::app
