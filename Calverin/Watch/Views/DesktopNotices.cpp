#include "Watch/Views/DesktopNotices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace calverin::app {

DesktopNotices::DesktopNotices(QObject* parent) : QObject(parent) {}

void DesktopNotices::notify(const std::string& title, const std::string& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The body is plain text: servers that read markup would otherwise read a file name as markup.
  QString plain = QString::fromStdString(body).toHtmlEscaped();
  call << QStringLiteral("Calverin") << 0u << QStringLiteral("calverin") << QString::fromStdString(title) << plain
       << QStringList() << QVariantMap() << -1;
  call.setAutoStartService(false);
  bus.call(call, QDBus::NoBlock);
}

void DesktopNotices::setBadge(int count) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage signal =
      QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/calverin"),
                                 QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  QVariantMap properties;
  properties.insert(QStringLiteral("count"), static_cast<qint64>(count));
  properties.insert(QStringLiteral("count-visible"), count > 0);
  signal << QString::fromLatin1(kAppURI) << properties;
  bus.send(signal);
}

}  // namespace calverin::app
