// What a step of the live monitor on the GUI thread throws (no memory for a
// batch, no thread for the reader, a listener of its signals that throws)
// ends the capture in the failed state with its reason; the window goes on
// with the buffer it had. And where the root helper refuses the capture
// folder, its reason is the one the user reads.
#include "Live/LiveMonitor.h"

#include "../support/LiveMonitorFixture.h"
#include "../support/LiveMonitorTestAccess.h"
#include "Platform/CaptureFolder.h"
#include "Support/JobPool.h"
#include "Support/ThreadStart.h"
#include "Support/WorkerPool.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using State = LiveMonitor::State;

class MonitorFailure : public LiveMonitorFixture {
protected:
    void TearDown() override { ThreadStart::refuseNext(0); }

    // The real helper code with a stand-in eslogger, fast timings.
    LiveMonitor::Environment environment()
    {
        auto env = fastEnvironment();
        useTestHelper(env);
        return env;
    }

    QStringList leftoverFolders(const QString& in) const
    {
        return QDir(in).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }
};

struct StepCase {
    const char* name;
    enum class Step { readerStart, handOff, runningHandOff, unexpectedStopListener } step;
    QString want;
    int stops; // unexpected stops told: a capture that was running ends unseen never
};

class MonitorStep : public MonitorFailure, public ::testing::WithParamInterface<StepCase> { };

const StepCase kStepCases[] = {
    {"NoThreadForTheReader", StepCase::Step::readerStart,
        QStringLiteral("Couldn't start capture: the system has no resources for another thread"),
        1}, // the reader starts once the capture runs
    {"NoMemoryForABatch", StepCase::Step::handOff,
        QStringLiteral("Not enough memory to keep the live events"), 0},
    {"NoMemoryForABatchOfARunningCapture", StepCase::Step::runningHandOff,
        QStringLiteral("Not enough memory to keep the live events"), 1},
    // The watchdog's own reason stays; the listener's failure is the listener's.
    {"AListenerOfTheStopThrows", StepCase::Step::unexpectedStopListener,
        QStringLiteral("eslogger stopped unexpectedly: ") + kFullDiskAccess, 1},
};

TEST_P(MonitorStep, EndsTheCaptureWithItsReason)
{
    const StepCase& c = GetParam();
    auto env = environment();
    int writer = -1;
    const auto closeWriter = qScopeGuard([&] {
        if (writer >= 0)
            ::close(writer);
    });
    switch (c.step) {
    case StepCase::Step::readerStart:
        // A helper that reports at once; the reader it leads to cannot start.
        env.helperExecutable = script(QStringLiteral("helper"),
            "echo 'pid " + QByteArray::number(getpid()) + "' > \"$(dirname \"$2\")/helper.status\"");
        JobPool::instance(); // its pools start their threads first
        WorkerPool::shared();
        break;
    case StepCase::Step::handOff:
    case StepCase::Step::runningHandOff:
        env.now = []() -> std::chrono::steady_clock::time_point { throw std::bad_alloc(); };
        break;
    case StepCase::Step::unexpectedStopListener:
        break;
    }
    LiveMonitor monitor(*m_settings, env);
    const QString type = c.step == StepCase::Step::unexpectedStopListener ? QStringLiteral("test_end_later")
                                                                          : QStringLiteral("exec");
    monitor.setSelectedEvents({type});
    int stops = 0;
    QObject::connect(&monitor, &LiveMonitor::unexpectedStop, [&stops](const QString&) {
        ++stops;
        throw std::bad_alloc();
    });

    switch (c.step) {
    case StepCase::Step::readerStart:
        ThreadStart::refuseNext(1);
        monitor.start();
        break;
    case StepCase::Step::handOff: {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        writer = ends[1];
        LiveMonitorTestAccess::startReader(monitor, ends[0]);
        const std::string line = exitEventLine();
        ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        break;
    }
    case StepCase::Step::runningHandOff:
    case StepCase::Step::unexpectedStopListener:
        monitor.start();
        ASSERT_TRUE(waitFor([&] { return monitor.state().kind == State::Kind::running; }))
            << monitor.state().message.toStdString();
        break;
    }
    ASSERT_TRUE(waitFor([&] { return monitor.state().kind == State::Kind::failed; }))
        << monitor.state().message.toStdString();
    EXPECT_EQ(monitor.state().message, c.want);
    EXPECT_EQ(stops, c.stops);
    EXPECT_TRUE(monitor.fifoDirectory().isEmpty());
    EXPECT_TRUE(leftoverFolders(temporaryFolder()).isEmpty());

    // The monitor goes on: a stop and a clear still work.
    monitor.stop();
    EXPECT_EQ(monitor.state(), State::idle());
    monitor.clear();
    EXPECT_TRUE(monitor.events()->empty());
}

INSTANTIATE_TEST_SUITE_P(LiveMonitor, MonitorStep, ::testing::ValuesIn(kStepCases),
    [](const auto& info) { return std::string(info.param.name); });

// A private temporary folder outside the places the helper takes capture
// folders in: the helper refuses the capture folder made there and says why,
// and the user reads that, at once, not a helper that "did not start".
TEST_F(MonitorFailure, TheHelpersRefusalReachesTheUser)
{
    if (!QFileInfo(QStringLiteral("/var/tmp")).isDir())
        GTEST_SKIP() << "no /var/tmp to stand for a folder outside the temporary ones";
    // Not the working folder: a checkout or build tree may itself lie under /tmp.
    QByteArray made = "/var/tmp/quessabrin-runtime-XXXXXX";
    ASSERT_NE(mkdtemp(made.data()), nullptr);
    const QString elsewhere = QFile::decodeName(made);
    const auto removeIt = qScopeGuard([&] { QDir(elsewhere).removeRecursively(); });
    ASSERT_FALSE(CaptureFolder::mayHoldCaptureFolders(made.toStdString(), getuid()));

    auto env = environment();
    env.temporaryFolder = elsewhere;
    LiveMonitor monitor(*m_settings, env);
    monitor.setSelectedEvents({QStringLiteral("exec")});
    monitor.start();
    ASSERT_TRUE(waitFor([&] { return monitor.state().kind != State::Kind::starting; }));
    ASSERT_EQ(monitor.state().kind, State::Kind::failed);
    const QString message = monitor.state().message;
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("the capture folder ") + elsewhere + QStringLiteral("/Quessabrin-live-")))
        << message.toStdString();
    EXPECT_TRUE(
        message.endsWith(QStringLiteral(" is outside /tmp and /run/user/") + QString::number(getuid())))
        << message.toStdString();
    EXPECT_TRUE(leftoverFolders(elsewhere).isEmpty());
}

} // namespace
