/*
 * Keeps a list of registered windows and works out from Qt's active window and focus widget which
 * kind is in front and whether a page area has the focus. Application focus and state changes
 * schedule a refresh, while a registration refreshes at once; a signal goes out only for a value
 * that changed.
 */
#include "Common/Views/Window/WindowFocus.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace calverin::app {

WindowFocus::WindowFocus() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
    connect(app, &QApplication::focusChanged, this, [this] { scheduleRefresh(); });
    connect(app, &QGuiApplication::applicationStateChanged, this, [this] { scheduleRefresh(); });
  }
}

WindowFocus& WindowFocus::shared() {
  static WindowFocus* instance = new WindowFocus();  // lives as long as the app
  return *instance;
}

QWidget* WindowFocus::window(Kind kind) const {
  // Searched from the end, so the latest registered window of a kind wins.
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    if (it->kind == kind && it->window) return it->window;
  }
  return nullptr;
}

void WindowFocus::scheduleRefresh() {
  QPointer<WindowFocus> self(this);
  // A zero timer fires once control is back in the event loop, so refresh() reads the focus after
  // the change has finished.
  QTimer::singleShot(0, this, [self] {
    if (self) self->refresh();
  });
}

void WindowFocus::refresh() {
  QWidget* active = QApplication::activeWindow();
  std::optional<Kind> key;
  bool pageArea = false;
  if (active != nullptr) {
    for (const Registered& entry : windows_) {
      if (entry.window == active) {
        key = entry.kind;
        break;
      }
    }
    if (key == Kind::review) pageArea = dynamic_cast<PageArea*>(QApplication::focusWidget()) != nullptr;
  }
  if (key != key_) {
    key_ = key;
    emit keyChanged();
  }
  if (pageArea != pageArea_) {
    pageArea_ = pageArea;
    emit pageAreaChanged();
  }
}

void WindowFocus::forget(QWidget* window) {
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                [window](const Registered& e) { return !e.window || e.window == window; }),
                 windows_.end());
}

void WindowFocus::registerWindow(QWidget* window, Kind kind) {
  // Dropping the old entry first keeps one per window; registering again moves it to the end under
  // its new kind.
  forget(window);
  windows_.push_back({window, kind});
  refresh();
}

}  // namespace calverin::app
