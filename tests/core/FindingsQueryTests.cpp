/*
 * Checks how findings are filtered, counted, sorted and turned into event filters and links. Most
 * tests share one fixed list of six findings and speak of them by index, so an expected result
 * such as {0, 4} means positions in that list. Row filtering, anchor lookup and link building run
 * from tables with one named test per entry, while counting and sorting compare whole results in
 * plain tests. The shared findings all have the user root and the time zero, which lets a test
 * show that users are not searched and that a tie on time falls through to the next sort key.
 */
#include "Analysis/FindingsQuery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Each finding starts with the single event id 1, so tests about anchors overwrite eventIDs before
// they use it.
Finding finding(std::string rule, std::string category, Severity severity,
    std::optional<std::string> technique, std::string summary, std::string user = "root", int minute = 0)
{
    Finding f;
    f.rule = std::move(rule);
    f.category = std::move(category);
    f.severity = severity;
    f.technique = std::move(technique);
    f.summary = std::move(summary);
    f.user = std::move(user);
    f.time = TimePoint(std::chrono::minutes(minute));
    f.eventIDs = {EventID{1}};
    return f;
}

// Six findings over three tactics; Persistence and Execution have two each.
const std::vector<Finding>& fixture()
{
    // The order is part of the tests: expected rows are indexes into this list, so a new finding
    // belongs at the end, and the counts and row lists below must then be extended. Being static,
    // the list outlives the references handed out.
    static const std::vector<Finding> findings = {
        finding("Launch daemon added", "Persistence", Severity::high, "T1543.004", "plist in /Library"),
        finding("Shell from Office", "Execution", Severity::medium, "T1059.004", "zsh spawned by Word"),
        finding("XProtect detection", "Defense Evasion", Severity::info, std::nullopt, "malware blocked"),
        finding("Password brute force", "Credential Access", Severity::critical, "T1110", "12 failures"),
        finding("Login item added", "Persistence", Severity::low, "T1547", "see T1543 too"),
        finding("Curl to shell", "Execution", Severity::low, "T1059", "curl | sh"),
    };
    return findings;
}

// want holds indexes into fixture() in stored order, not in order of severity.
struct RowsCase {
    std::string_view name;
    Severity minimum;
    std::string_view search;
    std::vector<std::uint32_t> want;
};

// T1543 finds row 0 through its technique T1543.004 and row 4 only through its summary, since that
// row's technique is T1547. In the last entry the minimum high leaves rows 0 and 3, and neither
// mentions execution, so the result is empty although rows 1 and 5 would match the search alone.
const RowsCase kRowsCases[] = {
    {"InfoListsAll", Severity::info, "", {0, 1, 2, 3, 4, 5}},
    {"LowByDefault", Severity::low, "", {0, 1, 3, 4, 5}},
    {"CriticalOnly", Severity::critical, "", {3}},
    {"SearchIgnoresCase", Severity::low, "PERSIST", {0, 4}},
    {"TechniquePrefixAndSummaryMention", Severity::low, "T1543", {0, 4}},
    {"SearchInTactic", Severity::info, "evasion", {2}},
    {"UserIsNotSearched", Severity::info, "root", {}},
    {"SeverityBeforeSearch", Severity::high, "execution", {}},
};

class FindingRows : public ::testing::TestWithParam<RowsCase> { };

TEST_P(FindingRows, KeepsSeverityAndSearchInStoredOrder)
{
    const RowsCase& c = GetParam();
    EXPECT_EQ(FindingsQuery::rows(fixture(), c.minimum, c.search), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, FindingRows, ::testing::ValuesIn(kRowsCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindingChips, CountMostFirstTiesInByteOrderAndIgnoreTheSearch)
{
    using C = FindingsQuery::CategoryCount;
    // Two pairs tie here, at 2 and at 1, and each is settled by name: Execution before
    // Persistence, Credential Access before Defense Evasion.
    EXPECT_EQ(FindingsQuery::categorySummary(fixture(), Severity::info),
        (std::vector<C>{
            {"Execution", 2}, {"Persistence", 2}, {"Credential Access", 1}, {"Defense Evasion", 1}}));
    // Only row 3 reaches critical. Tactics left without a finding are dropped, not listed with a
    // zero.
    EXPECT_EQ(FindingsQuery::categorySummary(fixture(), Severity::critical),
        (std::vector<C>{{"Credential Access", 1}}));
    EXPECT_TRUE(FindingsQuery::categorySummary({}, Severity::info).empty());
}

TEST(FindingSort, ClickedColumnLeadsEarlierKeysBreakTiesEqualRowsKeepOrder)
{
    SortOrder order = FindingsQuery::defaultOrder();
    order = promoteSortKey(order, FindingsQuery::tactic, true);
    EXPECT_EQ(order, (SortOrder{{FindingsQuery::tactic, true}, {FindingsQuery::time, true}}));
    // Time is already in the order as the second key. Promoting it moves it to the front with the
    // new direction and does not list it twice.
    order = promoteSortKey(order, FindingsQuery::time, false);
    EXPECT_EQ(order, (SortOrder{{FindingsQuery::time, false}, {FindingsQuery::tactic, true}}));

    // All at minute 0: time ties everywhere, so the tactic decides and equal
    // tactics keep stored order.
    std::vector<std::uint32_t> rows = {0, 1, 2, 3, 4, 5};
    FindingsQuery::sortRows(fixture(), rows, order);
    // By tactic this reads Credential Access (3), Defense Evasion (2), Execution (1, 5),
    // Persistence (0, 4).
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{3, 2, 1, 5, 0, 4}));

    rows = {0, 1, 2, 3, 4, 5};
    // Descending must not turn ties around: rows 4 and 5 are both low and stay in that order,
    // between medium (1) and info (2).
    FindingsQuery::sortRows(fixture(), rows, {{FindingsQuery::severity, false}});
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{3, 0, 1, 4, 5, 2}));

    // The technique does not sort: the order stays.
    rows = {5, 4, 3, 2, 1, 0};
    // The rows start reversed, so a sort that fell back to index order would be noticed.
    FindingsQuery::sortRows(fixture(), rows, {{FindingsQuery::technique, true}});
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{5, 4, 3, 2, 1, 0}));
}

TEST(FindingSort, UserTakesTheLocalizedStandardOrder)
{
    // Case-insensitive, digit runs by value; byte order would put "Zed" and "user10" first.
    const std::vector<Finding> findings = {
        finding("a", "t", Severity::low, std::nullopt, "", "user10"),
        finding("b", "t", Severity::low, std::nullopt, "", "Zed"),
        finding("c", "t", Severity::low, std::nullopt, "", "user9"),
        finding("d", "t", Severity::low, std::nullopt, "", "alice"),
        finding("e", "t", Severity::low, std::nullopt, "", "Alice"),
    };
    std::vector<std::uint32_t> rows = {0, 1, 2, 3, 4};
    // The locale is given by name so that the expected order does not hang on the settings of the
    // machine. user9 comes before user10 because 9 is less than 10 as a number.
    FindingsQuery::sortRows(findings, rows, {{FindingsQuery::user, true}}, "en_US");
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{3, 4, 2, 0, 1}));
}

TEST(FindingDrillDown, AnchorIsTheLastIdAndAroundSpansTenMinutesInclusive)
{
    Finding f = fixture()[0];
    f.eventIDs = {};
    EXPECT_FALSE(FindingsQuery::anchorID(f));
    f.eventIDs = {EventID{7}, EventID{9}};
    EXPECT_EQ(FindingsQuery::anchorID(f), EventID{9});

    const TimePoint noon = TimePoint(std::chrono::hours(12));
    // The span is built around the time passed in, not around the finding's own time, which is
    // minute 0 here. Noon gives 11:55 to 12:05, and the label takes the finding's rule.
    const EventFilter filter = FindingsQuery::aroundFilter(f, noon);
    EventFilter want;
    want.start = TimePoint(11h + 55min);
    want.end = TimePoint(12h + 5min);
    want.label = "\u00b15 min of Launch daemon added";
    EXPECT_EQ(filter, want);
}

struct MenuCase {
    std::string_view name;
    std::vector<EventID> ids;
    std::vector<EventID> resolvable;
    std::optional<EventID> want;
};

// In the last entry id 3 resolves but the last id, 4, does not. The answer is no anchor, not a
// fall back to the earlier id.
const MenuCase kMenuCases[] = {
    {"NoIds", {}, {}, std::nullopt},
    {"LastResolves", {EventID{3}, EventID{4}}, {EventID{4}}, EventID{4}},
    {"LastUnresolvedEarlierResolve", {EventID{3}, EventID{4}}, {EventID{3}}, std::nullopt},
};

class AroundItem : public ::testing::TestWithParam<MenuCase> { };

TEST_P(AroundItem, OffersOnlyWhenTheLastIdResolves)
{
    const MenuCase& c = GetParam();
    Finding f = fixture()[0];
    f.eventIDs = c.ids;
    // The lookup is passed in as a predicate, so the test decides which ids exist without loading
    // any events.
    const auto resolves = [&](EventID id) {
        return std::find(c.resolvable.begin(), c.resolvable.end(), id) != c.resolvable.end();
    };
    EXPECT_EQ(FindingsQuery::resolvedAnchor(f, resolves), c.want);
}

INSTANTIATE_TEST_SUITE_P(Table, AroundItem, ::testing::ValuesIn(kMenuCases),
    [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
    std::string_view name;
    std::string_view technique;
    std::optional<std::string_view> want;
};

// Each dot starts a new path segment, so T1543.004 ends in T1543/004/. An id with a slash, an
// angle bracket or a blank is refused as a whole, not escaped, and so is an empty one.
const AddressCase kAddressCases[] = {
    {"Technique", "T1110", "https://attack.mitre.org/techniques/T1110/"},
    {"SubTechnique", "T1543.004", "https://attack.mitre.org/techniques/T1543/004/"},
    {"TwoDots", "T1059.004.001", "https://attack.mitre.org/techniques/T1059/004/001/"},
    {"PathCharacters", "T1110/../x", std::nullopt},
    {"Empty", "", std::nullopt},
    {"Markup", "T1<b>", std::nullopt},
    {"Blank", "x y", std::nullopt},
    {"ParentFolder", "../a", std::nullopt},
};

class TechniqueAddress : public ::testing::TestWithParam<AddressCase> { };

TEST_P(TechniqueAddress, DotsBecomeSlashesAnythingElseHasNoLink)
{
    const AddressCase& c = GetParam();
    const auto address = FindingsQuery::techniqueAddress(c.technique);
    // This must be an ASSERT: it ends the test when only one side has a value, so both can be
    // dereferenced below.
    ASSERT_EQ(address.has_value(), c.want.has_value());
    if (address) {
        EXPECT_EQ(*address, *c.want);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, TechniqueAddress, ::testing::ValuesIn(kAddressCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
