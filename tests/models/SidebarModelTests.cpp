/*
 * Checks the sidebar's rows, badges and live dot against a real event store, live monitor and
 * alert center. The model draws on these three, so a test changes one of them and reads the result
 * back through the model's roles, finding the row with rowOf(). Captures load in the background,
 * which makes waitIdle() necessary between opening one and looking at its counts. Settings, alerts
 * and the eslogger path all point into a temporary folder, and the notifier, badge and login item
 * are fakes.
 */
#include "../support/LiveMonitorTestAccess.h"
#include "AlertCenterFakes.h"
#include "Alerts/AlertCenter.h"
#include "ES/ESParser.h"
#include "ES/UserResolver.h"
#include "Items/SidebarModel.h"
#include "Live/LiveMonitor.h"
#include "Sample/SampleIncident.h"
#include "Store/EventStore.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QDeadlineTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Builds the sources first and the model last, because SidebarModel is given references to the
// store, the live monitor and the alert center and they must outlive it.
class SidebarModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Set before the AlertCenter is built, so its alerts file lies in the temporary folder and
        // not among the user's own data.
        qputenv("QUESSABRIN_ALERTS_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("alerts.json"))));
        m_liveSettings
            = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("live.ini")), QSettings::IniFormat);
        auto environment = LiveMonitor::defaultEnvironment();
        // Nothing exists at this path, so no real eslogger can start, whatever the machine has
        // installed.
        environment.esloggerPath = m_dir.filePath(QStringLiteral("no-eslogger"));
        m_live = std::make_unique<LiveMonitor>(*m_liveSettings, environment);
        AlertCenterSetup setup;
        setup.settings
            = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("alerts.ini")), QSettings::IniFormat);
        setup.notifier = std::make_unique<FakeNotifier>();
        setup.badge = std::make_unique<FakeBadge>();
        setup.loginItem = std::make_unique<FakeLoginItem>();
        m_alerts = std::make_unique<AlertCenter>(std::move(setup));
        m_model = std::make_unique<SidebarModel>(m_store, *m_live, *m_alerts);
        // Watches the model during every test of the fixture; in Fatal mode a broken model rule,
        // such as wrong row signals, ends the program at once.
        m_tester = std::make_unique<QAbstractItemModelTester>(
            m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    void TearDown() override
    {
        // Goes backwards through the dependencies: the tester watches the model, and the model
        // refers to the alert center and the live monitor. The store and the live settings are
        // members that go later, with the fixture.
        m_tester.reset();
        m_model.reset();
        m_alerts.reset();
        m_live.reset();
        qunsetenv("QUESSABRIN_ALERTS_PATH");
    }

    // Turns the event loop until loading and filtering are over, for at most 60 seconds. A failed
    // ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    void waitIdle()
    {
        const QDeadlineTimer deadline(60000);
        while ((m_store.isBusy() || m_store.isFiltering()) && !deadline.hasExpired())
            QTest::qWait(5);
        ASSERT_FALSE(m_store.isBusy());
    }

    // An invalid QVariant means that the row has no badge, which is different from a badge showing
    // 0.
    QVariant badge(Screen screen) const
    {
        return m_model->index(m_model->rowOf(screen)).data(SidebarModel::BadgeRole);
    }
    bool dot() const
    {
        return m_model->index(m_model->rowOf(Screen::live)).data(SidebarModel::LiveDotRole).toBool();
    }

    QTemporaryDir m_dir;
    EventStore m_store;
    std::unique_ptr<QSettings> m_liveSettings;
    std::unique_ptr<LiveMonitor> m_live;
    std::unique_ptr<AlertCenter> m_alerts;
    std::unique_ptr<SidebarModel> m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

} // namespace

TEST_F(SidebarModelTest, ListsThreeSectionsOfScreensWithTheirSymbols)
{
    // Each row becomes one line of text, "# " before a header and the symbol in brackets after a
    // screen, so a mismatch prints the entire list.
    QStringList rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        const bool header = index.data(SidebarModel::HeaderRole).toBool();
        EXPECT_EQ(m_model->isHeader(row), header);
        // Headers must not be selectable, since no screen stands behind them.
        EXPECT_EQ(bool(index.flags() & Qt::ItemIsSelectable), !header) << row;
        rows.append((header ? QStringLiteral("# ") : QString()) + index.data().toString()
            + (header ? QString()
                      : QStringLiteral(" [") + index.data(SidebarModel::SymbolRole).toString()
                        + QStringLiteral("]")));
    }
    EXPECT_EQ(rows.join(QLatin1Char('\n')).toStdString(), R"(# Analysis
Overview [chart.bar.xaxis]
Events [list.bullet.rectangle]
Processes [point.3.connected.trianglepath.dotted]
Findings [exclamationmark.shield]
File Activity [doc.badge.clock]
Access & Privilege [person.badge.key]
# Collection
Live Monitor [dot.radiowaves.left.and.right]
Background Monitor [bell.badge]
Capture Files [doc.on.doc]
# System
ES Setup [gearshape.2]
Reference [book])");
    for (const Screen screen : kAllScreens)
        EXPECT_EQ(m_model->screenAt(m_model->rowOf(screen)), screen);
    // Row 0 is the Analysis header and 99 lies past the 14 rows, so neither leads to a screen.
    EXPECT_FALSE(m_model->screenAt(0).has_value());
    EXPECT_FALSE(m_model->screenAt(99).has_value());
}

TEST_F(SidebarModelTest, ShowsNoBadgeWhileNothingIsLoaded)
{
    for (const Screen screen : kAllScreens)
        EXPECT_FALSE(badge(screen).isValid()) << rawValue(screen);
    EXPECT_FALSE(dot());
}

TEST_F(SidebarModelTest, CountsTheLoadedCaptureAndGoesBackToNothingAfterCloseAll)
{
    m_store.openSample();
    waitIdle();
    // The expected badge is counted here from the store's findings, taking medium severity and
    // above.
    const auto findings = std::count_if(m_store.findings().begin(), m_store.findings().end(),
        [](const Finding& finding) { return finding.severity >= Severity::medium; });
    // These two guards give the badge check its force: some findings must count and some must not,
    // or a badge showing the total would pass too.
    ASSERT_GT(findings, 0);
    ASSERT_LT(static_cast<std::size_t>(findings), m_store.findings().size()); // some are below medium
    EXPECT_EQ(badge(Screen::events).toLongLong(), static_cast<qint64>(m_store.events()->size()));
    EXPECT_EQ(badge(Screen::processes).toLongLong(), static_cast<qint64>(m_store.processes().size()));
    EXPECT_EQ(badge(Screen::findings).toLongLong(), findings);
    EXPECT_EQ(badge(Screen::sources).toLongLong(), 1);
    EXPECT_FALSE(badge(Screen::dashboard).isValid());
    EXPECT_FALSE(badge(Screen::monitor).isValid());
    const QModelIndex findingsRow = m_model->index(m_model->rowOf(Screen::findings));
    EXPECT_TRUE(findingsRow.data(SidebarModel::BadgeAlertRole).toBool());
    EXPECT_FALSE(m_model->index(m_model->rowOf(Screen::events)).data(SidebarModel::BadgeAlertRole).toBool());

    // The badges have to be gone as soon as closeAll() returns; there is no waiting here.
    m_store.closeAll();
    for (const Screen screen : kAllScreens)
        EXPECT_FALSE(badge(screen).isValid()) << rawValue(screen);
}

TEST_F(SidebarModelTest, CountsUnacknowledgedAlertsInOrange)
{
    QSignalSpy changed(m_model.get(), &QAbstractItemModel::dataChanged);
    m_alerts->raiseMonitorAlert(QStringLiteral("eslogger exited"));
    ASSERT_EQ(m_alerts->unacknowledgedCount(), 1);
    EXPECT_EQ(badge(Screen::monitor).toLongLong(), 1);
    EXPECT_TRUE(m_model->index(m_model->rowOf(Screen::monitor)).data(SidebarModel::BadgeAlertRole).toBool());
    ASSERT_FALSE(changed.isEmpty());
    // The first argument of dataChanged is the top left index, so this proves that the last update
    // was for the monitor row.
    EXPECT_EQ(changed.last().at(0).toModelIndex().row(), m_model->rowOf(Screen::monitor));
    m_alerts->acknowledgeAll();
    EXPECT_FALSE(badge(Screen::monitor).isValid());
    // Lets the alerts file be written while its temporary folder still exists.
    m_alerts->waitForSaved();
}

struct DotCase {
    std::string_view name;
    LiveMonitor::State state;
    bool dot;
};

class SidebarModelDot : public SidebarModelTest, public ::testing::WithParamInterface<DotCase> { };

TEST_P(SidebarModelDot, ShowsOnlyWhileCaptureRuns)
{
    // Starting from running means that the dot has to disappear in the other cases; from idle, a
    // model that never updates would pass them.
    LiveMonitorTestAccess::setState(*m_live, LiveMonitor::State::running());
    LiveMonitorTestAccess::setState(*m_live, GetParam().state);
    EXPECT_EQ(dot(), GetParam().dot);
    // No other row carries the dot.
    for (const Screen screen : kAllScreens) {
        if (screen != Screen::live) {
            EXPECT_FALSE(m_model->index(m_model->rowOf(screen)).data(SidebarModel::LiveDotRole).toBool());
        }
    }
    // Ends the state that was forced by hand before the fixture is torn down.
    m_live->stop();
}

// Only running shows the dot; starting does not count as capturing yet.
const DotCase kDotCases[] = {
    {"running", LiveMonitor::State::running(), true},
    {"starting", LiveMonitor::State::starting(), false},
    {"failed", LiveMonitor::State::failed(QStringLiteral("eslogger not found")), false},
    {"idle", LiveMonitor::State::idle(), false},
};

INSTANTIATE_TEST_SUITE_P(States, SidebarModelDot, ::testing::ValuesIn(kDotCases),
    [](const ::testing::TestParamInfo<DotCase>& info) { return std::string(info.param.name); });

TEST_F(SidebarModelTest, FindingsBelowMediumShowNoBadge)
{
    // One failed authentication of the sample: an isolated failure is an info finding.
    const ESParser::Result sample = ESParser::parse(
        SampleIncident::generate(), SourceID{1}, EventID{1}, false, UserResolver::shared(), 1);
    const auto failure = std::find_if(sample.events.begin(), sample.events.end(),
        [](const ESEvent& event) { return event.type == "authentication" && event.success == false; });
    ASSERT_NE(failure, sample.events.end());
    const QString path = m_dir.filePath(QStringLiteral("one-failure.json"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The raw text of a single event is a complete capture file by itself, so the store loads
    // exactly one event from it.
    file.write(failure->raw.view().data(), static_cast<qint64>(failure->raw.view().size()));
    file.close();

    m_store.open({path});
    waitIdle();
    // There must be findings and all of them below medium; with no findings at all, a missing
    // badge would prove nothing about the severity limit.
    ASSERT_FALSE(m_store.findings().empty());
    for (const Finding& finding : m_store.findings())
        ASSERT_LT(finding.severity, Severity::medium);
    EXPECT_FALSE(badge(Screen::findings).isValid());
    EXPECT_EQ(badge(Screen::events).toLongLong(), 1);
}
