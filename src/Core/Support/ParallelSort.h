#pragma once

#include "Support/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

// The stable sort of the large row orders (events table, process table) on
// the core pool: sorted runs, then rounds of pairwise merges. Each pair of
// runs is cut into pieces of about one run of output at their co-ranks, so the
// last rounds (one or two long merges) still use every worker. The result is
// std::stable_sort's, whatever the number of workers or the run length.
namespace ParallelSort {

// 64 Ki items a run: big enough that a run's sort outweighs handing it to a
// thread, small enough that a cancel is seen within a few milliseconds.
inline constexpr std::size_t kRun = 65536;

inline bool isCancelled(const std::atomic<bool>* cancelled)
{
    return cancelled && cancelled->load(std::memory_order_relaxed);
}

// Sorts `items` by `less` (a strict weak order, called from several threads
// at once), equivalent items keeping their order. `T` is copied with its
// assignment and must be default-constructible. `workers` 0: one per core.
// False when `cancelled` was set (checked per run and between rounds); the
// items are then the same items in an unspecified order.
template <class T, class Less>
bool stableSort(std::span<T> items, const Less& less, unsigned workers = 0,
    const std::atomic<bool>* cancelled = nullptr, std::size_t run = kRun)
{
    if (isCancelled(cancelled))
        return false;
    const std::size_t count = items.size();
    if (count < 2)
        return true;
    if (workers == 0)
        workers = WorkerPool::cores();
    run = std::max<std::size_t>(run, 1);
    WorkerPool& pool = WorkerPool::shared();

    // The rounds merge back and forth between the items and a spare buffer;
    // with an odd number of rounds the runs are sorted in the spare, so the
    // last round ends in the items. The spare is left unwritten here: the
    // workers touch it first and share the kernel's zeroing of its fresh
    // pages (on a VM with huge pages that costs as much as a merge round).
    std::size_t rounds = 0;
    for (std::size_t width = run; width < count; width *= 2)
        ++rounds;
    const std::unique_ptr<T[]> spare
        = rounds > 0 ? std::make_unique_for_overwrite<T[]>(count) : std::unique_ptr<T[]>();
    T* source = rounds % 2 == 1 ? spare.get() : items.data();
    T* target = rounds % 2 == 1 ? items.data() : spare.get();

    const std::size_t runs = (count + run - 1) / run;
    pool.parallelFor(runs, workers, [&](std::size_t index) {
        if (isCancelled(cancelled))
            return;
        const std::size_t begin = index * run;
        const std::size_t end = std::min(count, begin + run);
        if (source != items.data())
            std::copy(items.data() + begin, items.data() + end, source + begin);
        std::stable_sort(source + begin, source + end, less);
    });

    struct Piece {
        std::size_t begin, middle, end; // the pair's two runs
        std::size_t from, to; // output items of the piece, relative to begin
    };
    std::vector<Piece> pieces;
    for (std::size_t width = run; width < count; width *= 2) {
        if (isCancelled(cancelled))
            return false; // the items only ever receive whole rounds
        pieces.clear();
        for (std::size_t begin = 0; begin < count; begin += 2 * width) {
            const std::size_t middle = std::min(count, begin + width);
            const std::size_t end = std::min(count, begin + 2 * width);
            for (std::size_t out = 0; out < end - begin; out += run)
                pieces.push_back({begin, middle, end, out, std::min(end - begin, out + run)});
        }
        pool.parallelFor(pieces.size(), workers, [&](std::size_t index) {
            const Piece& piece = pieces[index];
            const T* a = source + piece.begin;
            const T* b = source + piece.middle;
            const std::size_t m = piece.middle - piece.begin;
            const std::size_t n = piece.end - piece.middle;
            // How many of the first k merged items come from the first run:
            // the least i whose a[i] follows b[k - i - 1] (an item of the
            // first run goes before an equivalent one of the second).
            auto coRank = [&](std::size_t k) {
                std::size_t lo = k > n ? k - n : 0;
                std::size_t hi = std::min(k, m);
                while (lo < hi) {
                    const std::size_t i = (lo + hi) / 2;
                    if (!less(b[k - i - 1], a[i]))
                        lo = i + 1;
                    else
                        hi = i;
                }
                return lo;
            };
            const std::size_t i0 = coRank(piece.from);
            const std::size_t i1 = coRank(piece.to);
            std::merge(a + i0, a + i1, b + (piece.from - i0), b + (piece.to - i1),
                target + piece.begin + piece.from, less);
        });
        std::swap(source, target);
    }
    return !isCancelled(cancelled);
}

template <class T, class Less>
bool stableSort(std::vector<T>& items, const Less& less, unsigned workers = 0,
    const std::atomic<bool>* cancelled = nullptr, std::size_t run = kRun)
{
    return stableSort(std::span<T>(items), less, workers, cancelled, run);
}

} // namespace ParallelSort
