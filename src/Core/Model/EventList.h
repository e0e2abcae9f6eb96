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

// An event's place in the store order beside a pointer to it. Sorting and
// merging compare these 32-byte keys instead of reaching into the events
// (800 bytes apart), which keeps a merge of millions of events sequential in memory.
struct Key {
    std::int64_t time = 0; // nanoseconds since 1970
    std::uint64_t globalSeqNum = 0;
    EventID id{};
    const ESEvent* event = nullptr;

    bool operator<(const Key& other) const
    {
        if (time != other.time)
            return time < other.time;
        if (globalSeqNum != other.globalSeqNum)
            return globalSeqNum < other.globalSeqNum;
        return id < other.id;
    }
};

Key key(const ESEvent& event);

// One capture's events in store order (stable; a capture that is already in
// order costs one pass).
std::vector<Key> sortedRun(const std::vector<ESEvent>& events);

// Two lists in store order merged into one.
std::vector<Key> merge(std::span<const Key> a, std::span<const Key> b);

// The previous merged list without the events of the dropped sources, with
// the added runs merged in: what is already sorted is never sorted again, and
// the previous list is copied once (filtered only when a source was dropped).
std::vector<Key> remerge(std::span<const Key> previous, std::span<const SourceID> dropped,
    std::span<const std::span<const Key>> added);

std::vector<const ESEvent*> pointers(std::span<const Key> keys);

} // namespace EventOrder

// The events of `events` that pass the filter, in their order, matched in
// parallel chunks on up to `workers` threads (0: one per core); the text query
// is prepared once and names users with `users`. Gives nothing when `cancelled` is set (checked once per
// chunk). The result does not depend on `workers`.
namespace FilterPass {

inline constexpr std::size_t kChunk = 16384;

std::optional<std::vector<const ESEvent*>> run(std::span<const ESEvent* const> events,
    const EventFilter& filter, const ProcessIDMap& processIDs, const UserResolver& users,
    const std::atomic<bool>* cancelled = nullptr, unsigned workers = 0);

} // namespace FilterPass
