/*
 * Carries file paths from a second launch to the instance already running. The running side calls
 * registerOnSessionBus(), after which Open() checks each request and passes it to deliver_. The
 * launching side needs no object: the static handOver() makes the call and sorts the reply into
 * three outcomes.
 */
#include "Shell/Views/FileHandoff.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <sys/stat.h>
#include <unistd.h>

namespace calverin::app {

FileHandoff::FileHandoff(std::function<void(const QStringList&)> deliver, QObject* parent)
    : QObject(parent), deliver_(std::move(deliver)) {}

std::optional<QString> FileHandoff::refusal(const QString& path) {
  if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
    return tr("Only absolute file paths are accepted: %1").arg(path);
  }
  const QByteArray native = path.toUtf8();
  // stat reads only up to the first NUL, so "/a\0b" would be judged as "/a" while the longer
  // string was passed on.
  if (native.contains('\0')) return tr("Only absolute file paths are accepted: %1").arg(path);
  struct stat info {};
  // stat follows a link, so a link to a regular file is judged by what it points at.
  if (::stat(native.constData(), &info) != 0) return tr("No file exists at %1").arg(path);
  if (!S_ISREG(info.st_mode)) return tr("Not a regular file: %1").arg(path);
  return std::nullopt;
}

bool FileHandoff::registerOnSessionBus() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The object goes first, so a caller that sees the name also finds Open behind it. If the name
  // can't be had, the object is withdrawn again.
  if (!bus.registerObject(QString::fromLatin1(kPath), this, QDBusConnection::ExportAllSlots)) return false;
  if (!bus.registerService(QString::fromLatin1(kService))) {
    bus.unregisterObject(QString::fromLatin1(kPath));
    return false;
  }
  return true;
}

void FileHandoff::Open(const QStringList& paths) {
  if (calledFromDBus()) {
    // The user id comes from the bus itself, looked up by the sender's bus name, not from anything
    // in the message. Direct calls within the process skip this check but not the path checks.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (!uid.isValid() || uid.value() != ::getuid()) {
      sendErrorReply(QDBusError::AccessDenied, tr("Only this user's programs may open files here."));
      return;
    }
  }
  for (const QString& path : paths) {
    if (const auto reason = refusal(path)) {
      // Nothing of a refused request is opened.
      if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, *reason);
      return;
    }
  }
  if (!paths.isEmpty() && deliver_) deliver_(paths);
}

FileHandoff::Handover FileHandoff::handOver(const QStringList& paths, QString* error) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()->isServiceRegistered(QString::fromLatin1(kService))) {
    return Handover::noInstance;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                     QString::fromLatin1(kInterface), QStringLiteral("Open"));
  call << paths;
  const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
  if (reply.type() == QDBusMessage::ReplyMessage) return Handover::delivered;
  // The instance may quit between the check above and the call; that counts as no instance. Other
  // errors, a timeout after ten seconds included, count as refused.
  if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")) return Handover::noInstance;
  if (error != nullptr) *error = reply.errorMessage();
  return Handover::refused;
}

}  // namespace calverin::app
