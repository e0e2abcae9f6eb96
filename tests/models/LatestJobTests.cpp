#include "Support/LatestJob.h"

#include "Support/JobList.h"
#include "Support/WorkerPool.h"

#include "Support/JobPool.h"

#include "../support/PoolGate.h"
#include "../support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include <sys/resource.h>

namespace {

// A runner cannot be made without a failure sink, nor told what its jobs
// borrow with a bare bool.
static_assert(!std::is_constructible_v<LatestJob<int>, QObject*>);
static_assert(!std::is_constructible_v<LatestJob<int>, QObject*, bool>);
static_assert(!std::is_constructible_v<LatestJob<int>, QObject*, FailureSink, bool>);
static_assert(std::is_constructible_v<LatestJob<int>, QObject*, FailureSink, Borrows>);

// One owner, one runner, and what reached the owner's thread.
class Harness {
public:
    Harness()
    {
        job->onSettled([this](JobOutcome outcome) { outcomes.push_back(outcome); });
    }

    // A job that returns `value` once the gate opens, ignoring its token.
    void startGated(int value)
    {
        job->start(
            [gate = m_gate, value] {
                while (!gate->load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return value;
            },
            [this](int result) { applied.push_back(result); });
    }
    void start(int value)
    {
        job->start(
            [value, calls = calls] {
                ++*calls;
                return value;
            },
            [this](int result) { applied.push_back(result); });
    }
    // Every pool thread busy until the workers finish: a job started now
    // waits in the pool's queue.
    void fillPool() { m_full.emplace(); }
    void startThrowing(std::string message)
    {
        job->start([message]() -> int { throw std::runtime_error(message); },
            [this](int result) { applied.push_back(result); });
    }
    // Gives up as a cancelled core loop does.
    void startGivingUp()
    {
        job->start([](const CancelToken&) -> std::optional<int> { return std::nullopt; },
            [this](int result) { applied.push_back(result); });
    }
    // Lets every worker end without handing anything to the GUI thread yet.
    void finishWorkers()
    {
        m_gate->store(true);
        if (m_full)
            m_full->release();
        JobPool::instance()->waitForDone();
    }
    void deliver()
    {
        finishWorkers();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    std::vector<int> applied;
    std::vector<JobOutcome> outcomes;
    QStringList failures;
    std::unique_ptr<LatestJob<int>> job = std::make_unique<LatestJob<int>>(
        owner.get(), [this](const JobFailure& failure) { failures.append(failure.reason()); });
    // How many times the jobs of start() were called.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

private:
    std::shared_ptr<std::atomic<bool>> m_gate = std::make_shared<std::atomic<bool>>(false);
    std::optional<PoolGate> m_full;
};

struct Case {
    std::string_view name;
    std::function<void(Harness&)> drive;
    std::vector<int> applied;
    std::vector<JobOutcome> outcomes; // in any order: jobs may end in any order
    QStringList failures;
    bool runningAfter = false;
    int calls = -1; // of start()'s jobs, when it matters
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

using O = JobOutcome;

const Case kCases[] = {
    {"OneJobIsApplied", [](Harness& h) { h.start(1); }, {1}, {O::applied}, {}},
    {"LatestWinsAndCancelsTheOneBefore",
        [](Harness& h) {
            h.startGated(1);
            h.start(2);
        },
        {2}, {O::cancelled, O::applied}, {}},
    {"AFinishedJobOvertakenOnTheWayIsStale",
        [](Harness& h) {
            h.start(1);
            h.finishWorkers(); // done, its result not yet on the GUI thread
            h.start(2);
        },
        {2}, {O::stale, O::applied}, {}},
    {"CancelDropsTheRunningJob",
        [](Harness& h) {
            h.startGated(1);
            h.job->cancel();
        },
        {}, {O::cancelled}, {}},
    {"AJobThatGivesUpIsCancelled", [](Harness& h) { h.startGivingUp(); }, {}, {O::cancelled}, {}},
    {"AnExceptionIsAFailureWithItsMessage", [](Harness& h) { h.startThrowing("disk gone"); }, {}, {O::failed},
        {QStringLiteral("disk gone")}},
    {"AnOvertakenFailureIsStaleAndSilent",
        [](Harness& h) {
            h.startThrowing("old");
            h.finishWorkers();
            h.start(3);
        },
        {3}, {O::stale, O::applied}, {}},
    {"OwnerDestroyedMidJobHearsNothing",
        [](Harness& h) {
            h.startGated(1);
            h.owner.reset();
        },
        {}, {}, {}, true},
    {"RunnerDestroyedMidJobHearsNothing",
        [](Harness& h) {
            h.startGated(1);
            h.job.reset();
        },
        {}, {}, {}},
    // Its inputs are out of date and its owner may be going: it never runs.
    {"ACancelledJobStillQueuedIsNeverCalled",
        [](Harness& h) {
            h.fillPool();
            h.start(1);
            h.job->cancel();
        },
        {}, {O::cancelled}, {}, false, 0},
    {"ASupersededJobStillQueuedIsNeverCalled",
        [](Harness& h) {
            h.fillPool();
            h.start(1);
            h.start(2);
        },
        {2}, {O::cancelled, O::applied}, {}, false, 1},
    // The runner goes inside its own apply: nothing of it is heard after.
    {"AnApplyThatDestroysTheRunnerEndsItsReport",
        [](Harness& h) {
            h.job->start([] { return 1; },
                [&h](int result) {
                    h.applied.push_back(result);
                    h.job.reset();
                });
        },
        {1}, {}, {}},
};

class LatestJobTest : public ::testing::TestWithParam<Case> { };

TEST_P(LatestJobTest, OnlyTheLatestResultReachesItsOwner)
{
    const Case& c = GetParam();
    Harness h;
    c.drive(h);
    EXPECT_TRUE(h.applied.empty()) << "applied before the event loop ran";
    h.deliver();
    EXPECT_EQ(h.applied, c.applied);
    std::vector<JobOutcome> outcomes = h.outcomes;
    std::vector<JobOutcome> expected = c.outcomes;
    std::sort(outcomes.begin(), outcomes.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(outcomes, expected);
    EXPECT_EQ(h.failures, c.failures);
    if (h.job) {
        EXPECT_EQ(h.job->isRunning(), c.runningAfter);
    }
    if (c.calls >= 0) {
        EXPECT_EQ(h.calls->load(), c.calls);
    }
}

INSTANTIATE_TEST_SUITE_P(LatestJob, LatestJobTest, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LatestJob, OneShotJobsHandOverTheirValueOrTheirFailure)
{
    QObject owner;
    std::vector<int> values;
    QStringList failures;
    runJob(
        &owner, [] { return 7; }, [&](int value) { values.push_back(value); },
        [&](const JobFailure& failure) { failures.append(failure.reason()); });
    runJob(
        &owner, []() -> int { throw std::runtime_error("no space"); },
        [&](int value) { values.push_back(value); },
        [&](const JobFailure& failure) { failures.append(failure.reason()); });
    JobPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(values, std::vector<int>{7});
    EXPECT_EQ(failures, QStringList{QStringLiteral("no space")});
}

// `rounds` owners, each made with its job started by `startOwner` and
// deleted from 0 to 39 µs later: from before its job starts to after it has
// ended. Then every job ends and whatever was posted is delivered.
void destroyOwnersAsTheirJobsEnd(int rounds, const std::function<QObject*()>& startOwner)
{
    for (int i = 0; i < rounds; ++i) {
        QObject* owner = startOwner();
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i % 40);
        while (std::chrono::steady_clock::now() < until) { }
        delete owner;
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    JobPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// Owners destroyed while their jobs end, at every moment of the ending:
// none hears anything, and nothing is posted to one that is gone (the
// event loop would deliver it to freed memory).
TEST(LatestJob, OwnersDestroyedAsTheirJobsEndHearNothing)
{
    std::atomic<int> ended = 0;
    int delivered = 0;
    destroyOwnersAsTheirJobsEnd(3000, [&] {
        auto* owner = new QObject;
        runJob(
            owner, [&ended] { return ++ended; }, [&delivered](int) { ++delivered; },
            [&delivered](const JobFailure&) { ++delivered; });
        return owner;
    });
    EXPECT_EQ(ended.load(), 3000);
    EXPECT_EQ(delivered, 0);
}

// Every owner tells of a failure from the same two facts, so the words are
// the same on every screen; out of memory is said as such, never as the
// name of an exception.
TEST(JobFailure, TellsTheCauseInTheUsersWords)
{
    struct Case {
        JobFailure failure;
        QString reason;
        QString sentence;
    };
    const Case cases[] = {
        {{true, {}}, QStringLiteral("not enough memory"),
            QStringLiteral("Not enough memory to filter the events")},
        {{false, QStringLiteral("disk gone")}, QStringLiteral("disk gone"),
            QStringLiteral("Couldn't filter the events: disk gone")},
        {{false, {}}, QStringLiteral("unknown error"),
            QStringLiteral("Couldn't filter the events: unknown error")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.failure.reason(), c.reason);
        EXPECT_EQ(c.failure.sentence(QStringLiteral("filter the events")), c.sentence);
    }
}

// A failure caught anywhere (a thread's body, a slot) is told in the same
// words as a job's.
TEST(JobFailure, OfTheExceptionInFlight)
{
    const auto of = [](const std::function<void()>& fail) {
        try {
            fail();
        } catch (...) {
            return JobFailure::ofCurrentException();
        }
        return JobFailure{false, QStringLiteral("nothing thrown")};
    };
    EXPECT_EQ(of([] { throw std::bad_alloc(); }), (JobFailure{true, {}}));
    EXPECT_EQ(
        of([] { throw std::runtime_error("disk gone"); }), (JobFailure{false, QStringLiteral("disk gone")}));
    EXPECT_EQ(of([] { throw 7; }), JobFailure{});
    EXPECT_EQ(
        of([] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); }),
        (JobFailure{false, QStringLiteral("the system has no resources for another thread")}));
}

// Handing a value over can fail too (the owner allocates where memory has
// just run out): that is the job's failure, and a sink that throws in turn
// is dropped; nothing leaves the event loop's step, which would end the
// program.
TEST(LatestJob, AnApplyOrASinkThatThrowsStaysInItsStep)
{
    QObject owner;
    QStringList failures;
    LatestJob<int> job(&owner, [&](const JobFailure& failure) {
        failures.append(failure.reason());
        throw std::bad_alloc();
    });
    job.start([] { return 1; }, [](int) { throw std::runtime_error("no room for the rows"); });
    runJob(
        &owner, [] { return 2; }, [](int) { throw std::bad_alloc(); },
        [&](const JobFailure& failure) { failures.append(failure.reason()); });
    JobList list(&owner);
    list.run([]() -> int { throw std::runtime_error("bad input"); }, [](int) {},
        [](const JobFailure&) { throw std::bad_alloc(); });
    JobPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    failures.sort();
    EXPECT_EQ(
        failures, (QStringList{QStringLiteral("no room for the rows"), QStringLiteral("not enough memory")}));
}

// A job list hands every job's end to its owner, from the event loop: a
// value, or why it threw (running out of memory told apart from the rest).
TEST(JobList, EveryJobReportsItsValueOrWhyItThrew)
{
    QObject owner;
    JobList jobs(&owner);
    std::vector<int> values;
    std::vector<JobFailure> failures;
    const auto value = [&](int v) { values.push_back(v); };
    const auto failed = [&](const JobFailure& failure) { failures.push_back(failure); };
    jobs.run([] { return 1; }, value, failed);
    jobs.run([]() -> int { throw std::bad_alloc(); }, value, failed);
    jobs.run([]() -> int { throw std::runtime_error("no space"); }, value, failed);
    jobs.run([] { return 2; }, value, failed);
    EXPECT_TRUE(values.empty() && failures.empty()) << "delivered inside the call that started it";
    ASSERT_TRUE(waitUntil([&] { return values.size() + failures.size() == 4; }, std::chrono::seconds(10),
        [] { QCoreApplication::processEvents(); }));
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<int>{1, 2}));
    ASSERT_EQ(failures.size(), 2u);
    std::sort(failures.begin(), failures.end(),
        [](const JobFailure& a, const JobFailure& b) { return a.outOfMemory > b.outOfMemory; });
    EXPECT_EQ(failures[0], (JobFailure{true, {}}));
    EXPECT_EQ(failures[1], (JobFailure{false, QStringLiteral("no space")}));
}

// Destroying the list sets the token its running jobs read and waits for
// them: they borrow from the owner.
TEST(JobList, TheEndStopsAndWaitsForARunningJob)
{
    QObject owner;
    auto jobs = std::make_unique<JobList>(&owner);
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto borrowed = std::make_shared<std::atomic<bool>>(false);
    jobs->run(
        [token = jobs->token(), started, borrowed] {
            started->store(true);
            while (!token.isCancelled())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            borrowed->store(true);
            return 0;
        },
        [](int) {}, [](const JobFailure&) {});
    EXPECT_TRUE(jobs->isRunning());
    ASSERT_TRUE(waitUntil([&] { return started->load(); }, std::chrono::seconds(10)));
    jobs.reset();
    EXPECT_TRUE(borrowed->load()) << "the list went before its job ended";
}

// How a runner with a job still waiting in the pool's queue goes away.
struct Ending {
    std::string_view name;
    // Starts `work` on a new runner of `owner` and returns what ends it.
    std::function<std::function<void()>(QObject& owner, std::function<int()> work, std::vector<int>& values)>
        start;
    bool delivers; // the job runs later, on a worker, and its value arrives
};

void PrintTo(const Ending& e, std::ostream* os)
{
    *os << e.name;
}

const Ending kEndings[] = {
    {"JobListDestroyed",
        [](QObject& owner, std::function<int()> work, std::vector<int>& values) -> std::function<void()> {
            auto jobs = std::make_shared<std::unique_ptr<JobList>>(std::make_unique<JobList>(&owner));
            (*jobs)->run(
                work, [&values](int v) { values.push_back(v); }, [](const JobFailure&) {});
            return [jobs] { jobs->reset(); };
        },
        false},
    {"JobListWaitedFor",
        [](QObject& owner, std::function<int()> work, std::vector<int>& values) -> std::function<void()> {
            auto jobs = std::make_shared<JobList>(&owner);
            jobs->run(
                work, [&values](int v) { values.push_back(v); }, [](const JobFailure&) {});
            return [jobs] { jobs->waitForAll(); };
        },
        true},
    {"BorrowingLatestJobDestroyed",
        [](QObject& owner, std::function<int()> work, std::vector<int>& values) -> std::function<void()> {
            auto job = std::make_shared<std::unique_ptr<LatestJob<int>>>(std::make_unique<LatestJob<int>>(
                &owner, [](const JobFailure&) {}, Borrows::members));
            (*job)->start(work, [&values](int v) { values.push_back(v); });
            return [job] { job->reset(); };
        },
        false},
    {"LatestJobDestroyed",
        [](QObject& owner, std::function<int()> work, std::vector<int>& values) -> std::function<void()> {
            auto job = std::make_shared<std::unique_ptr<LatestJob<int>>>(
                std::make_unique<LatestJob<int>>(&owner, [](const JobFailure&) {}));
            (*job)->start(work, [&values](int v) { values.push_back(v); });
            return [job] { job->reset(); };
        },
        false},
};

class RunnerEnding : public ::testing::TestWithParam<Ending> { };

// Qt's own wait runs a job still queued on the waiting thread: a job meant
// for a worker would run on the GUI thread, inside an owner's destructor,
// at its priority. A job still queued when its runner goes is never called;
// one that is waited for runs on a worker, and its value arrives through
// the event loop, never inside the wait.
TEST_P(RunnerEnding, NothingRunsOnTheWaitingThread)
{
    const Ending& e = GetParam();
    const auto self = std::this_thread::get_id();
    auto onWaiter = std::make_shared<std::atomic<int>>(0);
    auto calls = std::make_shared<std::atomic<int>>(0);
    QObject owner;
    std::vector<int> values;
    std::function<void()> end; // holds the runner until the end of the test
    {
        PoolGate full; // every pool thread busy: the next job waits in the queue
        end = e.start(
            owner,
            [self, onWaiter, calls] {
                if (std::this_thread::get_id() == self)
                    ++*onWaiter;
                ++*calls;
                return 5;
            },
            values);
        if (e.delivers) {
            // A waiter waits until a thread is free: another thread opens the gate.
            std::thread opener([&full] { full.release(); });
            end();
            opener.join();
        } else {
            end();
            full.release();
        }
        EXPECT_TRUE(values.empty()) << "delivered inside the wait or the destructor";
    }
    JobPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(onWaiter->load(), 0);
    EXPECT_EQ(calls->load(), e.delivers ? 1 : 0);
    EXPECT_EQ(values, e.delivers ? std::vector<int>{5} : std::vector<int>{});
}

INSTANTIATE_TEST_SUITE_P(LatestJob, RunnerEnding, ::testing::ValuesIn(kEndings),
    [](const ::testing::TestParamInfo<Ending>& info) { return std::string(info.param.name); });

// An owner whose jobs borrow its members, destroyed at every moment of a
// job's ending: the runner, declared after what the job reads, waits for it
// before those members go, and nothing reaches the owner.
class BorrowingOwner : public QObject {
public:
    explicit BorrowingOwner(int* delivered)
        : m_delivered(delivered)
    { }
    void start()
    {
        m_job.start([this] { return static_cast<int>(m_numbers.size()) + m_numbers.back(); },
            [this](int) { ++*m_delivered; });
    }

private:
    int* m_delivered;
    std::vector<int> m_numbers = std::vector<int>(64, 1);
    LatestJob<int> m_job{this, [this](const JobFailure&) { ++*m_delivered; }, Borrows::members};
};

TEST(LatestJob, AnOwnerDestroyedAsItsBorrowingJobEndsHearsNothing)
{
    int delivered = 0;
    destroyOwnersAsTheirJobsEnd(2000, [&delivered] {
        auto* owner = new BorrowingOwner(&delivered);
        owner->start();
        return owner;
    });
    EXPECT_EQ(delivered, 0);
}

// Qt's raster painting splits large fills across the global pool and waits
// for the pieces on the GUI thread: jobs, however many, leave it alone, and
// run below the priority of the thread that started them.
struct Starter {
    std::string_view name;
    std::function<void(QObject& owner, std::function<void()> work)> start;
};

void PrintTo(const Starter& s, std::ostream* os)
{
    *os << s.name;
}

const Starter kStarters[] = {
    {"OneShot",
        [](QObject& owner, std::function<void()> work) {
            runJob(
                &owner,
                [work] {
                    work();
                    return 0;
                },
                [](int) {}, [](const JobFailure&) {});
        }},
    {"Latest",
        [](QObject& owner, std::function<void()> work) {
            // One runner per job: each start would cancel the one before.
            auto* job = new LatestJob<int>(&owner, [](const JobFailure&) {});
            QObject::connect(&owner, &QObject::destroyed, [job] { delete job; });
            job->start(
                [work] {
                    work();
                    return 0;
                },
                [](int) {});
        }},
    {"List",
        [](QObject& owner, std::function<void()> work) {
            auto* jobs = new JobList(&owner);
            QObject::connect(&owner, &QObject::destroyed, [jobs] { delete jobs; });
            jobs->run(
                [work] {
                    work();
                    return 0;
                },
                [](int) {}, [](const JobFailure&) {});
        }},
};

class JobThreads : public ::testing::TestWithParam<Starter> { };

TEST_P(JobThreads, LeaveQtsPoolFreeAndRunBelowTheirStarter)
{
    constexpr int kJobs = 16;
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto onGlobalPool = std::make_shared<std::atomic<int>>(0);
    auto started = std::make_shared<std::atomic<int>>(0);
    auto lowered = std::make_shared<std::atomic<int>>(0);
    const int starterNice = getpriority(PRIO_PROCESS, 0);
    {
        QObject owner;
        for (int i = 0; i < kJobs; ++i) {
            GetParam().start(owner, [=] {
                if (QThreadPool::globalInstance()->contains(QThread::currentThread()))
                    ++*onGlobalPool;
                errno = 0;
                const int nice = getpriority(PRIO_PROCESS, 0); // this thread's, on Linux
                if (errno == 0 && nice > starterNice)
                    ++*lowered;
                ++*started;
                while (!gate->load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
        }
        ASSERT_TRUE(waitUntil([&] { return started->load() > 0; }, std::chrono::seconds(10)));
        // With every job thread busy, a task on Qt's pool still starts at once.
        std::atomic<bool> ran = false;
        QThreadPool::globalInstance()->start([&ran] { ran = true; });
        EXPECT_TRUE(waitUntil([&] { return ran.load(); }, std::chrono::seconds(10)))
            << "Qt's pool was full of jobs";
        gate->store(true);
        JobPool::instance()->waitForDone();
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
    }
    EXPECT_EQ(started->load(), kJobs);
    EXPECT_EQ(onGlobalPool->load(), 0);
#ifdef __linux__
    if (starterNice < 19) { // a thread at the lowest priority has nowhere lower to go
        EXPECT_EQ(lowered->load(), kJobs);
    }
#endif
}

// A load fans out from its job onto the core's workers: they keep the
// priority of the thread that asked for the job pool, not the job's
// lowered one, or every load would yield to every other program.
TEST(JobPool, TheCoresWorkersKeepTheStartersPriority)
{
    const int starterNice = getpriority(PRIO_PROCESS, 0);
    std::mutex mutex;
    std::set<int> workerNices;
    runJob(
        QCoreApplication::instance(),
        [&] {
            const auto self = std::this_thread::get_id();
            WorkerPool::shared().parallelFor(256, WorkerPool::shared().parallelism(0), [&](std::size_t) {
                if (std::this_thread::get_id() == self) {
                    // The job's own share waits until a worker has taken
                    // one, however loaded the machine.
                    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (std::chrono::steady_clock::now() < until) {
                        {
                            const std::lock_guard lock(mutex);
                            if (!workerNices.empty())
                                return;
                        }
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                const std::lock_guard lock(mutex);
                workerNices.insert(getpriority(PRIO_PROCESS, 0));
            });
            return 0;
        },
        [](int) {}, [](const JobFailure&) {});
    JobPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    if (WorkerPool::shared().threadCount() == 0)
        GTEST_SKIP() << "one core: no workers";
    EXPECT_EQ(workerNices, std::set<int>{starterNice});
}

INSTANTIATE_TEST_SUITE_P(LatestJob, JobThreads, ::testing::ValuesIn(kStarters),
    [](const ::testing::TestParamInfo<Starter>& info) { return std::string(info.param.name); });

} // namespace
