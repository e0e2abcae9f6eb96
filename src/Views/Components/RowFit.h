#pragma once

#include <vector>

class QTableView;

// Row heights of small tables whose long texts wrap onto a few lines
// (ColumnDelegate::Look::lines). For tables of a few hundred rows at most:
// the rows are measured again on each change of a wrapping column's width.
namespace RowFit {

// Gives each row the height its cells in `wrappingColumns` ask for (their
// delegates' size hints at the column's width, with a little air), never
// less than the rows' minimum section size. Measured only while the table is
// shown, once per event-loop turn, when a wrapping column's width or the
// rows change.
void fitRowHeights(QTableView& table, std::vector<int> wrappingColumns);

} // namespace RowFit
