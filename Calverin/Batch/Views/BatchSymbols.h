#pragma once
// The drawings the Batch window uses beyond the review window's set: document states, outcomes,
// the empty states of the map and the inspector, and the filter bar's clear mark.
#include <QColor>
#include <QIcon>
#include <QString>

namespace calverin::app::BatchSymbols {

// "checkmark.circle.fill", "exclamationmark.triangle.fill", "xmark.circle.fill", "ellipsis.circle",
// "circle.dotted", "text.magnifyingglass", "square.stack", "line.3.horizontal.decrease.circle",
// "plus", else the review window's drawing.
QIcon icon(const QString& name, const QColor& color);
// Whether the name has a drawing here or in the review window's set.
bool has(const QString& name);

}  // namespace calverin::app::BatchSymbols
