#pragma once
// The menu bar of the review window: opening documents, the command-line tools, text size,
// zoom, keyboard shortcuts and the About panel.
#include <QString>

class QMainWindow;
class QWidget;

namespace calverin::app {

class CalverinApp;
class ReziWindow;

void installMenus(QMainWindow& window, CalverinApp& app);
// The Office Files window's own menu bar: File with the Office group, Edit, View, Office, Window
// and Help. `office` is the window's content, whose undo list, columns and text the menus reach.
void installOfficeMenus(QMainWindow& window, CalverinApp& app, ReziWindow& office);
// The About panel's text: the privacy claim, what the app is, and how to check it has no network
// when its network is switched off (`networkDenied`); when it is not, it says so instead.
QString aboutText(bool networkDenied);
// The same for this process.
QString aboutText();

}  // namespace calverin::app
