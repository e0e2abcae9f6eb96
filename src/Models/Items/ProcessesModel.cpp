#include "Items/ProcessesModel.h"

ProcessesModel::ProcessesModel(QObject* parent)
    : QObject(parent)
{ }

ProcessesModel::~ProcessesModel() = default;

void ProcessesModel::setQuery(std::shared_ptr<const StoreAnalysis> analysis, Query query)
{
    // Runs on a worker; reads only the analysis it holds and the query it copied.
    m_job.start(
        [analysis = std::move(analysis), query = std::move(query)](const CancelToken& token) {
            Result result;
            result.forest = std::make_shared<const ProcessQuery::Forest>(
                ProcessQuery::forest(analysis->processes, analysis->processTree, query.filter));
            if (token.isCancelled())
                return result; // a newer query came: nothing of this one is shown
            // A search shows what it found: every branch the pruned tree keeps
            // leads to a match.
            if (!query.filter.search.empty())
                result.opened = ProcessQuery::openedBranches(*result.forest, kOpenRowLimit);
            result.list.rows = ProcessQuery::listRows(
                analysis->processes, query.filter, sortKeysOf(ProcessListModel::columns(), query.order));
            result.list.analysis = analysis;
            return result;
        },
        [this](Result result) { apply(std::move(result)); });
}

void ProcessesModel::apply(Result result)
{
    m_tree.setForest(result.list.analysis, std::move(result.forest), std::move(result.opened));
    m_listRowCount = result.list.rows.size();
    if (m_listShown) {
        m_list.setRows(std::move(result.list.analysis), std::move(result.list.rows));
        m_waitingRows.reset();
    } else {
        m_waitingRows = std::move(result.list);
    }
    emit updated();
}

void ProcessesModel::setListShown(bool shown)
{
    m_listShown = shown;
    if (shown && m_waitingRows) {
        Rows rows = std::move(*m_waitingRows);
        m_waitingRows.reset();
        m_list.setRows(std::move(rows.analysis), std::move(rows.rows));
    }
}
