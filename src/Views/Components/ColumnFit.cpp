#include "Components/ColumnFit.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace {

std::size_t stretchIndex(std::size_t count, int stretch)
{
    return stretch >= 0 && static_cast<std::size_t>(stretch) < count ? static_cast<std::size_t>(stretch)
                                                                     : count - 1;
}

} // namespace

std::vector<int> fittedColumnWidths(std::span<const ColumnSpan> columns, int available, int stretch)
{
    std::vector<int> widths;
    if (columns.empty())
        return widths;
    int used = 0;
    long long wanted = 0;
    for (const ColumnSpan& column : columns) {
        widths.push_back(column.minimum);
        used += column.minimum;
        wanted += std::max(0, column.ideal - column.minimum);
    }
    const long long given = std::min<long long>(std::max(0, available - used), wanted);
    if (wanted > 0) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const int share
                = static_cast<int>(given * std::max(0, columns[i].ideal - columns[i].minimum) / wanted);
            widths[i] += share;
            used += share;
        }
    }
    widths[stretchIndex(columns.size(), stretch)] += std::max(0, available - used);
    return widths;
}

ColumnFitter::ColumnFitter(QTableView& table, std::vector<ColumnSpan> columns, int stretch)
    : QObject(&table)
    , m_table(table)
    , m_viewport(table.viewport())
    , m_columns(std::move(columns))
    , m_stretch(m_columns.empty() ? 0 : stretchIndex(m_columns.size(), stretch))
{
    QHeaderView* header = table.horizontalHeader();
    int least = m_columns.empty() ? 20 : m_columns.front().minimum;
    for (const ColumnSpan& column : m_columns)
        least = std::min(least, column.minimum);
    header->setMinimumSectionSize(least);
    connect(header, &QHeaderView::sectionResized, this,
        [this](int section, int, int width) { sectionResized(section, width); });
    table.installEventFilter(this);
    m_viewport->installEventFilter(this);
    fit();
}

void ColumnFitter::fit()
{
    if (m_userResized || m_fitting)
        return;
    const std::vector<int> widths
        = fittedColumnWidths(m_columns, m_table.viewport()->width(), static_cast<int>(m_stretch));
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
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show)
        && (watched == &m_table || (m_viewport && watched == m_viewport.data())))
        fit();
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

namespace {

// Sizes the splitter at its first resize to a real width, then goes.
class InitialSplit : public QObject {
public:
    InitialSplit(QSplitter& splitter, int tableIdeal, int inspectorMinimum, int inspectorIdeal)
        : QObject(&splitter)
        , m_splitter(splitter)
        , m_tableIdeal(tableIdeal)
        , m_minimum(inspectorMinimum)
        , m_ideal(inspectorIdeal)
    {
        splitter.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_splitter && event->type() == QEvent::Resize && m_splitter.width() > 0) {
            const int total = m_splitter.width() - m_splitter.handleWidth();
            const int inspector = std::clamp(total - m_tableIdeal, m_minimum, std::max(m_minimum, m_ideal));
            m_splitter.setSizes({total - inspector, inspector});
            m_splitter.removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSplitter& m_splitter;
    int m_tableIdeal;
    int m_minimum;
    int m_ideal;
};

} // namespace

void splitBesideTable(
    QSplitter& splitter, std::span<const ColumnSpan> columns, int inspectorMinimum, int inspectorIdeal)
{
    // The vertical scroll bar and the frame come on top of the columns.
    int tableIdeal = splitter.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    for (const ColumnSpan& column : columns)
        tableIdeal += column.ideal;
    new InitialSplit(splitter, tableIdeal, inspectorMinimum, inspectorIdeal);
}
