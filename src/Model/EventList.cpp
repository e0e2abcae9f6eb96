/*
 * Puts events into the store's order and filters ordered lists. Sorting, merging and filtering
 * handle pointers only, so the captures must outlive the lists made here. The filter matches
 * fixed-size chunks in parallel and joins their results in chunk order, which keeps the order of
 * the input.
 */
#include "Model/EventList.h"

#include "ES/WorkerPool.h"
#include "Model/TextMatch.h"

#include <algorithm>

bool EventOrder::before(const ESEvent& a, const ESEvent& b)
{
    if (a.time != b.time)
        return a.time < b.time;
    if (a.globalSeqNum != b.globalSeqNum)
        return a.globalSeqNum < b.globalSeqNum;
    return raw(a.id) < raw(b.id);
}

namespace {

bool pointerBefore(const ESEvent* a, const ESEvent* b) { return EventOrder::before(*a, *b); }

} // namespace

std::vector<const ESEvent*> EventOrder::sortedRun(const std::vector<ESEvent>& events)
{
    std::vector<const ESEvent*> run;
    run.reserve(events.size());
    for (const ESEvent& event : events)
        run.push_back(&event);
    // eslogger writes in time order, so most captures skip the sort.
    if (!std::is_sorted(run.begin(), run.end(), pointerBefore))
        std::stable_sort(run.begin(), run.end(), pointerBefore);
    return run;
}

std::vector<const ESEvent*> EventOrder::merge(std::span<const ESEvent* const> a, std::span<const ESEvent* const> b)
{
    std::vector<const ESEvent*> merged(a.size() + b.size());
    // Both inputs must already be sorted by the same comparison. For events that compare equal,
    // those from `a` come first.
    std::merge(a.begin(), a.end(), b.begin(), b.end(), merged.begin(), pointerBefore);
    return merged;
}

std::optional<std::vector<const ESEvent*>> FilterPass::run(std::span<const ESEvent* const> events,
                                                           const EventFilter& filter, const ProcessIDMap& processIDs,
                                                           const std::atomic<bool>* cancelled, unsigned workers)
{
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    const TextQuery query(filter.text);
    // Rounds up: 16385 events make two chunks, the second holding one event, and an empty list
    // makes none.
    const std::size_t chunks = (events.size() + kChunk - 1) / kChunk;
    std::vector<std::vector<const ESEvent*>> matched(chunks);
    WorkerPool& pool = WorkerPool::shared();
    const unsigned parallelism = workers == 0 ? pool.threadCount() + 1 : workers;
    pool.parallelFor(chunks, parallelism, [&](std::size_t chunk) {
        if (isCancelled())
            return;
        const std::size_t begin = chunk * kChunk;
        const std::size_t end = std::min(events.size(), begin + kChunk);
        // Each chunk writes to its own vector, so the threads need no lock and their finishing
        // order does not matter.
        std::vector<const ESEvent*>& out = matched[chunk];
        for (std::size_t i = begin; i < end; ++i) {
            if (filter.matches(*events[i], processIDs, query))
                out.push_back(events[i]);
        }
    });
    // Chunks skipped after a cancel leave gaps, so a partial result must not be returned as if it
    // were whole.
    if (isCancelled())
        return std::nullopt;
    std::size_t total = 0;
    for (const auto& part : matched)
        total += part.size();
    std::vector<const ESEvent*> result;
    result.reserve(total);
    for (const auto& part : matched)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}
