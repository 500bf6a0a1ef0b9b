/*
 * Passes Qt's show, hide and close events on as the window's own signals, and lets a close go
 * through unless the last-window check refuses it.
 */
#include "Shell/Views/SceneWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>

namespace calverin::app {

SceneWindow::SceneWindow(QString identifier, QWidget* parent)
    : QMainWindow(parent), identifier_(std::move(identifier)) {
  setObjectName(identifier_);
}

void SceneWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Spontaneous events come from the window system, such as minimising and restoring, and must not
  // count as the app showing or hiding the window.
  if (!event->spontaneous()) emit shown();
}

void SceneWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  if (!event->spontaneous()) emit hidden();
}

void SceneWindow::closeEvent(QCloseEvent* event) {
  int othersVisible = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Hidden windows do not count: with two hidden and this one visible, the check is asked.
    if (widget != this && widget->isVisible() && qobject_cast<SceneWindow*>(widget) != nullptr) {
      ++othersVisible;
    }
  }
  // Closing the last window quits the app, so it takes the same check as quitting.
  if (othersVisible == 0 && lastWindowCheck_ && !lastWindowCheck_()) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace calverin::app
