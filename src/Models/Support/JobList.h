#pragma once

#include "Support/LatestJob.h"

#include <QFuture>
#include <QList>
#include <QObject>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

// Jobs of one owner that each run to the end and hand their value back,
// none superseding another (a load's steps, exports), where LatestJob keeps
// only the newest. The jobs share one CancelToken, which the work captures
// where it can stop early (`token()`); a job's value is delivered whether or
// not the token was set, so the owner always hears how each ended, always
// from its event loop (never inside a wait, which may run a job that has not
// started on the waiting thread). The destructor sets the token and waits for every
// job, which may borrow what the owner holds; nothing reaches the owner from
// then on. GUI thread.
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
        waitForAll();
    }
    JobList(const JobList&) = delete;
    JobList& operator=(const JobList&) = delete;

    // Runs `work` (taking nothing) on the job pool; `apply` gets its value,
    // or `failed` its JobFailure when it threw, on the owner's thread,
    // always from its event loop; nothing once the owner is gone.
    template <class Work, class Apply, class Failed> void run(Work work, Apply apply, Failed failed)
    {
        using T = std::invoke_result_t<Work&>;
        m_running.removeIf([](const QFuture<void>& running) { return running.isFinished(); });
        // Never cancelled by the runner: the work reads the token itself.
        m_running.append(JobDetail::runAndPost<T>(m_owner, std::move(work), CancelToken(),
            [state = m_state, apply = std::move(apply), failed = std::move(failed)](
                JobDetail::Ended<T> ended) mutable {
                if (!state->alive)
                    return;
                if (ended.index() == 1)
                    apply(std::move(std::get<1>(ended)));
                else if (ended.index() == 2)
                    failed(std::get<2>(ended));
            }));
    }

    // The token the running jobs share.
    const CancelToken& token() const { return m_token; }
    // Sets the token of every job started so far; later jobs get a new one.
    void cancel()
    {
        m_token.cancel();
        m_token = CancelToken();
    }
    bool isRunning() const
    {
        return std::any_of(
            m_running.begin(), m_running.end(), [](const QFuture<void>& job) { return !job.isFinished(); });
    }
    // Blocks until every job started so far has returned (quitting, tests);
    // their values still arrive through the event loop.
    void waitForAll()
    {
        for (QFuture<void>& job : m_running)
            job.waitForFinished();
        m_running.clear();
    }

private:
    struct State {
        bool alive = true;
    };

    QObject* m_owner;
    std::shared_ptr<State> m_state; // shared with the deliveries under way
    CancelToken m_token;
    QList<QFuture<void>> m_running;
};
