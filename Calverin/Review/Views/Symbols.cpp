/*
 * Turns a symbol name into a QIcon: the name picks an SVG fragment from a table, icon() wraps it
 * in a complete 24 × 24 document in the wanted colour, and fromSVG() paints that document into one
 * pixmap per size. has() and icon() read the same table, so a name passes has() exactly when
 * icon() has something to draw. Pixmaps and the application palette are used, so a QApplication
 * must exist first.
 */
#include "Review/Views/Symbols.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include <map>

namespace calverin::app::Symbols {

namespace {

// 24 × 24 drawings, stroked in "currentColor".
const std::map<QString, QString>& drawings() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. Entries hold shapes only; line width, caps and colour come from the wrapper in icon().
  // The wrapper sets fill='none', so a shape is solid only where it names a fill itself.
  static const std::map<QString, QString> all = {
      {"chevron.left", "<path d='M15 5l-7 7 7 7'/>"},
      {"chevron.right", "<path d='M9 5l7 7-7 7'/>"},
      {"chevron.left.to.line", "<path d='M17 5l-7 7 7 7M6 5v14'/>"},
      {"chevron.right.to.line", "<path d='M7 5l7 7-7 7M18 5v14'/>"},
      {"minus.magnifyingglass", "<circle cx='10' cy='10' r='6'/><path d='M14.5 14.5L20 20M7 10h6'/>"},
      {"plus.magnifyingglass", "<circle cx='10' cy='10' r='6'/><path d='M14.5 14.5L20 20M7 10h6M10 7v6'/>"},
      {"1.magnifyingglass", "<circle cx='10' cy='10' r='6'/><path d='M14.5 14.5L20 20M9 8l1.5-1v6'/>"},
      {"viewfinder", "<path d='M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5'/>"},
      {"arrow.left.and.right", "<path d='M3 12h18M7 8l-4 4 4 4M17 8l4 4-4 4'/>"},
      {"rectangle.split.1x2", "<rect x='6' y='3' width='12' height='18' rx='1'/><path d='M6 12h12'/>"},
      {"rectangle.portrait", "<rect x='6' y='3' width='12' height='18' rx='1'/>"},
      {"rectangle.split.2x1", "<rect x='3' y='5' width='18' height='14' rx='1'/><path d='M12 5v14'/>"},
      {"rectangle.split.2x2", "<rect x='3' y='3' width='18' height='18' rx='1'/><path d='M12 3v18M3 12h18'/>"},
      {"eye", "<path d='M2 12s4-7 10-7 10 7 10 7-4 7-10 7S2 12 2 12z'/><circle cx='12' cy='12' r='3'/>"},
      {"rectangle.fill", "<rect x='3' y='7' width='18' height='10' rx='1' fill='currentColor'/>"},
      {"rectangle", "<rect x='3' y='7' width='18' height='10' rx='1'/>"},
      {"cursorarrow", "<path d='M6 3l12 10-6 1 3 6-2 1-3-6-4 4z'/>"},
      {"character.cursor.ibeam", "<path d='M9 4h6M9 20h6M12 4v16M3 16l2-8 2 8M3.8 13h2.4'/>"},
      {"rectangle.dashed", "<rect x='3' y='6' width='18' height='12' rx='1' stroke-dasharray='3 2'/>"},
      {"doc.fill", "<path d='M6 2h8l5 5v15H6z' fill='currentColor'/>"},
      {"slider.horizontal.3",
       "<path d='M3 6h18M3 12h18M3 18h18'/><circle cx='8' cy='6' r='2'/><circle cx='16' cy='12' r='2'/><circle cx='10' "
       "cy='18' r='2'/>"},
      {"tag", "<path d='M3 3h8l10 10-8 8L3 11z'/><circle cx='7.5' cy='7.5' r='1.5'/>"},
      {"doc.text", "<path d='M6 2h8l5 5v15H6zM9 12h7M9 16h7'/>"},
      {"sidebar.left", "<rect x='3' y='4' width='18' height='16' rx='1'/><path d='M9 4v16'/>"},
      {"sidebar.right", "<rect x='3' y='4' width='18' height='16' rx='1'/><path d='M15 4v16'/>"},
      {"gearshape",
       "<circle cx='12' cy='12' r='3'/><path d='M12 2v4M12 18v4M2 12h4M18 12h4M5 5l3 3M16 16l3 3M5 19l3-3M16 8l3-3'/>"},
      {"xmark.octagon", "<path d='M8 2h8l6 6v8l-6 6H8l-6-6V8z'/><path d='M9 9l6 6M15 9l-6 6'/>"},
      {"exclamationmark.triangle", "<path d='M12 3l10 18H2z'/><path d='M12 10v5M12 17.5v.5'/>"},
      {"clock.arrow.circlepath", "<path d='M4 12a8 8 0 1 0 3-6.2M4 4v4h4'/><path d='M12 8v4l3 2'/>"},
      {"checkmark.circle", "<circle cx='12' cy='12' r='9'/><path d='M8 12l3 3 5-6'/>"},
      {"doc.on.doc", "<path d='M8 6h8l4 4v12H8zM4 2h8v4'/><path d='M4 2v16h4'/>"},
      {"square.stack.3d.up", "<path d='M12 3l9 5-9 5-9-5zM3 12l9 5 9-5M3 16l9 5 9-5'/>"},
  };
  return all;
}

}  // namespace

bool has(const QString& name) { return drawings().count(name) > 0; }

QIcon icon(const QString& name, QColor color) {
  const auto it = drawings().find(name);
  if (it == drawings().end()) return {};
  // The colour is settled here and painted into the pixmaps. An icon made earlier keeps its old
  // colour when the palette changes and has to be asked for again.
  if (!color.isValid()) color = QApplication::palette().color(QPalette::WindowText);
  // The two-argument arg() fills both %1 places and %2 in one pass, so the inserted fragment is
  // not searched for place markers. color.name() has the form #rrggbb and drops alpha: a
  // half-transparent red is drawn as opaque #ff0000.
  const QString svg = QStringLiteral(
                          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='%1' "
                          "stroke-width='1.6' stroke-linecap='round' stroke-linejoin='round' color='%1'>%2</svg>")
                          .arg(color.name(), QString(it->second).replace(QLatin1String("currentColor"), color.name()));
  return fromSVG(svg, {16, 24, 32, 48});
}

QIcon fromSVG(const QString& svg, std::initializer_list<int> sides) {
  // Parsed once and painted for each side. If the text is not valid SVG, nothing is painted and
  // the icon holds transparent pixmaps, unlike the null icon that icon() returns for an unknown
  // name.
  QSvgRenderer renderer(svg.toUtf8());
  QIcon result;
  for (const int side : sides) {
    QPixmap pixmap(side, side);
    // A new pixmap's contents are undefined, so it is cleared before the strokes go on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Without target bounds the drawing is stretched over the whole square, so a document that is
    // not square comes out distorted.
    renderer.render(&painter);
    painter.end();
    result.addPixmap(pixmap);
  }
  return result;
}

}  // namespace calverin::app::Symbols
