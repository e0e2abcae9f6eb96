#include "Support/WorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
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

} // namespace
