#pragma once

#include "Support/JobPool.h"
#include "Support/LatestJob.h"

#include <QObject>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// Jobs of one owner that each run to the end and hand their value back,
// none superseding another (a load's steps, exports), where LatestJob keeps
// only the newest. The owner always hears how each ended, from its event
// loop (never inside a wait). The jobs may borrow what the owner holds
// (Borrows::members): the destructor sets the list's token, takes the jobs
// that have not started off the pool, so that they are never called, and
// waits for the others; nothing reaches the owner from then on. The work
// reads that token (`token()`) where it can stop early. GUI thread.
class JobList {
public:
    explicit JobList(QObject* owner)
        : m_owner(owner)
        , m_state(std::make_shared<State>())
    { }
    ~JobList()
    {
        m_state->alive = false;
        m_token.cancel();
        for (const auto& task : m_running) {
            if (!task->withdraw())
                task->wait();
        }
    }
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    // Runs `work` (taking nothing) on the job pool; `apply` gets its value,
    // or `failed` its JobFailure when it threw, on the owner's thread,
    // always from its event loop; nothing once the owner is gone.
    template <class Work, class Apply> void run(Work work, Apply apply, FailureSink failed)
    {
        using T = std::invoke_result_t<Work&>;
        std::erase_if(m_running, [](const auto& task) { return task->isFinished(); });
        // Nothing after the job is on the pool may throw: a job no one
        // tracks would be neither withdrawn nor waited for.
        m_running.reserve(m_running.size() + 1);
        m_running.push_back(JobDetail::runAndPost<T>(m_owner, std::move(work), m_token,
            [state = m_state, apply = std::move(apply), failed = std::move(failed)](
                JobDetail::Ended<T> ended) mutable {
                if (state->alive)
                    JobDetail::deliverEnd(ended, apply, failed);
            }));
    }

    // The token the jobs share, set by the destructor alone.
    const CancelToken& token() const { return m_token; }
    bool isRunning() const
    {
        return std::any_of(
            m_running.begin(), m_running.end(), [](const auto& task) { return !task->isFinished(); });
    }
    // Blocks until every job started so far has returned (quitting, tests),
    // waiting for a pool thread to run each: their values still arrive
    // through the event loop.
    void waitForAll()
    {
        for (const auto& task : m_running)
            task->wait();
        m_running.clear();
    }

private:
    struct State {
        bool alive = true;
    };

    QObject* m_owner;
    std::shared_ptr<State> m_state; // shared with the deliveries under way
    CancelToken m_token;
    std::vector<std::shared_ptr<JobPool::Task>> m_running;
};
