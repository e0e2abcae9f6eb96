#include "Components/FilterChip.h"

#include "Components/SymbolGlyph.h"
#include "Style/Palette.h"
#include "Style/PlainToolTip.h"
#include "Style/Typography.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace {

constexpr int kPaddingH = 8;
constexpr int kPaddingV = 3;
constexpr int kSymbolGap = 4;
// Chip texts are shown whole; a capture text this long is cut in the middle
// so that its layout stays cheap.
constexpr qsizetype kMostCharacters = 1000;

QString shownText(const QString& text)
{
    if (text.size() <= kMostCharacters)
        return text;
    return text.left(kMostCharacters / 2) + QChar(0x2026) + text.right(kMostCharacters / 2);
}

// Turns vertical wheel turns over a chip strip into sideways scrolling.
class SidewaysWheel : public QObject {
public:
    SidewaysWheel(QScrollArea& area)
        : QObject(&area)
        , m_area(area)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            QScrollBar* bar = m_area.horizontalScrollBar();
            const QPoint delta
                = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 8 * 3 : wheel->pixelDelta();
            const int step = delta.x() != 0 ? delta.x() : delta.y();
            if (bar->maximum() > 0 && step != 0) {
                bar->setValue(bar->value() - step);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QScrollArea& m_area;
};

} // namespace

FilterChip::FilterChip(QString text, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_onRemove(std::move(onRemove))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(plainToolTip(m_text));
    setAccessibleName(m_text);
}

QSize FilterChip::sizeHint() const
{
    const QFontMetrics metrics(Typography::font(Typography::Style::caption, font()));
    const QFont caption = Typography::font(Typography::Style::caption, font());
    const int textWidth
        = static_cast<int>(std::ceil(QFontMetricsF(caption).horizontalAdvance(shownText(m_text)))) + 1;
    return {
        kPaddingH + textWidth + kSymbolGap + metrics.height() + kPaddingH, metrics.height() + 2 * kPaddingV};
}

QRect FilterChip::removeRect() const
{
    const int side = QFontMetrics(Typography::font(Typography::Style::caption, font())).height();
    return {width() - kPaddingH - side, (height() - side) / 2, side, side};
}

void FilterChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colors = palette();
    const QColor accent = Palette::accent(colors);
    painter.setPen(hasFocus() ? QPen(accent, 1.5) : Qt::NoPen);
    painter.setBrush(Palette::withOpacity(accent, 0.14));
    const double radius = height() / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), radius, radius);

    const QFont caption = Typography::font(Typography::Style::caption, font());
    const QFontMetrics metrics(caption);
    const QRect symbol = removeRect();
    const int textWidth = std::max(0, symbol.left() - kSymbolGap - kPaddingH);
    painter.setFont(caption);
    painter.setPen(Palette::text(colors));
    painter.drawText(QRect(kPaddingH, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
        metrics.elidedText(shownText(m_text), Qt::ElideMiddle, textWidth));
    paintSymbol(painter, symbol, "xmark.circle.fill", Palette::secondary(colors));
}

void FilterChip::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton && removeRect().contains(event->position().toPoint());
}

void FilterChip::mouseReleaseEvent(QMouseEvent* event)
{
    const bool run = m_pressed && removeRect().contains(event->position().toPoint());
    m_pressed = false;
    if (run)
        remove();
}

void FilterChip::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        remove();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void FilterChip::remove()
{
    if (!m_onRemove)
        return;
    const auto onRemove = m_onRemove; // removing may delete this chip
    onRemove();
}

void scrollChipsSideways(QScrollArea& area)
{
    auto* wheel = new SidewaysWheel(area);
    area.viewport()->installEventFilter(wheel);
}
