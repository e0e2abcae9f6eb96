/*
 * Paints a text button as a filled capsule sized from its caption-font text. Painting reads the
 * dynamic property "active" afresh for the fill, so whoever changes that property must also have
 * the button repainted.
 */
#include "Components/ChipButton.h"

#include "Style/Palette.h"
#include "Style/Typography.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionFocusRect>

namespace {
constexpr int kPadH = 8;
constexpr int kPadV = 3;
} // namespace

ChipButton::ChipButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(false);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Typography::font(Typography::Style::caption, font()));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ChipButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Text 40 wide and 14 high gives 58 by 20: 8 of padding on each side plus 2 spare, and 3 above
    // and below.
    return {metrics.horizontalAdvance(text()) + 2 * kPadH + 2, metrics.height() + 2 * kPadV};
}

void ChipButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The focus pen straddles the path, so the half-pixel inset keeps more of the outline inside
    // the widget. A radius of half the height makes the ends semicircles.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = area.height() / 2;
    const QPalette colors = palette();
    const QColor fill = property("active").toBool() ? Palette::withOpacity(Palette::accent(colors), 0.25)
                                                    : Palette::quaternary(colors);
    QPainterPath capsule;
    capsule.addRoundedRect(area, radius, radius);
    painter.fillPath(capsule, isDown() ? fill.darker(115) : fill);
    if (hasFocus()) {
        painter.setPen(QPen(Palette::accent(colors), 1.5));
        painter.drawPath(capsule);
    }
    painter.setPen(Palette::text(colors));
    painter.setFont(font());
    painter.drawText(rect().adjusted(kPadH, 0, -kPadH, 0), Qt::AlignCenter, text());
}
