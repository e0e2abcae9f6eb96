/*
 * Turns the set of captures into one sorted event list and everything derived from it.
 * mergeCaptures compares the previous list's snapshots with the current captures to find which
 * were dropped and which are new, and lets EventOrder::remerge update the sorted keys.
 * analyseCaptures then runs the analyses and builds the id index over that one list, so positions
 * and findings refer to the same events.
 */
#include "Analysis/StoreAnalysis.h"

#include "Support/WorkerPool.h"

#include <tuple>
#include <unordered_set>

// Captures are matched by SourceID alone, so the events under one id must stay the same from merge
// to merge. With 1 and 2 merged before and 2 and 3 present now, 1 is dropped, the run of 3 is
// added and the keys of 2 are kept.
std::pair<EventListPtr, EventOrderPtr> mergeCaptures(
    const EventListPtr& previous, const EventOrderPtr& previousOrder, const StoreCaptures& captures)
{
    std::unordered_set<SourceID> merged;
    std::vector<SourceID> dropped;
    if (previous) {
        for (const auto& [id, snapshot] : previous->snapshots) {
            merged.insert(id);
            if (!captures.contains(id))
                dropped.push_back(id);
        }
    }
    std::vector<std::span<const EventOrder::Key>> added;
    auto list = std::make_shared<EventList>();
    list->snapshots.reserve(captures.size());
    for (const auto& [id, capture] : captures) {
        // The snapshot is recorded even when the capture has no sorted run, so the next merge
        // counts that id as already merged.
        list->snapshots.emplace_back(id, capture.events);
        if (!merged.contains(id) && capture.sortedRun)
            added.emplace_back(*capture.sortedRun);
    }
    auto order = std::make_shared<const std::vector<EventOrder::Key>>(EventOrder::remerge(
        previousOrder ? std::span<const EventOrder::Key>(*previousOrder) : std::span<const EventOrder::Key>{},
        dropped, std::span<const std::span<const EventOrder::Key>>(added)));
    list->events = EventOrder::pointers(*order);
    return {std::move(list), std::move(order)};
}

StoreAnalysis analyseCaptures(const EventListPtr& previous, const EventOrderPtr& previousOrder,
    const StoreCaptures& captures, unsigned workers, const UserResolver& users)
{
    StoreAnalysis analysis;
    std::tie(analysis.events, analysis.order) = mergeCaptures(previous, previousOrder, captures);
    const auto events = analysis.events->span();
    // The index by id (about 15 ms for 400k events, one thread) is built beside
    // the analyses rather than after them: it is on the way to the first
    // painted screen. The two write different members.
    WorkerPool::shared().parallelFor(2, 2, [&](std::size_t job) {
        if (job == 0) {
            // Assigning through the base reference replaces just the CaptureAnalysis part and
            // leaves the list, the order and the index alone.
            static_cast<CaptureAnalysis&>(analysis) = Analysis::analyseAll(events, workers, users);
            return;
        }
        analysis.indexByID.reserve(events.size());
        // If an id occurs twice, the later position wins: at 3 and 7, the index holds 7.
        for (std::size_t p = 0; p < events.size(); ++p)
            analysis.indexByID.insert_or_assign(events[p]->id, p);
    });
    return analysis;
}

const std::shared_ptr<const StoreAnalysis>& emptyStoreAnalysis()
{
    // Built once, on the first call. The list and the process map are empty objects rather than
    // null; `order` stays null, which mergeCaptures takes as nothing sorted yet.
    static const std::shared_ptr<const StoreAnalysis> empty = [] {
        auto analysis = std::make_shared<StoreAnalysis>();
        analysis->events = std::make_shared<const EventList>();
        analysis->processIDByKey = std::make_shared<const ProcessIDMap>();
        return analysis;
    }();
    return empty;
}
