/*
 * Builds and maintains the store's sorted list of events and filters it in parallel. Each capture
 * becomes a sorted run of small keys, remerge() folds runs into the previous list or takes sources
 * out, and pointers() turns the keys into the event list. FilterPass::run then picks the matching
 * events without changing their order.
 */
#include "Model/EventList.h"

#include "Model/TextMatch.h"
#include "Support/WorkerPool.h"

#include <algorithm>

// Must compare the same three fields in the same order as Key::operator<. EventSort::positionIn
// searches with this function a list that was sorted by keys.
bool EventOrder::before(const ESEvent& a, const ESEvent& b)
{
    if (a.time != b.time)
        return a.time < b.time;
    if (a.globalSeqNum != b.globalSeqNum)
        return a.globalSeqNum < b.globalSeqNum;
    return raw(a.id) < raw(b.id);
}

EventOrder::Key EventOrder::key(const ESEvent& event)
{
    // The key keeps the event's address, so the event must stay in place for as long as the key is
    // used.
    return Key{event.time.time_since_epoch().count(), event.globalSeqNum, event.id, &event};
}

std::vector<EventOrder::Key> EventOrder::sortedRun(const std::vector<ESEvent>& events)
{
    std::vector<Key> run;
    run.reserve(events.size());
    for (const ESEvent& event : events)
        run.push_back(key(event));
    // eslogger writes in time order, so most captures skip the sort.
    if (!std::is_sorted(run.begin(), run.end()))
        std::stable_sort(run.begin(), run.end());
    return run;
}

std::vector<EventOrder::Key> EventOrder::merge(std::span<const Key> a, std::span<const Key> b)
{
    std::vector<Key> merged(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), merged.begin());
    return merged;
}

std::vector<EventOrder::Key> EventOrder::remerge(std::span<const Key> previous,
    std::span<const SourceID> dropped, std::span<const std::span<const Key>> added)
{
    std::vector<Key> kept;
    if (!dropped.empty()) {
        kept.reserve(previous.size());
        for (const Key& key : previous) {
            // Reads the source through the event pointer, so the events of a dropped capture must
            // still be alive during this call.
            if (std::find(dropped.begin(), dropped.end(), key.event->source) == dropped.end())
                kept.push_back(key);
        }
        // From here on `previous` is a view of `kept`, which therefore has to live until the final
        // merge.
        previous = kept;
    }
    // The new runs are merged among themselves first (they are usually the
    // smaller part), so the large sorted list is copied only once.
    std::vector<Key> combined;
    std::span<const Key> incoming;
    for (auto run : added) {
        if (run.empty())
            continue;
        // The first non-empty run is only viewed, not copied. With a single added run the final
        // merge reads the caller's keys directly.
        if (incoming.empty()) {
            incoming = run;
            continue;
        }
        // `incoming` may be a view of `combined`, so the merge goes into a separate vector first.
        // After the swap the old buffer dies with `next`, and `incoming` is pointed at the new one
        // at once.
        std::vector<Key> next = merge(incoming, run);
        combined.swap(next);
        incoming = combined;
    }
    // Nothing to add: the result is the filtered list, or a plain copy if no source was dropped.
    if (incoming.empty())
        return dropped.empty() ? std::vector<Key>(previous.begin(), previous.end()) : std::move(kept);
    return merge(previous, incoming);
}

std::vector<const ESEvent*> EventOrder::pointers(std::span<const Key> keys)
{
    std::vector<const ESEvent*> list;
    list.reserve(keys.size());
    for (const Key& key : keys)
        list.push_back(key.event);
    return list;
}

std::optional<std::vector<const ESEvent*>> FilterPass::run(std::span<const ESEvent* const> events,
    const EventFilter& filter, const ProcessIDMap& processIDs, const UserResolver& users,
    const std::atomic<bool>* cancelled, unsigned workers)
{
    const TextQuery query(filter.text);
    // One result list per chunk, rounded up: 20000 events give (20000 + 16383) / 16384 = 2. Each
    // chunk writes only its own list, so the threads need no lock.
    std::vector<std::vector<const ESEvent*>> matched((events.size() + kChunk - 1) / kChunk);
    const bool finished = WorkerPool::shared().parallelChunks(events.size(), kChunk, workers, cancelled,
        [&](std::size_t chunk, std::size_t begin, std::size_t end) {
            std::vector<const ESEvent*>& out = matched[chunk];
            for (std::size_t i = begin; i < end; ++i) {
                if (filter.matches(*events[i], processIDs, query, users))
                    out.push_back(events[i]);
            }
        });
    // Some chunks may not have run, so the partial lists are discarded rather than returned.
    if (!finished)
        return std::nullopt;
    std::size_t total = 0;
    for (const auto& part : matched)
        total += part.size();
    std::vector<const ESEvent*> result;
    result.reserve(total);
    // Joining the lists by chunk number, not by finishing time, restores the input order whatever
    // the number of threads.
    for (const auto& part : matched)
        result.insert(result.end(), part.begin(), part.end());
    return result;
}
