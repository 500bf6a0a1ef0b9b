#pragma once
// The watch service's notices and waiting count on this desktop: notices through the
// freedesktop notification service, the count through the launcher-entry signal that docks and
// panels listen for. Both are sent and forgotten; with no session bus or no notification
// server nothing happens.
#include <QObject>
#include <QString>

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
};

}  // namespace calverin::app
