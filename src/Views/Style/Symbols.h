#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QStringView>

// The symbol names the screens use, mapped to icons of the freedesktop theme
// (Adwaita's symbolic set) or drawn here. Symbolic icons come in one dark
// grey, so every lookup takes the colour to paint them in: the palette's text
// colour keeps them readable on light and dark backgrounds alike.
namespace Symbols {

// The theme icon that stands in for `symbol`; empty when it is drawn here or unknown.
QString themeName(QStringView symbol);

// Every symbol name of the table.
QStringList knownSymbols();

// `symbol` at `size` device-independent pixels in `color`, cached per name,
// colour, size and ratio. Never blank: a theme icon that cannot be found and
// a name outside the table are drawn (the latter as a neutral glyph).
QPixmap pixmap(QStringView symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);

// Names asked for that the table does not hold, sorted; each was painted
// as a neutral glyph. The screenshot run lists them.
QStringList unknownSymbols();

// The same as an icon with the sizes the shell shows (16 to 64).
QIcon icon(QStringView symbol, const QColor& color);

} // namespace Symbols
