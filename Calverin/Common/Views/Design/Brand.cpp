/*
 * Draws the brand mark, a bar three times as wide as high with a square cut into it, and sets it
 * beside the name in a serif font. Widget painting goes through the static paintMark, which can
 * fill a frame on any painter. Colours are resolved at each paint, so a repaint picks up a changed
 * appearance.
 */
#include "Common/Views/Design/Brand.h"

#include "calverin/platform/Resources.h"
#include "Common/Views/Design/DesignSystem.h"
#include "Common/Views/Design/ViewPieces.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace calverin::app {

CalverinMark::CalverinMark(double width, QWidget* parent) : QWidget(parent), width_(width) {
  setFixedSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(width / 3)));
  setAccessibleName(QString());  // decorative
}

QRectF CalverinMark::squareFor(double width) {
  const double h = width / 3;
  // Bars lower than 12, so narrower than 36, stay plain. At width 48 the height is 16 and the
  // square is 6 wide, inset 5 from the left, top and bottom.
  if (h < 12) return {};
  return QRectF(5 * h / 16, 5 * h / 16, width / 8, width / 8);
}

void CalverinMark::paintMark(QPainter& painter, const QRectF& frame) {
  painter.fillRect(frame, DesignSystem::resolve(DesignSystem::ink()));
  const QRectF square = squareFor(frame.width());
  if (!square.isEmpty())
    painter.fillRect(square.translated(frame.topLeft()), DesignSystem::resolve(DesignSystem::surface()));
}

void CalverinMark::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  paintMark(painter, QRectF(0, 0, width_, width_ / 3));
}

QFont CalverinWordmark::nameFont(double size) {
  // The font is registered once, on first use; a missing resource, or a file that yields no
  // family, settles on the fallback for the rest of the run.
  static const QString family = [] {
    try {
      const auto resources = platform::Resources::locate();
      if (const auto path = resources.find("Fonts/SourceSerif4-Semibold.otf")) {
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path->string()));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) return families.front();
      }
    } catch (const platform::ResourceError&) {}
    return QStringLiteral("DejaVu Serif");
  }();
  QFont font(family);
  font.setPointSizeF(size);
  font.setWeight(QFont::DemiBold);
  return font;
}

CalverinWordmark::CalverinWordmark(double size, bool mark, QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(static_cast<int>(std::lround(0.4 * size)));
  // The mark scales with the text: size 24 gives a width of 42 and a height of 14, enough for the
  // square, while size 16 gives a plain bar.
  if (mark) layout->addWidget(new CalverinMark(1.75 * size, this), 0, Qt::AlignVCenter);
  auto* name = new QLabel(QStringLiteral("Calverin"), this);
  name->setFont(nameFont(size));
  setInk(name, DesignSystem::ink());
  layout->addWidget(name, 0, Qt::AlignVCenter);
  setAccessibleName(QStringLiteral("Calverin"));
}

}  // namespace calverin::app
