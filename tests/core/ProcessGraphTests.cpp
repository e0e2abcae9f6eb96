#include "Analysis/ProcessGraph.h"
#include "AnalysisEvents.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

using namespace testevents;

namespace {

using Origin = ProcessNode::Origin;

// One line per node, two spaces per level: image, key, origin, and a note
// when children exist beyond the display depth.
void printNode(const ProcessGraph::Result& result, std::uint32_t position, int depth, std::string& out)
{
    const ProcessNode& node = result.processes.at(position);
    const auto children = result.tree.children(position);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += node.image + " [" + node.key.text() + "] " + std::string(rawValue(node.origin));
    if (children.empty() && node.childCount > 0)
        out += " (+" + std::to_string(node.childCount) + " not shown)";
    out += '\n';
    for (const std::uint32_t child : children)
        printNode(result, child, depth + 1, out);
}

std::string printTree(const ProcessGraph::Result& result)
{
    std::string out;
    for (const std::uint32_t root : result.tree.roots)
        printNode(result, root, 0, out);
    return out;
}

ProcessGraph::Result buildOf(const Script& script)
{
    const auto list = script.list();
    return ProcessGraph::build(list);
}

const ProcessNode* findProcess(const ProcessGraph::Result& result, ProcessKey key)
{
    for (const ProcessNode& node : result.processes) {
        if (node.key == key)
            return &node;
    }
    return nullptr;
}

const ProcessNode& nodeOf(const ProcessGraph::Result& result, ProcessKey key)
{
    const ProcessNode* node = findProcess(result, key);
    if (!node)
        throw std::runtime_error("no node " + key.text());
    return *node;
}

// What must hold for any input: every surviving node appears exactly once in
// the tree (the chains here stay within the display depth), its parent is
// the node that lists it, every key leads to a surviving node, and child
// counts match the listed children.
void expectWholeTree(const ProcessGraph::Result& result)
{
    std::set<std::int64_t> surviving;
    for (const ProcessNode& node : result.processes) {
        EXPECT_FALSE(node.collapsed);
        surviving.insert(raw(node.id));
    }
    const ProcessTree& tree = result.tree;
    ASSERT_EQ(tree.parents.size(), result.processes.size());
    ASSERT_EQ(tree.childStart.size(), result.processes.size() + 1);
    std::multiset<std::int64_t> inTree;
    std::function<void(std::uint32_t)> walk = [&](std::uint32_t position) {
        const ProcessNode& node = result.processes.at(position);
        inTree.insert(raw(node.id));
        const auto children = tree.children(position);
        if (!children.empty()) {
            EXPECT_EQ(node.childCount, static_cast<std::int64_t>(children.size()));
        }
        for (const std::uint32_t child : children) {
            EXPECT_EQ(tree.parents.at(child), position);
            walk(child);
        }
    };
    for (const std::uint32_t root : tree.roots) {
        EXPECT_EQ(tree.parents.at(root), ProcessTree::kRoot);
        walk(root);
    }
    EXPECT_EQ(std::set<std::int64_t>(inTree.begin(), inTree.end()), surviving);
    EXPECT_EQ(inTree.size(), surviving.size());
    for (const auto& [key, id] : result.idByKey)
        EXPECT_TRUE(surviving.contains(raw(id))) << key.text();
}

const ESProcessInfo kShell = process(100, 7, 1, "/bin/zsh");

// Tree shapes as indented text, so a failure shows a readable diff.
struct TreeCase {
    std::string_view name;
    std::function<void(Script&)> events;
    std::string_view want;
};

const TreeCase kTrees[] = {
    {"ForkThenExecMerges",
        [](Script& s) {
            s.fork(kShell, process(500, 1, 100, "/bin/zsh"));
            s.exec(process(500, 1, 100, "/bin/zsh"), process(500, 2, 100, "/bin/ls"), {"ls", "-l"});
        },
        "/sbin/launchd [1.-1] not observed\n"
        "  /bin/zsh [100.7] already running\n"
        "    /bin/ls [500.2] exec\n"},
    {"ForkedChildBeforeExecKeepsBothImages",
        [](Script& s) {
            s.fork(kShell, process(500, 1, 100, "/bin/zsh"));
            s.fork(process(500, 1, 100, "/bin/zsh"), process(600, 1, 500, "/bin/zsh"));
            s.exec(process(500, 1, 100, "/bin/zsh"), process(500, 2, 100, "/bin/ls"));
        },
        "/sbin/launchd [1.-1] not observed\n"
        "  /bin/zsh [100.7] already running\n"
        "    /bin/zsh [500.1] fork\n"
        "      /bin/zsh [600.1] fork\n"
        "      /bin/ls [500.2] exec\n"},
    {"ExecOfAnObservedProcessIsItsChild",
        [](Script& s) { s.exec(kShell, process(100, 8, 1, "/usr/bin/login")); },
        "/sbin/launchd [1.-1] not observed\n"
        "  /bin/zsh [100.7] already running\n"
        "    /usr/bin/login [100.8] exec\n"},
    {"PlaceholdersAreSharedPerPid",
        [](Script& s) {
            s.add("open", process(200, 1, 1, "/usr/sbin/a"));
            s.add("open", process(201, 1, 1, "/usr/sbin/b"));
            s.add("open", process(300, 1, 77, "/usr/sbin/c"));
            s.add("open", process(301, 1, 77, "/usr/sbin/d"));
        },
        "/sbin/launchd [1.-1] not observed\n"
        "  /usr/sbin/a [200.1] already running\n"
        "  /usr/sbin/b [201.1] already running\n"
        "pid 77 (not observed) [77.-1] not observed\n"
        "  /usr/sbin/c [300.1] already running\n"
        "  /usr/sbin/d [301.1] already running\n"},
    {"StatedParentTokenWinsOverPpid",
        [](Script& s) {
            s.add("open", process(40, 3, 1, "/usr/libexec/a"));
            s.add("open", process(40, 4, 1, "/usr/libexec/b"));
            s.add("open", withParent(process(300, 1, 40, "/bin/c"), 40, 3));
            s.add("open", process(301, 1, 40, "/bin/d")); // ppid only: the latest image of pid 40
            // An unseen token falls back to the ppid; with neither known, the
            // placeholder is for the token's pid.
            s.add("open", withParent(process(302, 1, 40, "/bin/e"), 88, 9));
            s.add("open", withParent(process(303, 1, 41, "/bin/f"), 88, 9));
        },
        "/sbin/launchd [1.-1] not observed\n"
        "  /usr/libexec/a [40.3] already running\n"
        "    /bin/c [300.1] already running\n"
        "  /usr/libexec/b [40.4] already running\n"
        "    /bin/d [301.1] already running\n"
        "    /bin/e [302.1] already running\n"
        "pid 88 (not observed) [88.-1] not observed\n"
        "  /bin/f [303.1] already running\n"},
    {"SelfParentsAreRoots",
        [](Script& s) {
            s.add("open", process(300, 1, 300, "/bin/own-ppid"));
            s.add("open", withParent(process(301, 1, 0, "/bin/own-token"), 301, 1));
            s.add("open", process(302, 1, 0, "/bin/no-parent"));
        },
        "/bin/own-ppid [300.1] already running\n"
        "/bin/own-token [301.1] already running\n"
        "/bin/no-parent [302.1] already running\n"},
    {"PidReuseNeverParentsToALaterImage",
        [](Script& s) {
            s.add("open", process(300, 1, 300, "/bin/old"));
            s.add("open", process(300, 2, 300, "/bin/new"));
            s.add("open", process(400, 1, 300, "/bin/child"));
        },
        "/bin/old [300.1] already running\n"
        "/bin/new [300.2] already running\n"
        "  /bin/child [400.1] already running\n"},
    // With pid reuse a child goes under the image of its parent pid that was
    // alive when the child was first seen, not a later one.
    {"PidReuseParentsToTheImageAliveThen",
        [](Script& s) {
            s.add("open", process(40, 3, 1, "/usr/libexec/a"));
            s.add("open", process(300, 1, 40, "/bin/c"));
            s.add("open", process(40, 4, 1, "/usr/libexec/b"));
            s.add("open", process(301, 1, 40, "/bin/d"));
            s.add("open", process(300, 1, 40, "/bin/c")); // seen again later: still under a
        },
        "/sbin/launchd [1.-1] not observed\n"
        "  /usr/libexec/a [40.3] already running\n"
        "    /bin/c [300.1] already running\n"
        "  /usr/libexec/b [40.4] already running\n"
        "    /bin/d [301.1] already running\n"},
    {"PidReuseWithNoImageAliveYetTakesTheLatest",
        [](Script& s) {
            s.add("open", process(300, 1, 40, "/bin/c"));
            s.add("open", process(40, 3, 1, "/usr/libexec/a"));
            s.add("open", process(40, 4, 1, "/usr/libexec/b"));
        },
        "/sbin/launchd [1.-1] not observed\n"
        "  /usr/libexec/a [40.3] already running\n"
        "  /usr/libexec/b [40.4] already running\n"
        "    /bin/c [300.1] already running\n"},
    {"PidReuseForkedChildrenFollowTheirForker",
        [](Script& s) {
            s.fork(process(40, 3, 1, "/usr/libexec/a"), process(300, 1, 40, "/bin/a-child"));
            s.add("exit", process(40, 3, 1, "/usr/libexec/a"));
            s.add("open", process(40, 4, 1, "/usr/libexec/b"));
            s.add("open", process(301, 1, 40, "/bin/b-child"));
            s.add("open", process(300, 1, 40, "/bin/a-child"));
        },
        "/sbin/launchd [1.-1] not observed\n"
        "  /usr/libexec/a [40.3] already running\n"
        "    /bin/a-child [300.1] fork\n"
        "  /usr/libexec/b [40.4] already running\n"
        "    /bin/b-child [301.1] already running\n"},
    {"TwoNodeLoopGivesTwoRoots",
        [](Script& s) {
            s.add("open", withParent(process(10, 1, 11, "/bin/a"), 11, 1));
            s.add("open", withParent(process(11, 1, 10, "/bin/b"), 10, 1));
            s.add("open", withParent(process(12, 1, 10, "/bin/c"), 10, 1));
        },
        "/bin/a [10.1] already running\n"
        "  /bin/c [12.1] already running\n"
        "/bin/b [11.1] already running\n"},
    {"ForkOfItselfIsARoot",
        [](Script& s) { s.fork(process(50, 1, 50, "/bin/x"), process(50, 1, 50, "/bin/x")); },
        "/bin/x [50.1] fork\n"},
};

class Trees : public ::testing::TestWithParam<TreeCase> { };

TEST_P(Trees, BuildsTheExpectedShape)
{
    const TreeCase& c = GetParam();
    Script script;
    c.events(script);
    const auto result = buildOf(script);
    EXPECT_EQ(printTree(result), c.want);
    expectWholeTree(result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Trees, ::testing::ValuesIn(kTrees), [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessGraph, EmptyListGivesAnEmptyResult)
{
    const auto result = ProcessGraph::build({});
    EXPECT_TRUE(result.processes.empty());
    EXPECT_TRUE(result.tree.roots.empty());
    EXPECT_TRUE(result.idByKey.empty());
}

TEST(ProcessGraph, MergedForkChildLeadsToItsImage)
{
    Script script;
    script.fork(kShell, process(500, 1, 100, "/bin/zsh"));
    const ESProcessInfo child = process(500, 1, 100, "/bin/zsh");
    ESEvent& exec = script.exec(child, process(500, 2, 100, "/bin/ls"), {"ls", "-l"});
    exec.cwd = "/tmp";
    const auto result = buildOf(script);

    const ProcessNode& ls = nodeOf(result, {500, 2});
    EXPECT_EQ(ls.origin, Origin::exec);
    EXPECT_EQ(ls.start, exec.time);
    EXPECT_EQ(ls.execEventID, exec.id);
    EXPECT_EQ(ls.commandLine(), "ls -l");
    EXPECT_EQ(ls.cwd, "/tmp");
    EXPECT_EQ(ls.parentKey, (ProcessKey{100, 7}));
    EXPECT_EQ(findProcess(result, {500, 1}), nullptr);
    EXPECT_EQ(result.idByKey.at({500, 1}), ls.id);
    EXPECT_EQ(result.idByKey.at({500, 2}), ls.id);
    EXPECT_EQ(nodeOf(result, {100, 7}).childCount, 1);
    // Node ids are positions in the working list: the merged node leaves a gap.
    EXPECT_EQ(raw(ls.id), 2);
    EXPECT_EQ(result.processes.size(), 3u);
    EXPECT_EQ(result.find(ls.id), &ls);
    EXPECT_EQ(result.find(ProcessKey{500, 1}), &ls);
    EXPECT_EQ(result.find(ProcessNodeID{1}), nullptr); // the merged fork child
    EXPECT_EQ(result.find(ProcessNodeID{99}), nullptr);
    EXPECT_EQ(result.find(ProcessKey{1, -1}), nullptr); // placeholders have no event key
}

TEST(ProcessGraph, ExecReplacingAnImageEndsIt)
{
    Script script;
    script.fork(kShell, process(500, 1, 100, "/bin/zsh"));
    script.fork(process(500, 1, 100, "/bin/zsh"), process(600, 1, 500, "/bin/zsh"));
    const ESEvent& exec = script.exec(process(500, 1, 100, "/bin/zsh"), process(500, 2, 100, "/bin/ls"));
    const auto result = buildOf(script);

    const ProcessNode& before = nodeOf(result, {500, 1});
    EXPECT_EQ(before.end, exec.time);
    EXPECT_EQ(before.exitStatus, "exec'd ls");
    EXPECT_EQ(nodeOf(result, {500, 2}).parentKey, (ProcessKey{500, 1}));
    EXPECT_NE(result.idByKey.at({500, 1}), result.idByKey.at({500, 2}));
}

TEST(ProcessGraph, PlaceholderRecords)
{
    Script script;
    script.add("open", process(200, 1, 1, "/usr/sbin/a"));
    script.add("open", process(300, 1, 77, "/usr/sbin/c"));
    const auto result = buildOf(script);

    const ProcessNode& launchd = nodeOf(result, {1, -1});
    EXPECT_TRUE(launchd.isPlaceholder);
    EXPECT_TRUE(launchd.isPlatform);
    EXPECT_EQ(launchd.origin, Origin::placeholder);
    EXPECT_EQ(launchd.signer(), SignerKind::platform);
    EXPECT_EQ(launchd.auid, kUnsetID);
    EXPECT_EQ(launchd.firstSeen, nodeOf(result, {200, 1}).firstSeen);
    const ProcessNode& other = nodeOf(result, {77, -1});
    EXPECT_EQ(other.image, "pid 77 (not observed)");
    EXPECT_FALSE(other.isPlatform);
    EXPECT_EQ(other.signer(), SignerKind::platform);
    EXPECT_EQ(other.commandLine(), "pid 77 (not observed)");
    // Placeholders are not keys of any event.
    EXPECT_FALSE(result.idByKey.contains({1, -1}));
    EXPECT_EQ(result.idByKey.size(), 2u);
}

TEST(ProcessGraph, CountsEventsAndFileWrites)
{
    Script script;
    auto withModified = [&](std::string value) {
        script.add("close", kShell).fields.push_back(KV{"Modified", std::move(value)});
    };
    withModified("yes");
    withModified("no");
    script.add("close", kShell);
    script.add("open", kShell);
    script.add("setextattr", kShell);
    script.add("write", kShell);
    script.add("unlink", kShell);
    script.add("mmap", kShell);
    const auto result = buildOf(script);

    const ProcessNode& shell = nodeOf(result, {100, 7});
    EXPECT_EQ(shell.eventCount, 8);
    EXPECT_EQ(shell.fileWrites, 4);
}

// A process's counts are what its events list shows: the events of a fork
// child merged into the image it exec'd are that image's, file writes too,
// and an exec counts for the image it started as well as for its caller.
TEST(ProcessGraph, MergedImagesAddTheirCountsToTheImageThatAbsorbsThem)
{
    Script script;
    const ESProcessInfo child = process(500, 1, 100, "/bin/zsh");
    const ESProcessInfo ls = process(500, 2, 100, "/bin/ls");
    const ESProcessInfo cat = process(500, 3, 100, "/bin/cat");
    script.fork(kShell, child);
    script.add("write", child);
    script.add("open", child);
    script.exec(child, ls);
    script.add("open", ls);
    script.fork(process(600, 1, 500, "/bin/sh"), process(601, 1, 600, "/bin/sh"));
    script.add("create", process(601, 1, 600, "/bin/sh"));
    script.exec(process(601, 1, 600, "/bin/sh"), cat);
    const auto result = buildOf(script);

    const ProcessNode& image = nodeOf(result, {500, 2});
    EXPECT_EQ(image.eventCount, 4); // write, open and exec by the child, open by ls
    EXPECT_EQ(image.fileWrites, 1);
    const ProcessNode& second = nodeOf(result, {500, 3});
    EXPECT_EQ(second.eventCount, 2); // create and exec by the merged child
    EXPECT_EQ(second.fileWrites, 1);
    EXPECT_EQ(nodeOf(result, {100, 7}).eventCount, 1); // the fork

    Script observed;
    observed.add("open", kShell);
    observed.exec(kShell, process(100, 8, 1, "/usr/bin/login"));
    const auto replaced = buildOf(observed);
    EXPECT_EQ(nodeOf(replaced, {100, 7}).eventCount, 2);
    EXPECT_EQ(nodeOf(replaced, {100, 8}).eventCount, 1);
}

TEST(ProcessGraph, ExitSetsEndAndStatus)
{
    Script script;
    const ESProcessInfo a = process(200, 1, 1, "/bin/a");
    const ESProcessInfo b = process(201, 1, 1, "/bin/b");
    script.exit(a, std::string("exited with status 0"));
    script.exec(b, process(201, 2, 1, "/bin/c"));
    const ESEvent& exitB = script.exit(b, std::nullopt); // after the exec: replaces its end
    const auto result = buildOf(script);

    EXPECT_EQ(nodeOf(result, {200, 1}).exitStatus, "exited with status 0");
    EXPECT_EQ(nodeOf(result, {201, 1}).end, exitB.time);
    EXPECT_EQ(nodeOf(result, {201, 1}).exitStatus, std::nullopt);
}

TEST(ProcessGraph, FirstSuppliedImageAndSigningIDAreKept)
{
    Script script;
    script.add("open", process(300, 1, 1, ""));
    ESProcessInfo named = process(300, 1, 1, "/bin/first");
    named.signingID = "com.example.first";
    named.teamID = "LATETEAM";
    script.add("open", named);
    ESProcessInfo renamed = process(300, 1, 1, "/bin/second");
    renamed.signingID = "com.example.second";
    script.add("open", renamed);
    const auto result = buildOf(script);

    const ProcessNode& node = nodeOf(result, {300, 1});
    EXPECT_EQ(node.image, "/bin/first");
    EXPECT_EQ(node.signingID, "com.example.first");
    EXPECT_EQ(node.teamID, std::nullopt); // only image and signing id are filled in later
    EXPECT_EQ(node.commandLine(), "/bin/first");
}

TEST(ProcessGraph, AStartTimeOnTheRecordIsUsed)
{
    Script script;
    ESProcessInfo early = process(300, 1, 1, "/bin/early");
    early.startTime = seconds(5);
    script.add("open", early);
    script.add("open", process(301, 1, 1, "/bin/late"));
    const auto result = buildOf(script);
    EXPECT_EQ(nodeOf(result, {300, 1}).start, seconds(5));
    EXPECT_EQ(nodeOf(result, {301, 1}).start, nodeOf(result, {301, 1}).firstSeen);
}

TEST(ProcessGraph, RootsWithEqualStartsKeepIdOrder)
{
    Script script;
    for (int pid : {30, 10, 20})
        script.at(seconds(100), "open", process(pid, 1, 0, "/bin/p" + std::to_string(pid)));
    ESProcessInfo earlier = process(40, 1, 0, "/bin/p40");
    earlier.startTime = seconds(50);
    script.at(seconds(100), "open", earlier);
    const auto result = buildOf(script);
    EXPECT_EQ(printTree(result),
        "/bin/p40 [40.1] already running\n"
        "/bin/p30 [30.1] already running\n"
        "/bin/p10 [10.1] already running\n"
        "/bin/p20 [20.1] already running\n");
}

// A chain of `length` processes, each forked by the previous one.
Script forkChain(int length)
{
    Script script;
    ESProcessInfo parent = process(1000, 1, 0, "/bin/p0");
    script.add("open", parent);
    for (int i = 1; i < length; ++i) {
        ESProcessInfo child = process(1000 + i, 1, 1000 + i - 1, "/bin/p" + std::to_string(i));
        script.fork(parent, child);
        parent = child;
    }
    return script;
}

TEST(ProcessGraph, DeepChainsStopAtTheDisplayDepth)
{
    for (int length : {97, 100, 20000}) {
        const auto result = buildOf(forkChain(length));
        ASSERT_EQ(result.processes.size(), static_cast<std::size_t>(length));
        ASSERT_EQ(result.tree.roots.size(), 1u);
        std::uint32_t position = result.tree.roots.front();
        int depth = 0;
        while (result.tree.hasChildren(position)) {
            ASSERT_EQ(result.tree.children(position).size(), 1u);
            position = result.tree.children(position).front();
            ++depth;
        }
        const ProcessNode& node = result.processes.at(position);
        EXPECT_EQ(depth, ProcessGraph::kDisplayDepth) << length;
        EXPECT_EQ(node.image, "/bin/p96");
        // Beyond 97 it has a child that is not shown, and the tree does not reach it.
        EXPECT_EQ(node.childCount, length > 97 ? 1 : 0) << length;
        if (length > 97) {
            const ProcessNode& below = nodeOf(result, {1000 + 97, 1});
            EXPECT_EQ(result.tree.parents.at(static_cast<std::size_t>(&below - result.processes.data())),
                ProcessTree::kUnreached);
        }
    }
}

// A tree large enough to be copied on the worker pool: many roots, a wide
// level under each, grandchildren under some and a fork-then-exec merge
// under others. The copy must be the one node-by-node walk gives.
TEST(ProcessGraph, LargeWideTreesMatchTheWholeWalk)
{
    constexpr int kRoots = 3;
    constexpr int kWidth = 7000;
    Script script;
    std::string want;
    for (int r = 0; r < kRoots; ++r) {
        const ESProcessInfo root = process(10 + r, 1, 0, "/bin/root" + std::to_string(r));
        script.add("open", root);
        want += root.path + " [" + std::to_string(10 + r) + ".1] already running\n";
        for (int i = 0; i < kWidth; ++i) {
            const int pid = 1000 + r * kWidth + i;
            const ESProcessInfo child = process(pid, 1, 10 + r, "/bin/c" + std::to_string(i));
            script.fork(root, child);
            if (i % 3 == 1) {
                script.exec(child, process(pid, 2, 10 + r, "/bin/x" + std::to_string(i)));
                want += "  /bin/x" + std::to_string(i) + " [" + std::to_string(pid) + ".2] exec\n";
                continue;
            }
            want += "  " + child.path + " [" + std::to_string(pid) + ".1] fork\n";
            if (i % 3 == 2) {
                const int grandchild = 100000 + pid;
                script.fork(child, process(grandchild, 1, pid, "/bin/g"));
                want += "    /bin/g [" + std::to_string(grandchild) + ".1] fork\n";
            }
        }
    }
    const auto result = buildOf(script);
    ASSERT_GE(result.processes.size(), 16384u);
    EXPECT_EQ(printTree(result), want);
    expectWholeTree(result);
    for (const ProcessNode& node : result.processes)
        EXPECT_EQ(result.find(node.key), &node) << node.key.text();
}

// Every field but the id and the children, as text, so that a mismatch
// prints which field differs.
std::string describe(const ProcessNode& node, bool withExecEvent)
{
    const auto text
        = [](const auto& value) { return value ? "'" + std::string(*value) + "'" : std::string("-"); };
    const auto time = [](TimePoint t) { return std::to_string(t.time_since_epoch().count()); };
    return fmt::format(
        "key={} parent={} ppid={} responsible={} image='{}' args=[{}] cwd={} uids={}/{}/{} start={} "
        "firstSeen={} "
        "signing={} team={} cdhash={} csFlags={} platform={} esClient={} tty={} origin={} exec={} end={} "
        "status={} events={} writes={} children={} placeholder={} collapsed={}",
        node.key.text(), node.parentKey ? node.parentKey->text() : "-", node.ppid,
        node.responsiblePID ? std::to_string(*node.responsiblePID) : "-", node.image,
        fmt::join(node.args, "|"), text(node.cwd), node.euid, node.ruid, node.auid, time(node.start),
        time(node.firstSeen), text(node.signingID), text(node.teamID), text(node.cdhash), node.csFlags,
        node.isPlatform, node.isESClient, text(node.tty), rawValue(node.origin),
        withExecEvent && node.execEventID ? std::to_string(raw(*node.execEventID))
                                          : (node.execEventID ? "+" : "-"),
        node.end ? time(*node.end) : "-", text(node.exitStatus), node.eventCount, node.fileWrites,
        node.childCount, node.isPlaceholder, node.collapsed);
}

// One family of a generated capture, on pids of its own and at times of its
// own: a fork child of the shell execs (merged into its image unless it forked
// first), the image writes and is named again by later records, and exits.
// Which fields are set varies with the family number.
void addFamily(Script& script, int family)
{
    const TimePoint base = seconds(1'700'000'000 + family * 20);
    int tick = 0;
    const auto at = [&](std::string type, const ESProcessInfo& actor) -> ESEvent& {
        return script.at(base + std::chrono::seconds(tick++), std::move(type), actor);
    };
    const int pid = 10000 + 2 * family;
    ESProcessInfo child = process(pid, 1, 100, "/bin/zsh");
    if (family % 4 == 1)
        child.tty = "/dev/ttys00" + std::to_string(family % 10);
    at("fork", kShell).target = child;
    if (family % 3 == 0)
        at("fork", child).target = process(pid + 1, 1, pid, "/bin/sleep");

    ESProcessInfo image
        = process(pid, 2, 100, family % 7 == 2 ? "" : "/usr/local/bin/tool-" + std::to_string(family));
    image.responsiblePID = family % 2 == 0 ? std::optional<std::int32_t>(100) : std::nullopt;
    image.euid = static_cast<std::uint32_t>(family % 3);
    image.auid = family % 5 == 0 ? kUnsetID : 501;
    image.csFlags = static_cast<std::uint32_t>(family % 4);
    image.isPlatform = family % 6 == 0;
    if (family % 5 != 1)
        image.signingID = "com.example.tool-" + std::to_string(family);
    if (family % 3 == 1)
        image.teamID = "TEAM" + std::to_string(family % 100);
    if (family % 2 == 1)
        image.cdhash = std::string(40, static_cast<char>('a' + family % 6));
    if (family % 8 == 3)
        image.startTime = base - std::chrono::seconds(5);
    ESEvent& exec = at("exec", child);
    exec.target = image;
    if (family % 4 != 0)
        exec.args = {"tool-" + std::to_string(family), "--a-rather-long-option=" + std::to_string(family)};
    if (family % 3 != 2)
        exec.cwd = "/Users/someone/project-" + std::to_string(family);

    // Later records fill in a path and a signing id the first one lacked.
    ESProcessInfo later = image;
    later.path = "/usr/local/bin/late-" + std::to_string(family);
    later.signingID = "com.example.late-" + std::to_string(family);
    for (int k = 0; k < family % 4; ++k)
        at(k % 2 == 0 ? "write" : "open", later);
    at("close", later).fields.push_back(KV{"Modified", family % 2 == 0 ? "yes" : "no"});
    if (family % 4 != 2) {
        ESEvent& exit = at("exit", later);
        if (family % 4 != 3)
            exit.fields.push_back(KV{"Status", "exited with status " + std::to_string(family % 3)});
    }
}

// A capture large enough to be copied out on the worker pool: every node of
// the tree carries the same fields as its entry in the flat list, and a
// family's nodes are the ones it gives when built alone (small enough to be
// copied on one thread), ids and event ids aside.
TEST(ProcessGraph, LargeCapturesGiveTheFieldsOfSmallOnes)
{
    constexpr int kFamilies = 11000;
    Script script;
    script.add("open", kShell);
    for (int family = 0; family < kFamilies; ++family)
        addFamily(script, family);
    const auto result = buildOf(script);
    ASSERT_GE(result.processes.size(), 16384u);
    expectWholeTree(result);

    for (int family = 0; family < kFamilies; family += 97) {
        Script alone;
        alone.add("open", kShell);
        addFamily(alone, family);
        const auto small = buildOf(alone);
        ASSERT_LT(small.processes.size(), 16384u);
        for (const ProcessNode& node : small.processes) {
            if (node.key == ProcessKey{kShell.pid, kShell.pidversion} || node.isPlaceholder)
                continue;
            const ProcessNode* inLarge = result.find(node.key);
            ASSERT_NE(inLarge, nullptr) << node.key.text();
            EXPECT_EQ(describe(*inLarge, false), describe(node, false)) << family;
        }
    }
}

// The copy out on the pool gives what one thread gives: the same nodes with
// the same fields, the same tree, the same key map.
TEST(ProcessGraph, LargeCapturesDoNotDependOnTheWorkerCount)
{
    Script script;
    script.add("open", kShell);
    for (int family = 0; family < 11000; ++family)
        addFamily(script, family);
    const auto list = script.list();
    const auto alone = ProcessGraph::build(list, 1);
    ASSERT_GE(alone.processes.size(), 16384u);
    for (unsigned workers : {2u, 8u}) {
        const auto shared = ProcessGraph::build(list, workers);
        ASSERT_EQ(shared.processes.size(), alone.processes.size()) << workers;
        for (std::size_t k = 0; k < alone.processes.size(); ++k) {
            ASSERT_EQ(shared.processes[k].id, alone.processes[k].id) << workers;
            EXPECT_EQ(describe(shared.processes[k], true), describe(alone.processes[k], true)) << workers;
        }
        EXPECT_EQ(printTree(shared), printTree(alone)) << workers;
        EXPECT_EQ(shared.tree.parents, alone.tree.parents) << workers;
        EXPECT_EQ(shared.idByKey, alone.idByKey) << workers;
    }
}

// Parent loops longer than the loop guard: every node of the loop becomes a
// root, as in a short loop, instead of the loop dropping out of the tree.
TEST(ProcessGraph, LongParentLoopsBecomeRoots)
{
    for (int length : {3, ProcessGraph::kLoopGuard - 1, ProcessGraph::kLoopGuard + 44}) {
        Script script;
        for (int i = 0; i < length; ++i) {
            const int parent = (i + 1) % length;
            script.add("open", withParent(process(10 + i, 1, 10 + parent, "/bin/l"), 10 + parent, 1));
        }
        const auto result = buildOf(script);
        EXPECT_EQ(result.tree.roots.size(), static_cast<std::size_t>(length)) << length;
        expectWholeTree(result);
    }
}

// `count` fork-then-exec merges in a row on pid 500: each merged image forks
// the next fork child (hostile: a merged image acting after its exec), so
// every image's stated parent is a merged one. A last fork child never execs.
Script mergeChain(int count)
{
    Script script;
    ESProcessInfo forker = kShell;
    for (int v = 1; v <= count; ++v) {
        const ESProcessInfo child = process(500, 2 * v - 1, 100, "/bin/sh");
        script.fork(forker, child);
        script.exec(child, process(500, 2 * v, 100, "/bin/image" + std::to_string(v)));
        forker = child;
    }
    script.fork(forker, process(900, 1, 500, "/bin/leaf"));
    return script;
}

TEST(ProcessGraph, MergeChainsWithinTheLimitSkipToTheNearestSurvivor)
{
    const auto result = buildOf(mergeChain(10));
    expectWholeTree(result);
    const ProcessNode& shell = nodeOf(result, {100, 7});
    EXPECT_EQ(shell.childCount, 11); // ten images and the leaf
    EXPECT_EQ(nodeOf(result, {900, 1}).parentKey, (ProcessKey{500, 19}));
    for (int v = 1; v <= 10; ++v)
        EXPECT_EQ(result.idByKey.at({500, 2 * v - 1}), nodeOf(result, {500, 2 * v}).id);
}

TEST(ProcessGraph, MergeChainsBeyondTheLimitMakeRootsNotLostNodes)
{
    const int count = ProcessGraph::kMaxMergeChain + 6;
    const auto result = buildOf(mergeChain(count));
    expectWholeTree(result);
    // The leaf's merged ancestors run past the limit: it is a root.
    bool leafIsRoot = false;
    for (const std::uint32_t root : result.tree.roots)
        leafIsRoot = leafIsRoot || result.processes.at(root).key == ProcessKey{900, 1};
    EXPECT_TRUE(leafIsRoot);
}

// Merges of merges: each exec image is forked again (becoming a fork child)
// and execs once more, so (500, 1) is merged into (500, 2), that into (500, 3)
// and so on. Keys resolve through at most kMaxLookupMerges merges.
TEST(ProcessGraph, KeyLookupFollowsAtMostSixteenMerges)
{
    const int images = 30;
    Script script;
    for (int v = 1; v < images; ++v) {
        script.fork(kShell, process(500, v, 100, "/bin/sh"));
        script.exec(process(500, v, 100, "/bin/sh"), process(500, v + 1, 100, "/bin/sh"));
    }
    const auto result = buildOf(script);
    expectWholeTree(result);
    const ProcessNodeID last = nodeOf(result, {500, images}).id;
    for (int v = 1; v <= images; ++v) {
        const bool reachable = images - v <= ProcessGraph::kMaxLookupMerges;
        EXPECT_EQ(result.idByKey.contains({500, v}), reachable) << v;
        if (reachable) {
            EXPECT_EQ(result.idByKey.at({500, v}), last) << v;
        }
    }
}

// An exec into an image that is itself merged would close a ring of merges
// in which both images leave the result; it is not merged.
TEST(ProcessGraph, MergesNeverFormARing)
{
    Script script;
    const ESProcessInfo a = process(500, 1, 100, "/bin/a");
    const ESProcessInfo b = process(500, 2, 100, "/bin/b");
    script.fork(kShell, a);
    script.exec(a, b); // a merged into b
    script.fork(kShell, b);
    script.exec(b, a); // b would merge into a, which is merged into b
    const auto result = buildOf(script);

    expectWholeTree(result);
    const ProcessNode& survivor = nodeOf(result, {500, 2});
    EXPECT_EQ(result.idByKey.at({500, 1}), survivor.id);
    EXPECT_EQ(result.idByKey.at({500, 2}), survivor.id);
}

// Hostile event lists from a fixed seed: few pids and versions, so that
// merges, pid reuse, stated parents that contradict each other, self-forks
// and loops all occur, in any time order. Whatever they say, every surviving
// node is in the tree once and every key of the events leads to a surviving
// node (with 15 keys, no merge chain can reach the lookup limit).
TEST(ProcessGraph, NoProcessVanishesOnHostileInput)
{
    std::mt19937_64 random(4242);
    auto pick
        = [&](int bound) { return static_cast<std::int32_t>(random() % static_cast<std::uint64_t>(bound)); };
    auto anyProcess = [&] {
        ESProcessInfo p = process(1 + pick(5), pick(3), pick(7), "/bin/p");
        if (pick(2) == 0)
            p = withParent(p, pick(7), pick(3));
        return p;
    };
    const std::string_view types[] = {"fork", "exec", "exit", "open", "close"};
    for (int round = 0; round < 1000; ++round) {
        Script script;
        const int count = 1 + pick(80);
        for (int i = 0; i < count; ++i) {
            ESEvent& e = script.at(seconds(pick(50)), std::string(types[pick(5)]), anyProcess());
            if (e.type == "fork" || e.type == "exec")
                e.target = anyProcess();
        }
        SCOPED_TRACE(round);
        const auto result = buildOf(script);
        expectWholeTree(result);
        for (const ESEvent* e : script.list()) {
            EXPECT_TRUE(result.idByKey.contains({e->process->pid, e->process->pidversion}));
            if (e->target) {
                EXPECT_TRUE(result.idByKey.contains({e->target->pid, e->target->pidversion}));
            }
        }
    }
}

TEST(ProcessGraph, OriginRawValues)
{
    const std::pair<Origin, std::string_view> values[] = {
        {Origin::exec, "exec"},
        {Origin::fork, "fork"},
        {Origin::observed, "already running"},
        {Origin::placeholder, "not observed"},
    };
    for (auto [origin, text] : values) {
        EXPECT_EQ(rawValue(origin), text);
        EXPECT_EQ(originFromRaw(text), origin);
    }
    EXPECT_EQ(originFromRaw("observed"), std::nullopt);
}

TEST(ProcessGraph, NodeSignerFollowsTheRecordRules)
{
    ProcessNode node;
    node.csFlags = 0x1;
    node.signingID = "com.example.tool";
    node.teamID = "TEAM";
    EXPECT_EQ(node.signer(), SignerKind::developer);
    node.csFlags = 0x20001;
    EXPECT_EQ(node.signer(), SignerKind::adhoc);
    node.isPlatform = true;
    EXPECT_EQ(node.signer(), SignerKind::platform);
}

} // namespace
