/*
 * Filters, sorts and summarises the findings of an analysis on a worker, then shows the result as
 * a table. The rows are indexes into the analysis's findings, so both are kept and replaced
 * together. setQuery() starts the job and apply() takes its result, moving persistent indexes when
 * the same findings come back in another order and resetting the model otherwise. Until then the
 * table keeps showing the previous query.
 */
#include "Items/FindingsModel.h"

#include "Items/ItemText.h"

#include <algorithm>

namespace {

namespace FQ = FindingsQuery;
// For the rule, tactic and technique texts, which are converted from UTF-8 without the escaping
// that line() does.
QVariant text(const std::string& value)
{
    return ItemText::fromUtf8(value);
}

// Capture text: one line, hidden characters escaped.
QVariant line(const std::string& value)
{
    return ItemText::line(value);
}

// The summary takes what the others leave.
constexpr PlacedColumn<Finding, FindingsModel::Column> kFindingRows[] = {
    {FindingsModel::severity,
        {"Severity", 70, 90, FQ::severity, CellStyle::badge,
            [](const Finding& f) -> QVariant { return ItemText::fromUtf8(label(f.severity)); }, nullptr,
            true}},
    {FindingsModel::time,
        {"Time", 130, 150, FQ::time, CellStyle::plain,
            [](const Finding& f) -> QVariant { return ItemText::monthDayTime(f.time); }, nullptr, true}},
    {FindingsModel::rule,
        {"Rule", 140, 200, FQ::rule, CellStyle::emphasised, [](const Finding& f) { return text(f.rule); },
            nullptr, true}},
    {FindingsModel::tactic,
        {"Tactic", 90, 130, FQ::tactic, CellStyle::secondary,
            [](const Finding& f) { return text(f.category); }}},
    {FindingsModel::technique,
        {"ATT&CK", 60, 80, std::nullopt, CellStyle::code,
            [](const Finding& f) { return f.technique ? text(*f.technique) : QVariant(QString()); }}},
    {FindingsModel::user,
        {"User", 60, 80, FQ::user, CellStyle::plain, [](const Finding& f) { return line(f.user); }, nullptr,
            true}},
    {FindingsModel::process,
        {"Process", 80, 130, FQ::process, CellStyle::plain, [](const Finding& f) { return line(f.process); },
            nullptr, true}},
    {FindingsModel::summary,
        {"Summary", 200, 420, FQ::summary, CellStyle::codeLine,
            [](const Finding& f) { return line(f.summary); },
            [](const Finding& f) { return line(f.summary); }}},
};
// Built at compile time and kept in static storage, so columns() can return a span over it.
constexpr auto kFindingColumns = placedColumns<kFindingRows>();

} // namespace

// What one job produces. It carries its analysis because the rows mean nothing without the
// findings they index.
struct FindingsModel::Result {
    std::shared_ptr<const StoreAnalysis> analysis;
    Query query;
    std::vector<std::uint32_t> rows;
    std::vector<FindingsQuery::CategoryCount> categories;
};

std::span<const ItemColumn<Finding>> FindingsModel::columns()
{
    return kFindingColumns;
}

FindingsModel::FindingsModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_analysis(emptyStoreAnalysis())
{ }

FindingsModel::~FindingsModel() = default;

void FindingsModel::setQuery(std::shared_ptr<const StoreAnalysis> analysis, Query query)
{
    // Replacing null here lets the worker and later finding() use the analysis without a check.
    if (!analysis)
        analysis = emptyStoreAnalysis();
    // Records the requested query at once, while m_query changes in apply(). The copy must be made
    // before the lambda below moves the query away.
    m_pendingQuery = query;
    // Runs on a worker; reads only the analysis it holds and the query it copied.
    m_job.start(
        [analysis = std::move(analysis), query = std::move(query)] {
            auto result = std::make_shared<Result>();
            result->rows = FindingsQuery::rows(analysis->findings, query.minimum, query.search);
            FindingsQuery::sortRows(analysis->findings, result->rows, sortKeysOf(columns(), query.order));
            // Counts by minimum severity but not by search text, so the category summary does not
            // shrink as a search narrows the rows.
            result->categories = FindingsQuery::categorySummary(analysis->findings, query.minimum);
            result->analysis = analysis;
            result->query = query;
            return result;
        },
        [this](std::shared_ptr<Result> result) { apply(std::move(result)); });
}

void FindingsModel::apply(std::shared_ptr<Result> result)
{
    // The same analysis, minimum and search select the same findings, whatever their order. The
    // size test also guards the remapping below.
    const bool sameRows = result->analysis == m_analysis && result->query.minimum == m_query.minimum
        && result->query.search == m_query.search && result->rows.size() == m_rows.size();
    if (sameRows) {
        // Only the order changed: move the persistent indexes with their findings.
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Maps a finding's index to its new row, -1 if not shown. With old rows {4, 7, 2} and new
        // rows {2, 4, 7}, an index on row 1 stands for finding 7 and moves to row 2.
        std::vector<int> newRowOf(m_analysis->findings.size(), -1);
        for (std::size_t row = 0; row < result->rows.size(); ++row)
            newRowOf[result->rows[row]] = static_cast<int>(row);
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            // Needs the old m_rows, so the loop must finish before the new rows are moved in. A
            // finding without a row leaves its index invalid.
            const int row = newRowOf[m_rows[static_cast<std::size_t>(index.row())]];
            after.append(row < 0 ? QModelIndex() : createIndex(row, index.column()));
        }
        m_rows = std::move(result->rows);
        m_query = result->query;
        changePersistentIndexList(before, after);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    } else {
        beginResetModel();
        // Rows and analysis change inside one reset, so no view reads new rows against old
        // findings.
        m_rows = std::move(result->rows);
        m_analysis = std::move(result->analysis);
        m_query = result->query;
        endResetModel();
    }
    // Set on both paths and before updated(), so listeners see rows and counts of the same query.
    m_categories = std::move(result->categories);
    emit updated();
}

const Finding* FindingsModel::finding(int row) const
{
    // The sign is tested before the cast, which would turn -1 into a huge row number.
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size())
        return nullptr;
    return &m_analysis->findings[m_rows[static_cast<std::size_t>(row)]];
}

// A linear scan of the displayed rows; a finding that the query filtered out gives -1 as well.
int FindingsModel::rowOf(const Uuid& id) const
{
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_analysis->findings[m_rows[row]].id == id)
            return static_cast<int>(row);
    }
    return -1;
}

int FindingsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int FindingsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count;
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const
{
    const Finding* f = index.isValid() ? finding(index.row()) : nullptr;
    if (!f || index.column() < 0 || index.column() >= columnCount())
        return {};
    // Answered for every column, so a delegate can get the rank from whichever cell it paints.
    if (role == SeverityRole)
        return f->severityRank();
    return columnData(columns(), index.column(), *f, role);
}

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return columnHeader(columns(), section, orientation, role);
}
