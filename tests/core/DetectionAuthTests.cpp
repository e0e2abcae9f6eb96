/*
 * Checks the findings raised from login, sudo and screen sharing events, and the origin text that
 * names where failures came from. The builders make event lists with chosen ids and times, and
 * each Case pairs such a list with the finding lines it must give, in order. runOn turns events
 * into findings and lines turns those into text, so one comparison covers title, severity,
 * technique, detail and order. The tests outside the table check fields that the text leaves out,
 * origins on their own, and times at the ends of the clock's range.
 */
#include "DetectionTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace detection_test;

// The expected texts below spell this value out, so a change here must be made in them too.
constexpr const char* kGuesser = "203.0.113.5";

// n failed SSH logins from the guessing address, `spacing` seconds apart, ids from `firstID`.
std::vector<ESEvent> sshFailures(
    int n, double spacing, std::int64_t firstID = 1, double start = 0, std::string user = "root")
{
    std::vector<ESEvent> events;
    // With spacing 60 and start 0, five events fall at 0, 60, 120, 180 and 240 seconds, so the
    // last is at start + (n - 1) * spacing.
    for (int i = 0; i < n; ++i)
        events.push_back(
            Ev("openssh_login", firstID + i, start + i * spacing).ok(false).address(kGuesser).user(user));
    return events;
}

// Joins lists in the order written and renumbers nothing: the second list needs its own firstID,
// as in sshFailures(5, 1) + sshFailures(5, 1, 6, 1000), which gives ids 1 to 10.
std::vector<ESEvent> operator+(std::vector<ESEvent> a, const std::vector<ESEvent>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Shares its address with sshFailures, which is what ties the login to an earlier burst.
ESEvent sshLogin(std::int64_t id, double at, std::string user = "root")
{
    return Ev("openssh_login", id, at).ok(true).address(kGuesser).user(std::move(user));
}

// Holds only for failures with the default user, since the accounts are part of the text. Cases
// with other users write their own line.
const std::string kBurst5
    = "Password brute force [high] T1110: 5+ failed authentications from 203.0.113.5 within 10 "
      "minutes (accounts: root)";
const std::string kAfterBurst
    = "Login after brute force [critical] T1110: SSH login as root from 203.0.113.5 shortly "
      "after a brute-force burst";
const std::string kRootLogin = "Root SSH login [high] T1021.004: root from 203.0.113.5";

// An empty want means that the events must raise nothing.
struct Case {
    std::string_view name;
    std::vector<ESEvent> events;
    std::vector<std::string> want;
};

// Has neither address nor user, so the origin falls back to the audit session, here "local
// (session 7)".
ESEvent localFailure(std::int64_t id, double at)
{
    Ev e("authentication", id, at);
    e.ok(false).detail("password (Open Directory) for ? — failed");
    e.e.process.edit().asid = 7;
    return e;
}

// Pins the limits. A burst is five failures within 600 seconds, the limit included: 150 apart they
// span exactly 600 and count, while a fifth at 600.5 does not. Local failures short of a burst
// each become an info finding, but five give the burst alone. A login is "after" a burst only when
// strictly later and not too late: the burst ends at 240, so 2040 is critical, while 240 and 3900
// are plain root logins.
const Case kCases[] = {
    {"FiveFailuresMakeOneBurst", sshFailures(5, 60), {kBurst5}},
    {"FourFailuresAreNoBurst", sshFailures(4, 60), {}},
    {"TwelveFailuresReportOnce", sshFailures(12, 10), {kBurst5}},
    {"SixHundredSecondsStayInTheWindow", sshFailures(5, 150), {kBurst5}},
    {"JustOverSixHundredSecondsDoNot", sshFailures(4, 150) + sshFailures(1, 0, 5, 600.5), {}},
    {"SecondBurstNeedsAFreshWindow", sshFailures(5, 1) + sshFailures(5, 1, 6, 1000), {kBurst5, kBurst5}},
    {"AccountsListedOnceAndSorted",
        sshFailures(2, 1, 1, 0, "zed") + sshFailures(2, 1, 3, 2, "adm") + sshFailures(1, 1, 5, 4, "zed"),
        {"Password brute force [high] T1110: 5+ failed authentications from 203.0.113.5 within 10 minutes "
         "(accounts: "
         "adm, zed)"}},
    {"LocalOriginFromTheSession",
        {localFailure(1, 0), localFailure(2, 1), localFailure(3, 2), localFailure(4, 3), localFailure(5, 4)},
        {"Password brute force [high] T1110: 5+ failed authentications from local (session 7) within 10 "
         "minutes"}},
    {"IsolatedFailuresAreInfo",
        {localFailure(1, 0), localFailure(2, 1),
            Ev("login_login", 3, 2).ok(false).user("bob").detail("login bob — failed")},
        {"Authentication failure [info] T1110: password (Open Directory) for ? — failed",
            "Authentication failure [info] T1110: password (Open Directory) for ? — failed",
            "Authentication failure [info] T1110: login bob — failed"}},
    {"SudoFailuresCountTowardsBursts",
        {Ev("sudo", 1, 0).ok(false).user("eve").detail("d"),
            Ev("sudo", 2, 1).ok(false).user("eve").detail("d"),
            Ev("sudo", 3, 2).ok(false).user("eve").detail("d"),
            Ev("sudo", 4, 3).ok(false).user("eve").detail("d"),
            Ev("sudo", 5, 4).ok(false).user("eve").detail("d")},
        {"sudo rejected [medium] T1548.003: d", "sudo rejected [medium] T1548.003: d",
            "sudo rejected [medium] T1548.003: d", "sudo rejected [medium] T1548.003: d",
            "Password brute force [high] T1110: 5+ failed authentications from local (eve) within 10 minutes "
            "(accounts: "
            "eve)",
            "sudo rejected [medium] T1548.003: d"}},
    {"LoginHalfAnHourAfterBurstIsCritical",
        sshFailures(5, 60) + std::vector<ESEvent>{sshLogin(6, 240 + 1800)}, {kBurst5, kAfterBurst}},
    {"LoginSixtyOneMinutesAfterIsRootLogin",
        sshFailures(5, 60) + std::vector<ESEvent>{sshLogin(6, 240 + 3660)}, {kBurst5, kRootLogin}},
    {"LoginAtTheBurstEndIsNotAfterIt",
        sshFailures(4, 60)
            + std::vector<ESEvent>{sshLogin(5, 240),
                Ev("openssh_login", 6, 240).ok(false).address(kGuesser).user("root")},
        {kBurst5, kRootLogin}}, // same time: burst findings come first
    {"LoginBetweenTwoBurstsJudgedByTheEarlier",
        sshFailures(5, 60) + std::vector<ESEvent>{sshLogin(6, 2000)} + sshFailures(5, 1, 7, 2100),
        {kBurst5, kAfterBurst, kBurst5}},
    {"LoginAfterTheSecondBurst",
        sshFailures(5, 60) + sshFailures(5, 1, 6, 5000) + std::vector<ESEvent>{sshLogin(11, 5100)},
        {kBurst5, kBurst5, kAfterBurst}},
    {"BurstFromAnotherOriginDoesNotCount",
        sshFailures(5, 60)
            + std::vector<
                ESEvent>{Ev("openssh_login", 6, 600).ok(true).address("198.51.100.7").user("alice")},
        {kBurst5, "Remote SSH login [medium] T1021.004: alice from 198.51.100.7"}},
    {"LoginWithoutNames", {Ev("openssh_login", 1, 0)}, {"Remote SSH login [medium] T1021.004: ? from ?"}},
    {"ScreenSharingFailuresCountTowardsBursts",
        {Ev("screensharing_attach", 1, 0).ok(false).address("10.0.0.9"),
            Ev("screensharing_attach", 2, 1).ok(false).address("10.0.0.9"),
            Ev("screensharing_attach", 3, 2).ok(false).address("10.0.0.9"),
            Ev("screensharing_attach", 4, 3).ok(false).address("10.0.0.9"),
            Ev("screensharing_attach", 5, 4).ok(false).address("10.0.0.9"),
            Ev("exec", 6, 5).ok(false).address("10.0.0.9")},
        {"Password brute force [high] T1110: 5+ failed authentications from 10.0.0.9 within 10 minutes"}},
    {"ScreenSharing",
        {Ev("screensharing_attach", 1, 0).detail("screen sharing from 10.0.0.2 as alice"),
            Ev("screensharing_attach", 2, 1).ok(false).detail("x")},
        {"Screen sharing session [medium] T1021.005: screen sharing from 10.0.0.2 as alice"}},
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class AuthRules : public ::testing::TestWithParam<Case> { };

TEST_P(AuthRules, RaiseTheExpectedFindings)
{
    // Compares the whole list, so an extra finding or a changed order fails as well as a missing
    // one.
    EXPECT_EQ(lines(runOn(GetParam().events)), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, AuthRules, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.name); });

// Seven failures, ids 40 to 46, are two more than a burst needs. The finding closes at the fifth,
// so it lists 40 to 44 and takes that event's time, 40 seconds after the start.
TEST(AuthBurst, CarriesTheWindowsEventsAndTheLastTime)
{
    const auto events = sshFailures(7, 10, 40);
    const auto findings = runOn(events);
    // Must stop the test on a wrong count, because the lines below index the first finding.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].eventIDs,
        (std::vector<EventID>{EventID{40}, EventID{41}, EventID{42}, EventID{43}, EventID{44}}));
    EXPECT_EQ(findings[0].time, events[4].time);
    EXPECT_EQ(findings[0].category, "Credential Access");
    EXPECT_EQ(findings[0].explanation,
        "Repeated authentication failures from one origin in a short window is the "
        "classic signature of password guessing.");
}

// An empty address counts as none and falls through, but an empty user still counts as a user and
// gives "local ()". The session number is used when the event has no user.
TEST(AuthOrigin, AddressThenSSHThenLocal)
{
    EXPECT_EQ(Detections::origin(Ev("authentication").address("10.1.1.1").user("a")), "10.1.1.1");
    EXPECT_EQ(Detections::origin(Ev("openssh_login").address("")), "ssh");
    EXPECT_EQ(Detections::origin(Ev("authentication").address("").user("")), "local ()");
    EXPECT_EQ(Detections::origin(Ev("su").user("bob")), "local (bob)");
    Ev session("login_login");
    session.e.process.edit().asid = 100042;
    EXPECT_EQ(Detections::origin(session), "local (session 100042)");
}

} // namespace

namespace {

// The gap between the two ends of the range doesn't fit the clock's signed count. Wrapped round,
// it would come out negative and pass a test for "at most this many seconds".
TEST(AuthTimes, ExtremeTimesNeitherOverflowNorJoinWindows)
{
    std::vector<ESEvent> events = sshFailures(5, 1);
    // Ids 1 to 5 put the failures one second apart just above the minimum, so they still form a
    // normal burst.
    for (ESEvent& e : events)
        e.time = TimePoint::min() + std::chrono::seconds(raw(e.id));
    ESEvent late = sshLogin(6, 0);
    late.time = TimePoint::max();
    events.push_back(late);
    // Four failures at the maximum are one short of a burst. A second burst line would mean that
    // the early ones had been counted with them.
    for (int k = 0; k < 4; ++k) {
        ESEvent failure = sshFailures(1, 0, 7 + k).front();
        failure.time = TimePoint::max();
        events.push_back(failure);
    }
    // The login is a plain root login, not one after brute force, since the burst lies almost the
    // whole range before it.
    EXPECT_EQ(lines(runOn(events)), (std::vector<std::string>{kBurst5, kRootLogin}));
}

} // namespace
