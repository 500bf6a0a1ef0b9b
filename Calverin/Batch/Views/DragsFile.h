#pragma once
// Lets the user drag a written output file out of the window, onto a folder, the desktop or into
// another application. With no file the view is left as it is: no drag, no help text.
#include <filesystem>
#include <optional>

#include <QObject>
#include <QPoint>
#include <QString>

class QMimeData;
class QWidget;

namespace calverin::app {

class DragsFile : public QObject {
  Q_OBJECT
public:
  // Makes `view` the drag source of `url`, or undoes that when there is none.
  static void apply(QWidget* view, const std::optional<std::filesystem::path>& url);
  // The file `view` drags out, if any.
  static std::optional<std::filesystem::path> file(const QWidget* view);
  // "Drag the written file to where it goes"
  static QString helpText();
  // The payload: the file offered as a file, as file managers take it.
  static QMimeData* mimeData(const std::filesystem::path& url);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  explicit DragsFile(QWidget* view);
  std::optional<std::filesystem::path> url_;
  QPoint pressedAt_;
  bool pressed_ = false;
};

}  // namespace calverin::app
