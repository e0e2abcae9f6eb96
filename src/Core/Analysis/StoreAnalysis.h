#pragma once

#include "Analysis/CaptureStats.h"
#include "Analysis/Finding.h"
#include "Analysis/ProcessNode.h"
#include "Model/EventFilter.h"
#include "Model/EventList.h"

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

// One capture as the store keeps it: the parser's events, and pointers to
// them in store order, sorted once when the capture was parsed.
struct StoreCapture {
    EventSnapshot events;
    std::shared_ptr<const std::vector<EventOrder::Key>> sortedRun;
};

using EventOrderPtr = std::shared_ptr<const std::vector<EventOrder::Key>>;

using StoreCaptures = std::map<SourceID, StoreCapture>;

// Everything a rebuild derives from the set of captures. The store replaces
// all of it in one GUI-thread step, so the lists and the maps always belong
// to the same `events`.
struct StoreAnalysis {
    EventListPtr events;
    EventOrderPtr order; // `events` with their sort keys, for the next merge
    std::vector<ProcessNode> processes;
    std::vector<ProcessNode> roots;
    std::shared_ptr<const ProcessIDMap> processIDByKey;
    std::vector<Finding> findings;
    CaptureStats stats;
    std::unordered_map<std::int64_t, std::size_t> indexByID; // event id → position in events
    std::unordered_map<std::int64_t, std::size_t> processIndexByID; // node id → position in processes
};

// The merged, sorted list of `captures` and its analyses. `previous` and
// `previousOrder` are the last merged list: the events of captures still
// present keep their order and the new captures' runs are merged in, so
// nothing sorted is sorted again. Runs on a worker; reads only its arguments.
StoreAnalysis analyseCaptures(
    const EventListPtr& previous, const EventOrderPtr& previousOrder, const StoreCaptures& captures);

// The merge alone (what analyseCaptures does before the analyses).
std::pair<EventListPtr, EventOrderPtr> mergeCaptures(
    const EventListPtr& previous, const EventOrderPtr& previousOrder, const StoreCaptures& captures);
