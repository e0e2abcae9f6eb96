#include "Components/StatTile.h"

#include "Components/Card.h"
#include "Components/SymbolGlyph.h"
#include "Style/Typography.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

using Typography::Style;

QFont valueFont(const QFont& base)
{
    return Typography::weighted(Typography::font(Style::title2, base), QFont::DemiBold);
}

} // namespace

StatTile::StatTile(QString title, QString value, std::optional<QString> detail, QString symbol,
    Palette::Tint tint, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_value(std::move(value))
    , m_detail(std::move(detail))
    , m_symbol(std::move(symbol))
    , m_tint(tint)
    , m_action(std::move(action))
{
    // Tiles of one row share its height: the one whose detail wraps sets it.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    updateInteraction();
}

void StatTile::setValue(QString value, std::optional<QString> detail, Palette::Tint tint)
{
    m_value = std::move(value);
    m_detail = std::move(detail);
    m_tint = tint;
    setAccessibleName(m_title + QStringLiteral(": ") + m_value);
    update();
}

void StatTile::setContent(
    QString title, QString value, std::optional<QString> detail, QString symbol, Palette::Tint tint)
{
    m_title = std::move(title);
    m_symbol = std::move(symbol);
    setValue(std::move(value), std::move(detail), tint);
    updateGeometry();
}

void StatTile::updateInteraction()
{
    setFocusPolicy(m_action ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(m_title + QStringLiteral(": ") + m_value);
}

namespace {

constexpr int kTextLeft = StatTile::kPadding + StatTile::kIconSide + 12;

int detailHeight(const QFont& font, const std::optional<QString>& detail, int width)
{
    const QFontMetrics metrics(font);
    if (!detail)
        return metrics.height();
    return std::max(metrics.height(),
        metrics.boundingRect(QRect(0, 0, std::max(1, width), 100000), Qt::TextWordWrap, *detail).height());
}

} // namespace

int StatTile::heightForWidth(int width) const
{
    const QFontMetrics caption(Typography::font(Style::caption, font()));
    const QFontMetrics value(valueFont(font()));
    const int textWidth = width - kTextLeft - kPadding;
    const int textHeight = caption.height() + 2 + value.height() + 2
        + detailHeight(Typography::font(Style::caption2, font()), m_detail, textWidth);
    return 2 * kPadding + std::max(kIconSide, textHeight);
}

QSize StatTile::sizeHint() const
{
    const QFontMetrics caption(Typography::font(Style::caption, font()));
    const QFontMetrics value(valueFont(font()));
    const QFontMetrics detail(Typography::font(Style::caption2, font()));
    const int detailWidth = m_detail ? detail.horizontalAdvance(*m_detail) : 0;
    const int textWidth
        = std::max({caption.horizontalAdvance(m_title), value.horizontalAdvance(m_value), detailWidth});
    const int width = kTextLeft + textWidth + kPadding;
    return {width, heightForWidth(width)};
}

QRect StatTile::detailRect() const
{
    if (!m_detail)
        return {};
    const int top = kPadding + QFontMetrics(Typography::font(Style::caption, font())).height() + 2
        + QFontMetrics(valueFont(font())).height() + 2;
    const int width = std::max(0, this->width() - kTextLeft - kPadding);
    return {kTextLeft, top, width, detailHeight(Typography::font(Style::caption2, font()), m_detail, width)};
}

QSize StatTile::minimumSizeHint() const
{
    return {kTextLeft + 24 + kPadding, heightForWidth(kTextLeft + 24 + kPadding)};
}

void StatTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette colors = palette();
    paintCardBackground(painter, rect(), colors);
    const QColor tint = m_tint.resolve(colors);

    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF icon(kPadding, kPadding, kIconSide, kIconSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::withOpacity(tint, 0.14));
    painter.drawRoundedRect(icon, 8, 8);
    const double glyph = QFontMetrics(Typography::font(Style::title3, font())).height();
    paintSymbol(painter, QRectF(icon.center().x() - glyph / 2, icon.center().y() - glyph / 2, glyph, glyph),
        m_symbol.toStdString(), tint);

    const int x = kTextLeft;
    const int width = std::max(0, this->width() - x - kPadding);
    int y = kPadding;

    const QFont caption = Typography::font(Style::caption, font());
    painter.setFont(caption);
    painter.setPen(Palette::secondary(colors));
    const QFontMetrics captionMetrics(caption);
    painter.drawText(QRect(x, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        captionMetrics.elidedText(m_title, Qt::ElideRight, width));
    y += captionMetrics.height() + 2;

    // The value shrinks down to 0.6 of its size before it is elided.
    QFont value = valueFont(font());
    const QFontMetrics fullMetrics(value);
    const int fullHeight = fullMetrics.height();
    const int fullWidth = fullMetrics.horizontalAdvance(m_value);
    if (fullWidth > width && fullWidth > 0) {
        const double factor = std::max(0.6, static_cast<double>(width) / fullWidth);
        if (value.pointSizeF() > 0)
            value.setPointSizeF(value.pointSizeF() * factor);
        else
            value.setPixelSize(std::max(1, static_cast<int>(value.pixelSize() * factor)));
    }
    painter.setFont(value);
    painter.setPen(Palette::text(colors));
    const QFontMetrics valueMetrics(value);
    painter.drawText(QRect(x, y, width, fullHeight), Qt::AlignLeft | Qt::AlignVCenter,
        valueMetrics.elidedText(m_value, Qt::ElideRight, width));
    y += fullHeight + 2;

    if (m_detail) {
        // In the text column; where six tiles to a row leave it narrow, the
        // detail wraps and the row grows (heightForWidth).
        painter.setFont(Typography::font(Style::caption2, font()));
        painter.setPen(Palette::tertiary(colors));
        painter.drawText(detailRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *m_detail);
    }

    if (hasFocus()) {
        painter.setPen(QPen(Palette::accent(colors), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(
            QRectF(rect()).adjusted(1, 1, -1, -1), Card::kCornerRadius, Card::kCornerRadius);
    }
}

void StatTile::mousePressEvent(QMouseEvent* event)
{
    m_pressed = m_action && event->button() == Qt::LeftButton;
    event->setAccepted(m_pressed);
}

void StatTile::mouseReleaseEvent(QMouseEvent* event)
{
    const bool run
        = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (run) {
        const auto action = m_action; // the action may replace the screen that holds this tile
        action();
    }
}

void StatTile::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (m_action && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        const auto action = m_action;
        action();
        return;
    }
    QWidget::keyPressEvent(event);
}
