#pragma once
// A scroll bar that keeps a picture of its groove: while only the slider moves, a repaint copies
// that picture and has the style draw the slider and the arrow buttons on it, in the order it draws
// the whole bar, so the pixels are the same. Drawn whole, the groove's gradient and edge
// cover every row of a tall bar, and the raster engine hands fills of that many rows to its thread
// pool and waits for them: paging through a long document did that for each bar on every step.
#include <QImage>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>

namespace calverin::app {

class SteadyScrollBar : public QScrollBar {
  Q_OBJECT
public:
  explicit SteadyScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);
  // Whether the last repaint copied the kept picture (for tests).
  bool lastPaintUsedPicture() const { return lastUsedPicture_; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  // Everything the picture's pixels depend on.
  struct Key {
    QSize size;
    qreal ratio = 0;
    int state = 0;
    qint64 palette = 0;
    int direction = 0;
    bool atMinimum = false;
    bool atMaximum = false;
    bool noRange = false;
    const QStyle* style = nullptr;
    bool operator==(const Key&) const = default;
  };
  Key keyFor(const class QStyleOptionSlider& option) const;

  QImage picture_;
  Key key_;
  bool usable_ = false;  // the picture is opaque throughout, so copying it equals drawing it
  bool pressed_ = false;
  bool lastUsedPicture_ = false;
};

}  // namespace calverin::app
