/*
 * Turns a symbol name and a colour into an icon: a name with a path of its own here is wrapped in
 * an SVG stroked in that colour, and any other name is passed on to the review window's Symbols.
 */
#include "Review/Views/Finish/FinishSymbols.h"

#include "Review/Views/Symbols.h"

namespace calverin::app::FinishSymbols {

namespace {

QString drawing(const QString& name) {
  if (name == QLatin1String("checkmark")) return QStringLiteral("<path d='M5 12.5l4.5 4.5L19 7'/>");
  if (name == QLatin1String("checkmark.seal")) {
    return QStringLiteral(
        "<path d='M12 2l2.4 1.8 3-.2.9 2.9 2.5 1.7-1 2.8 1 2.8-2.5 1.7-.9 2.9-3-.2L12 22l-2.4-1.8-3 .2-.9-2.9-2.5-1.7 "
        "1-2.8-1-2.8 2.5-1.7.9-2.9 3 .2z'/><path d='M8.5 12l2.5 2.5 4.5-5'/>");
  }
  if (name == QLatin1String("arrow.turn.down.right"))
    return QStringLiteral("<path d='M6 4v8a4 4 0 0 0 4 4h9M15 12l4 4-4 4'/>");
  // Empty means not drawn here, which icon() tests.
  return {};
}

}  // namespace

QIcon icon(const QString& name, const QColor& color) {
  const QString path = drawing(name);
  if (path.isEmpty()) return Symbols::icon(name, color);
  // color.name() gives #rrggbb, so alpha is dropped.
  const QString svg = QStringLiteral(
                          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='%1' "
                          "stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>%2</svg>")
                          .arg(color.name(), path);
  return Symbols::fromSVG(svg, {16, 24, 32});
}

}  // namespace calverin::app::FinishSymbols
