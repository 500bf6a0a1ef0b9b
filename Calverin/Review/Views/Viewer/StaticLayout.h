#pragma once
// The page grid of a static render in Qt's types. Kept apart from the review headers: the kit's
// intake declares another type of the same name as the writers' page geometry.
#include <QRectF>
#include <QSizeF>

#include <map>
#include <vector>

namespace calverin::app {

struct StaticLayout {
  static const double margin;
  static const double spacing;   // between pages of a row and between rows
  std::map<int, QRectF> frames;  // by page index, in points
  QSizeF size;                   // with the margins
  double tallestRow = 0;
};

StaticLayout staticLayout(const std::vector<QSizeF>& sizes, const std::vector<int>& shown, int columns);

}  // namespace calverin::app
