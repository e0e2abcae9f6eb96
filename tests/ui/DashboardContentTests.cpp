/*
 * Checks the functions that feed the dashboard: the event filters its rows and tiles open, the
 * donut's sector shapes, and the texts, tints and row lists of its tiles and cards. Table-driven
 * cases pair an input with its expected result, and plain tests build small statistics, findings
 * and events by hand. The last group loads the built-in sample into a real store, waits for it to
 * finish by running the event loop, and checks that the same functions agree with the store's own
 * numbers. Expected date texts hang on one fixed moment shared by the filter, header and findings
 * tests.
 */
#include "Analysis/SignerExecs.h"
#include "Screens/Dashboard/DashboardCards.h"
#include "Screens/Dashboard/DashboardContent.h"
#include "Screens/Dashboard/DashboardDrillDown.h"
#include "Store/EventStore.h"
#include "Style/DisplayFormat.h"
#include "UiTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <functional>
#include <map>

namespace {

using namespace DashboardContent;
using Palette::Named;
using Palette::Tint;
using std::chrono::hours;
using std::chrono::minutes;

// 14:00 on the UTC calendar. The expected texts further down show this moment as 2:00 PM, so they
// hold only if times are displayed on that same clock.
const TimePoint kT0 = TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 9 / 27)) + hours(14);

// Builds the clicked row. The count is the same 7 for every caller, because the expected filters
// depend on the key and the label alone.
CountItem row(std::string key, std::string label)
{
    return {std::move(key), std::move(label), 7};
}

// One drill-down and the filter it should yield. The filter is built through a function, so the
// call under test runs inside the test body and not while the table is being initialised.
struct DrillCase {
    const char* name;
    std::function<EventFilter()> build;
    std::function<void(EventFilter&)> want; // applied to a fresh filter
};

// The names become test name suffixes, so they must be unique and hold nothing but letters, digits
// or underscores. In most row-based cases the key and the label differ, which shows which of the
// two ends up in which field.
const DrillCase kDrills[] = {
    {"Events", [] { return DashboardDrillDown::allEvents(); }, [](EventFilter&) {}},
    {"Untrusted", [] { return DashboardDrillDown::untrustedExecs(); },
        [](EventFilter& f) {
            f.types = {"exec"};
            f.untrustedOnly = true;
            f.label = "unsigned & ad-hoc execs";
        }},
    {"Failures", [] { return DashboardDrillDown::failures(); },
        [](EventFilter& f) {
            f.result = ResultFilter::failure;
            f.label = "failures";
        }},
    {"EventType", [] { return DashboardDrillDown::eventType(row("exec", "Exec")); },
        [](EventFilter& f) {
            f.types = {"exec"};
            f.label = "Exec";
        }},
    {"Process", [] { return DashboardDrillDown::process(row("/usr/bin/curl", "curl")); },
        [](EventFilter& f) {
            f.text = "/usr/bin/curl";
            f.label = "curl";
        }},
    {"SignerUnknownKey", [] { return DashboardDrillDown::signerExecs(row("x", "Odd")); },
        [](EventFilter& f) {
            // The key "x" gives no signer kind, so the filter falls back to all execs under the
            // row's own label, without the untrusted restriction.
            f.types = {"exec"};
            f.label = "Odd";
        }},
    {"SignerTrustedKey", [] { return DashboardDrillDown::signerExecs(row("0", "Apple platform")); },
        [](EventFilter& f) {
            f.types = {"exec"};
            f.label = "Apple platform";
        }},
    {"SignerUntrustedKey", [] { return DashboardDrillDown::signerExecs(row("+3", "Ad-hoc")); },
        [](EventFilter& f) {
            f.types = {"exec"};
            // "+3" is read as 3, since a leading plus is accepted. That kind counts as untrusted,
            // whereas key "0" above leaves this flag unset.
            f.untrustedOnly = true;
            f.label = "Ad-hoc";
        }},
    {"WriteDirectory", [] { return DashboardDrillDown::writeDirectory(row("/tmp", "/tmp")); },
        [](EventFilter& f) {
            f.text = "/tmp";
            f.categories = {ESCategory::file};
            f.label = "/tmp";
        }},
    {"User", [] { return DashboardDrillDown::user(row("501", "alice")); },
        [](EventFilter& f) {
            // The key is text and the filter's field is a number. In the next case 4294967296 is
            // 2^32, one more than 32 bits can hold, so no user is set and just the label remains.
            f.user = 501u;
            f.label = "user alice";
        }},
    {"UserUnsetIsNotANumber", [] { return DashboardDrillDown::user(row("4294967296", "\u2014")); },
        [](EventFilter& f) { f.label = "user \u2014"; }},
    {"RemoteAddress", [] { return DashboardDrillDown::remoteAddress(row("10.0.0.5", "10.0.0.5")); },
        [](EventFilter& f) {
            f.text = "10.0.0.5";
            f.label = "10.0.0.5";
        }},
    {"Category", [] { return DashboardDrillDown::category(row("auth", "Authentication & sessions")); },
        [](EventFilter& f) {
            f.categories = {ESCategory::auth};
            f.label = "Authentication & sessions";
        }},
    {"UnknownCategoryIsSystem", [] { return DashboardDrillDown::category(row("Process", "Process")); },
        [](EventFilter& f) {
            // An unknown key falls back to the system category. The label then comes from that
            // category and not from the row, which said "Process".
            f.categories = {ESCategory::system};
            f.label = "System & kernel";
        }},
    {"Bucket", [] { return DashboardDrillDown::bucket(kT0, 3600); },
        [](EventFilter& f) {
            f.start = kT0;
            // The bucket's width is given in seconds: 3600 from 14:00 puts the end at 15:00. The
            // label names the start alone.
            f.end = kT0 + hours(1);
            f.label = "Sep 27, 2026, 2:00 PM";
        }},
};

class DrillDowns : public UiTest, public ::testing::WithParamInterface<DrillCase> { };

TEST_P(DrillDowns, SetOnlyTheirCriteriaOnAFreshFilter)
{
    // Starting from a default filter means a field that the case does not mention is expected to
    // keep its default, so a drill-down that sets something extra can be caught.
    EventFilter want;
    GetParam().want(want);
    EXPECT_EQ(GetParam().build(), want);
}

INSTANTIATE_TEST_SUITE_P(Cases, DrillDowns, ::testing::ValuesIn(kDrills),
    [](const auto& info) { return std::string(info.param.name); });

// A donut sector's corners are rounded: the sharp corner's tip lies outside
// it, its middle inside; a sector too thin for the radius still fills.
struct SectorCase {
    std::string_view name;
    double start; // degrees, counter-clockwise from 3 o'clock
    double sweep; // clockwise
    double cornerRadius;
    // True if the probes near the four sharp corners should fall outside the shape.
    bool cornersCut;
    // Must be small against the radius really used. With radius 3, a probe 0.4 from both edges is
    // about 2.6 * 1.41 = 3.7 from the rounding's centre, so it is cut off.
    double tip; // how far inside the sharp corner the probe stands
};

// The 2 degree sector is about 74 * 2 * pi / 180 = 2.6 wide at its outer edge, so its corner
// radius cannot exceed about 1.3. A probe at 0.4 would then be roughly 0.9 * 1.41 = 1.27 from the
// rounding's centre and could lie inside, hence the 0.1 there.
const SectorCase kSectors[] = {
    {"QuarterRounded", 90, 90, 3, true, 0.4},
    {"QuarterSharp", 90, 90, 0, false, 0.4},
    // Too thin for 3 points: a smaller radius, still rounded.
    {"ThinRounded", 200, 2, 3, true, 0.1},
    {"AlmostWhole", 90, 350, 3, true, 0.4},
};

class DonutSector : public ::testing::TestWithParam<SectorCase> { };

// Turns an angle and a distance from the centre into a point. The sine is subtracted because y
// grows downwards in Qt: with the centre at (75, 75), 90 degrees and distance 74 give (75, 1), the
// top of the ring.
QPointF polar(const QRectF& outer, double degrees, double distance)
{
    const double rad = degrees * M_PI / 180;
    return outer.center() + QPointF(distance * std::cos(rad), -distance * std::sin(rad));
}

TEST_P(DonutSector, RoundsItsCorners)
{
    const SectorCase& c = GetParam();
    const QRectF outer(1, 1, 148, 148);
    const double radius = 74;
    const double inner = radius * CategoryDonut::kInnerRatio;
    const QPainterPath path = CategoryDonut::sector(outer, c.start, c.sweep, c.cornerRadius);
    // The sweep runs clockwise while angles grow counter-clockwise, so it is subtracted. The
    // result may be negative, as in 90 - 350 = -260, which sine and cosine accept.
    const double end = c.start - c.sweep;
    // The middle of the band must be filled. Without this check an empty path would pass all the
    // rounded cases, since their corner probes expect to find nothing.
    EXPECT_TRUE(path.contains(polar(outer, c.start - c.sweep / 2, (radius + inner) / 2)));
    // Just inside each of the four sharp corners.
    const double tip = c.tip;
    // Converts the probe's distance along the arc into degrees: 0.4 / 74 radians is about 0.31
    // degrees. The inner edge needs its own angle, because the same length spans more degrees on a
    // smaller circle.
    const double angle = tip / radius * 180 / M_PI;
    const double innerAngle = tip / inner * 180 / M_PI;
    const QPointF corners[]
        = {polar(outer, c.start - angle, radius - tip), polar(outer, end + angle, radius - tip),
            polar(outer, c.start - innerAngle, inner + tip), polar(outer, end + innerAngle, inner + tip)};
    // The two values must be opposites: a cut corner does not contain its probe, a sharp one does.
    for (const QPointF& corner : corners)
        EXPECT_NE(path.contains(corner), c.cornersCut) << corner.x() << "," << corner.y();
    // Nothing outside the ring.
    EXPECT_FALSE(path.contains(outer.center()));
    // One unit beyond the outer edge, at the sector's middle angle, where the shape reaches
    // furthest out.
    EXPECT_FALSE(path.contains(polar(outer, c.start - c.sweep / 2, radius + 1)));
}

INSTANTIATE_TEST_SUITE_P(Donut, DonutSector, ::testing::ValuesIn(kSectors),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DrillDownKeys, ReadWholeDecimalIntegers)
{
    using DashboardDrillDown::parseInteger;
    EXPECT_EQ(parseInteger("42", 0, 100), 42);
    EXPECT_EQ(parseInteger("+42", 0, 100), 42);
    EXPECT_EQ(parseInteger("-1", -5, 100), -1);
    EXPECT_EQ(parseInteger("-1", 0, 100), std::nullopt);
    // One sign at most, then digits to the very end, with no spaces. "101" is well formed but lies
    // above the maximum of 100, so it gives the same empty result as malformed text.
    for (const char* bad : {"", "+", "-", "++1", "+-1", " 1", "1 ", "1a", "0x1", "101"})
        EXPECT_EQ(parseInteger(bad, 0, 100), std::nullopt) << bad;
    // A signer row's key is its kind written as a decimal number. 5 parses as a number but stands
    // for no kind.
    EXPECT_EQ(DashboardDrillDown::signerOfKey("4"), SignerKind::unsigned_);
    EXPECT_EQ(DashboardDrillDown::signerOfKey("5"), std::nullopt);
}

class Content : public UiTest { };

TEST_F(Content, EmptyStoreTiles)
{
    const CaptureStats stats;
    const TileInputs inputs{stats, {}, 0, 0};
    std::map<Tile, std::pair<QString, QString>> want = {
        {Tile::events, {QStringLiteral("Events"), QStringLiteral("0 capture(s)")}},
        {Tile::findings, {QStringLiteral("Findings"), QStringLiteral("0 high or critical")}},
        {Tile::executions, {QStringLiteral("Executions"), QStringLiteral("0 process images")}},
        {Tile::untrusted, {QStringLiteral("Untrusted code"), QStringLiteral("ad-hoc or unsigned execs")}},
        {Tile::failures, {QStringLiteral("Failures"), QStringLiteral("logins, sudo, OD changes\u2026")}},
        {Tile::users, {QStringLiteral("Users"), QStringLiteral("0 distinct images")}},
    };
    // Looking up a tile that the map lacks would insert a pair of empty strings, so a tile with no
    // expectation here fails on its title instead of being skipped.
    for (Tile which : kAllTiles) {
        const TileContent content = tile(which, inputs);
        EXPECT_EQ(content.title, want[which].first);
        EXPECT_EQ(content.value, QStringLiteral("0"));
        EXPECT_EQ(content.detail, want[which].second);
    }
    // With nothing counted these two tiles are green. The next test shows them turning orange.
    EXPECT_EQ(tile(Tile::findings, inputs).tint, Tint::of(Named::green));
    EXPECT_EQ(tile(Tile::untrusted, inputs).tint, Tint::of(Named::green));
    EXPECT_EQ(tile(Tile::events, inputs).tint, Tint::accent());
    EXPECT_EQ(spanLine(stats), std::nullopt);
    EXPECT_EQ(subtitle({}), QString());
}

TEST_F(Content, TileNumbersAreGroupedWhereShownAsValues)
{
    CaptureStats stats;
    stats.total = 12345;
    stats.uniqueProcesses = 1234;
    stats.untrustedExecs = 2;
    // A single medium finding separates the two numbers on the tile: the value counts every
    // finding, the detail just those that are high or critical. The tint follows the second
    // number, so it stays green.
    std::vector<Finding> findings(1);
    findings[0].severity = Severity::medium;
    // The last two arguments are the number of captures and the number of process images. Both are
    // large enough to show that these details stay ungrouped, while the users detail groups its
    // number.
    const TileInputs inputs{stats, findings, 12345, 12345};
    EXPECT_EQ(tile(Tile::events, inputs).value, QStringLiteral("12,345"));
    EXPECT_EQ(tile(Tile::events, inputs).detail, QStringLiteral("12345 capture(s)"));
    EXPECT_EQ(tile(Tile::executions, inputs).detail, QStringLiteral("12345 process images"));
    EXPECT_EQ(tile(Tile::users, inputs).detail, QStringLiteral("1,234 distinct images"));
    EXPECT_EQ(tile(Tile::untrusted, inputs).tint, Tint::of(Named::orange));
    EXPECT_EQ(tile(Tile::findings, inputs).value, QStringLiteral("1"));
    EXPECT_EQ(tile(Tile::findings, inputs).detail, QStringLiteral("0 high or critical"));
    EXPECT_EQ(tile(Tile::findings, inputs).tint, Tint::of(Named::green));
    // The inputs are not rebuilt, yet the tile must show the change: they refer to the caller's
    // findings and hold no copy, so the findings have to outlive them.
    findings[0].severity = Severity::critical;
    EXPECT_EQ(tile(Tile::findings, inputs).detail, QStringLiteral("1 high or critical"));
    EXPECT_EQ(tile(Tile::findings, inputs).tint, Tint::of(Named::orange));
}

TEST_F(Content, HeaderSpanLine)
{
    CaptureStats stats;
    stats.first = kT0;
    // A start without an end is not enough for a span.
    EXPECT_EQ(spanLine(stats), std::nullopt);
    // 26 hours and 3 minutes after 14:00 is 16:03 the next day. The duration reads "1d 2h": the
    // minutes are dropped once there are days.
    stats.last = kT0 + hours(26) + minutes(3);
    EXPECT_EQ(spanLine(stats),
        QStringLiteral("Sep 27, 2026, 2:00:00 PM \u2013 Sep 28, 2026, 4:03:00 PM  \u00b7  1d 2h"));
    std::vector<CaptureSource> sources(2);
    sources[0].name = "a.json";
    sources[1].name = "Sample incident.json";
    EXPECT_EQ(subtitle(sources), QStringLiteral("a.json, Sample incident.json"));
}

// Sets the severity and time that the ordering uses, and a rule name by which the test recognises
// the finding. Everything else keeps its default.
Finding finding(Severity severity, TimePoint time, std::string rule)
{
    Finding made;
    made.severity = severity;
    made.time = time;
    made.rule = std::move(rule);
    return made;
}

// Fifteen findings go in and seven come out: two critical, two high, then the three newest of the
// nine medium ones. The two critical findings share one time, so they keep their stored order. The
// low and info findings are the newest of all and still do not appear.
TEST_F(Content, TopFindingsMostSevereThenNewestThenStoreOrder)
{
    std::vector<Finding> findings;
    for (int index = 0; index < 9; ++index)
        findings.push_back(finding(Severity::medium, kT0 + minutes(index), "m" + std::to_string(index)));
    findings.push_back(finding(Severity::high, kT0 - hours(5), "high 09:00"));
    findings.push_back(finding(Severity::high, kT0 - hours(4), "high 10:00"));
    findings.push_back(finding(Severity::critical, kT0, "critical a"));
    findings.push_back(finding(Severity::critical, kT0, "critical b"));
    findings.push_back(finding(Severity::low, kT0 + hours(9), "low"));
    findings.push_back(finding(Severity::info, kT0 + hours(9), "info"));
    std::vector<std::string> rules;
    // The results are pointers, so the findings must stay alive and unmoved while they are read.
    for (const Finding* top : topFindings(findings))
        rules.push_back(top->rule);
    EXPECT_EQ(rules,
        (std::vector<std::string>{"critical a", "critical b", "high 10:00", "high 09:00", "m8", "m7", "m6"}));
    const auto counts = severityCounts(findings);
    // The counts cover all fifteen findings, not just the seven shown, with the nine medium ones
    // in the middle slot.
    EXPECT_EQ(counts, (std::array<std::int64_t, 5>{1, 1, 9, 2, 2}));

    const std::vector<Finding> mild = {finding(Severity::low, kT0, "l"), finding(Severity::info, kT0, "i")};
    EXPECT_TRUE(topFindings(mild).empty());
    EXPECT_EQ(QString::fromLatin1(kNoTopFindings), QStringLiteral("No medium or higher findings"));
}

TEST_F(Content, MiniListTakesTheLastEightFoundIds)
{
    std::vector<ESEvent> events(20);
    std::vector<EventID> ids;
    for (int index = 0; index < 20; ++index) {
        events[static_cast<std::size_t>(index)].id = EventID{index + 1};
        ids.push_back(EventID{index + 1});
    }
    // Id n sits at index n - 1. Any id outside 1 to 20 gives null, which stands for an event the
    // store no longer has.
    auto lookup = [&](EventID id) -> const ESEvent* {
        return raw(id) >= 1 && raw(id) <= 20 ? &events[static_cast<std::size_t>(raw(id) - 1)] : nullptr;
    };
    const auto rows = miniListRows(ids, lookup);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(raw(rows.front()->id), 13);
    EXPECT_EQ(raw(rows.back()->id), 20);
    EXPECT_EQ(showAllText(ids.size()), QStringLiteral("Show all 20\u2026"));

    // Exactly eight ids fit in the list, so there is no link to show more.
    const std::vector<EventID> eight(ids.begin(), ids.begin() + 8);
    EXPECT_EQ(miniListRows(eight, lookup).size(), 8u);
    EXPECT_EQ(showAllText(eight.size()), std::nullopt);

    // The last eight are gone: no rows, but the link still counts every id.
    std::vector<EventID> gone(ids.begin(), ids.begin() + 2);
    // The list is cut to the last eight ids before they are looked up. Ids 1 and 2 could still be
    // found, but they do not move up to fill the gaps, so the list is empty while the link counts
    // 2 + 8 = 10.
    for (int index = 0; index < 8; ++index)
        gone.push_back(EventID{1000 + index});
    EXPECT_TRUE(miniListRows(gone, lookup).empty());
    EXPECT_EQ(showAllText(gone.size()), QStringLiteral("Show all 10\u2026"));
    EXPECT_EQ(std::string(kShowAllLabel), "background items & TCC");
}

// An event and the title and detail that both cards should make of it. Each event goes through
// both card functions whatever its type, so the fallbacks are tested too.
struct DescribeCase {
    const char* name;
    std::string type;
    std::vector<KV> fields;
    std::vector<std::string> paths;
    std::pair<std::string, std::string> persistence; // an empty title: the type's title
    std::pair<std::string, std::string> privacy;
};

// The persistence title is the "Item type" field, else "Profile", else the type's title; its
// detail is the path, else the event's own detail. On the privacy card a missing service, right or
// identity becomes "?", while a missing reason becomes empty text and leaves the separator at the
// end.
const DescribeCase kDescribe[] = {
    {"ItemTypeAndPath", "btm_launch_item_add", {{"Item type", "agent"}, {"Profile", "p"}},
        {"/Library/LaunchAgents/x.plist"}, {"agent", "/Library/LaunchAgents/x.plist"},
        {"? \u2192 ?", "? \u00b7 "}},
    {"ProfileWithoutPaths", "profile_add", {{"Profile", "com.example.mdm"}}, {},
        {"com.example.mdm", "the detail"}, {"? \u2192 ?", "? \u00b7 "}},
    {"NeitherRowIsTypeTitle", "btm_launch_item_remove", {}, {}, {"", "the detail"},
        {"? \u2192 ?", "? \u00b7 "}},
    {"PrivacyFull", "tcc_modify",
        {{"Service", "ScreenCapture"}, {"Right", "allowed"}, {"Identity", "com.example.rec"},
            {"Reason", "user set"}},
        {}, {"", "the detail"}, {"ScreenCapture \u2192 allowed", "com.example.rec \u00b7 user set"}},
    {"PrivacyWithoutReason", "tcc_modify", {{"Service", "Camera"}, {"Right", "denied"}, {"Identity", "x"}},
        {}, {"", "the detail"}, {"Camera \u2192 denied", "x \u00b7 "}},
};

class Describe : public UiTest, public ::testing::WithParamInterface<DescribeCase> { };

TEST_P(Describe, TitleAndDetail)
{
    const DescribeCase& c = GetParam();
    ESEvent event;
    event.type = c.type;
    event.fields = c.fields;
    event.paths.assign(c.paths.begin(), c.paths.end());
    event.detail = "the detail";
    const auto persistence = persistenceCard(event);
    // The fallback title is asked of the event itself, so the table need not repeat the wording of
    // type titles.
    EXPECT_EQ(persistence.first,
        c.persistence.first.empty() ? std::string(event.typeTitle()) : c.persistence.first);
    EXPECT_EQ(persistence.second, c.persistence.second);
    EXPECT_EQ(privacyCard(event), c.privacy);
}

INSTANTIATE_TEST_SUITE_P(Cases, Describe, ::testing::ValuesIn(kDescribe),
    [](const auto& info) { return std::string(info.param.name); });

// Runs the event loop until `done` holds; false after `timeoutMs`.
template <class Done> bool waitFor(Done done, int timeoutMs = 30000)
{
    // The condition is tested before the clock, so one that already holds returns at once without
    // handling any events, and one that becomes true late still counts. Each round handles events
    // for up to about 5 ms, then sleeps briefly to avoid spinning.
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

// Every test gets a fresh store with the sample loaded. Loading finishes through the event loop,
// so a test body may read the store only after the wait below.
class SampleStore : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        store.openSample();
        ASSERT_TRUE(waitFor([&] { return !store.isBusy(); }));
        // An idle store could also be one that loaded nothing. Stopping here keeps the tests from
        // running over empty lists and passing without checking anything.
        ASSERT_GT(store.stats().total, 0);
    }
    EventStore store;
};

// Most expectations are computed from the store, so they survive changes to the sample's size.
// What stays fixed is that it is one capture, holds untrusted execs and has a time span.
TEST_F(SampleStore, TilesReadTheStore)
{
    const CaptureStats& stats = store.stats();
    const TileInputs inputs{stats, store.findings(), store.sources().size(), store.processes().size()};
    EXPECT_EQ(tile(Tile::events, inputs).value, DisplayFormat::integer(stats.total));
    EXPECT_EQ(tile(Tile::events, inputs).detail, QStringLiteral("1 capture(s)"));
    EXPECT_EQ(tile(Tile::executions, inputs).value, DisplayFormat::integer(stats.execCount));
    EXPECT_EQ(tile(Tile::executions, inputs).detail,
        DisplayFormat::plainInteger(static_cast<std::int64_t>(store.processes().size()))
            + QStringLiteral(" process images"));
    EXPECT_GT(stats.untrustedExecs, 0); // the sample runs unsigned payloads
    EXPECT_EQ(tile(Tile::untrusted, inputs).tint, Tint::of(Named::orange));
    EXPECT_TRUE(spanLine(stats).has_value());
    EXPECT_EQ(subtitle(store.sources()), QStringLiteral("Sample incident.json"));
}

// Follows a signer row from its key to a kind and on to the matching execs, and requires as many
// of them as the row's count claims.
TEST_F(SampleStore, SignerRowsListExactlyTheirExecs)
{
    const auto events = store.events()->span();
    // Without any rows the loop below would check nothing and pass.
    ASSERT_FALSE(store.stats().signers.empty());
    for (const CountItem& signerRow : store.stats().signers) {
        const auto kind = DashboardDrillDown::signerOfKey(signerRow.key);
        // This has to stop the test, because the kind is dereferenced on the next line.
        ASSERT_TRUE(kind) << signerRow.key;
        const std::vector<EventID> ids = execIDsBySigner(events, *kind);
        EXPECT_EQ(static_cast<std::int64_t>(ids.size()), signerRow.count) << signerRow.label;
        for (EventID id : ids) {
            const ESEvent* event = store.event(id);
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->type, "exec");
            EXPECT_EQ(event->target->signer(), *kind);
            if (*kind == SignerKind::platform) {
                EXPECT_TRUE(event->target->isPlatform);
            }
        }
    }
}

TEST_F(SampleStore, MiniListsFindTheirEvents)
{
    auto lookup = [&](EventID id) { return store.event(id); };
    const auto& stats = store.stats();
    const auto persistence = miniListRows(stats.persistenceEventIDs, lookup);
    // The sizes are equal only if each of the last eight ids is found in the store, since ids that
    // cannot be found are left out of the rows.
    EXPECT_EQ(persistence.size(), std::min<std::size_t>(8, stats.persistenceEventIDs.size()));
    for (const ESEvent* event : persistence)
        EXPECT_FALSE(persistenceCard(*event).first.empty());
    const auto privacy = miniListRows(stats.privacyEventIDs, lookup);
    EXPECT_EQ(privacy.size(), std::min<std::size_t>(8, stats.privacyEventIDs.size()));
}

} // namespace
