#pragma once
// The review window's own symbol set: small SVG drawings named like the symbols the controls are
// described with, drawn in the current text colour at any size.
#include <QColor>
#include <QIcon>
#include <QString>

namespace calverin::app::Symbols {

// Whether a drawing exists for the name.
bool has(const QString& name);
// The icon for a name, in `color` (the palette's text colour when invalid); an empty icon for an
// unknown name.
QIcon icon(const QString& name, QColor color = QColor());

}  // namespace calverin::app::Symbols
