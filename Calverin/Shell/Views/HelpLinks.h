#pragma once
// Where the Help menu, the About panel and the settings send the user: the product website's pages
// and the help pages that come with the app, each falling back to the website when it is missing.
#include <QColor>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace calverin::app {

namespace HelpLinks {

QUrl site();
QUrl limits();
QUrl privacy();
QUrl terms();
QUrl security();
QUrl helpPages();
QUrl whatTheCheckCovers();
QUrl noConnection();
std::optional<QUrl> acknowledgements();
QUrl supportMail();

// Opens an address: a page that came with the app in a window of its own (no network), anything
// else in the user's browser or mail program.
void open(const QUrl& url, const QString& title, QWidget* parent);

}  // namespace HelpLinks

// The Help menu, in order: help, what the check covers, how to check it cannot connect; the tour
// and the keyboard shortcuts; the privacy notice and support; and the About panel.
struct HelpMenuActions {
  std::function<void()> takeTour;
  std::function<void()> showShortcuts;
};
void fillHelpMenu(QMenu& menu, QWidget* window, const HelpMenuActions& actions);

// A strip of eleven short bars, 132 × 4 points: a line of text with three words redacted.
QImage aboutBar(double pixelRatio, const QColor& label);
// The About panel: the app's name, version, the privacy claim, the strip and the links.
void showAboutPanel(QWidget* parent);

}  // namespace calverin::app
