#include "Analysis/ProcessGraph.h"

#include "Model/HugePages.h"
#include "Analysis/PathText.h"
#include "Analysis/Prefetch.h"
#include "ES/WorkerPool.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::int64_t kNone = -1;
// Hash maps reserve room for this many process images up front; a capture
// with more grows them the usual way (images are few next to events).
constexpr std::size_t kReserveImages = 4096;
// The node list reserves one slot per event (a large capture has about one
// image for every three events: 125k in 419k). Capacity never touched costs
// address space only, while growing a list of ~500-byte nodes moved every node
// again and faulted in twice the pages; the list becomes the result's
// `processes` without a copy.

// Copying the nodes into the tree is a third of a large build (125k nodes:
// 0.35 s on one core), so from this many nodes on the subtrees under the top
// levels are copied on the worker pool. The copies are the same either way.
constexpr std::size_t kParallelNodes = 16384;
constexpr int kParallelDepth = 3;

// What the pass does with an event, decided by one lookup of its type.
enum class TypeRole { other, write, close, exec, fork, exit };

TypeRole roleOf(std::string_view type)
{
    // The twelve types that count as file writes of the acting process, and
    // the four that shape the tree. Built once, thread-safely.
    static const std::unordered_map<std::string_view, TypeRole> roles = {
        {"create", TypeRole::write},   {"write", TypeRole::write},      {"rename", TypeRole::write},
        {"unlink", TypeRole::write},   {"truncate", TypeRole::write},   {"setmode", TypeRole::write},
        {"setowner", TypeRole::write}, {"setextattr", TypeRole::write}, {"deleteextattr", TypeRole::write},
        {"link", TypeRole::write},     {"clone", TypeRole::write},      {"copyfile", TypeRole::write},
        {"close", TypeRole::close},    {"exec", TypeRole::exec},        {"fork", TypeRole::fork},
        {"exit", TypeRole::exit},
    };
    const auto found = roles.find(type);
    return found == roles.end() ? TypeRole::other : found->second;
}

// The parent image named by a process record's audit token, when it names a
// real one (not both parts below 1).
std::optional<ProcessKey> statedParent(const ESProcessInfo& process)
{
    if (!process.parentPID || !process.parentPIDVersion)
        return std::nullopt;
    if (*process.parentPID < 1 && *process.parentPIDVersion < 1)
        return std::nullopt;
    return ProcessKey{*process.parentPID, *process.parentPIDVersion};
}

class Builder {
public:
    explicit Builder(std::size_t eventCount)
    {
        const std::size_t images = std::max(eventCount / 4, std::min(eventCount + 1, kReserveImages));
        m_nodes.reserve(eventCount + 1);
        HugePages::adviseCapacity(m_nodes);
        m_collapsedInto.reserve(eventCount + 1);
        m_keys.reserve(images);
        m_latestByPid.reserve(images);
    }

    void add(const ESEvent& event);
    ProcessGraph::Result finish();

private:
    std::int64_t nodeFor(const ESProcessInfo& process, TimePoint time, ProcessNode::Origin origin);
    ProcessNode& at(std::int64_t id) { return m_nodes[static_cast<std::size_t>(id)]; }
    bool isCollapsed(std::int64_t id) const { return m_nodes[static_cast<std::size_t>(id)].collapsed; }

    void resolveParents();
    std::int64_t placeholderFor(std::int32_t pid, TimePoint firstSeen);
    void link();
    void breakLongLoops();
    void orderChildren();
    ProcessNode materialise(std::int64_t id, int depth, bool parallel) const;
    // Fills `into[k]` with the subtree of ids[k], on the pool when asked.
    void materialiseAll(std::span<const std::int64_t> ids, int depth, bool parallel, std::vector<ProcessNode>& into) const;

    std::vector<ProcessNode> m_nodes;
    std::unordered_map<ProcessKey, std::int64_t> m_keys;
    std::unordered_map<std::int32_t, std::int64_t> m_latestByPid;
    std::unordered_map<std::int32_t, std::int64_t> m_placeholders;
    std::vector<std::int64_t> m_collapsedInto; // per node; kNone unless merged
    std::vector<std::int64_t> m_parent;        // per node, as resolved from the records
    std::vector<std::int64_t> m_treeParent;    // per node, as linked for display
    // Children of node i are m_childIds[m_childStart[i] .. m_childStart[i + 1]).
    std::vector<std::size_t> m_childStart;
    std::vector<std::int64_t> m_childIds;
    std::vector<std::int64_t> m_roots;

    // Runs of events by one process are the rule: the previous lookup is
    // kept to save a hash lookup per event.
    ProcessKey m_lastKey{};
    std::int64_t m_lastID = kNone;
};

std::int64_t Builder::nodeFor(const ESProcessInfo& process, TimePoint time, ProcessNode::Origin origin)
{
    const ProcessKey key{process.pid, process.pidversion};
    std::int64_t id = kNone;
    if (m_lastID != kNone && key == m_lastKey) {
        id = m_lastID;
    } else if (const auto found = m_keys.find(key); found != m_keys.end()) {
        id = found->second;
    }
    if (id != kNone) {
        // Earlier values are never replaced; only missing ones are filled.
        ProcessNode& node = at(id);
        if (node.image.empty() && !process.path.empty())
            node.image = process.path;
        if (!node.signingID)
            node.signingID = process.signingID;
        m_lastKey = key;
        m_lastID = id;
        return id;
    }

    id = static_cast<std::int64_t>(m_nodes.size());
    ProcessNode& node = m_nodes.emplace_back();
    node.id = ProcessNodeID{id};
    node.key = key;
    node.parentKey = statedParent(process);
    node.ppid = process.ppid;
    node.responsiblePID = process.responsiblePID;
    node.euid = process.euid;
    node.ruid = process.ruid;
    node.auid = process.auid;
    node.signingID = process.signingID;
    node.teamID = process.teamID;
    node.cdhash = process.cdhash;
    node.csFlags = process.csFlags;
    node.isPlatform = process.isPlatform;
    node.isESClient = process.isESClient;
    node.tty = process.tty;
    node.image = process.path;
    node.start = process.startTime.value_or(time);
    node.firstSeen = time;
    node.origin = origin;
    m_collapsedInto.push_back(kNone);
    m_keys.emplace(key, id);

    auto [latest, inserted] = m_latestByPid.try_emplace(process.pid, id);
    if (!inserted && at(latest->second).firstSeen <= time)
        latest->second = id;
    m_lastKey = key;
    m_lastID = id;
    return id;
}

void Builder::add(const ESEvent& event)
{
    const std::int64_t p = nodeFor(event.process, event.time, ProcessNode::Origin::observed);
    ++at(p).eventCount;

    switch (roleOf(event.type)) {
    case TypeRole::write:
        ++at(p).fileWrites;
        break;
    case TypeRole::close:
        if (event.field("Modified") == "yes")
            ++at(p).fileWrites;
        break;
    case TypeRole::exec: {
        if (!event.target)
            break;
        const ESProcessInfo& target = *event.target;
        const std::int64_t t = nodeFor(target, event.time, ProcessNode::Origin::exec);
        ProcessNode& image = at(t);
        image.origin = ProcessNode::Origin::exec;
        image.args = event.args;
        image.cwd = event.cwd;
        image.execEventID = event.id;
        image.start = event.time;
        if (t == p)
            break;
        ProcessNode& before = at(p);
        // A fork child that has forked nothing yet is merged into the image it
        // exec'd. Never into an image that is itself merged: that could close
        // a ring of merges in which every image would leave the result.
        if (before.origin == ProcessNode::Origin::fork && before.childCount == 0 && !image.collapsed) {
            before.collapsed = true;
            m_collapsedInto[static_cast<std::size_t>(p)] = t;
            const auto stated = statedParent(target);
            image.parentKey = stated ? stated : before.parentKey;
        } else {
            image.parentKey = before.key;
        }
        if (!before.end) {
            before.end = event.time;
            before.exitStatus = "exec'd " + std::string(PathText::lastComponent(target.path));
        }
        break;
    }
    case TypeRole::fork: {
        if (!event.target)
            break;
        const std::int64_t k = nodeFor(*event.target, event.time, ProcessNode::Origin::fork);
        ProcessNode& child = at(k);
        child.origin = ProcessNode::Origin::fork;
        child.parentKey = at(p).key;
        child.start = event.time;
        ++at(p).childCount;
        break;
    }
    case TypeRole::exit: {
        ProcessNode& node = at(p);
        node.end = event.time;
        const auto status = event.field("Status");
        node.exitStatus = status ? std::optional<std::string>(*status) : std::nullopt;
        break;
    }
    case TypeRole::other:
        break;
    }
}

std::int64_t Builder::placeholderFor(std::int32_t pid, TimePoint firstSeen)
{
    const auto found = m_placeholders.find(pid);
    if (found != m_placeholders.end())
        return found->second;
    const auto id = static_cast<std::int64_t>(m_nodes.size());
    ProcessNode& node = m_nodes.emplace_back();
    node.id = ProcessNodeID{id};
    node.key = ProcessKey{pid, -1};
    node.image = pid == 1 ? std::string("/sbin/launchd") : "pid " + std::to_string(pid) + " (not observed)";
    node.start = firstSeen;
    node.firstSeen = firstSeen;
    node.isPlatform = pid == 1;
    node.origin = ProcessNode::Origin::placeholder;
    node.isPlaceholder = true;
    m_collapsedInto.push_back(kNone);
    m_parent.push_back(kNone);
    m_placeholders.emplace(pid, id);
    return id;
}

// The parent of every image seen in the events, from what the records state.
// Own key and own pid never parent a node; placeholders made here stay roots.
void Builder::resolveParents()
{
    const std::size_t seen = m_nodes.size();
    m_parent.assign(seen, kNone);
    for (std::size_t i = 0; i < seen; ++i) {
        const auto id = static_cast<std::int64_t>(i);
        const ProcessNode& node = m_nodes[i];
        if (node.parentKey && *node.parentKey != node.key) {
            if (const auto found = m_keys.find(*node.parentKey); found != m_keys.end()) {
                m_parent[i] = found->second;
                continue;
            }
        }
        if (node.ppid > 0) {
            if (const auto found = m_latestByPid.find(node.ppid); found != m_latestByPid.end()) {
                const std::int64_t j = found->second;
                // Never a later image of the node's own pid.
                if (j != id && (node.ppid != node.key.pid || at(j).firstSeen <= node.firstSeen)) {
                    m_parent[i] = j;
                    continue;
                }
            }
        }
        if (!node.parentKey && node.ppid < 1)
            continue;
        const std::int32_t parentPid = node.parentKey ? node.parentKey->pid : node.ppid;
        if (parentPid == node.key.pid)
            continue;
        const TimePoint firstSeen = node.firstSeen;
        const std::int64_t placeholder = placeholderFor(parentPid, firstSeen); // may move m_nodes
        m_parent[i] = placeholder;
    }
}

// The display parent of every surviving node: merged ancestors are skipped
// (at most kMaxMergeChain of them), and a node that would hang under a merged
// node or close a loop becomes a root instead, so no node is left out of the
// tree.
void Builder::link()
{
    const std::size_t count = m_nodes.size();
    m_treeParent.assign(count, kNone);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_nodes[i].collapsed)
            continue;
        const auto id = static_cast<std::int64_t>(i);
        std::int64_t q = m_parent[i];
        for (int moves = 0; q != kNone && isCollapsed(q) && moves < ProcessGraph::kMaxMergeChain; ++moves)
            q = m_parent[static_cast<std::size_t>(q)];
        if (q == kNone || isCollapsed(q))
            continue;

        bool loops = false;
        std::int64_t r = q;
        for (int visited = 0; visited < ProcessGraph::kLoopGuard && r != kNone; ++visited) {
            if (r == id) {
                loops = true;
                break;
            }
            r = m_parent[static_cast<std::size_t>(r)];
        }
        if (!loops)
            m_treeParent[i] = q;
    }
    breakLongLoops();
}

// Loops longer than the guard above survive it and would leave all their
// nodes unreachable from any root. One linear walk finds every remaining
// loop; its nodes become roots, as the nodes of a short loop do.
void Builder::breakLongLoops()
{
    enum : std::uint8_t { unvisited, onPath, done };
    std::vector<std::uint8_t> state(m_nodes.size(), unvisited);
    std::vector<std::int64_t> path;
    for (std::size_t start = 0; start < m_nodes.size(); ++start) {
        if (state[start] != unvisited)
            continue;
        path.clear();
        auto j = static_cast<std::int64_t>(start);
        while (j != kNone && state[static_cast<std::size_t>(j)] == unvisited) {
            state[static_cast<std::size_t>(j)] = onPath;
            path.push_back(j);
            j = m_treeParent[static_cast<std::size_t>(j)];
        }
        if (j != kNone && state[static_cast<std::size_t>(j)] == onPath) {
            const auto loopStart = std::find(path.begin(), path.end(), j);
            for (auto it = loopStart; it != path.end(); ++it)
                m_treeParent[static_cast<std::size_t>(*it)] = kNone;
        }
        for (std::int64_t k : path)
            state[static_cast<std::size_t>(k)] = done;
    }
}

// Children and roots in id order, then stably by start: equal starts keep
// id order.
void Builder::orderChildren()
{
    const std::size_t count = m_nodes.size();
    m_childStart.assign(count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_nodes[i].collapsed)
            continue;
        if (const std::int64_t parent = m_treeParent[i]; parent != kNone)
            ++m_childStart[static_cast<std::size_t>(parent) + 1];
        else
            m_roots.push_back(static_cast<std::int64_t>(i));
    }
    for (std::size_t i = 0; i < count; ++i)
        m_childStart[i + 1] += m_childStart[i];
    m_childIds.assign(m_childStart[count], kNone);
    std::vector<std::size_t> fill(m_childStart.begin(), m_childStart.end() - 1);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_nodes[i].collapsed)
            continue;
        if (const std::int64_t parent = m_treeParent[i]; parent != kNone)
            m_childIds[fill[static_cast<std::size_t>(parent)]++] = static_cast<std::int64_t>(i);
    }

    const auto earlier = [this](std::int64_t a, std::int64_t b) {
        return m_nodes[static_cast<std::size_t>(a)].start < m_nodes[static_cast<std::size_t>(b)].start;
    };
    for (std::size_t i = 0; i < count; ++i) {
        m_nodes[i].childCount = static_cast<std::int64_t>(m_childStart[i + 1] - m_childStart[i]);
        if (m_nodes[i].childCount > 1) {
            const auto first = m_childIds.begin() + static_cast<std::ptrdiff_t>(m_childStart[i]);
            const auto last = m_childIds.begin() + static_cast<std::ptrdiff_t>(m_childStart[i + 1]);
            std::stable_sort(first, last, earlier);
        }
    }
    std::stable_sort(m_roots.begin(), m_roots.end(), earlier);
}

// Recursion is bounded by kDisplayDepth.
ProcessNode Builder::materialise(std::int64_t id, int depth, bool parallel) const
{
    const auto index = static_cast<std::size_t>(id);
    ProcessNode node = m_nodes[index];
    const std::size_t first = m_childStart[index];
    const std::size_t last = m_childStart[index + 1];
    if (depth < ProcessGraph::kDisplayDepth && first < last) {
        std::vector<ProcessNode> children;
        const std::span<const std::int64_t> ids(m_childIds.data() + first, last - first);
        materialiseAll(ids, depth + 1, parallel && depth + 1 < kParallelDepth, children);
        node.children = std::move(children);
    }
    return node;
}

void Builder::materialiseAll(std::span<const std::int64_t> ids, int depth, bool parallel,
                             std::vector<ProcessNode>& into) const
{
    if (parallel && ids.size() > 1) {
        into.resize(ids.size());
        WorkerPool& pool = WorkerPool::shared();
        pool.parallelFor(ids.size(), pool.threadCount() + 1,
                         [&](std::size_t k) { into[k] = materialise(ids[k], depth, true); });
        return;
    }
    into.reserve(ids.size());
    for (const std::int64_t id : ids)
        into.push_back(materialise(id, depth, parallel));
}

ProcessGraph::Result Builder::finish()
{
    resolveParents();
    link();
    orderChildren();

    ProcessGraph::Result result;
    // The key map and the tree only read the working state: on a large build
    // the map (0.05-0.09 s for 125k keys) is filled beside the tree copy.
    const bool parallel = m_nodes.size() >= kParallelNodes;
    const auto fillKeys = [this, &result] {
        result.idByKey.reserve(m_keys.size());
        for (const auto& [key, id] : m_keys) {
            std::int64_t current = id;
            for (int merges = 0; merges < ProcessGraph::kMaxLookupMerges && isCollapsed(current); ++merges) {
                const std::int64_t next = m_collapsedInto[static_cast<std::size_t>(current)];
                if (next == kNone)
                    break;
                current = next;
            }
            if (!isCollapsed(current))
                result.idByKey.emplace(key, ProcessNodeID{current});
        }
    };
    if (parallel) {
        WorkerPool::shared().parallelFor(2, 2, [&](std::size_t job) {
            if (job == 0)
                fillKeys();
            else
                materialiseAll(m_roots, 0, true, result.roots);
        });
    } else {
        materialiseAll(m_roots, 0, false, result.roots);
        fillKeys();
    }

    // Merged nodes leave in place, so the surviving ones keep id order and
    // stay in the pages they were built in.
    m_nodes.erase(std::remove_if(m_nodes.begin(), m_nodes.end(), [](const ProcessNode& node) { return node.collapsed; }),
                  m_nodes.end());
    result.processes = std::move(m_nodes);
    return result;
}

} // namespace

const ProcessNode* ProcessGraph::Result::find(ProcessNodeID id) const
{
    const auto before = [](const ProcessNode& node, std::int64_t wanted) { return raw(node.id) < wanted; };
    const auto found = std::lower_bound(processes.begin(), processes.end(), raw(id), before);
    return found != processes.end() && found->id == id ? &*found : nullptr;
}

const ProcessNode* ProcessGraph::Result::find(ProcessKey key) const
{
    const auto found = idByKey.find(key);
    return found == idByKey.end() ? nullptr : find(found->second);
}

ProcessGraph::Result ProcessGraph::build(std::span<const ESEvent* const> events)
{
    Builder builder(events.size());
    for (std::size_t position = 0; position < events.size(); ++position) {
        Prefetch::ahead(events, position, [](const ESEvent& next) {
            Prefetch::line(&next.process);
            Prefetch::line(&next.process.path);
            Prefetch::object(next.target);
            Prefetch::line(&next.fields);
        });
        builder.add(*events[position]);
    }
    return builder.finish();
}
