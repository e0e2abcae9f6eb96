#pragma once

#include "Support/JobPool.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Holds every thread of the job pool until released, so that an export
// started meanwhile is still under way when the test looks, and a job
// started meanwhile waits in the pool's queue. Any thread may release it.
class PoolGate {
public:
    PoolGate()
    {
        for (int i = 0; i < JobPool::instance()->maxThreadCount(); ++i)
            m_held.push_back(JobPool::run([this]() noexcept {
                std::unique_lock lock(m_mutex);
                m_opened.wait(lock, [this] { return m_open; });
            }));
    }
    ~PoolGate() { release(); }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
        for (const auto& task : m_held)
            task->wait();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    std::vector<std::shared_ptr<JobPool::Task>> m_held;
};
