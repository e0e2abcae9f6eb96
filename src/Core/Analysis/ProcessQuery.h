#pragma once

#include "Analysis/ProcessNode.h"
#include "Analysis/ProcessTree.h"
#include "Model/RowOrder.h"
#include "Support/FlatIdMap.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TextQuery;

// What the process screen shows of the store's process tree: which nodes
// pass the search and the three toggles, the forest as the tree shows it
// (pruned to matching branches while a filter is on) and the table's rows
// and order. Pure functions over one analysis' nodes, run on a worker; the
// results point into those nodes and copy none.
namespace ProcessQuery {

struct Filter {
    std::string search; // used as typed: an all-blank search is a search
    bool rootOnly = false; // "Running as root"
    bool untrustedOnly = false; // "Unsigned / ad-hoc"
    bool hidePlatformNoise = false; // "Hide Apple platform binaries"

    bool operator==(const Filter&) const = default;
    // A search or any toggle is on.
    bool active() const;
};

// The filter predicate: the toggles first, then the search in the image, the
// command line, the pid (the exact decimal text), the signing and team ids.
// `query` is `filter.search` prepared once.
bool include(const ProcessNode& node, const Filter& filter, const TextQuery& query);
bool include(const ProcessNode& node, const Filter& filter);

// One node of the shown forest; `children` and `parent` are item indices.
struct TreeItem {
    const ProcessNode* node = nullptr;
    std::int32_t parent = -1;
    std::uint32_t row = 0; // position among its siblings
    std::vector<std::uint32_t> children;
};

struct Forest {
    std::vector<TreeItem> items;
    std::vector<std::uint32_t> roots;

    // The item of a node id, or -1 when the forest does not show it.
    std::int64_t itemOf(ProcessNodeID id) const;

    // Node id → item + 1 (0: not shown), indexed by id, when the ids are dense
    // (a process tree's are); else itemOfSparseID holds them.
    std::vector<std::uint32_t> itemByID;
    FlatIdMap itemOfSparseID;
};

// The shown forest of `tree` over `processes`: a pid-1 root with children
// stands alone, followed by its children as top-level entries; while `filter`
// is active, a node stays when it passes or when a descendant does, with only
// its passing branches. Built on up to `workers` threads of the core pool (0:
// one per core); the result does not depend on `workers`.
Forest forest(std::span<const ProcessNode> processes, const ProcessTree& tree, const Filter& filter,
    unsigned workers = 0);

// The items a search opens, parents before their children: each item with
// children, taken in the order the tree shows them, whose children still fit
// in `rowLimit` shown rows (the top-level entries count first, and an item
// that does not fit stays closed with everything under it). A search that
// keeps a small tree opens all of it; one that keeps most of a large capture
// opens its first rows, so what the tree lays out is bounded.
std::vector<std::uint32_t> openedBranches(const Forest& forest, std::size_t rowLimit);

// What the table sorts by, one key per column (the list model names the
// columns' positions apart from these).
enum Column : int {
    started,
    pid,
    ppid,
    user,
    signer,
    image,
    commandLine,
    signingID,
    events,
    writes,
    columnCount
};

// Every key but the signing id sorts; the others compare equal everywhere.
bool isSortable(int column);
// Start time, ascending.
SortOrder defaultOrder();

// Indices into `processes` of the nodes that are not placeholders and pass
// `filter`, sorted by `order`; equal rows keep the store's order. Runs on up
// to `workers` threads of the core pool (0: one per core); the result does
// not depend on `workers`.
std::vector<std::uint32_t> listRows(std::span<const ProcessNode> processes, const Filter& filter,
    const SortOrder& order, unsigned workers = 0);

// The path from a root of `tree` down to the node `id`, that node last; the
// last 24 entries when the path has 25 or more; empty when the tree does not
// reach the node. `processes` are in id order.
std::vector<const ProcessNode*> ancestry(
    std::span<const ProcessNode> processes, const ProcessTree& tree, ProcessNodeID id);

// The lineage keeps at most this many entries.
inline constexpr std::size_t kLineageLimit = 24;

} // namespace ProcessQuery
