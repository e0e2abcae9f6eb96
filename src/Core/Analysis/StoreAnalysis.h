#pragma once

#include "Analysis/CaptureAnalysis.h"
#include "Model/EventList.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// One capture as the store keeps it: the parser's events, and pointers to
// them in store order, sorted once when the capture was parsed.
struct StoreCapture {
    EventSnapshot events;
    std::shared_ptr<const std::vector<EventOrder::Key>> sortedRun;
};

using EventOrderPtr = std::shared_ptr<const std::vector<EventOrder::Key>>;

using StoreCaptures = std::map<SourceID, StoreCapture>;

// Everything a rebuild derives from the set of captures: the merged list and
// its analyses. The store replaces all of it in one GUI-thread step, so the
// lists and the maps always belong to the same `events`.
struct StoreAnalysis : CaptureAnalysis {
    EventListPtr events;
    EventOrderPtr order; // `events` with their sort keys, for the next merge
    std::unordered_map<EventID, std::size_t> indexByID; // position in events
};

// The analysis of no captures at all: no events, processes or findings; one
// shared instance.
const std::shared_ptr<const StoreAnalysis>& emptyStoreAnalysis();

// The merged, sorted list of `captures` and its analyses (on up to `workers`
// threads, 0: one per core; names from `users`). `previous` and
// `previousOrder` are the last merged list: the events of captures still
// present keep their order and the new captures' runs are merged in, so
// nothing sorted is sorted again. Runs on a worker; reads only its arguments.
StoreAnalysis analyseCaptures(const EventListPtr& previous, const EventOrderPtr& previousOrder,
    const StoreCaptures& captures, unsigned workers, const UserResolver& users);

// The merge alone (what analyseCaptures does before the analyses).
std::pair<EventListPtr, EventOrderPtr> mergeCaptures(
    const EventListPtr& previous, const EventOrderPtr& previousOrder, const StoreCaptures& captures);
