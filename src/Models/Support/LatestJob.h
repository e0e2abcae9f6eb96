#pragma once

#include "Support/JobPool.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QList>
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

// How a background job of a screen ended, the same words everywhere:
//  - applied:   it was the latest job and its result reached its owner;
//  - stale:     it finished, but a newer start or a cancel came before its
//               result reached the GUI thread: the result is dropped;
//  - cancelled: its token was set before it returned (a newer start or a
//               cancel): nothing to apply;
//  - failed:    it threw; the latest job's failure goes to the failure
//               handler, an older one's is dropped like a stale result.
// An owner destroyed meanwhile hears nothing at all.
enum class JobOutcome { applied, stale, cancelled, failed };

// Why a job threw: it ran out of memory, or the text of what it threw. Every
// owner tells the user from this, so the words are the same everywhere.
struct JobFailure {
    bool outOfMemory = false;
    QString message; // empty when out of memory: telling of it allocates nothing

    // "not enough memory", or the thrown text ("unknown error" when it had none).
    QString reason() const;
    // A sentence about what could not be done, `doing` being its infinitive
    // ("filter the events"): "Not enough memory to filter the events" or
    // "Couldn't filter the events: <message>".
    QString sentence(const QString& doing) const;

    bool operator==(const JobFailure&) const = default;
};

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
    } catch (const std::bad_alloc&) {
        return Ended<T>(std::in_place_index<2>, JobFailure{true, {}});
    } catch (const std::exception& error) {
        return Ended<T>(std::in_place_index<2>, JobFailure{false, QString::fromUtf8(error.what())});
    } catch (...) {
        return Ended<T>(std::in_place_index<2>, JobFailure{});
    }
}

// The owner as the end of a job sees it: null from the moment its
// destruction begins. A job posts its end to the owner under the lock, and
// the owner's destruction takes the lock before Qt drops the events posted
// to it, so an end is either posted in time to be dropped with the owner or
// not posted at all. The post is the job's last step, before its future
// finishes, so a wait for the future is a wait for the post too. (Qt 6.4's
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
        if (const auto box = weak.lock()) {
            const std::lock_guard lock(box->mutex);
            box->owner = nullptr;
        }
    });
    return box;
}

// Runs `work` on the job pool and posts its end to `deliver` on the owner's
// thread, from its event loop, never inside this call; nothing once the
// owner's destruction has begun. The future finishes after the post.
template <class T, class Work, class Deliver>
QFuture<void> runAndPost(QObject* owner, Work work, CancelToken token, Deliver deliver)
{
    return JobPool::run([box = mailboxOf(owner), work = std::move(work), token = std::move(token),
                            deliver = std::move(deliver)]() mutable {
        Ended<T> ended = runGuarded<T>(work, token);
        const std::lock_guard lock(box->mutex);
        if (!box->owner)
            return;
        QMetaObject::invokeMethod(
            box->owner,
            [watch = box->watch, deliver = std::move(deliver), ended = std::move(ended)]() mutable {
                QObject::disconnect(watch);
                deliver(std::move(ended));
            },
            Qt::QueuedConnection);
    });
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
// calls `failed` with the message instead. `work` takes nothing or a
// CancelToken (never set here). `Apply` takes the value.
template <class Work, class Apply, class Failed = std::nullptr_t>
void runJob(QObject* owner, Work work, Apply apply, Failed failed = nullptr)
{
    using T = typename JobDetail::ResultOf<Work>::type;
    JobDetail::runAndPost<T>(owner, std::move(work), CancelToken(),
        [apply = std::move(apply), failed = std::move(failed)](JobDetail::Ended<T> ended) mutable {
            if (ended.index() == 1) {
                apply(std::move(std::get<1>(ended)));
            } else if (ended.index() == 2) {
                if constexpr (!std::is_same_v<Failed, std::nullptr_t>)
                    failed(std::get<2>(ended));
            }
        });
}

// The latest of a series of background jobs of one owner (a screen or an
// item model): each start supersedes and cancels the one before, and only
// the latest result is applied, on the owner's thread. The owner is the
// QObject whose thread applies results; a destroyed owner (or this runner)
// drops every result. Jobs receive everything they read by value or
// shared pointer. GUI thread.
template <class T> class LatestJob {
public:
    using Apply = std::function<void(T)>;
    using Failed = std::function<void(const JobFailure&)>;
    using Settled = std::function<void(JobOutcome)>;

    // `waitOnDestroy`: the destructor waits for a running job (after
    // cancelling it) because the job borrows something the owner holds.
    explicit LatestJob(QObject* owner, bool waitOnDestroy = false)
        : m_owner(owner)
        , m_wait(waitOnDestroy)
        , m_state(std::make_shared<State>())
    { }
    ~LatestJob()
    {
        cancel();
        m_state->alive = false;
        if (m_wait) {
            for (QFuture<void>& running : m_running)
                running.waitForFinished();
        }
    }
    LatestJob(const LatestJob&) = delete;
    LatestJob& operator=(const LatestJob&) = delete;

    // The failure handler of every job (the latest's failure only), and a
    // hook that hears every outcome (status texts, tests).
    void onFailure(Failed failed) { m_state->failed = std::move(failed); }
    void onSettled(Settled settled) { m_state->settled = std::move(settled); }

    // Starts `work` (taking a CancelToken, returning T, or std::optional<T>
    // with nullopt meaning it gave up) on the job pool; `apply` gets its
    // value on the owner's thread if it is still the latest.
    template <class Work> void start(Work work, Apply apply)
    {
        cancelRunning();
        const std::uint64_t generation = ++m_state->generation;
        m_state->pending = true;
        CancelToken token;
        m_token = token;
        pruneRunning();
        m_running.append(JobDetail::runAndPost<T>(m_owner, std::move(work), token,
            [state = m_state, generation, apply = std::move(apply)](
                JobDetail::Ended<T> ended) mutable { settle(*state, generation, std::move(ended), apply); }));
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
        bool alive = true;
        Failed failed;
        Settled settled;
    };

    static void settle(State& state, std::uint64_t generation, JobDetail::Ended<T> ended, Apply& apply)
    {
        if (!state.alive)
            return;
        JobOutcome outcome = JobOutcome::stale;
        const bool latest = generation == state.generation;
        if (ended.index() == 0)
            outcome = JobOutcome::cancelled;
        else if (!latest)
            outcome = JobOutcome::stale;
        else if (ended.index() == 2)
            outcome = JobOutcome::failed;
        else
            outcome = JobOutcome::applied;
        if (latest)
            state.pending = false;
        // Copies: a handler may start the next job or destroy the owner.
        const Settled settled = state.settled;
        if (outcome == JobOutcome::applied)
            apply(std::move(std::get<1>(ended)));
        else if (outcome == JobOutcome::failed && state.failed)
            Failed(state.failed)(std::get<2>(ended));
        if (settled)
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
        m_running.removeIf([](const QFuture<void>& future) { return future.isFinished(); });
    }

    QObject* m_owner;
    bool m_wait;
    std::shared_ptr<State> m_state;
    std::optional<CancelToken> m_token;
    QList<QFuture<void>> m_running;
};
