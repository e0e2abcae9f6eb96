#include "Sample/SampleIncident.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

// The whole sample capture, from the seed to the last line; the store runs
// this once per "open sample".
void BM_GenerateSample(benchmark::State& state)
{
    const std::string reference = SampleIncident::generate();
    const auto bytes = reference.size();
    const auto lines = static_cast<std::size_t>(std::count(reference.begin(), reference.end(), '\n'));
    for (auto _ : state) {
        const std::string capture = SampleIncident::generate();
        benchmark::DoNotOptimize(capture.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_GenerateSample)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
