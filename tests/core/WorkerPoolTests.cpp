#include "Support/WorkerPool.h"

#include "Support/ThreadStart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(WorkerPool, RunsEveryIndexOnce)
{
    WorkerPool pool(3);
    for (unsigned parallelism : {0u, 1u, 2u, 4u, 16u}) {
        for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
            std::vector<std::atomic<int>> hits(count);
            pool.parallelFor(count, parallelism, [&](std::size_t i) { hits[i].fetch_add(1); });
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(hits[i].load(), 1) << "index " << i << " parallelism " << parallelism;
        }
    }
}

// Chunks cover [0, count) once, in runs of the chunk size with a short last
// one, and each call is told its own chunk's index.
TEST(WorkerPool, ChunksCoverTheRangeAndStopWhenCancelled)
{
    WorkerPool pool(3);
    for (unsigned workers : {0u, 1u, 4u}) {
        for (std::size_t count : {std::size_t{0}, std::size_t{4}, std::size_t{10}, std::size_t{1001}}) {
            std::vector<std::atomic<int>> hits(count);
            std::vector<std::pair<std::size_t, std::size_t>> bounds((count + 3) / 4);
            EXPECT_TRUE(pool.parallelChunks(
                count, 4, workers, nullptr, [&](std::size_t chunk, std::size_t begin, std::size_t end) {
                    bounds[chunk] = {begin, end};
                    for (std::size_t i = begin; i < end; ++i)
                        hits[i].fetch_add(1);
                }));
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(hits[i].load(), 1) << "index " << i << " workers " << workers;
            for (std::size_t chunk = 0; chunk < bounds.size(); ++chunk)
                EXPECT_EQ(bounds[chunk], std::pair(chunk * 4, std::min(count, chunk * 4 + 4))) << chunk;
        }
    }

    // Cancelled from inside the first chunk: one worker runs no later chunk.
    std::atomic<bool> cancelled{false};
    std::size_t calls = 0;
    EXPECT_FALSE(pool.parallelChunks(100, 10, 1, &cancelled, [&](std::size_t, std::size_t, std::size_t) {
        ++calls;
        cancelled = true;
    }));
    EXPECT_EQ(calls, 1u);
}

TEST(WorkerPool, SeveralCallersShareThePool)
{
    WorkerPool pool(2);
    std::atomic<std::size_t> total{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 4; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                pool.parallelFor(64, 3, [&](std::size_t) { total.fetch_add(1); });
        });
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ(total.load(), 4u * 50u * 64u);
}

TEST(WorkerPool, RethrowsAfterEveryIterationFinished)
{
    WorkerPool pool(3);
    std::atomic<int> finished{0};
    EXPECT_THROW(pool.parallelFor(100, 4,
                     [&](std::size_t i) {
                         if (i == 10)
                             throw std::runtime_error("boom");
                         finished.fetch_add(1);
                     }),
        std::runtime_error);
    EXPECT_EQ(finished.load(), 99);
}

// A thread the system will not give (no memory for its stack, no thread
// left) is one fewer: the pool is made with those it got, none included, and
// its loops still run every index on the caller. Thrown out of the pool's
// construction, the failure would end whoever first asked for the shared pool.
TEST(WorkerPool, WorksWithTheThreadsItCouldStart)
{
    ThreadStart::refuseNext(1);
    WorkerPool pool(3);
    ThreadStart::refuseNext(0);
    EXPECT_EQ(pool.threadCount(), 0u);
    std::vector<std::atomic<int>> hits(100);
    pool.parallelFor(hits.size(), 0, [&](std::size_t i) { hits[i].fetch_add(1); });
    for (std::size_t i = 0; i < hits.size(); ++i)
        ASSERT_EQ(hits[i].load(), 1) << "index " << i;
}

} // namespace
