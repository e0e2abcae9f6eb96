#include "Analysis/ActivityPass.h"

#include "Support/WorkerPool.h"

#include <algorithm>

namespace ActivityPass {

std::optional<Part> run(std::span<const ESEvent* const> events,
    const std::function<void(std::span<const ESEvent* const>, Part&)>& visit,
    const std::atomic<bool>* cancelled, unsigned workers)
{
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    const std::size_t chunks = (events.size() + kChunk - 1) / kChunk;
    std::vector<Part> parts(chunks);
    WorkerPool& pool = WorkerPool::shared();
    const unsigned parallelism = workers == 0 ? pool.threadCount() + 1 : workers;
    pool.parallelFor(chunks, parallelism, [&](std::size_t chunk) {
        if (isCancelled())
            return;
        const std::size_t begin = chunk * kChunk;
        const std::size_t end = std::min(events.size(), begin + kChunk);
        visit(events.subspan(begin, end - begin), parts[chunk]);
    });
    if (isCancelled())
        return std::nullopt;

    Part joined;
    std::size_t total = 0;
    for (const Part& part : parts)
        total += part.rows.size();
    joined.rows.reserve(total);
    for (Part& part : parts) {
        joined.rows.insert(joined.rows.end(), part.rows.begin(), part.rows.end());
        for (std::size_t card = 0; card < kCards; ++card) {
            if (joined.counts[card].empty())
                joined.counts[card] = std::move(part.counts[card]);
            else
                TopCounts::merge(joined.counts[card], part.counts[card]);
        }
    }
    return joined;
}

} // namespace ActivityPass
