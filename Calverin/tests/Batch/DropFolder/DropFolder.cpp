// A folder window as a file manager shows one, for tests that drag a file out of the app: files
// dropped on it are copied into the folder it stands for, and each name is printed when it lands.
// Usage: calverin_drop_folder FOLDER [TITLE]
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTextStream>
#include <QVBoxLayout>

#include <cstdio>

namespace {

class FolderWindow : public QWidget {
public:
  explicit FolderWindow(QString folder) : folder_(std::move(folder)) {
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(QStringLiteral("Drop files here: %1").arg(folder_), this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    layout->addWidget(label_);
  }

protected:
  void dragEnterEvent(QDragEnterEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  }
  void dropEvent(QDropEvent* event) override {
    QStringList landed;
    for (const QUrl& url : event->mimeData()->urls()) {
      if (!url.isLocalFile()) continue;
      const QFileInfo source(url.toLocalFile());
      const QString target = QDir(folder_).filePath(source.fileName());
      // Never over a file that is there: a file manager would ask.
      if (QFileInfo::exists(target) || !QFile::copy(source.filePath(), target)) continue;
      landed << source.fileName();
      std::printf("landed %s\n", source.fileName().toUtf8().constData());
      std::fflush(stdout);
    }
    label_->setText(QStringLiteral("Landed: %1").arg(landed.join(QStringLiteral(", "))));
    event->acceptProposedAction();
  }

private:
  QString folder_;
  QLabel* label_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: calverin_drop_folder FOLDER [TITLE]\n");
    return 2;
  }
  FolderWindow window(QString::fromLocal8Bit(argv[1]));
  window.setWindowTitle(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("Drop Folder"));
  window.resize(360, 240);
  window.move(1040, 620);
  window.show();
  return app.exec();
}
