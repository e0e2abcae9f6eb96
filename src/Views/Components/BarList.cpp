/*
 * Paints counted rows over proportional bars and reports the row a user picks. Row geometry comes
 * from rowHeight() and rowRect(), and rowAt() is their inverse, so painting, clicks and tool tips
 * agree on where a row lies. Mouse and keyboard both end in select(), which calls the callback.
 * The current and pressed rows are indexes into the items and are dropped whenever the items are
 * replaced.
 */
#include "Components/BarList.h"

#include "Items/ItemText.h"
#include "Style/DisplayFormat.h"
#include "Style/PlainToolTip.h"
#include "Style/Typography.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

using Typography::Style;

// Bar labels are capture text (paths, process names): one line, escaped.
QString qtext(const std::string& text)
{
    return ItemText::line(text);
}

} // namespace

BarList::BarList(
    std::vector<CountItem> items, Palette::Tint tint, bool monospaced, OnSelect onSelect, QWidget* parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_monospaced(monospaced)
    , m_onSelect(std::move(onSelect))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(m_onSelect ? Qt::StrongFocus : Qt::NoFocus);
    setItems(std::move(items));
}

void BarList::setItems(std::vector<CountItem> items)
{
    m_items = std::move(items);
    // Both indexes refer to the old items. Clearing m_pressed also keeps a press on the old list
    // from selecting a row of the new one at release.
    m_current.reset();
    m_pressed.reset();
    updateGeometry();
    update();
}

std::int64_t BarList::maxCount(std::span<const CountItem> items)
{
    std::int64_t largest = 0;
    for (const CountItem& item : items)
        largest = std::max(largest, item.count);
    // The floor of 1 covers an empty list and one whose counts are all zero, so callers can divide
    // by the result.
    return std::max<std::int64_t>(1, largest);
}

double BarList::barWidth(double rowWidth, std::int64_t count, std::int64_t maxCount)
{
    const double divisor = static_cast<double>(std::max<std::int64_t>(1, maxCount));
    // In a row 240 wide, 30 of 120 gives 60 px; 1 of 1000 would give 0.24 and is raised to 4, so
    // that small and zero counts stay visible.
    return std::max(4.0, rowWidth * static_cast<double>(count) / divisor);
}

QFont BarList::labelFont() const
{
    return m_monospaced ? Typography::monospaced(Style::callout, font())
                        : Typography::font(Style::callout, font());
}

int BarList::rowHeight() const
{
    // A row holds the label and the count, whose fonts differ when the label is monospaced; the
    // taller one sets the height.
    const int text = std::max(
        QFontMetrics(labelFont()).height(), QFontMetrics(Typography::font(Style::callout, font())).height());
    return text + 2 * kPaddingV;
}

QRect BarList::rowRect(std::size_t row) const
{
    const int height = rowHeight();
    return {0, static_cast<int>(row) * (height + kRowSpacing), width(), height};
}

std::optional<std::size_t> BarList::rowAt(QPoint point) const
{
    // Negative y must be refused before the division, which truncates toward zero: with a stride
    // of 30, -5 / 30 is 0 and would name the first row.
    if (point.y() < 0 || point.x() < 0 || point.x() >= width())
        return std::nullopt;
    const int stride = rowHeight() + kRowSpacing;
    const auto row = static_cast<std::size_t>(point.y() / stride);
    // The gap below a row belongs to no row. With rows of 24 and spacing 6, y = 55 gives row 1,
    // but 55 - 30 = 25 is past its 24 px.
    if (row >= m_items.size() || point.y() - static_cast<int>(row) * stride >= rowHeight())
        return std::nullopt;
    return row;
}

QSize BarList::sizeHint() const
{
    // An empty list still reserves one line for the "No data" text.
    if (m_items.empty())
        return {160, QFontMetrics(Typography::font(Style::callout, font())).height() + 2 * kPaddingV};
    const int rows = static_cast<int>(m_items.size());
    // Spacing lies between rows, not after the last: three rows of 24 take 3 * 24 + 2 * 6 = 84.
    return {240, rows * rowHeight() + (rows - 1) * kRowSpacing};
}

QSize BarList::minimumSizeHint() const
{
    // Only the width may shrink, since labels can be elided but rows have a fixed height.
    return {80, sizeHint().height()};
}

void BarList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette colors = palette();
    const QFont callout = Typography::font(Style::callout, font());

    if (m_items.empty()) {
        painter.setFont(callout);
        painter.setPen(Palette::tertiary(colors));
        painter.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(kEmptyText));
        return;
    }

    const std::int64_t divisor = maxCount(m_items);
    const QColor tint = m_tint.resolve(colors);
    const QFont label = labelFont();
    const QFontMetrics labelMetrics(label);
    const QFontMetrics countMetrics(callout);
    for (std::size_t row = 0; row < m_items.size(); ++row) {
        const CountItem& item = m_items[row];
        const QRect box = rowRect(row);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::withOpacity(tint, 0.16));
        painter.drawRoundedRect(
            QRectF(box.left(), box.top(), barWidth(box.width(), item.count, divisor), box.height()), 5, 5);

        const QString count = DisplayFormat::integer(item.count);
        const int countWidth = countMetrics.horizontalAdvance(count);
        const QRect content = box.adjusted(kPaddingH, 0, -kPaddingH, 0);
        painter.setFont(callout);
        painter.setPen(Palette::secondary(colors));
        painter.drawText(content, Qt::AlignRight | Qt::AlignVCenter, count);
        // The count is kept whole and the label gives way. In a content width of 224, a count 30
        // px wide leaves 224 - 30 - 8 = 186 for the label.
        const int labelWidth = std::max(0, content.width() - countWidth - 8);
        painter.setFont(label);
        painter.setPen(Palette::text(colors));
        // Eliding in the middle keeps both the start of a path and its file name.
        painter.drawText(QRect(content.left(), content.top(), labelWidth, content.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            labelMetrics.elidedText(qtext(item.label), Qt::ElideMiddle, labelWidth));

        // An empty m_current equals no row, so no ring is drawn before a row has been chosen.
        if (hasFocus() && m_current == row) {
            painter.setPen(QPen(Palette::accent(colors), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The inset is half the 1.5 px pen, which keeps the ring inside the row.
            painter.drawRoundedRect(QRectF(box).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        }
    }
}

void BarList::mousePressEvent(QMouseEvent* event)
{
    m_pressed.reset();
    if (!m_onSelect || event->button() != Qt::LeftButton)
        return;
    m_pressed = rowAt(event->position().toPoint());
    if (m_pressed) {
        m_current = m_pressed;
        update();
    }
}

void BarList::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<std::size_t> pressed = m_pressed;
    // Cleared before select(), because the callback may replace the items or destroy this list.
    m_pressed.reset();
    // Selects only if the release is on the row that was pressed; dragging off it cancels the
    // click.
    if (pressed && rowAt(event->position().toPoint()) == pressed)
        select(*pressed);
}

void BarList::keyPressEvent(QKeyEvent* event)
{
    if (!m_onSelect || m_items.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    const std::size_t last = m_items.size() - 1;
    switch (event->key()) {
    case Qt::Key_Up:
        // The index is unsigned, so it is checked before subtracting: Up on row 0 stays there
        // instead of wrapping round.
        m_current = m_current && *m_current > 0 ? *m_current - 1 : 0;
        break;
    case Qt::Key_Down:
        m_current = m_current ? std::min(last, *m_current + 1) : 0;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no current row the first one is selected. The return skips update(), as this list
        // may be gone after the callback.
        select(m_current.value_or(0));
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    update();
}

bool BarList::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto row = rowAt(help->pos())) {
            const CountItem& item = m_items[*row];
            QToolTip::showText(help->globalPos(),
                plainToolTip(qtext(item.label) + QStringLiteral(": ") + DisplayFormat::integer(item.count)),
                this, rowRect(*row));
        } else {
            // Over a gap or past the last row, the tip of the row just left must not linger.
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(event);
}

void BarList::select(std::size_t row)
{
    if (!m_onSelect || row >= m_items.size())
        return;
    // A copy: the call may replace the items or the screen that holds this list.
    const CountItem item = m_items[row];
    // The callback is copied too: if the call destroys this list, m_onSelect goes with it while
    // the function is still running.
    const OnSelect onSelect = m_onSelect;
    onSelect(item);
}
