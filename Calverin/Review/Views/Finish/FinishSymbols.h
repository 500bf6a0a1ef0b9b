#pragma once
// The few drawings the finish sheet and the Evidence menu use beyond the review window's set.
#include <QColor>
#include <QIcon>
#include <QString>

namespace calverin::app::FinishSymbols {

// "checkmark", "checkmark.seal", "arrow.turn.down.right", else the review window's drawing.
QIcon icon(const QString& name, const QColor& color);

}  // namespace calverin::app::FinishSymbols
