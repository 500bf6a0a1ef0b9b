/*
 * Makes a widget a drag source through an event filter that lives as the widget's child under a
 * fixed name. apply finds, creates, updates or deletes that child by the name, and eventFilter
 * follows presses and moves until the pointer has gone far enough to start a drag.
 */
#include "Batch/Views/DragsFile.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace calverin::app {

QString DragsFile::helpText() { return tr("Drag the written file to where it goes"); }

QMimeData* DragsFile::mimeData(const std::filesystem::path& url) {
  // The caller owns the result; in eventFilter, QDrag takes it over.
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(QString::fromStdString(url.string()))});
  return data;
}

DragsFile::DragsFile(QWidget* view) : QObject(view) {
  setObjectName(QStringLiteral("DragsFile"));
  view->installEventFilter(this);
}

void DragsFile::apply(QWidget* view, const std::optional<std::filesystem::path>& url) {
  // Direct children only, so that a drag source on an inner widget is not taken for this one's.
  auto* drags = view->findChild<DragsFile*>(QStringLiteral("DragsFile"), Qt::FindDirectChildrenOnly);
  if (!url) {
    if (drags) {
      view->removeEventFilter(drags);
      delete drags;
      view->setToolTip(QString());
    }
    return;
  }
  if (!drags) drags = new DragsFile(view);
  drags->url_ = url;
  view->setToolTip(helpText());
}

std::optional<std::filesystem::path> DragsFile::file(const QWidget* view) {
  const auto* drags = view->findChild<DragsFile*>(QStringLiteral("DragsFile"), Qt::FindDirectChildrenOnly);
  return drags ? drags->url_ : std::nullopt;
}

bool DragsFile::eventFilter(QObject* watched, QEvent* event) {
  auto* view = qobject_cast<QWidget*>(watched);
  if (!view || !url_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      pressed_ = mouse->button() == Qt::LeftButton;
      pressedAt_ = mouse->position().toPoint();
      // Presses are noted but passed on, so the widget still handles its clicks.
      return false;
    }
    case QEvent::MouseButtonRelease:
      pressed_ = false;
      return false;
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!pressed_ || !(mouse->buttons() & Qt::LeftButton)) return false;
      // With a start distance of 10, a move of 6 across and 5 down counts as 11 and starts the
      // drag.
      if ((mouse->position().toPoint() - pressedAt_).manhattanLength() < QApplication::startDragDistance()) {
        return false;
      }
      // Cleared before exec, which runs until the drop and can take the release with it.
      pressed_ = false;
      auto* drag = new QDrag(view);
      drag->setMimeData(mimeData(*url_));
      drag->exec(Qt::CopyAction, Qt::CopyAction);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace calverin::app
