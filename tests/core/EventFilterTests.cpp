/*
 * Checks which events an EventFilter lets through and which raw strings map to screens and result
 * filters. Most criteria run through one table: a case sets one criterion on an empty filter,
 * reshapes a standard event, and compares the answer of matches with the expected one. Exec events
 * get their own tests, because they carry two process images and the criteria treat those
 * differently.
 */
#include "ES/UserResolver.h"
#include "Model/EventFilter.h"
#include "Model/Screen.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;

// The event ID equals the pid, so a case can name the event by either number. The event is a
// platform binary without an outcome at 1000 s, and the table cases rely on these defaults.
ESEvent event(std::string type, std::int32_t pid, std::int32_t pidversion = 1)
{
    ESEvent e;
    e.type = std::move(type);
    e.id = EventID{pid};
    e.process.edit().pid = pid;
    e.process.edit().pidversion = pidversion;
    e.process.edit().isPlatform = true;
    e.time = TimePoint{seconds{1000}};
    return e;
}

TEST(ScreenValues, RawValuesAndTitles)
{
    EXPECT_EQ(screenFromRaw("dashboard"), Screen::dashboard);
    EXPECT_EQ(screenFromRaw("Dashboard"), std::nullopt);
    EXPECT_EQ(title(Screen::access), "Access & Privilege");
    EXPECT_EQ(title(Screen::setup), "ES Setup");
    // The round trip catches a screen whose raw value and parser disagree, also for screens added
    // to kAllScreens later.
    for (Screen screen : kAllScreens)
        EXPECT_EQ(screenFromRaw(rawValue(screen)), screen);
    EXPECT_EQ(resultFilterFromRaw("Failure"), ResultFilter::failure);
    EXPECT_EQ(resultFilterFromRaw("failure"), std::nullopt);
}

TEST(EventFilterActivity, OnlyCriteriaMakeAFilterActive)
{
    EventFilter filter;
    EXPECT_FALSE(filter.isActive());
    filter.label = "Drill-down";
    EXPECT_FALSE(filter.isActive());
    EXPECT_NE(filter, EventFilter{}); // the label still counts for equality

    // A lone space counts as a criterion, so the text is not trimmed before isActive looks at it.
    filter.text = " ";
    EXPECT_TRUE(filter.isActive());
    EventFilter ids;
    // An ID list that is present but empty differs from no list: it makes the filter active and
    // admits no event.
    ids.eventIDs.emplace();
    EXPECT_TRUE(ids.isActive());
    EXPECT_FALSE(ids.matches(event("open", 1), {}, UserResolver::shared()));
}

// The test calls set on a fresh filter and shape on the finished event, so shape can override what
// event() filled in.
struct FilterCase {
    std::string_view name;
    std::function<void(EventFilter&)> set;
    std::function<void(ESEvent&)> shape;
    bool want;
};

// Each case meets a "signal" event with pid 100 and ID 100. Both time bounds are inclusive: start
// and end at 1000 s still match, while a start of 1001 or an end of 999 rejects.
const FilterCase kCases[] = {
    {"EventIDIn",
        [](auto& f) {
            f.eventIDs = {{EventID{100}, EventID{5}}};
        },
        [](auto&) {}, true},
    {"EventIDOut", [](auto& f) { f.eventIDs = {{EventID{5}}}; }, [](auto&) {}, false},
    {"SuccessAdmitsNoOutcome", [](auto& f) { f.result = ResultFilter::success; }, [](auto&) {}, true},
    {"FailureNeedsAFailure", [](auto& f) { f.result = ResultFilter::failure; }, [](auto&) {}, false},
    {"FailureAdmitsFailure", [](auto& f) { f.result = ResultFilter::failure; },
        [](auto& e) { e.success = false; }, true},
    {"CategoryOfUnknownTypeIsSystem", [](auto& f) { f.categories = {ESCategory::system}; },
        [](auto& e) { e.type = "brand_new_type"; }, true},
    {"CategoryMismatch", [](auto& f) { f.categories = {ESCategory::file}; }, [](auto&) {}, false},
    {"TypeExact", [](auto& f) { f.types = {"signal"}; }, [](auto&) {}, true},
    {"TypeIsCaseSensitive", [](auto& f) { f.types = {"Signal"}; }, [](auto&) {}, false},
    {"PidOfActor", [](auto& f) { f.pid = 100; }, [](auto&) {}, true},
    {"PidOfTarget", [](auto& f) { f.pid = 412; }, [](auto& e) { e.target.emplace().pid = 412; }, true},
    {"PidNeither", [](auto& f) { f.pid = 412; }, [](auto&) {}, false},
    {"UserByEffectiveID", [](auto& f) { f.user = 0; },
        [](auto& e) {
            // Only the effective ID is 0 here, so a match on that one is enough although the other
            // two say 501.
            e.process.edit().euid = 0;
            e.process.edit().ruid = 501;
            e.process.edit().auid = 501;
        },
        true},
    {"UserNotTheTargets", [](auto& f) { f.user = 0; },
        [](auto& e) {
            // With all three actor IDs at 501, the only 0 left belongs to the target, which must
            // not count.
            e.process.edit().euid = e.process.edit().ruid = e.process.edit().auid = 501;
            e.target.emplace().euid = 0;
        },
        false},
    {"UntrustedActor", [](auto& f) { f.untrustedOnly = true; },
        [](auto& e) { e.process.edit().isPlatform = false; }, true},
    {"TrustedActor", [](auto& f) { f.untrustedOnly = true; }, [](auto&) {}, false},
    {"AtStartAndEnd", [](auto& f) { f.start = f.end = TimePoint{seconds{1000}}; }, [](auto&) {}, true},
    {"BeforeStart", [](auto& f) { f.start = TimePoint{seconds{1001}}; }, [](auto&) {}, false},
    {"AfterEnd", [](auto& f) { f.end = TimePoint{seconds{999}}; }, [](auto&) {}, false},
    {"Text", [](auto& f) { f.text = "SIGNAL"; }, [](auto&) {}, true},
    {"TextAbsent", [](auto& f) { f.text = "nowhere"; }, [](auto&) {}, false},
};

class FilterMatch : public ::testing::TestWithParam<FilterCase> { };

TEST_P(FilterMatch, OneCriterion)
{
    EventFilter filter;
    GetParam().set(filter);
    ESEvent e = event("signal", 100);
    GetParam().shape(e);
    EXPECT_EQ(filter.matches(e, {}, UserResolver::shared()), GetParam().want);
}

// The case name becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Criteria, FilterMatch, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventFilterProcessNode, ExecMatchesBothImages)
{
    ESEvent exec = event("exec", 100, 1);
    ESProcessInfo image;
    image.pid = 100;
    image.pidversion = 2;
    exec.target = image;
    // An exec keeps its pid but gets a new pidversion, so the old image (100, 1) is node 10 and
    // the new one (100, 2) is node 11.
    const ProcessIDMap nodes{{{100, 1}, ProcessNodeID{10}}, {{100, 2}, ProcessNodeID{11}}};

    EventFilter filter;
    filter.processID = ProcessNodeID{11};
    EXPECT_TRUE(filter.matches(exec, nodes, UserResolver::shared()));
    filter.processID = ProcessNodeID{10};
    EXPECT_TRUE(filter.matches(exec, nodes, UserResolver::shared()));
    filter.processID = ProcessNodeID{12};
    EXPECT_FALSE(filter.matches(exec, nodes, UserResolver::shared()));

    ESEvent signal = event("signal", 100, 1);
    signal.target = image; // only an exec's target counts
    filter.processID = ProcessNodeID{11};
    EXPECT_FALSE(filter.matches(signal, nodes, UserResolver::shared()));
    EXPECT_FALSE(
        filter.matches(event("open", 7), nodes, UserResolver::shared())); // unknown key never matches
}

TEST(EventFilterUntrusted, ExecIsJudgedByItsNewImage)
{
    ESEvent exec = event("exec", 100);
    ESProcessInfo unsignedImage;
    unsignedImage.pid = 100;
    exec.target = unsignedImage;
    EventFilter filter;
    filter.untrustedOnly = true;
    // The actor is still a platform binary, so only the target can make this match.
    EXPECT_TRUE(filter.matches(exec, {}, UserResolver::shared()));
    // With both flags swapped the old image is untrusted and the new one is not, and the event no
    // longer passes.
    exec.target.edit().isPlatform = true;
    exec.process.edit().isPlatform = false;
    EXPECT_FALSE(filter.matches(exec, {}, UserResolver::shared()));
}

} // namespace
