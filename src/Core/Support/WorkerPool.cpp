#include "Support/WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <system_error>

#if defined(__linux__)
#include <sched.h>
#endif

WorkerPool& WorkerPool::shared()
{
    // Never destroyed: its threads end with the process. A process forked
    // from this one (the root helper's start in tests, a death test's child)
    // has none of them and may hold a copy of the pool's lock or of its
    // condition's waiters; destroying the pool at its exit would hang or crash.
    static WorkerPool& pool = *new WorkerPool(cores() - 1);
    return pool;
}

unsigned WorkerPool::cores()
{
#if defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<unsigned>(CPU_COUNT(&allowed));
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(unsigned threads)
{
    m_threads.reserve(threads);
    // A thread the system cannot start (its stack does not fit under an
    // address-space limit, or the process has too many) leaves a smaller
    // pool; with none, every loop runs on its caller.
    try {
        for (unsigned i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { run(); });
    } catch (const std::system_error&) { }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

void WorkerPool::run()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock guard(m_lock);
            m_wake.wait(guard, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return; // stopping and drained
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

namespace {

// Shared by the caller and its helpers. A helper that starts after every
// index has been taken touches only `next`, never `body`, so it may outlive
// the call safely. An exception (only std::bad_alloc is expected) is kept and
// rethrown on the calling thread once every iteration has finished, so no
// helper can still be running `body` while the caller unwinds.
struct Loop {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* body = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex lock;
    std::condition_variable finished;
    std::exception_ptr error; // guarded by lock

    void work()
    {
        std::size_t ran = 0;
        for (;;) {
            const std::size_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                break;
            try {
                (*body)(index);
            } catch (...) {
                std::lock_guard guard(lock);
                if (!error)
                    error = std::current_exception();
            }
            ++ran;
        }
        if (ran == 0)
            return;
        if (done.fetch_add(ran, std::memory_order_acq_rel) + ran == count) {
            std::lock_guard guard(lock);
            finished.notify_all();
        }
    }
};

} // namespace

void WorkerPool::parallelFor(
    std::size_t count, unsigned parallelism, const std::function<void(std::size_t)>& body)
{
    if (count == 0)
        return;
    const std::size_t helpers
        = std::min<std::size_t>({count - 1, parallelism > 0 ? parallelism - 1 : 0, m_threads.size()});
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i)
            body(i);
        return;
    }

    auto loop = std::make_shared<Loop>();
    loop->count = count;
    loop->body = &body;
    {
        std::lock_guard guard(m_lock);
        for (std::size_t i = 0; i < helpers; ++i)
            m_tasks.emplace_back([loop] { loop->work(); });
    }
    if (helpers == 1)
        m_wake.notify_one();
    else
        m_wake.notify_all();

    loop->work();
    std::unique_lock guard(loop->lock);
    loop->finished.wait(guard, [&] { return loop->done.load(std::memory_order_acquire) == count; });
    if (loop->error)
        std::rethrow_exception(loop->error);
}

bool WorkerPool::parallelChunks(std::size_t count, std::size_t chunkSize, unsigned workers,
    const std::atomic<bool>* cancelled,
    const std::function<void(std::size_t chunk, std::size_t begin, std::size_t end)>& body)
{
    const auto isCancelled = [cancelled] { return cancelled && cancelled->load(std::memory_order_relaxed); };
    const std::size_t chunks = (count + chunkSize - 1) / chunkSize;
    parallelFor(chunks, parallelism(workers), [&](std::size_t chunk) {
        if (isCancelled())
            return;
        const std::size_t begin = chunk * chunkSize;
        body(chunk, begin, std::min(count, begin + chunkSize));
    });
    return !isCancelled();
}
