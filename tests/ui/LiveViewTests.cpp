/*
 * Drives the live capture screen without running eslogger. The table-driven tests call static
 * functions for texts, the banner and preset choice and need no window. The fixture tests build a
 * LiveView or a whole MainWindow on the harness's services, push states in through
 * LiveMonitorTestAccess and events through feed(), then find child widgets by object name and
 * compare them. A widget has to be shown before its visibility is read, and the event loop has to
 * turn before its layout is read. Views and windows built in one test share one monitor, so tests
 * that change its state mostly put it back to idle.
 */
#include "LayoutChecks.h"
#include "ShellHarness.h"
#include "UiTestSupport.h"

#include "../support/LiveMonitorTestAccess.h"
#include "Components/ColumnFit.h"
#include "Components/ContentUnavailable.h"
#include "Components/EventInspector.h"
#include "Components/EventTable.h"
#include "Screens/Events/EventPicker.h"
#include "Screens/Live/LiveParts.h"
#include "Screens/Live/LiveView.h"
#include "Shell/MainWindow.h"
#include "Style/Palette.h"

#include <gmock/gmock.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

using ::testing::IsEmpty;
using State = LiveMonitor::State;
using Kind = LiveMonitor::State::Kind;

namespace {

// ---- Pure rules ----

struct BannerCase {
    const char* name;
    // Three-valued: false is a refusal, true a grant, and no value means that no answer is known
    // yet. An unknown answer must not raise the banner.
    std::optional<bool> access;
    Kind state;
    bool shown;
};

// A refusal is tried with all four kinds. A grant and an unknown answer are tried only with kinds
// where a refusal would show the banner, so a hidden banner there can only come from the access
// value.
const BannerCase kBannerCases[] = {
    {"RefusedIdle", false, Kind::idle, true},
    {"RefusedFailed", false, Kind::failed, true},
    {"RefusedStarting", false, Kind::starting, false},
    {"RefusedRunning", false, Kind::running, false},
    {"GrantedIdle", true, Kind::idle, false},
    {"UndecidedIdle", std::nullopt, Kind::idle, false},
    {"UndecidedFailed", std::nullopt, Kind::failed, false},
};

class LiveBanner : public ::testing::TestWithParam<BannerCase> { };

TEST_P(LiveBanner, ShowsOnlyWhenRefusedAndNotCapturing)
{
    EXPECT_EQ(LiveView::showsBanner(GetParam().access, GetParam().state), GetParam().shown);
}

// The name becomes part of the test's name, so it has to be unique within the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LiveView, LiveBanner, ::testing::ValuesIn(kBannerCases),
    [](const auto& info) { return std::string(info.param.name); });

// Compared character for character, line breaks included. The idle and the starting rows share it,
// because the placeholder does not change until the capture runs.
const QString kIntro = QStringLiteral(
    "Runs Apple's eslogger as root with your choice of event types and streams its output here.\n"
    "Requires an administrator password and Full Disk Access for Quessabrin. Nothing is installed,\n"
    "and eslogger stops as soon as you stop capturing or quit.");

struct PlaceholderCase {
    const char* name;
    State state;
    QString title;
    QString message;
    // Whether the placeholder offers its two access buttons. Among the failures below, only the
    // one that spells "Full Disk Access" with capitals expects them.
    bool buttons;
    bool animated;
};

// The failure message passes through to the placeholder unchanged, and its wording decides the
// buttons. "Grant Full Disk Access to Quessabrin." brings them up, while "needs full disk access"
// does not, so the match is case-sensitive.
const PlaceholderCase kPlaceholderCases[] = {
    {"Idle", State::idle(), QStringLiteral("Live Endpoint Security stream"), kIntro, false, false},
    {"Starting", State::starting(), QStringLiteral("Live Endpoint Security stream"), kIntro, false, false},
    {"Running", State::running(), QStringLiteral("Listening to Endpoint Security\u2026"),
        QStringLiteral("Events appear here as eslogger emits them."), false, true},
    {"FailedNamingAccess", State::failed(QStringLiteral("Grant Full Disk Access to Quessabrin.")),
        QStringLiteral("Capture failed"), QStringLiteral("Grant Full Disk Access to Quessabrin."), true,
        false},
    {"FailedInOtherCase", State::failed(QStringLiteral("needs full disk access")),
        QStringLiteral("Capture failed"), QStringLiteral("needs full disk access"), false, false},
    {"FailedOtherwise", State::failed(QStringLiteral("eslogger is missing")),
        QStringLiteral("Capture failed"), QStringLiteral("eslogger is missing"), false, false},
};

class LivePlaceholderText : public ::testing::TestWithParam<PlaceholderCase> { };

TEST_P(LivePlaceholderText, FollowsTheState)
{
    const PlaceholderCase& c = GetParam();
    const LivePlaceholderTexts texts = LivePlaceholderTexts::forState(c.state);
    EXPECT_EQ(texts.title, c.title);
    EXPECT_EQ(texts.message, c.message);
    EXPECT_EQ(texts.accessButtons, c.buttons);
    EXPECT_EQ(texts.animated, c.animated);
    // Has no column of its own in the table, since it follows from the kind of the state.
    EXPECT_EQ(texts.failed, c.state.kind == Kind::failed);
}

INSTANTIATE_TEST_SUITE_P(LiveView, LivePlaceholderText, ::testing::ValuesIn(kPlaceholderCases),
    [](const auto& info) { return std::string(info.param.name); });

struct PresetCase {
    const char* name;
    ESPreset preset;
    // The event types eslogger is said to support. An empty list stands for no listing at all, not
    // for a listing with nothing in it.
    QStringList supported;
    // Read as it stands only when `supported` has entries; with an empty listing the test fills in
    // the whole preset itself.
    QStringList want;
};

// With a listing, the choice is what preset and listing have in common: from exec, fork, exit and
// open, essentials keeps the first three and drops open. When they share nothing, as with access
// and mmap, the choice is empty and does not fall back to the whole preset.
const PresetCase kPresetCases[] = {
    {"EssentialsWithoutListingTakesTheWholePreset", ESPreset::essentials, {}, {}},
    {"EssentialsKeepsTheSupported", ESPreset::essentials,
        {QStringLiteral("exec"), QStringLiteral("fork"), QStringLiteral("exit"), QStringLiteral("open")},
        {QStringLiteral("exec"), QStringLiteral("fork"), QStringLiteral("exit")}},
    {"NothingSupportedOfThePreset", ESPreset::access, {QStringLiteral("mmap")}, {}},
};

class PickerPreset : public ::testing::TestWithParam<PresetCase> { };

TEST_P(PickerPreset, SelectsThePresetWithinTheSupportedTypes)
{
    const PresetCase& c = GetParam();
    QSet<QString> want(c.want.begin(), c.want.end());
    if (c.supported.isEmpty()) {
        // Taking the names from presetEvents keeps this row valid when a preset gains or loses a
        // type. A string_view need not end in a null character, so its size is passed along.
        for (const std::string_view name : presetEvents(c.preset))
            want.insert(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    EXPECT_EQ(
        EventPicker::presetChoice(c.preset, QSet<QString>(c.supported.begin(), c.supported.end())), want);
}

INSTANTIATE_TEST_SUITE_P(LiveView, PickerPreset, ::testing::ValuesIn(kPresetCases),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The screen ----

class LiveViewTest : public ShellHarness {
protected:
    LiveMonitor& live() { return services().live(); }

    // `count` events of the sample, renumbered as the live reader numbers
    // them, appended to the live buffer.
    void feed(std::size_t count, std::size_t from = 0)
    {
        // Only the first feed() of a test loads the sample. The events are copied by value, so
        // later feeds do not depend on what the store holds by then.
        if (m_sample.empty()) {
            loadSample();
            for (const ESEvent* e : store().events()->events)
                m_sample.push_back(*e);
        }
        std::vector<ESEvent> batch;
        // Numbering goes on where the monitor stands, so the IDs of successive feeds join without
        // a gap or a repeat.
        EventID next = live().nextID();
        for (std::size_t i = 0; i < count; ++i) {
            // The index wraps around at the end of the sample, so `count` and `from` may exceed
            // its size. The same content can then come back under another ID.
            ESEvent e = m_sample[(from + i) % m_sample.size()];
            e.id = next;
            next = next + 1;
            batch.push_back(std::move(e));
        }
        // After the loop `next` is one past the last ID used, which is what the following feed()
        // reads back from nextID().
        live().ingest(std::move(batch), 1234, next);
        QApplication::processEvents();
    }

    // The probe handed to the view answers with `access` at once; by default it has no answer,
    // which keeps the banner out of tests that are not about it. The caller owns the view.
    static LiveView* makeView(AppServices& services, std::optional<bool> access = std::nullopt)
    {
        return new LiveView(services, [access] { return access; });
    }

    // Nested layouts post their requests one level a turn.
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    static bool onPlaceholder(LiveView& view)
    {
        // Page 0 of the stack is the placeholder; a different index is taken to mean the table.
        return view.findChild<QStackedWidget*>(QStringLiteral("live.body"))->currentIndex() == 0;
    }
    static QString placeholderTitle(LiveView& view)
    {
        return view.findChild<QLabel*>(QStringLiteral("live.placeholder.title"))->text();
    }
    // Returns the plain QWidget, which is enough to read visibility and geometry. A caller that
    // wants to click casts it to the button type it expects under that name.
    static QWidget* widget(LiveView& view, const char* name)
    {
        return view.findChild<QWidget*>(QString::fromLatin1(name));
    }
    // IDs in the order of the rows, top to bottom, as plain integers so that tests can do
    // arithmetic on them.
    static std::vector<std::int64_t> rowIDs(LiveView& view)
    {
        std::vector<std::int64_t> ids;
        for (const ESEvent* e : view.model().rows())
            ids.push_back(raw(e->id));
        return ids;
    }

    // Saved where QUESSABRIN_GRAB_DIR names, to be looked at.
    static void grab(QWidget& widget, const QString& name)
    {
        // Without the variable no picture is made and nothing is checked. With it, the folder has
        // to exist already, because a failed save fails the test.
        const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        }
    }

    // Keeps the IDs of the sample; feed() renumbers its own copies only.
    std::vector<ESEvent> m_sample;
};

struct ControlCase {
    const char* name;
    State state;
    // The first four say which controls are visible; typesEnabled says whether the event types
    // button, which stays in place, can be used.
    bool start, starting, stop, pause, typesEnabled;
    QString placeholder;
    bool accessButtons;
};

// In every row Start and Stop exclude each other, and the event types can be changed exactly when
// Start is offered. Pause belongs to the running state alone. The last two rows differ only in the
// access buttons, which depend on the spelling of the message.
const ControlCase kControlCases[] = {
    {"Idle", State::idle(), true, false, false, false, true, QStringLiteral("Live Endpoint Security stream"),
        false},
    // A start that hangs can be abandoned.
    {"Starting", State::starting(), false, true, true, false, false,
        QStringLiteral("Live Endpoint Security stream"), false},
    {"Running", State::running(), false, false, true, true, false,
        QStringLiteral("Listening to Endpoint Security\u2026"), false},
    {"Failed", State::failed(QStringLiteral("Quessabrin needs Full Disk Access to run eslogger.")), true,
        false, false, false, true, QStringLiteral("Capture failed"), true},
    {"FailedLowerCase", State::failed(QStringLiteral("needs full disk access")), true, false, false, false,
        true, QStringLiteral("Capture failed"), false},
};

// The parameter comes in through WithParamInterface because LiveViewTest already derives from the
// test base class; TestWithParam would bring in a second one.
class LiveControls : public LiveViewTest, public ::testing::WithParamInterface<ControlCase> { };

TEST_P(LiveControls, FollowTheState)
{
    const ControlCase& c = GetParam();
    std::unique_ptr<LiveView> view(makeView(services()));
    // isVisible() is true only if all ancestors are visible too, so the view is shown before any
    // control is asked.
    show(*view);
    LiveMonitorTestAccess::setState(live(), c.state);
    settle();
    EXPECT_EQ(widget(*view, "live.start")->isVisible(), c.start);
    EXPECT_EQ(widget(*view, "live.starting")->isVisible(), c.starting);
    EXPECT_EQ(widget(*view, "live.stop")->isVisible(), c.stop);
    EXPECT_EQ(widget(*view, "live.pause")->isVisible(), c.pause);
    auto* types = view->findChild<QPushButton*>(QStringLiteral("live.eventTypes"));
    EXPECT_EQ(types->isEnabled(), c.typesEnabled);
    // The count and the tooltip are the same in every state; only the enabled flag follows the
    // capture.
    EXPECT_EQ(types->text(), QStringLiteral("39 event types"));
    EXPECT_EQ(types->toolTip(), QStringLiteral("Event types are applied when capture starts"));
    // Nothing captured: no statistics unless running, nothing to clear or analyse.
    EXPECT_EQ(widget(*view, "live.statistics")->isVisible(), c.state.kind == Kind::running);
    EXPECT_FALSE(widget(*view, "live.clear")->isEnabled());
    EXPECT_FALSE(widget(*view, "live.analyse")->isEnabled());
    ASSERT_TRUE(onPlaceholder(*view));
    EXPECT_EQ(placeholderTitle(*view), c.placeholder);
    // Both access buttons appear and vanish together, so one flag covers the two.
    EXPECT_EQ(widget(*view, "live.placeholder.settings")->isVisible(), c.accessButtons);
    EXPECT_EQ(widget(*view, "live.placeholder.setup")->isVisible(), c.accessButtons);
    EXPECT_EQ(view->findChild<LivePlaceholder*>()->animating(), c.state.kind == Kind::running);
    EXPECT_THAT(LayoutChecks::all(view.get()), IsEmpty());
    // Leaves the monitor idle before the view and then the fixture are destroyed.
    LiveMonitorTestAccess::setState(live(), State::idle());
}

INSTANTIATE_TEST_SUITE_P(LiveView, LiveControls, ::testing::ValuesIn(kControlCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LiveViewTest, StopWhileStartingAbandonsTheStart)
{
    std::unique_ptr<LiveView> view(makeView(services()));
    show(*view);
    LiveMonitorTestAccess::setState(live(), State::starting());
    settle();
    static_cast<QPushButton*>(widget(*view, "live.stop"))->click();
    // Checked before the event loop turns: the click itself must bring the monitor back to idle.
    // The buttons are read only after settling.
    EXPECT_EQ(live().state(), State::idle());
    settle();
    EXPECT_TRUE(widget(*view, "live.start")->isVisible());
    EXPECT_FALSE(widget(*view, "live.stop")->isVisible());
}

// What the stream held that is not eslogger JSON.
struct UnreadableTextCase {
    const char* name;
    // Holds, in this order, the objects without an event, the bytes that could not be read, and
    // the events lost for want of memory. Rows that leave the last one out expect no word about
    // memory.
    LiveReader::Unreadable unreadable;
    QString want;
};

// Sizes use decimal units, so 2,500,000 bytes read as 2.5 MB and 67,000,000 as 67 MB. Counts are
// grouped by thousands and have a singular form. The bracket is left out when no object was
// counted, the memory sentence comes first when both apply, and nothing lost gives an empty text.
const UnreadableTextCase kUnreadableTextCases[] = {
    {"Nothing", {0, 0}, QString()},
    {"BytesOnly", {0, 2500000}, QStringLiteral("2.5 MB of the stream could not be read as eslogger JSON.")},
    {"OneObject", {1, 7},
        QStringLiteral(
            "7 bytes of the stream could not be read as eslogger JSON (1 object without an event).")},
    {"ManyObjects", {12345, 67000000},
        QStringLiteral(
            "67 MB of the stream could not be read as eslogger JSON (12,345 objects without an event).")},
    // Events the reader had no memory for are no fault of the stream.
    {"MemoryOnly", {0, 0, 1}, QStringLiteral("Not enough memory to read 1 event of the stream.")},
    {"MemoryAndBadInput", {1, 7, 1200},
        QStringLiteral(
            "Not enough memory to read 1,200 events of the stream. 7 bytes of the stream could not "
            "be read as eslogger JSON (1 object without an event).")},
};

class LiveUnreadableText : public ::testing::TestWithParam<UnreadableTextCase> { };

TEST_P(LiveUnreadableText, SaysHowMuch)
{
    EXPECT_EQ(liveUnreadableText(GetParam().unreadable), GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(LiveView, LiveUnreadableText, ::testing::ValuesIn(kUnreadableTextCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveUnreadableTitle, NamesMemoryWhenOnlyMemoryRanOut)
{
    // Two events lost to memory and no bad input: the title blames the memory. The next case loses
    // the same two events but also has one object and ten bytes of bad input, and then the bad
    // input decides the title.
    EXPECT_EQ(LivePlaceholderTexts::forState(State::running(), {0, 0, 2}).title,
        QStringLiteral("Not enough memory to read the stream"));
    EXPECT_EQ(LivePlaceholderTexts::forState(State::running(), {1, 10, 2}).title,
        QStringLiteral("The stream is not eslogger JSON"));
}

// A running capture that has read nothing but garbage says so where it would
// listen on; once events show, or after the capture, a strip above the table
// says it. A clear forgets it.
TEST_F(LiveViewTest, AStreamThatIsNotJSONIsShown)
{
    std::unique_ptr<LiveView> view(makeView(services()));
    show(*view);
    LiveMonitorTestAccess::setState(live(), State::running());
    const LiveReader::Unreadable lost{3, 2500000};
    // Reads "2.5 MB of the stream could not be read as eslogger JSON (3 objects without an
    // event)." The same sentence is expected first in the placeholder and later in the strip.
    const QString text = liveUnreadableText(lost);
    LiveMonitorTestAccess::setUnreadable(live(), lost);
    settle();
    ASSERT_TRUE(onPlaceholder(*view));
    EXPECT_EQ(placeholderTitle(*view), QStringLiteral("The stream is not eslogger JSON"));
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("live.placeholder.failure"))->text(), text);
    // Still the running state, which normally animates the placeholder; unreadable input stops
    // that. The strip stays hidden meanwhile, so the text is not on screen twice.
    EXPECT_FALSE(view->findChild<LivePlaceholder*>()->animating());
    EXPECT_FALSE(widget(*view, "live.unreadable")->isVisible());
    EXPECT_TRUE(widget(*view, "live.stop")->isVisible()) << "Stop still stops";
    EXPECT_THAT(LayoutChecks::all(view.get()), IsEmpty());
    grab(*view, QStringLiteral("live-not-json"));

    // Five readable events are enough to replace the placeholder with the table. The loss reported
    // earlier is not reset by them and moves to the strip.
    feed(5);
    settle();
    EXPECT_FALSE(onPlaceholder(*view));
    EXPECT_TRUE(widget(*view, "live.unreadable")->isVisible());
    EXPECT_EQ(view->findChild<QLabel*>(QStringLiteral("live.unreadable.text"))->text(), text);
    EXPECT_THAT(LayoutChecks::all(view.get()), IsEmpty());
    grab(*view, QStringLiteral("live-not-json-with-events"));

    // Ending the capture keeps events and loss alike, so the strip has to outlive the running
    // state.
    LiveMonitorTestAccess::setState(live(), State::idle());
    settle();
    EXPECT_TRUE(widget(*view, "live.unreadable")->isVisible());
    live().clear();
    settle();
    EXPECT_FALSE(widget(*view, "live.unreadable")->isVisible());
    EXPECT_EQ(placeholderTitle(*view), QStringLiteral("Live Endpoint Security stream"));
}

TEST_F(LiveViewTest, BannerFollowsTheProbeAndTheState)
{
    std::unique_ptr<LiveView> view(makeView(services(), false));
    show(*view);
    // The view has no answer right after it is built, and until one arrives the banner stays
    // hidden, so the test waits before it looks.
    ASSERT_TRUE(waitUntil([&] { return view->fullDiskAccess().has_value(); }));
    QWidget* banner = widget(*view, "live.banner");
    EXPECT_TRUE(banner->isVisible());
    LiveMonitorTestAccess::setState(live(), State::running());
    // No event loop turn lies between the change of state and this check, nor before the next one:
    // the banner has to follow the state at once.
    EXPECT_FALSE(banner->isVisible());
    // The message says nothing about access. The banner depends on the refusal and the kind of
    // state, not on the wording of the failure.
    LiveMonitorTestAccess::setState(live(), State::failed(QStringLiteral("eslogger stopped")));
    EXPECT_TRUE(banner->isVisible());
    widget(*view, "live.banner.details")->metaObject();
    // The button leads to another screen through the store, so the store is asked and no window is
    // needed.
    static_cast<QPushButton*>(widget(*view, "live.banner.details"))->click();
    EXPECT_EQ(store().screen(), Screen::setup);
    LiveMonitorTestAccess::setState(live(), State::idle());
}

// A count that grew since the last layout is whole at once, and the bar does
// not shift when the layout catches up.
TEST_F(LiveViewTest, TheRunningFiguresKeepRoomForACountThatGrows)
{
    std::unique_ptr<LiveView> view(makeView(services()));
    show(*view);
    feed(30);
    QApplication::processEvents();
    auto* value = view->findChild<QLabel*>(QStringLiteral("live.stat.events.value"));
    ASSERT_NE(value, nullptr);
    const QRect bar = widget(*view, "live.statistics")->geometry();
    // Set on the label directly, which gives a seven-digit count without feeding a million events.
    value->setText(QStringLiteral("1,234,567"));
    // Measured before the loop turns, so the label still has the width laid out for "30". It must
    // already have room for the nine characters of the new text.
    EXPECT_GE(value->width(), value->fontMetrics().horizontalAdvance(value->text()));
    QApplication::processEvents();
    // Now the layout has had its turn. A different geometry would mean that the bar jumps whenever
    // a count gains a digit.
    EXPECT_EQ(widget(*view, "live.statistics")->geometry(), bar);
}

TEST_F(LiveViewTest, EventsShowNewestFirstAndAnEmptySearchResultKeepsTheTable)
{
    std::unique_ptr<LiveView> view(makeView(services()));
    // Aborts on the first model signal or index that breaks the rules of Qt's item models.
    // Declared after the view, it is destroyed before the model it watches.
    QAbstractItemModelTester tester(&view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    show(*view);
    feed(30);
    // Continues in the sample where the first 30 ended. Together the 50 events have the IDs from
    // kFirstLiveID to kFirstLiveID + 49, and the newest is the top row.
    feed(20, 30);
    EXPECT_FALSE(onPlaceholder(*view));
    const std::vector<std::int64_t> ids = rowIDs(*view);
    ASSERT_EQ(ids.size(), 50u);
    EXPECT_EQ(ids.front(), LiveMonitor::kFirstLiveID + 49);
    EXPECT_EQ(ids.back(), LiveMonitor::kFirstLiveID);
    // The statistics stay once something was received, even idle.
    EXPECT_TRUE(widget(*view, "live.statistics")->isVisible());
    EXPECT_EQ(
        view->findChild<QLabel*>(QStringLiteral("live.stat.events.value"))->text(), QStringLiteral("50"));
    EXPECT_TRUE(widget(*view, "live.clear")->isEnabled());
    EXPECT_TRUE(widget(*view, "live.analyse")->isEnabled());
    auto* noFindings = view->findChild<ContentUnavailable*>();
    ASSERT_NE(noFindings, nullptr);
    EXPECT_TRUE(noFindings->isVisible());
    EXPECT_EQ(noFindings->title(), QStringLiteral("Nothing suspicious yet"));

    view->searchField()->setText(QStringLiteral("no event has this text"));
    // The search leaves no rows, yet the buffer still holds 50 events. The placeholder depends on
    // the buffer, so clearing the search brings all 50 rows back.
    EXPECT_EQ(view->model().rowCount(), 0);
    EXPECT_FALSE(onPlaceholder(*view)) << "an empty result is an empty table";
    view->searchField()->clear();
    EXPECT_EQ(view->model().rowCount(), 50);
}

TEST_F(LiveViewTest, PauseFreezesRowsAndClearWhilePausedShowsThePlaceholder)
{
    std::unique_ptr<LiveView> view(makeView(services()));
    show(*view);
    // The pause button is visible only while a capture runs.
    LiveMonitorTestAccess::setState(live(), State::running());
    feed(10);
    auto* pause = view->findChild<QPushButton*>(QStringLiteral("live.pause"));
    pause->click();
    EXPECT_TRUE(live().paused());
    feed(15, 10);
    // The table shows the frozen 10 events while the counter goes on to 10 + 15 = 25, so pausing
    // stops the display and not the reading.
    EXPECT_EQ(view->model().rowCount(), 10);
    EXPECT_EQ(
        view->findChild<QLabel*>(QStringLiteral("live.stat.events.value"))->text(), QStringLiteral("25"));

    // "Stop" keeps the buffer, the frozen copy and the counters.
    static_cast<QPushButton*>(widget(*view, "live.stop"))->click();
    EXPECT_EQ(live().state(), State::idle());
    // Still 10 and not 25: stopping does not lift the pause, so the table stays on the frozen
    // copy.
    EXPECT_EQ(view->model().rowCount(), 10);
    EXPECT_TRUE(widget(*view, "live.statistics")->isVisible());
    EXPECT_TRUE(widget(*view, "live.start")->isVisible());
    EXPECT_TRUE(widget(*view, "live.eventTypes")->isEnabled());

    // Has to drop the frozen copy along with the buffer, or the 10 paused rows would stay on
    // screen.
    static_cast<QPushButton*>(widget(*view, "live.clear"))->click();
    EXPECT_TRUE(onPlaceholder(*view));
    EXPECT_EQ(view->model().rowCount(), 0);
    // Lifts the pause explicitly, since neither Stop nor Clear is relied on to do it.
    live().setPaused(false);
}

TEST_F(LiveViewTest, IncrementalRowsEqualTheWholeRuleAcrossTrimsAndToggles)
{
    std::unique_ptr<LiveView> view(makeView(services()));
    QAbstractItemModelTester tester(&view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    show(*view);
    LiveMonitorTestAccess::setState(live(), State::running()); // the pause toggle shows while running
    // Small enough to be passed early: the first five feeds bring 1, 18, 35, 52 and 69 events, 175
    // in all, so the first trim falls in step 4, before the pause.
    live().setBufferLimit(120);
    view->findChild<QCheckBox*>(QStringLiteral("live.hidePlatform"))->setChecked(true);
    view->searchField()->setText(QStringLiteral("o"));
    // Rows are built up step by step by the view and compared each time with rows computed from
    // the whole buffer. The search and the platform filter stay on throughout, so additions, trims
    // and the switches of pause all happen on filtered rows.
    for (int step = 0; step < 12; ++step) {
        // Paused for a while: the rows follow the frozen copy, then the buffer again.
        if (step == 5 || step == 8)
            view->findChild<QPushButton*>(QStringLiteral("live.pause"))->click();
        // The product is reduced before 1 is added, so a feed has 1 to 90 events and never none.
        // Step 5 gives 85 + 1 = 86, step 6 gives 102 % 90 + 1 = 13. The start moves by 37 a step,
        // so the batches differ in content as well.
        feed(static_cast<std::size_t>(17 * step % 90 + 1), static_cast<std::size_t>(step) * 37);
        const LiveEventsPtr buffer = LiveView::visibleBuffer(live());
        // Confirms that the pause really took effect: steps 5 to 7 show the frozen copy, all
        // others the monitor's own buffer. Otherwise the comparison below would not cover the
        // switch.
        EXPECT_EQ(buffer == live().events(), step < 5 || step >= 8);
        // Repeats the two settings made in the widgets above and has to be kept in step with them.
        const LiveRows::Filter filter("o", true, store().users());
        ASSERT_EQ(view->model().rows(), LiveRows::rows(buffer->span(), filter)) << "step " << step;
    }
    // Undoes the small limit as well as the state before the fixture goes away.
    live().setBufferLimit(LiveMonitor::kDefaultBufferLimit);
    LiveMonitorTestAccess::setState(live(), State::idle());
}

TEST_F(LiveViewTest, SelectionFollowsRowsFindingsAndTheKeyboard)
{
    std::unique_ptr<LiveView> view(makeView(services()));
    show(*view);
    feed(40);
    EventTableView* table = view->table();
    table->setFocus();
    table->selectRow(0);
    const EventID newest = view->model().event(0)->id;
    EXPECT_EQ(view->selection(), newest);
    EXPECT_TRUE(widget(*view, "live.inspectorColumn")->isVisible());
    // Builds the inspector now, so that the test need not wait for it. The later changes of
    // selection are checked without another such call.
    view->inspector()->rebuildNow();
    ASSERT_NE(view->inspector()->event(), nullptr);
    EXPECT_EQ(view->inspector()->event()->id, newest);

    QTest::keyClick(table, Qt::Key_Down);
    EXPECT_EQ(view->selection(), view->model().event(1)->id);
    EXPECT_EQ(view->inspector()->event()->id, view->model().event(1)->id);

    // New events keep the selection on its event.
    const EventID chosen = *view->selection();
    // The five newer events go in above, so the chosen one moves from row 1 to row 6. The
    // selection is held by event ID, and the marked row has to move along with it.
    feed(5, 40);
    EXPECT_EQ(view->selection(), chosen);
    EXPECT_EQ(table->selectionModel()->selectedRows().front().row(), *view->model().rowOf(chosen));

    // A selected event hidden by the search stays inspected with no row marked.
    view->searchField()->setText(QStringLiteral("no event has this text"));
    // The selection belongs to the view and not to the table: losing its row clears the mark but
    // neither the selection nor the inspector.
    EXPECT_EQ(view->selection(), chosen);
    EXPECT_FALSE(table->selectionModel()->hasSelection());
    EXPECT_EQ(view->inspector()->event()->id, chosen);
    view->searchField()->clear();

    // Cleared away: the column stays open and empty.
    live().clear();
    QApplication::processEvents();
    EXPECT_TRUE(widget(*view, "live.inspectorColumn")->isVisible());
    // The event is gone from the buffer, so the inspector lets go of it. The column closes only
    // when the selection itself is taken away, as the next lines do.
    EXPECT_EQ(view->inspector()->event(), nullptr);
    view->setSelection(std::nullopt);
    EXPECT_FALSE(widget(*view, "live.inspectorColumn")->isVisible());
}

TEST_F(LiveViewTest, AFindingSelectsItsLastEventEvenWhenHidden)
{
    std::unique_ptr<LiveView> view(makeView(services()));
    show(*view);
    feed(1968);
    // The analysis finishes some time after the events came in, so its findings are waited for.
    ASSERT_TRUE(waitUntil([&] { return !live().findings()->empty(); }));
    QApplication::processEvents();
    auto* list = view->findChild<LiveFindingsList*>();
    ASSERT_GT(list->count(), 0);
    // The last finding in the monitor's order is expected as the first item of the list, so the
    // list runs newest first.
    const Finding& last = live().findings()->back();
    // Empties the table, so the selection made by the click cannot have come by way of a row.
    view->searchField()->setText(QStringLiteral("no event has this text"));
    // The rectangle is in viewport coordinates, which is why the click goes to the viewport and
    // not to the list itself.
    const QRect rect = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(view->selection(), last.eventIDs.back());
    view->inspector()->rebuildNow();
    ASSERT_NE(view->inspector()->event(), nullptr);
    EXPECT_EQ(view->inspector()->event()->id, last.eventIDs.back());
    EXPECT_FALSE(view->table()->selectionModel()->hasSelection());

    // A screen built anew shows the findings already there.
    LiveView again(services(), [] { return std::optional<bool>(); });
    // No new finding arrives after this view is built, so it has to fill its list from the monitor
    // on construction. Page 1 is the one with the list.
    EXPECT_EQ(again.findChild<LiveFindingsList*>()->count(), static_cast<int>(live().findings()->size()));
    EXPECT_EQ(again.findChild<QStackedWidget*>(QStringLiteral("live.findings.pages"))->currentIndex(), 1);
}

// A failed analysis is said in red above the findings of the last one that
// succeeded, which stay listed; the text wraps within the pane, whole.
TEST_F(LiveViewTest, AFailedAnalysisIsShownAboveTheLastFindings)
{
    std::unique_ptr<LiveView> view(makeView(services()));
    // A fixed size, since the error's wrapping and height depend on the width of the pane.
    view->resize(1440, 900);
    show(*view);
    feed(1968);
    ASSERT_TRUE(waitUntil([&] { return !live().findings()->empty(); }));
    QApplication::processEvents();
    auto* list = view->findChild<LiveFindingsList*>();
    // Remembered before the failure, to show later that the failure removed nothing.
    const int listed = list->count();
    auto* error = view->findChild<QLabel*>(QStringLiteral("live.findings.error"));
    ASSERT_NE(error, nullptr);
    EXPECT_FALSE(error->isVisible());

    const QString text = QStringLiteral("Couldn't analyse the live events: the rule table could not be "
                                        "read because something went wrong while loading it");
    LiveMonitorTestAccess::setAnalysisError(live(), text);
    settle();
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), text);
    // The text may come from anywhere in the analysis; as plain text, angle brackets in it are
    // shown and not read as markup.
    EXPECT_EQ(error->textFormat(), Qt::PlainText);
    EXPECT_EQ(
        error->palette().color(QPalette::WindowText), Palette::named(Palette::Named::red, view->palette()));
    EXPECT_TRUE(error->wordWrap());
    // heightForWidth gives the height the wrapped text needs at the label's present width; a lower
    // label would cut off its last lines.
    EXPECT_GE(error->height(), error->heightForWidth(error->width())) << "clipped";
    EXPECT_LE(error->width(), widget(*view, "live.findings")->width());
    EXPECT_TRUE(list->isVisible());
    EXPECT_EQ(list->count(), listed);
    // The two widgets may have different parents, so both positions are mapped to the view before
    // they are compared.
    EXPECT_LT(error->mapTo(view.get(), QPoint()).y(), list->mapTo(view.get(), QPoint()).y());
    grab(*view, QStringLiteral("live-analysis-error"));

    LiveMonitorTestAccess::setAnalysisError(live(), std::nullopt);
    // Checked without settling: the label has to hide as soon as the error is withdrawn.
    EXPECT_FALSE(error->isVisible());
}

// In the window: the idle screen at the window's least size, then a
// running capture with statistics, a selection and findings at 1440×900
// and 1100×720; light and dark pictures to $QUESSABRIN_GRAB_DIR when set.
struct LiveWidthCase {
    const char* name;
    QSize window;
    bool wantedWidth; // the window has room for the table's wanted width beside both panes at their least
};

// Only the least window is excused from the wanted table width. There the test relies on the other
// rule, that a table which is too narrow leaves the inspector at its minimum.
const LiveWidthCase kLiveWidths[] = {
    {"Least", {1100, 720}, false},
    {"Common", {1440, 900}, true},
    {"Large", {2560, 1440}, true},
};

class LiveTableWidth : public LiveViewTest, public ::testing::WithParamInterface<LiveWidthCase> { };

// With an event in the inspector, the table is at least 500 points wide
// wherever the window has the room (the inspector yields first); where it
// has not, a click on a row's last cell keeps the first columns on screen.
TEST_P(LiveTableWidth, TheTableKeepsItsWidthAndItsFirstColumns)
{
    const LiveWidthCase& width = GetParam();
    FakeDialogs dialogs;
    // Chosen before the window exists, so the window opens on the live screen.
    store().setScreen(Screen::live);
    MainWindow window(services(), dialogs);
    show(window, width.window);
    LiveMonitorTestAccess::setState(live(), State::running());
    feed(400);
    settle();
    // Null if the window shows some other screen, which ends the test here and not in a crash
    // further down.
    auto* view = qobject_cast<LiveView*>(window.currentScreen());
    ASSERT_NE(view, nullptr);
    EventTableView* table = view->table();
    auto* inspector = widget(*view, "live.inspectorColumn");
    // The click below has to be what opens the inspector, because its opening is what narrows the
    // table.
    ASSERT_FALSE(inspector->isVisible());

    // A click on the row's last cell on screen opens the inspector beside.
    const int sideways = table->horizontalScrollBar()->value();
    // The column found four pixels inside the right edge, which may be only partly on screen.
    const int last = table->columnAt(table->viewport()->width() - 4);
    const QRect rect = table->visualRect(table->model()->index(5, last));
    // Aims at the middle of the cell, or at four pixels inside the edge if the middle lies beyond
    // it. With a viewport 700 wide and a cell centred at 750, the click lands at 696.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
        QPoint(std::min(rect.center().x(), table->viewport()->width() - 4), rect.center().y()));
    view->inspector()->rebuildNow();
    settle();
    // A second round, ten turns in all, before the widths of the panes are read.
    settle();
    ASSERT_TRUE(inspector->isVisible());
    EXPECT_EQ(table->currentIndex().row(), 5);
    // Making a partly hidden cell current would normally scroll it into view and push the first
    // columns out.
    EXPECT_EQ(table->horizontalScrollBar()->value(), sideways) << "the first columns scrolled out of view";

    // 500 is scaled by the table's font, so a scale of 1.2 asks for 600.
    const int wanted = static_cast<int>(std::lround(500 * columnScale(table->font())));
    if (width.wantedWidth) {
        EXPECT_GE(table->width(), wanted);
    }
    // Applies to all three windows: wherever the table falls short, the inspector must have no
    // width left to give.
    if (table->width() < wanted) {
        EXPECT_EQ(inspector->width(), inspector->minimumWidth()) << "the inspector yields first";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LiveTableWidth, ::testing::ValuesIn(kLiveWidths),
    [](const ::testing::TestParamInfo<LiveWidthCase>& info) { return std::string(info.param.name); });

TEST_F(LiveViewTest, InTheWindowLightAndDark)
{
    // When empty, no pictures are saved, but every check still runs.
    const QString folder = reviewGrabFolder();
    FakeDialogs dialogs;
    loadSample();
    forEachReviewPalette([&](const QString& name) {
        // The passes share one monitor, so the events of the pass before have to go for the idle
        // placeholder to show again.
        live().clear();
        store().setScreen(Screen::live);
        MainWindow window(services(), dialogs);
        show(window);
        settle();
        auto* view = qobject_cast<LiveView*>(window.currentScreen());
        // Inside a lambda a failed assertion leaves only this pass; the next palette is still
        // tried.
        ASSERT_NE(view, nullptr);
        EXPECT_THAT(LayoutChecks::all(&window), IsEmpty());
        // On macOS Qt maps the control modifier to the Command key, so this is Command-F there.
        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(view->searchField()->hasFocus());
        if (!folder.isEmpty()) {
            EXPECT_TRUE(
                window.grab().save(folder + QStringLiteral("/live-idle-") + name + QStringLiteral(".png")));
        }
        LiveMonitorTestAccess::setState(live(), State::running());
        feed(1968);
        ASSERT_TRUE(waitUntil([&] { return !live().findings()->empty(); }));
        // Newer events on top of a finished analysis, so the layout is checked with findings and
        // fresh rows side by side.
        feed(40, 100);
        settle();
        view->table()->selectRow(3);
        view->inspector()->rebuildNow();
        settle();
        EXPECT_THAT(LayoutChecks::all(&window), IsEmpty());
        if (!folder.isEmpty()) {
            EXPECT_TRUE(
                window.grab().save(folder + QStringLiteral("/live-events-") + name + QStringLiteral(".png")));
        }
        window.resize(1100, 720);
        // A failed analysis above the last findings, at the least size.
        LiveMonitorTestAccess::setAnalysisError(
            live(), QStringLiteral("Not enough memory to analyse the live events"));
        settle();
        // The panes gave way: the window keeps its least size.
        EXPECT_EQ(window.size(), QSize(1100, 720));
        EXPECT_THAT(LayoutChecks::all(&window), IsEmpty());
        if (!folder.isEmpty()) {
            EXPECT_TRUE(
                window.grab().save(folder + QStringLiteral("/live-small-") + name + QStringLiteral(".png")));
        }
        // Both are undone for the next pass, which builds its window on the same monitor and
        // expects the idle screen.
        LiveMonitorTestAccess::setAnalysisError(live(), std::nullopt);
        LiveMonitorTestAccess::setState(live(), State::idle());
    });
}

} // namespace
