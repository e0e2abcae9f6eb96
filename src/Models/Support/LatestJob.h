#pragma once

#include "Support/Guard.h"
#include "Support/JobFailure.h"
#include "Support/JobPool.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// How a background job of a screen ended, the same words everywhere:
//  - applied:   it was the latest job and its result reached its owner;
//  - stale:     it finished, but a newer start or a cancel came before its
//               result reached the GUI thread: the result is dropped;
//  - cancelled: its token was set before it returned (a newer start or a
//               cancel): nothing to apply. One whose token was set before
//               it started was never called;
//  - failed:    it threw; the latest job's failure goes to the failure
//               sink, an older one's is dropped like a stale result.
// An owner destroyed meanwhile hears nothing at all.
enum class JobOutcome { applied, stale, cancelled, failed };

// What a runner's jobs may touch. Every job may read what it holds by value
// or by shared pointer (snapshots, a CancelToken), and nothing else, unless
// its runner says `members`:
//  - nothing: the owner may go at any time; a job under way finishes on its
//    own, a job not yet started is taken off the pool, and the end of
//    either is dropped.
//  - members: jobs also read, by reference, what the owner holds: its
//    members, or what they point to (the name resolver). The
//    runner's destructor sets the token, takes a job that has not started
//    off the pool and waits for one that has (never running it itself).
//    Members are destroyed in the reverse order of their declaration, so a
//    job may borrow only members of the class that declares the runner,
//    declared before it (the runner goes first, while they still stand),
//    and nothing a derived class or the owner's destructor frees earlier.
// JobList's jobs are of the second kind.
enum class Borrows { nothing, members };

// The cancel state a job shares by value with its runner. Core loops take
// the raw flag (`flag()`), checked once per chunk.
class CancelToken {
public:
    CancelToken()
        : m_flag(std::make_shared<std::atomic<bool>>(false))
    { }
    bool isCancelled() const { return m_flag->load(std::memory_order_relaxed); }
    const std::atomic<bool>* flag() const { return m_flag.get(); }
    void cancel() const { m_flag->store(true, std::memory_order_relaxed); }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

namespace JobDetail {

// What a job returns, whether or not it takes a token.
template <class Work, bool = std::is_invocable_v<Work&, const CancelToken&>> struct ResultOf {
    using type = std::invoke_result_t<Work&, const CancelToken&>;
};
template <class Work> struct ResultOf<Work, false> {
    using type = std::invoke_result_t<Work&>;
};

// What travels from the worker back to the GUI thread.
template <class T> using Ended = std::variant<std::monostate /*cancelled*/, T, JobFailure>;

template <class T, class Work> Ended<T> runGuarded(Work& work, const CancelToken& token)
{
    // A job cancelled before it starts is never called: its inputs are
    // known to be out of date, and its owner may be going.
    if (token.isCancelled())
        return std::monostate{};
    // Exceptions never leave the worker: they become a failure.
    try {
        // A job returning std::optional<T> gives up with nullopt; one
        // returning T always has a value (which may itself be an optional).
        std::optional<T> value;
        auto call = [&] {
            if constexpr (std::is_invocable_v<Work&, const CancelToken&>)
                return work(token);
            else
                return work();
        };
        if constexpr (std::is_same_v<decltype(call()), std::optional<T>>)
            value = call();
        else
            value.emplace(call());
        // A token set before the job returned makes it cancelled, whatever
        // it computed: its inputs are known to be out of date.
        if (!value || token.isCancelled())
            return std::monostate{};
        return Ended<T>(std::in_place_index<1>, std::move(*value));
    } catch (...) {
        return Ended<T>(std::in_place_index<2>, JobFailure::ofCurrentException());
    }
}

// Held by a worker while it posts an end and taken by the owner's thread
// before it reads one or drops it with the owner: Qt's event queue orders
// these with locks of its own, which ThreadSanitizer does not see; this one
// it does.
std::mutex& postLock();

// The owner as the end of a job sees it: null from the moment its
// destruction begins. A job posts its end to the owner under the lock, and
// the owner's destruction takes the lock before Qt drops the events posted
// to it, so an end is either posted in time to be dropped with the owner or
// not posted at all. The post is the job's last step, before its task
// ends, so a wait for the task is a wait for the post too. (Qt 6.4's
// continuations, QFuture::then, race with a parent that ends while one is
// attached: the continuation ran twice and crashed.)
struct Mailbox {
    std::mutex mutex;
    QObject* owner = nullptr;
    QMetaObject::Connection watch; // set before the job starts, read only after
};

// A mailbox of `owner`, which must live on the calling thread.
inline std::shared_ptr<Mailbox> mailboxOf(QObject* owner)
{
    auto box = std::make_shared<Mailbox>();
    box->owner = owner;
    // Direct: runs on the owner's thread, in its destructor. The connection
    // holds the box only weakly, so the two do not keep each other.
    box->watch = QObject::connect(owner, &QObject::destroyed, [weak = std::weak_ptr<Mailbox>(box)] {
        {
            // Ends posted already are dropped with the owner, after this:
            // their job, and with it the box, may be gone by now.
            const std::lock_guard posted(postLock());
        }
        if (const auto box = weak.lock()) {
            const std::lock_guard lock(box->mutex);
            box->owner = nullptr;
        }
    });
    return box;
}

// Runs `work` on the job pool and posts its end to `deliver` on the owner's
// thread, from its event loop, never inside this call; nothing once the
// owner's destruction has begun. The task ends after the post.
template <class T, class Work, class Deliver>
std::shared_ptr<JobPool::Task> runAndPost(QObject* owner, Work work, CancelToken token, Deliver deliver)
{
    return JobPool::run([box = mailboxOf(owner), work = std::optional<Work>(std::move(work)),
                            token = std::move(token), deliver = std::move(deliver)]() mutable noexcept {
        Ended<T> ended = runGuarded<T>(*work, token);
        work.reset(); // what it holds goes here, on the worker
        const std::lock_guard lock(box->mutex);
        if (!box->owner)
            return;
        const std::lock_guard posting(postLock());
        try {
            QMetaObject::invokeMethod(
                box->owner,
                [watch = box->watch, deliver = std::move(deliver), ended = std::move(ended)]() mutable {
                    {
                        const std::lock_guard taken(postLock());
                    }
                    QObject::disconnect(watch);
                    deliver(std::move(ended));
                },
                Qt::QueuedConnection);
        } catch (...) {
            // No memory left for the event: the end is lost, and nothing
            // may leave the worker.
        }
    });
}

// Hands a job's end to its owner on the owner's thread: the value to
// `apply`, a failure to `failed`. An `apply` that throws (it may allocate
// where memory has just run out) is a failure of the job like any other;
// nothing either throws leaves the event loop's step.
template <class T, class Apply>
void deliverEnd(Ended<T>& ended, Apply& apply, const FailureSink& failed) noexcept
{
    const auto tell = [&failed](const JobFailure& failure) {
        if (failed)
            failed(failure);
    };
    if (ended.index() == 1)
        Guard::run([&] { apply(std::move(std::get<1>(ended))); }, tell);
    else if (ended.index() == 2)
        Guard::run([&] { tell(std::get<2>(ended)); }, [](const JobFailure&) {});
}

} // namespace JobDetail

// Hands the value of `future` (a job of someone else's, such as a prompt) to
// `next` on the owner's thread, always from its event loop and never inside
// this call, even when the future has already finished; nothing once the
// owner is gone.
template <class R, class Next> void whenFinished(const QFuture<R>& future, QObject* owner, Next next)
{
    // A watcher, unlike a continuation, is safe against a future that ends
    // while it is being attached; it reports a future that has ended already
    // through the event loop too.
    auto* watcher = new QFutureWatcher<R>(owner);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, owner, [watcher, next = std::move(next)]() mutable {
            watcher->deleteLater();
            next(watcher->future().result());
        });
    watcher->setFuture(future);
}

// Runs `work` once on the job pool and hands its value to `apply` on
// the owner's thread, unless the owner is gone by then (an export whose
// screen closed still finishes; only its answer is dropped). A throwing job
// calls `failed` with why instead. `work` takes nothing or a CancelToken
// (never set here), and reads only what it holds (Borrows::nothing).
template <class Work, class Apply, class Failed>
void runJob(QObject* owner, Work work, Apply apply, Failed failed)
{
    using T = typename JobDetail::ResultOf<Work>::type;
    JobDetail::runAndPost<T>(owner, std::move(work), CancelToken(),
        [apply = std::move(apply), failed = FailureSink(std::move(failed))](
            JobDetail::Ended<T> ended) mutable { JobDetail::deliverEnd(ended, apply, failed); });
}

// Drops `value` on a worker: the last reference to a capture or a large
// tree frees millions of objects (hundreds of milliseconds), which never
// happens on the GUI thread. What it holds must be safe to free there.
template <class T> void destroyInBackground(T value)
{
    JobPool::run([holder = std::optional<T>(std::move(value))]() mutable noexcept { holder.reset(); });
}

// The latest of a series of background jobs of one owner (a screen or an
// item model): each start supersedes and cancels the one before, and only
// the latest result is applied, on the owner's thread. The owner is the
// QObject whose thread applies results; a destroyed owner (or this runner)
// drops every result. What a job may read: see Borrows. GUI thread.
template <class T> class LatestJob {
public:
    using Apply = std::function<void(T)>;
    using Settled = std::function<void(JobOutcome)>;

    // `failed` hears the latest job's failure; `borrows` says what the jobs
    // read besides what they hold.
    LatestJob(QObject* owner, FailureSink failed, Borrows borrows = Borrows::nothing)
        : m_owner(owner)
        , m_borrows(borrows)
        , m_state(std::make_shared<State>())
    {
        m_state->failed = std::move(failed);
    }
    ~LatestJob()
    {
        cancel();
        m_state->alive = false;
        for (const auto& task : m_running) {
            if (!task->withdraw() && m_borrows == Borrows::members)
                task->wait();
        }
    }
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    // A hook that hears every outcome (status texts, tests).
    void onSettled(Settled settled) { m_state->settled = std::move(settled); }

    // Starts `work` (taking a CancelToken, returning T, or std::optional<T>
    // with nullopt meaning it gave up) on the job pool; `apply` gets its
    // value on the owner's thread if it is still the latest.
    template <class Work> void start(Work work, Apply apply)
    {
        cancelRunning();
        const std::uint64_t generation = ++m_state->generation;
        CancelToken token;
        pruneRunning();
        // Nothing after the job is on the pool may throw: a job no one
        // tracks would be neither withdrawn nor waited for.
        m_running.reserve(m_running.size() + 1);
        m_running.push_back(JobDetail::runAndPost<T>(m_owner, std::move(work), token,
            [state = m_state, generation, apply = std::move(apply)](
                JobDetail::Ended<T> ended) mutable { settle(state, generation, std::move(ended), apply); }));
        m_token = std::move(token);
        m_state->pending = true;
    }

    // Drops the running job's result and sets its token.
    void cancel()
    {
        cancelRunning();
        ++m_state->generation;
        m_state->pending = false;
    }

    // The latest job has not settled yet.
    bool isRunning() const { return m_state->pending; }

private:
    struct State {
        std::uint64_t generation = 0;
        bool pending = false;
        bool alive = true; // false once the runner is destroyed
        FailureSink failed;
        Settled settled;
    };

    static void settle(const std::shared_ptr<State>& state, std::uint64_t generation,
        JobDetail::Ended<T> ended, Apply& apply)
    {
        if (!state->alive)
            return;
        JobOutcome outcome = JobOutcome::stale;
        const bool latest = generation == state->generation;
        if (ended.index() == 0)
            outcome = JobOutcome::cancelled;
        else if (!latest)
            outcome = JobOutcome::stale;
        else if (ended.index() == 2)
            outcome = JobOutcome::failed;
        else
            outcome = JobOutcome::applied;
        if (latest)
            state->pending = false;
        // Copies: a handler may start the next job or destroy the runner
        // (`state` stays, held by this job), and a runner destroyed hears
        // nothing more.
        const Settled settled = state->settled;
        if (outcome == JobOutcome::applied || outcome == JobOutcome::failed)
            JobDetail::deliverEnd(ended, apply, state->failed);
        if (settled && state->alive)
            settled(outcome);
    }

    void cancelRunning()
    {
        if (m_token)
            m_token->cancel();
        m_token.reset();
    }
    void pruneRunning()
    {
        std::erase_if(m_running, [](const auto& task) { return task->isFinished(); });
    }

    QObject* m_owner;
    Borrows m_borrows;
    std::shared_ptr<State> m_state;
    std::optional<CancelToken> m_token;
    std::vector<std::shared_ptr<JobPool::Task>> m_running;
};
