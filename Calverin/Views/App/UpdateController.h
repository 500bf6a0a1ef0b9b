#pragma once
// Holds whether update checks may run in this process. Updates come from the distribution's
// package manager; nothing here downloads or runs code.
namespace calverin::app {

class UpdateController {
public:
  explicit UpdateController(bool enabled) : enabled_(enabled) {}
  bool enabled() const { return enabled_; }

private:
  bool enabled_;
};

}  // namespace calverin::app
