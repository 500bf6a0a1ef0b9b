/*
 * Turns a symbol name and a colour into an icon. Names in the local table are filled into an SVG
 * text and rendered through Symbols::fromSVG(); other names go to Symbols. A name found in both
 * places uses the local drawing.
 */
#include "Batch/Views/BatchSymbols.h"

#include <map>

#include "Review/Views/Symbols.h"

namespace calverin::app::BatchSymbols {

namespace {

// 24 × 24 drawings: "C" is the symbol's colour, "K" the colour knocked out of a filled shape.
const std::map<QString, QString>& drawings() {
  static const std::map<QString, QString> all = {
      {"checkmark.circle.fill",
       "<circle cx='12' cy='12' r='10' fill='C' stroke='none'/><path d='M7.5 12.5l3 3 6-7' stroke='K' "
       "stroke-width='2.2'/>"},
      {"xmark.circle.fill",
       "<circle cx='12' cy='12' r='10' fill='C' stroke='none'/><path d='M8.5 8.5l7 7M15.5 8.5l-7 7' stroke='K' "
       "stroke-width='2.2'/>"},
      {"exclamationmark.triangle.fill",
       "<path d='M12 2.5l10.5 18.5H1.5z' fill='C' stroke='C' stroke-linejoin='round'/><path d='M12 9.5v5.5M12 "
       "17.6v.4' stroke='K' stroke-width='2.2'/>"},
      {"ellipsis.circle",
       "<circle cx='12' cy='12' r='9.5'/><circle cx='7.5' cy='12' r='1.2' fill='C'/><circle cx='12' cy='12' r='1.2' "
       "fill='C'/><circle cx='16.5' cy='12' r='1.2' fill='C'/>"},
      {"circle.dotted", "<circle cx='12' cy='12' r='9' stroke-dasharray='1.6 3.1'/>"},
      {"text.magnifyingglass",
       "<path d='M3 5h14M3 9h9M3 13h6'/><circle cx='15.5' cy='15' r='4'/><path d='M18.5 18l3 3'/>"},
      {"square.stack",
       "<rect x='4' y='8' width='12' height='12' rx='1.5'/><path d='M8 4h10.5a1.5 1.5 0 0 1 1.5 "
       "1.5V16'/>"},
      {"line.3.horizontal.decrease.circle", "<circle cx='12' cy='12' r='9.5'/><path d='M7 9h10M9 12.5h6M11 16h2'/>"},
      {"plus", "<path d='M12 5v14M5 12h14'/>"},
  };
  return all;
}

}  // namespace

// Looks in the same two places as icon(), so a new source of drawings has to be added to both.
bool has(const QString& name) { return drawings().count(name) > 0 || Symbols::has(name); }

QIcon icon(const QString& name, const QColor& color) {
  const auto it = drawings().find(name);
  if (it == drawings().end()) return Symbols::icon(name, color);
  QString path = it->second;
  // The quotes are part of the search, so only whole attribute values are replaced and capital
  // letters inside path data stay as they are. For the colour #336699, fill='C' becomes
  // fill='#336699'.
  path.replace(QLatin1String("'C'"), QLatin1Char('\'') + color.name() + QLatin1Char('\''));
  path.replace(QLatin1String("'K'"), QStringLiteral("'#ffffff'"));
  // The outer element supplies no fill and a stroke in the symbol's colour, which shapes inherit
  // unless they set their own. That is why a line drawing such as "plus" needs no colour mark.
  const QString svg = QStringLiteral(
                          "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='%1' "
                          "stroke-width='1.6' stroke-linecap='round' stroke-linejoin='round'>%2</svg>")
                          .arg(color.name(), path);
  return Symbols::fromSVG(svg, {16, 24, 32, 48, 64});
}

}  // namespace calverin::app::BatchSymbols
