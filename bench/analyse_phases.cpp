// Times each phase of `quessabrin --analyse` one after the other in one
// process, so that a change can be pinned on the phase it speeds up.
//   analyse_phases <capture path> [workers, 0 = one per core] [extra graph builds]
// The extra graph builds (timed apart) give a profiler a long run of the tree
// build alone.
#include "Analysis/CaptureStats.h"
#include "Analysis/Detections.h"
#include "Analysis/ProcessGraph.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Model/EventList.h"
#include "Support/FileBytes.h"
#include "Support/WorkerPool.h"

#include <fmt/format.h>
#include <jemalloc/jemalloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point& start)
{
    const auto now = Clock::now();
    const std::chrono::duration<double> elapsed = now - start;
    start = now;
    return elapsed.count();
}

// The allocator's live bytes and the resident memory it holds (freed pages it
// has not handed back yet included), in MB, after a phase.
std::string heap()
{
    std::uint64_t epoch = 1;
    std::size_t length = sizeof(epoch);
    mallctl("epoch", &epoch, &length, &epoch, length);
    std::size_t allocated = 0;
    std::size_t resident = 0;
    length = sizeof(std::size_t);
    mallctl("stats.allocated", &allocated, &length, nullptr, 0);
    mallctl("stats.resident", &resident, &length, nullptr, 0);
    return fmt::format("heap {:.0f} MB live, {:.0f} MB resident", static_cast<double>(allocated) / 1e6,
        static_cast<double>(resident) / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fmt::print(stderr, "usage: analyse_phases <capture> [workers]\n");
        return 2;
    }
    const unsigned workers = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 0;
    auto start = Clock::now();
    auto total = start;

    auto bytes = readFileBytes(argv[1]);
    if (!bytes) {
        fmt::print(stderr, "cannot read {}\n", argv[1]);
        return 1;
    }
    fmt::print("read      {:.3f} s\n", since(start));
    // The framing scan, timed apart (and again inside the parse).
    const unsigned frameWorkers = workers != 0 ? workers : WorkerPool::cores();
    const std::size_t framed = ESParser::frame(bytes->view(), false, frameWorkers).ranges.size();
    fmt::print("(frame    {:.3f} s  ({} objects), first part of the parse)\n", since(start), framed);
    auto result = std::make_unique<ESParser::Result>(
        ESParser::parse(*bytes, SourceID{1}, EventID{1}, false, UserResolver::shared(), workers));
    fmt::print("parse     {:.3f} s  ({} events)  {}\n", since(start), result->events.size(), heap());

    std::vector<const ESEvent*> sorted = EventOrder::pointers(EventOrder::sortedRun(result->events));
    fmt::print("sort      {:.3f} s  {}\n", since(start), heap());

    const long extraBuilds = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 0;
    for (long i = 0; i < extraBuilds; ++i)
        ProcessGraph::build(sorted);
    if (extraBuilds > 0)
        fmt::print("graph x{}  {:.3f} s\n", extraBuilds, since(start));
    auto graph = std::make_unique<ProcessGraph::Result>(ProcessGraph::build(sorted));
    fmt::print("graph     {:.3f} s  ({} processes)  {}\n", since(start), graph->processes.size(), heap());
    auto stats = std::make_unique<CaptureStats>(CaptureStats::compute(sorted, UserResolver::shared()));
    fmt::print("stats     {:.3f} s  {}\n", since(start), heap());
    auto findings = Detections::run(sorted, UserResolver::shared());
    fmt::print("detect    {:.3f} s  ({} findings)  {}\n", since(start), findings.size(), heap());

    graph.reset();
    fmt::print("free graph {:.3f} s  {}\n", since(start), heap());
    stats.reset();
    findings.clear();
    findings.shrink_to_fit();
    sorted = {};
    result.reset();
    fmt::print("free rest {:.3f} s  {}\n", since(start), heap());
    fmt::print("total     {:.3f} s\n", since(total));
    return 0;
}
