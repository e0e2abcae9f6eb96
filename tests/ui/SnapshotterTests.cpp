/*
 * Checks how a snapshot run decides which screens to render and how it prepares the stores behind
 * two of them. A table of cases drives the parser that turns an optional comma-separated string
 * into a list of screens. The fixture tests make services through a harness, load the sample where
 * events or findings are needed, call one prepare function and read the selection back from the
 * store or the alert centre.
 */
#include "ServicesHarness.h"

#include "Shell/Snapshotter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace {

// The expected fallback when no piece of the value names a screen. It stands above the table
// because the table's rows copy it, and globals of one file are initialised in the order they are
// written.
const std::vector<Screen> kEveryScreen(kAllScreens.begin(), kAllScreens.end());

struct ListCase {
    std::string_view name;
    // nullopt means that no value was given, which differs from an empty string; both are expected
    // to yield the full list.
    std::optional<const char*> value;
    std::vector<Screen> want;
};

// Names match exactly, so "Events" and " events" are both unknown. In "events,bogus,dashboard" the
// middle piece is skipped and the other two keep their order. The full list comes back when
// nothing is left, as with "bogus,Events".
const ListCase kListCases[] = {
    {"absent", std::nullopt, kEveryScreen},
    {"empty", "", kEveryScreen},
    {"onlyUnknown", "bogus,Events", kEveryScreen},
    {"orderKeptUnknownSkipped", "events,bogus,dashboard", {Screen::events, Screen::dashboard}},
    {"blankPrefixedNotRecognised", " events,dashboard", {Screen::dashboard}},
    {"emptyPiecesDropped", ",monitor,,", {Screen::monitor}},
    {"repeatsKept", "events,events", {Screen::events, Screen::events}},
};

class ScreenListTest : public ::testing::TestWithParam<ListCase> { };

TEST_P(ScreenListTest, ReadsTheScreensToRender)
{
    const ListCase& c = GetParam();
    const std::optional<QString> value
        = c.value ? std::optional<QString>(QString::fromLatin1(*c.value)) : std::nullopt;
    EXPECT_EQ(Snapshotter::screenList(value), c.want);
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, ScreenListTest, ::testing::ValuesIn(kListCases),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

class SnapshotPreparation : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a selection or a mute made in one
    // test does not reach the next.
    ServicesHarness harness;
};

TEST_F(SnapshotPreparation, EventsScreenSelectsTheFirstUnsignedNewImage)
{
    AppServices& services = harness.make({});
    harness.loadSample();
    EventStore& store = services.store();
    Snapshotter::prepareEvents(store);
    ASSERT_TRUE(store.selectedEventID().has_value());

    const auto& events = store.events()->events;
    // The position in the list is kept, not just the event, because the last check searches the
    // range before it.
    const auto selected = std::find_if(events.begin(), events.end(),
        [&](const ESEvent* event) { return event->id == *store.selectedEventID(); });
    ASSERT_NE(selected, events.end());
    EXPECT_EQ((*selected)->type, "exec");
    ASSERT_TRUE((*selected)->target);
    EXPECT_EQ((*selected)->target->signer(), SignerKind::unsigned_);
    // No earlier exec has an unsigned new image.
    EXPECT_FALSE(Snapshotter::firstUnsignedNewImage(std::span(events.begin(), selected)).has_value());
}

TEST_F(SnapshotPreparation, EventsScreenKeepsASelectionAlreadyMade)
{
    AppServices& services = harness.make({});
    harness.loadSample();
    EventStore& store = services.store();
    const EventID chosen = store.events()->events.back()->id;
    // Preparation fills in a selection where there is none; one made beforehand has to survive it.
    store.setSelectedEventID(chosen);
    Snapshotter::prepareEvents(store);
    EXPECT_EQ(store.selectedEventID(), std::optional<EventID>(chosen));
}

TEST_F(SnapshotPreparation, NoUnsignedNewImageLeavesNoSelection)
{
    AppServices& services = harness.make({});
    Snapshotter::prepareEvents(services.store());
    EXPECT_FALSE(services.store().selectedEventID().has_value());

    // The search also gets a list that is not empty but holds just a fork, so it has to run to the
    // end and return nullopt.
    ESEvent fork;
    fork.type = "fork";
    const ESEvent* list[] = {&fork};
    EXPECT_FALSE(Snapshotter::firstUnsignedNewImage(list).has_value());
}

TEST_F(SnapshotPreparation, MonitorScreenMutesTakesTheFindingsAndSelectsTheFirstCriticalAlert)
{
    AppServices& services = harness.make({});
    harness.loadSample();
    AlertCenter& alerts = services.alerts();
    Snapshotter::prepareMonitor(alerts, services.store());

    EXPECT_TRUE(alerts.muted());
    // The findings are in the alert list by now, yet the notifier has received nothing: preparing
    // a snapshot must not post notifications.
    EXPECT_TRUE(harness.notifier().posted.empty());
    ASSERT_FALSE(alerts.alerts().empty());
    const auto critical = std::find_if(alerts.alerts().begin(), alerts.alerts().end(),
        [](const MonitorAlert& alert) { return alert.severity() == Severity::critical; });
    ASSERT_NE(critical, alerts.alerts().end());
    EXPECT_EQ(alerts.selectedAlertID(), std::optional<Uuid>(critical->id));
}

TEST_F(SnapshotPreparation, MonitorScreenWithoutACriticalAlertSelectsNone)
{
    AppServices& services = harness.make({});
    AlertCenter& alerts = services.alerts();
    harness.reportUnexpectedStop(QStringLiteral("stopped")); // a high alert, not critical
    // Selecting the high alert first proves that preparation clears a selection, and does not
    // merely leave it unset.
    alerts.setSelectedAlertID(alerts.alerts().front().id);
    Snapshotter::prepareMonitor(alerts, services.store());
    EXPECT_FALSE(alerts.selectedAlertID().has_value());
}

} // namespace
