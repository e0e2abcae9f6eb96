#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>

// Runs `work` on Qt's global pool and hands its result to `done` on the
// thread of `context` (the GUI thread), from its event loop. Starting a job
// advances `latest`, a counter that belongs to `context`; a result whose job
// is no longer the latest is dropped, and so is every result once `context`
// is destroyed.
// An exception in `work` is dropped with its job: it never crosses threads.
template <class Work, class Done>
void startLatest(QObject* context, std::uint64_t& latest, Work work, Done done)
{
    using Result = std::invoke_result_t<Work&>;
    const std::uint64_t job = ++latest;
    QtConcurrent::run([work = std::move(work)]() mutable -> std::optional<Result> {
        try {
            return work();
        } catch (...) {
            return std::nullopt;
        }
    }).then(context, [context, &latest, job, done = std::move(done)](std::optional<Result> result) mutable {
        // On the context's thread, which may be at once when the work ended
        // before this was attached: the result is applied from the event loop
        // either way, never inside the call that started the job. `latest`
        // lives as long as `context`, and a queued call dies with it.
        QMetaObject::invokeMethod(
            context,
            [&latest, job, done = std::move(done), result = std::move(result)]() mutable {
                if (job == latest && result)
                    done(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}
