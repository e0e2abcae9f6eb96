#pragma once

#include <QColor>
#include <QRectF>

#include <string_view>

class QPainter;

// Paints the symbol `name` (a symbol name from the palette tables) in
// `color`, fitted into the square centred in `rect`, at the painter's device
// pixel ratio. Components paint every symbol through this one function; the
// icons come from Symbols.
void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color);
