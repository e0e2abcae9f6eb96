/*
 * Paints one-colour glyphs with QPainter. draw() sets up the pen and a working box, then takes one
 * of two routes: a picture goes to drawPicture(), while a shape becomes a path that is filled or
 * stroked and then gets its mark from drawMark(). The helpers share the painter and rely on the
 * pen and brush set for them; some leave both changed, and draw() restores the painter at the end.
 * On filled glyphs most marks erase pixels instead of painting them, so the shape has to come
 * first.
 */
#include "Style/SymbolDrawing.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>
#include <cmath>
#include <numbers>

namespace SymbolDrawing {

namespace {

// Runs clockwise from the top middle, with the shoulders 16% below the top edge. The two curves
// mirror each other, so a control point changed on one side needs its counterpart changed too.
QPainterPath shieldPath(const QRectF& box)
{
    QPainterPath path;
    const qreal w = box.width();
    const qreal h = box.height();
    path.moveTo(box.left() + w * 0.5, box.top());
    path.lineTo(box.right(), box.top() + h * 0.16);
    path.cubicTo(box.right(), box.top() + h * 0.62, box.left() + w * 0.78, box.top() + h * 0.86,
        box.left() + w * 0.5, box.bottom());
    path.cubicTo(box.left() + w * 0.22, box.top() + h * 0.86, box.left(), box.top() + h * 0.62, box.left(),
        box.top() + h * 0.16);
    path.closeSubpath();
    return path;
}

// Corners lie on a circle, with angles in radians; y grows downwards, so they run clockwise. A
// positive `innerRadius` makes a star: the point count doubles and each odd point moves to the
// inner radius. With 12 corners that gives 24 points, 15 degrees apart.
QPainterPath polygonPath(
    const QPointF& centre, qreal radius, int corners, qreal startAngle, qreal innerRadius = 0)
{
    QPainterPath path;
    const int points = innerRadius > 0 ? corners * 2 : corners;
    for (int i = 0; i < points; ++i) {
        const qreal r = innerRadius > 0 && i % 2 == 1 ? innerRadius : radius;
        const qreal angle = startAngle + i * 2 * std::numbers::pi / points;
        const QPointF point(centre.x() + r * std::cos(angle), centre.y() + r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

QPainterPath shapePath(Shape shape, const QRectF& box)
{
    QPainterPath path;
    switch (shape) {
    case Shape::circle:
        path.addEllipse(box);
        break;
    case Shape::octagon:
        // Starting 22.5 degrees off the axis gives the octagon flat sides at the top, bottom, left
        // and right; from 0 it would stand on a corner.
        path = polygonPath(box.center(), box.width() / 2, 8, std::numbers::pi / 8);
        break;
    case Shape::triangle: {
        const qreal h = box.height() * 0.9;
        path.moveTo(box.center().x(), box.top() + (box.height() - h) / 2);
        path.lineTo(box.right(), box.top() + (box.height() + h) / 2);
        path.lineTo(box.left(), box.top() + (box.height() + h) / 2);
        path.closeSubpath();
        break;
    }
    case Shape::shield:
        path = shieldPath(box);
        break;
    case Shape::seal:
        path = polygonPath(box.center(), box.width() / 2, 12, 0, box.width() * 0.42);
        break;
    case Shape::dashedSquare:
        path.addRoundedRect(box, box.width() * 0.18, box.width() * 0.18);
        break;
    case Shape::none:
        break;
    }
    return path;
}

// The mark inside `box` (the inner part of the shape), drawn with the
// painter's pen and brush already set.
void drawMark(QPainter& painter, Mark mark, const QRectF& box, qreal line)
{
    const QPointF c = box.center();
    const qreal w = box.width();
    const qreal h = box.height();
    switch (mark) {
    case Mark::check:
        painter.drawPolyline(
            QPolygonF({QPointF(box.left(), c.y()), QPointF(box.left() + w * 0.38, box.bottom() - h * 0.1),
                QPointF(box.right(), box.top() + h * 0.1)}));
        break;
    case Mark::cross:
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        break;
    case Mark::exclamation:
        // The stem stops at 62% of the height to leave a gap above the dot. The dot is a single
        // point that takes its size from the pen's width and its roundness from the round caps.
        painter.drawLine(QPointF(c.x(), box.top()), QPointF(c.x(), box.bottom() - h * 0.38));
        painter.drawPoint(QPointF(c.x(), box.bottom()));
        break;
    case Mark::info:
        painter.drawLine(QPointF(c.x(), box.top() + h * 0.38), QPointF(c.x(), box.bottom()));
        painter.drawPoint(QPointF(c.x(), box.top()));
        break;
    case Mark::question: {
        QPainterPath hook;
        hook.moveTo(box.left() + w * 0.15, box.top() + h * 0.25);
        hook.cubicTo(box.left() + w * 0.15, box.top() - h * 0.05, box.right() - w * 0.1, box.top() - h * 0.05,
            box.right() - w * 0.1, box.top() + h * 0.28);
        hook.cubicTo(box.right() - w * 0.1, box.top() + h * 0.5, c.x(), box.top() + h * 0.45, c.x(),
            box.bottom() - h * 0.32);
        painter.drawPath(hook);
        painter.drawPoint(QPointF(c.x(), box.bottom()));
        break;
    }
    case Mark::slash:
        painter.drawLine(QPointF(box.left() - w * 0.3, box.top() - h * 0.3),
            QPointF(box.right() + w * 0.3, box.bottom() + h * 0.3));
        break;
    case Mark::bolt: {
        const QPolygonF bolt(
            {QPointF(c.x() + w * 0.12, box.top()), QPointF(box.left() + w * 0.15, c.y() + h * 0.08),
                QPointF(c.x(), c.y() + h * 0.08), QPointF(c.x() - w * 0.12, box.bottom()),
                QPointF(box.right() - w * 0.15, c.y() - h * 0.08), QPointF(c.x(), c.y() - h * 0.08)});
        // The bolt is a filled area with a thin edge, unlike the stroked marks, so it needs its
        // own brush and pen; restore() hands the caller's back. The composition mode carries over,
        // so on a filled shape the bolt is still cut out.
        painter.save();
        painter.setBrush(painter.pen().color());
        painter.setPen(QPen(painter.pen().color(), line / 3));
        painter.drawPolygon(bolt);
        painter.restore();
        break;
    }
    case Mark::checker:
        painter.fillRect(QRectF(box.left(), box.top(), w / 2, h / 2), painter.pen().color());
        painter.fillRect(QRectF(c.x(), c.y(), w / 2, h / 2), painter.pen().color());
        break;
    case Mark::arrowRight:
        painter.drawLine(QPointF(box.left(), c.y()), QPointF(box.right(), c.y()));
        painter.drawPolyline(QPolygonF({QPointF(c.x() + w * 0.1, box.top() + h * 0.1),
            QPointF(box.right(), c.y()), QPointF(c.x() + w * 0.1, box.bottom() - h * 0.1)}));
        break;
    case Mark::dots:
        for (const qreal x : {box.left(), c.x(), box.right()})
            painter.drawPoint(QPointF(x, c.y()));
        break;
    case Mark::dot:
        painter.setBrush(painter.pen().color());
        painter.drawEllipse(c, w * 0.42, h * 0.42);
        painter.setBrush(Qt::NoBrush);
        break;
    // Nothing to draw here: draw() has already filled the left half from the shape's path, which
    // this function does not get.
    case Mark::leftHalf:
    case Mark::none:
        break;
    }
}

// The baseline uses the caller's pen, the bars have none. Each bar is a fifth of the width and the
// next starts 1.5 bars on: in a width of 16 a bar is 3.2 wide and they start at 1.6, 6.4 and 11.2,
// leaving 1.6 free on both sides.
void drawBarChart(QPainter& painter, const QRectF& box, qreal /*size*/, qreal line, const QColor& color)
{
    painter.drawLine(QPointF(box.left(), box.bottom()), QPointF(box.right(), box.bottom()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const qreal bar = box.width() / 5;
    const std::array<qreal, 3> heights{0.45, 0.85, 0.6};
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const qreal x = box.left() + bar * 0.5 + static_cast<qreal>(i) * bar * 1.5;
        const qreal top = box.bottom() - line - box.height() * heights[i];
        painter.drawRoundedRect(QRectF(x, top, bar, box.bottom() - line - top), line / 2, line / 2);
    }
}

void drawRadioWaves(QPainter& painter, const QRectF& box, qreal size, qreal /*line*/, const QColor& color)
{
    const QPointF centre = box.center();
    painter.setBrush(color);
    painter.drawEllipse(centre, size * 0.09, size * 0.09);
    painter.setBrush(Qt::NoBrush);
    for (const qreal radius : {size * 0.22, size * 0.37}) {
        const QRectF arc(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this
        // arc spans 135 to 225 degrees, the left side, and the next -45 to 45, the right.
        painter.drawArc(arc, 135 * 16, 90 * 16);
        painter.drawArc(arc, -45 * 16, 90 * 16);
    }
}

void drawStack(QPainter& painter, const QRectF& box, qreal /*size*/, qreal /*line*/, const QColor& color)
{
    const qreal w = box.width();
    const qreal h = box.height() * 0.34;
    // Drawn from the lowest layer up, so the filled top rhombus comes last and covers the part of
    // the middle outline it overlaps. Each layer is 34% of the height and sits 20% below the one
    // above, so neighbours overlap by 14%.
    for (int layer = 2; layer >= 0; --layer) {
        const qreal top = box.top() + layer * box.height() * 0.2;
        const QPolygonF rhombus({QPointF(box.left(), top + h / 2), QPointF(box.left() + w / 2, top),
            QPointF(box.right(), top + h / 2), QPointF(box.left() + w / 2, top + h)});
        painter.setBrush(layer == 0 ? QBrush(color) : QBrush(Qt::NoBrush));
        painter.drawPolygon(rhombus);
    }
}

void drawFlame(QPainter& painter, const QRectF& box, qreal size, qreal /*line*/, const QColor& color)
{
    QPainterPath flame;
    const QPointF c = box.center();
    flame.moveTo(c.x(), box.top());
    flame.cubicTo(box.right() + size * 0.05, box.top() + size * 0.4, box.right() - size * 0.05, box.bottom(),
        c.x(), box.bottom());
    flame.cubicTo(box.left() + size * 0.05, box.bottom(), box.left() - size * 0.05, box.top() + size * 0.4,
        c.x(), box.top());
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(flame);
}

// The body takes the middle 60% of the box and the pins cross the margin around it. At size 20 the
// body is 9.6 wide, with pins at 2.88, 4.8 and 6.72 along each side and a solid core of 3.84.
void drawChip(QPainter& painter, const QRectF& box, qreal /*size*/, qreal line, const QColor& color)
{
    const QRectF body
        = box.adjusted(box.width() * 0.2, box.height() * 0.2, -box.width() * 0.2, -box.height() * 0.2);
    painter.drawRoundedRect(body, line, line);
    for (int i = 0; i < 3; ++i) {
        const qreal t = 0.3 + 0.2 * i;
        const qreal x = body.left() + body.width() * t;
        const qreal y = body.top() + body.height() * t;
        painter.drawLine(QPointF(x, box.top()), QPointF(x, body.top()));
        painter.drawLine(QPointF(x, body.bottom()), QPointF(x, box.bottom()));
        painter.drawLine(QPointF(box.left(), y), QPointF(body.left(), y));
        painter.drawLine(QPointF(body.right(), y), QPointF(box.right(), y));
    }
    painter.fillRect(
        body.adjusted(body.width() * 0.3, body.height() * 0.3, -body.width() * 0.3, -body.height() * 0.3),
        color);
}

// A terminal window with a "›_" prompt: outlined, or filled with the prompt
// cut out (so a process with children reads apart from a leaf).
void drawTerminal(
    QPainter& painter, const QRectF& box, qreal size, qreal line, const QColor& color, bool filled)
{
    const QRectF window = box.adjusted(0, box.height() * 0.1, 0, -box.height() * 0.1);
    const qreal corner = size * 0.12;
    if (filled) {
        painter.setBrush(color);
        // The pen is still set, so this fill also gets an outline that reaches half a line past
        // the window; the outlined variant is drawn inset by that half line instead.
        painter.drawRoundedRect(window, corner, corner);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
    } else {
        painter.drawRoundedRect(window.adjusted(line / 2, line / 2, -line / 2, -line / 2), corner, corner);
    }
    QPen prompt(color, std::max<qreal>(1.2, size * 0.1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(prompt);
    painter.setBrush(Qt::NoBrush);
    const qreal w = window.width();
    const qreal h = window.height();
    const qreal left = window.left() + w * 0.22;
    painter.drawPolyline(QPolygonF({QPointF(left, window.top() + h * 0.3),
        QPointF(left + w * 0.16, window.top() + h * 0.5), QPointF(left, window.top() + h * 0.7)}));
    painter.drawLine(QPointF(window.left() + w * 0.5, window.top() + h * 0.72),
        QPointF(window.left() + w * 0.76, window.top() + h * 0.72));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// `filled` matters to the terminal alone; the other pictures look the same with or without it.
void drawPicture(QPainter& painter, Picture picture, bool filled, const QRectF& box, qreal size, qreal line,
    const QColor& color)
{
    switch (picture) {
    case Picture::terminal:
        drawTerminal(painter, box, size, line, color, filled);
        break;
    case Picture::barChart:
        drawBarChart(painter, box, size, line, color);
        break;
    case Picture::radioWaves:
        drawRadioWaves(painter, box, size, line, color);
        break;
    case Picture::ecg: {
        const qreal y = box.center().y();
        const qreal w = box.width();
        painter.drawPolyline(QPolygonF({QPointF(box.left(), y), QPointF(box.left() + w * 0.28, y),
            QPointF(box.left() + w * 0.4, box.top() + box.height() * 0.1),
            QPointF(box.left() + w * 0.55, box.bottom() - box.height() * 0.05),
            QPointF(box.left() + w * 0.68, y), QPointF(box.right(), y)}));
        break;
    }
    case Picture::waveform: {
        const std::array<qreal, 7> heights{0.25, 0.55, 0.9, 0.6, 0.35, 0.7, 0.3};
        const qreal step = box.width() / static_cast<qreal>(heights.size() - 1);
        for (std::size_t i = 0; i < heights.size(); ++i) {
            const qreal x = box.left() + step * static_cast<qreal>(i);
            const qreal half = box.height() * heights[i] / 2;
            painter.drawLine(QPointF(x, box.center().y() - half), QPointF(x, box.center().y() + half));
        }
        break;
    }
    case Picture::stack:
        drawStack(painter, box, size, line, color);
        break;
    case Picture::flame:
        drawFlame(painter, box, size, line, color);
        break;
    case Picture::chip:
        drawChip(painter, box, size, line, color);
        break;
    case Picture::globe: {
        painter.drawEllipse(box);
        painter.drawEllipse(
            QRectF(box.center().x() - box.width() * 0.22, box.top(), box.width() * 0.44, box.height()));
        painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
    }
    // A glyph with nothing set lands here too, because draw() sends it to this function: it gets
    // the same box with a dot as the neutral picture and so does not come out blank.
    case Picture::neutral:
    case Picture::none:
        painter.drawRoundedRect(box, size * 0.15, size * 0.15);
        painter.setBrush(color);
        painter.drawEllipse(box.center(), size * 0.1, size * 0.1);
        break;
    }
}

} // namespace

// Paints at the painter's origin, so a caller translates first to place the glyph elsewhere.
// Cutting out a mark erases what lies beneath it, background included, so the target should be a
// transparent image holding just this glyph, as drawnPixmap() provides.
void draw(QPainter& painter, const Glyph& glyph, qreal size, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal line = std::max<qreal>(1.0, size / 12.0);
    painter.setPen(QPen(color, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const QRectF box(size * 0.1, size * 0.1, size * 0.8, size * 0.8);
    if (glyph.picture != Picture::none || (glyph.shape == Shape::none && glyph.mark == Mark::none)) {
        drawPicture(painter, glyph.picture, glyph.filled, box, size, line, color);
        painter.restore();
        return;
    }

    // Strokes are centred on their path, so the shape moves in by half a line to keep its outline
    // within the box.
    const QRectF outer = box.adjusted(line / 2, line / 2, -line / 2, -line / 2);
    const QPainterPath shape = shapePath(glyph.shape, outer);
    if (glyph.shape != Shape::none) {
        if (glyph.filled) {
            painter.fillPath(shape, color);
        } else {
            // Dash lengths count in pen widths, and the round caps reach half a width into each
            // end of a gap: with a line of 2 the dashes are 4 and the gaps 3, of which 1 stays
            // visible.
            QPen pen = painter.pen();
            if (glyph.shape == Shape::dashedSquare)
                pen.setDashPattern({2.0, 1.5});
            painter.strokePath(shape, pen);
        }
    }
    if (glyph.mark == Mark::leftHalf) {
        // The whole shape is filled and the clip keeps its left half, so the half follows the
        // shape's outline. The inner save and restore confine the clip to this fill.
        painter.save();
        painter.setClipRect(QRectF(outer.left(), outer.top(), outer.width() / 2, outer.height()));
        painter.fillPath(shape, color);
        painter.restore();
    }

    // The mark sits in the shape's middle; a filled shape has it cut out.
    qreal inset = glyph.shape == Shape::none ? 0.1 : 0.3;
    // Shield and triangle taper, so their mark gets a smaller box: 36% of the width instead of
    // 40%. A mark without a shape takes 80%.
    if (glyph.shape == Shape::shield || glyph.shape == Shape::triangle)
        inset = 0.32;
    QRectF markBox = box.adjusted(
        box.width() * inset, box.height() * inset, -box.width() * inset, -box.height() * inset);
    // The triangle is widest at the base and the shield near the top, so their marks shift down
    // and up to where there is room.
    if (glyph.shape == Shape::triangle)
        markBox.translate(0, box.height() * 0.06);
    if (glyph.shape == Shape::shield)
        markBox.translate(0, -box.height() * 0.04);
    QPen markPen(color, std::max<qreal>(1.2, size * (glyph.shape == Shape::none ? 0.12 : 0.1)), Qt::SolidLine,
        Qt::RoundCap, Qt::RoundJoin);
    if (glyph.filled)
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(markPen);
    painter.setBrush(Qt::NoBrush);
    // The checker takes the whole shape instead of the small mark box, and the clip trims its two
    // squares to the shield's outline. The final restore() removes the clip.
    if (glyph.mark == Mark::checker && glyph.shape == Shape::shield) {
        painter.setClipPath(shape);
        drawMark(painter, glyph.mark, outer, line);
    } else if (glyph.mark == Mark::slash) {
        // The slash is painted in colour even on a filled glyph, so this undoes the erasing mode
        // set above.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawMark(painter, glyph.mark, markBox, line);
    } else {
        drawMark(painter, glyph.mark, markBox, line);
    }
    painter.restore();
}

} // namespace SymbolDrawing
