#include "Live/LiveMonitor.h"

#include "../support/LiveMonitorTestAccess.h"
#include "Analysis/Detections.h"
#include "ES/ESCatalog.h"
#include "ES/UserResolver.h"
#include "Live/ESSystemStatus.h"
#include "Support/JobPool.h"

#include "../support/LiveMonitorFixture.h"
#include "../support/ProcessTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <stdexcept>
#include <sys/types.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using State = LiveMonitor::State;

QSet<QString> names(std::initializer_list<const char*> list)
{
    QSet<QString> set;
    for (const char* name : list)
        set.insert(QString::fromUtf8(name));
    return set;
}

std::vector<ESEvent> batch(std::int64_t firstID, int count)
{
    std::vector<ESEvent> events(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        events[static_cast<std::size_t>(i)].id = EventID{firstID + i};
        events[static_cast<std::size_t>(i)].type = "exit";
    }
    return events;
}

std::vector<std::int64_t> ids(const LiveEventsPtr& events)
{
    std::vector<std::int64_t> out;
    for (const ESEvent* e : events->list)
        out.push_back(raw(e->id));
    return out;
}

// The helper serving the capture folder `dir`, or 0.
pid_t helperOf(const QString& dir)
{
    return ProcessTable::withArguments({"--eslogger-helper", (dir + QStringLiteral("/pipe")).toStdString()});
}

// Gone once a capture has ended: after that no unexpected stop can be reported.
bool watchdogGone(const LiveMonitor& monitor)
{
    return monitor.findChild<QTimer*>(QStringLiteral("liveMonitor.watchdog")) == nullptr;
}

class Monitor : public LiveMonitorFixture {
protected:
    // Fast timings, a private temporary folder, no real eslogger, a clock the test sets.
    LiveMonitor::Environment environment()
    {
        auto env = fastEnvironment();
        env.esloggerPath = m_dir.filePath(QStringLiteral("no-eslogger"));
        env.now = [this] { return m_now; };
        return env;
    }

    QStringList leftoverFolders() const
    {
        return QDir(temporaryFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    std::chrono::steady_clock::time_point m_now{};
};

// The first matching rule wins; only "full disk access" ignores case.
struct ExplainCase {
    const char* name;
    const char* text;
    QString want;
};

class LiveMonitorExplain : public ::testing::TestWithParam<ExplainCase> { };

const ExplainCase kExplainCases[] = {
    {"NotPermitted", "ES_NEW_CLIENT_RESULT_ERR_NOT_PERMITTED", kFullDiskAccess},
    {"FullDiskAccessAnyCase", "needs Full Disk Access", kFullDiskAccess},
    {"TCC", "TCC refused", kFullDiskAccess},
    {"TCCLowerCaseUnchanged", "tcc refused", QStringLiteral("tcc refused")},
    {"TooManyClientsBeforeNotPrivileged", "TOO_MANY_CLIENTS and NOT_PRIVILEGED",
        QStringLiteral(
            "Too many Endpoint Security clients are running. Quit another ES tool and try again.")},
    {"NotPrivileged", "ERR_NOT_PRIVILEGED", QStringLiteral("eslogger must run as root.")},
    {"UnknownEvent", "Unknown event type: foo",
        QStringLiteral("eslogger rejected an event type that this macOS version doesn't support: Unknown "
                       "event type: foo")},
    {"InvalidValue", "Error: The value 'x' is invalid",
        QStringLiteral("eslogger rejected an event type that this macOS version doesn't support: Error: "
                       "The value 'x' "
                       "is invalid")},
    {"Empty", "", QString()},
    {"Other", "something else", QStringLiteral("something else")},
};

TEST_P(LiveMonitorExplain, Rules)
{
    EXPECT_EQ(LiveMonitor::explain(QString::fromUtf8(GetParam().text)), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(LiveMonitor, LiveMonitorExplain, ::testing::ValuesIn(kExplainCases),
    [](const auto& info) { return std::string(info.param.name); });

QSet<QString> essentialEvents()
{
    QSet<QString> essentials;
    for (const std::string_view name : presetEvents(ESPreset::essentials))
        essentials.insert(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    return essentials;
}

TEST_F(Monitor, SelectedEventsAreSavedSorted)
{
    LiveMonitor monitor(*m_settings, environment());
    EXPECT_EQ(monitor.selectedEvents(), essentialEvents());
    EXPECT_FALSE(m_settings->contains(QStringLiteral("live.events")));

    QSignalSpy changed(&monitor, &LiveMonitor::selectedEventsChanged);
    monitor.setSelectedEvents(names({"open", "exec", "fork"}));
    monitor.setSelectedEvents(names({"open", "exec", "fork"}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_settings->value(QStringLiteral("live.events")).toStringList(),
        (QStringList{QStringLiteral("exec"), QStringLiteral("fork"), QStringLiteral("open")}));
}

// A restart reads the saved file afresh. The QSettings of one process share a
// cache per file, so a copy under a new name stands for the restart: there a
// one-element list comes back as a plain string.
struct RestartCase {
    const char* name;
    QSet<QString> saved;
    QSet<QString> want; // empty: the essentials preset
};

class SelectedEventsRestart : public Monitor, public ::testing::WithParamInterface<RestartCase> { };

const RestartCase kRestartCases[] = {
    {"Two", names({"open", "exec"}), names({"exec", "open"})},
    {"One", names({"exec"}), names({"exec"})},
    {"None", {}, {}},
};

TEST_P(SelectedEventsRestart, ReadsWhatWasSaved)
{
    const RestartCase& c = GetParam();
    const QSet<QString> want = c.want.isEmpty() ? essentialEvents() : c.want;
    LiveMonitor(*m_settings, environment()).setSelectedEvents(c.saved);
    m_settings->sync();
    const QString copy = m_dir.filePath(QStringLiteral("restart.ini"));
    ASSERT_TRUE(QFile::copy(settingsPath(), copy));
    QSettings settings(copy, QSettings::IniFormat);
    if (c.saved.size() == 1) {
        EXPECT_EQ(settings.value(QStringLiteral("live.events")).typeId(), QMetaType::QString)
            << "the case this guards against";
    }
    LiveMonitor monitor(settings, environment());
    EXPECT_EQ(monitor.selectedEvents(), want);
    QStringList sorted(want.cbegin(), want.cend());
    sorted.sort();
    if (!c.saved.isEmpty()) {
        EXPECT_EQ(settings.value(QStringLiteral("live.events")).toStringList(), sorted);
    }
}

INSTANTIATE_TEST_SUITE_P(Monitor, SelectedEventsRestart, ::testing::ValuesIn(kRestartCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Monitor, BufferKeepsTheNewestUpToTheLimit)
{
    LiveMonitor monitor(*m_settings, environment());
    EXPECT_EQ(monitor.nextID(), EventID{10000000});
    QSignalSpy eventsChanged(&monitor, &LiveMonitor::eventsChanged);

    monitor.ingest(batch(10000000, 20000), 1000, EventID{10000000 + 20000});
    monitor.ingest(batch(10020000, 5), 50, EventID{10020007});
    EXPECT_EQ(eventsChanged.count(), 2);
    const LiveEventsPtr events = monitor.events();
    ASSERT_EQ(events->size(), 20000u);
    EXPECT_EQ(raw(events->list.front()->id), 10000005);
    EXPECT_EQ(raw(events->list.back()->id), 10020004);
    EXPECT_EQ(events->batches.size(), 2u);
    EXPECT_EQ(monitor.totalReceived(), 20005);
    EXPECT_EQ(monitor.bytesReceived(), 1050);
    EXPECT_EQ(monitor.nextID(), EventID{10020007});

    // Whole batches that fall out are released; a partly kept one stays.
    monitor.setBufferLimit(3);
    monitor.ingest(batch(1, 2), 1, EventID{3});
    monitor.ingest(batch(3, 2), 1, EventID{5});
    EXPECT_EQ(ids(monitor.events()), (std::vector<std::int64_t>{2, 3, 4}));
    EXPECT_EQ(monitor.events()->batches.size(), 2u);
    monitor.ingest(batch(5, 4), 1, EventID{9});
    EXPECT_EQ(ids(monitor.events()), (std::vector<std::int64_t>{6, 7, 8}));
    EXPECT_EQ(monitor.events()->batches.size(), 1u);
    // The snapshot taken earlier is untouched.
    EXPECT_EQ(events->size(), 20000u);
}

TEST_F(Monitor, RateOverTheLastFiveSeconds)
{
    LiveMonitor monitor(*m_settings, environment());
    monitor.ingest(batch(1, 10), 1, EventID{11});
    m_now += 1s;
    monitor.ingest(batch(11, 15), 1, EventID{26});
    EXPECT_DOUBLE_EQ(monitor.ratePerSecond(), 5.0);
    m_now += 5s;
    EXPECT_DOUBLE_EQ(monitor.ratePerSecond(), 5.0) << "only a batch changes the rate";
    m_now += 1s;
    monitor.ingest(batch(26, 4), 1, EventID{30});
    EXPECT_DOUBLE_EQ(monitor.ratePerSecond(), 0.8);
}

TEST_F(Monitor, PauseKeepsAFrozenCopyAndClearEmptiesIt)
{
    LiveMonitor monitor(*m_settings, environment());
    monitor.ingest(batch(1, 2), 10, EventID{3});
    EXPECT_EQ(monitor.pausedSnapshot(), nullptr);

    QSignalSpy paused(&monitor, &LiveMonitor::pausedChanged);
    monitor.setPaused(true);
    EXPECT_EQ(paused.count(), 1);
    ASSERT_NE(monitor.pausedSnapshot(), nullptr);
    monitor.ingest(batch(3, 3), 10, EventID{6});
    EXPECT_EQ(ids(monitor.events()), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ids(monitor.pausedSnapshot()), (std::vector<std::int64_t>{1, 2}));

    monitor.clear();
    EXPECT_TRUE(monitor.paused());
    ASSERT_NE(monitor.pausedSnapshot(), nullptr);
    EXPECT_TRUE(monitor.pausedSnapshot()->empty());
    EXPECT_TRUE(monitor.events()->empty());
    EXPECT_EQ(monitor.totalReceived(), 0);
    EXPECT_EQ(monitor.bytesReceived(), 0);
    EXPECT_EQ(monitor.nextID(), EventID{6}) << "clear() leaves the numbering";

    monitor.setPaused(false);
    EXPECT_EQ(monitor.pausedSnapshot(), nullptr);
}

// At most one analysis is pending; it covers everything that arrived before it
// ran, and one scheduled before a stop still runs and reports.
TEST_F(Monitor, AnalysisIsBatchedAndSurvivesAStop)
{
    auto env = environment();
    auto runs = std::make_shared<std::atomic<int>>(0);
    env.analyse = [runs](std::span<const ESEvent* const> events) {
        ++*runs;
        std::vector<Finding> findings;
        for (const ESEvent* e : events) {
            Finding f;
            f.rule = "seen";
            f.eventIDs = {e->id};
            findings.push_back(f);
        }
        return findings;
    };
    LiveMonitor monitor(*m_settings, env);
    std::vector<std::pair<std::size_t, std::size_t>> reported;
    QObject::connect(&monitor, &LiveMonitor::analysisFinished,
        [&](const FindingsPtr& findings, const LiveEventsPtr& events) {
            reported.emplace_back(findings->size(), events->size());
        });
    QSignalSpy findingsChanged(&monitor, &LiveMonitor::findingsChanged);

    monitor.ingest(batch(1, 2), 1, EventID{3});
    monitor.ingest(batch(3, 1), 1, EventID{4});
    monitor.ingest(batch(4, 1), 1, EventID{5});
    ASSERT_TRUE(findingsChanged.wait(10000));
    EXPECT_EQ(runs->load(), 1);
    EXPECT_EQ(monitor.findings()->size(), 4u);
    EXPECT_EQ(reported, (std::vector<std::pair<std::size_t, std::size_t>>{{4, 4}}));

    monitor.ingest(batch(5, 1), 1, EventID{6});
    monitor.stop();
    ASSERT_TRUE(findingsChanged.wait(10000));
    EXPECT_EQ(runs->load(), 2);
    EXPECT_EQ(reported.back(), (std::pair<std::size_t, std::size_t>{5, 5}));
}

// Holds the first analysis on its worker until the test opens it.
struct AnalysisGate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> calls{0};

    void pass()
    {
        if (calls++ > 0)
            return;
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// An analysis under way when the buffer is cleared describes events that are
// gone: it never reports, and the next one covers only what arrived after the
// clear. One under way at a stop is replaced by a fresh one over the buffer,
// which the stop keeps: it reports once.
struct AnalysisRaceCase {
    const char* name;
    bool clear; // else stop
    std::vector<std::size_t> reported; // sizes of the analysed snapshots
    std::vector<std::int64_t> findingIDs;
};

class AnalysisRace : public Monitor, public ::testing::WithParamInterface<AnalysisRaceCase> { };

const AnalysisRaceCase kAnalysisRaceCases[] = {
    {"Clear", true, {1}, {5}},
    {"Stop", false, {5}, {1, 2, 3, 4, 5}},
};

TEST_P(AnalysisRace, OnlyTheCurrentBufferIsReported)
{
    const AnalysisRaceCase& c = GetParam();
    auto env = environment();
    auto gate = std::make_shared<AnalysisGate>();
    env.analyse = [gate](std::span<const ESEvent* const> events) {
        gate->pass();
        std::vector<Finding> findings(events.size());
        for (std::size_t i = 0; i < events.size(); ++i)
            findings[i].eventIDs = {events[i]->id};
        return findings;
    };
    const auto release = qScopeGuard([&] { gate->release(); });
    LiveMonitor monitor(*m_settings, env);
    std::vector<std::size_t> reported;
    QObject::connect(&monitor, &LiveMonitor::analysisFinished,
        [&](const FindingsPtr&, const LiveEventsPtr& events) { reported.push_back(events->size()); });

    monitor.ingest(batch(1, 4), 1, EventID{5});
    ASSERT_TRUE(waitFor([&] { return gate->calls.load() > 0; }));
    if (c.clear)
        monitor.clear();
    else
        monitor.stop();
    gate->release();
    // The held job has handed its result back before the next batch arrives,
    // so that result is delivered before any later one.
    JobPool::instance()->waitForDone();
    monitor.ingest(batch(5, 1), 1, EventID{6});
    ASSERT_TRUE(waitFor([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, c.reported);
    std::vector<std::int64_t> findingIDs;
    for (const Finding& f : *monitor.findings())
        findingIDs.push_back(raw(f.eventIDs.front()));
    EXPECT_EQ(findingIDs, c.findingIDs);
}

INSTANTIATE_TEST_SUITE_P(Monitor, AnalysisRace, ::testing::ValuesIn(kAnalysisRaceCases),
    [](const auto& info) { return std::string(info.param.name); });

// Batches that arrive while an analysis runs find one due and schedule none:
// once it reports, the next one covers them, though nothing else arrives.
TEST_F(Monitor, BatchesThatArriveDuringAnAnalysisAreAnalysedNext)
{
    auto env = environment();
    auto gate = std::make_shared<AnalysisGate>();
    env.analyse = [gate](std::span<const ESEvent* const> events) {
        gate->pass();
        return std::vector<Finding>(events.size());
    };
    const auto release = qScopeGuard([&] { gate->release(); });
    LiveMonitor monitor(*m_settings, env);
    std::vector<std::size_t> reported;
    QObject::connect(&monitor, &LiveMonitor::analysisFinished,
        [&](const FindingsPtr&, const LiveEventsPtr& events) { reported.push_back(events->size()); });

    monitor.ingest(batch(1, 2), 1, EventID{3});
    ASSERT_TRUE(waitFor([&] { return gate->calls.load() > 0; }));
    monitor.ingest(batch(3, 1), 1, EventID{4});
    gate->release();
    ASSERT_TRUE(waitFor([&] { return reported.size() == 2; }));
    EXPECT_EQ(reported, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(monitor.findings()->size(), 3u);
}

// An analysis that throws reports nothing and leaves the findings of the last
// one that succeeded; the monitor says why it failed until the next analysis
// succeeds, a clear, or a start.
struct AnalysisFailureCase {
    const char* name;
    std::function<void()> fail;
    QString want;
};

class AnalysisFailure : public Monitor, public ::testing::WithParamInterface<AnalysisFailureCase> { };

const AnalysisFailureCase kAnalysisFailureCases[] = {
    {"Thrown", [] { throw std::runtime_error("the rule table is damaged"); },
        QStringLiteral("Couldn't analyse the live events: the rule table is damaged")},
    {"OutOfMemory", [] { throw std::bad_alloc(); },
        QStringLiteral("Not enough memory to analyse the live events")},
};

TEST_P(AnalysisFailure, KeepsTheFindingsAndSaysWhy)
{
    const AnalysisFailureCase& c = GetParam();
    auto env = environment();
    auto failing = std::make_shared<std::atomic<bool>>(false);
    env.analyse = [failing, fail = c.fail](std::span<const ESEvent* const> events) {
        if (failing->load())
            fail();
        return std::vector<Finding>(events.size());
    };
    LiveMonitor monitor(*m_settings, env);
    QSignalSpy finished(&monitor, &LiveMonitor::analysisFinished);
    QSignalSpy findingsChanged(&monitor, &LiveMonitor::findingsChanged);
    QSignalSpy errorChanged(&monitor, &LiveMonitor::analysisErrorChanged);
    const auto failNext = [&](std::int64_t id) {
        failing->store(true);
        monitor.ingest(batch(id, 1), 1, EventID{id + 1});
        return waitFor([&] { return monitor.analysisError().has_value(); });
    };

    monitor.ingest(batch(1, 2), 1, EventID{3});
    ASSERT_TRUE(waitFor([&] { return finished.count() == 1; }));
    const FindingsPtr good = monitor.findings();
    ASSERT_EQ(good->size(), 2u);
    EXPECT_EQ(monitor.analysisError(), std::nullopt);

    ASSERT_TRUE(failNext(3));
    EXPECT_EQ(monitor.analysisError(), c.want);
    EXPECT_EQ(errorChanged.count(), 1);
    EXPECT_EQ(monitor.findings(), good);
    EXPECT_EQ(findingsChanged.count(), 1);
    EXPECT_EQ(finished.count(), 1) << "only an analysis that succeeded reaches the alerts";

    failing->store(false);
    monitor.ingest(batch(4, 1), 1, EventID{5});
    ASSERT_TRUE(waitFor([&] { return finished.count() == 2; }));
    EXPECT_EQ(monitor.analysisError(), std::nullopt);
    EXPECT_EQ(errorChanged.count(), 2);
    EXPECT_EQ(monitor.findings()->size(), 4u);

    ASSERT_TRUE(failNext(5));
    monitor.clear();
    EXPECT_EQ(monitor.analysisError(), std::nullopt);

    ASSERT_TRUE(failNext(6));
    monitor.start();
    EXPECT_EQ(monitor.analysisError(), std::nullopt);
    monitor.stop();
}

INSTANTIATE_TEST_SUITE_P(Monitor, AnalysisFailure, ::testing::ValuesIn(kAnalysisFailureCases),
    [](const auto& info) { return std::string(info.param.name); });

// A batch that a reader has handed over is taken even after a stop, so the
// buffer ends with everything read; once a newer reader has started, an
// older one's batch is dropped, whenever it arrives. The stop (and the newer
// reader) come just as the batch reaches the GUI thread.
struct HandOffCase {
    const char* name;
    bool newerReader;
    std::vector<std::int64_t> kept;
};

class ReaderHandOff : public Monitor, public ::testing::WithParamInterface<HandOffCase> { };

const HandOffCase kHandOffCases[] = {
    {"StopAlone", false, {10000000}},
    {"NewerReaderStarted", true, {}},
};

// Runs `act` once, just before the first queued call to the application
// object is delivered: the readers' hand-offs are the only such calls here.
class BeforeHandOff : public QObject {
public:
    explicit BeforeHandOff(std::function<void()> act)
        : m_act(std::move(act))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool fired() const { return !m_act; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_act && watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall)
            std::exchange(m_act, nullptr)();
        return false;
    }

private:
    std::function<void()> m_act;
};

TEST_P(ReaderHandOff, OnlyTheNewestReaderIsHeard)
{
    const HandOffCase& c = GetParam();
    LiveMonitor monitor(*m_settings, environment());
    int older[2];
    int newer[2] = {-1, -1};
    ASSERT_EQ(::pipe2(older, O_CLOEXEC | O_NONBLOCK), 0);
    const auto closeWriters = qScopeGuard([&] {
        ::close(older[1]);
        if (newer[1] >= 0)
            ::close(newer[1]);
    });
    LiveMonitorTestAccess::startReader(monitor, older[0]);
    QCoreApplication::processEvents(); // what earlier tests left queued
    BeforeHandOff before([&] {
        monitor.stop();
        if (c.newerReader) {
            ASSERT_EQ(::pipe2(newer, O_CLOEXEC | O_NONBLOCK), 0);
            LiveMonitorTestAccess::startReader(monitor, newer[0]);
        }
    });

    const std::string line = exitEventLine();
    ASSERT_EQ(::write(older[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(waitFor([&] { return before.fired(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(monitor.events()), c.kept);

    if (c.newerReader) {
        // The newer reader is heard, numbering on from the monitor's next id.
        ASSERT_EQ(::write(newer[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ASSERT_TRUE(waitFor([&] { return monitor.totalReceived() == 1; }));
        EXPECT_EQ(ids(monitor.events()), (std::vector<std::int64_t>{10000000}));
    }
}

INSTANTIATE_TEST_SUITE_P(Monitor, ReaderHandOff, ::testing::ValuesIn(kHandOffCases),
    [](const auto& info) { return std::string(info.param.name); });

// A reader that runs out of memory ends the capture with that reason, in
// words: the helper's end that its stop brings about is not blamed on
// eslogger. An older reader's failure, after a stop, says nothing.
TEST_F(Monitor, AReaderThatFailsEndsTheCaptureWithItsReason)
{
    for (const bool stoppedFirst : {false, true}) {
        LiveMonitor monitor(*m_settings, environment());
        QStringList messages;
        QObject::connect(&monitor, &LiveMonitor::unexpectedStop,
            [&](const QString& message) { messages.push_back(message); });
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
        const auto closeWriter = qScopeGuard([&] { ::close(fds[1]); });
        LiveMonitorTestAccess::setState(monitor, State::running());
        LiveMonitorTestAccess::startReader(monitor, fds[0]);
        if (stoppedFirst)
            monitor.stop();
        LiveMonitorTestAccess::readerFails(monitor, JobFailure{true, {}});
        const QString want = QStringLiteral("Not enough memory to read the live capture");
        if (stoppedFirst) {
            EXPECT_EQ(monitor.state(), State::idle());
            EXPECT_TRUE(messages.isEmpty());
        } else {
            EXPECT_EQ(monitor.state(), State::failed(want));
            EXPECT_EQ(messages, QStringList{want});
        }
    }
}

// A stop while the start waits on a step abandons it: the step's late answer
// does nothing, neither a folder nor a state. Taken, either answer would end
// the start: the types lead on to a helper that never reports, and the
// prompt's answer is a refusal.
struct AbandonedStepCase {
    const char* name;
    bool atThePrompt; // else while asking eslogger for its types
};

class AbandonedStep : public Monitor, public ::testing::WithParamInterface<AbandonedStepCase> { };

const AbandonedStepCase kAbandonedStepCases[] = {
    {"WhileAskingESLogger", false},
    {"WhileThePromptIsOpen", true},
};

TEST_P(AbandonedStep, ItsAnswerDoesNothing)
{
    const AbandonedStepCase& c = GetParam();
    auto env = environment();
    env.helperPolls = 3;
    const QByteArray asked = m_dir.filePath(QStringLiteral("asked")).toUtf8();
    const QString answer = m_dir.filePath(QStringLiteral("answer"));
    const QByteArray waitForAnswer
        = "touch '" + asked + "'\nwhile [ ! -e '" + answer.toUtf8() + "' ]; do sleep 0.02; done";
    if (c.atThePrompt) {
        env.launcher = {PrivilegedLauncher::Kind::pkexec,
            script(QStringLiteral("pkexec"), waitForAnswer + "\necho refused >&2; exit 1")};
    } else {
        env.esloggerPath = script(QStringLiteral("eslogger"), waitForAnswer + "\nprintf 'exec\\n'");
    }
    env.helperExecutable = QStringLiteral("/bin/true");
    LiveMonitor monitor(*m_settings, env);
    monitor.setSelectedEvents(names({"exec"}));
    QSignalSpy stateChanged(&monitor, &LiveMonitor::stateChanged);

    monitor.start();
    ASSERT_TRUE(waitFor([&] { return QFile::exists(QString::fromUtf8(asked)); }));
    monitor.stop();
    QFile answered(answer);
    ASSERT_TRUE(answered.open(QIODevice::WriteOnly));
    answered.close();
    JobPool::instance()->waitForDone();
    QThreadPool::globalInstance()->waitForDone();
    QTest::qWait(300);
    EXPECT_EQ(monitor.state(), State::idle());
    EXPECT_EQ(stateChanged.count(), 2) << "starting, then idle at the stop";
    EXPECT_TRUE(leftoverFolders().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Monitor, AbandonedStep, ::testing::ValuesIn(kAbandonedStepCases),
    [](const auto& info) { return std::string(info.param.name); });

// Start-ups that end before a capture runs: the state, and no folder left behind.
struct StartFailureCase {
    const char* name;
    QSet<QString> selected;
    QByteArray listEvents; // empty: no eslogger
    QByteArray launcher; // a pkexec stand-in, or empty for /bin/sh
    QByteArray helper; // the helper stand-in, or empty for /bin/true
    State want;
};

class StartFailure : public Monitor, public ::testing::WithParamInterface<StartFailureCase> { };

const StartFailureCase kStartFailureCases[] = {
    {"NoValidName", names({"Exec", "file-open"}), {}, {}, {},
        State::failed(QStringLiteral("Choose at least one event type to capture."))},
    {"NoneSupported", names({"mmap", "fork"}), "printf 'exec\\n  open\\n'", {}, {},
        State::failed(QStringLiteral("Choose at least one event type to capture."))},
    {"PromptDismissed", names({"exec"}), {}, "exit 126", {}, State::idle()},
    {"PromptRefused", names({"exec"}), {}, "echo 'Error: NOT_PRIVILEGED' >&2; exit 1", {},
        State::failed(QStringLiteral("eslogger must run as root."))},
    {"HelperSilent", names({"exec"}), {}, {}, {},
        State::failed(QStringLiteral("The eslogger helper did not start."))},
    {"HelperError", names({"exec"}), {}, {},
        "echo 'error: cannot open FIFO: Permission denied' > \"$(dirname \"$2\")/helper.status\"",
        State::failed(QStringLiteral("cannot open FIFO: Permission denied"))},
    {"HelperNotPermitted", names({"exec"}), {}, {},
        "echo 'error: NOT_PERMITTED' > \"$(dirname \"$2\")/helper.status\"", State::failed(kFullDiskAccess)},
    {"HelperBadPID", names({"exec"}), {}, {}, "echo 'pid abc' > \"$(dirname \"$2\")/helper.status\"",
        State::failed(QStringLiteral("pid abc"))},
    // 0 would make the watchdog probe its own process group, 1 init.
    {"HelperPIDZero", names({"exec"}), {}, {}, "echo 'pid 0' > \"$(dirname \"$2\")/helper.status\"",
        State::failed(QStringLiteral("pid 0"))},
    {"HelperPIDOne", names({"exec"}), {}, {}, "echo 'pid 1' > \"$(dirname \"$2\")/helper.status\"",
        State::failed(QStringLiteral("pid 1"))},
    // A failing --list-events says nothing about the types: the names go
    // on to the helper, whose report is the one shown.
    {"ListEventsFails", names({"exec"}), "echo 'ERROR: NOT_PERMITTED'; exit 1", {},
        "echo \"error: $4\" > \"$(dirname \"$2\")/helper.status\"", State::failed(QStringLiteral("exec"))},
};

TEST_P(StartFailure, EndsTheStartAndLeavesNoFolder)
{
    const StartFailureCase& c = GetParam();
    auto env = environment();
    // A helper stand-in runs in the background; give it time, but not the silent one.
    env.helperPolls = c.helper.isEmpty() ? 5 : 500;
    if (!c.listEvents.isEmpty())
        env.esloggerPath = script(QStringLiteral("eslogger"), c.listEvents);
    if (!c.launcher.isEmpty())
        env.launcher = {PrivilegedLauncher::Kind::pkexec, script(QStringLiteral("pkexec"), c.launcher)};
    env.helperExecutable
        = c.helper.isEmpty() ? QStringLiteral("/bin/true") : script(QStringLiteral("helper"), c.helper);
    LiveMonitor monitor(*m_settings, env);
    monitor.setSelectedEvents(c.selected);
    QSignalSpy stateChanged(&monitor, &LiveMonitor::stateChanged);
    monitor.start();
    EXPECT_EQ(monitor.state(), State::starting());
    monitor.start(); // ignored while starting
    ASSERT_TRUE(waitFor([&] { return monitor.state().kind != State::Kind::starting; }));
    EXPECT_EQ(monitor.state(), c.want) << monitor.state().message.toStdString();
    EXPECT_EQ(stateChanged.count(), 2);
    EXPECT_TRUE(monitor.fifoDirectory().isEmpty());
    EXPECT_TRUE(leftoverFolders().isEmpty()) << leftoverFolders().join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Monitor, StartFailure, ::testing::ValuesIn(kStartFailureCases),
    [](const auto& info) { return std::string(info.param.name); });

// The helper command: quoted executable, FIFO path, pid, the sorted names
// eslogger supports, in the background.
TEST_F(Monitor, HelperCommandLine)
{
    QDir(m_dir.path()).mkdir(QStringLiteral("Bob's"));
    const QString record = m_dir.filePath(QStringLiteral("args"));
    auto env = environment();
    env.helperPolls = 3;
    env.esloggerPath = script(QStringLiteral("eslogger"), "printf 'exec\\nfork\\nopen\\n'");
    // Written whole, then renamed: the test reads it only once it is complete.
    env.helperExecutable = script(QStringLiteral("Bob's/helper"),
        "printf '%s\\n' \"$0\" \"$@\" > '" + record.toUtf8() + ".part' && mv '" + record.toUtf8() + ".part' '"
            + record.toUtf8() + "'");
    LiveMonitor monitor(*m_settings, env);
    monitor.setSelectedEvents(names({"open", "mmap", "exec", "Bad"}));
    monitor.start();
    ASSERT_TRUE(waitFor([&] { return monitor.state().kind == State::Kind::failed; }));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(record); }));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[0], env.helperExecutable);
    EXPECT_EQ(args[1], QStringLiteral("--eslogger-helper"));
    EXPECT_TRUE(args[2].startsWith(temporaryFolder() + QStringLiteral("/Quessabrin-live-")));
    EXPECT_TRUE(args[2].endsWith(QStringLiteral("/pipe")));
    EXPECT_EQ(args[2].size(), (temporaryFolder() + QStringLiteral("/Quessabrin-live-12345678/pipe")).size());
    EXPECT_EQ(args[3], QString::number(getpid()));
    EXPECT_EQ(args[4], QStringLiteral("exec,open"));
}

TEST_F(Monitor, MissingTemporaryFolderFails)
{
    auto env = environment();
    env.temporaryFolder = m_dir.filePath(QStringLiteral("missing"));
    LiveMonitor monitor(*m_settings, env);
    monitor.start();
    ASSERT_TRUE(waitFor([&] { return monitor.state().kind != State::Kind::starting; }));
    EXPECT_EQ(monitor.state().kind, State::Kind::failed);
    EXPECT_TRUE(monitor.state().message.startsWith(
        QStringLiteral("Couldn't create the folder ") + env.temporaryFolder));
}

// ---- End to end: the real helper code, a stand-in eslogger, the real FIFO ----

class LiveCapture : public Monitor {
protected:
    LiveMonitor::Environment liveEnvironment()
    {
        auto env = environment();
        useTestHelper(env);
        return env;
    }
};

TEST_F(LiveCapture, StreamsStopsAndStartsAgain)
{
    LiveMonitor monitor(*m_settings, liveEnvironment());
    monitor.setSelectedEvents(names({"open", "exit", "mmap"}));
    int unexpected = 0;
    QObject::connect(&monitor, &LiveMonitor::unexpectedStop, [&](const QString&) { ++unexpected; });

    monitor.start();
    ASSERT_TRUE(waitFor([&] { return monitor.totalReceived() == 2; }))
        << monitor.state().message.toStdString();
    EXPECT_EQ(monitor.state(), State::running());
    EXPECT_TRUE(monitor.startedAt().has_value());
    const QString dir = monitor.fifoDirectory();
    EXPECT_TRUE(QFileInfo(dir).isDir());
    // The application's own event used up id 10000001 but was never kept.
    EXPECT_EQ(ids(monitor.events()), (std::vector<std::int64_t>{10000000, 10000002}));
    EXPECT_EQ(monitor.events()->list[1]->process->path, "/stub/exit,open");
    EXPECT_EQ(monitor.nextID(), EventID{10000003});

    monitor.stop();
    EXPECT_FALSE(QFileInfo::exists(dir));

    // The same buffer, numbering on from where it stopped.
    monitor.start();
    ASSERT_TRUE(waitFor([&] { return monitor.totalReceived() == 4; }))
        << monitor.state().message.toStdString();
    EXPECT_EQ(ids(monitor.events()), (std::vector<std::int64_t>{10000000, 10000002, 10000003, 10000005}));
    monitor.stop();
    ASSERT_TRUE(waitFor([&] { return watchdogGone(monitor); }));
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(monitor.state(), State::idle());
}

// A stop during the start abandons it quietly, and a second start right after
// runs alone: the stale start touches neither the new capture nor the state.
struct AbandonedStartCase {
    const char* name;
    bool waitForTheFolder; // stop once the helper has been launched, not before
};

class AbandonedStart : public LiveCapture, public ::testing::WithParamInterface<AbandonedStartCase> { };

const AbandonedStartCase kAbandonedStartCases[] = {
    {"WhileAskingESLogger", false},
    {"WhileWaitingForTheHelper", true},
};

TEST_P(AbandonedStart, StopThenStartAgain)
{
    const AbandonedStartCase& c = GetParam();
    auto env = liveEnvironment();
    // The real helper, after noting its pid and FIFO: the test then knows
    // every helper launched, the abandoned start's included.
    const QString launched = m_dir.filePath(QStringLiteral("launched"));
    env.helperExecutable = script(QStringLiteral("helper"),
        "echo \"$$ $2\" >> '" + launched.toUtf8() + "'\nexec '" QUESSABRIN_LIVE_TEST_HELPER "' \"$@\"");
    const auto helperOfFolder = [&](const QString& folder) -> pid_t {
        QFile file(launched);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        const QString fifo = temporaryFolder() + QLatin1Char('/') + folder + QStringLiteral("/pipe");
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.endsWith(' ' + fifo.toUtf8()))
                return static_cast<pid_t>(line.left(line.indexOf(' ')).toInt());
        }
        return 0;
    };
    LiveMonitor monitor(*m_settings, env);
    monitor.setSelectedEvents(names({"open", "exit"}));
    int unexpected = 0;
    QObject::connect(&monitor, &LiveMonitor::unexpectedStop, [&](const QString&) { ++unexpected; });

    monitor.start();
    QString abandonedFolder;
    if (c.waitForTheFolder) {
        ASSERT_TRUE(waitFor([&] { return !leftoverFolders().isEmpty(); }));
        abandonedFolder = leftoverFolders().front();
    }
    monitor.stop();
    EXPECT_TRUE(leftoverFolders().isEmpty());

    monitor.start();
    EXPECT_EQ(monitor.state(), State::starting());
    ASSERT_TRUE(waitFor([&] { return monitor.totalReceived() == 2; }))
        << monitor.state().message.toStdString();
    const QString dir = monitor.fifoDirectory();
    // The abandoned start's helper, launched before the stop, finds its folder
    // gone and ends. A start abandoned while asking eslogger launches none:
    // its answer is dropped on arrival.
    if (c.waitForTheFolder) {
        ASSERT_TRUE(waitFor([&] { return helperOfFolder(abandonedFolder) != 0; }));
        const pid_t abandoned = helperOfFolder(abandonedFolder);
        ASSERT_TRUE(waitFor([&] { return !ProcessTable::alive(abandoned); }));
    }
    EXPECT_EQ(monitor.state(), State::running());
    EXPECT_EQ(monitor.fifoDirectory(), dir);
    EXPECT_EQ(leftoverFolders(), QStringList{QFileInfo(dir).fileName()});
    EXPECT_EQ(ids(monitor.events()), (std::vector<std::int64_t>{10000000, 10000002}));

    monitor.stop();
    EXPECT_TRUE(leftoverFolders().isEmpty());
    EXPECT_EQ(unexpected, 0);
}

INSTANTIATE_TEST_SUITE_P(LiveCapture, AbandonedStart, ::testing::ValuesIn(kAbandonedStartCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveCapture, RefusedByESLogger)
{
    LiveMonitor monitor(*m_settings, liveEnvironment());
    monitor.setSelectedEvents(names({"test_refuse"}));
    monitor.start();
    ASSERT_TRUE(waitFor([&] { return monitor.state().kind != State::Kind::starting; }));
    EXPECT_EQ(monitor.state(), State::failed(kFullDiskAccess));
    EXPECT_TRUE(leftoverFolders().isEmpty());
}

TEST_F(LiveCapture, WatchdogReportsAnUnexpectedStop)
{
    LiveMonitor monitor(*m_settings, liveEnvironment());
    monitor.setSelectedEvents(names({"test_end_later"}));
    QStringList messages;
    QObject::connect(
        &monitor, &LiveMonitor::unexpectedStop, [&](const QString& message) { messages.push_back(message); });
    monitor.start();
    ASSERT_TRUE(waitFor([&] { return monitor.state().kind == State::Kind::running; }))
        << monitor.state().message.toStdString();
    ASSERT_TRUE(waitFor([&] { return monitor.state().kind != State::Kind::running; }));
    const QString want = QStringLiteral("eslogger stopped unexpectedly: ") + kFullDiskAccess;
    EXPECT_EQ(monitor.state(), State::failed(want));
    EXPECT_EQ(messages, QStringList{want});
    EXPECT_TRUE(monitor.fifoDirectory().isEmpty());
    EXPECT_TRUE(leftoverFolders().isEmpty());
}

// A stream that is not eslogger JSON, at full speed: what could not be read
// is counted and shown while the capture runs, no event appears, and Stop
// still stops at once.
struct GarbageCase {
    const char* name;
    const char* type; // what the stand-in writes
    std::int64_t atLeast; // bytes counted before the stop
};

class GarbageStream : public LiveCapture, public ::testing::WithParamInterface<GarbageCase> { };

const GarbageCase kGarbageCases[] = {
    {"RandomBytes", "test_garbage", 1 << 20},
    {"OpenBraceThenEndlessBytes", "test_open_brace", static_cast<std::int64_t>(LiveReader::kPendingLimit)},
};

TEST_P(GarbageStream, IsCountedAndStopStops)
{
    const GarbageCase& c = GetParam();
    LiveMonitor monitor(*m_settings, liveEnvironment());
    monitor.setSelectedEvents(names({c.type}));
    QSignalSpy unreadableChanged(&monitor, &LiveMonitor::unreadableChanged);
    monitor.start();
    ASSERT_TRUE(waitFor([&] { return monitor.unreadable().bytes >= c.atLeast; }, 60s))
        << monitor.state().message.toStdString() << " " << monitor.unreadable().bytes;
    EXPECT_EQ(monitor.state(), State::running());
    EXPECT_EQ(monitor.totalReceived(), 0);
    EXPECT_TRUE(monitor.events()->empty());
    EXPECT_GE(unreadableChanged.count(), 1);

    const QString dir = monitor.fifoDirectory();
    monitor.stop();
    EXPECT_EQ(monitor.state(), State::idle());
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(leftoverFolders().isEmpty());
    // What was counted stays until a clear or the next start.
    EXPECT_GE(monitor.unreadable().bytes, c.atLeast);
    monitor.clear();
    EXPECT_FALSE(monitor.unreadable().any());
}

INSTANTIATE_TEST_SUITE_P(LiveCapture, GarbageStream, ::testing::ValuesIn(kGarbageCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The eslogger stand-in of tools/: the catalogue's types, refusal of unknown
// ones, and the sample's events streamed through the whole live path.
TEST(ESLoggerSim, ListsTheCatalogueAndRefusesUnknownTypes)
{
    const QString sim = QStringLiteral(QUESSABRIN_ESLOGGER_SIM);
    const QStringList listed
        = ESSystemStatus::parseEventList(ESSystemStatus::run(sim, {QStringLiteral("--list-events")}));
    ASSERT_EQ(listed.size(), static_cast<qsizetype>(ESCatalog::shared().types.size()));
    EXPECT_EQ(listed.front().toStdString(), ESCatalog::shared().types.front().name);

    const QString refusal
        = ESSystemStatus::run(sim, {QStringLiteral("exec"), QStringLiteral("no_such_type")});
    EXPECT_EQ(refusal.trimmed(), QStringLiteral("Unknown event type: no_such_type"));
    EXPECT_TRUE(LiveMonitor::explain(refusal.trimmed())
                    .startsWith(QStringLiteral(
                        "eslogger rejected an event type that this macOS version doesn't support: ")));
}

// The real path: the monitor, the direct privileged start, the helper code in
// a test executable, and tools/eslogger-sim streaming the sample incident.
class LiveSim : public Monitor {
protected:
    LiveMonitor::Environment simEnvironment()
    {
        auto env = environment();
        env.esloggerPath = QStringLiteral(QUESSABRIN_ESLOGGER_SIM);
        env.helperExecutable = QStringLiteral(QUESSABRIN_LIVE_SIM_HELPER);
        env.analyse = [](std::span<const ESEvent* const> events) {
            return Detections::run(events, UserResolver::shared());
        };
        env.now = [] { return std::chrono::steady_clock::now(); };
        return env;
    }
};

// "Sensitive data access" comes from the sample's open events and needs no
// more than each event's paths, so it is raised whether or not the
// type-specific body decoding is there.
const std::string kLiveRule = "Sensitive data access";

bool hasLiveFinding(const LiveMonitor& monitor)
{
    for (const Finding& f : *monitor.findings()) {
        if (f.rule == kLiveRule)
            return true;
    }
    return false;
}

TEST_F(LiveSim, StreamsAnalysesAndStopsCleanly)
{
    // Idle workers end at once, and with them the event dispatchers (each
    // with an eventfd) that running a tool gave them: what stays open after
    // the stop is the capture's own. Tools run on both pools: the privileged
    // start on Qt's, the rest on the job pool.
    QThreadPool* const pools[] = {QThreadPool::globalInstance(), JobPool::instance()};
    const int expiry = pools[0]->expiryTimeout();
    const int jobExpiry = pools[1]->expiryTimeout();
    for (QThreadPool* pool : pools)
        pool->setExpiryTimeout(0);
    const auto restoreExpiry = qScopeGuard([&] {
        pools[0]->setExpiryTimeout(expiry);
        pools[1]->setExpiryTimeout(jobExpiry);
    });
    const auto before = ProcessTable::openDescriptors();
    LiveMonitor monitor(*m_settings, simEnvironment());
    monitor.setHideOwnActivity(false); // the sample's pids are not ours, but may collide with the test's
    monitor.setSelectedEvents(names({"exec", "open", "not_a_type"}));
    std::size_t analysedEvents = 0;
    QObject::connect(&monitor, &LiveMonitor::analysisFinished,
        [&](const FindingsPtr&, const LiveEventsPtr& events) { analysedEvents = events->size(); });
    int unexpected = 0;
    QObject::connect(&monitor, &LiveMonitor::unexpectedStop, [&](const QString&) { ++unexpected; });

    monitor.start();
    ASSERT_TRUE(waitFor([&] { return hasLiveFinding(monitor); }, 60s))
        << monitor.state().message.toStdString() << " after " << monitor.totalReceived() << " events";
    EXPECT_EQ(monitor.state(), State::running());
    EXPECT_GT(monitor.ratePerSecond(), 0.0);
    EXPECT_GT(monitor.bytesReceived(), 0);
    EXPECT_GT(analysedEvents, 0u);
    const LiveEventsPtr events = monitor.events();
    std::int64_t expected = LiveMonitor::kFirstLiveID;
    for (const ESEvent* e : events->list) {
        EXPECT_TRUE(e->type == "exec" || e->type == "open") << e->type;
        EXPECT_EQ(raw(e->id), expected++);
        EXPECT_FALSE(e->raw.empty());
    }
    for (const Finding& f : *monitor.findings()) {
        for (const EventID id : f.eventIDs)
            EXPECT_GE(raw(id), LiveMonitor::kFirstLiveID) << f.rule;
    }

    const QString dir = monitor.fifoDirectory();
    const pid_t helper = helperOf(dir);
    ASSERT_GT(helper, 0);
    const pid_t eslogger = ProcessTable::childOf(helper);
    ASSERT_GT(eslogger, 0);
    EXPECT_EQ(ProcessTable::count(ProcessTable::openDescriptors(), dir.toStdString()), 1u)
        << "the reader's FIFO";

    monitor.stop();
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(leftoverFolders().isEmpty());
    // The helper sees the folder gone within its one-second tick; the reader
    // lets go of its descriptors as soon as the stop wakes it.
    EXPECT_TRUE(waitFor([&] { return !ProcessTable::alive(helper) && !ProcessTable::alive(eslogger); }));
    EXPECT_TRUE(waitFor([&] {
        const auto now = ProcessTable::openDescriptors();
        return ProcessTable::count(now, dir.toStdString()) == 0
            && ProcessTable::count(now, "[pidfd]") <= ProcessTable::count(before, "[pidfd]")
            && ProcessTable::count(now, "[eventfd]") <= ProcessTable::count(before, "[eventfd]");
    })) << "descriptors left open";

    EXPECT_EQ(helperOf(dir), 0);
    EXPECT_EQ(unexpected, 0);
    EXPECT_EQ(monitor.state(), State::idle());
}

TEST_F(LiveSim, StandInKilledFromOutside)
{
    LiveMonitor monitor(*m_settings, simEnvironment());
    monitor.setSelectedEvents(names({"exec"}));
    QStringList messages;
    QObject::connect(
        &monitor, &LiveMonitor::unexpectedStop, [&](const QString& message) { messages.push_back(message); });
    monitor.start();
    ASSERT_TRUE(waitFor([&] { return monitor.totalReceived() > 0; }, 60s))
        << monitor.state().message.toStdString();
    const QString dir = monitor.fifoDirectory();
    const pid_t helper = helperOf(dir);
    ASSERT_GT(helper, 0);
    const pid_t eslogger = ProcessTable::childOf(helper);
    ASSERT_GT(eslogger, 0);
    ASSERT_EQ(ProcessTable::entry(eslogger)->args.front(), QUESSABRIN_ESLOGGER_SIM);

    ASSERT_EQ(kill(eslogger, SIGKILL), 0);
    ASSERT_TRUE(waitFor([&] { return monitor.state().kind != State::Kind::running; }, 30s));
    const QString want = QStringLiteral("eslogger stopped unexpectedly: eslogger was killed by signal 9");
    EXPECT_EQ(monitor.state(), State::failed(want));
    // Once its watchdog is gone, no second report can follow.
    ASSERT_TRUE(waitFor([&] { return watchdogGone(monitor); }));
    EXPECT_EQ(messages, QStringList{want});
    EXPECT_TRUE(monitor.fifoDirectory().isEmpty());
    EXPECT_TRUE(leftoverFolders().isEmpty());
    EXPECT_FALSE(monitor.events()->empty()) << "the buffer outlives the capture";
}

} // namespace
