#include "Support/JobPool.h"

#include "Support/WorkerPool.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <utility>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Qt's pool hands a task to its thread under locks of its own, which
// ThreadSanitizer does not see in a Qt built without it; these two calls
// tell it of the hand-over (the task's address is the key), so that what
// the starter wrote before starting a task is known to come before its run.
#if defined(__SANITIZE_THREAD__)
#define QUESSABRIN_TSAN_ANNOTATIONS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUESSABRIN_TSAN_ANNOTATIONS 1
#endif
#endif
#ifdef QUESSABRIN_TSAN_ANNOTATIONS
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace {

void handingOver([[maybe_unused]] void* task)
{
#ifdef QUESSABRIN_TSAN_ANNOTATIONS
    __tsan_release(task);
#endif
}

void takenOver([[maybe_unused]] void* task)
{
#ifdef QUESSABRIN_TSAN_ANNOTATIONS
    __tsan_acquire(task);
#endif
}

// Nice steps below the GUI thread. Within the process's scheduling group a
// nice-10 thread weighs a tenth of a nice-0 one; when the GUI thread is idle
// the jobs still get the whole group's share.
constexpr int kNiceSteps = 10;

QBasicMutex g_mutex;
QThreadPool* g_pool = nullptr;

// From the application object's destructor: running jobs end first.
void dropPool()
{
    QThreadPool* pool = nullptr;
    {
        const QMutexLocker lock(&g_mutex);
        pool = std::exchange(g_pool, nullptr);
    }
    delete pool;
}

} // namespace

QThreadPool* JobPool::instance()
{
    const QMutexLocker lock(&g_mutex);
    if (!g_pool) {
        g_pool = new QThreadPool;
        g_pool->setObjectName(QStringLiteral("JobPool"));
        // The other half stays free for the GUI thread and Qt's painting helpers.
        g_pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        qAddPostRoutine(dropPool);
        // The core's workers, which a load or a filter fans out on, start
        // here on the thread asking for the pool (the GUI thread), at its
        // priority: started by the first job that used them, they would
        // inherit that job's lowered priority for the rest of the run, and a
        // load would yield to every other program on the machine.
        WorkerPool::shared();
    }
    return g_pool;
}

void JobPool::lowerThisThread()
{
#ifdef __linux__
    // Linux keeps a nice value per thread; raising one's own needs no privilege.
    thread_local bool lowered = false;
    if (lowered)
        return;
    // Only the pool's own threads: another thread that ran a job (Qt's own
    // waits run a job still queued on the waiting thread; the runners' never
    // do) would never get its priority back.
    if (!instance()->contains(QThread::currentThread()))
        return;
    lowered = true;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno == 0)
        ::setpriority(PRIO_PROCESS, thread, std::min(current + kNiceSteps, 19));
#endif
}

void JobPool::Task::start(std::shared_ptr<Task> task)
{
    Task* const raw = task.get();
    {
        // Written before the pool has it; the worker reads it under the
        // same lock, which orders everything the work holds before its run.
        const std::lock_guard lock(raw->m_mutex);
        raw->m_self = std::move(task);
    }
    handingOver(raw);
    try {
        instance()->start(raw);
    } catch (...) {
        // Not queued (no memory for the queue): it lets go of itself, and
        // the caller hears why.
        std::shared_ptr<Task> self;
        {
            const std::lock_guard lock(raw->m_mutex);
            raw->m_stage = Stage::ended;
            self = std::move(raw->m_self);
        }
        throw;
    }
}

void JobPool::Task::run()
{
    takenOver(this);
    std::shared_ptr<Task> keep; // the last reference may go with this frame
    {
        const std::lock_guard lock(m_mutex);
        if (m_stage != Stage::queued)
            return;
        m_stage = Stage::running;
        keep = std::move(m_self);
    }
    lowerThisThread();
    work();
    {
        const std::lock_guard lock(m_mutex);
        m_stage = Stage::ended;
    }
    m_ended.notify_all();
}

void JobPool::Task::wait()
{
    std::unique_lock lock(m_mutex);
    m_ended.wait(lock, [this] { return m_stage == Stage::ended; });
}

bool JobPool::Task::withdraw()
{
    std::shared_ptr<Task> self;
    {
        const std::lock_guard lock(m_mutex);
        if (m_stage != Stage::queued)
            return false;
    }
    // The pool's lock decides between this and a thread taking it.
    if (!instance()->tryTake(this))
        return false;
    {
        const std::lock_guard lock(m_mutex);
        m_stage = Stage::ended;
        self = std::move(m_self); // released after the lock; the caller holds another
    }
    m_ended.notify_all();
    return true;
}

bool JobPool::Task::isFinished() const
{
    const std::lock_guard lock(m_mutex);
    return m_stage == Stage::ended;
}
