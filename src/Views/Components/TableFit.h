#pragma once

#include <vector>

class QTableView;

// Sizing of small tables whose last column stretches and whose long texts
// wrap onto a few lines (ColumnDelegate::Look::lines): the columns give way
// to the last one in a narrow table, and each row takes the height its
// wrapped cells need. For tables of a few hundred rows at most: the rows are
// measured again on each change of a wrapping column's width.
namespace TableFit {

struct ColumnWidth {
    int ideal = 0;
    int minimum = 0; // 0: fixed at `ideal`

    bool operator==(const ColumnWidth&) const = default;
};

// The widths of the columns before the last one in `available` pixels: fixed
// columns keep theirs; the others share what is left once the last column has
// `lastMinimum`, each between its minimum and its ideal, in proportion to
// the difference.
std::vector<int> columnWidths(const std::vector<ColumnWidth>& widths, int available, int lastMinimum);

// Applies columnWidths to `table` whenever it is shown or resized.
void fitColumns(QTableView& table, std::vector<ColumnWidth> widths, int lastMinimum);

// Gives each row the height its cells in `wrappingColumns` ask for (their
// delegates' size hints at the column's width), never less than the rows'
// minimum section size. Measured only while the table is shown, once per
// event-loop turn, when a wrapping column's width or the rows change.
void fitRowHeights(QTableView& table, std::vector<int> wrappingColumns);

} // namespace TableFit
