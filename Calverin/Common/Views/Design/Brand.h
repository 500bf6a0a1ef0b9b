#pragma once
// The app's drawn mark (an ink bar with a light square near its left end) and its wordmark.
#include <QWidget>

namespace calverin::app {

class CalverinMark : public QWidget {
  Q_OBJECT
public:
  explicit CalverinMark(double width, QWidget* parent = nullptr);
  // The light square, or an empty rectangle when the mark is too small for it.
  static QRectF squareFor(double width);
  static void paintMark(QPainter& painter, const QRectF& frame);

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  double width_;
};

class CalverinWordmark : public QWidget {
  Q_OBJECT
public:
  CalverinWordmark(double size, bool mark, QWidget* parent = nullptr);
  // "Source Serif 4" semibold from the app's fonts, else DejaVu Serif.
  static QFont nameFont(double size);
};

}  // namespace calverin::app
