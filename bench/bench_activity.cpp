// The file activity and access screens' passes at 1,000,000 events:
//   - one pass (rows, the three top-six cards and the count) with 1 and N
//     worker threads, for each screen, the table's row order included;
//   - the result applied to the table model on the GUI thread (a swap of the
//     row order inside one reset).
#include "BenchEvents.h"
#include "BenchMain.h"

#include "Analysis/AccessActivity.h"
#include "Analysis/FileActivity.h"
#include "ES/UserResolver.h"
#include "Items/EventTableModel.h"
#include "Model/EventList.h"
#include "Support/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

constexpr std::size_t kStoreSize = 1'000'000;

// A mixed capture: file changes (a fifth of them under caches), opens and
// closes, logins from a few addresses, sudo, account and privacy changes, execs.
EventListPtr makeList()
{
    static const char* const kTypes[] = {"write", "open", "close", "create", "rename", "unlink", "exec",
        "openssh_login", "sudo", "authentication", "od_modify_password", "tcc_modify", "setextattr", "fork"};
    auto events = numberedEvents(kStoreSize);
    TextInterner texts; // the events share their texts, as the reader's do
    const TextInterner::Scope interning(texts);
    for (std::size_t i = 0; i < kStoreSize; ++i) {
        ESEvent& e = (*events)[i];
        e.type = kTypes[(i * 5) % std::size(kTypes)];
        e.process.edit().pid = static_cast<std::int32_t>(100 + (i * 7919) % 5000);
        e.process.edit().euid = static_cast<std::uint32_t>(500 + i % 7);
        e.process.edit().auid = 501;
        e.process.edit().path = "/Applications/App" + std::to_string(i % 311) + ".app/Contents/MacOS/App";
        const std::string folder = i % 5 == 0 ? "/Users/alice/Library/Caches/com.example/"
                                              : "/Users/alice/Projects/p" + std::to_string(i % 97) + "/";
        e.paths = {folder + "file" + std::to_string((i * 2654435761u) % 100000)};
        e.detail = e.paths.back();
        if (i % 3 == 0)
            e.success = i % 6 == 0;
        if (i % 4 == 0)
            e.address = "10.0." + std::to_string(i % 13) + "." + std::to_string(i % 29);
        e.username = "user" + std::to_string(i % 17);
        if (i % 2 == 0)
            e.fields.push_back({"Modified", i % 4 == 0 ? "yes" : "no"});
    }
    return listOf(events);
}

const EventListPtr& list()
{
    static const EventListPtr built = makeList();
    return built;
}

unsigned workersOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? WorkerPool::cores() : static_cast<unsigned>(state.range(0));
}

// The rows as a list for the table, ordered by the table's first key.
std::optional<EventTableModel::Presorted> presort(
    std::vector<const ESEvent*> rows, EventSort::Key key, unsigned workers)
{
    auto rowList = std::make_shared<EventList>();
    rowList->events = std::move(rows);
    rowList->snapshots = list()->snapshots;
    return EventTableModel::presort(
        rowList, {{key, false}, {EventSort::Key::time, false}}, UserResolver::shared(), nullptr, workers);
}

// range(0): threads (0: one per core); range(1): 1 with a search.
void BM_FilePass(benchmark::State& state)
{
    const unsigned workers = workersOf(state);
    list(); // built outside the timed loop
    FileActivity::Query query;
    if (state.range(1))
        query.search = "p42";
    std::size_t rows = 0;
    for (auto _ : state) {
        auto result = FileActivity::run(list()->span(), query, UserResolver::shared(), nullptr, workers);
        rows = result->count();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kStoreSize));
    state.SetLabel(std::to_string(workers) + " threads" + (state.range(1) ? ", search" : ""));
}
BENCHMARK(BM_FilePass)->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(5);

// range(0): threads; range(1): 1 with the cards (a change of the store's events).
void BM_AccessPass(benchmark::State& state)
{
    const unsigned workers = workersOf(state);
    AccessActivity::Query query;
    query.search = "10.0.1";
    std::size_t rows = 0;
    for (auto _ : state) {
        auto result = AccessActivity::run(
            list()->span(), query, UserResolver::shared(), state.range(1) != 0, nullptr, workers);
        rows = result->count();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kStoreSize));
    state.SetLabel(std::to_string(workers) + " threads" + (state.range(1) ? ", cards" : ""));
}
BENCHMARK(BM_AccessPass)->ArgsProduct({{1, 0}, {0, 1}})->Unit(benchmark::kMillisecond)->Iterations(5);

// The whole worker job of the file screen: the pass, then the rows ordered by
// Path (the heaviest sortable column). range(0): threads.
void BM_FileRecomputeSortedByPath(benchmark::State& state)
{
    const unsigned workers = workersOf(state);
    for (auto _ : state) {
        auto result = FileActivity::run(list()->span(), {}, UserResolver::shared(), nullptr, workers);
        auto sorted = presort(std::move(result->rows), EventSort::Key::detail, workers);
        benchmark::DoNotOptimize(sorted);
    }
    state.SetLabel(std::to_string(workers) + " threads");
}
BENCHMARK(BM_FileRecomputeSortedByPath)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

// On the GUI thread: a presorted result (all file changes, ordered by Path)
// applied to the table model, alternating with another so each is a change.
void BM_ApplyPresorted(benchmark::State& state)
{
    EventTableModel model(
        std::vector<EventColumn>{eventColumn("Path", 240, 520, EventSort::Key::detail, EventCell::path)});
    model.sort(0, Qt::AscendingOrder);
    auto all = FileActivity::run(list()->span(), {}, UserResolver::shared(), nullptr, 0);
    FileActivity::Query noCaches;
    noCaches.hideCaches = false;
    auto more = FileActivity::run(list()->span(), noCaches, UserResolver::shared(), nullptr, 0);
    const auto a = presort(all->rows, EventSort::Key::detail, 0);
    const auto b = presort(more->rows, EventSort::Key::detail, 0);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        EventTableModel::Presorted next = flip ? *a : *b;
        flip = !flip;
        state.ResumeTiming();
        model.setPresorted(std::move(next));
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["rows"] = static_cast<double>(model.rowCount());
}
BENCHMARK(BM_ApplyPresorted)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksIn<QCoreApplication>(argc, argv);
}
