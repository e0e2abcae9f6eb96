#pragma once

#include <QObject>
#include <QPointer>

#include <span>
#include <vector>

class QSplitter;
class QTableView;

// The least and the preferred width of one table column, in pixels.
struct ColumnSpan {
    int minimum = 40;
    int ideal = 80;
};

// Column widths for `available` pixels: every column at least its minimum;
// the room above the minimums shared towards the ideal widths, in proportion
// to what each column wants; whatever is left beyond the ideals widens the
// column `stretch` (the last when out of range), so the row is filled. The
// table scrolls sideways only below the minimums.
std::vector<int> fittedColumnWidths(std::span<const ColumnSpan> columns, int available, int stretch = -1);

// Keeps a table's columns fitted to its viewport as it resizes, until the
// user drags a column edge; from then on the widths are the user's. A column
// dragged below its minimum snaps back to it. GUI thread.
class ColumnFitter : public QObject {
    Q_OBJECT

public:
    ColumnFitter(QTableView& table, std::vector<ColumnSpan> columns, int stretch = -1);

    // Fits now (the viewport's width may have changed without a resize event).
    void fit();
    bool userResized() const { return m_userResized; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sectionResized(int section, int width);

    QTableView& m_table;
    // The filter compares what it is handed with these two by address only: it still
    // sees events while the table is destroyed (its focus leaving, its viewport going),
    // when nothing of the table may be called. The viewport is guarded, as it goes first.
    QPointer<QWidget> m_viewport;
    std::vector<ColumnSpan> m_columns;
    std::size_t m_stretch = 0;
    bool m_userResized = false;
    bool m_fitting = false;
};

// Splits `splitter` (the table's pane first, an inspector second) once it
// first has a width: the inspector takes what the table's ideal column widths
// leave, between its least and its ideal width; the table the rest.
void splitBesideTable(
    QSplitter& splitter, std::span<const ColumnSpan> columns, int inspectorMinimum, int inspectorIdeal);
