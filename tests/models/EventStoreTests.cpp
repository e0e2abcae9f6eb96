#include "Analysis/CLIAnalysis.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Export/Exporter.h"
#include "Store/CaptureLoader.h"
#include "Store/EventStore.h"
#include "Store/FilterRunner.h"
#include "Store/LocalPath.h"
#include "Store/StoreExport.h"
#include "Support/FileBytes.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// One eslogger open event at 10:20:`second`; `pid` varies the process.
std::string line(int second, int pid, std::uint64_t globalSeq = 0, std::string_view path = "/tmp/f")
{
    return fmt::format(
        R"({{"schema_version":1,"version":7,"event_type":10,"seq_num":{},"global_seq_num":{},)"
        R"("time":"2024-05-01T10:20:{:02}.000000000Z","event":{{"open":{{"file":{{"path":"{}{}"}},"fflag":1}}}},)"
        R"("process":{{"audit_token":{{"pid":{},"pidversion":1,"euid":501,"ruid":501,"auid":501}},"ppid":1,)"
        R"("executable":{{"path":"/bin/cat"}},"is_platform_binary":true}}}})",
        second, globalSeq, second, path, second, pid);
}

std::string lines(std::initializer_list<std::string> items)
{
    std::string text;
    for (const auto& item : items)
        text += item + "\n";
    return text;
}

// Runs the event loop until `done` holds; false after `timeoutMs`.
template <class Done> bool waitFor(Done done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// No operation queued or running and no filter run outstanding.
bool settle(EventStore& store)
{
    return waitFor([&] { return !store.isBusy() && !store.isFiltering(); });
}

std::vector<std::int64_t> ids(const EventListPtr& list)
{
    std::vector<std::int64_t> out;
    for (const ESEvent* event : list->events)
        out.push_back(raw(event->id));
    return out;
}

// Should a read of `fifo` hang, a writer that comes after ten seconds and
// goes at once releases it, so the test fails instead of hanging.
class FifoGuard {
public:
    explicit FifoGuard(const QString& fifo)
        : m_fifo(QFile::encodeName(fifo))
        , m_thread([this] {
            for (int wait = 0; wait < 100 && !m_done; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (m_done)
                return;
            m_released = true;
            const int fd = ::open(m_fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        })
    { }
    ~FifoGuard() { done(); }
    void done()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool released() const { return m_released; }

private:
    QByteArray m_fifo;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

class EventStoreTest : public ::testing::Test {
protected:
    QString write(const QString& name, const std::string& content)
    {
        const QString path = m_dir.filePath(name);
        std::ofstream(path.toStdString(), std::ios::binary) << content;
        return path;
    }

    // Three events and one object that is no message (4 framed objects).
    QString captureA()
    {
        return write(QStringLiteral("a.json"),
            lines({line(1, 100), line(3, 101), line(5, 102), R"({"not":"a message"})"}));
    }
    QString captureB() { return write(QStringLiteral("b.json"), lines({line(2, 200), line(4, 201)})); }

    QTemporaryDir m_dir;
    EventStore m_store;
};

TEST_F(EventStoreTest, TwoCapturesAreNumberedMergedAndAnalysed)
{
    QSignalSpy loading(&m_store, &EventStore::isLoadingChanged);
    QSignalSpy events(&m_store, &EventStore::eventsChanged);
    m_store.open({captureA(), captureB()});
    EXPECT_TRUE(m_store.isLoading());
    ASSERT_TRUE(settle(m_store));

    ASSERT_EQ(m_store.sources().size(), 2u);
    const CaptureSource& a = m_store.sources()[0];
    const CaptureSource& b = m_store.sources()[1];
    EXPECT_EQ(raw(a.id), 1);
    EXPECT_EQ(a.name, "a.json");
    EXPECT_EQ(a.path, m_dir.filePath(QStringLiteral("a.json")).toStdString());
    EXPECT_EQ(a.kind, CaptureSource::Kind::file);
    EXPECT_EQ(a.eventCount, 3);
    EXPECT_EQ(a.issues.size(), 1u);
    EXPECT_EQ(a.schemaVersions, std::vector<std::int64_t>{1});
    EXPECT_EQ(a.messageVersions, std::vector<std::int64_t>{7});
    ASSERT_TRUE(a.first && a.last);
    EXPECT_LT(*a.first, *a.last);
    EXPECT_EQ(raw(b.id), 2);
    EXPECT_EQ(b.eventCount, 2);
    EXPECT_EQ(b.bytes, static_cast<std::int64_t>(lines({line(2, 200), line(4, 201)}).size()));

    // a: ids 1–3 (its fourth object used up 4); b starts at 1 + 4 + 1.
    EXPECT_EQ(ids(m_store.events()), (std::vector<std::int64_t>{1, 6, 2, 7, 3}));
    EXPECT_EQ(m_store.nextSourceID(), SourceID{3});
    EXPECT_EQ(m_store.nextEventID(), EventID{9});
    EXPECT_EQ(ids(m_store.filtered()), ids(m_store.events()));
    EXPECT_EQ(m_store.stats().total, 5);
    EXPECT_FALSE(m_store.processes().empty());
    EXPECT_EQ(m_store.loadingMessage(), QStringLiteral("Analysing 5 events\u2026"));
    EXPECT_FALSE(m_store.lastError());
    EXPECT_EQ(loading.count(), 2); // true, then false once: one rebuild
    EXPECT_EQ(events.count(), 1);

    ASSERT_TRUE(m_store.event(EventID{7}));
    EXPECT_EQ(m_store.event(EventID{7})->process->pid, 201);
    EXPECT_FALSE(m_store.event(EventID{4}));
    for (const ProcessNode& node : m_store.processes())
        EXPECT_EQ(m_store.process(node.id), &node);
    EXPECT_FALSE(m_store.process(ProcessNodeID{raw(m_store.processes().back().id) + 1}));
    ASSERT_TRUE(m_store.rawEvents(SourceID{1}));
    EXPECT_EQ(m_store.rawEvents(SourceID{1})->size(), 3u);
    EXPECT_FALSE(m_store.rawEvents(SourceID{9}));
    EXPECT_EQ(ids(m_store.sourceEvents(SourceID{2})), (std::vector<std::int64_t>{6, 7}));
    EXPECT_TRUE(m_store.sourceEvents(SourceID{9})->empty());
}

// The process keys are announced when a rebuild changes them, not when it
// keeps them: a second capture of the same processes leaves them as they are.
TEST_F(EventStoreTest, ProcessKeysAreAnnouncedOnlyWhenTheyChange)
{
    QSignalSpy keys(&m_store, &EventStore::processIDByKeyChanged);
    m_store.open({captureA()});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(keys.count(), 1);
    const ProcessIDMap first = m_store.processIDByKey();
    EXPECT_FALSE(first.empty());

    m_store.open({write(QStringLiteral("again.json"), lines({line(7, 100), line(8, 102)}))});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(m_store.processIDByKey(), first);
    EXPECT_EQ(keys.count(), 1);

    m_store.open({captureB()});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(keys.count(), 2);
    EXPECT_GT(m_store.processIDByKey().size(), first.size());

    m_store.closeAll();
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(keys.count(), 3);
    EXPECT_TRUE(m_store.processIDByKey().empty());
}

TEST_F(EventStoreTest, EqualTimesOrderByGlobalSequenceThenId)
{
    const QString path = write(QStringLiteral("ties.json"), lines({line(1, 1, 9), line(1, 2, 3)}));
    m_store.open({path, path}); // the same messages twice: equal times and sequence numbers
    ASSERT_TRUE(settle(m_store));
    // Source 1 has ids 1, 2; source 2 has ids 4, 5.
    EXPECT_EQ(ids(m_store.events()), (std::vector<std::int64_t>{2, 5, 1, 4}));
}

TEST_F(EventStoreTest, EmptyOpenListChangesNothing)
{
    QSignalSpy loading(&m_store, &EventStore::isLoadingChanged);
    QSignalSpy message(&m_store, &EventStore::loadingMessageChanged);
    m_store.open({});
    EXPECT_FALSE(m_store.isBusy());
    QCoreApplication::processEvents();
    EXPECT_EQ(loading.count(), 0);
    EXPECT_EQ(message.count(), 0);
    EXPECT_TRUE(m_store.sources().empty());
}

TEST_F(EventStoreTest, MissingFileBetweenTwoValidOnesIsSkipped)
{
    QSignalSpy events(&m_store, &EventStore::eventsChanged);
    m_store.open({captureA(), m_dir.filePath(QStringLiteral("missing.json")), captureB()});
    ASSERT_TRUE(settle(m_store));
    ASSERT_EQ(m_store.sources().size(), 2u);
    EXPECT_EQ(raw(m_store.sources()[0].id), 1);
    EXPECT_EQ(raw(m_store.sources()[1].id), 2);
    EXPECT_EQ(m_store.lastError(), QStringLiteral("Couldn't read missing.json: No such file or directory"));
    EXPECT_EQ(events.count(), 1);

    // A folder cannot be read either; a later success does not clear the error.
    m_store.open({m_dir.path()});
    ASSERT_TRUE(settle(m_store));
    EXPECT_TRUE(m_store.lastError()->startsWith(QStringLiteral("Couldn't read ")));
    EXPECT_EQ(m_store.sources().size(), 2u);
}

TEST_F(EventStoreTest, EndlessInputStopsAtTheReadLimit)
{
    const std::size_t limit = std::size_t{1} << 20;
    m_store.setReadLimit(limit);
    m_store.open({QStringLiteral("/dev/zero")});
    ASSERT_TRUE(settle(m_store));
    EXPECT_TRUE(m_store.sources().empty());
    EXPECT_EQ(m_store.lastError(),
        QStringLiteral("Couldn't read zero: ") + QString::fromStdString(readLimitMessage(limit)));
}

// A capture whose analysis cannot fit under the memory bounds is refused
// before it is read, saying what it would need.
TEST_F(EventStoreTest, ACaptureThatCannotBeHeldIsRefusedUpFront)
{
    ReadLimit limit = readLimitFor({std::size_t{1} << 30, {}, {}, {}});
    limit.bytes = 100;
    m_store.setReadLimit(limit);
    m_store.open({captureA()});
    ASSERT_TRUE(settle(m_store));
    EXPECT_TRUE(m_store.sources().empty());
    const std::size_t size = QFileInfo(m_dir.filePath(QStringLiteral("a.json"))).size();
    EXPECT_EQ(m_store.lastError(),
        QStringLiteral("Couldn't read a.json: ")
            + QString::fromStdString(notEnoughMemoryMessage("it", memoryToAnalyse(size), limit)));
}

// A parse that throws (out of memory, or anything else) leaves the store
// with what it had, and lastError names the capture and the cause.
struct ParseFailureCase {
    std::string_view name;
    std::function<void()> fail; // thrown from the lookup of uid 777
    QString want;
};

const ParseFailureCase kParseFailureCases[] = {
    {"OutOfMemory", [] { throw std::bad_alloc(); },
        QStringLiteral(
            "Not enough memory to analyse failing.json (1.07 GB allowed by the address-space limit, "
            "RLIMIT_AS)")},
    {"AnyOtherException", [] { throw std::runtime_error("lookup failed"); },
        QStringLiteral("Couldn't analyse failing.json: lookup failed")},
};

class EventStoreParseFailure : public EventStoreTest,
                               public testing::WithParamInterface<ParseFailureCase> { };

TEST_P(EventStoreParseFailure, KeepsWhatWasLoadedAndSaysWhy)
{
    const auto& c = GetParam();
    UserResolver::Lookup lookup = UserResolver::platformLookup();
    lookup.user = [fail = c.fail](std::uint32_t uid) -> std::optional<std::string> {
        if (uid == 777)
            fail();
        return std::nullopt;
    };
    UserResolver users(std::move(lookup));
    EventStore store(users);
    store.setReadLimit(readLimitFor({{}, std::size_t{1} << 30, {}, {}}));
    store.open({captureA()});
    ASSERT_TRUE(settle(store));
    ASSERT_EQ(store.events()->size(), 3u);

    // Enough objects for the parse to run on the worker pool; one names uid 777.
    std::vector<std::string> objects;
    for (int i = 0; i < 3000; ++i)
        objects.push_back(line(i % 60, 1000 + i));
    objects.push_back(R"({"event":{"login_logout":{"uid":777}},"time":"2024-05-01T10:20:31Z"})");
    std::string capture;
    for (const auto& object : objects)
        capture += object + "\n";
    store.open({write(QStringLiteral("failing.json"), capture)});
    ASSERT_TRUE(settle(store));
    ASSERT_EQ(store.sources().size(), 1u);
    EXPECT_EQ(store.sources().front().name, "a.json");
    EXPECT_EQ(store.events()->size(), 3u);
    EXPECT_EQ(store.lastError(), c.want);
    EXPECT_FALSE(store.isLoading());

    // The store goes on: a capture opened next loads as ever.
    store.open({captureB()});
    ASSERT_TRUE(settle(store));
    EXPECT_EQ(store.sources().size(), 2u);
    EXPECT_EQ(store.events()->size(), 5u);
}

INSTANTIATE_TEST_SUITE_P(EventStore, EventStoreParseFailure, testing::ValuesIn(kParseFailureCases),
    [](const auto& info) { return std::string(info.param.name); });

// A filter pass that throws (here naming the user of an event for the text
// query) says why, and the filtered list is not replaced; the next request
// filters as ever.
struct FilterFailureCase {
    std::string_view name;
    std::function<void()> fail;
    QString want;
};

const FilterFailureCase kFilterFailureCases[] = {
    {"OutOfMemory", [] { throw std::bad_alloc(); }, QStringLiteral("Not enough memory to filter the events")},
    {"AnyOtherException", [] { throw std::runtime_error("lookup failed"); },
        QStringLiteral("Couldn't filter the events: lookup failed")},
};

class FilterRunnerFailure : public testing::TestWithParam<FilterFailureCase> { };

TEST_P(FilterRunnerFailure, SaysWhyAndPublishesNothing)
{
    const auto& c = GetParam();
    auto failing = std::make_shared<std::atomic<bool>>(true);
    UserResolver::Lookup lookup = UserResolver::platformLookup();
    lookup.user = [fail = c.fail, failing](std::uint32_t) -> std::optional<std::string> {
        if (failing->load())
            fail();
        return std::nullopt;
    };
    UserResolver users(std::move(lookup));
    auto events = std::make_shared<std::vector<ESEvent>>(3);
    auto list = std::make_shared<EventList>();
    for (ESEvent& event : *events) {
        event.type = "exit";
        event.process.edit().euid = 4242;
        list->events.push_back(&event);
    }
    list->snapshots.emplace_back(SourceID{1}, events);
    FilterRunner::Inputs inputs{list, {}, std::make_shared<const ProcessIDMap>()};
    inputs.filter.text = "nobody";
    FilterRunner runner([&] { return inputs; }, users);
    std::vector<EventListPtr> matched;
    std::vector<QString> failures;
    QObject::connect(&runner, &FilterRunner::matched, [&](const EventListPtr& l) { matched.push_back(l); });
    QObject::connect(&runner, &FilterRunner::failed,
        [&](const JobFailure& f) { failures.push_back(f.sentence(QStringLiteral("filter the events"))); });

    runner.schedule(0);
    ASSERT_TRUE(waitFor([&] { return !failures.empty(); }));
    EXPECT_EQ(failures, std::vector<QString>{c.want});
    EXPECT_TRUE(matched.empty());

    failing->store(false);
    inputs.filter.text = "exit";
    runner.schedule(0);
    ASSERT_TRUE(waitFor([&] { return !matched.empty(); }));
    EXPECT_EQ(matched.front()->size(), 3u);
    EXPECT_EQ(failures.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(EventStore, FilterRunnerFailure, testing::ValuesIn(kFilterFailureCases),
    [](const auto& info) { return std::string(info.param.name); });

// An analysis that throws (here naming the user of a finding) drops the
// captures added since the last one: the store shows what it showed before.
TEST_F(EventStoreTest, AFailedRebuildKeepsWhatWasShown)
{
    UserResolver::Lookup lookup = UserResolver::platformLookup();
    lookup.user = [](std::uint32_t uid) -> std::optional<std::string> {
        if (uid == 778)
            throw std::bad_alloc();
        return std::nullopt;
    };
    UserResolver users(std::move(lookup));
    EventStore store(users);
    store.setReadLimit(readLimitFor({{}, std::size_t{1} << 30, {}, {}}));
    store.open({captureA()});
    ASSERT_TRUE(settle(store));
    ASSERT_EQ(store.events()->size(), 3u);

    // Taking another process's task port raises a finding, named after its user.
    const std::string taskPort
        = R"({"event":{"get_task":{"target":{"audit_token":{"pid":900,"pidversion":1},"executable":{"path":"/bin/zsh"}},"type":0}},)"
          R"("time":"2024-05-01T10:20:40Z","process":{"audit_token":{"pid":12,"pidversion":1,"euid":778,"ruid":778,"auid":778},)"
          R"("is_platform_binary":false,"executable":{"path":"/tmp/inject"}}})";
    store.open({write(QStringLiteral("task.json"), taskPort + "\n")});
    ASSERT_TRUE(settle(store));
    ASSERT_EQ(store.sources().size(), 1u);
    EXPECT_EQ(store.sources().front().name, "a.json");
    EXPECT_EQ(store.events()->size(), 3u);
    EXPECT_EQ(store.lastError(),
        QStringLiteral("Not enough memory to analyse task.json (1.07 GB allowed by the address-space limit, "
                       "RLIMIT_AS)"));
    EXPECT_FALSE(store.isLoading());
}

// Everything an open cannot read is named, however many there are: one
// line each, in the order asked, and the files that can be read still load.
TEST_F(EventStoreTest, EveryFailureOfAnOpenIsNamed)
{
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    m_store.open({m_dir.filePath(QStringLiteral("missing.json")), captureA(), folder,
        write(QStringLiteral("empty.json"), ""), m_dir.filePath(QStringLiteral("gone.json"))});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(m_store.sources().size(), 2u);
    ASSERT_TRUE(m_store.lastError());
    const QStringList lines = m_store.lastError()->split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << m_store.lastError()->toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("Couldn't read missing.json: No such file or directory"));
    EXPECT_EQ(lines[1], QStringLiteral("Couldn't read folder: Is a directory"));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("empty.json doesn't contain any eslogger events.")));
    EXPECT_EQ(lines[3], QStringLiteral("Couldn't read gone.json: No such file or directory"));

    // The next open reports only its own failures; dismissing starts over.
    m_store.open({m_dir.filePath(QStringLiteral("other.json"))});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(m_store.lastError(), QStringLiteral("Couldn't read other.json: No such file or directory"));
    m_store.setLastError(std::nullopt);
    EXPECT_FALSE(m_store.lastError());
}

// A name that is not UTF-8 keeps its bytes from the launch to the read.
TEST_F(EventStoreTest, ANameThatIsNotUtf8IsOpened)
{
    const QByteArray path = QFile::encodeName(m_dir.path()) + "/caf\xE9.json";
    std::ofstream(path.toStdString(), std::ios::binary) << lines({line(1, 100)});
    m_store.open({LocalPath::fromBytes(path)});
    ASSERT_TRUE(settle(m_store));
    EXPECT_FALSE(m_store.lastError()) << m_store.lastError()->toStdString();
    ::unlink(path.constData()); // QTemporaryDir cannot name it to remove it
    ASSERT_EQ(m_store.sources().size(), 1u);
    EXPECT_EQ(m_store.sources()[0].eventCount, 1);
}

// A FIFO that nobody writes to (chosen in the Open dialog, named on the
// command line) holds its read until cancelled; cancelled is no failure,
// and the open queued behind it then runs.
TEST_F(EventStoreTest, AStuckReadIsCancelledAndTheNextOpenRuns)
{
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FifoGuard guard(fifo);
    QSignalSpy cancellable(&m_store, &EventStore::canCancelChanged);

    m_store.open({fifo, captureB()});
    m_store.open({captureA()});
    ASSERT_TRUE(waitFor([&] { return m_store.loadingMessage() == QStringLiteral("Reading fifo\u2026"); }));
    EXPECT_TRUE(m_store.canCancel());
    EXPECT_TRUE(m_store.isLoading());
    QTest::qWait(300); // still waiting: the read is stuck, not failed
    EXPECT_EQ(m_store.loadingMessage(), QStringLiteral("Reading fifo\u2026"));

    m_store.cancelLoading();
    EXPECT_FALSE(m_store.canCancel());
    ASSERT_TRUE(settle(m_store));
    guard.done();
    EXPECT_FALSE(m_store.lastError());
    // b.json came after the FIFO in the cancelled open; a.json's open ran.
    ASSERT_EQ(m_store.sources().size(), 1u);
    EXPECT_EQ(m_store.sources()[0].name, "a.json");
    EXPECT_FALSE(m_store.canCancel());
    EXPECT_GE(cancellable.count(), 3);
    m_store.cancelLoading(); // nothing runs: nothing happens
}

// Quitting while a read waits on a FIFO does not wait for it.
TEST_F(EventStoreTest, DestroyingAStoreDuringAStuckReadDoesNotWait)
{
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    FifoGuard guard(fifo);
    auto store = std::make_unique<EventStore>();
    store->open({fifo});
    ASSERT_TRUE(waitFor([&] { return store->loadingMessage() == QStringLiteral("Reading fifo\u2026"); }));
    store.reset();
    EXPECT_FALSE(guard.released()) << "the store waited for the read";
    guard.done();
}

TEST_F(EventStoreTest, CapturesWithoutEventsAreKeptAndExplained)
{
    const QString hint = QStringLiteral(
        " Capture one with `sudo eslogger exec fork exit \u2026 > file.json` \u2014 see ES Setup.");
    m_store.open({write(QStringLiteral("empty.json"), "")});
    ASSERT_TRUE(settle(m_store));
    ASSERT_EQ(m_store.sources().size(), 1u);
    const CaptureSource& empty = m_store.sources()[0];
    EXPECT_EQ(empty.bytes, 0);
    EXPECT_EQ(empty.eventCount, 0);
    EXPECT_FALSE(empty.first);
    EXPECT_FALSE(empty.last);
    EXPECT_EQ(m_store.lastError(), QStringLiteral("empty.json doesn't contain any eslogger events.") + hint);

    m_store.open({write(QStringLiteral("junk.json"), lines({R"({"not":"a message"})"}))});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(m_store.lastError(),
        QStringLiteral("junk.json doesn't contain any eslogger events (Object is not an "
                       "Endpoint Security message (no event/time)).")
            + hint);
    EXPECT_EQ(m_store.sources().size(), 2u);
}

TEST_F(EventStoreTest, IdsGoOnAfterCloseAll)
{
    m_store.open({captureA()});
    ASSERT_TRUE(settle(m_store));
    const std::int64_t nextEvent = raw(m_store.nextEventID());
    m_store.setSelectedEventID(EventID{2});
    m_store.closeAll();
    EXPECT_TRUE(m_store.sources().empty());
    EXPECT_TRUE(m_store.events()->empty());
    EXPECT_TRUE(m_store.filtered()->empty());
    EXPECT_TRUE(m_store.processes().empty());
    EXPECT_EQ(m_store.stats().total, 0);
    EXPECT_FALSE(m_store.selectedEventID());
    EXPECT_FALSE(m_store.event(EventID{1}));

    m_store.open({captureB()});
    ASSERT_TRUE(settle(m_store));
    ASSERT_EQ(m_store.sources().size(), 1u);
    EXPECT_EQ(raw(m_store.sources()[0].id), 2);
    EXPECT_EQ(ids(m_store.events()), (std::vector<std::int64_t>{nextEvent, nextEvent + 1}));
}

TEST_F(EventStoreTest, RemovingTheOnlySourceKeepsFilterAndSelection)
{
    m_store.open({captureA()});
    ASSERT_TRUE(settle(m_store));
    EventFilter filter;
    filter.pid = 101;
    m_store.setFilter(filter);
    m_store.setSelectedEventID(EventID{2});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(ids(m_store.filtered()), std::vector<std::int64_t>{2});

    m_store.remove(SourceID{1});
    ASSERT_TRUE(settle(m_store));
    EXPECT_TRUE(m_store.sources().empty());
    EXPECT_TRUE(m_store.events()->empty());
    EXPECT_TRUE(m_store.processes().empty());
    EXPECT_TRUE(m_store.findings().empty());
    EXPECT_TRUE(m_store.filtered()->empty());
    EXPECT_EQ(m_store.filter(), filter);
    EXPECT_EQ(m_store.selectedEventID(), EventID{2});
    EXPECT_FALSE(m_store.event(EventID{2}));
}

TEST_F(EventStoreTest, OverlappingRequestsRunInOrder)
{
    // An open asked while another open (and its rebuild) runs waits for it.
    m_store.open({captureA()});
    m_store.open({captureB()});
    ASSERT_TRUE(settle(m_store));
    ASSERT_EQ(m_store.sources().size(), 2u);
    EXPECT_EQ(raw(m_store.sources()[1].id), 2);
    EXPECT_EQ(m_store.events()->size(), 5u);

    // A remove asked during an open removes what that open loads; nothing comes back.
    m_store.open({captureA()});
    m_store.remove(SourceID{3});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(m_store.sources().size(), 2u);
    EXPECT_EQ(m_store.events()->size(), 5u);
    for (const ESEvent* event : m_store.events()->events)
        EXPECT_NE(raw(event->source), 3);

    // A close all asked during an open runs after it: the store ends empty.
    m_store.open({captureB()});
    m_store.closeAll();
    EXPECT_FALSE(m_store.sources().empty()); // not yet: it waits for the open
    ASSERT_TRUE(settle(m_store));
    EXPECT_TRUE(m_store.sources().empty());
    EXPECT_TRUE(m_store.events()->empty());
    EXPECT_TRUE(m_store.filtered()->empty());
    EXPECT_FALSE(m_store.isLoading());
}

TEST_F(EventStoreTest, CloseAllDuringAFilterRunLeavesNothingBehind)
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += line(i % 60, 1000 + i % 50) + "\n";
    const QString path = write(QStringLiteral("big.json"), big);
    for (int delayMs : {0, 1, 5, 20}) {
        EventFilter filter;
        filter.text = "cat";
        m_store.setFilter(filter);
        // Right after the rebuild publishes, its immediate filter run starts.
        bool closed = false;
        auto connection = QObject::connect(&m_store, &EventStore::eventsChanged, &m_store, [&, delayMs] {
            if (!m_store.events()->empty())
                QTimer::singleShot(delayMs, &m_store, [&] {
                    m_store.closeAll();
                    closed = true;
                });
        });
        m_store.open({path});
        ASSERT_TRUE(waitFor([&] { return closed; }));
        ASSERT_TRUE(settle(m_store));
        QObject::disconnect(connection);
        EXPECT_TRUE(m_store.sources().empty()) << delayMs;
        EXPECT_TRUE(m_store.events()->empty()) << delayMs;
        EXPECT_TRUE(m_store.filtered()->empty()) << delayMs;
        EXPECT_EQ(m_store.filter(), EventFilter{});
        EXPECT_FALSE(m_store.isFiltering());
    }
}

TEST_F(EventStoreTest, CloseAllCancelsAWaitingRefilterWithTheDefaultFilter)
{
    m_store.open({captureA()});
    ASSERT_TRUE(settle(m_store));
    QSignalSpy filtered(&m_store, &EventStore::filteredChanged);
    m_store.remove(SourceID{42}); // no such source: still a rebuild, whose refilter is pending
    ASSERT_TRUE(waitFor([&] { return !m_store.isBusy(); }));
    m_store.closeAll();
    ASSERT_TRUE(settle(m_store));
    EXPECT_TRUE(m_store.filtered()->empty());
    EXPECT_FALSE(m_store.isFiltering());
    QTest::qWait(50);
    EXPECT_TRUE(m_store.filtered()->empty());
}

TEST_F(EventStoreTest, FilterEditsAreDebouncedIntoOneRun)
{
    m_store.open({captureA(), captureB()});
    ASSERT_TRUE(settle(m_store));
    QSignalSpy filtered(&m_store, &EventStore::filteredChanged);
    QSignalSpy filtering(&m_store, &EventStore::isFilteringChanged);
    QSignalSpy changed(&m_store, &EventStore::filterChanged);

    EventFilter filter;
    filter.text = "1";
    m_store.setFilter(filter);
    EXPECT_TRUE(m_store.isFiltering());
    filter.text = "10";
    m_store.setFilter(filter);
    // No event-loop turn between the edits: however long they take, the
    // debounce cannot fire before the last one.
    filter.text = "200";
    m_store.setFilter(filter);
    m_store.setFilter(filter); // equal: no change, no new run
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(filtered.count(), 1);
    EXPECT_EQ(filtering.count(), 2); // true once, false once
    EXPECT_EQ(ids(m_store.filtered()), std::vector<std::int64_t>{6}); // pid 200
    EXPECT_EQ(m_store.events()->size(), 5u);

    // Only the label changes: still a change, still a run.
    filter.label = "Caption";
    m_store.setFilter(filter);
    EXPECT_TRUE(m_store.isFiltering());
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(filtered.count(), 2);

    // An active filter that matches nothing.
    filter.text = "no such text";
    m_store.setFilter(filter);
    ASSERT_TRUE(settle(m_store));
    EXPECT_TRUE(m_store.filtered()->empty());
    EXPECT_EQ(m_store.events()->size(), 5u);
}

TEST_F(EventStoreTest, RebuildFiltersAtOnceWithTheCurrentFilter)
{
    m_store.open({captureA()});
    ASSERT_TRUE(settle(m_store));
    EventFilter filter;
    filter.pid = 200;
    m_store.setFilter(filter); // still waiting when the rebuild below publishes
    m_store.open({captureB()});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(ids(m_store.filtered()), std::vector<std::int64_t>{6});
}

TEST_F(EventStoreTest, DrillDownsReplaceTheWholeFilter)
{
    m_store.open({captureA(), captureB()});
    ASSERT_TRUE(settle(m_store));
    EventFilter typed;
    typed.text = "cat";
    typed.result = ResultFilter::success;
    m_store.setFilter(typed);
    ASSERT_TRUE(settle(m_store));

    QSignalSpy screen(&m_store, &EventStore::screenChanged);
    m_store.showEvents({EventID{7}, EventID{1}}, QStringLiteral("Two events"));
    EventFilter want;
    want.eventIDs = std::unordered_set<EventID>{EventID{7}, EventID{1}};
    want.label = "Two events";
    EXPECT_EQ(m_store.filter(), want);
    EXPECT_EQ(m_store.screen(), Screen::events);
    EXPECT_EQ(m_store.selectedEventID(), EventID{7});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(ids(m_store.filtered()), (std::vector<std::int64_t>{1, 7})); // store order
    EXPECT_EQ(screen.count(), 1);

    m_store.showEvents({}, QStringLiteral("Nothing"));
    ASSERT_TRUE(settle(m_store));
    EXPECT_TRUE(m_store.filtered()->empty());
    EXPECT_FALSE(m_store.selectedEventID());
    EXPECT_EQ(screen.count(), 1); // already on the events screen

    const ESEvent* event = m_store.event(EventID{6});
    ASSERT_TRUE(event);
    const auto nodeID
        = m_store.processIDByKey().at(ProcessKey{event->process->pid, event->process->pidversion});
    const ProcessNode* node = m_store.process(nodeID);
    ASSERT_TRUE(node);
    m_store.setSelectedEventID(EventID{3});
    m_store.showProcessEvents(*node);
    EventFilter byProcess;
    byProcess.processID = nodeID;
    byProcess.label = "cat (pid 200)";
    EXPECT_EQ(m_store.filter(), byProcess);
    EXPECT_EQ(m_store.selectedEventID(), EventID{3});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(ids(m_store.filtered()), std::vector<std::int64_t>{6});
}

TEST_F(EventStoreTest, ShowProcessEventsLabelsByImageName)
{
    ProcessNode node;
    node.id = ProcessNodeID{12};
    node.key = {812, 3};
    node.image = "/usr/bin/curl";
    m_store.showProcessEvents(node);
    EXPECT_EQ(m_store.filter().label, "curl (pid 812)");
    EXPECT_EQ(m_store.filter().processID, ProcessNodeID{12});
    ASSERT_TRUE(settle(m_store));
}

TEST_F(EventStoreTest, ObservableFieldsNotifyOnlyOnChange)
{
    QSignalSpy screen(&m_store, &EventStore::screenChanged);
    QSignalSpy selected(&m_store, &EventStore::selectedEventIDChanged);
    QSignalSpy error(&m_store, &EventStore::lastErrorChanged);
    QSignalSpy filter(&m_store, &EventStore::filterChanged);
    m_store.setScreen(Screen::dashboard);
    m_store.setSelectedEventID(std::nullopt);
    m_store.setLastError(std::nullopt);
    m_store.setFilter(EventFilter{});
    EXPECT_FALSE(m_store.isFiltering());
    m_store.setScreen(Screen::findings);
    m_store.setSelectedEventID(EventID{5});
    m_store.setLastError(QStringLiteral("x"));
    m_store.setLastError(QStringLiteral("x"));
    EXPECT_EQ(screen.count(), 1);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(error.count(), 1);
    EXPECT_EQ(filter.count(), 0);
}

TEST_F(EventStoreTest, LiveImportBecomesOneLiveCapture)
{
    const std::string first = line(1, 300);
    const std::string second = line(2, 301);
    ESEvent a;
    a.raw = SharedBytes(first);
    ESEvent b;
    b.raw = SharedBytes(second);
    const ESEvent* batch[] = {&a, &b};
    m_store.importLive(batch);
    m_store.importLive(batch);
    m_store.importLive({}); // nothing
    ASSERT_TRUE(settle(m_store));
    ASSERT_EQ(m_store.sources().size(), 2u);
    const CaptureSource& live = m_store.sources()[0];
    EXPECT_EQ(live.kind, CaptureSource::Kind::live);
    EXPECT_TRUE(QString::fromStdString(live.name).startsWith(QStringLiteral("Live capture ")));
    EXPECT_FALSE(live.path);
    EXPECT_EQ(live.bytes, static_cast<std::int64_t>(first.size() + second.size() + 2));
    EXPECT_EQ(live.eventCount, 2);
    // Each import is named by the time it arrived: the two may fall in different seconds.
    EXPECT_TRUE(
        QString::fromStdString(m_store.sources()[1].name).startsWith(QStringLiteral("Live capture ")));
    EXPECT_NE(m_store.sources()[1].id, live.id);
    EXPECT_EQ(m_store.events()->size(), 4u);
    EXPECT_FALSE(m_store.isLoading());
}

TEST_F(EventStoreTest, SampleSeedsItsUserNamesUntilItLeaves)
{
    const auto platform = UserResolver::platformLookup().user;
    m_store.openSample();
    EXPECT_EQ(m_store.loadingMessage(), QStringLiteral("Generating sample incident\u2026"));
    EXPECT_TRUE(m_store.isLoading());
    ASSERT_TRUE(settle(m_store));
    ASSERT_EQ(m_store.sources().size(), 1u);
    const CaptureSource& sample = m_store.sources()[0];
    EXPECT_EQ(sample.name, "Sample incident.json");
    EXPECT_EQ(sample.kind, CaptureSource::Kind::sample);
    EXPECT_FALSE(sample.path);
    EXPECT_GT(sample.eventCount, 0);
    EXPECT_FALSE(m_store.findings().empty());
    EXPECT_EQ(UserResolver::shared().name(501), "wrenfold");
    EXPECT_EQ(UserResolver::shared().name(502), "support");

    // A second sample, one removed: the names stay while a sample is loaded.
    m_store.openSample();
    ASSERT_TRUE(settle(m_store));
    m_store.remove(SourceID{1});
    ASSERT_TRUE(settle(m_store));
    EXPECT_EQ(UserResolver::shared().name(501), "wrenfold");

    m_store.closeAll();
    EXPECT_EQ(UserResolver::shared().name(501), platform(501));
    EXPECT_EQ(UserResolver::shared().name(502), platform(502));
}

// The store and the headless report run the same analysis: over the sample
// they count the same processes, roots and execs and list the same findings.
TEST_F(EventStoreTest, TheSampleReportAgreesWithTheStore)
{
    m_store.openSample();
    ASSERT_TRUE(settle(m_store));
    std::string want = fmt::format("processes: {}  roots: {}  execs: {}  untrusted execs: {}\n",
        m_store.processes().size(), m_store.processTree().roots.size(), m_store.stats().execCount,
        m_store.stats().untrustedExecs);
    want += fmt::format("findings: {}\n", m_store.findings().size());
    for (const Finding& finding : m_store.findings())
        want += fmt::format("{} {}\n", label(finding.severity), finding.rule);

    std::FILE* out = std::tmpfile();
    UserResolver users(UserResolver::platformLookup());
    ASSERT_EQ(CLIAnalysis::run("-", users, out, stderr), 0);
    std::rewind(out);
    std::string report;
    for (char buffer[4096]; const std::size_t count = std::fread(buffer, 1, sizeof buffer, out);)
        report.append(buffer, count);
    std::fclose(out);

    // The report's counts line, its findings line and each finding's severity and rule.
    std::string got;
    std::istringstream lines(report);
    for (std::string text; std::getline(lines, text);) {
        if (text.starts_with("processes: ") || text.starts_with("findings: ")) {
            got += text + "\n";
        } else if (text.starts_with("  [")) {
            const std::size_t close = text.find(']');
            const std::size_t dash = text.find(" \u2014 ");
            ASSERT_NE(dash, std::string::npos) << text;
            std::string severity = text.substr(3, close - 3);
            severity.erase(severity.find_last_not_of(' ') + 1);
            got += severity + " " + text.substr(close + 2, dash - close - 2) + "\n";
        }
    }
    EXPECT_EQ(got, want);
    m_store.closeAll(); // the sample's names leave the shared resolver
}

TEST_F(EventStoreTest, FindingsReportCoversTheStore)
{
    m_store.open({captureA()});
    ASSERT_TRUE(settle(m_store));
    Finding finding;
    finding.rule = "Rule";
    finding.severity = Severity::high;
    finding.time = m_store.events()->events.front()->time;
    finding.summary = "a|b";
    const QString path = m_dir.filePath(QStringLiteral("es-findings.md"));
    ASSERT_EQ(StoreExport::exportFindings({&finding, 1}, m_store, path), std::nullopt);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QString first = StoreExport::mediumDateTime(*m_store.stats().first);
    EXPECT_TRUE(first.contains(QStringLiteral("2024")) && first.contains(QStringLiteral("10:20:01")))
        << first.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Sources: `a.json` (3 events)\n\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Time span: ") + first + QStringLiteral(" \u2192 ")));
    EXPECT_TRUE(text.contains(QStringLiteral("| High | 1 |\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("| `a\\|b` |\n")));
    EXPECT_TRUE(StoreExport::exportFindings({}, m_store, m_dir.filePath(QStringLiteral("no/such/dir.md"))));
}

// The report's dates are the locale's medium date, which names the month,
// with the time to the second.
TEST_F(EventStoreTest, FindingsReportDatesNameTheMonth)
{
    const QLocale before;
    const TimePoint time = *ESParser::parseTime("2024-05-01T10:20:01Z");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The space before AM is the locale's own (a narrow one in newer locale data).
    const QString us = StoreExport::mediumDateTime(time);
    EXPECT_TRUE(us.startsWith(QStringLiteral("May 1, 2024, 10:20:01")) && us.endsWith(QStringLiteral("AM")))
        << us.toStdString();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(StoreExport::mediumDateTime(time), QStringLiteral("1. Mai 2024, 10:20:01"));
    QLocale::setDefault(before);
}

// A capture past the reader's issue cap keeps the first 500 issues and the
// count of the others.
TEST_F(EventStoreTest, ASourceCountsTheIssuesLeftOut)
{
    std::string text;
    for (int i = 0; i < 520; ++i)
        text += R"({"not":"a message"})"
                "\n";
    m_store.open({write(QStringLiteral("broken.json"), text + lines({line(1, 100)}))});
    ASSERT_TRUE(settle(m_store));
    ASSERT_EQ(m_store.sources().size(), 1u);
    EXPECT_EQ(m_store.sources()[0].issues.size(), 500u);
    EXPECT_EQ(m_store.sources()[0].issuesLeftOut, 20);
}

// Sizes in the loading message are decimal, as file sizes are everywhere.
TEST_F(EventStoreTest, DecodingMessageGivesTheSizeInDecimalUnits)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::string text = lines({line(1, 100)});
    text.resize(1'400'214, ' ');
    const QString path = write(QStringLiteral("big.json"), text);
    QStringList messages;
    QObject::connect(&m_store, &EventStore::loadingMessageChanged, &m_store,
        [&] { messages.append(m_store.loadingMessage()); });
    m_store.open({path});
    ASSERT_TRUE(settle(m_store));
    EXPECT_TRUE(messages.contains(QStringLiteral("Decoding big.json (1.4 MB)\u2026")))
        << messages.join(u'|').toStdString();
    QLocale::setDefault(before);
}

TEST_F(EventStoreTest, DestroyingAStoreMidLoadWaitsForItsJobs)
{
    const QString a = captureA();
    for (int turns : {0, 1, 3}) {
        auto store = std::make_unique<EventStore>();
        store->open({a, a});
        EventFilter filter;
        filter.text = "cat";
        store->setFilter(filter);
        for (int i = 0; i < turns; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        store.reset(); // no job may touch the store afterwards
        QCoreApplication::processEvents();
    }
}

TEST_F(EventStoreTest, JSONLinesExportOpensAsTheSameEvents)
{
    const QString original
        = write(QStringLiteral("real.json"), lines({line(1, 10), line(2, 11), line(3, 12)}));
    m_store.open({original, QStringLiteral(QUESSABRIN_FIXTURES_DIR "/real/esl_testdata_exec.json")});
    ASSERT_TRUE(settle(m_store));
    const std::string exported = m_dir.filePath(QStringLiteral("es-events.ndjson")).toStdString();
    ASSERT_EQ(Exporter::exportEvents(
                  m_store.events()->span(), Exporter::Format::jsonLines, exported, UserResolver::shared()),
        std::nullopt);
    const EventListPtr before = m_store.events();

    m_store.closeAll();
    m_store.open({QString::fromStdString(exported)});
    ASSERT_TRUE(settle(m_store));
    const EventListPtr after = m_store.events();
    ASSERT_EQ(after->size(), before->size());
    for (std::size_t i = 0; i < after->size(); ++i) {
        const ESEvent& x = *before->events[i];
        const ESEvent& y = *after->events[i];
        EXPECT_EQ(x.raw.view(), y.raw.view());
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.time, y.time);
        EXPECT_EQ(x.process, y.process);
        EXPECT_EQ(x.target, y.target);
        EXPECT_EQ(x.paths, y.paths);
        EXPECT_EQ(x.args, y.args);
        EXPECT_EQ(x.fields, y.fields);
        EXPECT_EQ(x.detail, y.detail);
    }
}

// A mapped capture cut while it is being read reads as zeros past its new
// end: that is one issue saying the file shrank, not one per object lost,
// and the events before the cut stay.
TEST_F(EventStoreTest, AFileThatShrankWhileBeingReadSaysSo)
{
    std::string text;
    std::size_t cut = 0;
    int count = 0;
    while (text.size() < (std::size_t{12} << 20)) { // mapped: past the size read in pieces
        text += line(count % 60, 100 + count) + "\n";
        if (++count == 1000)
            cut = text.size();
    }
    const std::string path = write(QStringLiteral("shrinking.json"), text).toStdString();
    auto bytes = readFileBytes(path);
    ASSERT_TRUE(bytes);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);

    const auto parsed = CaptureLoader::parse(*bytes, SourceID{1}, EventID{1}, UserResolver::shared());
    EXPECT_EQ(parsed->source.eventCount, 1000);
    ASSERT_EQ(parsed->source.issueCount(), 1);
    EXPECT_EQ(parsed->source.issues[0].offset, static_cast<std::int64_t>(cut));
    EXPECT_EQ(parsed->source.issues[0].message,
        fmt::format(
            "the file shrank to {} bytes while it was being read; the {} bytes after that are missing", cut,
            text.size() - cut));

    // Cut after the read was parsed: the capture is whole, nothing to say.
    const std::string whole = write(QStringLiteral("whole.json"), text).toStdString();
    auto read = readFileBytes(whole);
    ASSERT_TRUE(read);
    CaptureSource source;
    ASSERT_EQ(::truncate(whole.c_str(), static_cast<off_t>(cut)), 0);
    CaptureLoader::noteShrunkFile(*read, source);
    EXPECT_EQ(source.issueCount(), 0);

    // The reader lists framing issues before the objects' own: an issue
    // before the cut stays wherever it stands in the list.
    const auto end = static_cast<std::int64_t>(cut);
    source.issues = {{end + 10, "Unexpected text outside a JSON object"}, {100, "Invalid JSON"}};
    source.issuesLeftOut = 3;
    CaptureLoader::noteShrunkFile(*read, source);
    ASSERT_EQ(source.issueCount(), 2);
    EXPECT_EQ(source.issues[0].offset, 100);
    EXPECT_EQ(source.issues[1].offset, end);
}

} // namespace
