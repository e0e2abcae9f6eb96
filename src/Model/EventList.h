#pragma once

#include "Model/ESEvent.h"
#include "Model/EventFilter.h"
#include "Model/Ids.h"

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

// One loaded capture: the reader's events, moved in once and never copied.
using EventSnapshot = std::shared_ptr<const std::vector<ESEvent>>;

// A list of events over loaded captures. It points into the snapshots it
// holds, so it stays valid for as long as it is held, whatever the store does
// meanwhile. Published as a shared pointer to const; never changed afterwards.
struct EventList {
    std::vector<const ESEvent*> events;
    std::vector<std::pair<SourceID, EventSnapshot>> snapshots; // every capture `events` points into

    std::span<const ESEvent* const> span() const { return events; }
    std::size_t size() const { return events.size(); }
    bool empty() const { return events.empty(); }
};

using EventListPtr = std::shared_ptr<const EventList>;

// The store's order of events: earlier time first, then smaller global
// sequence number, then smaller id. Event ids are unique within a run, so
// this is a total order and merging sorted runs gives the same list as
// sorting their union.
namespace EventOrder {

bool before(const ESEvent& a, const ESEvent& b);

// Pointers to one capture's events in store order (stable; a capture that is
// already in order costs one pass).
std::vector<const ESEvent*> sortedRun(const std::vector<ESEvent>& events);

// Two lists in store order merged into one.
std::vector<const ESEvent*> merge(std::span<const ESEvent* const> a, std::span<const ESEvent* const> b);

// The previous merged list without the events of sources that `keep` refuses,
// with the added runs merged in: what is already sorted is never sorted again.
template <class Keep>
std::vector<const ESEvent*> remerge(std::span<const ESEvent* const> previous, Keep keep,
                                    std::span<const std::span<const ESEvent* const>> added);

} // namespace EventOrder

// The events of `events` that pass the filter, in their order, matched in
// parallel chunks on up to `workers` threads (0: one per core); the text query
// is prepared once. Gives nothing when `cancelled` is set (checked once per
// chunk). The result does not depend on `workers`.
namespace FilterPass {

inline constexpr std::size_t kChunk = 16384;

std::optional<std::vector<const ESEvent*>> run(std::span<const ESEvent* const> events, const EventFilter& filter,
                                               const ProcessIDMap& processIDs,
                                               const std::atomic<bool>* cancelled = nullptr, unsigned workers = 0);

} // namespace FilterPass

template <class Keep>
std::vector<const ESEvent*> EventOrder::remerge(std::span<const ESEvent* const> previous, Keep keep,
                                                std::span<const std::span<const ESEvent* const>> added)
{
    std::vector<const ESEvent*> kept;
    std::size_t total = previous.size();
    for (auto run : added)
        total += run.size();
    kept.reserve(total);
    for (const ESEvent* event : previous) {
        if (keep(event->source))
            kept.push_back(event);
    }
    for (auto run : added) {
        if (run.empty())
            continue;
        if (kept.empty()) {
            kept.assign(run.begin(), run.end());
            continue;
        }
        std::vector<const ESEvent*> next = merge(kept, run);
        kept.swap(next);
    }
    return kept;
}
