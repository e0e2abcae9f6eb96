/*
 * Checks the order of events, the merging of sorted captures, and the parallel filter pass.
 * EventOrder::sortedRun sorts one capture into keys, remerge adds runs to a list or drops sources
 * from it, and pointers leads from keys back to the events that FilterPass::run then filters.
 * Expected results come from a plain stable sort or a sequential loop over the same events, which
 * must stay alive as long as pointers to them are used.
 */
#include "ES/UserResolver.h"
#include "Model/EventList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using namespace std::chrono;

// Events of one capture with times drawn from a small range, so that equal
// times (and equal global sequence numbers) are common.
std::vector<ESEvent> capture(std::int64_t source, std::int64_t firstID, int count, unsigned seed)
{
    // The standard fixes the output of mt19937 for a seed. Taking remainders instead of using a
    // distribution keeps the events the same with every standard library.
    std::mt19937 random(seed);
    std::vector<ESEvent> events(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        ESEvent& e = events[static_cast<std::size_t>(i)];
        // Callers pass ranges that do not overlap, so an ID names one event across all captures.
        e.id = EventID{firstID + i};
        e.source = SourceID{source};
        e.time = TimePoint{seconds{random() % 20}};
        e.globalSeqNum = random() % 3;
        e.type = random() % 2 ? "open" : "exec";
        e.process.edit().pid = static_cast<std::int32_t>(random() % 50);
        // About a quarter of the events get the path with a capital E, which the lowercase search
        // for "evil" must still find.
        e.process.edit().path = random() % 4 ? "/bin/cat" : "/tmp/Evil";
    }
    return events;
}

// Comparing IDs instead of pointers makes a failed expectation readable.
std::vector<std::int64_t> ids(std::span<const ESEvent* const> events)
{
    std::vector<std::int64_t> out;
    for (const ESEvent* e : events)
        out.push_back(raw(e->id));
    return out;
}

std::vector<std::int64_t> ids(std::span<const EventOrder::Key> keys)
{
    return ids(EventOrder::pointers(keys));
}

TEST(EventOrder, TimeThenGlobalSequenceThenID)
{
    ESEvent a, b;
    a.time = b.time = TimePoint{seconds{5}};
    a.globalSeqNum = 2;
    b.globalSeqNum = 1;
    EXPECT_TRUE(EventOrder::before(b, a));
    // Time and sequence number now tie, so ID 4 goes before ID 9.
    b.globalSeqNum = 2;
    a.id = EventID{9};
    b.id = EventID{4};
    EXPECT_TRUE(EventOrder::before(b, a));
    // The order must be strict, as the standard sort functions require: an event is not before
    // itself.
    EXPECT_FALSE(EventOrder::before(a, a));
    a.time = TimePoint{seconds{1}};
    EXPECT_TRUE(EventOrder::before(a, b));
    // Global sequence numbers compare unsigned.
    a.time = b.time;
    // Read as signed this would be -1 and sort before 0.
    a.globalSeqNum = ~0ull;
    b.globalSeqNum = 0;
    EXPECT_TRUE(EventOrder::before(b, a));
}

TEST(EventOrder, MergingSortedRunsEqualsSortingTheUnion)
{
    const auto one = capture(1, 1, 500, 1);
    const auto two = capture(2, 600, 300, 2);
    // An empty capture, whose run must pass through the merge without effect.
    const auto three = capture(3, 1000, 0, 3);
    const auto four = capture(4, 2000, 200, 4);
    const auto runOne = EventOrder::sortedRun(one);
    const auto runTwo = EventOrder::sortedRun(two);
    const auto runThree = EventOrder::sortedRun(three);
    const auto runFour = EventOrder::sortedRun(four);
    const auto pointersOne = EventOrder::pointers(runOne);
    EXPECT_TRUE(std::is_sorted(
        pointersOne.begin(), pointersOne.end(), [](auto a, auto b) { return EventOrder::before(*a, *b); }));

    std::vector<const ESEvent*> everything;
    for (const auto* capture : {&one, &two, &four}) {
        for (const ESEvent& e : *capture)
            everything.push_back(&e);
    }
    // IDs are unique, so the order has no ties and exactly one result is right.
    std::stable_sort(
        everything.begin(), everything.end(), [](auto a, auto b) { return EventOrder::before(*a, *b); });

    // Built up one capture at a time, as the store does.
    const std::span<const EventOrder::Key> first[] = {runOne};
    // Starts from an empty list with no source to drop.
    auto merged = EventOrder::remerge({}, {}, first);
    const std::span<const EventOrder::Key> rest[] = {runTwo, runThree, runFour};
    merged = EventOrder::remerge(merged, {}, rest);
    EXPECT_EQ(ids(merged), ids(everything));

    // Dropping a capture keeps the others' order.
    const SourceID droppedTwo[] = {SourceID{2}};
    // Source 2 is dropped and no run is added.
    const auto withoutTwo = EventOrder::remerge(merged, droppedTwo, {});
    std::vector<const ESEvent*> want;
    std::copy_if(everything.begin(), everything.end(), std::back_inserter(want),
        [](const ESEvent* e) { return raw(e->source) != 2; });
    EXPECT_EQ(ids(withoutTwo), ids(want));
}

TEST(FilterPass, ParallelChunksGiveTheSequentialResult)
{
    // Two full chunks and a rest of 17 events, so results must be joined across chunk borders.
    const auto events = capture(1, 1, static_cast<int>(FilterPass::kChunk * 2 + 17), 7);
    const auto run = EventOrder::pointers(EventOrder::sortedRun(events));
    struct Case {
        std::string_view name;
        EventFilter filter;
    };
    EventFilter text;
    text.text = "evil";
    EventFilter typed;
    typed.types = {"exec"};
    typed.pid = 7;
    EventFilter none;
    // Present but empty, so the pass must end with an empty result and not with none.
    none.eventIDs.emplace();
    const Case cases[] = {{"Text", text}, {"TypeAndPid", typed}, {"NoIDs", none}};
    for (const Case& c : cases) {
        std::vector<const ESEvent*> want;
        for (const ESEvent* e : run) {
            if (c.filter.matches(*e, {}, UserResolver::shared()))
                want.push_back(e);
        }
        // One worker, several, and more than there are chunks.
        for (unsigned workers : {1u, 3u, 8u}) {
            const auto got = FilterPass::run(run, c.filter, {}, UserResolver::shared(), nullptr, workers);
            ASSERT_TRUE(got) << c.name;
            EXPECT_EQ(ids(*got), ids(want)) << c.name << " workers " << workers;
        }
    }
}

TEST(FilterPass, CancelledRunGivesNothing)
{
    const auto events = capture(1, 1, 1000, 9);
    const auto run = EventOrder::pointers(EventOrder::sortedRun(events));
    EventFilter filter;
    filter.text = "cat";
    // The flag is already set when the run starts, so the outcome does not depend on timing.
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(FilterPass::run(run, filter, {}, UserResolver::shared(), &cancelled, 2));
    cancelled = false;
    EXPECT_TRUE(FilterPass::run(run, filter, {}, UserResolver::shared(), &cancelled, 2));
    // Empty input is a finished run: the result exists and is empty, unlike after a cancel.
    EXPECT_TRUE(FilterPass::run({}, filter, {}, UserResolver::shared(), nullptr, 2)->empty());
}

} // namespace
