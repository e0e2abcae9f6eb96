/*
 * Draws the removable filter chip, takes its input, and lets a one-row strip of chips scroll
 * sideways. A chip's size, symbol position and painting come from the same caption font, so they
 * agree; mouse and keyboard both end in remove(), which runs the callback. For a strip, one event
 * filter turns wheel events into moves of the horizontal scroll bar, while another object keeps an
 * arrow at each end. These two meet only through that scroll bar, whose value and range decide
 * which arrows show.
 */
#include "Components/FilterChip.h"

#include "Components/SymbolGlyph.h"
#include "Style/Palette.h"
#include "Style/PlainToolTip.h"
#include "Style/Typography.h"

#include <QAbstractButton>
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

// Both sizeHint and paintEvent go through this, so the measured text is the painted one. A text of
// 1200 becomes its first 500, an ellipsis and its last 500.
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
            // Wheels that report only angles have a null pixel delta: one notch of 120 becomes 120
            // / 8 * 3 = 45 pixels.
            const QPoint delta
                = wheel->pixelDelta().isNull() ? wheel->angleDelta() / 8 * 3 : wheel->pixelDelta();
            // A sideways delta wins, so a horizontal swipe keeps its own direction.
            const int step = delta.x() != 0 ? delta.x() : delta.y();
            // When all chips fit there is nothing to scroll, and the event goes on so that an
            // outer view can use it.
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

// A round arrow over one end of a chip strip, shown while chips lie beyond
// that end: a click brings the next of them into view. Keyboard users reach
// every chip with Tab (the area scrolls to the focused one), so the arrows
// take no focus.
class StripEnd : public QAbstractButton {
public:
    enum class Side { leading, trailing };

    // The arrow is a child of the area, not of its scrolled content, so it stays in place while
    // the chips move. It starts hidden until follow() finds chips beyond its end.
    StripEnd(QScrollArea& area, Side side)
        : QAbstractButton(&area)
        , m_area(area)
        , m_side(side)
    {
        setObjectName(
            side == Side::leading ? QStringLiteral("chips.scrollBack") : QStringLiteral("chips.scrollOn"));
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setProperty("layoutChecks.overlay", true); // floats over the strip's end on purpose
        setToolTip(side == Side::leading ? QStringLiteral("Show earlier filters")
                                         : QStringLiteral("Show more filters"));
        connect(this, &QAbstractButton::clicked, this, [this] {
            QScrollBar* bar = m_area.horizontalScrollBar();
            // Less than the viewport less both arrows: a chip's remove symbol
            // hidden under an arrow before a step is clear of it after.
            const int step = std::max(width(), m_area.viewport()->width() - 3 * width());
            // With a viewport of 400 and arrows of 24 pixels a click moves 400 - 72 = 328 pixels;
            // setValue clamps the result at the ends.
            bar->setValue(bar->value() + (m_side == Side::leading ? -step : step));
        });
        hide();
    }

    // Shown at its end while chips lie beyond it.
    void follow()
    {
        // The comparisons are strict, so an arrow hides once its end is reached, and both hide
        // when the range is empty.
        const QScrollBar* bar = m_area.horizontalScrollBar();
        const bool beyond
            = m_side == Side::leading ? bar->value() > bar->minimum() : bar->value() < bar->maximum();
        // At most a quarter of the width, so the two arrows leave half of a narrow strip free: an
        // area 60 wide and 24 high gets arrows of 15.
        const int side = std::min(m_area.height(), m_area.width() / 4);
        setGeometry(
            m_side == Side::leading ? 0 : m_area.width() - side, (m_area.height() - side) / 2, side, side);
        setVisible(beyond && side > 0);
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette colors = palette();
        painter.setPen(QPen(Palette::separator(colors), 1));
        painter.setBrush(isDown() ? Palette::composite(Palette::withOpacity(Palette::accent(colors), 0.2),
                             Palette::cardBackground(colors))
                                  : Palette::cardBackground(colors));
        // The half-pixel inset keeps the one-pixel outline inside the widget.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        if (m_side == Side::leading) {
            // Mirrors the painter, so the one right-pointing symbol serves both ends.
            painter.translate(width(), 0);
            painter.scale(-1, 1);
        }
        const double inset = width() * 0.25;
        paintSymbol(painter, QRectF(rect()).adjusted(inset, inset, -inset, -inset), "chevron.right",
            underMouse() ? Palette::text(colors) : Palette::secondary(colors));
    }
    // The symbol's colour depends on underMouse(), so entering and leaving both need a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QScrollArea& m_area;
    Side m_side;
};

// Keeps the strip's two arrows at its ends and shown while they lead somewhere.
class StripEnds : public QObject {
public:
    explicit StripEnds(QScrollArea& area)
        : QObject(&area)
        , m_back(new StripEnd(area, StripEnd::Side::leading))
        , m_on(new StripEnd(area, StripEnd::Side::trailing))
    {
        // The arrows' places depend on the area's size, which can change while the scroll bar's
        // value and range stay the same.
        area.installEventFilter(this);
        QScrollBar* bar = area.horizontalScrollBar();
        connect(bar, &QScrollBar::valueChanged, this, &StripEnds::follow);
        connect(bar, &QScrollBar::rangeChanged, this, &StripEnds::follow);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            follow();
        return QObject::eventFilter(watched, event);
    }

private:
    void follow()
    {
        m_back->follow();
        m_on->follow();
    }

    StripEnd* m_back;
    StripEnd* m_on;
};

} // namespace

FilterChip::FilterChip(QString text, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_onRemove(std::move(onRemove))
{
    // The fixed policy holds the chip at its sizeHint, so a crowded row scrolls instead of
    // squeezing its chips.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(plainToolTip(m_text));
    setAccessibleName(m_text);
}

QSize FilterChip::sizeHint() const
{
    const QFontMetrics metrics(Typography::font(Typography::Style::caption, font()));
    const QFont caption = Typography::font(Typography::Style::caption, font());
    // Rounded up with a pixel to spare, so that eliding does not shorten a text that fits. A text
    // 80.2 wide at line height 14 gives 8 + 82 + 4 + 14 + 8 = 116 by 20.
    const int textWidth
        = static_cast<int>(std::ceil(QFontMetricsF(caption).horizontalAdvance(shownText(m_text)))) + 1;
    return {
        kPaddingH + textWidth + kSymbolGap + metrics.height() + kPaddingH, metrics.height() + 2 * kPaddingV};
}

// Serves painting and hit testing alike, so the clickable square is the one drawn. In a chip 116
// wide with line height 14 it starts at 116 - 8 - 14 = 94.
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
    // The inset is half the 1.5 pixel focus outline, which would otherwise be clipped at the
    // edges.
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
    // Only remembers the press; removal waits for a release on the symbol, so dragging off it
    // cancels.
    m_pressed = event->button() == Qt::LeftButton && removeRect().contains(event->position().toPoint());
}

void FilterChip::mouseReleaseEvent(QMouseEvent* event)
{
    const bool run = m_pressed && removeRect().contains(event->position().toPoint());
    // Cleared before remove(), which may delete this chip; no member may be touched after that
    // call.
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
    // The local copy also keeps the callback's captures alive while it runs.
    const auto onRemove = m_onRemove; // removing may delete this chip
    onRemove();
}

void scrollChipsSideways(QScrollArea& area)
{
    // Both helpers belong to the area and go with it. Call this once per area, as each call adds
    // another pair of arrows.
    auto* wheel = new SidewaysWheel(area);
    area.viewport()->installEventFilter(wheel);
    new StripEnds(area);
}
