/*
 * Exercises the services object of the application through ServicesHarness, from live analysis and
 * alerts to launch, file opening, window closing and the tray. A test asks the harness for
 * services built with chosen options, drives them with the calls the application or desktop would
 * make, and then reads the outcome from the store, the live monitor, the alerts or the activation
 * policy. Alerts and policy changes are mostly checked at once, while loading, analysis and launch
 * hiding finish later and are waited for. Two tables run the launch and quit rules over
 * combinations of settings.
 */
#include "ES/UserResolver.h"
#include "ServicesHarness.h"

#include "ES/ESParser.h"
#include "Sample/SampleIncident.h"
#include "Shell/AppDelegate.h"
#include "Shell/MenuBarMonitorView.h"
#include "Shell/TrayHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QWidget>

#include <algorithm>
#include <string_view>

namespace {

// The sample incident as the live reader would deliver it.
std::vector<ESEvent> sampleEvents()
{
    // Kept in a named local because the parser is handed a view into this text, which must stay
    // alive during the call.
    const std::string capture = SampleIncident::generate();
    auto result = ESParser::parse(std::string_view(capture), SourceID{0}, EventID{LiveMonitor::kFirstLiveID},
        true, UserResolver::shared());
    // The vector is a member of a local, which a plain return would copy, so the move is spelled
    // out.
    return std::move(result.events);
}

class AppServicesTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so alerts, sources and settings held here
    // don't carry over. Windows and tray hosts made in a test body are destroyed before this
    // member.
    ServicesHarness harness;
};

TEST_F(AppServicesTest, LiveAnalysisOfTheSampleBecomesAlerts)
{
    AppServices& services = harness.make({});
    auto events = sampleEvents();
    ASSERT_FALSE(events.empty());
    // Taken before the vector is moved into ingest, after which its size can't be relied on.
    const auto count = static_cast<std::int64_t>(events.size());
    // The last argument is the first ID past a consecutively numbered batch: three events starting
    // at kFirstLiveID would give kFirstLiveID + 3.
    services.live().ingest(std::move(events), 1000, EventID{LiveMonitor::kFirstLiveID + count});

    // Analysis finishes after ingest returns. The findings are read only once an alert exists,
    // because the pointer to them is dereferenced below.
    ASSERT_TRUE(ServicesHarness::waitUntil([&] { return !services.alerts().alerts().empty(); }));
    const auto& findings = *services.live().findings();
    const auto atThreshold = std::count_if(findings.begin(), findings.end(),
        [](const Finding& finding) { return finding.severity >= Severity::high; });
    EXPECT_GT(atThreshold, 0);
    // One alert is expected per finding of severity high or above; lower findings must add none.
    // The cast matches the signed count that count_if returns.
    EXPECT_EQ(static_cast<std::ptrdiff_t>(services.alerts().alerts().size()), atThreshold);
}

TEST_F(AppServicesTest, UnexpectedStopRaisesAMonitorAlert)
{
    AppServices& services = harness.make({});
    harness.reportUnexpectedStop(QStringLiteral("eslogger stopped unexpectedly."));

    // No wait here: the alert has to be present when the report returns. The assertion also guards
    // front(), which is undefined on an empty list.
    ASSERT_EQ(services.alerts().alerts().size(), 1u);
    const MonitorAlert& alert = services.alerts().alerts().front();
    EXPECT_EQ(alert.kind, MonitorAlert::Kind::monitor);
    EXPECT_EQ(alert.rule, "Background monitoring stopped");
}

TEST_F(AppServicesTest, NotificationClickOpensBackgroundMonitorWithItsAlert)
{
    AppServices& services = harness.make({});
    int opened = 0;
    services.openMainWindow = [&] { ++opened; };
    harness.reportUnexpectedStop(QStringLiteral("first"));
    harness.reportUnexpectedStop(QStringLiteral("second"));
    ASSERT_EQ(services.alerts().alerts().size(), 2u);
    // The first report is taken from the back of the list, as newer alerts go in front. Clicking
    // the older one shows that selection follows the ID and doesn't just pick the latest alert.
    const Uuid older = services.alerts().alerts().back().id;

    // The notification is identified by the text form of the alert's ID, which has to lead back to
    // the same Uuid.
    harness.notifier().click(QString::fromStdString(older.text()));

    EXPECT_EQ(services.store().screen(), Screen::monitor);
    EXPECT_EQ(services.alerts().selectedAlertID(), std::optional<Uuid>(older));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(services.activationPolicy(), ActivationPolicy::regular);
}

TEST_F(AppServicesTest, ShowMainWindowAssignsOnlyADifferentScreen)
{
    AppServices& services = harness.make({});
    // The spy starts counting after the services are built, so signals sent during their
    // construction don't disturb the counts.
    QSignalSpy screenChanged(&services.store(), &EventStore::screenChanged);
    int opened = 0;
    services.showMainWindow(Screen::dashboard); // no window yet: still changes nothing else
    services.openMainWindow = [&] { ++opened; };
    services.showMainWindow(Screen::dashboard);
    // Asking for the dashboard twice emits nothing because the store already shows it.
    EXPECT_EQ(screenChanged.count(), 0);
    services.showMainWindow(Screen::findings);
    EXPECT_EQ(screenChanged.count(), 1);
    EXPECT_EQ(services.store().screen(), Screen::findings);
    // Three calls were made, but the first came before the callback was set. The window is still
    // asked to open when the screen stays the same.
    EXPECT_EQ(opened, 2);
}

TEST_F(AppServicesTest, CaptureStartsAtLaunchAndQuitLeavesTheMonitorIdle)
{
    // eslogger answers the type query after a while; the launcher would fail.
    const QString eslogger = harness.path(QStringLiteral("eslogger"));
    {
        // The inner block closes the file, so the script is fully written before its permissions
        // change and it is run.
        QFile script(eslogger);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 1\n");
    }
    // This replaces the whole permission set. The owner needs read as well as execute, since the
    // shell has to read the script.
    QFile::setPermissions(eslogger, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ServicesHarness::Options options;
    options.startCaptureAtLaunch = true;
    options.adjustLive = [&](LiveMonitor::Environment& live) {
        live.esloggerPath = eslogger;
        live.launcher
            = {PrivilegedLauncher::Kind::direct, QStringLiteral("/bin/false"), std::chrono::seconds(5)};
    };
    AppServices& services = harness.make(options);

    services.applicationLaunched();
    // The script sleeps for one second, so the monitor is still starting when termination arrives
    // on the next line.
    EXPECT_EQ(services.live().state(), LiveMonitor::State::starting());
    services.applicationWillTerminate();
    EXPECT_EQ(services.live().state(), LiveMonitor::State::idle());
    EXPECT_TRUE(services.live().fifoDirectory().isEmpty());
    // The abandoned start does not come back when the type query ends.
    QTest::qWait(1500);
    // The wait of 1500 ms outlasts the one-second sleep by about half a second, giving a late
    // answer time to show up in the state.
    EXPECT_EQ(services.live().state(), LiveMonitor::State::idle());
}

TEST_F(AppServicesTest, NoCaptureStartsAtLaunchByDefault)
{
    AppServices& services = harness.make({});
    services.applicationLaunched();
    EXPECT_EQ(services.live().state(), LiveMonitor::State::idle());
}

TEST_F(AppServicesTest, FilesAskedBeforeTheWindowWaitForItsHandler)
{
    AppServices& services = harness.make({});
    const QStringList first{QStringLiteral("/a.json")};
    services.openFiles(first);
    EXPECT_EQ(services.pendingFiles(), first);

    std::vector<QStringList> handled;
    // Setting the handler delivers the waiting paths at once, as a single call with the whole
    // list, and empties the queue so they aren't delivered twice.
    services.setOpenHandler([&](const QStringList& paths) { handled.push_back(paths); });
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], first);
    EXPECT_TRUE(services.pendingFiles().isEmpty());

    services.openFiles({QStringLiteral("/b.json")});
    ASSERT_EQ(handled.size(), 2u);
    EXPECT_EQ(handled[1], QStringList{QStringLiteral("/b.json")});
}

// Paths handed over (another launch, the desktop) all go to the store,
// which names what it cannot read.
TEST_F(AppServicesTest, TheWindowsHandlerSendsEveryPathToTheStore)
{
    AppServices& services = harness.make({});
    const QString capture = harness.path(QStringLiteral("capture.json"));
    {
        QFile file(capture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(SampleIncident::generate()));
    }
    // The folder comes first, so its failure is shown not to stop the file after it. Both paths
    // wait until the window appears.
    services.openFiles({harness.path(QString()), capture}); // a folder, then a file
    services.mainWindowAppeared();
    harness.waitIdle();
    ASSERT_EQ(services.store().sources().size(), 1u);
    EXPECT_EQ(services.store().sources().front().path, std::optional<std::string>(capture.toStdString()));
    ASSERT_TRUE(services.store().lastError());
    // The ending is the system's text for EISDIR, so the test depends on an untranslated message.
    EXPECT_TRUE(services.store().lastError()->endsWith(QStringLiteral(": Is a directory")))
        << services.store().lastError()->toStdString();
}

// ---- Launch: arguments at every appearance ----

TEST_F(AppServicesTest, ArgumentsApplyAtEveryAppearance)
{
    const QString capture = harness.path(QStringLiteral("capture.json"));
    {
        QFile file(capture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(SampleIncident::generate()));
    }
    AppServices& services = harness.make(ServicesHarness::withArguments(
        {QStringLiteral("quessabrin"), QStringLiteral("--screen"), QStringLiteral("findings"), capture}));
    QWidget window;
    window.setObjectName(QStringLiteral("main"));
    // Attached before the first show, so that this show already counts as an appearance.
    services.attachMainWindow(&window);
    window.show();
    // The screen is checked without waiting, unlike the file, which loads in the background.
    EXPECT_EQ(services.store().screen(), Screen::findings);
    harness.waitIdle();
    EXPECT_EQ(services.store().sources().size(), 1u);

    // Reopened: the screen argument applies again; the store holds events,
    // so the file is not opened a second time.
    services.store().setScreen(Screen::dashboard);
    // Showing a visible widget does nothing, so it is hidden first to produce a new appearance.
    window.hide();
    window.show();
    harness.waitIdle();
    EXPECT_EQ(services.store().screen(), Screen::findings);
    EXPECT_EQ(services.store().sources().size(), 1u);

    // Reopened after every capture was closed: the file argument loads again.
    services.store().closeAll();
    window.hide();
    window.show();
    harness.waitIdle();
    EXPECT_EQ(services.store().sources().size(), 1u);
}

TEST_F(AppServicesTest, SampleWithAFileLoadsBoth)
{
    const QString capture = harness.path(QStringLiteral("capture.json"));
    {
        QFile file(capture);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(SampleIncident::generate()));
    }
    AppServices& services = harness.make(
        ServicesHarness::withArguments({QStringLiteral("quessabrin"), QStringLiteral("--sample"), capture}));
    services.mainWindowAppeared();
    harness.waitIdle();
    // One source comes from the sample and one from the file; neither argument suppresses the
    // other.
    EXPECT_EQ(services.store().sources().size(), 2u);
}

TEST_F(AppServicesTest, SampleWithEventsLoadedDoesNothing)
{
    AppServices& services = harness.make(
        ServicesHarness::withArguments({QStringLiteral("quessabrin"), QStringLiteral("--sample")}));
    harness.loadSample();
    services.mainWindowAppeared();
    harness.waitIdle();
    // Still the one source from loadSample: the argument is skipped when the store already holds
    // events.
    EXPECT_EQ(services.store().sources().size(), 1u);
}

// ---- Launch hiding: settings × tray × arguments ----

struct HidingCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores.
    std::string_view name;
    bool openWindowAtLaunch;
    bool keepRunning;
    bool menuBarIcon;
    bool tray;
    bool withArgument;
    bool hides;
};

// The first row is the one combination that hides the window. Each later row changes a single
// input of it, so a failing row points to the condition that was ignored.
const HidingCase kHidingCases[] = {
    {"hidesIntoTheTray", false, true, true, true, false, true},
    {"argumentKeepsTheWindow", false, true, true, true, true, false},
    {"openAtLaunch", true, true, true, true, false, false},
    {"notKeptRunning", false, false, true, true, false, false},
    {"noMenuBarIcon", false, true, false, true, false, false},
    {"noTrayCountsAsNoIcon", false, true, true, false, false, false},
};

class LaunchHidingTest : public ::testing::TestWithParam<HidingCase> {
protected:
    ServicesHarness harness;
};

TEST_P(LaunchHidingTest, HidesTheMainWindowOnlyWhenEveryConditionHolds)
{
    const HidingCase& c = GetParam();
    ServicesHarness::Options options;
    options.openWindowAtLaunch = c.openWindowAtLaunch;
    options.keepRunningInBackground = c.keepRunning;
    options.showMenuBarIcon = c.menuBarIcon;
    options.tray = c.tray;
    // The switch is passed without a value: the presence of an argument is enough to keep the
    // window.
    if (c.withArgument)
        options.arguments.append(QStringLiteral("--screen"));
    AppServices& services = harness.make(options);

    QWidget window;
    window.setObjectName(QStringLiteral("main"));
    QWidget other; // another top-level window stays
    services.attachMainWindow(&window);
    window.show();
    other.show();
    // Called after both windows are shown, so there is something to hide and a second window to
    // leave alone.
    services.applicationLaunched();
    // Even with no delay the hiding needs the event loop to run, which qWait does.
    QTest::qWait(20); // the hiding delay is 0 here

    EXPECT_EQ(window.isVisible(), !c.hides);
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(services.activationPolicy(), c.hides ? ActivationPolicy::accessory : ActivationPolicy::regular);
    // The stored setting is never changed by the tray's absence.
    EXPECT_EQ(services.alerts().showMenuBarIcon(), c.menuBarIcon);
}

INSTANTIATE_TEST_SUITE_P(Table, LaunchHidingTest, ::testing::ValuesIn(kHidingCases),
    [](const ::testing::TestParamInfo<HidingCase>& info) { return std::string(info.param.name); });

// ---- Closing the last window: settings × tray ----

struct QuitCase {
    std::string_view name;
    bool keepRunning;
    bool menuBarIcon;
    bool tray;
    bool quits;
};

// The application stays alive only when all three inputs are true; the other rows switch off one
// at a time.
const QuitCase kQuitCases[] = {
    {"keptInTheTray", true, true, true, false},
    {"notKeptRunning", false, true, true, true},
    {"noMenuBarIcon", true, false, true, true},
    {"noTray", true, true, false, true},
};

class QuitOnLastWindowTest : public ::testing::TestWithParam<QuitCase> {
protected:
    // The flag belongs to the whole application and outlives the services, so Qt's default is
    // restored for the tests that follow.
    void TearDown() override { QApplication::setQuitOnLastWindowClosed(true); }
    ServicesHarness harness;
};

TEST_P(QuitOnLastWindowTest, FollowsTheSettingsAndTheTray)
{
    const QuitCase& c = GetParam();
    ServicesHarness::Options options;
    options.keepRunningInBackground = c.keepRunning;
    options.showMenuBarIcon = c.menuBarIcon;
    options.tray = c.tray;
    AppServices& services = harness.make(options);
    AppDelegate::install(*qApp, services);
    EXPECT_EQ(QApplication::quitOnLastWindowClosed(), c.quits);

    // Re-applied when a setting changes.
    services.alerts().setKeepRunningInBackground(!c.keepRunning);
    // Same rule with the first setting flipped. keptInTheTray goes from staying to quitting,
    // notKeptRunning from quitting to staying, and the two rows lacking an icon or tray quit both
    // times.
    const bool quitsAfter = !(!c.keepRunning && c.menuBarIcon && c.tray);
    EXPECT_EQ(QApplication::quitOnLastWindowClosed(), quitsAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, QuitOnLastWindowTest, ::testing::ValuesIn(kQuitCases),
    [](const ::testing::TestParamInfo<QuitCase>& info) { return std::string(info.param.name); });

TEST_F(AppServicesTest, ClosingTheWindowMakesTheApplicationAccessoryOnlyInTheBackground)
{
    AppServices& services = harness.make(ServicesHarness::withTray(true));
    QWidget window;
    window.setObjectName(QStringLiteral("main"));
    services.attachMainWindow(&window);
    window.show();
    window.close();
    EXPECT_EQ(services.activationPolicy(), ActivationPolicy::accessory);
    services.reopen();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(services.activationPolicy(), ActivationPolicy::regular);

    // With the icon turned off, the same close must leave the application regular, as no tray icon
    // remains to bring it back.
    services.alerts().setShowMenuBarIcon(false);
    window.close();
    EXPECT_EQ(services.activationPolicy(), ActivationPolicy::regular);
}

// ---- Tray host ----

TEST_F(AppServicesTest, TrayHostHasNoIconWithoutATray)
{
    AppServices& services = harness.make(ServicesHarness::withTray(false));
    TrayHost tray(services);
    EXPECT_EQ(tray.icon(), nullptr);
    ASSERT_NE(tray.menu(), nullptr);
    QStringList labels;
    for (const QAction* action : tray.menu()->actions())
        labels.append(action->text());
    // The whole list is compared, so an added entry, a separator or a changed order fails too. The
    // menu exists even though there is no icon to carry it.
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Open Quessabrin"), QStringLiteral("Quit")}));
}

} // namespace

namespace {

TEST_F(AppServicesTest, TrayPopupHoldsTheMonitorPanelAndToggles)
{
    AppServices& services = harness.make({});
    TrayHost tray(services);
    tray.togglePopup();
    QWidget* popup = tray.popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->width(), TrayHost::kPopupWidth);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_NE(popup->findChild<MenuBarMonitorView*>(), nullptr);
    // The second toggle hides the popup without destroying it, since the same pointer is read
    // afterwards.
    tray.togglePopup();
    EXPECT_FALSE(popup->isVisible());
}

} // namespace

namespace {

TEST_F(AppServicesTest, TrayIconFollowsTheSettingAndCountsUnacknowledgedAlerts)
{
    AppServices& services = harness.make(ServicesHarness::withTray(true));
    TrayHost tray(services);
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_FALSE(tray.icon()->icon().isNull());
    EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Quessabrin monitor"));
    EXPECT_EQ(tray.icon()->contextMenu(), tray.menu());

    // New alerts show in the symbol; the label stays the same.
    const QString quiet = tray.symbol();
    harness.reportUnexpectedStop(QStringLiteral("stopped"));
    EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Quessabrin monitor"));
    EXPECT_NE(tray.symbol(), quiet);

    services.alerts().setShowMenuBarIcon(false);
    // Turning the setting off drops the icon immediately and turning it on brings one back, so the
    // pointer is fetched again after each change.
    EXPECT_EQ(tray.icon(), nullptr);
    services.alerts().setShowMenuBarIcon(true);
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_EQ(tray.icon()->toolTip(), QStringLiteral("Quessabrin monitor"));
}

} // namespace
