#include "Analysis/StoreAnalysis.h"

#include "Analysis/Detections.h"
#include "Analysis/ProcessGraph.h"

#include <tuple>
#include <unordered_set>

std::pair<EventListPtr, EventOrderPtr> mergeCaptures(
    const EventListPtr& previous, const EventOrderPtr& previousOrder, const StoreCaptures& captures)
{
    std::unordered_set<std::int64_t> merged;
    std::vector<SourceID> dropped;
    if (previous) {
        for (const auto& [id, snapshot] : previous->snapshots) {
            merged.insert(raw(id));
            if (!captures.contains(id))
                dropped.push_back(id);
        }
    }
    std::vector<std::span<const EventOrder::Key>> added;
    auto list = std::make_shared<EventList>();
    list->snapshots.reserve(captures.size());
    for (const auto& [id, capture] : captures) {
        list->snapshots.emplace_back(id, capture.events);
        if (!merged.contains(raw(id)) && capture.sortedRun)
            added.emplace_back(*capture.sortedRun);
    }
    auto order = std::make_shared<const std::vector<EventOrder::Key>>(EventOrder::remerge(
        previousOrder ? std::span<const EventOrder::Key>(*previousOrder) : std::span<const EventOrder::Key>{},
        dropped, std::span<const std::span<const EventOrder::Key>>(added)));
    list->events = EventOrder::pointers(*order);
    return {std::move(list), std::move(order)};
}

StoreAnalysis analyseCaptures(
    const EventListPtr& previous, const EventOrderPtr& previousOrder, const StoreCaptures& captures)
{
    StoreAnalysis analysis;
    std::tie(analysis.events, analysis.order) = mergeCaptures(previous, previousOrder, captures);
    const auto events = analysis.events->span();

    ProcessGraph::Result graph = ProcessGraph::build(events);
    auto idByKey = std::make_shared<ProcessIDMap>();
    idByKey->reserve(graph.idByKey.size());
    for (const auto& [key, id] : graph.idByKey)
        idByKey->emplace(key, raw(id));
    analysis.processIDByKey = std::move(idByKey);
    analysis.processes = std::move(graph.processes);
    analysis.roots = std::move(graph.roots);

    analysis.findings = Detections::run(events);
    analysis.stats = CaptureStats::compute(events);

    analysis.indexByID.reserve(events.size());
    for (std::size_t p = 0; p < events.size(); ++p)
        analysis.indexByID.insert_or_assign(raw(events[p]->id), p);
    analysis.processIndexByID.reserve(analysis.processes.size());
    for (std::size_t p = 0; p < analysis.processes.size(); ++p)
        analysis.processIndexByID.insert_or_assign(raw(analysis.processes[p].id), p);
    return analysis;
}
