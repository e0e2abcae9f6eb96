/*
 * Gives each chunk its own Part, lets the pool fill them in any order, then joins them by chunk
 * index on the calling thread.
 */
#include "Analysis/ActivityPass.h"

#include "Support/WorkerPool.h"

#include <algorithm>

namespace ActivityPass {

std::optional<Part> run(std::span<const ESEvent* const> events,
    const std::function<void(std::span<const ESEvent* const>, Part&)>& visit,
    const std::atomic<bool>* cancelled, unsigned workers)
{
    // Rounds up: 20000 events need 2 parts, none need 0. Sizing the vector beforehand lets workers
    // fill separate elements without a lock.
    std::vector<Part> parts((events.size() + kChunk - 1) / kChunk);
    const bool finished = WorkerPool::shared().parallelChunks(events.size(), kChunk, workers, cancelled,
        [&](std::size_t chunk, std::size_t begin, std::size_t end) {
            visit(events.subspan(begin, end - begin), parts[chunk]);
        });
    if (!finished)
        return std::nullopt;

    Part joined;
    std::size_t total = 0;
    for (const Part& part : parts)
        total += part.rows.size();
    joined.rows.reserve(total);
    for (Part& part : parts) {
        joined.rows.insert(joined.rows.end(), part.rows.begin(), part.rows.end());
        for (std::size_t card = 0; card < kCards; ++card) {
            // The first non-empty counts are moved instead of merged key by key; `parts` is not
            // read again afterwards.
            if (joined.counts[card].empty())
                joined.counts[card] = std::move(part.counts[card]);
            else
                TopCounts::merge(joined.counts[card], part.counts[card]);
        }
    }
    return joined;
}

} // namespace ActivityPass
