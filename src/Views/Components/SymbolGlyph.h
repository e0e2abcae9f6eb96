#pragma once

#include <QColor>
#include <QRectF>

#include <string_view>

class QPainter;

// Paints the symbol `name` (an SF Symbols name from the palette tables) in
// `color`, fitted into `rect`. Components paint every symbol through this one
// function, so the icon source can change without touching them.
//
// These are simple vector glyphs drawn here: a check, a cross, an exclamation
// mark, an "i", a flame, a chevron, or a neutral rounded square for any other
// name, in a circle, octagon or triangle when the name says so.
void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color);
