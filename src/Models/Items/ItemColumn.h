#pragma once

#include "Model/RowOrder.h"

#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>

// How a column's cells are drawn. Models name the look; the widgets library
// gives each its delegate (none for plain text).
enum class CellStyle : std::uint8_t {
    plain, // body text, as the table draws it
    text, // body text, drawn as the styled cells are (for a screen's own colour, weight or symbol)
    emphasised, // body text, medium weight
    secondary, // body text in the secondary colour
    middle, // body text elided in the middle
    code, // caption, monospaced
    codeSecondary, // caption, monospaced, in the secondary colour
    monospaced, // callout, monospaced
    monospacedSecondary, // callout, monospaced, in the secondary colour
    codeLine, // callout, monospaced, elided in the middle
    codePath, // callout, monospaced, elided at the head
    badge, // a badge the screen draws from the row's roles
    drawn, // the screen draws the cell itself
};

// One column of an item model's table, the one place that describes it: the
// header, the least and ideal widths in points, the key it sorts by (the
// query's own number for it, which need not be the column's position; none:
// not sortable), the cells' look, what a cell shows and tells in its tool
// tip (none: no tool tip) for a row of type `Row`, whether the reader
// identifies a row by it (then it is never narrower than its widest value),
// how many lines its text wraps onto and where it sits in the cell and the
// header. A model whose cells read more than the row's record (a time
// format, a count) passes a `Row` that holds both. A model that formats its
// cells itself from a kind of cell of its own (the event tables) names it in
// `cell` of type `Cell` and leaves the getters out.
struct NoCellKind {
    bool operator==(const NoCellKind&) const = default;
};

template <class Row, class Cell = NoCellKind> struct ItemColumn {
    const char* title;
    int least;
    int ideal;
    std::optional<int> sortKey;
    CellStyle style;
    QVariant (*display)(const Row& row) = nullptr;
    QVariant (*toolTip)(const Row& row) = nullptr;
    bool identifying = false;
    int lines = 1;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    Cell cell = {};
};

// One row of a model's column table with the position it describes: one of
// the model's own Column enumerators, which name the columns by position for
// the views and end in `count`. Its sort key is the query's, apart from it.
template <class Row, class Position> struct PlacedColumn {
    Position position;
    ItemColumn<Row> column;
};

namespace ItemColumnDetail {

// Instantiated once per row: a row that stands at another column's position
// (one inserted or moved without its neighbours) stops the build here.
template <const auto& rows, std::size_t at> consteval bool rowInPlace()
{
    static_assert(static_cast<std::size_t>(rows[at].position) == at,
        "a row of this column table stands at another column's position");
    return true;
}

template <const auto& rows, std::size_t... at> consteval auto placed(std::index_sequence<at...>)
{
    static_assert((rowInPlace<rows, at>() && ...));
    return std::array{rows[at].column...};
}

} // namespace ItemColumnDetail

// The columns of a constexpr table of placed rows, in order, for the model's
// columns(): the build checks each row against its position and that the
// table holds one row per position.
template <const auto& rows> consteval auto placedColumns()
{
    constexpr std::size_t count = std::size(rows);
    using Position = decltype(rows[0].position);
    static_assert(
        count == static_cast<std::size_t>(Position::count), "one row per position of the column table");
    return ItemColumnDetail::placed<rows>(std::make_index_sequence<count>());
}

// A cell's display text, tool tip or alignment as `columns` say; invalid for
// other roles, a column out of range and the left alignment every table has.
template <class Row>
QVariant columnData(std::span<const ItemColumn<Row>> columns, int column, const Row& row, int role)
{
    if (column < 0 || static_cast<std::size_t>(column) >= columns.size())
        return {};
    const ItemColumn<Row>& c = columns[static_cast<std::size_t>(column)];
    switch (role) {
    case Qt::DisplayRole:
        return c.display ? c.display(row) : QVariant();
    case Qt::ToolTipRole:
        return c.toolTip ? c.toolTip(row) : QVariant();
    case Qt::TextAlignmentRole:
        return c.alignment == (Qt::AlignLeft | Qt::AlignVCenter) ? QVariant()
                                                                 : QVariant::fromValue(c.alignment);
    default:
        return {};
    }
}

// A horizontal header's title or alignment as `columns` say.
template <class Row, class Cell>
QVariant columnHeader(
    std::span<const ItemColumn<Row, Cell>> columns, int section, Qt::Orientation orientation, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || static_cast<std::size_t>(section) >= columns.size())
        return {};
    const ItemColumn<Row, Cell>& c = columns[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(c.title);
    if (role == Qt::TextAlignmentRole && c.alignment != (Qt::AlignLeft | Qt::AlignVCenter))
        return QVariant::fromValue(c.alignment);
    return {};
}

// Whether a click on `column`'s header sorts.
template <class Row, class Cell>
bool isSortableColumn(std::span<const ItemColumn<Row, Cell>> columns, int column)
{
    return column >= 0 && static_cast<std::size_t>(column) < columns.size()
        && columns[static_cast<std::size_t>(column)].sortKey.has_value();
}

// `order`, whose keys name columns of `columns` by position (as the header
// and its clicks do), as the keys those columns sort by: the order a query
// sorts by. A column that does not sort, or is out of range, is left out.
template <class Row, class Cell>
SortOrder sortKeysOf(std::span<const ItemColumn<Row, Cell>> columns, const SortOrder& order)
{
    SortOrder keys;
    for (const SortKey& key : order) {
        if (isSortableColumn(columns, key.column))
            keys.push_back({*columns[static_cast<std::size_t>(key.column)].sortKey, key.ascending});
    }
    return keys;
}

// The other way: `keys` as the positions of the columns that sort by them;
// a key that no column sorts by is left out.
template <class Row, class Cell>
SortOrder columnsOf(std::span<const ItemColumn<Row, Cell>> columns, const SortOrder& keys)
{
    SortOrder order;
    for (const SortKey& key : keys) {
        for (std::size_t column = 0; column < columns.size(); ++column) {
            if (columns[column].sortKey == key.column) {
                order.push_back({static_cast<int>(column), key.ascending});
                break;
            }
        }
    }
    return order;
}
