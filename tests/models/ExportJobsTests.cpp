/*
 * Runs real exports of small made-up event lists into temporary folders and checks what ExportJobs
 * reports while one is under way, how it ends and what stays on disk. Both tests give start() a
 * callback that gets an empty optional when nothing failed and a sentence otherwise, then turn the
 * Qt event loop until that callback has run. The first test looks at the job, and may cancel it,
 * before any row is written; the second makes the user lookup throw in the middle of the work.
 */
#include "ES/UserResolver.h"
#include "Store/ExportJobs.h"
#include "Support/JobPool.h"

#include "../support/PoolGate.h"
#include "../support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;

// `count` exit events of a process run by `euid`.
EventListPtr listOf(std::size_t count, std::uint32_t euid = 0)
{
    auto events = std::make_shared<std::vector<ESEvent>>(count);
    for (std::size_t i = 0; i < count; ++i) {
        (*events)[i].id = EventID{static_cast<std::int64_t>(i + 1)};
        (*events)[i].type = "exit";
        (*events)[i].raw = SharedBytes(std::string(R"({"event":{"exit":{}}})"));
        (*events)[i].process.edit().euid = euid;
    }
    // The list holds raw pointers into the vector, so all events are in place before the first
    // address is taken, and the vector must not grow afterwards.
    auto list = std::make_shared<EventList>();
    for (const ESEvent& event : *events)
        list->events.push_back(&event);
    list->snapshots.emplace_back(SourceID{1}, events); // keeps the events alive
    return list;
}

// An export under way is listed with its path and size until it ends; a
// cancel stops it and removes its file, and is no failure; a write that
// fails says why.
struct JobCase {
    const char* name;
    bool cancel;
    const char* file; // under the test's folder
    bool written;
    bool failed;
};

class ExportJobsTest : public ::testing::TestWithParam<JobCase> { };

const JobCase kJobCases[] = {
    {"Written", false, "out.ndjson", true, false},
    {"Cancelled", true, "out.ndjson", false, false},
    {"MissingFolder", false, "missing/out.ndjson", false, true},
};

TEST_P(ExportJobsTest, ListsThenEnds)
{
    const JobCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromUtf8(c.file));
    ExportJobs jobs;
    QSignalSpy changed(&jobs, &ExportJobs::changed);
    // The outer optional says whether the callback has run, the inner one whether it brought an
    // error; a single optional could not tell a clean end from no end yet.
    std::optional<std::optional<QString>> outcome;
    QObject context;
    {
        // The gate lives for this block only. Start, look and cancel happen while it stands, which
        // is why 0 of 500 rows can be expected; the wait for the end comes after the brace.
        PoolGate gate;
        jobs.start(listOf(500), UserResolver::shared(), Exporter::Format::jsonLines, path, &context,
            [&](const std::optional<QString>& error) { outcome = error; });
        ASSERT_TRUE(jobs.busy());
        const auto running = jobs.running();
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0].path, path);
        EXPECT_EQ(running[0].total, 500);
        EXPECT_EQ(running[0].written, 0);
        if (c.cancel)
            jobs.cancelAll();
    }
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20s, [] { QTest::qWait(10); }));
    EXPECT_FALSE(jobs.busy());
    // Two signals in all three cases, so a cancel or a failed write announces no more than a
    // written export does.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(outcome->has_value(), c.failed) << outcome->value_or(QString()).toStdString();
    if (c.failed) {
        EXPECT_TRUE(outcome->value().contains(path)) << outcome->value().toStdString();
    }
    EXPECT_EQ(QFile::exists(path), c.written);
    if (c.written) {
        // The raw text of each event has 21 characters and its line break makes 22, so 500 events
        // give 11000 bytes.
        EXPECT_EQ(QFileInfo(path).size(), 500 * 22);
    }
    // Nothing unfinished is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), c.written ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(ExportJobs, ExportJobsTest, ::testing::ValuesIn(kJobCases),
    [](const auto& info) { return std::string(info.param.name); });

// An export that throws on its way (here naming the user of a row) says why
// in words, running out of memory included, and leaves no file behind.
struct ThrowCase {
    const char* name;
    std::function<void()> fail;
    QString want;
};

const ThrowCase kThrowCases[] = {
    {"OutOfMemory", [] { throw std::bad_alloc(); }, QStringLiteral("Not enough memory to write the export")},
    {"AnyOtherException", [] { throw std::runtime_error("directory service gone"); },
        QStringLiteral("Couldn't write the export: directory service gone")},
};

class ExportJobsThrow : public ::testing::TestWithParam<ThrowCase> { };

TEST_P(ExportJobsThrow, SaysWhyAndLeavesNoFile)
{
    const ThrowCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    UserResolver::Lookup lookup = UserResolver::platformLookup();
    // Only the user query of the platform's lookup is replaced. Both cases throw before the return
    // is reached.
    lookup.user = [fail = c.fail](std::uint32_t) -> std::optional<std::string> {
        fail();
        return std::nullopt;
    };
    UserResolver users(std::move(lookup));
    const EventListPtr events = listOf(3, 4242);
    std::optional<std::optional<QString>> outcome;
    // Declared after the resolver, the events and the outcome, so it is destroyed before them,
    // even when a failed assertion leaves the test early.
    ExportJobs jobs;
    // No context object is passed here, and the callback has to come all the same.
    jobs.start(events, users, Exporter::Format::csv, path, nullptr,
        [&](const std::optional<QString>& error) { outcome = error; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 20s, [] { QTest::qWait(10); }));
    EXPECT_EQ(*outcome, std::optional<QString>(c.want));
    EXPECT_FALSE(jobs.busy());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

INSTANTIATE_TEST_SUITE_P(ExportJobs, ExportJobsThrow, ::testing::ValuesIn(kThrowCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
