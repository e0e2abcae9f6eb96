#pragma once

#include "Components/ColumnDelegate.h"
#include "Components/ColumnFit.h"
#include "Items/ItemColumn.h"

#include <QTableView>

#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

// The widgets side of an item model's column table: the widths the column
// fitter shares out and the delegate of each cell style.

// The columns' widths and fills: the model's identifying columns are short
// values shown whole, the others plain, except where `fills` (column, fill)
// says otherwise (a user, a process or a rule is a text, a technique whole).
template <class Row>
std::vector<ColumnSpan> columnSpans(
    std::span<const ItemColumn<Row>> columns, std::initializer_list<std::pair<int, ColumnFill>> fills = {})
{
    std::vector<ColumnSpan> spans;
    spans.reserve(columns.size());
    for (const ItemColumn<Row>& column : columns)
        spans.push_back(
            {column.least, column.ideal, column.identifying ? ColumnFill::whole : ColumnFill::plain});
    for (const auto& [column, fill] : fills) {
        if (column >= 0 && static_cast<std::size_t>(column) < spans.size())
            spans[static_cast<std::size_t>(column)].fill = fill;
    }
    return spans;
}

// Elides the cells of `spans`' text columns in the middle, so a cut name
// keeps both its ends ("softw…ed (1936)"); call after the cell delegates are
// set. Columns without a delegate of their own take the table's elision.
void elideTextsInTheMiddle(QTableView& table, std::span<const ColumnSpan> spans);

// The look of a style's cells; none for plain text and badges (a badge
// column gets its screen's own delegate).
std::optional<ColumnDelegate::Look> cellLook(CellStyle style);

// Gives every column with a look its delegate (owned by the table).
template <class Row> void setCellDelegates(QTableView& table, std::span<const ItemColumn<Row>> columns)
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (auto look = cellLook(columns[i].style)) {
            look->lines = columns[i].lines;
            table.setItemDelegateForColumn(static_cast<int>(i), new ColumnDelegate(*look, &table));
        }
    }
}

// The delegate setCellDelegates gave `column`, for a screen to add its
// row-dependent colour, weight, text or symbol; null for a column without a look.
ColumnDelegate* cellDelegate(QTableView& table, int column);
