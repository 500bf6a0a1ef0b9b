// The app's widget style in each appearance: a checked button stands apart from the others and a
// check box shows its edge against the panel it sits on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>

#include "Common/Views/Design/AppearanceSetting.h"
#include "Common/Views/Design/DesignSystem.h"

namespace calverin::app {
namespace {

QImage shot(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_RGB32);
  image.fill(widget.palette().color(QPalette::Window));
  widget.render(&image);
  return image;
}

int lightness(QRgb pixel) { return QColor(pixel).lightness(); }

struct Restore {
  Appearance before = DesignSystem::currentAppearance();
  ~Restore() { DesignSystem::setCurrentAppearance(before); }
};

TEST(AppStyle, ChosenSegmentsAndCheckBoxEdgesShowInEveryAppearance) {
  Restore restore;
  std::unique_ptr<QStyle> style(AppearanceSetting::makeStyle());
  for (const Appearance appearance :
       {Appearance::light, Appearance::dark, Appearance::highContrastLight, Appearance::highContrastDark}) {
    DesignSystem::setCurrentAppearance(appearance);
    const QPalette palette = DesignSystem::palette(appearance);

    // Two segments of one choice, the first chosen: their fills (left of the title) differ plainly.
    QPushButton chosen(QStringLiteral("Keep")), other(QStringLiteral("Remove"));
    for (QPushButton* b : {&chosen, &other}) {
      b->setStyle(style.get());
      b->setPalette(palette);
      b->setCheckable(true);
      b->resize(160, 30);
    }
    chosen.setChecked(true);
    const QImage on = shot(chosen);
    const QImage off = shot(other);
    const int onFill = lightness(on.pixel(8, on.height() / 2));
    const int offFill = lightness(off.pixel(8, off.height() / 2));
    EXPECT_GE(std::abs(onFill - offFill), 24) << static_cast<int>(appearance) << ": " << onFill << " vs " << offFill;

    // A check box's edge against the window behind it.
    QCheckBox box(QStringLiteral("Remember recent documents"));
    box.setStyle(style.get());
    box.setPalette(palette);
    box.resize(box.sizeHint());
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = style->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    const QImage image = shot(box);
    const int behind = lightness(palette.color(QPalette::Window).rgb());
    int edge = 0;
    for (int x = indicator.left(); x <= indicator.left() + 1; ++x)
      edge = std::max(edge, std::abs(lightness(image.pixel(x, indicator.center().y())) - behind));
    EXPECT_GE(edge, 40) << static_cast<int>(appearance);
  }
}

}  // namespace
}  // namespace calverin::app
