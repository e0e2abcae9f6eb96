/*
 * Feeds hand-written event lines to a LiveReader and checks what comes out: the ids given, the
 * bytes reported, the losses counted and the bytes still pending. The fixture's callback turns
 * each hand-over into a Batch, so tests compare plain numbers after a feed or flush. Most tests
 * call feed directly and choose where the reads are cut; the last two run the reader on its own
 * thread over a pipe and join it before looking at the results. Expected ids follow from the start
 * id given to the reader, because every complete object takes one, whether or not it is handed on.
 */
#include "ES/UserResolver.h"
#include "Live/LiveReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

// Builds one complete event object ending in a newline. Only seq and pid vary, so tests tell
// events apart by pid and by the id the reader assigns; seq does not decide that id.
std::string eventLine(int seq, int pid)
{
    // Adding 100 keeps the fraction at three digits for seq 0 to 899: seq 1 gives "10:00:00.101Z".
    return R"({"schema_version":1,"version":7,"event_type":15,"time":"2026-12-12T10:00:00.)"
        + std::to_string(100 + seq) + R"(Z","seq_num":)" + std::to_string(seq) + R"(,"global_seq_num":)"
        + std::to_string(seq) + R"(,"process":{"audit_token":{"pid":)" + std::to_string(pid)
        + R"(,"pidversion":1,"euid":0,"ruid":0,"auid":501},"executable":{"path":"/bin/sh"},"ppid":1},)"
        + R"("event":{"exit":{"stat":0}}})" + "\n";
}

struct Batch {
    std::vector<std::int64_t> ids;
    std::vector<std::int32_t> pids;
    std::int64_t bytes;
    std::int64_t next;
};

class Reader : public ::testing::Test {
protected:
    // The callback captures this, so the reader must not outlive the fixture. Readers made in the
    // same test append to the same m_batches, while each starts its ids again at 10000000.
    LiveReader make(bool hide, std::int32_t ownPID = 77)
    {
        return LiveReader({EventID{10000000}, ownPID, hide}, UserResolver::shared(),
            [this](std::vector<ESEvent> events, std::int64_t bytes, EventID next) {
                Batch batch{{}, {}, bytes, raw(next)};
                for (const ESEvent& e : events) {
                    batch.ids.push_back(raw(e.id));
                    batch.pids.push_back(e.process->pid);
                }
                m_batches.push_back(batch);
            });
    }

    std::vector<Batch> m_batches;
};

TEST_F(Reader, ObjectSplitAcrossReadsGetsTheNextID)
{
    LiveReader reader = make(true);
    const std::string first = eventLine(1, 10);
    const std::string second = eventLine(2, 11);
    const std::string both = first + second;
    // The cut falls 40 bytes into the second object, after the whole first line with its newline.
    const std::size_t cut = first.size() + 40;

    reader.feed(both.data(), cut);
    ASSERT_EQ(m_batches.size(), 1u);
    EXPECT_EQ(m_batches[0].ids, (std::vector<std::int64_t>{10000000}));
    // The bytes reported are those of the whole read, including the 40 that belong to the
    // unfinished object.
    EXPECT_EQ(m_batches[0].bytes, static_cast<std::int64_t>(cut));
    EXPECT_EQ(m_batches[0].next, 10000001);
    // The incomplete object waits (with, perhaps, the newline before it).
    EXPECT_GE(reader.pendingSize(), 40u);
    EXPECT_LE(reader.pendingSize(), 41u);

    reader.feed(both.data() + cut, both.size() - cut);
    ASSERT_EQ(m_batches.size(), 2u);
    EXPECT_EQ(m_batches[1].ids, (std::vector<std::int64_t>{10000001}));
    EXPECT_EQ(m_batches[1].next, 10000002);
    EXPECT_LE(reader.pendingSize(), 1u);
}

// The events of separate reads share the texts they repeat, as a file's events do.
TEST(LiveReaderTexts, EventsOfSeparateReadsShareTheirTexts)
{
    std::vector<ESEvent> kept;
    LiveReader reader({EventID{1}, 77, true}, UserResolver::shared(),
        [&](std::vector<ESEvent> events, std::int64_t, EventID) {
            for (ESEvent& e : events)
                kept.push_back(std::move(e));
        });
    for (int seq = 1; seq <= 3; ++seq) {
        const std::string line = eventLine(seq, 10 + seq);
        reader.feed(line.data(), line.size());
    }
    ASSERT_EQ(kept.size(), 3u);
    // Sharing is only checked once the path is known not to be held inline; ASSERT stops the test
    // otherwise.
    ASSERT_FALSE(kept[0].process->path.isInline());
    EXPECT_TRUE(kept[0].process->path.sharesWith(kept[1].process->path));
    EXPECT_TRUE(kept[0].process->path.sharesWith(kept[2].process->path));
}

// Own events are dropped but use up their ids; malformed objects use up ids too.
TEST_F(Reader, HiddenOwnActivityAndBadObjectsStillCount)
{
    LiveReader reader = make(true, 77);
    // Four objects take four ids: the own event 10000000, the malformed one 10000001, pid 12 gets
    // 10000002 and the second own event 10000003. One event is handed on, and the next id is
    // 10000004.
    const std::string data
        = eventLine(1, 77) + "{\"not\":\"an event\"}\n" + eventLine(3, 12) + eventLine(4, 77);
    reader.feed(data.data(), data.size());
    ASSERT_EQ(m_batches.size(), 1u);
    EXPECT_EQ(m_batches[0].ids, (std::vector<std::int64_t>{10000002}));
    EXPECT_EQ(m_batches[0].next, 10000004);

    const std::string own = eventLine(5, 77);
    reader.feed(own.data(), own.size());
    EXPECT_EQ(m_batches.size(), 1u) << "a read of only own events is not handed on";
    // With no callback to carry it, the advanced id can only be seen through nextID.
    EXPECT_EQ(reader.nextID(), EventID{10000005});

    LiveReader shown = make(false, 77);
    shown.feed(data.data(), data.size());
    ASSERT_EQ(m_batches.size(), 2u);
    // The malformed object leaves no entry even when own events are shown, so three pids come from
    // four objects.
    EXPECT_EQ(m_batches[1].pids, (std::vector<std::int32_t>{77, 12, 77}));
}

// A large object in many small reads; a pending buffer past 64 MiB is dropped.
TEST_F(Reader, LargeObjectsAndThePendingLimit)
{
    LiveReader reader = make(false);
    std::string big = eventLine(1, 5);
    // The search includes the closing quote, so it skips "event_type" and finds the "event" key.
    // The padding becomes a sibling member before it and the object stays valid.
    big.insert(big.find("\"event\""), "\"padding\":\"" + std::string(300000, 'x') + "\",");
    for (std::size_t at = 0; at < big.size(); at += 4096)
        reader.feed(big.data() + at, std::min<std::size_t>(4096, big.size() - at));
    ASSERT_EQ(m_batches.size(), 1u);
    EXPECT_EQ(m_batches[0].ids, (std::vector<std::int64_t>{10000000}));

    // The opening text adds 12 bytes to the limit, so this single feed is already past it.
    const std::string open = "{\"padding\":\"" + std::string(LiveReader::kPendingLimit, 'y');
    reader.feed(open.data(), open.size());
    EXPECT_EQ(reader.pendingSize(), 0u);
    const std::string next = eventLine(2, 6);
    reader.feed(next.data(), next.size());
    ASSERT_EQ(m_batches.size(), 2u);
    // The dropped object never closed, so it used no id: the padded event took 10000000 and this
    // one takes the next.
    EXPECT_EQ(m_batches[1].ids, (std::vector<std::int64_t>{10000001}));
}

// What a stream holds that is not eslogger JSON is counted, not dropped
// unseen: objects without an event, stray text, an object past the pending
// limit. The separators between objects are no loss.
struct UnreadableCase {
    // Becomes the last part of the generated test name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* name;
    // A function, so that the strings as long as the pending limit are built when their test runs
    // and not while the table is initialised.
    std::function<std::string()> stream;
    LiveReader::Unreadable want;
    std::vector<std::int64_t> ids; // of the events handed on
};

class ReaderUnreadable : public Reader, public ::testing::WithParamInterface<UnreadableCase> { };

// The expected loss is objects first, then bytes. "not-json" costs 8 bytes and no id, its newline
// not counted; {"a":1} costs one object of 7 bytes and does use an id, so the event after it gets
// 10000002.
const UnreadableCase kUnreadableCases[] = {
    {"CleanLines", [] { return eventLine(1, 5) + eventLine(2, 6); }, {0, 0}, {10000000, 10000001}},
    {"ArrayWithCommas", [] { return "[\n" + eventLine(1, 5) + ",\r\n" + eventLine(2, 6) + "]\n"; }, {0, 0},
        {10000000, 10000001}},
    {"TextBetweenEvents", [] { return eventLine(1, 5) + "not-json\n" + eventLine(2, 6); }, {0, 8},
        {10000000, 10000001}},
    {"ObjectWithoutAnEvent", [] { return eventLine(1, 5) + "{\"a\":1}\n" + eventLine(3, 6); }, {1, 7},
        {10000000, 10000002}},
    {"StrayClosingBraces", [] { return "}}\n" + eventLine(1, 5); }, {0, 2}, {10000000}},
    {"OpenBraceThenEndlessBytes", [] { return "{" + std::string(LiveReader::kPendingLimit, 'z'); },
        {0, static_cast<std::int64_t>(LiveReader::kPendingLimit) + 1}, {}},
    {"ObjectPastTheLimitThenEvents",
        [] {
            // Six opening bytes, the padding and two closing bytes make the limit plus 65544. The
            // tail that arrives after the drop counts as bytes too, not as an object, and uses no
            // id.
            return "{\"a\":\"" + std::string(LiveReader::kPendingLimit + 65536, 'z') + "\"}\n"
                + eventLine(2, 5);
        },
        {0, static_cast<std::int64_t>(LiveReader::kPendingLimit) + 65544}, {10000000}},
};

TEST_P(ReaderUnreadable, CountsWhatCouldNotBeRead)
{
    const UnreadableCase& c = GetParam();
    std::vector<LiveReader::Unreadable> reported;
    LiveReader reader(
        {EventID{10000000}, 0, false}, UserResolver::shared(),
        [this](std::vector<ESEvent> events, std::int64_t bytes, EventID next) {
            Batch batch{{}, {}, bytes, raw(next)};
            for (const ESEvent& e : events)
                batch.ids.push_back(raw(e.id));
            m_batches.push_back(batch);
        },
        [&](LiveReader::Unreadable added) { reported.push_back(added); });
    const std::string stream = c.stream();
    // Reads of a pipe's size, as the FIFO gives them.
    for (std::size_t at = 0; at < stream.size(); at += 65536)
        reader.feed(stream.data() + at, std::min<std::size_t>(65536, stream.size() - at));
    // Settles whatever the last feed left waiting, so the totals below are final.
    reader.flush();

    EXPECT_EQ(reader.unreadable(), c.want)
        << reader.unreadable().objects << " objects, " << reader.unreadable().bytes << " bytes";
    // The reported increments must add up to the reader's own total, so a loss reported twice or
    // not at all shows here.
    LiveReader::Unreadable sum;
    for (const auto& added : reported) {
        EXPECT_TRUE(added.any()) << "only losses are reported";
        sum.objects += added.objects;
        sum.bytes += added.bytes;
    }
    EXPECT_EQ(sum, c.want);
    // Ids are joined across batches, since how many batches arrive depends on where the reads were
    // cut.
    std::vector<std::int64_t> ids;
    for (const Batch& batch : m_batches)
        ids.insert(ids.end(), batch.ids.begin(), batch.ids.end());
    EXPECT_EQ(ids, c.ids);
}

INSTANTIATE_TEST_SUITE_P(Reader, ReaderUnreadable, ::testing::ValuesIn(kUnreadableCases),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that are not JSON, at full speed: every byte is counted as lost
// and nothing is handed on as an event, whatever the reads.
TEST_F(Reader, RandomBytesAreCountedAsUnreadable)
{
    std::string noise(6u << 20, '\0');
    // A fixed seed gives the same bytes on every run.
    std::uint64_t state = 42;
    for (char& byte : noise) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<char>(state >> 56);
    }
    LiveReader reader = make(false);
    for (std::size_t at = 0; at < noise.size(); at += 65536)
        reader.feed(noise.data() + at, std::min<std::size_t>(65536, noise.size() - at), true);
    reader.flush();
    const std::int64_t separators = std::count_if(noise.begin(), noise.end(), [](char b) {
        return b == '\n' || b == ' ' || b == '\t' || b == '\r' || b == ',' || b == '[' || b == ']';
    });
    // What is still pending (an object left open at the end) is neither lost nor read yet.
    EXPECT_LE(reader.unreadable().bytes, static_cast<std::int64_t>(noise.size()) - separators);
    // A lower bound and not an equality, since the pending bytes may include separators.
    EXPECT_GE(reader.unreadable().bytes + static_cast<std::int64_t>(reader.pendingSize()),
        static_cast<std::int64_t>(noise.size()) - separators);
    EXPECT_GT(reader.unreadable().bytes, 0);
    EXPECT_TRUE(m_batches.empty());
}

// While the writer has more waiting, a large pending buffer is parsed again
// only once it has doubled; what a waiting parse would complete is handed on
// at the flush, the moment the writer pauses.
TEST_F(Reader, AParseThatWaitsForMoreBytesHandsOnAtTheFlush)
{
    LiveReader reader = make(false);
    // A "}" in a string: the first feed parses, and leaves the object open.
    const std::string open = "{\"a\":\"}" + std::string(LiveReader::kEagerParseLimit + 100, 'q');
    reader.feed(open.data(), open.size(), true);
    const std::string close = "\"}\n" + eventLine(1, 5);
    const std::string half = close.substr(0, close.size() / 2);
    reader.feed(half.data(), half.size(), true);
    reader.feed(close.data() + half.size(), close.size() - half.size(), true);
    EXPECT_TRUE(m_batches.empty()) << "parsed again before the pending bytes doubled";
    // Both halves together are far shorter than the open object, so the buffer has not doubled and
    // nothing has been consumed.
    EXPECT_EQ(reader.pendingSize(), open.size() + close.size());
    reader.flush();
    ASSERT_EQ(m_batches.size(), 1u);
    EXPECT_EQ(m_batches[0].ids, (std::vector<std::int64_t>{10000001}));
    // Only the two halves fed since the first parse are reported here, not the bytes of the
    // opening feed.
    EXPECT_EQ(m_batches[0].bytes, static_cast<std::int64_t>(close.size()));
    // The closed object has no event, so it counts as one lost object: the opening text plus the
    // closing quote and brace, without the newline. It also used up id 10000000.
    EXPECT_EQ(reader.unreadable(), (LiveReader::Unreadable{1, static_cast<std::int64_t>(open.size()) + 2}));
    EXPECT_LE(reader.pendingSize(), 1u);
}

TEST_F(Reader, RunsUntilStoppedOverADescriptor)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    LiveReader reader = make(true);
    std::atomic<bool> stop{false};
    // Atomic because the callback runs on the reader's thread.
    std::atomic<std::size_t> seen{0};
    LiveReader counting({EventID{5}, 0, false}, UserResolver::shared(),
        [&](std::vector<ESEvent> events, std::int64_t, EventID) {
            // The two writes may arrive in one read or in two, so events are added up rather than
            // batches counted.
            seen += events.size();
            if (seen >= 3)
                stop = true;
        });
    std::thread thread([&] { counting.run(fds[0], stop); });
    const std::string data = eventLine(1, 1) + eventLine(2, 2);
    ASSERT_EQ(write(fds[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    const std::string third = eventLine(3, 3);
    ASSERT_EQ(write(fds[1], third.data(), third.size()), static_cast<ssize_t>(third.size()));
    // The join must come before nextID is read, as the thread changes the reader until then.
    thread.join();
    EXPECT_EQ(seen.load(), 3u);
    // Three events from a start id of 5 use 5, 6 and 7.
    EXPECT_EQ(counting.nextID(), EventID{8});
    close(fds[0]);
    close(fds[1]);
}

// A stop wakes a reader waiting in poll through its eventfd: with nothing to
// read and `stop` never set, only the wake-up can end it.
TEST_F(Reader, WakesThroughItsEventFD)
{
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
    // The counter starts at zero, so the descriptor is not readable until the write below.
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_GE(wake, 0);
    LiveReader reader = make(false);
    const std::atomic<bool> stop{false};
    std::thread thread([&] { reader.run(fds[0], stop, wake); });
    // An eventfd takes writes of eight bytes. The count stays set until it is read, so the wake-up
    // works even if the write comes before the thread reaches poll.
    const std::uint64_t one = 1;
    ASSERT_EQ(write(wake, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    thread.join();
    EXPECT_TRUE(m_batches.empty());
    close(wake);
    // The pipe's write end stays open until after the join, so a hang-up cannot be what ended the
    // run.
    close(fds[0]);
    close(fds[1]);
}

} // namespace
