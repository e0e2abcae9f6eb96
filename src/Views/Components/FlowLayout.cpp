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
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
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
    struct Line {
        std::vector<QLayoutItem*> items;
        int width = 0;
        int height = 0;
    };
    std::vector<Line> lines(1);
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        Line* line = &lines.back();
        const int needed = line->items.empty() ? hint.width() : line->width + m_spacing + hint.width();
        if (!line->items.empty() && needed > area.width()) {
            lines.emplace_back();
            line = &lines.back();
        }
        line->width = line->items.empty() ? hint.width() : line->width + m_spacing + hint.width();
        line->height = std::max(line->height, hint.height());
        line->items.push_back(item);
    }
    QLayoutItem* trailing = nullptr;
    for (QLayoutItem* item : m_items) {
        if (!item->isEmpty())
            trailing = item;
    }
    int y = area.top();
    bool first = true;
    for (const Line& line : lines) {
        if (line.items.empty())
            continue;
        if (!first)
            y += m_lineSpacing;
        first = false;
        if (apply) {
            int x = area.left();
            for (QLayoutItem* item : line.items) {
                const QSize hint = item->sizeHint();
                const int width = std::min(hint.width(), area.width());
                if (item == trailing)
                    x = std::max(x, area.right() + 1 - width);
                item->setGeometry(QRect(x, y + (line.height - hint.height()) / 2, width, hint.height()));
                x += width + m_spacing;
            }
        }
        y += line.height;
    }
    return y - area.top() + contentsMargins().top() + contentsMargins().bottom();
}
