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

  // What the window fills in: the drop page's title, the line naming the profile (none: no line),
  // a panel of its own under the commands, and the recent documents (the first five shown).
  void setDropTitle(const QString& title);
  void setProfileLine(const QString& line);
  void setWaiting(QWidget* panel);
  void setRecent(const std::vector<QUrl>& recent, std::function<void(const QUrl&)> onRecent);
  // The recent documents' rows, in order.
  const std::vector<QWidget*>& recentRows() const { return recentRows_; }
  QString profileLineText() const;

private:
  std::vector<QWidget*> buttons_;
  QLabel* profile_ = nullptr;
  QVBoxLayout* waiting_ = nullptr;
  QWidget* recentHolder_ = nullptr;
  QVBoxLayout* recentRowsLayout_ = nullptr;
  std::vector<QWidget*> recentRows_;
  DropPage* page_ = nullptr;
};

// The drop target: an A4-shaped page with a band of wavy lines and the claim at its foot.
class DropPage : public QWidget {
  Q_OBJECT
public:
  explicit DropPage(QWidget* parent = nullptr);
  void setTitle(const QString& title);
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
