// The events table at 1,000,000 events:
//   - a row order by each column on a worker, with 1 and N threads;
//   - a new filtered list applied to the table model on the GUI thread, the
//     selected event's row lookup included.
#include "BenchEvents.h"
#include "BenchMain.h"

#include "ES/UserResolver.h"
#include "Items/EventTableModel.h"
#include "Model/EventList.h"
#include "Model/EventSort.h"
#include "Support/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

constexpr std::size_t kStoreSize = 1'000'000;

// As bench_store builds its capture, with more varied users, pids and details.
EventListPtr makeList()
{
    auto events = numberedEvents(kStoreSize);
    for (std::size_t i = 0; i < kStoreSize; ++i) {
        ESEvent& e = (*events)[i];
        e.type = i % 3 == 0 ? "exec" : (i % 3 == 1 ? "open" : "close");
        e.process.edit().pid = static_cast<std::int32_t>(100 + (i * 7919) % 5000);
        e.process.edit().pidversion = 1;
        e.process.edit().euid = static_cast<std::uint32_t>(500 + i % 7);
        e.process.edit().auid = i % 11 == 0 ? kUnsetID : 501;
        e.process.edit().path = "/Applications/App" + std::to_string(i % 311) + ".app/Contents/MacOS/App";
        if (i % 4 == 0)
            e.success = i % 8 == 0;
        e.detail
            = "/Users/alice/Library/Caches/com.example/file" + std::to_string((i * 2654435761u) % 100000);
    }
    return listOf(events);
}

const EventListPtr& list()
{
    static const EventListPtr built = makeList();
    return built;
}

constexpr EventSort::Key kKeys[] = {EventSort::Key::type, EventSort::Key::user, EventSort::Key::process,
    EventSort::Key::pid, EventSort::Key::result, EventSort::Key::detail};
constexpr const char* kKeyNames[] = {"Event", "User", "Process", "PID", "Result", "Details"};

// range(0): the column; range(1): threads (0: one per core).
void BM_SortByColumn(benchmark::State& state)
{
    const EventListPtr& events = list();
    const std::vector<EventSort::Column> order{{kKeys[state.range(0)], false}, {EventSort::Key::time, false}};
    const auto workers = state.range(1) == 0 ? WorkerPool::cores() : static_cast<unsigned>(state.range(1));
    for (auto _ : state) {
        auto rows = EventSort::permutation(events->span(), order, UserResolver::shared(), nullptr, workers);
        benchmark::DoNotOptimize(rows);
    }
    state.SetLabel(std::string(kKeyNames[state.range(0)]) + ", " + std::to_string(workers) + " threads");
}
BENCHMARK(BM_SortByColumn)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A new list (time order) on the GUI thread: the reset and the selected row.
void BM_ApplyNewList(benchmark::State& state)
{
    EventTableModel model;
    const EventListPtr& events = list();
    const ESEvent* selected = events->events[kStoreSize / 2 + 17];
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_shared<EventList>(*events);
        state.ResumeTiming();
        model.setList(std::move(copy));
        benchmark::DoNotOptimize(model.rowOf(*selected));
    }
}
BENCHMARK(BM_ApplyNewList)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return runBenchmarksIn<QCoreApplication>(argc, argv);
}
