#include "Analysis/ProcessQuery.h"

#include "Model/TextMatch.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <unordered_set>

namespace ProcessQuery {

namespace {

std::span<const ProcessNode> childrenOf(const ProcessNode& node)
{
    if (!node.children)
        return {};
    return *node.children;
}

// The nodes of the subtree of `node` that stay when pruning: the node stays
// when it passes or when one of its descendants stays. Returns whether it stays.
bool markKept(const ProcessNode& node, const Filter& filter, const TextQuery& query,
    std::unordered_set<const ProcessNode*>& kept)
{
    bool anyChild = false;
    for (const ProcessNode& child : childrenOf(node))
        anyChild = markKept(child, filter, query, kept) || anyChild;
    const bool stays = anyChild || include(node, filter, query);
    if (stays)
        kept.insert(&node);
    return stays;
}

void addSubtree(Forest& forest, const ProcessNode& node, std::int32_t parent,
    const std::unordered_set<const ProcessNode*>* kept, bool withChildren)
{
    const auto index = static_cast<std::uint32_t>(forest.items.size());
    TreeItem item;
    item.node = &node;
    item.parent = parent;
    if (parent < 0) {
        item.row = static_cast<std::uint32_t>(forest.roots.size());
        forest.roots.push_back(index);
    } else {
        auto& siblings = forest.items[static_cast<std::size_t>(parent)].children;
        item.row = static_cast<std::uint32_t>(siblings.size());
        siblings.push_back(index);
    }
    forest.items.push_back(std::move(item));
    forest.itemOfNode.emplace(raw(node.id), index);
    if (!withChildren)
        return;
    for (const ProcessNode& child : childrenOf(node)) {
        if (!kept || kept->contains(&child))
            addSubtree(forest, child, static_cast<std::int32_t>(index), kept, true);
    }
}

bool findPath(std::span<const ProcessNode> level, ProcessNodeID id, std::vector<const ProcessNode*>& trail)
{
    for (const ProcessNode& node : level) {
        trail.push_back(&node);
        if (node.id == id)
            return true;
        if (findPath(childrenOf(node), id, trail))
            return true;
        trail.pop_back();
    }
    return false;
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
            node.args.begin(), node.args.end(), [&](const std::string& arg) { return query.foundIn(arg); });
    }
    return query.foundIn(node.commandLine());
}

// The decimal text of `pid` equals `search` exactly.
bool pidEquals(std::int32_t pid, std::string_view search)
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
        || pidEquals(node.key.pid, filter.search) || (node.signingID && query.foundIn(*node.signingID))
        || (node.teamID && query.foundIn(*node.teamID));
}

bool include(const ProcessNode& node, const Filter& filter)
{
    return include(node, filter, TextQuery(filter.search));
}

std::int64_t Forest::itemOf(ProcessNodeID id) const
{
    auto it = itemOfNode.find(raw(id));
    return it == itemOfNode.end() ? -1 : static_cast<std::int64_t>(it->second);
}

Forest forest(std::span<const ProcessNode> roots, const Filter& filter)
{
    // The top-level entries: a pid-1 root gives itself and, beside it, its children.
    std::vector<std::pair<const ProcessNode*, bool>> top; // node, with its children
    for (const ProcessNode& root : roots) {
        if (root.key.pid == 1 && root.children) {
            top.emplace_back(&root, false);
            for (const ProcessNode& child : *root.children)
                top.emplace_back(&child, true);
        } else {
            top.emplace_back(&root, true);
        }
    }

    Forest result;
    if (!filter.active()) {
        for (auto [node, withChildren] : top)
            addSubtree(result, *node, -1, nullptr, withChildren);
        return result;
    }
    const TextQuery query(filter.search);
    std::unordered_set<const ProcessNode*> kept;
    for (auto [node, withChildren] : top) {
        // The flattened pid-1 entry has no children of its own here.
        const bool stays
            = withChildren ? markKept(*node, filter, query, kept) : include(*node, filter, query);
        if (stays) {
            kept.insert(node);
            addSubtree(result, *node, -1, &kept, withChildren);
        }
    }
    return result;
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
    std::span<const ProcessNode> processes, const Filter& filter, const SortOrder& order)
{
    const TextQuery query(filter.search);
    std::vector<std::uint32_t> rows;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        const ProcessNode& node = processes[i];
        if (!node.isPlaceholder && include(node, filter, query))
            rows.push_back(static_cast<std::uint32_t>(i));
    }
    std::vector<std::string> commandLines;
    if (std::any_of(
            order.begin(), order.end(), [](const SortKey& key) { return key.column == commandLine; })) {
        commandLines.resize(processes.size());
        for (std::uint32_t row : rows)
            commandLines[row] = processes[row].commandLine();
    }
    stableSortRows(rows, order, [&](std::uint32_t a, std::uint32_t b, int column) {
        const ProcessNode& x = processes[a];
        const ProcessNode& y = processes[b];
        switch (column) {
        case started:
            return compareValues(x.start, y.start);
        case pid:
            return compareValues(x.key.pid, y.key.pid);
        case ppid:
            return compareValues(x.ppid, y.ppid);
        case user:
            return compareValues(x.euid, y.euid);
        case signer:
            return compareValues(static_cast<int>(x.signer()), static_cast<int>(y.signer()));
        case image:
            return compareValues(x.image, y.image);
        case commandLine:
            return compareValues(commandLines[a], commandLines[b]);
        case events:
            return compareValues(x.eventCount, y.eventCount);
        case writes:
            return compareValues(x.fileWrites, y.fileWrites);
        default:
            return 0; // the signing id does not sort
        }
    });
    return rows;
}

std::vector<const ProcessNode*> ancestry(std::span<const ProcessNode> roots, ProcessNodeID id)
{
    std::vector<const ProcessNode*> trail;
    if (!findPath(roots, id, trail))
        return {};
    if (trail.size() > kLineageLimit)
        trail.erase(trail.begin(), trail.end() - static_cast<std::ptrdiff_t>(kLineageLimit));
    return trail;
}

} // namespace ProcessQuery
