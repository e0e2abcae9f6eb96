/*
 * Wraps layout items onto lines and owns them until they are taken out. Measuring and placing
 * share arrange(): heightForWidth runs it without moving anything and setGeometry runs it for
 * real, so the promised height matches the result. The size hint asks for one line holding
 * everything, the minimum only for the largest single item. Empty items, such as those of hidden
 * widgets, take no room or spacing.
 */
#include "Components/FlowLayout.h"

#include <QWidget>

#include <algorithm>
#include <vector>

FlowLayout::FlowLayout(QWidget* parent, int spacing, int lineSpacing)
    : QLayout(parent)
    , m_spacing(spacing)
    , m_lineSpacing(lineSpacing)
{ }

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.push_back(item);
}

int FlowLayout::count() const
{
    return static_cast<int>(m_items.size());
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index out of range has to
    // give null.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    // The caller owns the item from here on.
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // Items wrap, and a wrapping item narrows further: the widest single
    // piece is the least width.
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        width += (width > 0 ? m_spacing : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    // At least 1, so a width smaller than the margins still gives items a positive width.
    const int room = std::max(1, area.width());
    // An item wider than a line gets the whole line; one that wraps itself
    // (another flow) is as tall as it needs at that width.
    const auto sizeOf = [room](QLayoutItem* item) {
        const QSize hint = item->sizeHint();
        const int width = std::min(hint.width(), room);
        const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : hint.height();
        return QSize(width, height);
    };
    struct Line {
        std::vector<std::pair<QLayoutItem*, QSize>> items;
        int width = 0;
        int height = 0;
    };
    // The last visible item takes the trailing or stretching role, even if hidden ones follow it.
    QLayoutItem* last = nullptr;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            last = item;
    }
    QLayoutItem* stretching = m_stretchLast ? last : nullptr;
    std::vector<Line> lines(1);
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // Measured at its minimum width, the stretching item stays on a line as long as that much
        // is left.
        const QSize size = item == stretching
            ? QSize(std::min(item->minimumSize().width(), room), item->sizeHint().height())
            : sizeOf(item);
        Line* line = &lines.back();
        // With room 100 and spacing 12, widths 40 and 40 use 92; another 30 would need 134 and
        // wraps. An empty line accepts its first item whatever the width.
        if (!line->items.empty() && line->width + m_spacing + size.width() > room) {
            lines.emplace_back();
            line = &lines.back();
        }
        line->width += (line->items.empty() ? 0 : m_spacing) + size.width();
        line->height = std::max(line->height, size.height());
        line->items.emplace_back(item, size);
    }
    QLayoutItem* trailing = m_trailingLast ? last : nullptr;
    int y = area.top();
    bool first = true;
    for (const Line& line : lines) {
        // With nothing visible the single line is empty, and the height is just the margins.
        if (line.items.empty())
            continue;
        if (!first)
            y += m_lineSpacing;
        first = false;
        if (apply) {
            int x = area.left();
            for (const auto& [item, size] : line.items) {
                // QRect::right() is the last pixel inside, hence the + 1. The max keeps the item
                // from sliding back over its neighbour.
                if (item == trailing)
                    x = std::max(x, area.right() + 1 - size.width());
                const int width
                    = item == stretching ? std::max(size.width(), area.right() + 1 - x) : size.width();
                // Centres the item: one 20 high in a line of 30 starts 5 lower.
                item->setGeometry(QRect(x, y + (line.height - size.height()) / 2, width, size.height()));
                x += width + m_spacing;
            }
        }
        y += line.height;
    }
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}
