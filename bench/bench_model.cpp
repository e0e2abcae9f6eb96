/*
 * Times a free-text match of one prepared query against 100,000 generated events, which are built
 * before the timed loop so their cost stays out of the result.
 */
#include "ES/UserResolver.h"
#include "Model/ESEvent.h"
#include "Model/TextMatch.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<ESEvent> makeEvents(std::size_t count)
{
    TextInterner texts; // the events share their texts, as the reader's do
    const TextInterner::Scope interning(texts);
    std::vector<ESEvent> events(count);
    for (std::size_t i = 0; i < count; ++i) {
        ESEvent& e = events[i];
        e.type = i % 3 == 0 ? "exec" : "open";
        e.process.edit().pid = static_cast<std::int32_t>(100 + i % 5000);
        e.process.edit().euid = 501;
        e.process.edit().path = "/Applications/Some Application.app/Contents/MacOS/Some Application";
        // Only 97 distinct paths occur: event 97 gets file0 again, as event 0 did.
        e.paths = {"/Users/alice/Library/Caches/com.example/file" + std::to_string(i % 97)};
        e.fields = {{"Flags", "read, write"}, {"Mode", "644"}};
        e.detail = e.paths.front();
    }
    return events;
}

// The free-text filter over many events: the query is prepared once.
void BM_EventSearch(benchmark::State& state)
{
    const auto events = makeEvents(100000);
    // Arg 0 searches for plain ASCII, arg 1 for a word ending in a two-byte UTF-8 character;
    // makeEvents writes neither into an event.
    const TextQuery query(state.range(0) == 0 ? "ZZ-not-there" : "caf\xC3\xA9");
    for (auto _ : state) {
        std::size_t hits = 0;
        for (const ESEvent& e : events)
            hits += e.matches(query, UserResolver::shared());
        // Uses the count, so the compiler cannot drop the search as dead code.
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * events.size()));
}
BENCHMARK(BM_EventSearch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
