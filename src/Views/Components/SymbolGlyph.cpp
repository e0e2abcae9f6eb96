#include "Components/SymbolGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace {

bool has(std::string_view name, std::string_view part)
{
    return name.find(part) != std::string_view::npos;
}

QPolygonF octagon(const QRectF& box)
{
    QPolygonF shape;
    const QPointF centre = box.center();
    const double radius = box.width() / 2;
    for (int corner = 0; corner < 8; ++corner) {
        const double angle = M_PI / 8 + corner * M_PI / 4;
        shape << centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    }
    return shape;
}

void paintMark(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color)
{
    QPen pen(color, std::max(1.2, box.width() * 0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF inner
        = box.adjusted(box.width() * 0.28, box.height() * 0.28, -box.width() * 0.28, -box.height() * 0.28);
    if (has(name, "checkmark")) {
        painter.drawPolyline(QPolygonF({QPointF(inner.left(), inner.center().y()),
            QPointF(inner.left() + inner.width() * 0.38, inner.bottom()), inner.topRight()}));
    } else if (has(name, "xmark")) {
        painter.drawLine(inner.topLeft(), inner.bottomRight());
        painter.drawLine(inner.topRight(), inner.bottomLeft());
    } else if (has(name, "exclamationmark")) {
        painter.drawLine(QPointF(inner.center().x(), inner.top()),
            QPointF(inner.center().x(), inner.bottom() - inner.height() * 0.35));
        painter.drawPoint(QPointF(inner.center().x(), inner.bottom()));
    } else if (has(name, "info")) {
        painter.drawLine(QPointF(inner.center().x(), inner.top() + inner.height() * 0.35),
            QPointF(inner.center().x(), inner.bottom()));
        painter.drawPoint(QPointF(inner.center().x(), inner.top()));
    } else {
        painter.drawPoint(inner.center());
    }
}

} // namespace

void paintSymbol(QPainter& painter, const QRectF& rect, std::string_view name, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const bool filled = has(name, ".fill");
    const QPen outline(color, std::max(1.0, side * 0.09));
    QColor markColor = color;
    if (filled) {
        // A filled shape carries its mark cut out of it.
        markColor = Qt::white;
        markColor.setAlpha(color.alpha());
    }

    if (has(name, "chevron")) {
        QPen pen(color, std::max(1.2, side * 0.14), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const QRectF inner = box.adjusted(side * 0.32, side * 0.18, -side * 0.28, -side * 0.18);
        painter.drawPolyline(
            QPolygonF({inner.topLeft(), QPointF(inner.right(), inner.center().y()), inner.bottomLeft()}));
    } else if (has(name, "flame")) {
        QPainterPath flame;
        flame.moveTo(box.center().x(), box.top() + side * 0.05);
        flame.cubicTo(box.right() + side * 0.05, box.top() + side * 0.5, box.right() - side * 0.1,
            box.bottom(), box.center().x(), box.bottom());
        flame.cubicTo(box.left() + side * 0.1, box.bottom(), box.left() - side * 0.05, box.top() + side * 0.5,
            box.center().x(), box.top() + side * 0.05);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPath(flame);
    } else if (has(name, "triangle")) {
        const QPolygonF triangle({QPointF(box.center().x(), box.top() + side * 0.06),
            QPointF(box.right() - side * 0.02, box.bottom() - side * 0.08),
            QPointF(box.left() + side * 0.02, box.bottom() - side * 0.08)});
        painter.setPen(filled ? QPen(color, 1) : outline);
        painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);
        painter.drawPolygon(triangle);
        paintMark(painter, box.translated(0, side * 0.06), name, markColor);
    } else if (has(name, "octagon")) {
        painter.setPen(filled ? QPen(color, 1) : outline);
        painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);
        painter.drawPolygon(octagon(box.adjusted(1, 1, -1, -1)));
        paintMark(painter, box, name, markColor);
    } else if (has(name, "circle") || has(name, "seal")) {
        painter.setPen(filled ? QPen(color, 1) : outline);
        painter.setBrush(filled ? QBrush(color) : Qt::NoBrush);
        painter.drawEllipse(box.adjusted(side * 0.06, side * 0.06, -side * 0.06, -side * 0.06));
        paintMark(painter, box, name, markColor);
    } else if (has(name, "checkmark") || has(name, "xmark") || has(name, "exclamationmark")) {
        paintMark(painter, box.adjusted(-side * 0.2, -side * 0.2, side * 0.2, side * 0.2), name, color);
    } else {
        painter.setPen(outline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            box.adjusted(side * 0.12, side * 0.12, -side * 0.12, -side * 0.12), side * 0.2, side * 0.2);
        paintMark(painter, box, name, color);
    }
    painter.restore();
}
