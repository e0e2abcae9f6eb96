#pragma once

#include "Components/ColumnDelegate.h"
#include "Components/ColumnFit.h"
#include "Items/ItemColumn.h"

#include <QTableView>

#include <span>
#include <vector>

// The widgets side of an item model's column table: the widths the column
// fitter shares out and the delegate of each cell style.

template <class Row> std::vector<ColumnSpan> columnSpans(std::span<const ItemColumn<Row>> columns)
{
    std::vector<ColumnSpan> spans;
    spans.reserve(columns.size());
    for (const ItemColumn<Row>& column : columns)
        spans.push_back({column.least, column.ideal, column.identifying});
    return spans;
}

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
