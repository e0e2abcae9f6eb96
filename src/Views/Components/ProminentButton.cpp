/*
 * Paints a push button entirely by itself, from the rounded accent fill through the focus ring to
 * the centred symbol and label. sizeHint() and paintEvent() use the same icon width and padding,
 * so a button at its hinted width has room for its full text; a change to one must be made in the
 * other.
 */
#include "Components/ProminentButton.h"

#include "Style/Palette.h"
#include "Style/Symbols.h"

#include <QPainter>

namespace {

constexpr int kIconSize = 14;
constexpr int kIconGap = 6;
constexpr int kPaddingX = 12;
constexpr int kPaddingY = 5;
constexpr double kRadius = 5;

} // namespace

ProminentButton::ProminentButton(const QString& text, QStringView symbol, QWidget* parent)
    : QPushButton(text, parent)
    , m_symbol(symbol.toString())
{
    setCursor(Qt::PointingHandCursor);
}

// Disabled is tested first, so it wins over pressed.
QColor ProminentButton::fillColor() const
{
    const QColor accent = Palette::accent(palette());
    if (!isEnabled())
        return Palette::withOpacity(accent, 0.4);
    return isDown() ? accent.darker(120) : accent;
}

QSize ProminentButton::sizeHint() const
{
    // With a symbol, text 80 wide and a font 16 high, the hint is 20 + 80 + 24 = 124 by 16 + 10 =
    // 26.
    const QFontMetrics metrics(font());
    const int icon = m_symbol.isEmpty() ? 0 : kIconSize + kIconGap;
    return {icon + metrics.horizontalAdvance(text()) + 2 * kPaddingX,
        std::max(metrics.height(), kIconSize) + 2 * kPaddingY};
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the ring, whose 2-wide pen is centred on the edge and would
    // otherwise be clipped.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(frame, kRadius, kRadius);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Palette::withOpacity(Palette::accent(palette()).lighter(150), 0.9), 2));
        painter.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    }
    const QColor ink = isEnabled() ? QColor(Qt::white) : Palette::withOpacity(Qt::white, 0.7);
    const QFontMetrics metrics(font());
    const int icon = m_symbol.isEmpty() ? 0 : kIconSize + kIconGap;
    // At width 100 with a symbol, the label gets 100 - 20 - 24 = 56; the floor of 0 covers widths
    // smaller than the padding.
    const QString label
        = metrics.elidedText(text(), Qt::ElideRight, std::max(0, width() - icon - 2 * kPaddingX));
    const int contentWidth = icon + metrics.horizontalAdvance(label);
    int x = (width() - contentWidth) / 2;
    if (!m_symbol.isEmpty()) {
        painter.drawPixmap(
            x, (height() - kIconSize) / 2, Symbols::pixmap(m_symbol, kIconSize, ink, devicePixelRatioF()));
        x += icon;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}
