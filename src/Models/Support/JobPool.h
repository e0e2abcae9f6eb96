#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

// The threads every background job of the window runs on, apart from Qt's
// global pool. The raster paint engine splits a large fill across the global
// pool and waits for the pieces on the GUI thread, so a job holding one of
// its threads delays a repaint. These threads also run below the GUI
// thread's priority: a 10 MB event's tree and pretty text, built beside the
// GUI thread, kept it waiting for a core for 80-180 ms at a time.
namespace JobPool {

// The pool: half the cores, at least two threads. It goes with the
// application object, waiting for running jobs as Qt's own pool does.
// Any thread.
QThreadPool* instance();

// Lowers the calling thread's scheduling priority, once per thread, if it
// is one of the pool's. Every job on the pool calls it first. Not for jobs that start processes which
// must keep their priority (children inherit it).
void lowerThisThread();

// Runs `work` on the pool; a QFuture of its value.
template <class Work> auto run(Work work)
{
    return QtConcurrent::run(instance(), [work = std::move(work)]() mutable {
        lowerThisThread();
        return work();
    });
}

} // namespace JobPool
