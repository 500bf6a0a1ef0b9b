/*
 * Checks that drawScaledImage puts down the same pixels as one smooth QPainter::drawImage call.
 * paint() draws a noise image onto a fresh device either way, with the same backdrop, clip and
 * transform, and the test compares the two devices for equality. The loops cross every placement
 * with each source image, both device formats, and clipping off and on.
 */
#include "Review/Views/Viewer/PageSheet.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QRandomGenerator>

#include <cstring>

namespace calverin::app {
namespace {

// The pixels are written as 32-bit values first, so one loop serves every format, and converted
// last. Alpha is forced to 255, which keeps any colour valid as premultiplied. The same seed gives
// the same image on each run.
QImage noise(QSize size, QImage::Format format, quint32 seed) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator random(seed);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] = random.generate() | 0xff000000u;
  }
  return image.convertToFormat(format);
}

struct Placement {
  double scale;
  QPointF shift;
  QRectF target;
  double ratio;
};

// What the page shows: the image drawn over a backdrop, through the view's transform and under
// a clip of two pieces, as a view paints the part of it that was exposed.
QImage paint(const Placement& p, const QImage& image, QImage::Format format, bool clip, bool banded) {
  QImage device((QSizeF(700, 900) * p.ratio).toSize(), format);
  device.setDevicePixelRatio(p.ratio);
  device.fill(QColor(90, 100, 110));
  QPainter painter(&device);
  if (clip) painter.setClipRegion(QRegion(0, 37, 700, 300) + QRegion(120, 500, 333, 211));
  // The clip is set before the transform, so it stays in device coordinates and does not scale
  // with the page. Points are scaled first and then shifted: x = 12 at scale 0.8741 and shift 13.4
  // lands at 23.8892.
  painter.setTransform(QTransform::fromTranslate(p.shift.x(), p.shift.y()).scale(p.scale, p.scale));
  if (banded) {
    drawScaledImage(painter, p.target, image);
  } else {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(p.target, image);
  }
  return device;
}

TEST(ScaledImage, BandsDrawTheSamePixelsAsOneScaledDrawing) {
  const Placement placements[] = {
      {1.0, {0, 0}, {0, 0, 612, 792}, 1.0},
      {0.8741, {13.4, -250.7}, {12, 12, 612, 792}, 1.0},
      {1.37, {-3.25, 41.5}, {0, 0, 400, 611.3}, 1.0},
      {0.25, {100.5, 3.3}, {0, 0, 1700, 2200}, 1.0},
      {2.9, {-120, -800.1}, {5.5, 7.25, 300, 420}, 1.0},
      {1.13, {7.7, -31.9}, {0, 0, 612, 792}, 2.0},
  };
  const QImage images[] = {noise({226, 320}, QImage::Format_RGBX8888, 1), noise({113, 97}, QImage::Format_RGB32, 2),
                           noise({64, 900}, QImage::Format_ARGB32_Premultiplied, 3),
                           noise({226, 320}, QImage::Format_Grayscale8, 4)};
  for (const Placement& p : placements) {
    for (const QImage& image : images) {
      for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        for (const bool clip : {false, true}) {
          const QImage expected = paint(p, image, format, clip, false);
          const QImage actual = paint(p, image, format, clip, true);
          ASSERT_EQ(actual, expected) << "scale " << p.scale << " ratio " << p.ratio << ", image " << image.width()
                                      << "x" << image.height() << " format " << image.format() << ", on format "
                                      << format << (clip ? ", clipped" : "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace calverin::app
