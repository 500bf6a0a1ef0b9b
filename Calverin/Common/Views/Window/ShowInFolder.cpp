/*
 * Asks the file manager over the session bus to show the local files, and opens a folder through
 * the desktop when no normal reply comes.
 */
#include "Common/Views/Window/ShowInFolder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace calverin::app {

void showInFolder(const std::vector<QUrl>& urls) {
  QStringList items;
  for (const QUrl& url : urls)
    // ---- URIs as the file manager parses them: percent-encoded ("Calverin%20Exports").
    if (url.isLocalFile()) items << url.toString(QUrl::FullyEncoded);
  // ---- End of encoded URIs
  if (items.isEmpty()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << items << QString();
  // Blocks the caller for up to 3000 ms; an error, a timeout included, is not a ReplyMessage and
  // falls through to the folder.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
  if (reply.type() == QDBusMessage::ReplyMessage) return;
  // front() exists here, since an empty list has already returned.
  QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(urls.front().toLocalFile()).absolutePath()));
}

}  // namespace calverin::app
