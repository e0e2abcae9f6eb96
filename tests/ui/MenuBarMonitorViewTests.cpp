/*
 * Tests the tray panel with real services and a throwaway alerts file, checking that what it shows
 * and what its buttons do match the alert center, the live monitor and the screen store. A test
 * calls make() first, which writes the alerts and builds the services, and then constructs the
 * panel over them. Changes are made through the models or by clicks and read back from the other
 * side. Live monitor states are set directly through LiveMonitorTestAccess, so the capture does
 * not have to be started.
 */
#include "../support/HiddenCharacters.h"
#include "../support/LiveMonitorTestAccess.h"
#include "Components/Badges.h"
#include "Components/MonitorWidgets.h"
#include "Items/ItemText.h"
#include "LayoutChecks.h"
#include "MonitorFixtures.h"
#include "Screens/Monitor/AlertDetail.h"
#include "Screens/Monitor/MonitorView.h"
#include "ServicesHarness.h"
#include "Shell/MenuBarMonitorView.h"
#include "Shell/TrayHost.h"
#include "ShellHarness.h"
#include "UiTestSupport.h"

#include <gmock/gmock.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using ::testing::IsEmpty;

namespace {

// Base of the tests here. Panels are locals of the test body, so they are gone before m_harness
// and the services they refer to.
class MenuBarMonitorTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // A fixed locale keeps formatted texts and their widths the same whatever the machine is
        // set to.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // The file has to exist before the services are made, since the alert center gets its history
    // from it. With no alerts nothing is written, and the services start without a history.
    AppServices& make(const std::vector<MonitorAlert>& alerts)
    {
        if (!alerts.empty()) {
            EXPECT_EQ(AlertsFile::write(m_harness.path(QStringLiteral("alerts.json")).toStdString(), alerts),
                std::nullopt);
        }
        return m_harness.make({});
    }
    AlertCenter& alerts() { return m_harness.services().alerts(); }

    // A failed ASSERT here leaves only this function, and the test body goes on. Tests that check
    // isVisible() on a child need this call first, because Qt reports a child of an unshown window
    // as not visible.
    static void show(QWidget& widget)
    {
        widget.show();
        QApplication::setActiveWindow(&widget);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        QApplication::processEvents();
    }
    // processEvents() does not deliver deferred deletions by itself. The second call does, so
    // widgets released with deleteLater() are really gone before a test looks at the rows again.
    static void settle()
    {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ServicesHarness m_harness;
};

// The panel names what the capture and eslogger said as the screens do: a
// character that hides or reorders text is its visible escape, in a row's
// accessible name and in the status line's failure.
class MenuBarMonitorHidden : public MenuBarMonitorTest,
                             public ::testing::WithParamInterface<HiddenCharacter> { };

TEST_P(MenuBarMonitorHidden, ShowsTheEscape)
{
    const HiddenCharacter& c = GetParam();
    const std::string hidden = c.utf8;
    const QString escape = QString::fromUtf8(c.escape);
    MonitorAlert alert = fixtureAlert(0);
    alert.rule = hidden + "Rule";
    AppServices& services = make({alert});
    // The failure is set before the panel exists, so the status line must pick up the state it
    // finds at construction and not only later changes.
    LiveMonitorTestAccess::setState(services.live(),
        LiveMonitor::State::failed(QStringLiteral("eslogger stopped unexpectedly: /tmp/")
            + ItemText::fromUtf8(hidden) + QStringLiteral("gnp.exe")));
    MenuBarMonitorView panel(services);

    const QList<AlertRow*> rows = panel.rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->accessibleName(), escape + QStringLiteral("Rule"));
    auto* status = panel.findChild<MonitorStatusLine*>(QStringLiteral("monitorStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(),
        QStringLiteral("eslogger stopped unexpectedly: /tmp/") + escape + QStringLiteral("gnp.exe"));
}

INSTANTIATE_TEST_SUITE_P(MenuBarMonitor, MenuBarMonitorHidden,
    ::testing::ValuesIn(hiddenCharactersAnd({kHiddenLineFeed, kHiddenByteOrderMark})),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuBarMonitorTest, ListsTheSixNewestOfSixOrSeven)
{
    // Six is the limit itself and seven is one above it. With seven, the alert at index 6, the
    // oldest, must be the one left out.
    for (const int count : {6, 7}) {
        // A harness for each count keeps the two alerts files apart, so the second pass does not
        // see the first one's history.
        ServicesHarness harness;
        EXPECT_EQ(AlertsFile::write(
                      harness.path(QStringLiteral("alerts.json")).toStdString(), fixtureAlerts(count)),
            std::nullopt);
        AppServices& services = harness.make({});
        MenuBarMonitorView panel(services);
        const QList<AlertRow*> rows = panel.rows();
        ASSERT_EQ(rows.size(), 6) << count;
        // Rows are compared with the center's own order, newest first, which also proves that the
        // panel does not sort again.
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(rows[i]->alert().id, services.alerts().alerts()[static_cast<std::size_t>(i)].id);
        EXPECT_TRUE(rows.front()->compact());
    }
}

TEST_F(MenuBarMonitorTest, NoAlertsAndAllAcknowledged)
{
    make({});
    MenuBarMonitorView panel(m_harness.services());
    show(panel);
    EXPECT_TRUE(panel.findChild<BadgeWidget*>(QStringLiteral("menuBarMonitor.noAlerts"))->isVisible());
    EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("menuBarMonitor.recent"))->isVisible());

    // The panel is already open, so the badge must give way to a row in answer to the center's
    // change, not because the panel was built again.
    alerts().sendTestAlert();
    settle();
    EXPECT_FALSE(panel.findChild<BadgeWidget*>(QStringLiteral("menuBarMonitor.noAlerts"))->isVisible());
    EXPECT_TRUE(panel.acknowledgeAll()->isVisible());
    ASSERT_EQ(panel.rows().size(), 1);
    EXPECT_FALSE(panel.rows().front()->alert().acknowledged);

    panel.acknowledgeAll()->click();
    settle();
    EXPECT_EQ(alerts().unacknowledgedCount(), 0);
    EXPECT_FALSE(panel.acknowledgeAll()->isVisible());
    ASSERT_EQ(panel.rows().size(), 1); // acknowledged alerts stay listed
    EXPECT_TRUE(panel.rows().front()->alert().acknowledged);
}

TEST_F(MenuBarMonitorTest, ThresholdAndStartStopFollowTheModels)
{
    make({});
    MenuBarMonitorView panel(m_harness.services());
    // Medium is below both offered choices and still reads "High+"; only critical gets the other
    // wording. Both values are set after the panel is built, so the label has to follow the model.
    alerts().setMinimumSeverity(Severity::medium);
    EXPECT_EQ(panel.threshold()->text(), QStringLiteral("Alerts: High+"));
    alerts().setMinimumSeverity(Severity::critical);
    EXPECT_EQ(panel.threshold()->text(), QStringLiteral("Alerts: Critical"));

    LiveMonitor& live = m_harness.services().live();
    // The button reads "Stop Monitoring" from starting on but is disabled until the monitor runs.
    // A failed monitor can be started again, just like an idle one.
    const std::pair<LiveMonitor::State, std::pair<const char*, bool>> cases[] = {
        {LiveMonitor::State::starting(), {"Stop Monitoring", false}},
        {LiveMonitor::State::running(), {"Stop Monitoring", true}},
        {LiveMonitor::State::failed(QStringLiteral("no eslogger")), {"Start Monitoring", true}},
        {LiveMonitor::State::idle(), {"Start Monitoring", true}},
    };
    for (const auto& [state, want] : cases) {
        LiveMonitorTestAccess::setState(live, state);
        EXPECT_EQ(panel.startStop()->text().toStdString(), want.first);
        EXPECT_EQ(panel.startStop()->isEnabled(), want.second) << want.first;
    }
}

TEST_F(MenuBarMonitorTest, ARowClickAsksForTheMonitorScreenAndAcknowledgesNothing)
{
    const auto fixture = fixtureAlerts(3);
    make(fixture);
    // Starting on another screen makes the switch to the monitor screen visible in the store.
    m_harness.services().store().setScreen(Screen::events);
    MenuBarMonitorView panel(m_harness.services());
    show(panel);
    QSignalSpy closing(&panel, &MenuBarMonitorView::closeRequested);
    QTest::mouseClick(panel.rows()[1], Qt::LeftButton);
    settle();
    // No MonitorView exists in this test, so the request stays in the alert center. Acknowledging
    // is left to the screen that takes it, hence all three alerts still count as new.
    EXPECT_EQ(alerts().selectedAlertID(), fixture[1].id);
    EXPECT_EQ(m_harness.services().store().screen(), Screen::monitor);
    EXPECT_EQ(alerts().unacknowledgedCount(), 3);
    EXPECT_EQ(closing.size(), 1);
}

TEST_F(MenuBarMonitorTest, WithTheMonitorScreenShownARowClickSelectsAcknowledgesAndShowsIt)
{
    const auto fixture = fixtureAlerts(4);
    make(fixture);
    FakeDialogs dialogs;
    // The screen only has to exist to take the request; it is not shown here.
    MonitorView screen(m_harness.services(), dialogs);
    MenuBarMonitorView panel(m_harness.services());
    show(panel);
    QTest::mouseClick(panel.rows()[2], Qt::LeftButton);
    settle();
    // Empty because the screen has taken the request and cleared it. That is also what
    // acknowledged the alert, as the previous test shows that the panel alone does not.
    EXPECT_EQ(alerts().selectedAlertID(), std::nullopt);
    EXPECT_EQ(screen.selection(), std::unordered_set<Uuid>{fixture[2].id});
    EXPECT_TRUE(alerts().alerts()[2].acknowledged);
    ASSERT_NE(screen.detail(), nullptr);
    EXPECT_EQ(screen.detail()->alert().id, fixture[2].id);
    // The panel's rows were rebuilt under the click without harm.
    ASSERT_EQ(panel.rows().size(), 4);
    EXPECT_TRUE(panel.rows()[2]->alert().acknowledged);
}

TEST_F(MenuBarMonitorTest, FooterAndEscape)
{
    make({});
    m_harness.services().store().setScreen(Screen::findings);
    MenuBarMonitorView panel(m_harness.services());
    int quits = 0;
    // The quit action is a replaceable callback, so the test can count the click.
    panel.quit = [&quits] { ++quits; };
    show(panel);
    QSignalSpy closing(&panel, &MenuBarMonitorView::closeRequested);

    panel.findChild<QPushButton*>(QStringLiteral("menuBarMonitor.open"))->click();
    EXPECT_EQ(m_harness.services().store().screen(), Screen::findings); // the screen stays
    panel.findChild<QPushButton*>(QStringLiteral("menuBarMonitor.settings"))->click();
    EXPECT_EQ(m_harness.services().store().screen(), Screen::monitor);
    panel.findChild<QPushButton*>(QStringLiteral("menuBarMonitor.quit"))->click();
    EXPECT_EQ(quits, 1);
    // Open, settings and quit have each asked for the panel to close once; Escape below adds the
    // fourth request.
    EXPECT_EQ(closing.size(), 3);
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_EQ(closing.size(), 4);
}

// An unacknowledged alert outranks the monitor's state: the exclamation mark stays when the
// monitor goes from running to idle. Without one, the symbol tells running from idle.
TEST_F(MenuBarMonitorTest, TheTrayIconTakesTheMonitorSymbol)
{
    make({});
    TrayHost tray(m_harness.services());
    EXPECT_EQ(tray.symbol(), QStringLiteral("shield"));
    LiveMonitorTestAccess::setState(m_harness.services().live(), LiveMonitor::State::running());
    EXPECT_EQ(tray.symbol(), QStringLiteral("checkmark.shield.fill"));
    alerts().sendTestAlert();
    EXPECT_EQ(tray.symbol(), QStringLiteral("exclamationmark.shield.fill"));
    LiveMonitorTestAccess::setState(m_harness.services().live(), LiveMonitor::State::idle());
    EXPECT_EQ(tray.symbol(), QStringLiteral("exclamationmark.shield.fill"));
}

TEST_F(MenuBarMonitorTest, LaidOutWithSevenAlertsAndGrabbedForReview)
{
    // Position 3 is an event of the monitor, and 1 and 5 are acknowledged, so the six rows shown
    // mix both kinds and both states. The seventh alert does not fit the list.
    auto fixture = fixtureAlerts(7, 3);
    fixture[1].acknowledged = true;
    fixture[5].acknowledged = true;
    make(fixture);
    LiveMonitorTestAccess::setState(m_harness.services().live(), LiveMonitor::State::running());
    const QString folder = reviewGrabFolder();
    // A new panel is built under each palette. The width and layout checks run even when no folder
    // is set; only saving the picture depends on it.
    forEachReviewPalette([&](const QString& name) {
        MenuBarMonitorView panel(m_harness.services());
        panel.adjustSize();
        show(panel);
        EXPECT_EQ(panel.width(), MenuBarMonitorView::kWidth);
        EXPECT_THAT(LayoutChecks::all(&panel), IsEmpty());
        if (!folder.isEmpty()) {
            EXPECT_TRUE(
                panel.grab().save(folder + QStringLiteral("/menubar-") + name + QStringLiteral(".png")));
        }
    });
    LiveMonitorTestAccess::setState(m_harness.services().live(), LiveMonitor::State::idle());
}

} // namespace
