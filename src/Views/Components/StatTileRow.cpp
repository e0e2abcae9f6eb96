/*
 * Lays tiles out in a one-row grid and gives them all one arrangement. Adding a tile, a resize and
 * a layout request each lead to arrange, which asks the tiles whether they fit and then sets them.
 */
#include "Components/StatTileRow.h"

#include "Components/StatTile.h"

#include <QEvent>
#include <QGridLayout>

#include <algorithm>

StatTileRow::StatTileRow(QWidget* parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(kSpacing);
}

void StatTileRow::addTile(StatTile* tile)
{
    const int column = static_cast<int>(m_tiles.size());
    m_tiles.push_back(tile);
    m_grid->addWidget(tile, 0, column);
    m_grid->setColumnStretch(column, 1);
    m_grid->setColumnMinimumWidth(column, 10);
    arrange(width());
}

void StatTileRow::arrange(int width)
{
    if (m_tiles.empty())
        return;
    const int count = static_cast<int>(m_tiles.size());
    // Four tiles in a row 800 wide get (800 - 3 * 12) / 4 = 191 each.
    const int column = (width - (count - 1) * kSpacing) / count;
    const bool beside = std::all_of(
        m_tiles.begin(), m_tiles.end(), [column](StatTile* tile) { return tile->fitsBeside(column); });
    // May cause another layout request; that settles, since setArrangement ignores an unchanged
    // value.
    for (StatTile* tile : m_tiles)
        tile->setArrangement(beside ? StatTile::Arrangement::iconBeside : StatTile::Arrangement::iconAbove);
}

bool StatTileRow::event(QEvent* event)
{
    // A tile whose title or value changed asks for a new layout: it may no
    // longer fit beside its icon.
    if (event->type() == QEvent::LayoutRequest)
        arrange(width());
    return QWidget::event(event);
}

void StatTileRow::resizeEvent(QResizeEvent* event)
{
    arrange(width());
    QWidget::resizeEvent(event);
}
