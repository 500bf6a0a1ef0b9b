#pragma once
// The About tab: which copy is installed, the privacy claim, help, support and legal links, and
// the maker's credit. Pages shipped with the app open offline in a text browser.
#include <QUrl>
#include <QWidget>

#include <optional>

namespace calverin::app {

class AboutSettingsPane : public QWidget {
  Q_OBJECT
public:
  explicit AboutSettingsPane(int step, QWidget* parent = nullptr);

  static QUrl website();
  static QString supportAddress();
  // A mail link to support whose subject is the app's name.
  static QUrl supportMail();
  // A page of the website, appended to its address as path components.
  static QUrl websitePage(const QString& path, const QString& fragment = QString());
  // The app's own page "<name>.html" from its resources; none when it is missing.
  static std::optional<QString> resourcePage(const QString& name);
  // Opens a page shipped with the app in a window of its own, without any network.
  static void showPage(const QString& file, const QString& title, QWidget* parent);
};

}  // namespace calverin::app
