#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// A small pool of long-lived threads for parallel loops in core (the parser's
// chunked decode). Threads persist between calls, so their thread-local state
// (one JSON parser each) is reused across parses.
class WorkerPool {
public:
    // One thread per core beyond the caller's, created on first use.
    static WorkerPool& shared();
    // The cores this process may run on (its affinity mask, as `nproc`
    // counts them), at least 1.
    static unsigned cores();

    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned threadCount() const { return static_cast<unsigned>(m_threads.size()); }

    // Runs body(i) for every i in [0, count) on the calling thread and on up to
    // `parallelism - 1` pool threads, and returns when every call has finished.
    // Iterations are taken in index order from a shared counter; the calling
    // thread always takes part, so the loop finishes even when every pool
    // thread is busy with another caller's loop. Safe to call from several
    // threads at once. An exception thrown by `body` is rethrown here after
    // every iteration has finished.
    void parallelFor(std::size_t count, unsigned parallelism, const std::function<void(std::size_t)>& body);

    // The parallelism a loop asked for `workers` threads runs with: 0 means
    // every pool thread and the caller's.
    unsigned parallelism(unsigned workers) const { return workers == 0 ? threadCount() + 1 : workers; }

    // Cuts [0, count) into runs of `chunkSize` indices and runs
    // body(chunk, begin, end) for each as parallelFor does, with
    // parallelism(workers). No chunk starts once `cancelled` is set (checked
    // before each); false when it was set by the end, true otherwise.
    bool parallelChunks(std::size_t count, std::size_t chunkSize, unsigned workers,
        const std::atomic<bool>* cancelled,
        const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& body);

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
