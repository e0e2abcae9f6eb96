#include "Components/ColumnFit.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

std::size_t stretchIndex(std::size_t count, int stretch)
{
    return stretch >= 0 && static_cast<std::size_t>(stretch) < count ? static_cast<std::size_t>(stretch)
                                                                     : count - 1;
}

// The average advance of the lower-case letters in `font`, in pixels.
double averageLetter(const QFont& font)
{
    static const QString kLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
    return QFontMetricsF(font).horizontalAdvance(kLetters) / static_cast<double>(kLetters.size());
}

// Shares up to `room` among the columns towards `targets`, in proportion to
// what each still wants above its width; returns what was given.
long long shareTowards(std::vector<int>& widths, const std::vector<int>& targets, long long room)
{
    long long wanted = 0;
    for (std::size_t i = 0; i < widths.size(); ++i)
        wanted += std::max(0, targets[i] - widths[i]);
    if (wanted <= 0 || room <= 0)
        return 0;
    const long long given = std::min(room, wanted);
    long long used = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const int share = static_cast<int>(given * std::max(0, targets[i] - widths[i]) / wanted);
        widths[i] += share;
        used += share;
    }
    return used;
}

// Shares up to `room` among the columns below their `targets`, in proportion
// to their `weights`, a column's share capped at what it wants (what one
// does not take goes round again to the others); returns what was given.
long long shareByWeight(std::vector<int>& widths, const std::vector<int>& targets,
    const std::vector<int>& weights, long long room)
{
    long long given = 0;
    while (room - given > 0) {
        long long weight = 0;
        for (std::size_t i = 0; i < widths.size(); ++i)
            weight += targets[i] > widths[i] ? weights[i] : 0;
        if (weight <= 0)
            break;
        const long long pass = room - given;
        long long used = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            if (targets[i] <= widths[i])
                continue;
            const auto share
                = static_cast<int>(std::min<long long>(targets[i] - widths[i], pass * weights[i] / weight));
            widths[i] += share;
            used += share;
        }
        given += used;
        if (used == 0) {
            // Shares rounded down to nothing: the last pixels one at a time.
            for (std::size_t i = 0; i < widths.size() && given < room; ++i) {
                if (targets[i] > widths[i]) {
                    ++widths[i];
                    ++given;
                }
            }
        }
    }
    return given;
}

} // namespace

double columnScale(const QFont& font)
{
    constexpr double kReferenceLetter = 6.5; // points, of the 13-point system font
    return std::clamp(averageLetter(font) / kReferenceLetter, 0.75, 2.0);
}

std::vector<ColumnSpan> scaledColumns(std::span<const ColumnSpan> columns, double scale)
{
    std::vector<ColumnSpan> scaled;
    scaled.reserve(columns.size());
    for (const ColumnSpan& column : columns)
        scaled.push_back({static_cast<int>(std::lround(column.minimum * scale)),
            static_cast<int>(std::lround(column.ideal * scale)), column.fill});
    return scaled;
}

int columnFloor(const ColumnSpan& column, int content)
{
    return column.fill == ColumnFill::whole ? std::max(column.minimum, content) : column.minimum;
}

std::vector<int> fittedColumnWidths(
    std::span<const ColumnSpan> columns, int available, int stretch, std::span<const int> content)
{
    std::vector<int> widths;
    if (columns.empty())
        return widths;
    const std::size_t wide = stretchIndex(columns.size(), stretch);
    auto measured = [&](std::size_t i) { return i < content.size() ? content[i] : 0; };
    long long room = available;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        widths.push_back(i == wide ? columns[i].minimum : columnFloor(columns[i], measured(i)));
        room -= widths.back();
    }
    // The texts a row is told by first, each up to its widest value.
    std::vector<int> targets = widths;
    std::vector<int> weights;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i != wide && columns[i].fill == ColumnFill::text)
            targets[i] = std::max(widths[i], measured(i) > 0 ? measured(i) : columns[i].ideal);
        weights.push_back(std::max(1, columns[i].ideal));
    }
    room -= shareByWeight(widths, targets, weights, room);
    // Then the others towards their ideals, the wide one among them.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i == wide || columns[i].fill == ColumnFill::plain)
            targets[i] = std::max(widths[i], columns[i].ideal);
    }
    room -= shareTowards(widths, targets, room);
    widths[wide] += static_cast<int>(std::max(0LL, room));
    return widths;
}

ColumnFitter::ColumnFitter(QTableView& table, std::vector<ColumnSpan> columns, int stretch)
    : QObject(&table)
    , m_table(table)
    , m_viewport(table.viewport())
    , m_points(std::move(columns))
    , m_stretch(m_points.empty() ? 0 : stretchIndex(m_points.size(), stretch))
{
    QHeaderView* header = table.horizontalHeader();
    connect(header, &QHeaderView::sectionResized, this,
        [this](int section, int, int width) { sectionResized(section, width); });
    table.installEventFilter(this);
    m_viewport->installEventFilter(this);
    connect(table.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        const std::vector<int> before = m_content;
        measureShown();
        if (m_content != before)
            contentChanged();
    });
    rescale();
    watchModel();
    remeasure();
    fit();
    m_floor = floorWidth();
}

ColumnFitter* ColumnFitter::of(const QTableView& table)
{
    return table.findChild<ColumnFitter*>(QString(), Qt::FindDirectChildrenOnly);
}

void ColumnFitter::rescale()
{
    m_columns = scaledColumns(m_points, columnScale(m_table.font()));
    int least = m_columns.empty() ? 20 : m_columns.front().minimum;
    for (const ColumnSpan& column : m_columns)
        least = std::min(least, column.minimum);
    m_table.horizontalHeader()->setMinimumSectionSize(std::max(1, least));
}

void ColumnFitter::watchModel()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    QAbstractItemModel* model = m_table.model();
    if (!model)
        return;
    // A rebuild (a filter, a search, a sort) only widens: the columns stay
    // where the reader saw them unless the rows are other captures' (startAfresh).
    auto again = [this] {
        const std::vector<int> before = m_content;
        if (m_afresh) {
            m_afresh = false;
            remeasure();
        } else if (const QAbstractItemModel* model = m_table.model()) {
            measure(0, model->rowCount() - 1);
            measureShown();
        }
        if (m_content != before)
            contentChanged();
    };
    m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, again)
                       << connect(model, &QAbstractItemModel::layoutChanged, this, again)
                       << connect(model, &QAbstractItemModel::rowsInserted, this,
                              [this](const QModelIndex& parent, int first, int last) {
                                  if (!parent.isValid())
                                      widen(first, last);
                              })
                       << connect(model, &QAbstractItemModel::dataChanged, this,
                              [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                                  if (topLeft.isValid() && !topLeft.parent().isValid())
                                      widen(topLeft.row(), bottomRight.row());
                              });
}

void ColumnFitter::remeasure()
{
    m_content.assign(m_columns.size(), 0);
    if (QAbstractItemModel* model = m_table.model())
        measure(0, model->rowCount() - 1);
    measureShown();
}

void ColumnFitter::startAfresh()
{
    m_userResized = false;
    m_afresh = true;
    remeasure();
    contentChanged();
}

void ColumnFitter::widen(int first, int last)
{
    const std::vector<int> before = m_content;
    measure(first, last);
    if (m_content != before)
        contentChanged();
}

void ColumnFitter::measureShown()
{
    const QAbstractItemModel* model = m_table.model();
    if (!model || model->rowCount() == 0)
        return;
    const int first = std::max(0, m_table.rowAt(0));
    int last = m_table.rowAt(m_table.viewport()->height() - 1);
    if (last < 0)
        last = std::min(model->rowCount() - 1, first + kSampleRows / 2);
    measure(first, last);
}

void ColumnFitter::contentChanged()
{
    fit();
    const int floor = floorWidth();
    if (floor != m_floor) {
        m_floor = floor;
        emit floorChanged();
    }
}

int ColumnFitter::frameAndScrollBar() const
{
    return 2 * m_table.frameWidth()
        + m_table.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_table);
}

int ColumnFitter::floorWidth() const
{
    int width = frameAndScrollBar();
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        width += columnFloor(m_columns[i], i < m_content.size() ? m_content[i] : 0);
    return width;
}

int ColumnFitter::leadingFloorWidth() const
{
    int width = m_table.frameWidth();
    for (std::size_t i = 0; i < m_stretch && i < m_columns.size(); ++i)
        width += columnFloor(m_columns[i], i < m_content.size() ? m_content[i] : 0);
    return width;
}

int ColumnFitter::contentCap() const
{
    return static_cast<int>(std::ceil(averageLetter(m_table.font()) * kContentCapLetters));
}

void ColumnFitter::measure(int first, int last)
{
    QAbstractItemModel* model = m_table.model();
    if (!model || m_columns.empty())
        return;
    m_content.resize(m_columns.size(), 0);
    const int count = std::max(0, last - first + 1);
    const int columns = std::min(static_cast<int>(m_columns.size()), model->columnCount());
    const int cap = contentCap();
    QHeaderView* header = m_table.horizontalHeader();
    for (int column = 0; column < columns; ++column) {
        const auto at = static_cast<std::size_t>(column);
        if (at == m_stretch || m_columns[at].fill == ColumnFill::plain)
            continue; // widths by their minimum and ideal alone: their values need no measure
        int widest = header->sectionSizeHint(column);
        if (count > 0) {
            QStyleOptionViewItem option;
            option.initFrom(&m_table);
            option.font = m_table.font();
            option.fontMetrics = QFontMetrics(option.font);
            option.widget = &m_table;
            option.displayAlignment = Qt::AlignLeading | Qt::AlignVCenter;
            option.decorationSize = m_table.iconSize().isValid()
                ? m_table.iconSize()
                : QSize(m_table.style()->pixelMetric(QStyle::PM_SmallIconSize),
                    m_table.style()->pixelMetric(QStyle::PM_SmallIconSize));
            QAbstractItemDelegate* delegate = m_table.itemDelegateForColumn(column);
            if (!delegate)
                delegate = m_table.itemDelegate();
            // The first rows (those on screen at the top) and an even spread over the rest.
            const int head = std::min(count, kSampleRows / 2);
            const int step = std::max(1, (count - head) / std::max(1, kSampleRows - head));
            for (int row = first; row <= last; row += row < first + head ? 1 : step)
                widest = std::max(widest, delegate->sizeHint(option, model->index(row, column)).width());
            widest = std::max(widest, delegate->sizeHint(option, model->index(last, column)).width());
        }
        m_content[at] = std::max(m_content[at], std::min(widest, cap));
    }
}

void ColumnFitter::fit()
{
    if (m_userResized || m_fitting)
        return;
    const std::vector<int> widths
        = fittedColumnWidths(m_columns, m_table.viewport()->width(), static_cast<int>(m_stretch), m_content);
    m_fitting = true;
    for (std::size_t i = 0; i < widths.size(); ++i)
        m_table.horizontalHeader()->resizeSection(static_cast<int>(i), widths[i]);
    m_fitting = false;
}

bool ColumnFitter::eventFilter(QObject* watched, QEvent* event)
{
    // The viewport's width follows the table's and its scroll bars'; watching
    // both catches every change (a hidden viewport gets no resize event of its own).
    // Neither comes while the table is destroyed, so fit() never meets a dying table.
    // Shown the first time, the table has its delegates (often set after the
    // fitter): measured again from scratch. Shown again, it keeps its columns.
    if (watched == &m_table && event->type() == QEvent::Show && !m_shown) {
        m_shown = true;
        remeasure();
    }
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show)
        && (watched == &m_table || (m_viewport && watched == m_viewport.data()))) {
        // A taller viewport shows rows no one measured yet.
        const std::vector<int> before = m_content;
        if (m_viewport && watched == m_viewport.data())
            measureShown();
        if (m_content != before)
            contentChanged();
        else
            fit();
    }
    if (watched == &m_table && event->type() == QEvent::FontChange) {
        rescale();
        remeasure();
        contentChanged();
    }
    return QObject::eventFilter(watched, event);
}

void ColumnFitter::sectionResized(int section, int width)
{
    if (section < 0 || section >= static_cast<int>(m_columns.size()))
        return;
    const int minimum = m_columns[static_cast<std::size_t>(section)].minimum;
    if (width < minimum) {
        m_table.horizontalHeader()->resizeSection(section, minimum);
        return;
    }
    // The wide column follows the viewport; only a drag of another column is a choice of widths.
    if (!m_fitting && static_cast<std::size_t>(section) != m_stretch)
        m_userResized = true;
}

int sidePaneWidth(int total, int othersMinimum, int minimum, int ideal)
{
    return std::clamp(total - othersMinimum, minimum, std::max(minimum, ideal));
}

namespace {

// Keeps an inspector beside a table at its ideal width, or at what the
// table's floors leave, until the user drags the handle; then goes quiet.
class BesideTableSplit : public QObject {
public:
    BesideTableSplit(
        QSplitter& splitter, ColumnFitter& fitter, int minimum, int ideal, int besideTable, int tableLeast)
        : QObject(&splitter)
        , m_splitter(splitter)
        , m_fitter(&fitter)
        , m_minimum(minimum)
        , m_ideal(ideal)
        , m_besideTable(besideTable)
        , m_tableLeast(tableLeast)
    {
        splitter.installEventFilter(this);
        // Shown or hidden as the pane switches views: the floors count only while it shows.
        fitter.table().installEventFilter(this);
        if (splitter.count() > 1)
            splitter.widget(1)->installEventFilter(this);
        connect(&fitter, &ColumnFitter::floorChanged, this, &BesideTableSplit::split);
        connect(&splitter, &QSplitter::splitterMoved, this, [this] { m_dragged = true; });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_splitter) {
            if (event->type() == QEvent::Resize)
                split();
        } else if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            // The splitter lays its shown panes out after this event: split after it.
            QMetaObject::invokeMethod(this, &BesideTableSplit::split, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void split()
    {
        if (m_dragged || !m_fitter || m_splitter.count() < 2 || m_splitter.widget(1)->isHidden())
            return;
        const int total = m_splitter.width() - m_splitter.handleWidth();
        if (total <= 0)
            return;
        const int least = static_cast<int>(std::lround(m_tableLeast * columnScale(m_fitter->table().font())));
        const int floor = m_fitter->table().isVisibleTo(&m_splitter)
            ? std::max(m_fitter->floorWidth(), least) + m_besideTable
            : 0;
        const int inspector = sidePaneWidth(total, floor, m_minimum, m_ideal);
        const QList<int> sizes{total - inspector, inspector};
        if (m_splitter.sizes() != sizes)
            m_splitter.setSizes(sizes);
    }

    QSplitter& m_splitter;
    QPointer<ColumnFitter> m_fitter;
    int m_minimum;
    int m_ideal;
    int m_besideTable;
    int m_tableLeast;
    bool m_dragged = false;
};

} // namespace

void splitBesideTable(QSplitter& splitter, ColumnFitter& fitter, int inspectorMinimum, int inspectorIdeal,
    int besideTable, int tableLeast)
{
    new BesideTableSplit(splitter, fitter, inspectorMinimum, inspectorIdeal, besideTable, tableLeast);
}
