#include "Analysis/CaptureAnalysis.h"

#include "Analysis/Detections.h"
#include "Analysis/ProcessGraph.h"
#include "Support/WorkerPool.h"

#include <algorithm>

CaptureAnalysis Analysis::analyseAll(
    std::span<const ESEvent* const> events, unsigned workers, const UserResolver& users)
{
    WorkerPool& pool = WorkerPool::shared();
    const unsigned parallelism = pool.parallelism(workers);

    // The three are independent reads of the list. The detection pass takes
    // longest (~300 ms a million events, against ~80 ms for each of the
    // others), so it is the first job taken; the tree spreads its copies over
    // the pool's other threads itself.
    CaptureAnalysis analysis;
    ProcessGraph::Result graph;
    pool.parallelFor(3, std::min(parallelism, 3u), [&](std::size_t job) {
        switch (job) {
        case 0:
            analysis.findings = Detections::run(events, users);
            break;
        case 1:
            graph = ProcessGraph::build(events, parallelism);
            break;
        default:
            analysis.stats = CaptureStats::compute(events, users);
            break;
        }
    });
    analysis.processes = std::move(graph.processes);
    analysis.processTree = std::move(graph.tree);
    analysis.processIDByKey = std::make_shared<const ProcessIDMap>(std::move(graph.idByKey));
    return analysis;
}
