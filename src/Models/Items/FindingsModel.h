#pragma once

#include "Analysis/FindingsQuery.h"
#include "Analysis/StoreAnalysis.h"
#include "Items/ItemColumn.h"
#include "Support/LatestJob.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The findings table: rows index the findings of one published analysis,
// narrowed and ordered by a query run on a worker. Cells are formatted on
// demand; the severity comes as a number for the delegate to paint. A new
// row set swaps in inside a reset; a new order of the same rows is a layout
// change, so the view's selection follows its rows. GUI thread.
class FindingsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        SeverityRole = Qt::UserRole + 1, // int, 0 (info) to 4 (critical)
    };

    struct Query {
        Severity minimum = Severity::low;
        std::string search;
        // Columns of the table by position, as its header shows them.
        SortOrder order = columnsOf(columns(), FindingsQuery::defaultOrder());

        bool operator==(const Query&) const = default;
    };

    // The table's columns by position, as the header and the views index
    // them; each sorts by its own FindingsQuery::Column (columns()).
    enum Column : int { severity, time, rule, tactic, technique, user, process, summary, count };

    // The table's columns, in order.
    static std::span<const ItemColumn<Finding>> columns();

    explicit FindingsModel(QObject* parent = nullptr);
    ~FindingsModel() override;

    // Starts a worker over `analysis` (never null); the rows change when it
    // ends. A newer call supersedes a running one.
    void setQuery(std::shared_ptr<const StoreAnalysis> analysis, Query query);
    const Query& query() const { return m_pendingQuery; }
    // A query runs and its rows are not shown yet.
    bool isUpdating() const { return m_job.isRunning(); }

    // The analysis the rows index; never null.
    const std::shared_ptr<const StoreAnalysis>& analysis() const { return m_analysis; }
    const Finding* finding(int row) const;
    // The row of the finding with `id`, or -1 when it is not listed.
    int rowOf(const Uuid& id) const;
    // All the analysis' findings, listed or not.
    std::size_t totalCount() const { return m_analysis->findings.size(); }
    // The chips of the rows' minimum severity.
    const std::vector<FindingsQuery::CategoryCount>& categories() const { return m_categories; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The rows (and the chips) of the latest query are in place, or it
    // failed (logged) and they stay as they were.
    void updated();

private:
    struct Result;
    void apply(std::shared_ptr<Result> result);

    std::shared_ptr<const StoreAnalysis> m_analysis;
    Query m_query; // of the rows shown
    Query m_pendingQuery; // of the latest request
    std::vector<std::uint32_t> m_rows;
    std::vector<FindingsQuery::CategoryCount> m_categories;
    LatestJob<std::shared_ptr<Result>> m_job{this, [this](const JobFailure& failure) {
                                                 logFailure(QStringLiteral("list the findings"))(failure);
                                                 emit updated();
                                             }};
};
