/*
 * Checks how ProcessQuery turns a store of process nodes and the tree over it into a filtered
 * forest, flat list rows, opened branches and ancestry paths. Tests write a tree as nested Branch
 * values; shaped() converts it to the position-based arrays the queries take, and forestOf() and
 * ancestryOf() pass those on. Results are compared by pid, or index by index where one worker is
 * set against several. Forest items and ancestry entries point to nodes, so the Shaped behind them
 * has to stay alive while a result is read.
 */
#include "Analysis/ProcessQuery.h"
#include "Support/SplitMix64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

// Nodes start out alike apart from id, pid and image, so a test sets only what it is about. The
// defaults carry weight in the tables: user id 501 makes RootOnly list nothing, and the team ID
// lets a search for team1 find every node of roots().
ProcessNode node(std::int64_t id, std::int32_t pid, std::string image)
{
    ProcessNode n;
    n.id = ProcessNodeID{id};
    n.key.pid = pid;
    n.image = std::move(image);
    n.args = {n.image};
    n.euid = 501;
    n.csFlags = 0x1;
    n.signingID = "com.example.tool";
    n.teamID = "TEAM123";
    return n;
}

ProcessNode platform(ProcessNode n)
{
    n.isPlatform = true;
    return n;
}

// A node with the subtree under it, as a test writes a tree down.
struct Branch {
    ProcessNode node;
    std::vector<Branch> children;

    Branch(ProcessNode n, std::vector<Branch> below = {}) // NOLINT: a bare node is a leaf
        : node(std::move(n))
        , children(std::move(below))
    { }
};

// The nodes of a written-down forest in id order and the tree over them, as
// an analysis holds them.
struct Shaped {
    std::vector<ProcessNode> processes;
    ProcessTree tree;
};

// Works in two passes, since a child may come before or after its parent in id order: first each
// branch gets its position, then the links are written as positions. For roots() below, childStart
// becomes {0,2,4,4,4,4,4} and childPositions {1,4,2,3}, so the children of position 1 are entries
// 2 and 3, which name positions 2 and 3.
Shaped shaped(const std::vector<Branch>& roots)
{
    std::vector<std::pair<const Branch*, const Branch*>> all; // branch, its parent
    auto collect = [&](auto& self, const Branch& branch, const Branch* parent) -> void {
        all.emplace_back(&branch, parent);
        for (const Branch& child : branch.children)
            self(self, child, &branch);
    };
    for (const Branch& root : roots)
        collect(collect, root, nullptr);
    std::stable_sort(all.begin(), all.end(),
        [](const auto& a, const auto& b) { return raw(a.first->node.id) < raw(b.first->node.id); });
    std::map<const Branch*, std::uint32_t> positions;
    Shaped out;
    for (const auto& [branch, parent] : all) {
        positions[branch] = static_cast<std::uint32_t>(out.processes.size());
        out.processes.push_back(branch->node);
    }
    for (const Branch& root : roots)
        out.tree.roots.push_back(positions.at(&root));
    // Entries that no parent overwrites below keep kRoot, which marks the top-level nodes.
    out.tree.parents.assign(all.size(), ProcessTree::kRoot);
    for (const auto& [branch, parent] : all) {
        out.tree.childStart.push_back(static_cast<std::uint32_t>(out.tree.childPositions.size()));
        for (const Branch& child : branch->children) {
            out.tree.childPositions.push_back(positions.at(&child));
            out.tree.parents[positions.at(&child)] = positions.at(branch);
        }
    }
    // A closing entry gives the last node an end to its range, so childStart has one entry more
    // than there are nodes.
    out.tree.childStart.push_back(static_cast<std::uint32_t>(out.tree.childPositions.size()));
    return out;
}

ProcessQuery::Forest forestOf(const Shaped& shape, const ProcessQuery::Filter& filter, unsigned workers = 0)
{
    return ProcessQuery::forest(shape.processes, shape.tree, filter, workers);
}

std::vector<const ProcessNode*> ancestryOf(const Shaped& shape, std::int64_t id)
{
    return ProcessQuery::ancestry(shape.processes, shape.tree, ProcessNodeID{id});
}

// The forest as indented text: a failure prints a readable tree.
std::string print(const ProcessQuery::Forest& forest)
{
    std::string out;
    auto visit = [&](auto& self, std::uint32_t item, int depth) -> void {
        const ProcessQuery::TreeItem& it = forest.items[item];
        out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + std::to_string(it.node->key.pid)
            + "\n";
        for (std::uint32_t child : it.children)
            self(self, child, depth + 1);
    };
    for (std::uint32_t root : forest.roots)
        visit(visit, root, 0);
    return out;
}

const Shaped& roots()
{
    static const Shaped forest = shaped({
        {platform(node(1, 1, "/sbin/launchd")),
            {
                {platform(node(2, 100, "/usr/libexec/sshd-keygen")),
                    {node(3, 42, "/tmp/Payload"), platform(node(4, 420, "/bin/sh"))}},
                platform(node(5, 200, "/usr/sbin/cfprefsd")),
            }},
        node(6, 7, "/Applications/Tool.app/Contents/MacOS/Tool"),
    });
    return forest;
}

// The pid 1 root becomes a row without children, and its children move up beside it, so 100 and
// 200 print unindented. Node 3 is item 2 because items run in shown order: 1, 100, 42.
TEST(ProcessForest, FlattensThePid1RootAndShowsEverythingWithoutFilters)
{
    const auto forest = forestOf(roots(), {});
    EXPECT_EQ(print(forest), "1\n100\n  42\n  420\n200\n7\n");
    EXPECT_EQ(forest.itemOf(ProcessNodeID{3}), 2);
    EXPECT_EQ(forest.itemOf(ProcessNodeID{99}), -1);
}

// A search opens the parents whose children still fit in its rows, in the
// order the tree shows them; one that does not fit stays closed with all
// under it, and a later, smaller one may still open.
struct OpenedCase {
    std::string_view name;
    std::size_t rowLimit;
    std::string want; // the pids of the opened items
};

// Counted in rows: the two roots take 2, opening 10 adds 11 and 14 for 4, then 11 makes 5, 12
// makes 6 and 20 makes 7. Limit 7 thus opens all four, 6 leaves 20 closed, and 2 has no room for
// any children.
const OpenedCase kOpenedCases[] = {
    {"EverythingFits", 100, "10 11 12 20 "},
    {"ExactlyFits", 7, "10 11 12 20 "},
    {"ALaterSmallerBranchStillOpens", 5, "10 11 "},
    {"ADeepChainStopsWhereItOverflows", 6, "10 11 12 "},
    {"OnlyTheFirstLevel", 4, "10 "},
    {"TheTopLevelAlreadyFillsIt", 2, ""},
};

class ProcessOpened : public ::testing::TestWithParam<OpenedCase> { };

TEST_P(ProcessOpened, OpensInShownOrderWhileTheChildrenFit)
{
    // 10 ─ 11 ─ 12 ─ 13     (10 has a second child, 14)
    // 20 ─ 21
    static const Shaped shape = shaped({
        {node(10, 10, "/bin/a"),
            {{node(11, 11, "/bin/b"), {{node(12, 12, "/bin/c"), {node(13, 13, "/bin/d")}}}},
                node(14, 14, "/bin/e")}},
        {node(20, 20, "/bin/f"), {node(21, 21, "/bin/g")}},
    });
    const auto forest = forestOf(shape, {});
    std::string opened;
    for (const std::uint32_t item : ProcessQuery::openedBranches(forest, GetParam().rowLimit))
        opened += std::to_string(forest.items[item].node->key.pid) + " ";
    EXPECT_EQ(opened, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Limits, ProcessOpened, ::testing::ValuesIn(kOpenedCases),
    [](const auto& info) { return std::string(info.param.name); });

// 100 is itself a platform node but stays to hold 42, while its platform child 420 and the
// childless 200 go. Pid 1 goes too, although 42 descends from it, because the forest shows it
// without children.
TEST(ProcessForest, PruningKeepsAPlatformParentOfAMatchingChild)
{
    ProcessQuery::Filter filter;
    filter.hidePlatformNoise = true;
    EXPECT_EQ(print(forestOf(roots(), filter)), "100\n  42\n7\n");
    // Set on top of hidePlatformNoise: the filters combine, and lower case finds /tmp/Payload.
    filter.search = "payload";
    EXPECT_EQ(print(forestOf(roots(), filter)), "100\n  42\n");
}

struct IncludeCase {
    std::string_view name;
    std::string_view search;
    bool rootOnly;
    bool hidePlatform;
    std::vector<std::int32_t> want; // pids of the list rows, in start order (all equal: store order)
};

// The list keeps no parents for context, so HidePlatform leaves 42 and 7 without 100. A search for
// 42 finds pid 42 but not 420, as a pid must match whole. A single blank finds nothing because no
// node's text has one; were it trimmed to an empty search, all would be listed.
const IncludeCase kIncludeCases[] = {
    {"NoFilterListsAll", "", false, false, {1, 100, 42, 420, 200, 7}},
    {"PidIsExactImageDigitsStillMatch", "42", false, false, {42}},
    {"CapitalsFindMixedCase", "PAYLOAD", false, false, {42}},
    {"BlanksAreKeptAsTyped", " ", false, false, {}},
    {"TeamIDAnyCase", "team1", false, false, {1, 100, 42, 420, 200, 7}},
    {"RootOnly", "", true, false, {}},
    {"HidePlatform", "", false, true, {42, 7}},
};

class ProcessInclude : public ::testing::TestWithParam<IncludeCase> { };

TEST_P(ProcessInclude, ListsTheNodesThatPass)
{
    const IncludeCase& c = GetParam();
    ProcessQuery::Filter filter;
    filter.search = std::string(c.search);
    filter.rootOnly = c.rootOnly;
    filter.hidePlatformNoise = c.hidePlatform;
    const std::vector<ProcessNode>& flat = roots().processes;
    std::vector<std::int32_t> pids;
    for (std::uint32_t row : ProcessQuery::listRows(flat, filter, ProcessQuery::defaultOrder()))
        pids.push_back(flat[row].key.pid);
    EXPECT_EQ(pids, c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessInclude, ::testing::ValuesIn(kIncludeCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessList, LeavesPlaceholdersOutAndSortsStably)
{
    std::vector<ProcessNode> flat
        = {node(1, 30, "/b"), node(2, 10, "/a"), node(3, 20, "/a"), node(4, 5, "/c")};
    // Pid 5 must then be missing from each result below, whatever the order.
    flat[3].isPlaceholder = true;
    auto pids = [&](const SortOrder& order) {
        std::vector<std::int32_t> out;
        for (std::uint32_t row : ProcessQuery::listRows(flat, {}, order))
            out.push_back(flat[row].key.pid);
        return out;
    };
    EXPECT_EQ(pids({{ProcessQuery::image, true}}), (std::vector<std::int32_t>{10, 20, 30}));
    // The second key breaks the tie between the two /a nodes: 20 before 10, against their store
    // order.
    EXPECT_EQ(pids({{ProcessQuery::image, false}, {ProcessQuery::pid, false}}),
        (std::vector<std::int32_t>{30, 20, 10}));
    EXPECT_EQ(pids({{ProcessQuery::signingID, true}}), (std::vector<std::int32_t>{30, 10, 20}));
}

struct CommandLineCase {
    std::string_view name;
    bool ascending;
    std::vector<std::int32_t> want; // pids of kCommandLines' nodes
};

// Command lines as their joined text orders them: the image without
// arguments, one argument as it is, blanks and control bytes as bytes; equal
// lines keep the store order.
ProcessNode withArgs(std::int32_t pid, std::string image, std::vector<std::string> args)
{
    ProcessNode n = node(pid, pid, std::move(image));
    n.args.assign(args.begin(), args.end());
    return n;
}

const std::vector<ProcessNode>& commandLineNodes()
{
    static const std::vector<ProcessNode> nodes = {
        withArgs(1, "/bin/zsh", {}), // "/bin/zsh"
        withArgs(2, "/x", {"/bin/zsh", "-c"}), // "/bin/zsh -c"
        withArgs(3, "/other", {"/bin/zsh"}), // "/bin/zsh", ties with 1
        withArgs(4, "/x", {"/bin/zsh", ""}), // "/bin/zsh "
        withArgs(5, "/x", {"/bin/zsh\t"}), // a tab sorts before a blank
        withArgs(6, "/x", {"/bin/z", "sh"}), // "/bin/z sh"
        withArgs(7, "", {}), // ""
        withArgs(8, "/x", {"/bin/zsh\xC3\xA9"}), // high bytes last
    };
    return nodes;
}

// Bytes compare as unsigned: tab 0x09, blank 0x20, letters, then 0xC3, which as a signed char
// would be negative and put 8 ahead of 5. Descending is not the ascending list reversed, since 1
// still precedes 3.
const CommandLineCase kCommandLineCases[] = {
    {"Ascending", true, {7, 6, 1, 3, 5, 4, 2, 8}},
    {"DescendingKeepsTiesInStoreOrder", false, {8, 2, 4, 5, 1, 3, 6, 7}},
};

class ProcessListCommandLine : public ::testing::TestWithParam<CommandLineCase> { };

TEST_P(ProcessListCommandLine, OrdersByTheJoinedText)
{
    const std::vector<ProcessNode>& nodes = commandLineNodes();
    for (unsigned workers : {1u, 4u}) {
        std::vector<std::int32_t> pids;
        const SortOrder order{{ProcessQuery::commandLine, GetParam().ascending}};
        for (std::uint32_t row : ProcessQuery::listRows(nodes, {}, order, workers))
            pids.push_back(nodes[row].key.pid);
        EXPECT_EQ(pids, GetParam().want) << "workers " << workers;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessListCommandLine, ::testing::ValuesIn(kCommandLineCases),
    [](const auto& info) { return std::string(info.param.name); });

// Enough nodes for many chunks, drawn from few images and lines: any number
// of workers gives std::stable_sort's order over the same keys.
TEST(ProcessList, ManyNodesAgreeWithAStableSortForAnyWorkers)
{
    // A fixed seed gives the same nodes on each run. With the t3 image there are 1 + 3 + 9 + 27 =
    // 40 possible lines and 50 start times, so at most 2000 distinct keys for some 7200 rows; the
    // many ties show whether store order survives.
    SplitMix64 random{9};
    std::vector<ProcessNode> nodes;
    for (std::int32_t i = 0; i < 40000; ++i) {
        std::vector<std::string> args;
        const std::size_t count = random.below(4);
        for (std::size_t a = 0; a < count; ++a)
            args.push_back(std::string("a").append(std::to_string(random.below(3))));
        ProcessNode n
            = withArgs(i, std::string("/bin/t").append(std::to_string(random.below(5))), std::move(args));
        n.start = TimePoint{std::chrono::seconds{static_cast<std::int64_t>(random.below(50))}};
        n.isPlaceholder = random.below(10) == 0;
        nodes.push_back(std::move(n));
    }
    const SortOrder order{{ProcessQuery::commandLine, false}, {ProcessQuery::started, true}};
    ProcessQuery::Filter filter;
    filter.search = "t3"; // the image or an argument: about a fifth pass
    std::vector<std::uint32_t> want;
    for (std::uint32_t i = 0; i < nodes.size(); ++i) {
        // The expected rows use include() itself, so this test covers the order and the splitting
        // of work, not the filter's own rules.
        if (!nodes[i].isPlaceholder && ProcessQuery::include(nodes[i], filter))
            want.push_back(i);
    }
    std::stable_sort(want.begin(), want.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::string x = nodes[a].commandLine();
        const std::string y = nodes[b].commandLine();
        if (x != y)
            return x > y;
        return nodes[a].start < nodes[b].start;
    });
    ASSERT_GT(want.size(), 1000u);
    for (unsigned workers : {1u, 8u})
        EXPECT_EQ(ProcessQuery::listRows(nodes, filter, order, workers), want) << "workers " << workers;
}

TEST(ProcessForest, AnyWorkersBuildTheSameForest)
{
    // Many top-level entries (launchd's children), some of them deep.
    std::vector<Branch> children;
    // Child i has i % 4 children of its own. Their ids start at 1000 and step by 10 per child,
    // with k at most 2, so they collide neither with one another nor with the children's 10 to
    // 609.
    for (std::int64_t i = 0; i < 600; ++i) {
        std::vector<Branch> grandchildren;
        for (std::int64_t k = 0; k < i % 4; ++k)
            grandchildren.push_back(
                node(1000 + i * 10 + k, static_cast<std::int32_t>(1000 + i * 10 + k), "/bin/g"));
        children.emplace_back(
            node(10 + i, static_cast<std::int32_t>(10 + i), i % 5 == 0 ? "/tmp/x" : "/bin/c"),
            std::move(grandchildren));
    }
    const Shaped forestRoots
        = shaped({{node(1, 1, "/sbin/launchd"), std::move(children)}, node(2, 2, "/bin/alone")});
    ProcessQuery::Filter filter;
    filter.search = "/bin/g";
    for (const ProcessQuery::Filter& f : {ProcessQuery::Filter{}, filter}) {
        const auto one = forestOf(forestRoots, f, 1);
        const auto many = forestOf(forestRoots, f, 8);
        EXPECT_EQ(print(many), print(one));
        ASSERT_EQ(many.items.size(), one.items.size());
        // The printed text shows only pids and nesting; this also holds item indexes, parents,
        // rows and the id lookup to the single-worker result.
        for (std::size_t i = 0; i < one.items.size(); ++i) {
            EXPECT_EQ(many.items[i].node, one.items[i].node);
            EXPECT_EQ(many.items[i].parent, one.items[i].parent);
            EXPECT_EQ(many.items[i].row, one.items[i].row);
            EXPECT_EQ(many.items[i].children, one.items[i].children);
            EXPECT_EQ(many.itemOf(one.items[i].node->id), static_cast<std::int64_t>(i));
        }
        EXPECT_EQ(many.roots, one.roots);
    }
    // Id 10 is child 0, which has no children and the image /tmp/x, so nothing keeps it.
    EXPECT_EQ(forestOf(forestRoots, filter).itemOf(ProcessNodeID{10}), -1); // pruned
}

TEST(ProcessForest, FindsItemsOfFarApartAndNegativeIds)
{
    // By id the store holds -5, 3 and 1000000000000, but items follow the tree, so the largest id
    // is item 1 and id 3 is item 2. The negative id and the huge gap rule out plain indexing by
    // id.
    const Shaped forestRoots
        = shaped({{node(-5, 10, "/a"), {node(1'000'000'000'000, 11, "/b")}}, node(3, 12, "/c")});
    const auto forest = forestOf(forestRoots, {});
    EXPECT_EQ(forest.itemOf(ProcessNodeID{-5}), 0);
    EXPECT_EQ(forest.itemOf(ProcessNodeID{1'000'000'000'000}), 1);
    EXPECT_EQ(forest.itemOf(ProcessNodeID{3}), 2);
    EXPECT_EQ(forest.itemOf(ProcessNodeID{4}), -1);
}

TEST(ProcessInclude, CommandLineSearchSpansArgumentsOnlyWithABlank)
{
    ProcessNode git = node(1, 500, "/usr/bin/git");
    git.args = {"git", "status", "--short"};
    auto passes = [&](std::string search) {
        ProcessQuery::Filter filter;
        filter.search = std::move(search);
        return ProcessQuery::include(git, filter);
    };
    EXPECT_TRUE(passes("T ST")); // across the blank
    EXPECT_TRUE(passes("SHORT"));
    EXPECT_FALSE(passes("gitstatus"));
    EXPECT_TRUE(passes("500"));
    // Neither part of pid 500 nor part of user id 501 counts as a match.
    EXPECT_FALSE(passes("50"));
}

TEST(ProcessAncestry, RootAloneChildTwoDeepPathKeepsTheLast24)
{
    // The path runs from the top down and ends with the node itself, so a root gives one entry.
    // Unlike the forest, it keeps pid 1 above its children.
    EXPECT_EQ(ancestryOf(roots(), 6).size(), 1u);
    const auto child = ancestryOf(roots(), 2);
    ASSERT_EQ(child.size(), 2u);
    EXPECT_EQ(child[0]->key.pid, 1);
    EXPECT_EQ(child[1]->key.pid, 100);
    const auto grandchild = ancestryOf(roots(), 4);
    ASSERT_EQ(grandchild.size(), 3u);
    EXPECT_EQ(grandchild[2]->key.pid, 420);
    EXPECT_TRUE(ancestryOf(roots(), 99).empty());

    // A chain of 30: pids 1000 (top) to 1029.
    Branch chain = node(129, 1029, "/bin/leaf");
    // Grows from the leaf upwards, each step putting the chain so far under a new parent. Of the
    // 30 nodes the top 6, pids 1000 to 1005, fall away, which leaves 1006 to 1029.
    for (int depth = 28; depth >= 0; --depth)
        chain = Branch(node(100 + depth, 1000 + depth, "/bin/n"), {chain});
    const Shaped deep = shaped({chain});
    const auto lineage = ancestryOf(deep, 129);
    ASSERT_EQ(lineage.size(), 24u);
    EXPECT_EQ(lineage.front()->key.pid, 1006);
    EXPECT_EQ(lineage.back()->key.pid, 1029);
}

// Below the deepest level shown a node has no lineage; parents that loop
// (no tree built here has them) end the walk instead of hanging it.
TEST(ProcessAncestry, NodesTheTreeDoesNotReachHaveNone)
{
    Shaped shape = shaped({{node(1, 1, "/a"), {node(2, 2, "/b")}}});
    // Added by hand in the form shaped() uses: id 3 goes last to keep id order, and the repeated
    // childStart entry gives it an empty child range.
    shape.processes.push_back(node(3, 3, "/below"));
    shape.tree.parents.push_back(ProcessTree::kUnreached);
    shape.tree.childStart.push_back(shape.tree.childStart.back());
    EXPECT_EQ(ancestryOf(shape, 2).size(), 2u);
    EXPECT_TRUE(ancestryOf(shape, 3).empty());

    // Position 2 leads to 1, then 1 and 0 point at each other. No partial path comes back, though
    // ancestors were met on the way.
    shape.tree.parents = {1, 0, 1};
    EXPECT_TRUE(ancestryOf(shape, 3).empty());
}

} // namespace
