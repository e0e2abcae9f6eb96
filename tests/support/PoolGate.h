#pragma once

#include "Support/JobPool.h"

#include <QFuture>

#include <condition_variable>
#include <mutex>
#include <vector>

// Holds every thread of the job pool until released, so that an export
// started meanwhile is still under way when the test looks.
class PoolGate {
public:
    PoolGate()
    {
        for (int i = 0; i < JobPool::instance()->maxThreadCount(); ++i)
            m_held.push_back(JobPool::run([this] {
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
        for (auto& future : m_held)
            future.waitForFinished();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
    std::vector<QFuture<void>> m_held;
};
