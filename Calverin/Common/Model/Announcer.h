#pragma once
// Where the model's accessibility announcements go; the window supplies the screen-reader one.
#include <QString>

namespace calverin::app {

class Announcer {
public:
  virtual ~Announcer() = default;
  // A high-priority announcement of `text`.
  virtual void announce(const QString& text) = 0;
};

}  // namespace calverin::app
