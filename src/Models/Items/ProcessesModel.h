#pragma once

#include "Analysis/ProcessQuery.h"
#include "Analysis/StoreAnalysis.h"
#include "Items/ProcessModels.h"
#include "Support/LatestJob.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

// The process screen's query: one analysis narrowed by a filter, as the
// pruned forest and as the sorted list, both computed on a worker, newest
// query winning, and swapped into the tree and the list model together. A
// list that is not shown keeps its rows waiting until it is: its reset is
// the largest part of a keystroke's work on the GUI thread. GUI thread.
class ProcessesModel : public QObject {
    Q_OBJECT

public:
    struct Query {
        ProcessQuery::Filter filter;
        // Columns of the list by position, as its header shows them.
        SortOrder order = columnsOf(ProcessListModel::columns(), ProcessQuery::defaultOrder());
    };

    // A search opens the branches of its tree up to this many rows: the
    // tree view lays out every open row on the GUI thread (about 0.4 ms per
    // thousand), and nobody reads a hundred thousand rows of a search that
    // matches nearly everything.
    static constexpr std::size_t kOpenRowLimit = 20000;

    explicit ProcessesModel(QObject* parent = nullptr);
    ~ProcessesModel() override;

    // Starts a worker over `analysis` (never null); the rows change when it
    // ends. A newer call supersedes a running one, whose result never arrives.
    void setQuery(std::shared_ptr<const StoreAnalysis> analysis, Query query);
    // A query runs and its rows are not shown yet.
    bool isUpdating() const { return m_job.isRunning(); }

    // Whether the list is shown (it is until told otherwise). Shown again,
    // it takes the latest rows at once.
    void setListShown(bool shown);
    // The list's rows of the latest result, shown or waiting.
    std::size_t listRowCount() const { return m_listRowCount; }

    ProcessTreeModel& tree() { return m_tree; }
    ProcessListModel& list() { return m_list; }

signals:
    // The rows of the latest query are in place.
    void updated();
    // The latest query failed: the rows stay as they were; `sentence` says
    // why in words.
    void failed(const QString& sentence);

private:
    struct Rows {
        std::shared_ptr<const StoreAnalysis> analysis;
        std::vector<std::uint32_t> rows;
    };
    struct Result {
        std::shared_ptr<const ProcessQuery::Forest> forest;
        std::vector<std::uint32_t> opened;
        Rows list;
    };
    void apply(Result result);

    ProcessTreeModel m_tree;
    ProcessListModel m_list;
    bool m_listShown = true;
    std::size_t m_listRowCount = 0;
    std::optional<Rows> m_waitingRows; // for the list, while it is not shown
    LatestJob<Result> m_job{this, [this](const JobFailure& failure) {
                                emit failed(failure.sentence(QStringLiteral("list the processes")));
                            }};
};
