#pragma once

#include "Analysis/CaptureStats.h"
#include "Analysis/Finding.h"
#include "Analysis/ProcessNode.h"
#include "Analysis/ProcessTree.h"
#include "Model/ESEvent.h"

#include <memory>
#include <span>
#include <vector>

class UserResolver;

// What the analyses derive from one event list: its process tree, its
// findings and its statistics. The store keeps one beside its merged list;
// the headless report prints one.
struct CaptureAnalysis {
    std::vector<ProcessNode> processes; // in id order
    ProcessTree processTree; // over `processes`
    std::shared_ptr<const ProcessIDMap> processIDByKey; // the tree's own map, shared; never null
    std::vector<Finding> findings;
    CaptureStats stats;
};

namespace Analysis {

// The process tree, the detection pass and the statistics of `events` (in
// store order), run side by side on up to `workers` threads of the core pool
// (0: one per core), the caller's included; names come from `users`. The
// result does not depend on `workers`. Reads only its arguments, so it may
// run on any thread.
CaptureAnalysis analyseAll(
    std::span<const ESEvent* const> events, unsigned workers, const UserResolver& users);

} // namespace Analysis
