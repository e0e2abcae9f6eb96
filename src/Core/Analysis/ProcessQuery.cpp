#include "Analysis/ProcessQuery.h"

#include "Model/TextMatch.h"
#include "Support/HugePages.h"
#include "Support/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

namespace ProcessQuery {

namespace {

// The nodes and the shape of the tree a forest is built from.
struct Source {
    std::span<const ProcessNode> processes;
    const ProcessTree& tree;
};

// The items of a run of consecutive top-level entries, indexed from 0; a
// top-level item has parent -1 and its row among the run's roots.
struct Piece {
    std::vector<TreeItem> items;
    std::vector<std::uint32_t> roots;
};

// Appends the item of `node` under `parent` (-1: a top-level entry).
std::uint32_t addItem(Piece& piece, const ProcessNode& node, std::int32_t parent)
{
    const auto index = static_cast<std::uint32_t>(piece.items.size());
    TreeItem item;
    item.node = &node;
    item.parent = parent;
    if (parent < 0) {
        item.row = static_cast<std::uint32_t>(piece.roots.size());
        piece.roots.push_back(index);
    } else {
        auto& siblings = piece.items[static_cast<std::size_t>(parent)].children;
        item.row = static_cast<std::uint32_t>(siblings.size());
        siblings.push_back(index);
    }
    piece.items.push_back(std::move(item));
    return index;
}

// Takes back the last item added, with every item added after it.
void dropItem(Piece& piece, std::uint32_t index)
{
    const std::int32_t parent = piece.items[index].parent;
    if (parent < 0)
        piece.roots.pop_back();
    else
        piece.items[static_cast<std::size_t>(parent)].children.pop_back();
    piece.items.resize(index);
}

// Recursion is bounded by the tree's depth (ProcessGraph::kDisplayDepth).
void addSubtree(
    Piece& piece, const Source& source, std::uint32_t position, std::int32_t parent, bool withChildren)
{
    const std::uint32_t index = addItem(piece, source.processes[position], parent);
    if (!withChildren)
        return;
    for (const std::uint32_t child : source.tree.children(position))
        addSubtree(piece, source, child, static_cast<std::int32_t>(index), true);
}

// Adds `node` with its branches that stay when pruning: a node stays when it
// passes or when one of its descendants stays. The node is added before its
// children are looked at and taken back when it does not stay, so the items
// come in the same order as without a filter and no set of kept nodes is
// needed. Returns whether it stays.
bool addPruned(Piece& piece, const Source& source, std::uint32_t position, std::int32_t parent,
    bool withChildren, const Filter& filter, const TextQuery& query)
{
    const ProcessNode& node = source.processes[position];
    const std::uint32_t index = addItem(piece, node, parent);
    bool anyChild = false;
    if (withChildren) {
        for (const std::uint32_t child : source.tree.children(position))
            anyChild = addPruned(piece, source, child, static_cast<std::int32_t>(index), true, filter, query)
                || anyChild;
    }
    if (anyChild || include(node, filter, query))
        return true;
    dropItem(piece, index);
    return false;
}

// The forest is built in up to this many runs of top-level entries (a
// capture's tree is mostly the children of launchd, which are top-level).
constexpr std::size_t kForestRuns = 256;

// 16 Ki nodes a chunk of the parallel passes of the table.
constexpr std::size_t kChunk = 16384;

std::size_t chunksOf(std::size_t count)
{
    return (count + kChunk - 1) / kChunk;
}

// body(chunk, begin, end) for each chunk of [0, count) on up to `workers` threads.
template <class Body> void forChunks(std::size_t count, unsigned workers, const Body& body)
{
    WorkerPool::shared().parallelFor(chunksOf(count), workers,
        [&](std::size_t chunk) { body(chunk, chunk * kChunk, std::min(count, (chunk + 1) * kChunk)); });
}

// The command lines of `rows` as views: the image or the one argument in
// place, longer lines joined into one buffer per chunk (`buffers` holds them).
std::vector<std::string_view> commandLines(std::span<const ProcessNode> processes,
    std::span<const std::uint32_t> rows, std::vector<std::unique_ptr<char[]>>& buffers, unsigned workers)
{
    std::vector<std::string_view> lines(rows.size());
    buffers.resize(chunksOf(rows.size()));
    forChunks(rows.size(), workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        std::size_t size = 0;
        for (std::size_t i = begin; i < end; ++i) {
            const ProcessNode& node = processes[rows[i]];
            if (node.args.size() > 1) {
                for (const SharedText& arg : node.args)
                    size += arg.size() + 1;
            }
        }
        buffers[chunk] = std::make_unique_for_overwrite<char[]>(size);
        char* out = buffers[chunk].get();
        for (std::size_t i = begin; i < end; ++i) {
            const ProcessNode& node = processes[rows[i]];
            if (node.args.empty()) {
                lines[i] = node.image;
            } else if (node.args.size() == 1) {
                lines[i] = node.args.front();
            } else {
                char* const line = out;
                for (std::size_t a = 0; a < node.args.size(); ++a) {
                    if (a > 0)
                        *out++ = ' ';
                    std::memcpy(out, node.args[a].data(), node.args[a].size());
                    out += node.args[a].size();
                }
                lines[i] = std::string_view(line, static_cast<std::size_t>(out - line));
            }
        }
    });
    return lines;
}

// The keys of one column for `rows`, ascending as integers; texts by their byte-order ranks.
KeyColumn sortKeys(
    std::span<const ProcessNode> processes, std::span<const std::uint32_t> rows, int column, unsigned workers)
{
    KeyColumn keys(rows.size()); // written below, on the workers
    if (column == image || column == commandLine) {
        std::vector<std::unique_ptr<char[]>> buffers;
        std::vector<std::string_view> texts;
        if (column == commandLine) {
            texts = commandLines(processes, rows, buffers, workers);
        } else {
            texts.resize(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i)
                texts[i] = processes[rows[i]].image;
        }
        textRanks(texts, keys, workers);
        return keys;
    }
    forChunks(rows.size(), workers, [&](std::size_t, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const ProcessNode& node = processes[rows[i]];
            std::int64_t value = 0;
            switch (column) {
            case started:
                value = node.start.time_since_epoch().count();
                break;
            case pid:
                value = node.key.pid;
                break;
            case ppid:
                value = node.ppid;
                break;
            case user:
                value = node.euid;
                break;
            case signer:
                value = static_cast<int>(node.signer());
                break;
            case events:
                value = node.eventCount;
                break;
            case writes:
                value = node.fileWrites;
                break;
            default:
                break;
            }
            keys[i] = orderedBits(value);
        }
    });
    return keys;
}

// Fills the node id → item lookup: a table by id when the ids are dense (a
// process tree's are: it numbers every image it meets, merged ones leave
// gaps), else a hash map. The first item of an id wins.
void indexNodes(Forest& forest, unsigned workers)
{
    const std::size_t count = forest.items.size();
    // Reading the ids touches every node: on the workers.
    std::vector<std::int64_t> ids(count);
    std::vector<std::pair<std::int64_t, bool>> extremes(
        chunksOf(count), {-1, false}); // highest, any negative
    forChunks(count, workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        auto& [highest, negative] = extremes[chunk];
        for (std::size_t i = begin; i < end; ++i) {
            ids[i] = raw(forest.items[i].node->id);
            highest = std::max(highest, ids[i]);
            negative = negative || ids[i] < 0;
        }
    });
    std::int64_t highest = -1;
    bool negative = false;
    for (const auto& [high, below] : extremes) {
        highest = std::max(highest, high);
        negative = negative || below;
    }
    if (!negative && highest < static_cast<std::int64_t>(4 * count + 1024)) {
        forest.itemByID.assign(static_cast<std::size_t>(highest + 1), 0);
        forChunks(count, workers, [&](std::size_t, std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                // The least item of an id, whichever thread writes first.
                std::atomic_ref<std::uint32_t> slot(forest.itemByID[static_cast<std::size_t>(ids[i])]);
                const auto item = static_cast<std::uint32_t>(i + 1);
                std::uint32_t seen = slot.load(std::memory_order_relaxed);
                while ((seen == 0 || seen > item)
                    && !slot.compare_exchange_weak(seen, item, std::memory_order_relaxed)) { }
            }
        });
        return;
    }
    forest.itemOfSparseID = FlatIdMap(count);
    for (std::size_t i = 0; i < count; ++i)
        forest.itemOfSparseID.insert(static_cast<std::uint64_t>(ids[i]), static_cast<std::int64_t>(i));
}

// The command line (arguments joined by spaces, or the image) contains the
// query. A query without a blank cannot span two arguments, so each argument
// is searched alone and no joined text is built: the filter runs over
// hundreds of thousands of nodes.
bool commandLineContains(const ProcessNode& node, std::string_view search, const TextQuery& query)
{
    if (node.args.empty())
        return query.foundIn(node.image);
    if (search.find(' ') == std::string_view::npos) {
        return std::any_of(
            node.args.begin(), node.args.end(), [&](const SharedText& arg) { return query.foundIn(arg); });
    }
    return query.foundIn(node.commandLine());
}

// The decimal text of `pid` equals `search` exactly.
bool searchIsPID(std::int32_t pid, std::string_view search)
{
    if (search.empty() || search.size() > 11)
        return false;
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, pid);
    return error == std::errc() && std::string_view(digits, static_cast<std::size_t>(end - digits)) == search;
}

} // namespace

bool Filter::active() const
{
    return !search.empty() || rootOnly || untrustedOnly || hidePlatformNoise;
}

bool include(const ProcessNode& node, const Filter& filter, const TextQuery& query)
{
    if (filter.rootOnly && node.euid != 0)
        return false;
    if (filter.untrustedOnly && !isUntrusted(node.signer()))
        return false;
    if (filter.hidePlatformNoise && (node.isPlatform || node.isPlaceholder))
        return false;
    if (filter.search.empty())
        return true;
    return query.foundIn(node.image) || commandLineContains(node, filter.search, query)
        || searchIsPID(node.key.pid, filter.search) || (node.signingID && query.foundIn(*node.signingID))
        || (node.teamID && query.foundIn(*node.teamID));
}

bool include(const ProcessNode& node, const Filter& filter)
{
    return include(node, filter, TextQuery(filter.search));
}

std::int64_t Forest::itemOf(ProcessNodeID id) const
{
    const std::int64_t key = raw(id);
    if (key >= 0 && static_cast<std::uint64_t>(key) < itemByID.size())
        return static_cast<std::int64_t>(itemByID[static_cast<std::size_t>(key)]) - 1;
    return itemOfSparseID.find(static_cast<std::uint64_t>(key));
}

Forest forest(
    std::span<const ProcessNode> processes, const ProcessTree& tree, const Filter& filter, unsigned workers)
{
    if (workers == 0)
        workers = WorkerPool::cores();
    const Source source{processes, tree};
    // The top-level entries: a pid-1 root gives itself and, beside it, its children.
    std::vector<std::pair<std::uint32_t, bool>> top; // position, with its children
    for (const std::uint32_t root : tree.roots) {
        if (processes[root].key.pid == 1 && tree.hasChildren(root)) {
            top.emplace_back(root, false);
            for (const std::uint32_t child : tree.children(root))
                top.emplace_back(child, true);
        } else {
            top.emplace_back(root, true);
        }
    }

    // Runs of top-level entries are built on the workers, then joined in
    // order: the items are the same as one walk would give.
    const std::size_t runs = std::min<std::size_t>(top.size(), kForestRuns);
    std::vector<Piece> pieces(runs);
    const TextQuery query(filter.search);
    WorkerPool::shared().parallelFor(runs, workers, [&](std::size_t run) {
        Piece& piece = pieces[run];
        for (std::size_t t = run * top.size() / runs; t < (run + 1) * top.size() / runs; ++t) {
            const auto [position, withChildren] = top[t];
            if (filter.active())
                addPruned(piece, source, position, -1, withChildren, filter, query);
            else
                addSubtree(piece, source, position, -1, withChildren);
        }
    });
    std::vector<std::size_t> firstItem(runs + 1, 0);
    std::vector<std::size_t> firstRoot(runs + 1, 0);
    for (std::size_t run = 0; run < runs; ++run) {
        firstItem[run + 1] = firstItem[run] + pieces[run].items.size();
        firstRoot[run + 1] = firstRoot[run] + pieces[run].roots.size();
    }
    Forest result;
    // The items' fresh pages are faulted in on the workers (the kernel's
    // zeroing, not the fill, is what a large buffer costs).
    result.items.reserve(firstItem[runs]);
    TreeItem* const storage = result.items.data();
    WorkerPool::shared().parallelFor(runs, workers, [&](std::size_t run) {
        HugePages::populate(storage + firstItem[run], pieces[run].items.size() * sizeof(TreeItem));
    });
    result.items.resize(firstItem[runs]);
    result.roots.resize(firstRoot[runs]);
    WorkerPool::shared().parallelFor(runs, workers, [&](std::size_t run) {
        Piece& piece = pieces[run];
        const auto shift = static_cast<std::uint32_t>(firstItem[run]);
        for (std::size_t k = 0; k < piece.roots.size(); ++k)
            result.roots[firstRoot[run] + k] = piece.roots[k] + shift;
        for (std::size_t index = 0; index < piece.items.size(); ++index) {
            TreeItem& item = piece.items[index];
            if (item.parent < 0)
                item.row += static_cast<std::uint32_t>(firstRoot[run]);
            else
                item.parent += static_cast<std::int32_t>(shift);
            for (std::uint32_t& child : item.children)
                child += shift;
            result.items[shift + index] = std::move(item);
        }
        piece = {};
    });
    indexNodes(result, workers);
    return result;
}

std::vector<std::uint32_t> openedBranches(const Forest& forest, std::size_t rowLimit)
{
    std::vector<std::uint32_t> opened;
    std::size_t shown = forest.roots.size();
    // Depth first, in the order the rows show: a stack of items still to
    // visit, the next one on top.
    std::vector<std::uint32_t> pending(forest.roots.rbegin(), forest.roots.rend());
    while (!pending.empty()) {
        const std::uint32_t item = pending.back();
        pending.pop_back();
        const std::vector<std::uint32_t>& children = forest.items[item].children;
        if (children.empty() || shown + children.size() > rowLimit)
            continue;
        shown += children.size();
        opened.push_back(item);
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    return opened;
}

bool isSortable(int column)
{
    return column >= 0 && column < columnCount && column != signingID;
}

SortOrder defaultOrder()
{
    return {SortKey{started, true}};
}

std::vector<std::uint32_t> listRows(
    std::span<const ProcessNode> processes, const Filter& filter, const SortOrder& order, unsigned workers)
{
    if (workers == 0)
        workers = WorkerPool::cores();
    const TextQuery query(filter.search);
    std::vector<std::vector<std::uint32_t>> passed(chunksOf(processes.size()));
    forChunks(processes.size(), workers, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const ProcessNode& node = processes[i];
            if (!node.isPlaceholder && include(node, filter, query))
                passed[chunk].push_back(static_cast<std::uint32_t>(i));
        }
    });
    std::vector<std::uint32_t> rows;
    for (const auto& part : passed)
        rows.insert(rows.end(), part.begin(), part.end());
    passed = {};
    if (order.empty() || rows.size() < 2)
        return rows;

    std::vector<KeyColumn> columns;
    for (const SortKey& key : order) {
        if (!isSortable(key.column))
            continue; // compares equal everywhere
        KeyColumn keys = sortKeys(processes, rows, key.column, workers);
        if (!key.ascending) {
            for (std::uint64_t& k : keys)
                k = ~k;
        }
        columns.push_back(std::move(keys));
    }
    const std::vector<std::uint32_t> positions = *orderByKeys(std::move(columns), rows.size(), workers);
    std::vector<std::uint32_t> sorted(rows.size());
    for (std::size_t i = 0; i < positions.size(); ++i)
        sorted[i] = rows[positions[i]];
    return sorted;
}

std::vector<const ProcessNode*> ancestry(
    std::span<const ProcessNode> processes, const ProcessTree& tree, ProcessNodeID id)
{
    const ProcessNode* const found = findByID(processes, id);
    if (!found)
        return {};
    // Up from the node to its root; a tree has no loops, but at most one step
    // per node is taken whatever `tree` holds.
    std::vector<const ProcessNode*> trail;
    auto position = static_cast<std::uint32_t>(found - processes.data());
    while (trail.size() <= processes.size()) {
        if (position >= tree.parents.size())
            return {};
        trail.push_back(&processes[position]);
        const std::uint32_t parent = tree.parents[position];
        if (parent == ProcessTree::kRoot)
            break;
        if (parent == ProcessTree::kUnreached || parent >= processes.size())
            return {};
        position = parent;
    }
    if (trail.size() > processes.size())
        return {};
    std::reverse(trail.begin(), trail.end());
    if (trail.size() > kLineageLimit)
        trail.erase(trail.begin(), trail.end() - static_cast<std::ptrdiff_t>(kLineageLimit));
    return trail;
}

} // namespace ProcessQuery
