/*
 * Checks how the event list is sorted by clicked columns. EventSort::plan decides whether the list
 * can be shown as it is, backwards, or needs a permutation; permutation returns list indexes in
 * display order, and inverse maps an index back to its row. Small tables give exact results for
 * each column, and a large random list checks stability and that the number of workers makes no
 * difference. The lists hold pointers, so the event vectors must outlive them and must not grow
 * once the pointers are taken.
 */
#include "ES/UserResolver.h"
#include "Model/EventList.h"
#include "Model/EventSort.h"
#include "Support/SplitMix64.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <atomic>
#include <chrono>
#include <string_view>
#include <vector>

namespace {

using EventSort::Column;
using EventSort::Key;
using namespace std::chrono;

UserResolver& users()
{
    // Fixed names keep the user column independent of the accounts on the machine. The static
    // resolver is built once and shared by the tests; its second lookup never finds a name.
    static UserResolver resolver(UserResolver::Lookup{[](std::uint32_t uid) -> std::optional<std::string> {
                                                          switch (uid) {
                                                          // As plain text user10 would sort before user9, and
                                                          // bob after Alice only by luck of the capital; the
                                                          // names test number and case handling.
                                                          case 501:
                                                              return "user9";
                                                          case 502:
                                                              return "user10";
                                                          case 503:
                                                              return "Alice";
                                                          case 504:
                                                              return "bob";
                                                          default:
                                                              return std::nullopt;
                                                          }
                                                      },
        [](std::uint32_t) -> std::optional<std::string> { return std::nullopt; }});
    return resolver;
}

struct Row {
    std::int64_t seconds;
    const char* type;
    const char* path;
    std::int32_t pid;
    std::optional<bool> success;
    const char* detail;
    std::uint32_t uid;
};

// Five events in store order; two pairs share a time.
const Row kRows[] = {
    {1, "exec", "/bin/bash", 30, std::nullopt, "b", 502},
    {2, "open", "/bin/Zsh", 10, true, "Zeta", 501},
    {2, "close", "/bin/zsh", 20, false, "alpha", 503},
    {3, "exec", "/bin/bash", 10, true, "b", 504},
    {3, "write", "/usr/bin/Alpha", 30, false, "Zeta", 502},
};

std::vector<ESEvent> makeEvents()
{
    std::vector<ESEvent> events;
    std::int64_t id = 1;
    for (const Row& row : kRows) {
        ESEvent e;
        e.id = EventID{id};
        // The sequence number takes the same value as the ID, and the increment follows. Rows with
        // equal times thus stay in table order, and the vector is already in store order.
        e.globalSeqNum = static_cast<std::uint64_t>(id++);
        e.time = TimePoint{seconds{row.seconds}};
        e.type = row.type;
        e.process.edit().path = row.path;
        e.process.edit().pid = row.pid;
        e.success = row.success;
        e.detail = row.detail;
        // Both IDs get the same value, so the expected user order holds whichever of them the
        // column reads.
        e.process.edit().auid = row.uid;
        e.process.edit().euid = row.uid;
        events.push_back(std::move(e));
    }
    return events;
}

// want[r] is the index in the list of the event shown in row r, not an event ID.
struct Case {
    std::string_view name;
    std::vector<Column> order;
    std::vector<std::uint32_t> want;
};

// Equal values keep list order even in a descending column: ResultDescending gives 2, 4 for the
// failures. Only descending time reverses ties. The process column goes by the last path
// component, so Alpha in /usr/bin comes before Zsh in /bin. For LaterKeysBreakTies, pid 10 holds
// rows 1 and 3, pid 20 row 2, and pid 30 rows 0 and 4; type descending puts open before exec and
// write before exec, which gives 1, 3, 2, 4, 0.
const Case kCases[] = {
    {"TimeAscendingIsTheList", {{Key::time, false}}, {0, 1, 2, 3, 4}},
    {"TimeDescendingIsTheExactReverse", {{Key::time, true}}, {4, 3, 2, 1, 0}},
    {"LaterKeysIgnoredAfterTime", {{Key::time, true}, {Key::process, false}}, {4, 3, 2, 1, 0}},
    {"EmptyOrderIsTheList", {}, {0, 1, 2, 3, 4}},
    {"EventByRawName", {{Key::type, false}}, {2, 0, 3, 1, 4}},
    {"EventDescendingStable", {{Key::type, true}}, {4, 1, 0, 3, 2}},
    {"ProcessByteOrder", {{Key::process, false}}, {4, 1, 0, 3, 2}},
    {"DetailsByteOrder", {{Key::detail, false}}, {1, 4, 2, 0, 3}},
    {"UserLocalized", {{Key::user, false}}, {2, 3, 1, 0, 4}},
    {"PidNumeric", {{Key::pid, false}}, {1, 3, 2, 0, 4}},
    {"ResultNoneSuccessFailure", {{Key::result, false}}, {0, 1, 3, 2, 4}},
    {"ResultDescending", {{Key::result, true}}, {2, 4, 1, 3, 0}},
    {"LaterKeysBreakTies", {{Key::pid, false}, {Key::type, true}}, {1, 3, 2, 4, 0}},
};

class EventSortCases : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // ICU calls do nothing if the status already holds an error, so it must start at zero. The
        // default locale is global to the process and is set again before each case, because the
        // user order depends on it.
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
};

TEST_P(EventSortCases, GivesTheRows)
{
    const std::vector<ESEvent> events = makeEvents();
    std::vector<const ESEvent*> list;
    for (const ESEvent& e : events)
        list.push_back(&e);
    for (unsigned workers : {1u, 4u}) {
        const auto rows = EventSort::permutation(list, GetParam().order, users(), nullptr, workers);
        // Stops here on a missing result, since the next line dereferences it.
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(*rows, GetParam().want) << "workers " << workers;
    }
}

INSTANTIATE_TEST_SUITE_P(EventSort, EventSortCases, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventSort, PlanAndLeadingKeys)
{
    EXPECT_EQ(EventSort::plan(std::vector<Column>{}), EventSort::Plan::ascending);
    // Time in the lead settles the plan, whatever follows it.
    EXPECT_EQ(EventSort::plan(std::vector<Column>{{Key::time, true}, {Key::pid, false}}),
        EventSort::Plan::descending);
    // Time behind another key cannot use the list order alone, so a permutation is needed.
    EXPECT_EQ(EventSort::plan(std::vector<Column>{{Key::pid, false}, {Key::time, false}}),
        EventSort::Plan::permutation);
    // The clicked column leads; the earlier keys stay behind it, without a second entry of it.
    const std::vector<Column> before{{Key::pid, false}, {Key::time, true}};
    // The new direction wins: the old descending time entry disappears and ascending time takes
    // the lead.
    EXPECT_EQ(EventSort::leading(before, {Key::time, false}),
        (std::vector<Column>{{Key::time, false}, {Key::pid, false}}));
}

TEST(EventSort, LocalizedOrderComparesNumbersByValueIgnoringCase)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // Created after the locale is set, so that the comparison follows en_US.
    const EventSort::LocalizedOrder order;
    EXPECT_LT(order.compare("user9", "user10"), 0);
    // Names that differ only in case compare equal, so later keys or the list order decide between
    // them.
    EXPECT_EQ(order.compare("Alice", "alice"), 0);
    EXPECT_LT(order.compare("alice", "Bob"), 0);
}

// A large list with many ties, so chunks and merges matter: 1 and 8
// workers agree, the result is a stable sort, and its inverse maps back.
TEST(EventSort, ManyWorkersAgreeWithOneAndTheInverseMapsBack)
{
    SplitMix64 random{42};
    std::vector<ESEvent> events(300000);
    for (std::size_t i = 0; i < events.size(); ++i) {
        ESEvent& e = events[i];
        e.id = EventID{static_cast<std::int64_t>(i + 1)};
        // Four neighbours share each time.
        e.time = TimePoint{seconds{static_cast<std::int64_t>(i / 4)}};
        // 50 pids and 100 details make 5000 combinations, so about 60 events tie on both keys and
        // stability is really put to the test.
        e.process.edit().pid = static_cast<std::int32_t>(random.next() % 50);
        e.detail = "d" + std::to_string(random.next() % 100);
    }
    std::vector<const ESEvent*> list;
    for (const ESEvent& e : events)
        list.push_back(&e);
    // Mixed directions show that a descending first key does not turn the second one around.
    const std::vector<Column> order{{Key::detail, true}, {Key::pid, false}};
    const auto one = EventSort::permutation(list, order, users(), nullptr, 1);
    const auto many = EventSort::permutation(list, order, users(), nullptr, 8);
    ASSERT_TRUE(one && many);
    EXPECT_EQ(*one, *many);
    for (std::size_t r = 1; r < one->size(); ++r) {
        const ESEvent& a = *list[(*one)[r - 1]];
        const ESEvent& b = *list[(*one)[r]];
        // Details compare as text here, so d9 counts as greater than d10.
        ASSERT_GE(a.detail, b.detail);
        if (a.detail == b.detail) {
            ASSERT_LE(a.process->pid, b.process->pid);
            if (a.process->pid == b.process->pid) {
                // Full ties must keep rising list indexes, also under the descending key.
                ASSERT_LT((*one)[r - 1], (*one)[r]) << "not stable at row " << r;
            }
        }
    }
    const std::vector<std::uint32_t> inverse = EventSort::inverse(*one);
    // Samples about 300 rows; the inverse at the index shown in row r must give r again.
    for (std::size_t r = 0; r < one->size(); r += 997)
        EXPECT_EQ(inverse[(*one)[r]], r);
}

TEST(EventSort, ACancelGivesNothing)
{
    const std::vector<ESEvent> events = makeEvents();
    std::vector<const ESEvent*> list;
    for (const ESEvent& e : events)
        list.push_back(&e);
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(
        EventSort::permutation(list, std::vector<Column>{{Key::pid, false}}, users(), &cancelled, 1));
    // Descending time needs no comparisons, yet a cancel must still leave it without a result.
    EXPECT_FALSE(
        EventSort::permutation(list, std::vector<Column>{{Key::time, true}}, users(), &cancelled, 1));
}

TEST(EventSort, PositionInFindsOnlyEventsOfTheList)
{
    const std::vector<ESEvent> events = makeEvents();
    std::vector<const ESEvent*> list;
    for (const ESEvent& e : events)
        list.push_back(&e);
    // Covers the two pairs with equal times, where the time alone does not give the position.
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(EventSort::positionIn(list, *list[i]), i);
    // The copy has the same ID, time and sequence number as a listed event but another address, so
    // a lookup must go by identity and not by equal values.
    const ESEvent stranger = events[2];
    EXPECT_EQ(EventSort::positionIn(list, stranger), std::nullopt);
    // An empty list must give no position.
    EXPECT_EQ(EventSort::positionIn(std::span<const ESEvent* const>{}, events[0]), std::nullopt);
}

} // namespace
