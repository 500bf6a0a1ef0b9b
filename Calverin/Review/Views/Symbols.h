#pragma once
// The review window's own symbol set: small SVG drawings named like the symbols the controls are
// described with, drawn in the current text colour at any size.
#include <QColor>
#include <QIcon>
#include <QString>

#include <initializer_list>

namespace calverin::app::Symbols {

// Whether a drawing exists for the name.
bool has(const QString& name);
// The icon for a name, in `color` (the palette's text colour when invalid); an empty icon for an
// unknown name.
QIcon icon(const QString& name, QColor color = QColor());
// A whole SVG document drawn once for each side (in pixels) into one icon.
QIcon fromSVG(const QString& svg, std::initializer_list<int> sides);

}  // namespace calverin::app::Symbols
