/*
 * Checks the statistics computed over a list of events: the timeline's buckets, the totals, the
 * ranked lists and the event ids picked out for persistence and privacy. Most tests fill a Script
 * with events, pass its list through statsOf to CaptureStats::compute and compare the result with
 * literal values. The names come from the shared resolver, so a test that adds names must take
 * them out again. A last test covers the path splitting in PathText.
 */
#include "Analysis/CaptureStats.h"
#include "Analysis/PathText.h"
#include "AnalysisEvents.h"
#include "ES/UserResolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

using namespace testevents;

namespace {

// Gives a process whose audit and effective users are both 501; tests about users overwrite these.
ESProcessInfo actor(std::int32_t pid = 100, std::string path = "/bin/zsh")
{
    ESProcessInfo p = process(pid, 1, 1, std::move(path));
    p.auid = 501;
    p.euid = 501;
    return p;
}

CaptureStats statsOf(const Script& script)
{
    const auto list = script.list();
    return CaptureStats::compute(list, UserResolver::shared());
}

// Adds up the counts over buckets and categories. Compared with the total, the sum shows events
// that were lost or counted twice.
std::int64_t timelineTotal(const CaptureStats& stats)
{
    std::int64_t sum = 0;
    for (const TimeBucket& bucket : stats.timeline) {
        for (const auto& [category, count] : bucket.counts)
            sum += count;
    }
    return sum;
}

// Drops the labels, for tests where only the ranking matters.
std::vector<std::pair<std::string, std::int64_t>> keysAndCounts(const std::vector<CountItem>& items)
{
    std::vector<std::pair<std::string, std::int64_t>> out;
    for (const CountItem& item : items)
        out.emplace_back(item.key, item.count);
    return out;
}

TEST(CaptureStats, EmptyListIsTheDefaultValue)
{
    const CaptureStats stats = CaptureStats::compute({}, UserResolver::shared());
    EXPECT_EQ(stats, CaptureStats{});
    EXPECT_EQ(stats.total, 0);
    EXPECT_FALSE(stats.first);
    EXPECT_FALSE(stats.last);
    EXPECT_TRUE(stats.timeline.empty());
    EXPECT_TRUE(stats.typeCounts.empty());
    // The default bucket size is one hour, not zero, even though there are no buckets.
    EXPECT_EQ(stats.bucketSize, 3600.0);
}

// Timeline geometry: the first and last event times (nanoseconds since 1970)
// and the bucket size, origin and count they give.
struct GeometryCase {
    std::string_view name;
    std::int64_t firstNanos;
    std::int64_t lastNanos;
    std::int64_t wantSize;
    std::int64_t wantOriginSeconds;
    std::size_t wantBuckets;
};

constexpr std::int64_t kSecond = 1'000'000'000;
// A year of 365 days without leap days, 31536000 seconds; it only serves to make long spans.
constexpr std::int64_t kYear = 365 * 86400;

// The size is the smallest step not below a 72nd of the span, and the origin is the first time
// floored to a multiple of it. For OneDay, 86400 / 72 is 1200, which gives 1800 s. The origin
// 1699999200 lies 800 s before the first event, so the last one is 87200 s in, in bucket 48
// counted from 0, which makes 49.
const GeometryCase kGeometry[] = {
    // Span 0 is raised to 60 s: target 0.83 gives 1 s buckets.
    {"SingleInstant", 1000 * kSecond + 700'000'000, 1000 * kSecond + 700'000'000, 1, 1000, 1},
    {"SixtySeconds", 0, 60 * kSecond, 1, 0, 61},
    // Target 50 gives 60 s; the origin is floored to a whole minute.
    {"OneHourFromHalfSecond", 1000 * kSecond + kSecond / 2, 4600 * kSecond + kSecond / 2, 60, 960, 61},
    // Target exactly 60 stays at 60 s, one nanosecond more moves to 300 s.
    {"SeventyTwoMinutes", 1'700'000'000 * kSecond, (1'700'000'000 + 4320) * kSecond, 60, 1'699'999'980, 73},
    {"JustOverSeventyTwoMinutes", 1'700'000'000 * kSecond, (1'700'000'000 + 4320) * kSecond + 1, 300,
        1'699'999'800, 16},
    {"OneDay", 1'700'000'000 * kSecond, (1'700'000'000 + 86400) * kSecond, 1800, 1'699'999'200, 49},
    {"TenYears", 0, 10 * kYear* kSecond, 604800, 0, 522},
    // Before 1970 the origin still floors downwards.
    {"BeforeEpoch", -90 * kSecond - kSecond / 2, -30 * kSecond, 1, -91, 62},
};

class TimelineGeometry : public ::testing::TestWithParam<GeometryCase> { };

TEST_P(TimelineGeometry, BucketsCoverTheCaptureOnWholeMultiples)
{
    const GeometryCase& c = GetParam();
    Script script;
    // The three events have different categories, so the first and last can be recognised by
    // category even when they share a single bucket, as in SingleInstant.
    script.at(nanos(c.firstNanos), "exec");
    // Each time is halved before the addition, which keeps the sum within 64 bits. The result lies
    // between the two, so the list stays in time order.
    script.at(nanos(c.firstNanos / 2 + c.lastNanos / 2), "open");
    script.at(nanos(c.lastNanos), "authentication");
    const CaptureStats stats = statsOf(script);

    EXPECT_EQ(stats.bucketSize, static_cast<double>(c.wantSize));
    ASSERT_EQ(stats.timeline.size(), c.wantBuckets);
    for (std::size_t i = 0; i < stats.timeline.size(); ++i) {
        // floor rounds downwards before 1970 too, where a plain cast would round towards zero.
        const auto start = std::chrono::floor<std::chrono::seconds>(stats.timeline[i].start);
        const std::int64_t want = c.wantOriginSeconds + c.wantSize * static_cast<std::int64_t>(i);
        EXPECT_EQ(start.time_since_epoch().count(), want) << "bucket " << i;
    }
    EXPECT_EQ(timelineTotal(stats), stats.total);
    EXPECT_EQ(stats.timeline.front().counts.at(ESCategory::process), 1);
    EXPECT_EQ(stats.timeline.back().counts.at(ESCategory::auth), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimelineGeometry, ::testing::ValuesIn(kGeometry),
    [](const auto& info) { return std::string(info.param.name); });

// A span of exactly 72 buckets keeps a ladder step; one nanosecond more
// moves to the next step (past the last step, it stays at 7 days).
TEST(CaptureStats, BucketSizeLadderBoundaries)
{
    const std::int64_t ladder[] = {
        1,
        5,
        10,
        30,
        60,
        300,
        600,
        900,
        1800,
        3600,
        7200,
        10800,
        21600,
        43200,
        86400,
        604800,
    };
    const std::size_t steps = std::size(ladder);
    for (std::size_t i = 0; i < steps; ++i) {
        // Gives a 72nd of the span that equals the step exactly. For the 5 s step this is 360 s,
        // which keeps 5 s, while one nanosecond more gives 10 s.
        const std::int64_t spanNanos = 72 * ladder[i] * kSecond;
        for (std::int64_t extra : {std::int64_t{0}, std::int64_t{1}}) {
            Script script;
            script.at(nanos(0), "open");
            script.at(nanos(spanNanos + extra), "open");
            // The last step has no successor, so both spans expect it.
            const std::int64_t want = extra == 0 || i + 1 == steps ? ladder[i] : ladder[i + 1];
            EXPECT_EQ(statsOf(script).bucketSize, static_cast<double>(want)) << ladder[i] << " +" << extra;
        }
    }
}

// Sorted captures of random spans and starts (before and after 1970), from a
// fixed seed: buckets are consecutive whole multiples of the size, the first
// and last hold the first and last events, and every event is counted once.
TEST(CaptureStats, TimelineHoldsEveryEventOfSortedCaptures)
{
    // The fixed seed makes a failing round repeatable, and the trace below names that round.
    std::mt19937_64 random(7);
    for (int round = 0; round < 200; ++round) {
        // The added nanosecond keeps maxSpan above zero, since it is used as a divisor below.
        const auto maxSpan = static_cast<std::int64_t>(random() % (20 * kYear)) * kSecond + 1;
        // Starts lie within 100 years of 1970 on either side. With spans below 20 years added, the
        // times stay well inside the 292 years or so that signed 64-bit nanoseconds reach.
        const auto start
            = static_cast<std::int64_t>(random() % (200 * kYear)) * kSecond - 100 * kYear * kSecond;
        // At least one event, so there is a first and a last to check.
        std::vector<std::int64_t> times(1 + random() % 50);
        for (std::int64_t& t : times)
            t = start + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(maxSpan));
        // The timeline is built only for a list in time order.
        std::sort(times.begin(), times.end());
        Script script;
        for (std::int64_t t : times)
            script.at(nanos(t), "open");
        const CaptureStats stats = statsOf(script);

        SCOPED_TRACE(round);
        ASSERT_FALSE(stats.timeline.empty());
        // About 72 buckets across the capture, unless the widest size is too narrow.
        if (stats.bucketSize < 604800) {
            // The span is at most 72 sizes and the floored origin adds less than one more, so the
            // last event falls in bucket 72 at most, counted from 0. That makes 73 buckets, and
            // the bound leaves one to spare.
            EXPECT_LE(stats.timeline.size(), 74u);
        }
        EXPECT_EQ(timelineTotal(stats), stats.total);
        const auto size = std::chrono::seconds(static_cast<std::int64_t>(stats.bucketSize));
        // The first event must lie in the first bucket: not before its start, and before its end.
        EXPECT_LE(stats.timeline.front().start, nanos(times.front()));
        EXPECT_GT(stats.timeline.front().start + size, nanos(times.front()));
        EXPECT_GT(stats.timeline.back().start + size, nanos(times.back()));
        // A remainder of zero means a whole multiple of the size, for negative starts as well.
        EXPECT_EQ(stats.timeline.front().start.time_since_epoch() % size, std::chrono::nanoseconds(0));
        // An assertion, so that one gap ends the test instead of reporting each bucket after it.
        for (std::size_t i = 1; i < stats.timeline.size(); ++i)
            ASSERT_EQ(stats.timeline[i].start - stats.timeline[i - 1].start, size);
    }
}

// Times at both ends of the nanosecond range: the first bucket edge lies
// before the earliest representable instant and is held there.
TEST(CaptureStats, TimelineOverTheWholeTimeRange)
{
    Script script;
    // The span is about 1.8e19 ns, twice what a signed 64-bit count holds, so a plain subtraction
    // of the two ends would overflow.
    script.at(TimePoint::min(), "exec");
    script.at(TimePoint(), "open");
    script.at(TimePoint::max(), "authentication");
    const CaptureStats stats = statsOf(script);

    EXPECT_EQ(stats.bucketSize, 604800.0);
    // The floored origin is -9223804800 s, which is -15251 weeks. The latest instant lies about
    // 18447176837 s after it, or 30501.3 weeks, hence 30502 buckets.
    ASSERT_EQ(stats.timeline.size(), 30502u);
    // The earliest instant is about -9223372037 s, later than that origin, so the first bucket is
    // cut short.
    EXPECT_EQ(stats.timeline.front().start, TimePoint::min());
    // The second edge is counted from the unclamped origin, so only the first bucket departs from
    // the regular spacing.
    EXPECT_EQ(stats.timeline[1].start, seconds(-9223804800 + 604800));
    EXPECT_EQ(timelineTotal(stats), 3);
}

TEST(CaptureStats, TimelineCountsEachEventOnceByCategory)
{
    Script script(seconds(0));
    script.at(seconds(0), "exec");
    // 30.001 s and 30.999 s are almost a second apart but share bucket 30, because buckets start
    // on whole seconds.
    script.at(seconds(30) + std::chrono::milliseconds(1), "open");
    script.at(seconds(30) + std::chrono::milliseconds(999), "write");
    script.at(seconds(61), "no_such_type");
    const CaptureStats stats = statsOf(script);

    // A span of 61 s gives 1 s buckets, numbered 0 to 61 with both ends included.
    ASSERT_EQ(stats.timeline.size(), 62u);
    EXPECT_EQ(stats.timeline[0].counts, (std::map<ESCategory, std::int64_t>{{ESCategory::process, 1}}));
    EXPECT_EQ(stats.timeline[30].counts, (std::map<ESCategory, std::int64_t>{{ESCategory::file, 2}}));
    // A bucket without events is still present, and its map is empty rather than filled with
    // zeros.
    EXPECT_TRUE(stats.timeline[31].counts.empty());
    // A type the catalogue does not know is counted under system.
    EXPECT_EQ(stats.timeline[61].counts, (std::map<ESCategory, std::int64_t>{{ESCategory::system, 1}}));
    EXPECT_EQ(stats.first, seconds(0));
    EXPECT_EQ(stats.last, seconds(61));
}

// The timeline needs events in time order; any other order keeps every count
// but gives no timeline rather than misplaced buckets.
TEST(CaptureStats, UnsortedListGetsCountsButNoTimeline)
{
    // In the second and third lists the last time is later than the first, so comparing only the
    // two ends would miss the disorder.
    const std::pair<std::string_view, std::vector<std::int64_t>> cases[] = {
        {"LastBeforeFirst", {100, 50, 10}},
        {"MiddleOutOfOrder", {10, 5, 100}},
        {"MiddleBeyondLast", {10, 500, 100}},
    };
    for (const auto& [name, times] : cases) {
        Script script;
        for (std::int64_t t : times)
            script.at(seconds(t), "open");
        const CaptureStats stats = statsOf(script);
        EXPECT_TRUE(stats.timeline.empty()) << name;
        EXPECT_EQ(stats.total, 3) << name;
        EXPECT_EQ(stats.typeCounts.at("open"), 3) << name;
        // First and last follow list order, not the minimum and maximum.
        EXPECT_EQ(stats.first, seconds(times.front())) << name;
        EXPECT_EQ(stats.last, seconds(times.back())) << name;
    }
}

TEST(CaptureStats, TotalsFailuresUsersAndProcesses)
{
    // Names put into the shared resolver for this test only (other tests take
    // 7301 and up as unknown).
    UserResolver::shared().setUserName(6301, std::string("tester"));
    // Entering nullopt records that the uid has no name, so its label below is the number itself.
    UserResolver::shared().setUserName(6302, std::nullopt);

    Script script;
    // The audit user is preferred: with auid 6301 and euid 0 the events count for 6301. The
    // effective user is used only when the audit user is unset, as in the next actor.
    ESProcessInfo auditUser = actor(100);
    auditUser.auid = 6301;
    auditUser.euid = 0;
    ESProcessInfo effectiveOnly = actor(100);
    effectiveOnly.pidversion = 2; // another image of the same pid
    effectiveOnly.auid = kUnsetID;
    effectiveOnly.euid = 6302;
    // With neither id set the events still count, under the unset id itself.
    ESProcessInfo nobody = actor(200);
    nobody.auid = kUnsetID;
    nobody.euid = kUnsetID;

    // Success is false, true and then left unset. Only false counts as a failure, which gives two
    // here together with the one further down.
    script.add("open", auditUser).success = false;
    script.add("open", auditUser).success = true;
    script.add("open", auditUser);
    script.add("open", effectiveOnly).success = false;
    script.add("open", effectiveOnly);
    script.add("open", nobody);
    const CaptureStats stats = statsOf(script);

    EXPECT_EQ(stats.total, 6);
    EXPECT_EQ(stats.failures, 2);
    EXPECT_EQ(stats.uniqueUsers, 3);
    // Pid 100 counts twice because of its two pidversions, and pid 200 makes three.
    EXPECT_EQ(stats.uniqueProcesses, 3);
    // The key 4294967295 is the largest 32-bit value, the unset id as text; its label is a dash in
    // UTF-8.
    const std::vector<CountItem> wantUsers = {
        {"6301", "tester", 3},
        {"6302", "6302", 2},
        {"4294967295", "\xE2\x80\x94", 1},
    };
    EXPECT_EQ(stats.topUsers, wantUsers);
    // The resolver is shared by the whole program, so the names are taken out again. The checks
    // above do not end the test when they fail, so this is reached in that case too.
    UserResolver::shared().forgetUserName(6301);
    UserResolver::shared().forgetUserName(6302);
}

TEST(CaptureStats, TopListsAreLimitedAndOrderEqualCountsByKey)
{
    Script script;
    // Twelve types: "type_a" … "type_l" with counts 1…12, plus two types of
    // equal count that must come out by key.
    for (int i = 0; i < 12; ++i) {
        // One letter per type, so key order is alphabetical. The type with index i occurs i + 1
        // times, always from its own process.
        const std::string type = "type_" + std::string(1, static_cast<char>('a' + i));
        for (int n = 0; n <= i; ++n)
            script.add(type, actor(100 + i, "/opt/p" + std::to_string(i)));
    }
    // Write is added before open each time, so open can come first only through the ordering by
    // key.
    for (int n = 0; n < 12; ++n) {
        script.add("write", actor(500, "/usr/bin/zzz"));
        script.add("open", actor(501, "/usr/bin/aaa"));
    }
    const CaptureStats stats = statsOf(script);

    ASSERT_EQ(stats.topTypes.size(), 10u);
    // A known type is labelled with its catalogue title, an unknown one with the type itself. At
    // count 12 the order is open, type_l, write, and then the counts fall by one down to type_e
    // with 5 in tenth place.
    EXPECT_EQ(stats.topTypes[0], (CountItem{"open", ESCatalog::shared().find("open")->title(), 12}));
    EXPECT_EQ(stats.topTypes[1], (CountItem{"type_l", "type_l", 12}));
    EXPECT_EQ(stats.topTypes[2].key, "write");
    EXPECT_EQ(stats.topTypes[3], (CountItem{"type_k", "type_k", 11}));
    EXPECT_EQ(stats.topTypes[9].key, "type_e");
    // Unlike the ranking, the full count map is not cut at ten: twelve made-up types plus open and
    // write.
    EXPECT_EQ(stats.typeCounts.size(), 14u);
    std::int64_t typeTotal = 0;
    for (const auto& [type, count] : stats.typeCounts)
        typeTotal += count;
    EXPECT_EQ(typeTotal, stats.total);

    ASSERT_EQ(stats.topProcesses.size(), 10u);
    EXPECT_EQ(stats.topProcesses[0], (CountItem{"/opt/p11", "p11", 12}));
    EXPECT_EQ(stats.topProcesses[1], (CountItem{"/usr/bin/aaa", "aaa", 12}));
    EXPECT_EQ(stats.topProcesses[2], (CountItem{"/usr/bin/zzz", "zzz", 12}));

    // The made-up types add up to 1 + 2 + … + 12 = 78, all under system; 12 writes and 12 opens
    // make 24 under file.
    const std::vector<CountItem> wantCategories = {
        {"system", "System & kernel", 78},
        {"file", "File system", 24},
    };
    EXPECT_EQ(stats.categories, wantCategories);

    // The same list in another order gives the same ranking.
    Script reversed;
    // The list refers to the events of the first script, which must stay alive while they are
    // copied over in reverse.
    const auto list = script.list();
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        reversed.add((*it)->type.str(), (*it)->process);
    const CaptureStats again = statsOf(reversed);
    EXPECT_EQ(again.topTypes, stats.topTypes);
    EXPECT_EQ(again.topProcesses, stats.topProcesses);
}

TEST(CaptureStats, ExecsCountSignersAndTeams)
{
    using Text = std::optional<std::string>;
    // Builds the new image of an exec. Only the signing details vary, so these alone decide the
    // class it is counted in.
    auto image = [](std::uint32_t flags, Text signingID, Text team, bool platform = false) {
        ESProcessInfo p = process(900, 2, 100, "/tmp/tool");
        p.csFlags = flags;
        p.signingID = std::move(signingID);
        p.teamID = std::move(team);
        p.isPlatform = platform;
        return p;
    };
    Script script;
    for (int i = 0; i < 3; ++i)
        script.exec(actor(), image(0, std::nullopt, std::nullopt)); // unsigned
    script.exec(actor(), image(0x1, "com.apple.ls", std::nullopt)); // apple
    script.exec(actor(), image(0x1, "com.example.a", "TEAMA")); // developer
    script.exec(actor(), image(0x1, "com.example.b", "TEAMA")); // developer
    script.exec(actor(), image(0x3, "a.out", std::string())); // ad-hoc, empty team counted
    // The platform flag alone puts this image in the platform class, although its signing fields
    // equal those of the unsigned ones.
    script.exec(actor(), image(0, std::nullopt, std::nullopt, true)); // platform
    script.add("exec", actor()); // no target: counts nowhere below
    const CaptureStats stats = statsOf(script);

    EXPECT_EQ(stats.execCount, 8);
    // Three unsigned images and the ad-hoc one; the other four do not count as untrusted.
    EXPECT_EQ(stats.untrustedExecs, 4);
    const std::vector<CountItem> wantSigners = {
        {"0", "Apple platform", 1},
        {"1", "Apple", 1},
        {"2", "Developer ID / App Store", 2},
        {"3", "Ad-hoc", 1},
        {"4", "Unsigned", 3},
    };
    EXPECT_EQ(stats.signers, wantSigners);
    // An empty team is a value and is counted under an empty key, while a missing team is left
    // out. Hence TEAMA has 2 and the empty key 1.
    const std::vector<CountItem> wantTeams = {{"TEAMA", "TEAMA", 2}, {"", "", 1}};
    EXPECT_EQ(stats.topTeams, wantTeams);
    // This is nine against an exec count of eight, because the exec without a target still counts
    // as an event of its type.
    EXPECT_EQ(stats.typeCounts.at("exec"), 9);
    // The events count for the process that called exec, not for the image it started.
    EXPECT_EQ(stats.topProcesses.front().count, 9);
}

TEST(CaptureStats, SignersKeepClassOrderAndLeaveOutUnseenClasses)
{
    Script script;
    ESProcessInfo unsignedImage = process(900, 2, 100, "/tmp/x");
    ESProcessInfo appleImage = unsignedImage;
    appleImage.csFlags = 0x1;
    appleImage.signingID = "com.apple.ls";
    for (int i = 0; i < 5; ++i)
        script.exec(actor(), unsignedImage);
    script.exec(actor(), appleImage);
    // Class 1 comes before class 4 although it has one exec against five: the order is by class
    // and not by count. The classes without an exec get no entry.
    const std::vector<std::pair<std::string, std::int64_t>> want = {{"1", 1}, {"4", 5}};
    EXPECT_EQ(keysAndCounts(statsOf(script).signers), want);
}

TEST(CaptureStats, WriteDirectoriesAddressesAndEventIDs)
{
    Script script;
    // Adds one event with the given paths, so each line below is one case of the directory
    // ranking.
    auto withPaths = [&](std::string type, std::vector<std::string> paths) -> ESEvent& {
        ESEvent& e = script.add(std::move(type), actor());
        e.paths.assign(paths.begin(), paths.end());
        return e;
    };
    // With two paths the last one counts: the rename goes to /b, and /a gets nothing.
    withPaths("rename", {"/a/old", "/b/new"});
    withPaths("write", {"/b/file"});
    withPaths("create", {"/tmp"});
    withPaths("unlink", {"bare-name"});
    withPaths("write", {}); // no directory
    withPaths("open", {"/c/not-a-write"}); // not a write type
    withPaths("setmode", {"/c/not-ranked"}); // a tree write, not a ranked one
    withPaths("copyfile", {"/d/dir/"}); // trailing slash ignored
    script.add("btm_launch_item_add", actor());
    script.add("tcc_modify", actor());
    script.add("profile_add", actor());
    script.add("btm_launch_item_remove", actor());
    script.add("openssh_login", actor()).address = "203.0.113.9";
    script.add("openssh_login", actor()).address = "203.0.113.9";
    script.add("openssh_login", actor()).address = "";
    script.add("openssh_login", actor()).address = "198.51.100.1";
    const CaptureStats stats = statsOf(script);

    // /b has the rename and the write. The others have one each and come in key order: an empty
    // directory for the bare name, / for /tmp, and /d for the path with the trailing slash.
    const std::vector<std::pair<std::string, std::int64_t>> wantDirs = {
        {"/b", 2},
        {"", 1},
        {"/", 1},
        {"/d", 1},
    };
    // Keys and counts are enough here, as the labels are not under test.
    EXPECT_EQ(keysAndCounts(stats.topWriteDirs), wantDirs);
    // The empty address is not counted, so three of the four logins remain.
    const std::vector<CountItem> wantAddresses
        = {{"203.0.113.9", "203.0.113.9", 2}, {"198.51.100.1", "198.51.100.1", 1}};
    EXPECT_EQ(stats.remoteAddresses, wantAddresses);
    // Ids follow the order of adding: the eight path events take 1 to 8, so the launch item is 9,
    // the privacy change 10, the profile 11 and the removed item 12. Removing an item counts as
    // persistence as well.
    EXPECT_EQ(stats.persistenceEventIDs, (std::vector<EventID>{EventID{9}, EventID{11}, EventID{12}}));
    EXPECT_EQ(stats.privacyEventIDs, (std::vector<EventID>{EventID{10}}));
}

TEST(CaptureStats, CategoryDisplayNames)
{
    const std::pair<ESCategory, std::string_view> names[] = {
        {ESCategory::process, "Process"},
        {ESCategory::file, "File system"},
        {ESCategory::auth, "Authentication & sessions"},
        {ESCategory::account, "Accounts & directory"},
        {ESCategory::security, "Security & policy"},
        {ESCategory::system, "System & kernel"},
        {ESCategory::memory, "Memory"},
        {ESCategory::ipc, "IPC & XPC"},
    };
    for (auto [category, name] : names)
        EXPECT_EQ(displayName(category), name);
    // Fixes the size of the set of write types used for ranking directories, so a type added to it
    // or removed shows up here.
    EXPECT_EQ(CaptureStats::writeTypes().size(), 8u);
}

TEST(PathText, ComponentsOfPaths)
{
    struct Case {
        std::string_view path, last, directory;
    };
    // A trailing slash is ignored and a run of slashes acts as one, so /a//b gives b in /a. The
    // root is its own last component and its own directory, and a bare name has an empty
    // directory.
    const Case cases[] = {
        {"/tmp/dir/file", "file", "/tmp/dir"},
        {"/tmp", "tmp", "/"},
        {"file", "file", ""},
        {"/", "/", "/"},
        {"", "", ""},
        {"/tmp/dir/", "dir", "/tmp"},
        {"a/b", "b", "a"},
        {"//x", "x", "/"},
        {"/a//b", "b", "/a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathText::lastComponent(c.path), c.last) << c.path;
        EXPECT_EQ(PathText::deletingLastComponent(c.path), c.directory) << c.path;
    }
}

} // namespace
