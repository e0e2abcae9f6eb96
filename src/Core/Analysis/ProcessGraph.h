#pragma once

#include "Analysis/ProcessNode.h"
#include "Analysis/ProcessTree.h"
#include "Model/ESEvent.h"

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

// Reconstructs the process tree of a capture: one node per process image,
// fork-then-exec pairs merged into one node, placeholders for parents that
// no event named. Pure: all working state is local to one call, so it may run
// on any thread, several calls at once.
namespace ProcessGraph {

// Collapsed (merged) ancestors skipped when linking a node to its parent.
inline constexpr int kMaxMergeChain = 64;
// Parents followed when looking for a loop back to the node being linked.
inline constexpr int kLoopGuard = 256;
// Deepest level the tree shows under a root (roots are at depth 0).
inline constexpr int kDisplayDepth = 96;
// Merges followed when resolving a process key to its surviving node.
inline constexpr int kMaxLookupMerges = 16;

struct Result {
    // Every node that is not merged, placeholders included, in id order.
    std::vector<ProcessNode> processes;
    // The tree over `processes`.
    ProcessTree tree;
    // The surviving node that stands for each process key seen in the events.
    // A key never leads to a merged node; it is absent when its merge chain
    // is longer than kMaxLookupMerges.
    ProcessIDMap idByKey;

    // The node of `processes` with this id (ids have gaps, so positions are
    // not ids); null for a merged node or an unknown id. Logarithmic.
    const ProcessNode* find(ProcessNodeID id) const;
    // The surviving node that stands for a process image seen in the events.
    const ProcessNode* find(ProcessKey key) const;
};

// Events are expected in ascending time order (the store sorts them); any
// order gives a result, and every surviving node is reachable from the
// tree's roots unless it is deeper than kDisplayDepth. A large result is
// copied out on up to `workers` threads of the core pool (0: one per core);
// it does not depend on `workers`.
Result build(std::span<const ESEvent* const> events, unsigned workers = 0);

} // namespace ProcessGraph
