#pragma once
// What the review window shows before a document is open: the wordmark and version, the commands,
// and a page to drop a document on, with the claim that it is read on this computer only.
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace calverin::app {

class DropPage;

// Runs `action` each time `widget` is shown (a start screen's "on appearance").
void whenShown(QWidget* widget, std::function<void()> action);

class StartScreen : public QWidget {
  Q_OBJECT
public:
  struct Command {
    QString title;
    QString keys;
    bool prominent = false;
    std::function<void()> action;
  };
  StartScreen(std::vector<Command> commands, std::function<void(const QStringList&)> onDrop, QWidget* parent = nullptr);
  static QString claim();
  static QString dropTitle();
  // The command rows, in the order given (the guided tour points at one).
  const std::vector<QWidget*>& commandRows() const { return buttons_; }
  // What the drop page invites ("Drop a PDF or an image here" unless set).
  void setDropTitle(const QString& title);
  QString dropPageTitle() const;
  // A line under the commands naming the profile documents are read under; empty: none.
  void setProfileLine(const QString& line);
  QString profileLine() const;
  // Lights the drop page while files are dragged over the window around it.
  void setDropTargeted(bool targeted);
  bool isDropTargeted() const;

  // A panel of the window's own under the commands, and the recent documents (the first five shown).
  void setWaiting(QWidget* panel);
  void setRecent(const std::vector<QUrl>& recent, std::function<void(const QUrl&)> onRecent);
  // The recent documents' rows, in order.
  const std::vector<QWidget*>& recentRows() const { return recentRows_; }

private:
  std::vector<QWidget*> buttons_;
  DropPage* page_ = nullptr;
  QLabel* profileLine_ = nullptr;
  QVBoxLayout* waiting_ = nullptr;
  QWidget* recentHolder_ = nullptr;
  QVBoxLayout* recentRowsLayout_ = nullptr;
  std::vector<QWidget*> recentRows_;
};

// The drop target: an A4-shaped page with a band of wavy lines and the claim at its foot.
class DropPage : public QWidget {
  Q_OBJECT
public:
  explicit DropPage(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QString title() const;
  void setTargeted(bool targeted);
  bool isTargeted() const { return targeted_; }
  // The y of point j of line i on a page H high (the band's shape).
  static double lineY(int i, int j, double height);
  QSize sizeHint() const override { return {340, 481}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool targeted_ = false;
  QLabel* title_ = nullptr;
};

}  // namespace calverin::app
