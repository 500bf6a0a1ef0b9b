/*
 * Compares SteadyScrollBar pixel by pixel with a plain QScrollBar under the same Fusion style,
 * palette, size and value. Equal images alone do not show how the bar was painted, so
 * lastPaintUsedPicture is also read after a paint: it must be true at rest and false while the
 * slider is pressed. Since it describes the last paint, each reading needs a call to shot before
 * it.
 */
#include "Common/Views/Design/SteadyScrollBar.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QStyleFactory>
#include <QTest>

#include <memory>

namespace calverin::app {
namespace {

struct BarShape {
  Qt::Orientation orientation;
  QSize size;
  int maximum;
  int pageStep;
};

// The bar as it shows on screen: painted over a backdrop, as a window paints it.
QImage shot(QScrollBar& bar, QImage::Format format) {
  QImage image(bar.size(), format);
  // The strong backdrop shows wherever a bar leaves pixels unpainted, so gaps count in the
  // comparison too.
  image.fill(QColor(200, 30, 90));
  // DrawChildren without DrawWindowBackground keeps render from first filling the image with the
  // widget's own background.
  bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// Serves the failure message; the verdict comes from comparing the images themselves.
int differingPixels(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < std::min(a.height(), b.height()); ++y)
    for (int x = 0; x < std::min(a.width(), b.width()); ++x) n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
  return n;
}

// setStyle does not take ownership, so the style must outlive the bar; the tests declare it first
// for that reason. The range is set here because a later setValue is clamped to it.
void configure(QScrollBar& bar, const BarShape& s, QStyle* style, const QPalette& palette) {
  bar.setStyle(style);
  bar.setPalette(palette);
  bar.resize(s.size);
  bar.setRange(0, s.maximum);
  bar.setPageStep(s.pageStep);
}

class SteadyScrollBarPixels : public ::testing::TestWithParam<BarShape> {};

TEST_P(SteadyScrollBarPixels, EveryPositionLooksAsTheStyleDrawsTheWholeBar) {
  const BarShape s = GetParam();
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  ASSERT_NE(fusion, nullptr);
  // A second palette shows whether colours follow the bar's palette rather than the style's
  // standard one.
  QPalette tinted = fusion->standardPalette();
  tinted.setColor(QPalette::Window, QColor(238, 236, 230));
  tinted.setColor(QPalette::Button, QColor(220, 226, 240));
  tinted.setColor(QPalette::WindowText, QColor(30, 30, 40));
  for (const QPalette& palette : {fusion->standardPalette(), tinted}) {
    for (const bool enabled : {true, false}) {
      QScrollBar plain(s.orientation);
      SteadyScrollBar steady(s.orientation);
      configure(plain, s, fusion.get(), palette);
      configure(steady, s, fusion.get(), palette);
      plain.setEnabled(enabled);
      steady.setEnabled(enabled);
      // Both ends, the steps next to them, and a sweep through the middle.
      std::vector<int> values{0, 1, 2, s.maximum - 2, s.maximum - 1, s.maximum};
      // Long ranges are sampled and short ones visited in full: 450000 gives steps of 4639, 100
      // gives steps of 1. Without the lower limit of 1, a maximum of 5 would give a step of 0 and
      // the loop would never end.
      for (int v = 0; v <= s.maximum; v += std::max(1, s.maximum / 97)) values.push_back(v);
      for (const int value : values) {
        plain.setValue(value);
        steady.setValue(value);
        for (const auto format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
          const QImage expected = shot(plain, format);
          const QImage actual = shot(steady, format);
          ASSERT_EQ(actual, expected) << differingPixels(actual, expected) << " pixels differ at value " << value
                                      << " of " << s.maximum << (enabled ? "" : ", disabled") << ", format " << format;
        }
        // A bar that always left the drawing to the style would match as well, so this makes sure
        // the picture was used.
        EXPECT_TRUE(steady.lastPaintUsedPicture()) << "value " << value;
      }
    }
  }
}

// In the long ranges many values share one slider pixel, while in the shortest each step moves the
// slider by several.
INSTANTIATE_TEST_SUITE_P(Bars, SteadyScrollBarPixels,
                         ::testing::Values(BarShape{Qt::Vertical, QSize(14, 801), 450000, 801},
                                           BarShape{Qt::Vertical, QSize(14, 802), 95000, 802},
                                           BarShape{Qt::Vertical, QSize(14, 300), 100, 60},
                                           BarShape{Qt::Vertical, QSize(16, 60), 10, 1},
                                           BarShape{Qt::Horizontal, QSize(640, 14), 2400, 640},
                                           BarShape{Qt::Horizontal, QSize(120, 14), 5, 4}));

TEST(SteadyScrollBar, APressedBarIsDrawnAsTheStyleDrawsIt) {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  SteadyScrollBar steady(Qt::Vertical);
  configure(steady, BarShape{Qt::Vertical, QSize(14, 400), 1000, 100}, fusion.get(), fusion->standardPalette());
  steady.setValue(500);
  // Half way along, the slider stands in the middle of the bar.
  const QPoint onSlider = steady.rect().center();
  QTest::mousePress(&steady, Qt::LeftButton, Qt::NoModifier, onSlider);
  // The press changes the bar's state, but the flag reflects it only after this paint.
  shot(steady, QImage::Format_RGB32);
  EXPECT_FALSE(steady.lastPaintUsedPicture());
  QTest::mouseRelease(&steady, Qt::LeftButton, Qt::NoModifier, onSlider);
  shot(steady, QImage::Format_RGB32);
  EXPECT_TRUE(steady.lastPaintUsedPicture());
}

}  // namespace
}  // namespace calverin::app
