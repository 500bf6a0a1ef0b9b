#pragma once
// What the review window shows before a document is open: the wordmark and version, the commands,
// and a page to drop a document on, with the claim that it is read on this computer only.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace calverin::app {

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

private:
  std::vector<QWidget*> buttons_;
};

// The drop target: an A4-shaped page with a band of wavy lines and the claim at its foot.
class DropPage : public QWidget {
  Q_OBJECT
public:
  explicit DropPage(QWidget* parent = nullptr);
  void setTargeted(bool targeted);
  bool isTargeted() const { return targeted_; }
  // The y of point j of line i on a page H high (the band's shape).
  static double lineY(int i, int j, double height);
  QSize sizeHint() const override { return {340, 481}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  bool targeted_ = false;
};

}  // namespace calverin::app
