#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <span>
#include <vector>

class QFont;
class QSplitter;
class QTableView;

// How a column takes the room above its minimum.
enum class ColumnFill : std::uint8_t {
    // Towards its ideal width, beside the wide column.
    plain,
    // A text the reader identifies a row by (an event, a user, a process, a
    // rule, a tactic): the first to get room, up to its widest value; where
    // there is too little its cells are elided in the middle.
    text,
    // A short value that is never cut (a pid, a time, a count, a size, a
    // technique, a badge): never narrower than its widest value.
    whole,
};

// The least and the preferred width of one table column. Screens give them
// in points of a 13-point proportional system font; ColumnFitter turns them
// into pixels of the table's font (see columnScale).
struct ColumnSpan {
    int minimum = 40;
    int ideal = 80;
    ColumnFill fill = ColumnFill::plain;
};

// Pixels of `font` per point of the column figures. The figures were chosen
// for a 13-point system font whose lower-case letters average about half an
// em (6.5 pt); scaling them by our font's own average letter keeps their
// proportions and the room a given text had. Clamped to 0.75–2.
double columnScale(const QFont& font);

// `columns` in pixels at `scale`.
std::vector<ColumnSpan> scaledColumns(std::span<const ColumnSpan> columns, double scale);

// A column's floor: its minimum, or for a whole column its measured width
// `content` when wider. The table never makes a column narrower.
int columnFloor(const ColumnSpan& column, int content);

// Column widths for `available` pixels. `content` (optional, one entry per
// column) is each column's widest measured value. In turn:
// 1. every column gets its floor (columnFloor), the wide one its minimum;
// 2. the room above the floors goes to the text columns, each up to its
//    content (its ideal while unmeasured), in proportion to their ideals;
// 3. then to the plain columns and the column `stretch` (the last when out
//    of range), towards their ideals in proportion to what each still wants;
// 4. what is left widens the column `stretch`.
// The table scrolls sideways only below the floors.
std::vector<int> fittedColumnWidths(
    std::span<const ColumnSpan> columns, int available, int stretch = -1, std::span<const int> content = {});

// Keeps a table's columns fitted to its viewport as it resizes, until the
// user drags a column edge (or double-clicks one to fit it to its content);
// from then on the widths are the user's until startAfresh(). A column
// dragged below its minimum snaps back to it. Measures the widest value of
// each column but the wide one (its delegate's size hint and its header's)
// over a bounded sample of rows whenever the model's rows or values change,
// so a million rows cost no more than a few hundred, and the rows on screen
// whenever the table scrolls, so a rare long value the sample missed is
// whole when it shows. The measured widths only grow until startAfresh():
// a filter, a search or a sort rebuilds the rows but moves no column edge
// unless a value shown is wider than any before. GUI thread.
class ColumnFitter : public QObject {
    Q_OBJECT

public:
    // `columns` in points (see ColumnSpan).
    ColumnFitter(QTableView& table, std::vector<ColumnSpan> columns, int stretch = -1);

    // The fitter of `table`, if it has one.
    static ColumnFitter* of(const QTableView& table);

    // Fits now (the viewport's width may have changed without a resize event).
    void fit();
    // Other rows from now on (the loaded captures changed): forgets the
    // measured widths and the user's, measures the rows the model holds now
    // and those of its next rebuild from scratch, and fits.
    void startAfresh();
    bool userResized() const { return m_userResized; }
    // The columns in pixels of the table's font, and their measured widths.
    const std::vector<ColumnSpan>& columns() const { return m_columns; }
    const std::vector<int>& content() const { return m_content; }
    std::size_t stretch() const { return m_stretch; }
    QTableView& table() const { return m_table; }
    // The least width of the whole table: every column at its floor (the
    // wide one at its minimum), the frame and the vertical scroll bar. Below
    // it the table scrolls sideways.
    int floorWidth() const;
    // The part of floorWidth() left of the wide column: below it the wide
    // column starts off screen.
    int leadingFloorWidth() const;

    // The most a measured value is given: kContentCapLetters average letters.
    int contentCap() const;

    // Rows measured at most per change of the model.
    static constexpr int kSampleRows = 240;
    // No measured width exceeds this many average letters of the table's font.
    static constexpr int kContentCapLetters = 42;

signals:
    // floorWidth() changed: new rows measured wider, or the font changed.
    void floorChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sectionResized(int section, int width);
    void rescale();
    void watchModel();
    // Widens the measured widths by the rows first to last (inclusive).
    void measure(int first, int last);
    void remeasure();
    // Measures the rows first to last (changed or new) and fits again when wider.
    void widen(int first, int last);
    // Measures the rows on screen.
    void measureShown();
    // Fits again and tells the panes beside when the floors moved.
    void contentChanged();
    int frameAndScrollBar() const;

    QTableView& m_table;
    // The filter compares what it is handed with these two by address only: it still
    // sees events while the table is destroyed (its focus leaving, its viewport going),
    // when nothing of the table may be called. The viewport is guarded, as it goes first.
    QPointer<QWidget> m_viewport;
    std::vector<ColumnSpan> m_points;
    std::vector<ColumnSpan> m_columns;
    std::vector<int> m_content;
    std::size_t m_stretch = 0;
    int m_floor = 0;
    bool m_userResized = false;
    bool m_fitting = false;
    // The model's next rebuild is measured from scratch (startAfresh).
    bool m_afresh = false;
    bool m_shown = false;
    QList<QMetaObject::Connection> m_modelConnections;
};

// A side pane's width beside others that need `othersMinimum` of `total`:
// its ideal while the others keep their minimum, else what they leave, never
// below its own minimum (the others then scroll).
int sidePaneWidth(int total, int othersMinimum, int minimum, int ideal);

// Splits `splitter` (the table's pane first, an inspector second) whenever
// its width, the table's floors (`fitter`, measured identifiers included) or
// the shown panes change, until the user drags the handle: the inspector at
// its ideal width, or what the table's floors leave when less, never below
// its minimum; the table's pane the rest. `besideTable` is what that pane
// holds beside the table at least (another pane's minimum). While the table
// is hidden (another view of the pane shows) the inspector gets its ideal.
// `tableLeast` (points, scaled as the columns are) is the least the table's
// pane wants whatever its floors: the inspector yields to it first.
void splitBesideTable(QSplitter& splitter, ColumnFitter& fitter, int inspectorMinimum, int inspectorIdeal,
    int besideTable = 0, int tableLeast = 0);
