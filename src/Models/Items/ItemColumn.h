#pragma once

#include <QVariant>

#include <cstdint>
#include <optional>

// How a column's cells are drawn. Models name the look; the widgets library
// gives each its delegate (none for plain text).
enum class CellStyle : std::uint8_t {
    plain, // body text
    emphasised, // body text, medium weight
    secondary, // body text in the secondary colour
    code, // caption, monospaced
    codeLine, // callout, monospaced, elided in the middle
    badge, // a badge the screen draws from the row's roles
};

// One column of an item model's table, the one place that describes it: the
// header, the least and ideal widths in points, the key it sorts by (none:
// not sortable), the cells' look, what a cell shows and tells in its tool
// tip (none: no tool tip) for a row of type `Row`, and whether the reader
// identifies a row by it (then it is never narrower than its widest value).
template <class Row> struct ItemColumn {
    const char* title;
    int least;
    int ideal;
    std::optional<int> sortKey;
    CellStyle style;
    QVariant (*display)(const Row& row);
    QVariant (*toolTip)(const Row& row) = nullptr;
    bool identifying = false;
};
