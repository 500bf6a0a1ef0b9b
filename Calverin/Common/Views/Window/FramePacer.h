#pragma once
// Paints each window at most once a frame while keys come faster than a screen shows frames (a
// held or scripted key): one paint then shows the latest of several keys, where each key used to
// cost a paint and a flush of the whole window. A key after a pause, and every change not driven
// by keys, still paints at once.
#include <QObject>

#include <functional>
#include <map>

class QWidget;

namespace calverin::app {

class FramePacer : public QObject {
  Q_OBJECT
public:
  // About one frame of a 60 Hz screen.
  static constexpr int kFrameMs = 16;

  // `now`: milliseconds on a steady clock; a steady clock of its own when none is given.
  explicit FramePacer(std::function<qint64()> now = {}, QObject* parent = nullptr);

  // Paints put off to the end of their frame so far (for tests and measuring).
  int deferred() const { return deferred_; }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Window {
    qint64 lastPaint = 0;
    bool waiting = false;  // a paint was put off; the timer asks for it again
    bool due = false;      // that timer fired: the next paint goes ahead whatever the clock says
  };
  bool holdPaint(QWidget* window);

  std::function<qint64()> now_;
  bool keyed_ = false;  // whether a key came at all yet
  qint64 lastKey_ = 0;
  std::map<const QObject*, Window> windows_;
  int deferred_ = 0;
};

}  // namespace calverin::app
