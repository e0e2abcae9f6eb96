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
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace {

// One owner, one runner, and what reached the owner's thread.
class Harness {
public:
    Harness()
    {
        job->onFailure([this](const JobFailure& failure) { failures.append(failure.reason()); });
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
        job->start([value] { return value; }, [this](int result) { applied.push_back(result); });
    }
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
        JobPool::instance()->waitForDone();
    }
    void deliver()
    {
        finishWorkers();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    std::unique_ptr<LatestJob<int>> job = std::make_unique<LatestJob<int>>(owner.get());
    std::vector<int> applied;
    std::vector<JobOutcome> outcomes;
    QStringList failures;

private:
    std::shared_ptr<std::atomic<bool>> m_gate = std::make_shared<std::atomic<bool>>(false);
};

struct Case {
    std::string_view name;
    std::function<void(Harness&)> drive;
    std::vector<int> applied;
    std::vector<JobOutcome> outcomes; // in any order: jobs may end in any order
    QStringList failures;
    bool runningAfter = false;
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

// Owners destroyed while their jobs end, at every moment of the ending:
// none hears anything, and nothing is posted to one that is gone (the
// event loop would deliver it to freed memory).
TEST(LatestJob, OwnersDestroyedAsTheirJobsEndHearNothing)
{
    std::atomic<int> ended = 0;
    int delivered = 0;
    for (int i = 0; i < 3000; ++i) {
        auto* owner = new QObject;
        runJob(
            owner, [&ended] { return ++ended; }, [&delivered](int) { ++delivered; });
        // From before the job starts to after it has ended.
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(i % 40);
        while (std::chrono::steady_clock::now() < until) { }
        delete owner;
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    JobPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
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

// Cancelling sets the token the running jobs read, yet each still reports
// (an operation that waits for it goes on); later jobs get a fresh token.
// Destroying the list stops and waits for a job that borrows from its owner.
TEST(JobList, CancelReachesRunningJobsWhichStillReportAndTheEndWaits)
{
    QObject owner;
    auto jobs = std::make_unique<JobList>(&owner);
    std::vector<bool> stopped;
    const auto waitForToken = [](CancelToken token) {
        while (!token.isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    };
    jobs->run([token = jobs->token(), &waitForToken] { return waitForToken(token); },
        [&](bool value) { stopped.push_back(value); }, [](const JobFailure&) {});
    EXPECT_TRUE(jobs->isRunning());
    jobs->cancel();
    EXPECT_FALSE(jobs->token().isCancelled());
    ASSERT_TRUE(waitUntil([&] { return !stopped.empty(); }, std::chrono::seconds(10),
        [] { QCoreApplication::processEvents(); }));
    EXPECT_EQ(stopped, std::vector<bool>{true});

    // A job that ends only when the list goes: the destructor stops it and waits.
    auto borrowed = std::make_shared<std::atomic<bool>>(false);
    jobs->run(
        [token = jobs->token(), borrowed, &waitForToken] {
            waitForToken(token);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            borrowed->store(true);
            return 0;
        },
        [](int) {}, [](const JobFailure&) {});
    jobs.reset();
    EXPECT_TRUE(borrowed->load()) << "the list went before its job ended";
}

// A job still queued when its list goes may run inside the destructor's
// wait, on the owner's own thread; its end must not reach the owner, which
// is being torn down, and the thread keeps its priority. Waiting without
// destroying delivers from the event loop, never inside the wait.
TEST(JobList, NothingArrivesInsideAWaitNorAfterTheEnd)
{
    const int starterNice = getpriority(PRIO_PROCESS, 0);
    for (const bool destroy : {true, false}) {
        QObject owner;
        auto jobs = std::make_unique<JobList>(&owner);
        std::vector<int> values;
        {
            PoolGate full; // every pool thread busy: the next job waits in the queue
            jobs->run([] { return 5; }, [&](int v) { values.push_back(v); }, [](const JobFailure&) {});
            if (destroy)
                jobs.reset();
            else
                jobs->waitForAll();
            EXPECT_TRUE(values.empty())
                << (destroy ? "delivered to a list being destroyed" : "delivered inside the wait");
            EXPECT_EQ(getpriority(PRIO_PROCESS, 0), starterNice)
                << "the waiting thread kept the job's priority";
        }
        if (destroy) {
            JobPool::instance()->waitForDone();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            EXPECT_TRUE(values.empty());
        } else {
            EXPECT_TRUE(waitUntil([&] { return !values.empty(); }, std::chrono::seconds(10),
                [] { QCoreApplication::processEvents(); }));
            EXPECT_EQ(values, std::vector<int>{5});
        }
    }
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
                [](int) {});
        }},
    {"Latest",
        [](QObject& owner, std::function<void()> work) {
            // One runner per job: each start would cancel the one before.
            auto* job = new LatestJob<int>(&owner);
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
        [](int) {});
    JobPool::instance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    if (WorkerPool::shared().threadCount() == 0)
        GTEST_SKIP() << "one core: no workers";
    EXPECT_EQ(workerNices, std::set<int>{starterNice});
}

INSTANTIATE_TEST_SUITE_P(LatestJob, JobThreads, ::testing::ValuesIn(kStarters),
    [](const ::testing::TestParamInfo<Starter>& info) { return std::string(info.param.name); });

} // namespace
