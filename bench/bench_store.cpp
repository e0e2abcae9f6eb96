#include "Analysis/StoreAnalysis.h"
#include "ES/UserResolver.h"
#include "Export/Exporter.h"
#include "Model/EventFilter.h"
#include "Model/EventList.h"
#include "Support/AtomicFile.h"
#include "Support/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kStoreSize = 1'000'000;

// One capture of `count` events in time order, ids from `firstID`, with the
// texts a free-text search looks through.
EventSnapshot makeCapture(
    std::int64_t source, std::int64_t firstID, std::size_t count, std::int64_t timeOffset)
{
    TextInterner texts; // the events share their texts, as the reader's do
    const TextInterner::Scope interning(texts);
    auto events = std::make_shared<std::vector<ESEvent>>(count);
    for (std::size_t i = 0; i < count; ++i) {
        ESEvent& e = (*events)[i];
        e.id = EventID{firstID + static_cast<std::int64_t>(i)};
        e.source = SourceID{source};
        e.time = TimePoint{std::chrono::milliseconds{timeOffset + static_cast<std::int64_t>(i) * 7}};
        e.globalSeqNum = i;
        e.type = i % 3 == 0 ? "exec" : "open";
        e.process.edit().pid = static_cast<std::int32_t>(100 + i % 5000);
        e.process.edit().pidversion = 1;
        e.process.edit().euid = 501;
        e.process.edit().isPlatform = i % 5 != 0;
        e.process.edit().path = "/Applications/Some Application.app/Contents/MacOS/Some Application";
        e.paths = {"/Users/alice/Library/Caches/com.example/file" + std::to_string(i % 97)};
        if (e.type == "exec")
            e.args = {"/usr/bin/env", "python3", "-c", "print(1)"};
        e.fields = {{"Flags", "read, write"}, {"Mode", "644"}};
        e.detail = e.paths.front();
    }
    return events;
}

struct Store {
    EventList list;
    std::vector<EventOrder::Key> order;
};

const Store& loaded()
{
    static const Store store = [] {
        Store built;
        EventSnapshot capture = makeCapture(1, 1, kStoreSize, 0);
        built.order = EventOrder::sortedRun(*capture);
        built.list.events = EventOrder::pointers(built.order);
        built.list.snapshots.emplace_back(SourceID{1}, capture);
        return built;
    }();
    return store;
}

const EventList& store()
{
    return loaded().list;
}

unsigned cores()
{
    return WorkerPool::cores();
}

// A text refilter of the whole store: every event is searched when the text
// is not there (the worst case); range(1) is the number of threads.
void BM_TextRefilter(benchmark::State& state)
{
    const EventList& events = store();
    EventFilter filter;
    filter.text = state.range(0) == 0 ? "ZZ-not-there" : "file42";
    const ProcessIDMap processIDs;
    const auto workers = static_cast<unsigned>(state.range(1));
    std::size_t hits = 0;
    for (auto _ : state) {
        auto matched
            = FilterPass::run(events.span(), filter, processIDs, UserResolver::shared(), nullptr, workers);
        hits = matched->size();
        benchmark::DoNotOptimize(matched);
    }
    state.counters["hits"] = static_cast<double>(hits);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_TextRefilter)
    ->ArgsProduct({{0, 1}, {1, 8}})
    ->ArgNames({"hit", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Criteria that need no text search (type and untrusted signer).
void BM_CriteriaRefilter(benchmark::State& state)
{
    const EventList& events = store();
    EventFilter filter;
    filter.types = {"exec"};
    filter.untrustedOnly = true;
    const ProcessIDMap processIDs;
    for (auto _ : state) {
        auto matched
            = FilterPass::run(events.span(), filter, processIDs, UserResolver::shared(), nullptr, cores());
        benchmark::DoNotOptimize(matched);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_CriteriaRefilter)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adding a capture of range(0) events to the loaded million, as a rebuild
// does: the capture's run was sorted once when it was parsed; the rebuild
// merges it into what is already sorted.
void BM_MergeNewCapture(benchmark::State& state)
{
    const Store& store = loaded();
    const EventSnapshot added = makeCapture(
        2, 2'000'000, static_cast<std::size_t>(state.range(0)), 3); // interleaves with the store
    const auto run = EventOrder::sortedRun(*added);
    for (auto _ : state) {
        const std::span<const EventOrder::Key> runs[] = {run};
        auto merged = EventOrder::remerge(store.order, {}, runs);
        auto list = EventOrder::pointers(merged);
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * (store.order.size() + added->size())));
}
BENCHMARK(BM_MergeNewCapture)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(2);

// For comparison: sorting the union from scratch, as a rebuild without runs would.
void BM_SortUnion(benchmark::State& state)
{
    const EventList& events = store();
    const EventSnapshot added = makeCapture(2, 2'000'000, static_cast<std::size_t>(state.range(0)), 3);
    for (auto _ : state) {
        std::vector<const ESEvent*> all(events.events.begin(), events.events.end());
        for (const ESEvent& e : *added)
            all.push_back(&e);
        std::stable_sort(all.begin(), all.end(), [](auto a, auto b) { return EventOrder::before(*a, *b); });
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * (events.size() + added->size())));
}
BENCHMARK(BM_SortUnion)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->MinTime(2);

// A whole rebuild after a capture of 10,000 events joins the loaded million:
// the merge, then the process tree, the detections, the statistics and the
// index of the merged list by id (what runs on the worker before publishing).
void BM_RebuildAfterNewCapture(benchmark::State& state)
{
    const Store& store = loaded();
    auto previous = std::make_shared<EventList>(store.list);
    auto previousOrder = std::make_shared<const std::vector<EventOrder::Key>>(store.order);
    StoreCaptures captures;
    captures[SourceID{1}] = StoreCapture{store.list.snapshots.front().second, previousOrder};
    const EventSnapshot added = makeCapture(2, 2'000'000, 10'000, 3);
    captures[SourceID{2}] = StoreCapture{
        added, std::make_shared<const std::vector<EventOrder::Key>>(EventOrder::sortedRun(*added))};
    for (auto _ : state) {
        StoreAnalysis analysis
            = analyseCaptures(previous, previousOrder, captures, 0, UserResolver::shared());
        benchmark::DoNotOptimize(analysis);
    }
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * (store.order.size() + added->size())));
}
BENCHMARK(BM_RebuildAfterNewCapture)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// A CSV export of 200,000 events of the store to a file in the temporary
// folder. Arg 0 builds the whole text, then writes it (as exports did);
// arg 1 writes it a few megabytes at a time as it is built, counting the
// events (as exports do now: the text is never held whole).
void BM_ExportCSV(benchmark::State& state)
{
    const std::span<const ESEvent* const> events = store().span().first(200'000);
    const std::string path = (std::filesystem::temp_directory_path()
        / ("quessabrin-bench-export-" + std::to_string(::getpid()) + ".csv"))
                                 .string();
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            const std::string text
                = Exporter::eventsText(events, Exporter::Format::csv, UserResolver::shared()).value();
            bytes = text.size();
            benchmark::DoNotOptimize(AtomicFile::write(path, text));
        } else {
            Exporter::Progress progress;
            benchmark::DoNotOptimize(Exporter::exportEvents(
                events, Exporter::Format::csv, path, UserResolver::shared(), &progress));
        }
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<std::int64_t>(events.size()) * state.iterations());
    if (bytes > 0)
        state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_ExportCSV)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
