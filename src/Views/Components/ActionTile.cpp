/*
 * Paints a fixed-size push button by hand and runs a stored callback when it is activated. A mouse
 * click, Space and Enter all end in the button's clicked signal, whose handler calls the callback.
 * Enter and leave events set one hover flag, which picks the fill at the next paint. Painting and
 * hit testing build their outline with the same helper, so the clickable area follows the drawn
 * shape.
 */
#include "Components/ActionTile.h"

#include "Style/Symbols.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QPainterPath tileShape(const QRectF& rect)
{
    QPainterPath path;
    path.addRoundedRect(rect, ActionTile::kCornerRadius, ActionTile::kCornerRadius);
    return path;
}

QFont headlineFont(const QFont& base)
{
    QFont font = base;
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont captionFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

} // namespace

ActionTile::ActionTile(
    QString title, QString subtitle, QString symbol, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
    , m_symbol(std::move(symbol))
    , m_action(std::move(action))
{
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // paintEvent draws m_title itself, so the base class holds this text without painting it.
    setText(m_title);
    setAccessibleName(m_title);
    setAccessibleDescription(m_subtitle);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function would throw; a tile without an action ignores the click
        // instead.
        if (m_action)
            m_action();
    });
}

QSize ActionTile::sizeHint() const
{
    return {kWidth, kHeight};
}

QColor ActionTile::backgroundColor() const
{
    if (m_hovering) {
        QColor tint = palette().color(QPalette::Highlight);
        tint.setAlphaF(0.12);
        return tint;
    }
    // The quaternary label colour (about a tenth of the text colour) at half opacity.
    QColor grey = palette().color(QPalette::WindowText);
    grey.setAlphaF(0.05);
    return grey;
}

bool ActionTile::hitButton(const QPoint& pos) const
{
    // Tests the centre of the pixel. Pixel (0, 0) becomes (0.5, 0.5), about 19.1 from the arc's
    // centre at (14, 14); that is beyond the radius of 14, so it is no hit.
    return tileShape(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}

void ActionTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(tileShape(box), backgroundColor());
    QColor separator = palette().color(QPalette::WindowText);
    separator.setAlphaF(0.16);
    painter.setPen(
        QPen(hasFocus() ? palette().color(QPalette::Highlight) : separator, hasFocus() ? 2.0 : 1.0));
    // A stroke is centred on its path: the 1 px line fits the half-pixel inset of box, and the 2
    // px focus ring needs half a pixel more to stay inside the widget.
    painter.drawPath(tileShape(hasFocus() ? box.adjusted(0.5, 0.5, -0.5, -0.5) : box));

    constexpr int kSymbolSize = 26;
    constexpr int kSpacing = 10;
    const QFont titleFont = headlineFont(font());
    const QFont subtitleFont = captionFont(font());
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int contentHeight
        = kSymbolSize + kSpacing + titleMetrics.height() + kSpacing + subtitleMetrics.height();
    // With line heights of 16 and 13 the content is 26 + 10 + 16 + 10 + 13 = 75 high and starts at
    // (120 - 75) / 2 = 22.
    int y = (height() - contentHeight) / 2;

    const QPixmap symbol
        = Symbols::pixmap(m_symbol, kSymbolSize, palette().color(QPalette::Highlight), devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - kSymbolSize) / 2, y), symbol);
    y += kSymbolSize + kSpacing;

    const QRect textBox(6, 0, width() - 12, 0);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(titleFont);
    painter.drawText(QRect(textBox.left(), y, textBox.width(), titleMetrics.height()), Qt::AlignCenter,
        titleMetrics.elidedText(m_title, Qt::ElideRight, textBox.width()));
    y += titleMetrics.height() + kSpacing;

    QColor secondary = palette().color(QPalette::WindowText);
    secondary.setAlphaF(0.62);
    painter.setPen(secondary);
    painter.setFont(subtitleFont);
    painter.drawText(QRect(textBox.left(), y, textBox.width(), subtitleMetrics.height()), Qt::AlignCenter,
        subtitleMetrics.elidedText(m_subtitle, Qt::ElideRight, textBox.width()));
}

void ActionTile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() emits clicked, so these keys take the same path as the mouse. Space is left to
        // the base class.
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ActionTile::enterEvent(QEnterEvent* event)
{
    setHovering(true);
    QAbstractButton::enterEvent(event);
}

void ActionTile::leaveEvent(QEvent* event)
{
    setHovering(false);
    QAbstractButton::leaveEvent(event);
}

void ActionTile::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    update();
}
