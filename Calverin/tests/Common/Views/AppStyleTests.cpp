// The app's widget style in each appearance: a checked button stands apart from the others and a
// check box shows its edge against the panel it sits on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <memory>
#include <utility>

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

// The columns holding ink where two pictures of one size differ.
std::pair<int, int> inkColumns(const QImage& a, const QImage& b) {
  int left = a.width(), right = -1;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (std::abs(lightness(a.pixel(x, y)) - lightness(b.pixel(x, y))) >= 40) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
  return {left, right};
}

// A button that opens its menu at once (a project or profile chooser) keeps its title clear of the
// arrow that says so, whatever its title and appearance.
TEST(AppStyle, MenuArrowStandsBesideTheTitleOfAButtonThatOpensAMenu) {
  Restore restore;
  std::unique_ptr<QStyle> style(AppearanceSetting::makeStyle());
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    DesignSystem::setCurrentAppearance(appearance);
    for (const QString& title : {QStringLiteral("Choose a Project"), QStringLiteral("Tenancy files 2026"),
                                 QStringLiteral("W"), QStringLiteral("Saved Profiles")}) {
      SCOPED_TRACE(title.toStdString());
      QMenu menu;
      menu.addAction(QStringLiteral("New Project…"));
      const auto button = [&](const QString& text, bool withMenu) {
        auto b = std::make_unique<QToolButton>();
        b->setStyle(style.get());
        b->setPalette(DesignSystem::palette(appearance));
        b->setText(text);
        b->setPopupMode(QToolButton::InstantPopup);
        if (withMenu) b->setMenu(&menu);
        return b;
      };
      const auto titled = button(title, true);
      const QSize size = titled->sizeHint();
      titled->resize(size);
      const auto untitled = button(QString(), true);
      untitled->resize(size);
      const auto plain = button(QString(), false);
      plain->resize(size);
      const QImage withTitle = shot(*titled);
      const QImage arrowOnly = shot(*untitled);
      const auto [titleLeft, titleRight] = inkColumns(withTitle, arrowOnly);
      const auto [arrowLeft, arrowRight] = inkColumns(arrowOnly, shot(*plain));
      ASSERT_LE(titleLeft, titleRight);
      ASSERT_LE(arrowLeft, arrowRight);
      // A clear gap, not letters touching the arrow's tip: it reads as drawn over the title.
      EXPECT_GE(arrowLeft - titleRight, 4)
          << "title to " << titleRight << ", arrow from " << arrowLeft << " in " << size.width();
      EXPECT_LT(arrowRight, size.width());
    }
  }
}

}  // namespace
}  // namespace calverin::app
