/*
 * Fetches a symbol as a pixmap for the painter's pixel ratio and draws it centred in the given
 * rectangle.
 */
#include "Components/SymbolGlyph.h"

#include "Style/Symbols.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color)
{
    // Rounded down to whole pixels: 20.7 by 24 gives 20, and a side under 1 paints nothing.
    const int side = static_cast<int>(std::floor(std::min(rect.width(), rect.height())));
    if (side <= 0)
        return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QString symbol = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    const QPixmap pixmap = Symbols::pixmap(symbol, side, color, ratio);
    const QRectF square(rect.center().x() - side / 2.0, rect.center().y() - side / 2.0, side, side);
    // The source rectangle is in the pixmap's own pixels, the target in logical ones.
    painter.drawPixmap(square, pixmap, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
}
