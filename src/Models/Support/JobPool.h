#pragma once

#include <QRunnable>
#include <QThreadPool>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

// The threads every background job of the window runs on, apart from Qt's
// global pool. The raster paint engine splits a large fill across the global
// pool and waits for the pieces on the GUI thread, so a job holding one of
// its threads delays a repaint. These threads also run below the GUI
// thread's priority: a 10 MB event's tree and pretty text, built beside the
// GUI thread, kept it waiting for a core for 80-180 ms at a time.
//
// Only the runners of Support/ (LatestJob, runJob, JobList) put work here;
// screens and models go through them.
namespace JobPool {

// The pool: half the cores, at least two threads. It goes with the
// application object, waiting for running jobs as Qt's own pool does.
// Any thread.
QThreadPool* instance();

// Lowers the calling thread's scheduling priority, once per thread, if it
// is one of the pool's. Every job on the pool calls it first. Not for jobs that start processes which
// must keep their priority (children inherit it).
void lowerThisThread();

// One piece of work put on the pool. Whoever holds it can wait for it to
// end, or withdraw it while it has not started, and neither ever runs it on
// the calling thread (Qt's own waits run a job still queued on the waiting
// thread: a job meant for a worker would run on the GUI thread, inside an
// owner's destructor). The hand-over to the worker and the end are marked
// under a std::mutex, which ThreadSanitizer sees.
class Task : public QRunnable {
public:
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    // Blocks until the work has returned, or was withdrawn.
    void wait();
    // Takes the work off the pool's queue if no thread has taken it yet:
    // true then, and it never runs. False when it has started or ended.
    bool withdraw();
    bool isFinished() const;

    // Puts `task` on the pool, which keeps it alive until it has run or
    // been withdrawn (JobPool::run).
    static void start(std::shared_ptr<Task> task);
    // The pool's entry point.
    void run() final;

protected:
    Task() { setAutoDelete(false); } // owned by its holders, never by the pool
    virtual void work() noexcept = 0;

private:
    enum class Stage { queued, running, ended };
    mutable std::mutex m_mutex;
    std::condition_variable m_ended;
    Stage m_stage = Stage::queued;
    std::shared_ptr<Task> m_self; // keeps it alive while the pool holds it
};

namespace Detail {
template <class Work> class TaskOf final : public Task {
public:
    explicit TaskOf(Work work)
        : m_work(std::move(work))
    { }

private:
    void work() noexcept override { m_work(); }
    Work m_work;
};
} // namespace Detail

// Runs `work` (which must not throw: the runners catch everything first) on
// the pool, on a lowered thread.
template <class Work> std::shared_ptr<Task> run(Work work)
{
    auto task = std::make_shared<Detail::TaskOf<Work>>(std::move(work));
    Task::start(task);
    return task;
}

} // namespace JobPool
