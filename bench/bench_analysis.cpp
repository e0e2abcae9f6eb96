/*
 * Times the capture statistics and the process tree over one generated capture of a million
 * events. The generator keeps a table of live processes: a random one acts in each event, forks
 * add to the table, exits remove from it, and a forked child execs in the event right after its
 * fork. All choices come from one fixed seed, so runs measure the same input. The capture is built
 * on first use and shared by both benchmarks, which fetch it before their timed loops.
 */
#include "Analysis/CaptureStats.h"
#include "Analysis/ProcessGraph.h"
#include "ES/UserResolver.h"
#include "Model/ESEvent.h"

#include "Support/SplitMix64.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Deterministic source of every random choice of the generated capture.
struct Random : SplitMix64 {
    explicit Random(std::uint64_t seed)
        : SplitMix64{seed}
    { }
    // The top 53 bits, as many as a double holds exactly, scaled by 2^-53 give a value from 0 up
    // to but not including 1. So a `p` of 0 never succeeds and a `p` of 1 always does.
    bool chance(double p) { return static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
};

// A null signing or team ID leaves that field of the process unset.
struct Program {
    const char* path;
    const char* signingID;
    const char* teamID;
    std::uint32_t csFlags;
    bool platform;
};

const std::array<Program, 10> kPrograms = {{
    {"/bin/zsh", "com.apple.zsh", nullptr, 0x1, true},
    {"/usr/bin/ssh", "com.apple.openssh", nullptr, 0x1, true},
    {"/usr/bin/curl", "com.apple.curl", nullptr, 0x1, true},
    {"/usr/libexec/xpcproxy", "com.apple.xpc.proxy", nullptr, 0x1, true},
    {"/System/Library/CoreServices/Finder.app/Contents/MacOS/Finder", "com.apple.finder", nullptr, 0x1,
        false},
    {"/Applications/Slack.app/Contents/MacOS/Slack", "com.tinyspeck.slackmacgap", "BQR82RBBHL", 0x1, false},
    {"/Applications/Google Chrome.app/Contents/MacOS/Google Chrome", "com.google.Chrome", "EQHXZ8M8AV", 0x1,
        false},
    {"/usr/local/bin/node", "node", nullptr, 0x20003, false},
    {"/Users/alice/Downloads/helper", nullptr, nullptr, 0x0, false},
    {"/opt/homebrew/bin/python3.12", "python3.12", nullptr, 0x20003, false},
}};

constexpr std::array<std::uint32_t, 5> kUsers = {501, 502, 0, 503, kUnsetID};

const std::array<const char*, 8> kDirectories = {
    "/Users/alice/Library/Caches/com.example.app",
    "/Users/alice/Documents/Projects/report",
    "/private/var/folders/xy/abcdefgh/T",
    "/Users/bob/Library/Application Support/Slack/Cache",
    "/private/tmp",
    "/Library/Logs/DiagnosticReports",
    "/Users/alice/Library/Preferences",
    "/usr/local/var/log",
};

// Draws twice, first the program and then the user. One more draw, or another order, would change
// every later choice of the capture.
ESProcessInfo makeProcess(Random& random, std::int32_t pid, std::int32_t version, std::int32_t ppid)
{
    const Program& program = kPrograms[random.below(kPrograms.size())];
    ESProcessInfo p;
    p.pid = pid;
    p.pidversion = version;
    p.ppid = ppid;
    p.originalPPID = ppid;
    p.path = program.path;
    if (program.signingID)
        p.signingID = program.signingID;
    if (program.teamID)
        p.teamID = program.teamID;
    p.cdhash = "8d3d1ab3c4f2e9e0b5a4d3c2b1a09f8e7d6c5b4a";
    p.csFlags = program.csFlags;
    p.isPlatform = program.platform;
    const std::uint32_t user = kUsers[random.below(kUsers.size())];
    p.auid = user;
    // A process without an audit user keeps kUnsetID as its auid but runs as root; user 501 gets
    // 501 in all three fields.
    p.euid = user == kUnsetID ? 0 : user;
    p.ruid = p.euid;
    return p;
}

// About 6,000 process images (forks with their execs, exits) and a million
// events among them over six hours: file activity, authentication, a few
// logins from remote addresses, persistence and privacy changes.
std::vector<ESEvent> makeCapture(std::size_t count)
{
    Random random(20261212);
    TextInterner texts; // the events share their texts, as the reader's do
    const TextInterner::Scope interning(texts);
    std::vector<ESEvent> events;
    events.reserve(count);
    std::vector<ESProcessInfo> live;
    // Holds indices into `live`, since growth of that vector would invalidate pointers. An index
    // is used up in the iteration after its fork, before an exit can move entries, so at most one
    // is waiting.
    std::vector<std::size_t> pendingExec; // fork children that exec next
    std::int32_t nextPid = 200;
    // The starting processes have pids 200 to 259 and parent 1. They fill slots 0 to 59, which the
    // exit branch never removes, so there is always an actor to pick.
    for (int i = 0; i < 60; ++i)
        live.push_back(makeProcess(random, nextPid++, 1, 1));

    auto time = std::chrono::time_point_cast<std::chrono::nanoseconds>(
        TimePoint(std::chrono::seconds(1'765'000'000)));
    const auto captureLength = std::chrono::nanoseconds(std::chrono::hours(6));
    // For a million events this is 21.6 ms. `count` must not be zero, as it is the divisor.
    const auto step = captureLength / static_cast<std::int64_t>(count);

    while (events.size() < count) {
        ESEvent& e = events.emplace_back();
        // The size already includes the new event, so IDs start at 1.
        e.id = EventID{static_cast<std::int64_t>(events.size())};
        e.time = time;
        time += step;

        if (!pendingExec.empty()) {
            ESProcessInfo& child = live[pendingExec.back()];
            pendingExec.pop_back();
            // An exec keeps the pid and raises the version: a child forked as pid 260, version 1,
            // becomes 260, version 2, with a newly drawn program and user.
            ESProcessInfo image = makeProcess(random, child.pid, child.pidversion + 1, child.ppid);
            e.type = "exec";
            // The event's actor is the image before the exec and its target the one after, so this
            // must come before `child` is overwritten.
            e.process = child;
            e.args = {image.path, "--flag", "value"};
            e.cwd = "/Users/alice";
            e.target = image;
            child = image;
            continue;
        }

        const std::size_t actor = random.below(live.size());
        e.process = live[actor];
        // One draw in [0, 1) picks the event type through rising limits; the width of a band is
        // its share, so 0.35 to 0.65 makes 30% closes. A fork or exit whose extra condition fails
        // falls through: with 3000 live processes a roll of 0.002 becomes an exit if the actor may
        // leave, else an open.
        const double roll = static_cast<double>(random.next() >> 11) * 0x1.0p-53;
        const std::string directory = kDirectories[random.below(kDirectories.size())];
        if (roll < 0.003 && live.size() < 3000) {
            // The child starts as a copy of its parent, program and user included, until its exec
            // replaces the image.
            ESProcessInfo child = e.process;
            child.pid = nextPid++;
            child.pidversion = 1;
            child.ppid = e.process->pid;
            child.originalPPID = e.process->pid;
            child.parentPID = e.process->pid;
            // Pid and version together name the exact parent image, so a parent that has exec'd is
            // recorded with its raised version.
            child.parentPIDVersion = e.process->pidversion;
            e.type = "fork";
            e.target = child;
            live.push_back(child);
            pendingExec.push_back(live.size() - 1);
        } else if (roll < 0.0055 && live.size() > 60 && actor >= 60) {
            e.type = "exit";
            e.fields = {{"Status", "exited with status 0"}};
            // The last entry fills the freed slot, which avoids shifting the rest; the order of
            // `live` carries no meaning.
            live[actor] = live.back();
            live.pop_back();
        } else if (roll < 0.35) {
            e.type = "open";
            e.paths = {directory + "/file" + std::to_string(random.below(500)) + ".dat"};
        } else if (roll < 0.65) {
            e.type = "close";
            e.paths = {directory + "/file" + std::to_string(random.below(500)) + ".dat"};
            e.fields = {{"Modified", random.chance(0.2) ? "yes" : "no"}};
        } else if (roll < 0.75) {
            e.type = "write";
            e.paths = {directory + "/file" + std::to_string(random.below(500)) + ".dat"};
        } else if (roll < 0.80) {
            static constexpr std::array<const char*, 4> kTypes = {"create", "rename", "unlink", "setextattr"};
            e.type = kTypes[random.below(kTypes.size())];
            e.paths = {directory + "/new" + std::to_string(random.below(500))};
        } else if (roll < 0.85) {
            e.type = "mmap";
            e.paths = {"/usr/lib/libSystem.B.dylib"};
        } else if (roll < 0.86) {
            e.type = "authentication";
            e.success = random.chance(0.9);
            e.username = "alice";
        } else if (roll < 0.862) {
            e.type = "openssh_login";
            e.success = random.chance(0.3);
            e.address = random.chance(0.5) ? "203.0.113.45" : "198.51.100.7";
        } else if (roll < 0.8621) {
            // This band is only 0.0001 wide, about 100 events in a million, split evenly between
            // the two types.
            e.type = random.chance(0.5) ? "btm_launch_item_add" : "tcc_modify";
        } else if (roll < 0.95) {
            e.type = "stat";
            e.paths = {directory};
        } else {
            e.type = "xpc_connect";
            e.fields = {{"Service", "com.apple.securityd"}};
        }
        // Events without paths, such as logins and forks, keep an empty detail; execs have already
        // left the loop body above.
        if (!e.paths.empty())
            e.detail = e.paths.front();
    }
    return events;
}

const std::vector<const ESEvent*>& capture()
{
    static const std::vector<ESEvent> events = makeCapture(1'000'000);
    // Points into `events`, which is built first, never changes and lives until the program ends.
    static const std::vector<const ESEvent*> list = [] {
        std::vector<const ESEvent*> pointers;
        pointers.reserve(events.size());
        for (const ESEvent& e : events)
            pointers.push_back(&e);
        return pointers;
    }();
    return list;
}

void BM_CaptureStats(benchmark::State& state)
{
    const auto& events = capture();
    for (auto _ : state) {
        // The result dies at the end of each iteration, so freeing it is part of the measured
        // time, as it is for the graph below.
        CaptureStats stats = CaptureStats::compute(events, UserResolver::shared());
        benchmark::DoNotOptimize(stats);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_CaptureStats)->Unit(benchmark::kMillisecond);

void BM_ProcessGraph(benchmark::State& state)
{
    const auto& events = capture();
    std::size_t processes = 0;
    for (auto _ : state) {
        ProcessGraph::Result result = ProcessGraph::build(events);
        processes = result.processes.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["processes"] = static_cast<double>(processes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_ProcessGraph)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
