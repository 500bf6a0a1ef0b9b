#pragma once
// The watch service's notices and waiting count on this desktop: notices through the
// freedesktop notification service, the count through the launcher-entry signal that docks and
// panels listen for. Both are sent and forgotten; with no session bus or no notification
// server nothing happens.
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "Watch/Model/WatchService.h"

namespace calverin::app {

class DesktopNotices final : public QObject, public WatchService::Desktop {
  Q_OBJECT
public:
  // The launcher entry's application id, as the installed desktop file names the app.
  static constexpr const char* kAppURI = "application://calverin.desktop";

  explicit DesktopNotices(QObject* parent = nullptr);
  void notify(const std::string& title, const std::string& body) override;
  void setBadge(int count) override;

  // A notice's body as sent to a server with these capabilities: escaped where the server reads
  // markup in bodies ("body-markup"), or while its capabilities are not known; as it is elsewhere.
  static QString body(const QString& text, const std::optional<QStringList>& capabilities);

private:
  // Asked once, without waiting; none until the server has answered.
  std::optional<QStringList> capabilities_;
};

}  // namespace calverin::app
