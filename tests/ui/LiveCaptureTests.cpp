// The live screen over a real capture: the monitor, the direct privileged
// start, the root helper code in a test executable and an eslogger stand-in.

#include "LayoutChecks.h"
#include "ServicesHarness.h"
#include "UiTestSupport.h"

#include "../support/ProcessTable.h"
#include "Components/EventInspector.h"
#include "Components/EventTable.h"
#include "Screens/Events/EventPicker.h"
#include "Screens/Live/LiveParts.h"
#include "Screens/Live/LiveView.h"
#include "Style/Palette.h"

#include <gmock/gmock.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

using ::testing::IsEmpty;
using namespace std::chrono_literals;

namespace {

// What the monitor runs: the stand-in streaming the sample incident, or the
// stub with its scripted failures.
struct Capture {
    // The two paths are set as a pair, so that the monitor gets a helper that goes with its event
    // source.
    QString eslogger;
    QString helper;
};

const Capture kSim{QStringLiteral(QUESSABRIN_ESLOGGER_SIM), QStringLiteral(QUESSABRIN_LIVE_SIM_HELPER)};
const Capture kStub{QStringLiteral(QUESSABRIN_TEST_ESLOGGER), QStringLiteral(QUESSABRIN_LIVE_TEST_HELPER)};

// Tests call make() first and then build their view as a local, so the view is gone before the
// harness that owns the services.
class LiveCapture : public UiTest {
protected:
    AppServices& make(const Capture& capture, const QStringList& saved = {})
    {
        ServicesHarness::Options options;
        const QString temporary = m_harness.path(QStringLiteral("tmp"));
        // Made inside the harness's folder before the monitor is pointed at it.
        QDir().mkpath(temporary);
        options.adjustLive = [capture, temporary](LiveMonitor::Environment& env) {
            env.esloggerPath = capture.eslogger;
            env.helperExecutable = capture.helper;
            env.temporaryFolder = temporary;
            env.launcher = {PrivilegedLauncher::Kind::direct, QStringLiteral("/bin/sh")};
            // 1000 polls of 20 ms give the helper about 20 seconds.
            env.helperPollInterval = 20ms;
            env.helperPolls = 1000; // the helper takes over a second to report; a loaded machine more
            env.analysisDelay = 50ms;
            env.watchdogInterval = 200ms;
        };
        if (!saved.isEmpty()) {
            // QSettings writes its changes at the latest when it goes out of scope, so the choice
            // is on disk before the services are made.
            QSettings settings(m_harness.path(QStringLiteral("live.ini")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("live.events"), saved);
        }
        AppServices& services = m_harness.make(options);
        services.live().setHideOwnActivity(false); // the stand-in's pids are not ours
        return services;
    }

    static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000)
    {
        return ServicesHarness::waitUntil(condition, milliseconds);
    }

    static QPushButton* button(QWidget& root, const char* name)
    {
        // A missing button is recorded with EXPECT, because ASSERT can be used only in functions
        // that return void.
        auto* found = root.findChild<QPushButton*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The picker the screen opened, with the listing applied.
    static EventPicker* openPicker(LiveView& view)
    {
        button(view, "live.eventTypes")->click();
        auto* picker = view.findChild<EventPicker*>();
        EXPECT_NE(picker, nullptr);
        if (!picker)
            return nullptr;
        EXPECT_TRUE(picker->isVisible());
        EXPECT_TRUE(picker->isModal());
        // The listing may come after the dialog is shown, and until then the enabled state of its
        // boxes says nothing.
        EXPECT_TRUE(waitUntil([&] { return !picker->supported().isEmpty(); }));
        return picker;
    }

    // Finds the action by its object name, "preset." and the title, and triggers it without
    // opening the menu.
    static void choosePreset(EventPicker& picker, const char* title)
    {
        QMenu* menu = picker.presetsButton()->menu();
        auto* action = menu->findChild<QAction*>(QStringLiteral("preset.") + QString::fromLatin1(title));
        ASSERT_NE(action, nullptr) << title;
        action->trigger();
    }

    // Saves a picture only when the environment variable names a folder. The folder must exist,
    // since saving does not create it.
    static void grab(QWidget& widget, const QString& name)
    {
        const QString folder = qEnvironmentVariable("QUESSABRIN_GRAB_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        }
    }

    ServicesHarness m_harness;
};

const std::string kLiveRule = "Sensitive data access";

// Follows one capture from choosing the types to analysing the result. Each stage starts from the
// state the one before it left, so their order matters.
TEST_F(LiveCapture, StartedFromTheScreenRunsThroughTheStandIn)
{
    AppServices& services = make(kSim);
    LiveMonitor& live = services.live();
    LiveView view(services, [] { return std::optional<bool>(); });
    showExposed(view);

    EventPicker* picker = openPicker(view);
    ASSERT_NE(picker, nullptr);
    choosePreset(*picker, "Process lifecycle");
    QCheckBox* open = picker->checkBox(QStringLiteral("open"));
    ASSERT_TRUE(open->isEnabled());
    // A check box reacts to clicks on its indicator and text, not on the empty space beside them,
    // so the click goes near the left edge instead of the middle.
    QTest::mouseClick(open, Qt::LeftButton, {}, QPoint(8, open->height() / 2));
    EXPECT_TRUE(live.selectedEvents().contains(QStringLiteral("open")));
    // The guarded pointer becomes null if the dialog is deleted, so it can be tested after the key
    // press where `picker` could not.
    const QPointer<EventPicker> returned(picker);
    QTest::keyClick(picker, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(!returned || !returned->isVisible()) << "closed (and deleted once closed)";
    // The click added `open`, so the nine types are the preset's eight and this one.
    EXPECT_EQ(button(view, "live.eventTypes")->text(), QStringLiteral("9 event types"));

    button(view, "live.start")->click();
    ASSERT_TRUE(waitUntil([&] { return view.model().rowCount() > 20; }))
        << live.state().message.toStdString();
    EXPECT_EQ(live.state(), LiveMonitor::State::running());
    EXPECT_TRUE(button(view, "live.stop")->isVisible());
    EXPECT_FALSE(button(view, "live.eventTypes")->isEnabled());
    const auto& rows = view.model().rows();
    // Strictly falling ids also rule out a row shown twice.
    for (std::size_t i = 1; i < rows.size(); ++i)
        ASSERT_LT(rows[i]->id, rows[i - 1]->id) << "newest first";
    // The monitor's own list runs the other way, oldest first, so the first id is at its front.
    EXPECT_EQ(raw(live.events()->list.front()->id), LiveMonitor::kFirstLiveID);

    // The finding's row selects and inspects its last event.
    ASSERT_TRUE(waitUntil([&] {
        // The findings are fetched anew on each try, because the analysis adds to them while the
        // capture runs.
        for (const Finding& f : *live.findings())
            if (f.rule == kLiveRule)
                return true;
        return false;
    })) << live.totalReceived()
        << " events";
    // Lets the list widget take in the new findings before it is searched.
    QApplication::processEvents();
    auto* list = view.findChild<LiveFindingsList*>();
    int row = -1;
    for (int i = 0; i < list->count() && row < 0; ++i) {
        if (list->item(i)->text() == QString::fromStdString(kLiveRule))
            row = i;
    }
    ASSERT_GE(row, 0);
    const auto& findings = *live.findings();
    // The widget shows the newest finding first and the vector holds the oldest first, so the row
    // is counted from the end: of 5 findings, row 0 is index 4 and row 3 is index 1.
    const Finding& finding = findings[findings.size() - 1 - static_cast<std::size_t>(row)];
    // The row must be in sight, or the click position would lie outside the viewport.
    list->scrollToItem(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    EXPECT_EQ(view.selection(), finding.eventIDs.back());
    // Brings the inspector up to date now, so event() can be checked without waiting.
    view.inspector()->rebuildNow();
    ASSERT_NE(view.inspector()->event(), nullptr);
    EXPECT_EQ(view.inspector()->event()->id, finding.eventIDs.back());
    // A few rounds let pending layout work settle before the picture and the layout checks.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    grab(view, QStringLiteral("live-running"));
    EXPECT_THAT(LayoutChecks::all(&view), IsEmpty());

    // Paused: the rows stay while the count grows.
    button(view, "live.pause")->click();
    // A copy, so later changes in the model cannot reach it. Comparing the pointers checks that
    // the same events stay in the same order.
    const std::vector<const ESEvent*> frozen = view.model().rows();
    const std::int64_t received = live.totalReceived();
    // More than 20 new events prove that the capture still runs behind the paused table.
    ASSERT_TRUE(waitUntil([&] { return live.totalReceived() > received + 20; }));
    QApplication::processEvents();
    EXPECT_EQ(view.model().rows(), frozen);
    // The counter must show the running total, not the number of frozen rows.
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("live.stat.events.value"))->text(),
        QLocale().toString(static_cast<qlonglong>(live.totalReceived())));
    button(view, "live.pause")->click();
    EXPECT_FALSE(live.paused());

    // Stopped: no folder, no helper, no stand-in left.
    const QString dir = live.fifoDirectory();
    // The pipe's path on the command line tells this capture's helper from other helpers on the
    // machine.
    const pid_t helper
        = ProcessTable::withArguments({"--eslogger-helper", (dir + QStringLiteral("/pipe")).toStdString()});
    ASSERT_GT(helper, 0);
    // Zero means no child was found; the wait below then looks at the helper alone.
    const pid_t eslogger = ProcessTable::childOf(helper);
    button(view, "live.stop")->click();
    EXPECT_EQ(live.state(), LiveMonitor::State::idle());
    // The state and the folder are checked right after the click, so stop must deal with both
    // before it returns. The processes may take longer and are waited for.
    EXPECT_FALSE(QFileInfo::exists(dir));
    EXPECT_TRUE(waitUntil(
        [&] { return !ProcessTable::alive(helper) && (eslogger == 0 || !ProcessTable::alive(eslogger)); }));
    EXPECT_TRUE(button(view, "live.start")->isVisible());
    EXPECT_GT(view.model().rowCount(), 0);

    // Analysed: a new live source, then the overview.
    EventStore& store = services.store();
    // Set first, so that reaching the dashboard can only come from the analyse button.
    store.setScreen(Screen::live);
    button(view, "live.analyse")->click();
    ASSERT_TRUE(waitUntil([&] { return store.screen() == Screen::dashboard; }));
    ASSERT_EQ(store.sources().size(), 1u);
    EXPECT_EQ(store.sources().front().kind, CaptureSource::Kind::live);
    EXPECT_TRUE(
        QString::fromStdString(store.sources().front().name).startsWith(QStringLiteral("Live capture")));
}

TEST_F(LiveCapture, ARefusedStartShowsTheFailureWithItsButtons)
{
    AppServices& services = make(kStub);
    LiveMonitor& live = services.live();
    // The stub's failure is asked for through an event name: `test_refuse` beside a normal type
    // makes the start fail.
    live.setSelectedEvents({QStringLiteral("exec"), QStringLiteral("test_refuse")});
    LiveView view(services, [] { return std::optional<bool>(false); });
    showExposed(view);
    button(view, "live.start")->click();
    // The kind alone is compared, because a failed state also carries a message.
    ASSERT_TRUE(waitUntil([&] { return live.state().kind == LiveMonitor::State::Kind::failed; }));
    QApplication::processEvents();
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("live.placeholder.title"))->text(),
        QStringLiteral("Capture failed"));
    // The whole message, wrapped, in red.
    auto* failure = view.findChild<QLabel*>(QStringLiteral("live.placeholder.failure"));
    EXPECT_EQ(failure->text(), live.state().message);
    EXPECT_TRUE(failure->isVisible());
    // The layout checks leave out wrapped labels, so this one is checked here: it must be at least
    // as high as its text needs at its present width.
    EXPECT_GE(failure->height(), failure->heightForWidth(failure->width()));
    EXPECT_EQ(
        failure->palette().color(QPalette::WindowText), Palette::named(Palette::Named::red, view.palette()));
    EXPECT_TRUE(button(view, "live.placeholder.settings")->isVisible());
    EXPECT_TRUE(button(view, "live.placeholder.setup")->isVisible());
    EXPECT_TRUE(button(view, "live.start")->isVisible());
    // The answer about disk access can arrive after the view is shown, and the banner depends on
    // it.
    ASSERT_TRUE(waitUntil([&] { return view.fullDiskAccess().has_value(); }));
    EXPECT_TRUE(view.findChild<QWidget*>(QStringLiteral("live.banner"))->isVisible());
    EXPECT_THAT(LayoutChecks::all(&view), IsEmpty());
    grab(view, QStringLiteral("live-failed"));
    button(view, "live.placeholder.setup")->click();
    EXPECT_EQ(services.store().screen(), Screen::setup);
}

TEST_F(LiveCapture, PickerRestrictsToTheListedTypes)
{
    // `create` is saved but is not among the types the stub lists, which sets up the ticked and
    // disabled box checked below.
    AppServices& services = make(kStub, {QStringLiteral("create"), QStringLiteral("exec")});
    LiveMonitor& live = services.live();
    LiveView view(services, [] { return std::optional<bool>(); });
    showExposed(view);
    EventPicker* picker = openPicker(view);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->size(), QSize(620, 640));
    QStringList enabled;
    for (QCheckBox* box : picker->findChildren<QCheckBox*>()) {
        if (box->isEnabled())
            enabled << box->text();
    }
    // Sorted because the boxes are found in the order of the widget tree, not by name.
    enabled.sort();
    EXPECT_EQ(enabled,
        (QStringList{
            QStringLiteral("exec"), QStringLiteral("exit"), QStringLiteral("fork"), QStringLiteral("open")}));
    // A saved choice the machine does not list: ticked, disabled, counted.
    QCheckBox* create = picker->checkBox(QStringLiteral("create"));
    EXPECT_TRUE(create->isChecked());
    EXPECT_FALSE(create->isEnabled());
    auto* count = picker->findChild<QLabel*>(QStringLiteral("eventPicker.count"));
    EXPECT_EQ(count->text(), QStringLiteral("2 selected"));

    // Space ticks the focused box at once.
    QCheckBox* fork = picker->checkBox(QStringLiteral("fork"));
    fork->setFocus();
    QTest::keyClick(fork, Qt::Key_Space);
    EXPECT_TRUE(live.selectedEvents().contains(QStringLiteral("fork")));
    // The three are `create`, `exec` and `fork`; the disabled one still counts.
    EXPECT_EQ(count->text(), QStringLiteral("3 selected"));

    choosePreset(*picker, "Security essentials");
    // A preset replaces the selection instead of adding to it, so the saved `create` goes although
    // its box cannot be clicked. The count stays at 3, now for `exec`, `fork` and `exit`.
    EXPECT_EQ(live.selectedEvents(),
        (QSet<QString>{QStringLiteral("exec"), QStringLiteral("fork"), QStringLiteral("exit")}));
    EXPECT_FALSE(create->isChecked());
    EXPECT_EQ(count->text(), QStringLiteral("3 selected"));
    EXPECT_THAT(LayoutChecks::all(picker), IsEmpty());
    grab(*picker, QStringLiteral("live-picker"));

    const QPointer<EventPicker> escaped(picker);
    QTest::keyClick(picker, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(!escaped || !escaped->isVisible());
    // Escape closes the picker without undoing anything, since choices take effect as they are
    // made.
    EXPECT_EQ(button(view, "live.eventTypes")->text(), QStringLiteral("3 event types"));
}

} // namespace
