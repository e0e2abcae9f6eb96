#pragma once

#include "Analysis/ProcessQuery.h"
#include "Analysis/StoreAnalysis.h"
#include "Items/ProcessModels.h"
#include "Support/LatestJob.h"

#include <QObject>

#include <memory>
#include <vector>

// The process screen's query: one analysis narrowed by a filter, as the
// pruned forest and as the sorted list, both computed on a worker and
// swapped into the tree and the list model together. GUI thread.
class ProcessesModel : public QObject {
    Q_OBJECT

public:
    struct Query {
        ProcessQuery::Filter filter;
        // Columns of the list by position, as its header shows them.
        SortOrder order = columnsOf(ProcessListModel::columns(), ProcessQuery::defaultOrder());
    };

    explicit ProcessesModel(QObject* parent = nullptr);
    ~ProcessesModel() override;

    // Starts a worker over `analysis` (never null); the rows change when it
    // ends. A newer call supersedes a running one.
    void setQuery(std::shared_ptr<const StoreAnalysis> analysis, Query query);
    // A query runs and its rows are not shown yet.
    bool isUpdating() const { return m_job.isRunning(); }

    ProcessTreeModel& tree() { return m_tree; }
    ProcessListModel& list() { return m_list; }

signals:
    // The rows of the latest query are in place, or it failed (logged) and
    // the rows stay as they were.
    void updated();

private:
    struct Result {
        std::shared_ptr<const StoreAnalysis> analysis;
        std::shared_ptr<const ProcessQuery::Forest> forest;
        std::vector<std::uint32_t> rows;
    };
    void apply(Result result);

    ProcessTreeModel m_tree;
    ProcessListModel m_list;
    LatestJob<Result> m_job{this, [this](const JobFailure& failure) {
                                logFailure(QStringLiteral("list the processes"))(failure);
                                emit updated();
                            }};
};
