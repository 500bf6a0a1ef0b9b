#pragma once
// The app's one update owner. Updates come from the distribution's package manager, so the source
// it holds never checks, downloads or runs code; it still says whether the launch options or the
// organisation keep checks off, and it is what the Updates pane and the menu read.
#include "Settings/Model/UpdateSource.h"

#include <memory>

namespace calverin::platform {
class Settings;
}

namespace calverin::app {

class UpdateController {
public:
  // `enabled` is false for "--render" and "--verifier-probe" launches; `managed` is the
  // organisation's configuration ("updateChecksDisabled").
  UpdateController(bool enabled, const platform::Settings& managed);
  ~UpdateController();
  UpdateController(const UpdateController&) = delete;
  UpdateController& operator=(const UpdateController&) = delete;

  bool enabled() const { return enabled_; }
  bool turnedOffByOrganisation() const { return source_->turnedOffByOrganisation(); }
  // Whether checks run in this process: never here, the package manager does the updating.
  bool isRunning() const { return enabled_ && source_->isRunning(); }
  bool canCheckNow() const { return isRunning() && checkNowEnabled(*source_); }
  // What the Updates pane shows and answers through.
  UpdateSource& source() { return *source_; }

private:
  bool enabled_;
  std::unique_ptr<UpdateSource> source_;
};

}  // namespace calverin::app
