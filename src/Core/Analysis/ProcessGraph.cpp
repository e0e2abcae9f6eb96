#include "Analysis/ProcessGraph.h"

#include "Analysis/PathText.h"
#include "Support/FlatIdMap.h"
#include "Support/HugePages.h"
#include "Support/Prefetch.h"
#include "Support/WorkerPool.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::int64_t kNone = -1;

// From this many surviving images on, the result is copied out on the worker
// pool: the copies (one per image, with its texts) and the key map are most
// of a large build. The result is the same either way.
constexpr std::size_t kParallelNodes = 16384;
// Surviving images copied into `processes` per job of the pool.
constexpr std::size_t kProcessesPerJob = 1024;

// What the pass does with an event, decided by one lookup of its type.
enum class TypeRole { other, write, close, exec, fork, exit };

// The twelve types that count as file writes of the acting process, and the
// four that shape the tree. Compared by length first: a hash map lookup of
// the type string cost ~20 ms per 419k events, a fifth of the pass.
TypeRole roleOf(std::string_view type)
{
    switch (type.size()) {
    case 4:
        if (type == "exec")
            return TypeRole::exec;
        if (type == "fork")
            return TypeRole::fork;
        if (type == "exit")
            return TypeRole::exit;
        if (type == "link")
            return TypeRole::write;
        break;
    case 5:
        if (type == "close")
            return TypeRole::close;
        if (type == "write" || type == "clone")
            return TypeRole::write;
        break;
    case 6:
        if (type == "create" || type == "rename" || type == "unlink")
            return TypeRole::write;
        break;
    case 7:
        if (type == "setmode")
            return TypeRole::write;
        break;
    case 8:
        if (type == "truncate" || type == "setowner" || type == "copyfile")
            return TypeRole::write;
        break;
    case 10:
        if (type == "setextattr")
            return TypeRole::write;
        break;
    case 13:
        if (type == "deleteextattr")
            return TypeRole::write;
        break;
    default:
        break;
    }
    return TypeRole::other;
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

std::uint64_t packed(ProcessKey key)
{
    return (std::uint64_t{static_cast<std::uint32_t>(key.pid)} << 32)
        | static_cast<std::uint32_t>(key.version);
}

std::uint64_t packed(std::int32_t pid)
{
    return static_cast<std::uint32_t>(pid);
}

// What set the exit status of an image: read in the copy, on the pool, since
// in the pass the path or row it needs is one more cache miss per event.
enum class Ending : std::uint8_t {
    none,
    replaced, // "exec'd " and the last component of the exec target's path
    exit, // the "Status" row of the exit event, when it has one
};

// The working record of one process image. Texts stay in the events (alive
// for the whole build) and are copied only into the result: the pass
// allocates nothing per image, and merged images never copy any text.
struct Image {
    ProcessKey key;
    std::optional<ProcessKey> parentKey;
    std::int32_t ppid = 0;
    ProcessNode::Origin origin = ProcessNode::Origin::observed;
    Ending ending = Ending::none;
    bool collapsed = false;
    bool isPlaceholder = false;
    TimePoint start{};
    TimePoint firstSeen{};
    std::optional<TimePoint> end;
    const ESProcessInfo* record = nullptr; // where the image was first seen; null for a placeholder
    const ESProcessInfo* imageFrom = nullptr; // the first record with a path
    const ESProcessInfo* signingFrom = nullptr; // the first record with a signing id
    const ESEvent* exec = nullptr; // the latest exec that produced the image
    const ESEvent* endedBy = nullptr; // as `ending` says
    std::int64_t eventCount = 0;
    std::int64_t fileWrites = 0;
    std::int64_t forks = 0; // children forked, as the pass counts them for the merge rule
    std::int64_t collapsedInto = kNone;
};

class Builder {
public:
    Builder(std::size_t eventCount, unsigned parallelism)
        : m_parallelism(parallelism)
        , m_keys(std::max<std::size_t>(eventCount / 4, 64))
        , m_latestByPid(std::max<std::size_t>(eventCount / 8, 64))
    {
        // Room for one image per event, more than captures have (228k images
        // in 419k events); capacity never touched costs address space only.
        m_images.reserve(eventCount + 1);
        HugePages::adviseCapacity(m_images);
    }

    void add(const ESEvent& event);
    ProcessGraph::Result finish();

private:
    std::int64_t imageFor(const ESProcessInfo& process, TimePoint time, ProcessNode::Origin origin);
    Image& at(std::int64_t id) { return m_images[static_cast<std::size_t>(id)]; }
    const Image& at(std::int64_t id) const { return m_images[static_cast<std::size_t>(id)]; }
    bool isCollapsed(std::int64_t id) const { return at(id).collapsed; }
    std::int64_t childCount(std::int64_t id) const
    {
        const auto index = static_cast<std::size_t>(id);
        return m_childStart[index + 1] - m_childStart[index];
    }

    void allocateColumns();
    void sortReusedPids();
    std::int64_t aliveAt(std::int32_t pid, TimePoint time) const;
    void resolveParents();
    void foldMerged();
    std::int64_t survivorOf(std::int64_t id) const;
    std::int64_t placeholderFor(std::int32_t pid, TimePoint firstSeen);
    void link();
    void breakLongLoops();
    void orderChildren();
    ProcessTree shape(std::span<const std::int64_t> surviving);

    void fill(ProcessNode& node, std::int64_t id) const;
    void fillKeys(ProcessIDMap& idByKey) const;

    unsigned m_parallelism; // threads of the pool a parallel copy may use, the caller's included
    std::vector<Image> m_images;
    FlatIdMap m_keys;
    FlatIdMap m_latestByPid;
    FlatIdMap m_placeholders;
    // The images of pids that more than one image had, by pid, then first
    // sighting, then id (duplicates until sortReusedPids): the parent a child
    // had is the image of its parent pid alive when the child was first seen.
    struct PidImage {
        std::int32_t pid;
        TimePoint firstSeen;
        std::int64_t id;
        auto operator<=>(const PidImage&) const = default;
    };
    std::vector<PidImage> m_reusedPids;
    // (new image, calling image) of every exec that started an image other
    // than its caller's: an image's events list that exec too.
    std::vector<std::pair<std::int64_t, std::int64_t>> m_startedBy;
    // The per-image arrays of the steps after the pass share one buffer on
    // huge pages: as separate vectors of 1-2 MB each (228k images) they cost
    // ~3k first-touch faults, ~40 ms on a VM with shadowed page tables.
    std::unique_ptr<std::int64_t[]> m_columns;
    std::span<std::int64_t> m_parent; // per image, as resolved from the records
    std::span<std::int64_t> m_treeParent; // per image, as linked for display
    // Children of image i are m_childIds[m_childStart[i] .. m_childStart[i + 1]).
    std::span<std::int64_t> m_childStart;
    std::span<std::int64_t> m_childIds;
    std::span<std::int64_t> m_surviving; // ids of the images that are not merged, ascending
    std::span<std::int64_t> m_position; // per surviving image, its position in `processes`
    std::span<std::int64_t> m_depth; // per image, its depth in the tree, kNone where not reached
    std::span<std::int64_t> m_scratch; // one step's working array at a time
    std::span<std::int64_t> m_path; // the loop breaker's path
    std::vector<std::int64_t> m_roots;

    // Runs of events by one process are the rule: the previous lookup is
    // kept to save a hash lookup per event.
    ProcessKey m_lastKey{};
    std::int64_t m_lastID = kNone;
};

std::int64_t Builder::imageFor(const ESProcessInfo& process, TimePoint time, ProcessNode::Origin origin)
{
    const ProcessKey key{process.pid, process.pidversion};
    std::int64_t id = kNone;
    if (m_lastID != kNone && key == m_lastKey) {
        id = m_lastID;
    } else {
        auto [stored, inserted] = m_keys.insert(packed(key), static_cast<std::int64_t>(m_images.size()));
        id = stored;
        if (inserted)
            id = kNone;
    }
    m_lastKey = key;
    if (id != kNone) {
        // Earlier values are never replaced; only missing ones are filled.
        Image& image = at(id);
        if (!image.imageFrom && !process.path.empty())
            image.imageFrom = &process;
        if (!image.signingFrom && process.signingID)
            image.signingFrom = &process;
        m_lastID = id;
        return id;
    }

    id = static_cast<std::int64_t>(m_images.size());
    Image& image = m_images.emplace_back();
    image.key = key;
    image.parentKey = statedParent(process);
    image.ppid = process.ppid;
    image.record = &process;
    if (!process.path.empty())
        image.imageFrom = &process;
    if (process.signingID)
        image.signingFrom = &process;
    image.start = process.startTime.value_or(time);
    image.firstSeen = time;
    image.origin = origin;

    auto [latest, inserted] = m_latestByPid.insert(packed(process.pid), id);
    if (!inserted) {
        m_reusedPids.push_back({process.pid, at(latest).firstSeen, latest});
        m_reusedPids.push_back({process.pid, time, id});
        if (at(latest).firstSeen <= time)
            latest = id;
    }
    m_lastID = id;
    return id;
}

void Builder::add(const ESEvent& event)
{
    const std::int64_t p = imageFor(event.process, event.time, ProcessNode::Origin::observed);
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
        const std::int64_t t = imageFor(target, event.time, ProcessNode::Origin::exec);
        Image& image = at(t);
        image.origin = ProcessNode::Origin::exec;
        image.exec = &event;
        image.start = event.time;
        if (t == p)
            break;
        m_startedBy.emplace_back(t, p);
        Image& before = at(p);
        // A fork child that has forked nothing yet is merged into the image it
        // exec'd. Never into an image that is itself merged: that could close
        // a ring of merges in which every image would leave the result.
        if (before.origin == ProcessNode::Origin::fork && before.forks == 0 && !image.collapsed) {
            before.collapsed = true;
            before.collapsedInto = t;
            const auto stated = statedParent(target);
            image.parentKey = stated ? stated : before.parentKey;
        } else {
            image.parentKey = before.key;
        }
        if (!before.end) {
            before.end = event.time;
            before.ending = Ending::replaced;
            before.endedBy = &event;
        }
        break;
    }
    case TypeRole::fork: {
        if (!event.target)
            break;
        const std::int64_t k = imageFor(*event.target, event.time, ProcessNode::Origin::fork);
        Image& child = at(k);
        child.origin = ProcessNode::Origin::fork;
        child.parentKey = at(p).key;
        child.start = event.time;
        ++at(p).forks;
        break;
    }
    case TypeRole::exit: {
        Image& image = at(p);
        image.end = event.time;
        image.ending = Ending::exit;
        image.endedBy = &event;
        break;
    }
    case TypeRole::other:
        break;
    }
}

std::int64_t Builder::placeholderFor(std::int32_t pid, TimePoint firstSeen)
{
    const auto id = static_cast<std::int64_t>(m_images.size());
    auto [stored, inserted] = m_placeholders.insert(packed(pid), id);
    if (!inserted)
        return stored;
    Image& image = m_images.emplace_back();
    image.key = ProcessKey{pid, -1};
    image.start = firstSeen;
    image.firstSeen = firstSeen;
    image.origin = ProcessNode::Origin::placeholder;
    image.isPlaceholder = true;
    m_parent[static_cast<std::size_t>(id)] = kNone;
    return id;
}

// Placeholders are made after the pass, at most one per image seen, so every
// column has room for twice the images. Left uninitialised: each step fills
// what it reads.
void Builder::allocateColumns()
{
    const std::size_t length = 2 * m_images.size() + 2;
    constexpr std::size_t kColumns = 8;
    m_columns = std::make_unique_for_overwrite<std::int64_t[]>(kColumns * length);
    HugePages::advise(m_columns.get(), kColumns * length * sizeof(std::int64_t));
    const auto column
        = [&](std::size_t k) { return std::span<std::int64_t>(m_columns.get() + k * length, length); };
    m_parent = column(0);
    m_treeParent = column(1);
    m_childStart = column(2);
    m_childIds = column(3);
    m_surviving = column(4);
    m_position = column(5);
    m_depth = column(6);
    m_scratch = column(7);
    m_path = m_depth; // done with before the depths are measured
}

void Builder::sortReusedPids()
{
    std::sort(m_reusedPids.begin(), m_reusedPids.end());
    m_reusedPids.erase(std::unique(m_reusedPids.begin(), m_reusedPids.end()), m_reusedPids.end());
}

// The image of a reused pid that was first seen last at or before `time`
// (the latest id among those first seen together); kNone when the pid is not
// reused or none of its images was seen by then.
std::int64_t Builder::aliveAt(std::int32_t pid, TimePoint time) const
{
    const auto after = std::upper_bound(
        m_reusedPids.begin(), m_reusedPids.end(), pid, [&](std::int32_t key, const PidImage& entry) {
            return key < entry.pid || (key == entry.pid && time < entry.firstSeen);
        });
    if (after == m_reusedPids.begin() || (after - 1)->pid != pid)
        return kNone;
    return (after - 1)->id;
}

// The parent of every image seen in the events, from what the records state.
// Own key and own pid never parent an image; placeholders made here stay roots.
void Builder::resolveParents()
{
    sortReusedPids();
    const std::size_t seen = m_images.size();
    std::fill_n(m_parent.begin(), seen, kNone);
    for (std::size_t i = 0; i < seen; ++i) {
        const auto id = static_cast<std::int64_t>(i);
        const Image& image = m_images[i];
        if (image.parentKey && *image.parentKey != image.key) {
            if (const std::int64_t found = m_keys.find(packed(*image.parentKey)); found != kNone) {
                m_parent[i] = found;
                continue;
            }
        }
        if (image.ppid > 0) {
            // With pid reuse, the image of the parent pid alive when the child
            // was first seen, else the latest one.
            std::int64_t j = aliveAt(image.ppid, image.firstSeen);
            if (j == kNone || j == id)
                j = m_latestByPid.find(packed(image.ppid));
            if (j != kNone) {
                // Never a later image of the image's own pid.
                if (j != id && (image.ppid != image.key.pid || at(j).firstSeen <= image.firstSeen)) {
                    m_parent[i] = j;
                    continue;
                }
            }
        }
        if (!image.parentKey && image.ppid < 1)
            continue;
        const std::int32_t parentPid = image.parentKey ? image.parentKey->pid : image.ppid;
        if (parentPid == image.key.pid)
            continue;
        const TimePoint firstSeen = image.firstSeen;
        const std::int64_t placeholder = placeholderFor(parentPid, firstSeen); // may move m_images
        m_parent[i] = placeholder;
    }
}

// The display parent of every surviving image: merged ancestors are skipped
// (at most kMaxMergeChain of them), and an image that would hang under a
// merged one or close a loop becomes a root instead, so no image is left out
// of the tree.
void Builder::link()
{
    const std::size_t count = m_images.size();
    std::fill_n(m_treeParent.begin(), count, kNone);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_images[i].collapsed)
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
// images unreachable from any root. One linear walk finds every remaining
// loop; its images become roots, as the images of a short loop do.
void Builder::breakLongLoops()
{
    // Per image: 0 unvisited, 1 on the current path, 2 done.
    enum : std::int64_t { unvisited, onPath, done };
    const std::size_t count = m_images.size();
    const std::span<std::int64_t> state = m_scratch.first(count);
    std::fill(state.begin(), state.end(), unvisited);
    std::int64_t* const path = m_path.data();
    for (std::size_t start = 0; start < count; ++start) {
        if (state[start] != unvisited)
            continue;
        std::size_t length = 0;
        auto j = static_cast<std::int64_t>(start);
        while (j != kNone && state[static_cast<std::size_t>(j)] == unvisited) {
            state[static_cast<std::size_t>(j)] = onPath;
            path[length++] = j;
            j = m_treeParent[static_cast<std::size_t>(j)];
        }
        if (j != kNone && state[static_cast<std::size_t>(j)] == onPath) {
            for (std::int64_t* it = std::find(path, path + length, j); it != path + length; ++it)
                m_treeParent[static_cast<std::size_t>(*it)] = kNone;
        }
        for (std::size_t k = 0; k < length; ++k)
            state[static_cast<std::size_t>(path[k])] = done;
    }
}

// Children and roots in id order, then stably by start: equal starts keep
// id order.
void Builder::orderChildren()
{
    const std::size_t count = m_images.size();
    std::fill_n(m_childStart.begin(), count + 1, 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (m_images[i].collapsed)
            continue;
        if (const std::int64_t parent = m_treeParent[i]; parent != kNone)
            ++m_childStart[static_cast<std::size_t>(parent) + 1];
        else
            m_roots.push_back(static_cast<std::int64_t>(i));
    }
    for (std::size_t i = 0; i < count; ++i)
        m_childStart[i + 1] += m_childStart[i];
    const std::span<std::int64_t> next = m_scratch.first(count);
    std::copy_n(m_childStart.begin(), count, next.begin());
    for (std::size_t i = 0; i < count; ++i) {
        if (m_images[i].collapsed)
            continue;
        if (const std::int64_t parent = m_treeParent[i]; parent != kNone)
            m_childIds[static_cast<std::size_t>(next[static_cast<std::size_t>(parent)]++)]
                = static_cast<std::int64_t>(i);
    }

    const auto earlier = [this](std::int64_t a, std::int64_t b) { return at(a).start < at(b).start; };
    for (std::size_t i = 0; i < count; ++i) {
        const auto first = m_childIds.begin() + m_childStart[i];
        const auto last = m_childIds.begin() + m_childStart[i + 1];
        // Most families are small: an insertion sort (stable) without the
        // buffer std::stable_sort allocates for each call.
        if (last - first > 32) {
            std::stable_sort(first, last, earlier);
            continue;
        }
        for (auto it = first + (first != last); it < last; ++it) {
            const std::int64_t id = *it;
            auto hole = it;
            for (; hole != first && earlier(id, *(hole - 1)); --hole)
                *hole = *(hole - 1);
            *hole = id;
        }
    }
    std::stable_sort(m_roots.begin(), m_roots.end(), earlier);
}

// The tree over the result's list: positions instead of image ids, and the
// children of the images down to kDisplayDepth only (the depth is measured
// breadth first from the roots). A few integers per image: the nodes are
// copied once, into the list.
ProcessTree Builder::shape(std::span<const std::int64_t> surviving)
{
    const std::size_t count = m_images.size();
    for (std::size_t k = 0; k < surviving.size(); ++k)
        m_position[static_cast<std::size_t>(surviving[k])] = static_cast<std::int64_t>(k);
    const std::span<std::int64_t> depth = m_depth.first(count);
    std::fill(depth.begin(), depth.end(), kNone);
    std::int64_t* const order = m_scratch.data();
    std::size_t length = 0;
    for (const std::int64_t root : m_roots) {
        depth[static_cast<std::size_t>(root)] = 0;
        order[length++] = root;
    }
    for (std::size_t next = 0; next < length; ++next) {
        const auto index = static_cast<std::size_t>(order[next]);
        if (depth[index] >= ProcessGraph::kDisplayDepth)
            continue;
        for (auto c = m_childStart[index]; c < m_childStart[index + 1]; ++c) {
            const std::int64_t child = m_childIds[static_cast<std::size_t>(c)];
            depth[static_cast<std::size_t>(child)] = depth[index] + 1;
            order[length++] = child;
        }
    }
    const auto shows = [&](std::int64_t id) {
        const std::int64_t d = depth[static_cast<std::size_t>(id)];
        return d != kNone && d < ProcessGraph::kDisplayDepth;
    };
    const auto positionOf = [&](std::int64_t id) {
        return static_cast<std::uint32_t>(m_position[static_cast<std::size_t>(id)]);
    };

    ProcessTree tree;
    tree.roots.reserve(m_roots.size());
    for (const std::int64_t root : m_roots)
        tree.roots.push_back(positionOf(root));
    tree.childStart.resize(surviving.size() + 1);
    std::uint32_t listed = 0;
    for (std::size_t k = 0; k < surviving.size(); ++k) {
        tree.childStart[k] = listed;
        if (shows(surviving[k]))
            listed += static_cast<std::uint32_t>(childCount(surviving[k]));
    }
    tree.childStart[surviving.size()] = listed;
    tree.childPositions.resize(listed);
    tree.parents.assign(surviving.size(), ProcessTree::kUnreached);
    for (const std::uint32_t root : tree.roots)
        tree.parents[root] = ProcessTree::kRoot;
    for (std::size_t k = 0; k < surviving.size(); ++k) {
        const auto index = static_cast<std::size_t>(surviving[k]);
        if (!shows(surviving[k]))
            continue;
        std::uint32_t out = tree.childStart[k];
        for (auto c = m_childStart[index]; c < m_childStart[index + 1]; ++c) {
            const std::uint32_t child = positionOf(m_childIds[static_cast<std::size_t>(c)]);
            tree.childPositions[out++] = child;
            tree.parents[child] = static_cast<std::uint32_t>(k);
        }
    }
    return tree;
}

// `node` is default-constructed; only what differs from a default node is
// set, apart from childCount: the flat list may be filled before the tree is
// linked.
void Builder::fill(ProcessNode& node, std::int64_t id) const
{
    const Image& image = at(id);
    node.id = ProcessNodeID{id};
    node.key = image.key;
    node.start = image.start;
    node.firstSeen = image.firstSeen;
    node.origin = image.origin;
    node.collapsed = image.collapsed;
    if (image.isPlaceholder) {
        const std::int32_t pid = image.key.pid;
        node.image
            = pid == 1 ? std::string("/sbin/launchd") : "pid " + std::to_string(pid) + " (not observed)";
        node.isPlatform = pid == 1;
        node.isPlaceholder = true;
        return;
    }

    const ESProcessInfo& record = *image.record;
    node.parentKey = image.parentKey;
    node.ppid = image.ppid;
    node.responsiblePID = record.responsiblePID;
    if (image.imageFrom)
        node.image = image.imageFrom->path;
    if (image.exec) {
        node.args = image.exec->args;
        node.cwd = image.exec->cwd;
        node.execEventID = image.exec->id;
    }
    node.euid = record.euid;
    node.ruid = record.ruid;
    node.auid = record.auid;
    if (image.signingFrom)
        node.signingID = image.signingFrom->signingID;
    node.teamID = record.teamID;
    node.cdhash = record.cdhash;
    node.csFlags = record.csFlags;
    node.isPlatform = record.isPlatform;
    node.isESClient = record.isESClient;
    node.tty = record.tty;
    node.end = image.end;
    switch (image.ending) {
    case Ending::none:
        break;
    case Ending::replaced:
        node.exitStatus = "exec'd " + std::string(PathText::lastComponent(image.endedBy->target->path));
        break;
    case Ending::exit:
        if (const auto status = image.endedBy->field("Status"))
            node.exitStatus = std::string(*status);
        break;
    }
    node.eventCount = image.eventCount;
    node.fileWrites = image.fileWrites;
}

// An image's counts are those of the events its list shows: a merged
// image's events are listed under the image that absorbed it (its key leads
// there), so its counts are added to that image's; and an exec is listed
// under the image it started as well as under its caller, so it counts for
// both unless they are one node. Runs before the result is filled; the
// merged images' own counts are left as they were.
void Builder::foldMerged()
{
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        const Image& merged = m_images[i];
        if (!merged.collapsed || (merged.eventCount == 0 && merged.fileWrites == 0))
            continue;
        const std::int64_t survivor = survivorOf(static_cast<std::int64_t>(i));
        if (survivor == kNone)
            continue;
        at(survivor).eventCount += merged.eventCount;
        at(survivor).fileWrites += merged.fileWrites;
    }
    for (const auto& [image, caller] : m_startedBy) {
        const std::int64_t survivor = survivorOf(image);
        if (survivor != kNone && survivor != survivorOf(caller))
            ++at(survivor).eventCount;
    }
}

// The image that stands for image `id` in the result: itself, or the image
// its merges lead to within kMaxLookupMerges; kNone past that.
std::int64_t Builder::survivorOf(std::int64_t id) const
{
    for (int merges = 0; merges < ProcessGraph::kMaxLookupMerges && isCollapsed(id); ++merges) {
        const std::int64_t next = at(id).collapsedInto;
        if (next == kNone)
            break;
        id = next;
    }
    return isCollapsed(id) ? kNone : id;
}

void Builder::fillKeys(ProcessIDMap& idByKey) const
{
    idByKey.reserve(m_keys.size());
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        const Image& image = m_images[i];
        if (image.isPlaceholder)
            continue;
        if (const std::int64_t survivor = survivorOf(static_cast<std::int64_t>(i)); survivor != kNone)
            idByKey.emplace(image.key, ProcessNodeID{survivor});
    }
}

ProcessGraph::Result Builder::finish()
{
    allocateColumns();
    resolveParents(); // adds the placeholders: the list of survivors is final
    foldMerged();
    std::size_t survivors = 0;
    for (std::size_t i = 0; i < m_images.size(); ++i) {
        if (!m_images[i].collapsed)
            m_surviving[survivors++] = static_cast<std::int64_t>(i);
    }
    const std::span<const std::int64_t> surviving = m_surviving.first(survivors);

    ProcessGraph::Result result;
    const auto layOutProcesses = [&] {
        result.processes.reserve(surviving.size());
        HugePages::adviseCapacity(result.processes);
        result.processes.resize(surviving.size());
    };
    const auto fillProcesses = [&](std::size_t first, std::size_t last) {
        for (std::size_t k = first; k < last; ++k)
            fill(result.processes[k], surviving[k]);
    };
    const auto linkTree = [&] {
        link();
        orderChildren();
        result.tree = shape(surviving);
    };

    if (surviving.size() < kParallelNodes || m_parallelism == 1) {
        linkTree();
        layOutProcesses();
        fillProcesses(0, surviving.size());
        for (std::size_t k = 0; k < surviving.size(); ++k)
            result.processes[k].childCount = childCount(surviving[k]);
        fillKeys(result.idByKey);
        return result;
    }

    // Three jobs side by side: the key map; linking and shaping the tree;
    // laying out the flat list (60 MB of default nodes, 20 ms on one thread),
    // then filling it on the pool. Only the linking writes working state (its
    // own columns and m_roots); the rest is read-only from here on. The flat
    // list's child counts come from the linking, so they are set once
    // everything has finished.
    WorkerPool& pool = WorkerPool::shared();
    const unsigned parallelism = m_parallelism;
    pool.parallelFor(3, parallelism, [&](std::size_t job) {
        switch (job) {
        case 0: {
            linkTree();
            break;
        }
        case 1: {
            fillKeys(result.idByKey);
            break;
        }
        default: {
            layOutProcesses();
            const std::size_t slices = (surviving.size() + kProcessesPerJob - 1) / kProcessesPerJob;
            pool.parallelFor(slices, parallelism, [&](std::size_t slice) {
                const std::size_t first = slice * kProcessesPerJob;
                fillProcesses(first, std::min(first + kProcessesPerJob, surviving.size()));
            });
            break;
        }
        }
    });
    for (std::size_t k = 0; k < surviving.size(); ++k)
        result.processes[k].childCount = childCount(surviving[k]);
    return result;
}

} // namespace

const ProcessNode* ProcessGraph::Result::find(ProcessNodeID id) const
{
    return findByID(processes, id);
}

const ProcessNode* ProcessGraph::Result::find(ProcessKey key) const
{
    const auto found = idByKey.find(key);
    return found == idByKey.end() ? nullptr : find(found->second);
}

ProcessGraph::Result ProcessGraph::build(std::span<const ESEvent* const> events, unsigned workers)
{
    WorkerPool& pool = WorkerPool::shared();
    Builder builder(events.size(), pool.parallelism(workers));
    for (std::size_t position = 0; position < events.size(); ++position) {
        Prefetch::ahead(events, position, [](const ESEvent& next) {
            Prefetch::line(&next);
            Prefetch::line(&next.process);
            Prefetch::line(&next.process->path);
            Prefetch::line(&next.target);
            Prefetch::line(&next.fields);
        });
        builder.add(*events[position]);
    }
    return builder.finish();
}
