#include "Items/ProcessesModel.h"

ProcessesModel::ProcessesModel(QObject* parent)
    : QObject(parent)
{ }

ProcessesModel::~ProcessesModel() = default;

void ProcessesModel::setQuery(std::shared_ptr<const StoreAnalysis> analysis, Query query)
{
    // Runs on a worker; reads only the analysis it holds and the query it copied.
    m_job.start(
        [analysis = std::move(analysis), query = std::move(query)] {
            Result result;
            result.forest = std::make_shared<const ProcessQuery::Forest>(
                ProcessQuery::forest(analysis->processes, analysis->processTree, query.filter));
            result.rows = ProcessQuery::listRows(
                analysis->processes, query.filter, sortKeysOf(ProcessListModel::columns(), query.order));
            result.analysis = analysis;
            return result;
        },
        [this](Result result) { apply(std::move(result)); });
}

void ProcessesModel::apply(Result result)
{
    m_tree.setForest(result.analysis, std::move(result.forest));
    m_list.setRows(std::move(result.analysis), std::move(result.rows));
    emit updated();
}
