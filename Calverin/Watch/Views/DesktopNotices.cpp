/*
 * Talks to the desktop over the D-Bus session bus without making the caller wait. The constructor
 * asks the notification server what it supports, and the answer arrives later through the event
 * loop in capabilities_. Each notice reads that field at the moment it is sent, so one sent before
 * the answer is escaped as for a markup server. The badge takes a separate path, as a broadcast
 * signal that needs no receiver.
 */
#include "Watch/Views/DesktopNotices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace calverin::app {

DesktopNotices::DesktopNotices(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities"));
  // Without this the query itself could launch a notification server. With none running the call
  // ends in an error and capabilities_ stays unset.
  call.setAutoStartService(false);
  // The watcher is a child of this object, so destroying the object before the reply also drops
  // the pending handler.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
    const QDBusPendingReply<QStringList> reply = *done;
    if (!reply.isError()) capabilities_ = reply.value();
    done->deleteLater();
  });
}

// With "body-markup" listed, or with no list yet, the "<" in "a<b.pdf" is replaced by an entity; a
// list without it, even an empty one, returns the text unchanged.
QString DesktopNotices::body(const QString& text, const std::optional<QStringList>& capabilities) {
  // A file name with a "<" in it is shown as it is: where the server reads markup it is escaped,
  // where it does not, escaping would show the entities instead.
  if (capabilities && !capabilities->contains(QStringLiteral("body-markup"))) return text;
  return text.toHtmlEscaped();
}

void DesktopNotices::notify(const std::string& title, const std::string& body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // The body is plain text: servers that read markup would otherwise read a file name as markup.
  const QString plain = DesktopNotices::body(QString::fromStdString(body), capabilities_);
  // Order and D-Bus types must match the Notify signature: 0u replaces no earlier notice, and -1
  // leaves the display time to the server.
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
  // A count of 0 is still sent, with count-visible false, so that a number shown earlier goes
  // away.
  properties.insert(QStringLiteral("count-visible"), count > 0);
  signal << QString::fromLatin1(kAppURI) << properties;
  bus.send(signal);
}

}  // namespace calverin::app
