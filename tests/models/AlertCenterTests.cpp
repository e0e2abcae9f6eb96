/*
 * Runs an alert center over a settings file and an alerts file in a temporary folder, and checks
 * its list, signals, platform calls and files. The fixture builds the center with recorders that
 * the center owns, keeping plain pointers to them so that tests can look inside. Tests feed in
 * findings, monitor alerts and test alerts, then compare the list in memory with what was posted,
 * counted and saved. Saving runs in the background, so a test waits for it before it looks at the
 * file. Calling start() again stands for a relaunch: it destroys the old center first and replaces
 * the recorders.
 */
#include "Alerts/AlertCenter.h"
#include "ES/UserResolver.h"

#include "ES/EventFormatter.h"
#include "Model/Uuid.h"

#include "AlertCenterFakes.h"
#include "Alerts/AlertsSaver.h"

#include "../support/PoolGate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono;

// Counts from the epoch, with the milliseconds added on top: at(1772373909, 250) is 2026-03-01
// 14:05:09.250 UTC.
TimePoint at(std::int64_t seconds, std::int64_t millis = 0)
{
    return TimePoint{std::chrono::seconds{seconds} + std::chrono::milliseconds{millis}};
}

// The summary is fixed and the time has a default, so two findings with the same rule get the same
// key unless a test passes another time. The id is new on each call, which shows that duplicates
// are not recognised by it.
Finding finding(
    std::string rule, Severity severity, TimePoint time = at(1772373909, 250), std::vector<EventID> ids = {})
{
    Finding f;
    f.id = randomUuid();
    f.rule = std::move(rule);
    f.category = "Credential Access";
    f.severity = severity;
    f.technique = "T1110";
    f.time = time;
    f.summary = "12 failed logins";
    f.explanation = "Many failures in a row.";
    f.eventIDs = std::move(ids);
    f.user = "root";
    f.process = "sshd (412)";
    return f;
}

// The id drives the other values: event(3) happens at 1772373903 and has pid 103. Two events given
// the same id therefore differ only in their type.
ESEvent event(std::int64_t id, std::string type = "exec")
{
    ESEvent e;
    e.id = EventID{id};
    e.type = std::move(type);
    e.time = at(1772373900 + id);
    e.process.edit().pid = static_cast<std::int32_t>(100 + id);
    e.process.edit().path = "/usr/bin/login";
    return e;
}

// The result points into the given vector, so it must be made after the last event is added and
// used before the vector goes away.
std::vector<const ESEvent*> pointers(const std::vector<ESEvent>& events)
{
    std::vector<const ESEvent*> out;
    for (const auto& e : events)
        out.push_back(&e);
    return out;
}

// A file that cannot be opened reads as empty, so a comparison with expected content fails rather
// than crashes.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<std::string> rules(const std::vector<MonitorAlert>& alerts)
{
    std::vector<std::string> out;
    for (const auto& a : alerts)
        out.push_back(a.rule);
    return out;
}

// One alert center over a private settings file and alerts path, with the
// platform replaced by recorders. `restart()` builds a new center over the
// same files, as the next launch would.
class AlertCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Neither folder in this path exists yet, which lets tests check that start-up creates
        // nothing and that the first save makes them.
        m_alertsPath = m_dir.filePath(QStringLiteral("data/Quessabrin/alerts.json"));
        qputenv("QUESSABRIN_ALERTS_PATH", QFile::encodeName(m_alertsPath));
    }
    void TearDown() override
    {
        // The center goes first, while the variable and the temporary folder are still there for
        // its last writes. The recorder pointers dangle from here on.
        m_center.reset();
        qunsetenv("QUESSABRIN_ALERTS_PATH");
    }

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }

    // Ends any earlier center before building the next, which also frees the lock on the alerts
    // file that the new one would otherwise find taken. References and recorder pointers from an
    // earlier call are dead afterwards.
    AlertCenter& start()
    {
        m_center.reset(); // the old one saves and writes its settings first
        m_center = std::make_unique<AlertCenter>(recordingSetup());
        return *m_center;
    }

    // The private settings and recorders the next center gets.
    AlertCenterSetup recordingSetup()
    {
        AlertCenterSetup setup;
        setup.settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
        auto notifier = std::make_unique<FakeNotifier>();
        auto badge = std::make_unique<FakeBadge>();
        auto loginItem = std::make_unique<FakeLoginItem>();
        // Copied at construction, so a test that wants another initial status sets m_loginStatus
        // before it calls start().
        loginItem->current = m_loginStatus;
        // The addresses are kept before ownership moves into the setup. The pointers follow the
        // newest setup: after a second center is built beside the first, they refer to the second
        // one's recorders.
        m_notifier = notifier.get();
        m_badge = badge.get();
        m_loginItem = loginItem.get();
        setup.notifier = std::move(notifier);
        setup.badge = std::move(badge);
        setup.loginItem = std::move(loginItem);
        return setup;
    }

    // The settings file as another program would read it.
    QVariant stored(const QString& key)
    {
        // Needs a running center. The wait comes first so that the separate settings object below
        // does not look before pending work is done.
        m_center->waitForSaved();
        QSettings settings(settingsPath(), QSettings::IniFormat);
        return settings.value(key);
    }
    void writeSettings(const QByteArray& ini)
    {
        QFile file(settingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    void writeAlertsFile(const QByteArray& bytes)
    {
        // Opening a file for writing does not create its parent folders, so they are made here.
        // The file closes at the end of this helper, before the center under test reads it.
        QDir().mkpath(QFileInfo(m_alertsPath).path());
        QFile file(m_alertsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    std::vector<MonitorAlert> fileAlerts()
    {
        m_center->waitForSaved();
        // Goes through the real reader rather than the center's list. A missing or unreadable file
        // fails the test here, so tests that expect no file check for its existence instead.
        const auto read = AlertsFile::read(QFile::encodeName(m_alertsPath).toStdString());
        EXPECT_EQ(read.status, AlertsFile::ReadResult::Status::loaded) << read.error;
        return read.alerts;
    }

    QTemporaryDir m_dir;
    QString m_alertsPath;
    LoginItemStatus m_loginStatus = LoginItemStatus::notRegistered;
    std::unique_ptr<AlertCenter> m_center;
    // These three are not owned: the center holds the objects and destroys them.
    FakeNotifier* m_notifier = nullptr;
    FakeBadge* m_badge = nullptr;
    FakeLoginItem* m_loginItem = nullptr;
};

// ---- Settings ----

TEST_F(AlertCenterTest, FirstStartHasTheDefaultsAndStoresOnlyAutostart)
{
    AlertCenter& center = start();
    EXPECT_EQ(center.minimumSeverity(), Severity::high);
    EXPECT_TRUE(center.keepRunningInBackground());
    EXPECT_TRUE(center.notificationsEnabled());
    EXPECT_TRUE(center.playSound());
    EXPECT_FALSE(center.startCaptureAtLaunch());
    EXPECT_TRUE(center.showMenuBarIcon());
    EXPECT_TRUE(center.openWindowAtLaunch());
    EXPECT_FALSE(center.muted());
    EXPECT_FALSE(center.lastError());
    EXPECT_FALSE(center.selectedAlertID());
    EXPECT_TRUE(center.alerts().empty());
    EXPECT_EQ(m_notifier->authorizationRequests, 0); // nothing stored under "monitor.notify"
    EXPECT_FALSE(QFile::exists(m_alertsPath)); // nothing is created at start

    // Ends the center so that its settings are written before the file is examined.
    m_center.reset();
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // The other defaults live in code and are not written, so an absent key still means "never
    // chosen". That difference matters for notifications: they default to on, yet permission is
    // not requested until a true is stored.
    EXPECT_EQ(settings.allKeys(), QStringList{QStringLiteral("monitor.autostart")});
    EXPECT_FALSE(settings.value(QStringLiteral("monitor.autostart")).toBool());
}

TEST_F(AlertCenterTest, SettingsKeepTheirMeaningAcrossAnIniRestart)
{
    {
        // Each setter gets the opposite of its default, or another severity, so a value that was
        // not saved would come back as the default and fail below. The center itself lives on past
        // this block, until the next start() destroys it.
        AlertCenter& center = start();
        center.setMinimumSeverity(Severity::low);
        center.setKeepRunningInBackground(false);
        center.setNotificationsEnabled(false);
        center.setPlaySound(false);
        center.setStartCaptureAtLaunch(true);
        center.setShowMenuBarIcon(false);
        center.setOpenWindowAtLaunch(false);
    }
    AlertCenter& center = start();
    EXPECT_EQ(center.minimumSeverity(), Severity::low);
    EXPECT_FALSE(center.keepRunningInBackground());
    EXPECT_FALSE(center.notificationsEnabled());
    EXPECT_FALSE(center.playSound());
    EXPECT_TRUE(center.startCaptureAtLaunch());
    EXPECT_FALSE(center.showMenuBarIcon());
    EXPECT_FALSE(center.openWindowAtLaunch());
    EXPECT_EQ(m_notifier->authorizationRequests, 0);
    // Severities are stored as numbers: low is 1, medium 2, high 3 and critical 4.
    EXPECT_EQ(stored(QStringLiteral("monitor.minSeverity")).toInt(), 1);
}

TEST_F(AlertCenterTest, StoredTextIsReadByMeaning)
{
    struct Case {
        const char* ini;
        Severity severity;
        bool notify;
        bool sound;
        int wantStoredSeverity;
    };
    // A number outside the range, such as 7 or -1, and plain junk both read as high, and 3 is
    // written in their place; "4.0" counts as 4. For the flags, 1, true and yes mean on, while 0,
    // false, no, junk and an empty value mean off. An empty sound value thus differs from a
    // missing one, which gives the default of on.
    const Case cases[] = {
        {"monitor.minSeverity=2\nmonitor.notify=true\nmonitor.sound=false\n", Severity::medium, true, false,
            2},
        {"monitor.minSeverity=7\nmonitor.notify=false\nmonitor.sound=1\n", Severity::high, false, true, 3},
        {"monitor.minSeverity=-1\nmonitor.notify=0\nmonitor.sound=yes\n", Severity::high, false, true, 3},
        {"monitor.minSeverity=4.0\nmonitor.notify=1\nmonitor.sound=no\n", Severity::critical, true, false, 4},
        {"monitor.minSeverity=junk\nmonitor.notify=junk\nmonitor.sound=\n", Severity::high, false, false, 3},
    };
    for (const Case& c : cases) {
        // The old center has to go before the file is written. Left to start(), it would write its
        // own settings over the text this case is about to test.
        m_center.reset();
        // The settings library keeps keys without a group under this section in the INI format;
        // the dots in the names do not make groups.
        writeSettings(QByteArray("[General]\n") + c.ini);
        AlertCenter& center = start();
        EXPECT_EQ(center.minimumSeverity(), c.severity) << c.ini;
        EXPECT_EQ(center.notificationsEnabled(), c.notify) << c.ini;
        EXPECT_EQ(center.playSound(), c.sound) << c.ini;
        // Only a stored true asks for permission, and it asks at every start.
        EXPECT_EQ(m_notifier->authorizationRequests, c.notify ? 1 : 0) << c.ini;
        EXPECT_EQ(stored(QStringLiteral("monitor.minSeverity")).toInt(), c.wantStoredSeverity) << c.ini;
    }
}

TEST_F(AlertCenterTest, SettersWriteEveryTimeButSignalOnlyChanges)
{
    AlertCenter& center = start();
    QSignalSpy sound(&center, &AlertCenter::playSoundChanged);
    QSignalSpy severity(&center, &AlertCenter::minimumSeverityChanged);
    center.setPlaySound(true); // unchanged
    EXPECT_EQ(sound.size(), 0);
    // A fresh settings file has no sound key, so finding one here proves that setting the
    // unchanged value wrote it.
    EXPECT_TRUE(stored(QStringLiteral("monitor.sound")).toBool());
    center.setPlaySound(false);
    EXPECT_EQ(sound.size(), 1);
    center.setMinimumSeverity(Severity::high);
    EXPECT_EQ(severity.size(), 0);
    center.setMinimumSeverity(Severity::critical);
    EXPECT_EQ(severity.size(), 1);

    // The count is compared with its value just before, so the test does not depend on what
    // start-up asked for. Turning notifications on asks for permission; turning them off does not.
    const int before = m_notifier->authorizationRequests;
    center.setNotificationsEnabled(true); // unchanged, but asking again is harmless
    EXPECT_EQ(m_notifier->authorizationRequests, before + 1);
    center.setNotificationsEnabled(false);
    EXPECT_EQ(m_notifier->authorizationRequests, before + 1);
}

TEST_F(AlertCenterTest, NotificationStatusIsFetchedAfterCreation)
{
    AlertCenter& center = start();
    EXPECT_EQ(center.notificationStatus(), NotificationAuthorization::notDetermined);
    QSignalSpy changed(&center, &AlertCenter::notificationStatusChanged);
    // The first fetch waits for the event loop, so the status is still undetermined when the
    // constructor returns and an observer connected by then hears the change. The later refresh
    // needs no loop because the fake answers within the call.
    QCoreApplication::processEvents();
    EXPECT_EQ(center.notificationStatus(), NotificationAuthorization::authorized);
    EXPECT_EQ(changed.size(), 1);
    m_notifier->status = NotificationAuthorization::denied;
    center.refreshNotificationStatus();
    EXPECT_EQ(center.notificationStatus(), NotificationAuthorization::denied);
}

// ---- Intake ----

TEST_F(AlertCenterTest, EachFindingAlertsOnce)
{
    AlertCenter& center = start();
    // The key is made of rule, millisecond and summary. The first two findings share one, and the
    // third is a millisecond later, so three findings make two alerts.
    const std::vector<Finding> findings = {
        finding("Password brute force", Severity::high),
        finding("Password brute force", Severity::high), // same rule, millisecond and summary
        finding("Password brute force", Severity::high, at(1772373909, 251)),
    };
    center.handle(findings, {});
    EXPECT_EQ(center.alerts().size(), 2u);
    // Every later analysis of the buffer reports them again.
    center.handle(findings, {});
    EXPECT_EQ(center.alerts().size(), 2u);
    EXPECT_TRUE(center.hasSeen("Password brute force|1772373909250|12 failed logins"));

    // The key keeps the millisecond, so a restart still knows the finding
    // although the file keeps whole seconds.
    AlertCenter& again = start();
    // Loading the history also fills the set of seen keys, which is how the new center recognises
    // findings it never handled itself.
    EXPECT_EQ(again.alerts().size(), 2u);
    again.handle(findings, {});
    EXPECT_EQ(again.alerts().size(), 2u);

    // Cleared alerts stay seen for the rest of the run.
    again.clearAll();
    // The seen keys are kept apart from the list. If clearing forgot them, the next analysis of
    // the same events would bring back the alerts just removed.
    again.handle(findings, {});
    EXPECT_TRUE(again.alerts().empty());
}

TEST_F(AlertCenterTest, FindingsBelowTheMinimumAreNotMarkedSeen)
{
    AlertCenter& center = start();
    const std::vector<Finding> findings = {finding("Odd login", Severity::medium)};
    center.handle(findings, {});
    EXPECT_TRUE(center.alerts().empty());
    // A finding that is too mild leaves no trace. Marking it seen would hide it for good, even
    // after the user lowers the minimum, which the second half of this test does.
    EXPECT_EQ(center.seenKeys().size(), 0u);
    EXPECT_TRUE(m_notifier->posted.empty());
    EXPECT_FALSE(QFile::exists(m_alertsPath)); // nothing new, nothing saved

    center.setMinimumSeverity(Severity::medium);
    center.handle(findings, {});
    ASSERT_EQ(center.alerts().size(), 1u);
    EXPECT_EQ(center.alerts()[0].severityRaw, 2);
}

TEST_F(AlertCenterTest, AlertCopiesTheFindingAndTheLastFiveEvents)
{
    AlertCenter& center = start();
    std::vector<ESEvent> events;
    for (std::int64_t id = 1; id <= 6; ++id)
        events.push_back(event(id));
    events.push_back(event(4, "open")); // a second event with id 4: the first one counts
    const auto list = pointers(events);

    // The last five ids are taken first and looked up afterwards. Of 4, 5, 6, 7 and 8 only the
    // first three are in the buffer, so the evidence has three lines; it is not topped up from ids
    // 2 and 3.
    Finding f = finding("Password brute force", Severity::critical, at(1772373909, 250),
        {EventID{1}, EventID{2}, EventID{3}, EventID{4}, EventID{5}, EventID{6}, EventID{7}, EventID{8}});
    // An absent technique must stay absent in the alert instead of turning into an empty text.
    f.technique.reset();
    center.handle(std::vector{f}, list);

    ASSERT_EQ(center.alerts().size(), 1u);
    const MonitorAlert& alert = center.alerts()[0];
    EXPECT_EQ(alert.kind, MonitorAlert::Kind::finding);
    EXPECT_EQ(alert.key, "Password brute force|1772373909250|12 failed logins");
    EXPECT_EQ(alert.eventTime, f.time);
    EXPECT_EQ(alert.severityRaw, 4);
    EXPECT_EQ(alert.rule, f.rule);
    EXPECT_EQ(alert.category, f.category);
    EXPECT_FALSE(alert.technique);
    EXPECT_EQ(alert.summary, f.summary);
    EXPECT_EQ(alert.explanation, f.explanation);
    EXPECT_EQ(alert.user, "root");
    EXPECT_EQ(alert.process, "sshd (412)");
    EXPECT_FALSE(alert.acknowledged);
    // The alert gets an id of its own, so the finding's id cannot be used to look it up.
    EXPECT_NE(alert.id, f.id);
    // Ids 4 to 8: 7 and 8 are gone from the buffer.
    EXPECT_EQ(alert.evidence,
        (std::vector{EventFormatter::text(events[3], UserResolver::shared()),
            EventFormatter::text(events[4], UserResolver::shared()),
            EventFormatter::text(events[5], UserResolver::shared())}));

    // A finding whose events are all gone still alerts, without evidence.
    center.handle(std::vector{finding("Gone", Severity::high, at(1), {EventID{99}})}, list);
    ASSERT_EQ(center.alerts().size(), 2u);
    EXPECT_TRUE(center.alerts()[0].evidence.empty());
}

TEST_F(AlertCenterTest, NewestBatchGoesFirstInReverseOrder)
{
    AlertCenter& center = start();
    center.handle(std::vector{finding("existing", Severity::high)}, {});
    // Connected after the first batch, so the spy counts only the second: three findings handled
    // together give one signal.
    QSignalSpy changed(&center, &AlertCenter::alertsChanged);
    center.handle(std::vector{finding("first", Severity::high), finding("second", Severity::high),
                      finding("third", Severity::high)},
        {});
    EXPECT_EQ(rules(center.alerts()), (std::vector<std::string>{"third", "second", "first", "existing"}));
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(rules(fileAlerts()), rules(center.alerts()));
    // The badge shows the unacknowledged alerts in the whole list, one old and three new, and not
    // just the size of the batch.
    EXPECT_EQ(m_badge->counts.back(), 4);
}

// The saver writes one list at a time, in order; a list still waiting for
// its turn gives way to a newer one, and the file ends with the newest.
TEST(AlertsSaver, WritesOneAtATimeAndTheNewestLast)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = QFile::encodeName(dir.filePath(QStringLiteral("alerts.json"))).toStdString();
    // The length of a list serves as its mark, so the number of alerts read at the end tells which
    // save reached the disk last.
    const auto listOf = [](int count) {
        std::vector<MonitorAlert> alerts(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            MonitorAlert& alert = alerts[static_cast<std::size_t>(i)];
            alert.id = randomUuid();
            alert.kind = MonitorAlert::Kind::monitor;
            alert.key = "test|" + std::to_string(i);
            alert.rule = "rule " + std::to_string(i);
            alert.user = "\u2014";
        }
        return alerts;
    };
    AlertsSaver saver(path);
    int writes = 0;
    // The handler captures the counter by reference, so the saver must be idle before this test
    // returns. Each completed write reports once, and a list that gave way reports nothing.
    QObject::connect(&saver, &AlertsSaver::finished,
        [&](const std::optional<QString>& error, const std::optional<QString>&) {
            EXPECT_EQ(error, std::nullopt);
            ++writes;
        });
    {
        // Without the gate the first write could finish before the next save is requested, and the
        // number of writes would depend on timing. The end of the block opens it.
        PoolGate full; // the first write waits in the pool's queue while the others are asked for
        saver.save(listOf(1));
        saver.save(listOf(2));
        saver.save(listOf(3));
    }
    saver.waitForIdle();
    EXPECT_EQ(writes, 2) << "the first list, then the newest: the one that waited gave way to it";
    const auto read = AlertsFile::read(path);
    ASSERT_EQ(read.status, AlertsFile::ReadResult::Status::loaded);
    EXPECT_EQ(read.alerts.size(), 3u);
}

TEST_F(AlertCenterTest, ListIsCappedAtAThousandOnlyWhenAdding)
{
    std::vector<MonitorAlert> many;
    for (int i = 0; i < 1500; ++i) {
        MonitorAlert alert;
        alert.id = randomUuid();
        alert.kind = MonitorAlert::Kind::monitor;
        alert.key = "test|" + std::to_string(i);
        alert.rule = "old " + std::to_string(i);
        alert.user = "\u2014";
        many.push_back(alert);
    }
    writeAlertsFile(QByteArray::fromStdString(AlertsFile::encode(many)));

    AlertCenter& center = start();
    // Loading does not cut the list, so a long history survives a launch in which nothing is
    // added.
    EXPECT_EQ(center.alerts().size(), 1500u);
    EXPECT_EQ(m_badge->counts, std::vector<int>{1500});
    center.raiseMonitorAlert(QStringLiteral("eslogger exited"));
    ASSERT_EQ(center.alerts().size(), 1000u);
    // The new alert goes in front of the 1500, making 1501, and the list is then cut to 1000. What
    // stays is the new one and "old 0" to "old 998"; the entries at the far end are dropped.
    EXPECT_EQ(center.alerts().front().rule, "Background monitoring stopped");
    EXPECT_EQ(center.alerts().back().rule, "old 998");
    EXPECT_EQ(fileAlerts().size(), 1000u);
}

TEST_F(AlertCenterTest, MonitorAndTestAlerts)
{
    AlertCenter& center = start();
    center.raiseMonitorAlert(QStringLiteral("eslogger exited with status 1"));
    center.sendTestAlert();
    ASSERT_EQ(center.alerts().size(), 2u);

    const MonitorAlert& test = center.alerts()[0];
    EXPECT_EQ(test.kind, MonitorAlert::Kind::monitor);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // The prefix is five characters long, which is why the UUID is read from position 5.
    EXPECT_EQ(test.key.rfind("test|", 0), 0u);
    EXPECT_TRUE(parseUuid(test.key.substr(5)));
    EXPECT_EQ(test.rule, "Test alert");
    EXPECT_EQ(test.category, "Monitor");
    EXPECT_EQ(test.severityRaw, 3);
    EXPECT_EQ(test.summary, "This is what a High or Critical finding will look like.");
    EXPECT_EQ(test.explanation,
        "Sent from the Background Monitor settings to check that notifications are delivered.");
    // A test alert names some user, whereas a monitor alert has a dash in that place, as checked
    // further down.
    EXPECT_FALSE(test.user.empty());
    EXPECT_FALSE(test.technique);
    EXPECT_FALSE(test.process);
    EXPECT_TRUE(test.evidence.empty());

    const MonitorAlert& stopped = center.alerts()[1];
    EXPECT_EQ(stopped.key.rfind("monitor|", 0), 0u);
    EXPECT_EQ(stopped.rule, "Background monitoring stopped");
    EXPECT_EQ(stopped.summary, "eslogger exited with status 1");
    EXPECT_EQ(stopped.explanation,
        "Live capture ended without being stopped from Quessabrin, so new activity is no longer being "
        "checked. "
        "Restart monitoring from the menu bar or the Background Monitor screen.");
    EXPECT_EQ(stopped.user, "\u2014");
    EXPECT_EQ(stopped.severityRaw, 3);
    EXPECT_EQ(center.seenKeys().size(), 0u); // only finding keys are remembered
}

TEST(AlertKeys, MillisecondsAndSecondsAreWrittenExactly)
{
    Finding f;
    f.rule = "r";
    // The bar inside the summary goes into the key as it is, without escaping.
    f.summary = "s|t";
    // The extra 999 microseconds are cut off, not rounded up, so the key keeps 250 and not 251.
    f.time = at(1772373909, 250) + microseconds{999};
    EXPECT_EQ(AlertCenter::findingKey(f), "r|1772373909250|s|t");
    // This time is -1500.3 milliseconds. Cutting toward zero gives -1500, where rounding down
    // would give -1501.
    f.time = TimePoint{-std::chrono::milliseconds{1500}} - microseconds{300};
    EXPECT_EQ(AlertCenter::findingKey(f), "r|-1500|s|t"); // toward zero

    // Monitor keys count in seconds with at least one decimal and as many more as the time needs,
    // here down to the microsecond: .0, .5 and .250125.
    EXPECT_EQ(AlertCenter::monitorKey(at(1772373909)), "monitor|1772373909.0");
    EXPECT_EQ(AlertCenter::monitorKey(at(1772373909, 500)), "monitor|1772373909.5");
    EXPECT_EQ(AlertCenter::monitorKey(at(1772373909, 250) + microseconds{125}), "monitor|1772373909.250125");
}

// ---- Notifications ----

TEST_F(AlertCenterTest, FewAlertsNotifyOneByOneManyAsOneSummary)
{
    AlertCenter& center = start();
    center.handle(
        std::vector{finding("a", Severity::high), finding("b", Severity::high), finding("c", Severity::high)},
        {});
    // Three alerts are still posted one by one, and in the order of the findings, although the
    // list itself puts the newest first.
    ASSERT_EQ(m_notifier->posted.size(), 3u);
    EXPECT_EQ(m_notifier->posted[0].title, QStringLiteral("High: a"));
    EXPECT_EQ(m_notifier->posted[2].title, QStringLiteral("High: c"));

    m_notifier->posted.clear();
    center.handle(
        std::vector{finding("d", Severity::high), finding("e", Severity::high), finding("f", Severity::high),
            finding("g", Severity::high), finding("h", Severity::high)},
        {});
    ASSERT_EQ(m_notifier->posted.size(), 1u);
    // Five alerts make a single notification whose body names the first four rules. The fifth,
    // "h", does not appear there.
    EXPECT_EQ(m_notifier->posted[0].body, QStringLiteral("\u2022 d\n\u2022 e\n\u2022 f\n\u2022 g"));
}

TEST_F(AlertCenterTest, MutedOrDisabledPostsOnlyTheTestAlert)
{
    AlertCenter& center = start();
    center.setMuted(true);
    center.raiseMonitorAlert(QStringLiteral("stopped"));
    center.handle(std::vector{finding("a", Severity::critical)}, {});
    EXPECT_TRUE(m_notifier->posted.empty());
    // Muting holds back the notification only; the alert still joins the list.
    EXPECT_EQ(center.alerts().size(), 2u); // still recorded
    // A test alert is posted even while muted, since its purpose is to show whether notifications
    // arrive. The same holds below with notifications turned off.
    center.sendTestAlert();
    ASSERT_EQ(m_notifier->posted.size(), 1u);
    EXPECT_EQ(m_notifier->posted[0].title, QStringLiteral("Test alert"));

    center.setMuted(false);
    center.setNotificationsEnabled(false);
    center.raiseMonitorAlert(QStringLiteral("stopped again"));
    EXPECT_EQ(m_notifier->posted.size(), 1u);
    center.sendTestAlert();
    EXPECT_EQ(m_notifier->posted.size(), 2u);

    center.setNotificationsEnabled(true);
    center.setPlaySound(false);
    center.raiseMonitorAlert(QStringLiteral("and again"));
    ASSERT_EQ(m_notifier->posted.size(), 3u);
    EXPECT_FALSE(m_notifier->posted[2].sound);
    // Entry 1 is the second test alert, posted before the sound was turned off. The setting
    // therefore applies to later notifications and leaves earlier ones alone.
    EXPECT_TRUE(m_notifier->posted[1].sound);
}

TEST_F(AlertCenterTest, ClickingANotificationSelectsItsAlert)
{
    AlertCenter& center = start();
    // The default minimum of high would drop the medium finding, leaving three alerts and three
    // separate notifications. With all four let through there is one summary to click.
    center.setMinimumSeverity(Severity::info);
    center.handle(std::vector{finding("m", Severity::medium), finding("h", Severity::high),
                      finding("c", Severity::critical), finding("c2", Severity::critical)},
        {});
    ASSERT_EQ(m_notifier->posted.size(), 1u);
    QSignalSpy clicked(&center, &AlertCenter::alertNotificationClicked);
    m_notifier->click(m_notifier->posted[0].alertID);
    ASSERT_EQ(clicked.size(), 1);
    ASSERT_TRUE(center.selectedAlertID());
    // The summary leads to the first of the most severe alerts.
    const auto selected = std::find_if(center.alerts().begin(), center.alerts().end(),
        [&](const auto& a) { return a.id == *center.selectedAlertID(); });
    ASSERT_NE(selected, center.alerts().end());
    EXPECT_EQ(selected->rule, "c");

    // A missing or malformed id clears the selection and still leads to the monitor.
    for (const QString& malformed : {QStringLiteral("not a uuid"), QString()}) {
        // Selected again in each round, because the previous click cleared it and an empty
        // selection would prove nothing. The iterator stays valid since clicks do not change the
        // list.
        center.setSelectedAlertID(selected->id);
        m_notifier->click(malformed);
        EXPECT_FALSE(center.selectedAlertID()) << malformed.toStdString();
    }
    // One click with a good id and two with malformed ones: the signal is sent for each.
    EXPECT_EQ(clicked.size(), 3);
}

// ---- List changes ----

TEST_F(AlertCenterTest, AcknowledgeUpdatesTheBadgeAndTheFile)
{
    AlertCenter& center = start();
    std::vector<Finding> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(finding("rule " + std::to_string(i), Severity::high));
    center.handle(twelve, {});
    EXPECT_EQ(center.unacknowledgedCount(), 12);
    EXPECT_EQ(m_badge->counts.back(), 12);

    const Uuid first = center.alerts()[0].id;
    center.acknowledge(first);
    EXPECT_EQ(center.unacknowledgedCount(), 11);
    EXPECT_EQ(m_badge->counts.back(), 11);
    // The alert keeps its place in the list when it is acknowledged, so it is still the first
    // entry in the file.
    EXPECT_TRUE(fileAlerts()[0].acknowledged);

    // An unknown id changes nothing: no save, no badge.
    QFile::remove(m_alertsPath);
    // The file was deleted just before, so whether it comes back shows if a save took place.
    const auto badgeCalls = m_badge->counts.size();
    center.acknowledge(randomUuid());
    center.waitForSaved();
    EXPECT_FALSE(QFile::exists(m_alertsPath));
    EXPECT_EQ(m_badge->counts.size(), badgeCalls);

    // Acknowledging again saves, without telling observers.
    QSignalSpy changed(&center, &AlertCenter::alertsChanged);
    center.acknowledge(first);
    center.waitForSaved();
    EXPECT_TRUE(QFile::exists(m_alertsPath));
    // The alert was already acknowledged, so the list did not change and no signal is due, even
    // though the save was made.
    EXPECT_EQ(changed.size(), 0);

    center.acknowledgeAll();
    EXPECT_EQ(center.unacknowledgedCount(), 0);
    EXPECT_EQ(m_badge->counts.back(), 0);
    // The count is still 1 after the earlier single acknowledgements, so only acknowledging
    // everything removes the delivered notifications.
    EXPECT_EQ(m_notifier->removeAllCalls, 1);
    for (const auto& alert : fileAlerts())
        EXPECT_TRUE(alert.acknowledged);
}

TEST_F(AlertCenterTest, DeleteAndClearAll)
{
    AlertCenter& center = start();
    center.handle(
        std::vector{finding("a", Severity::high), finding("b", Severity::high), finding("c", Severity::high)},
        {});
    // The list runs c, b, a, so index 1 is the middle alert.
    const Uuid b = center.alerts()[1].id;
    center.setSelectedAlertID(b);
    // The unknown id in the set is passed over and does not stop the other from being deleted.
    center.deleteAlerts({b, randomUuid()});
    EXPECT_EQ(rules(center.alerts()), (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(center.selectedAlertID(), b); // left alone
    EXPECT_EQ(m_notifier->removeAllCalls, 0);
    EXPECT_EQ(rules(fileAlerts()), (std::vector<std::string>{"c", "a"}));

    QFile::remove(m_alertsPath);
    // The file was removed first, so reading two alerts from it below proves that this call wrote
    // it again. An unmatched id in acknowledge() saves nothing, unlike here.
    center.deleteAlerts({randomUuid()}); // nothing matched: still saved
    EXPECT_EQ(fileAlerts().size(), 2u);

    center.clearAll();
    EXPECT_TRUE(center.alerts().empty());
    EXPECT_TRUE(fileAlerts().empty());
    EXPECT_EQ(m_badge->counts.back(), 0);
    EXPECT_EQ(m_notifier->removeAllCalls, 1);
}

// ---- Alerts file ----

TEST_F(AlertCenterTest, FirstSaveCreatesTheFolderAndAnOwnerOnlyFile)
{
    AlertCenter& center = start();
    EXPECT_EQ(center.alertsPath(), m_alertsPath);
    center.sendTestAlert();
    center.waitForSaved();
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(m_alertsPath).constData(), &info), 0);
    // The mask covers the permission bits and the set-id and sticky bits, so the mode must be
    // exactly read and write for the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_FALSE(center.lastError());
}

TEST(AlertCenterPath, EnvironmentNamesTheFileElseTheDataFolder)
{
    // The value alone cannot tell an unset variable from an empty one, so both facts are kept and
    // the variable is put back only if it was there.
    const QByteArray old = qgetenv("QUESSABRIN_ALERTS_PATH");
    const bool had = qEnvironmentVariableIsSet("QUESSABRIN_ALERTS_PATH");
    qputenv("QUESSABRIN_ALERTS_PATH", "history dir/alerts.json");
    // A relative path is resolved against the current folder, so the result is absolute either
    // way.
    EXPECT_EQ(AlertCenter::defaultAlertsPath(),
        QDir::current().absoluteFilePath(QStringLiteral("history dir/alerts.json")));
    qputenv("QUESSABRIN_ALERTS_PATH", "/tmp/q/alerts.json");
    EXPECT_EQ(AlertCenter::defaultAlertsPath(), QStringLiteral("/tmp/q/alerts.json"));
    qunsetenv("QUESSABRIN_ALERTS_PATH");
    EXPECT_EQ(AlertCenter::defaultAlertsPath(),
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Quessabrin/alerts.json"));
    if (had)
        qputenv("QUESSABRIN_ALERTS_PATH", old);
}

TEST_F(AlertCenterTest, UndecodableHistoryIsKeptAsideBeforeTheNextSave)
{
    // This is valid JSON, but the entry lacks most of its keys, so it parses and still cannot be
    // decoded into an alert.
    const QByteArray broken = R"([{"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "kind": "finding"}])";
    writeAlertsFile(broken);
    AlertCenter& center = start();
    EXPECT_TRUE(center.alerts().empty());
    ASSERT_TRUE(center.lastError()); // the user learns why the list is empty
    EXPECT_TRUE(center.lastError()->startsWith(QStringLiteral("Couldn't read alert history: ")))
        << center.lastError()->toStdString();
    EXPECT_EQ(m_badge->counts, std::vector<int>{0});
    EXPECT_EQ(readFile(m_alertsPath), broken); // untouched until a save

    center.sendTestAlert();
    // The first save moves the broken file aside and then writes the new list at the same path, so
    // exactly the new alert is read here.
    EXPECT_EQ(fileAlerts().size(), 1u);
    const QStringList kept = QDir(QFileInfo(m_alertsPath).path())
                                 .entryList({QStringLiteral("alerts.json.unreadable-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile old(QFileInfo(m_alertsPath).dir().filePath(kept[0]));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), broken);
    ASSERT_TRUE(center.lastError());
    // The error now names the file that was set aside, so the user can find the old history.
    EXPECT_TRUE(center.lastError()->contains(kept[0])) << center.lastError()->toStdString();

    // Set aside once: later saves just write.
    center.sendTestAlert();
    center.waitForSaved();
    EXPECT_EQ(
        QDir(QFileInfo(m_alertsPath).path()).entryList({QStringLiteral("alerts.json.unreadable-*")}).size(),
        1);
}

// With a file name near the longest the file system takes, the unreadable
// history is still moved aside (under a name cut to fit), so every save
// succeeds and every alert is there at the next start.
TEST_F(AlertCenterTest, UnreadableHistoryUnderALongNameLosesNoAlert)
{
    // File names are commonly limited to 255 bytes. Adding just ".unreadable-" to these 250 would
    // make 262, so the start of the name has to be shortened to fit.
    const QString name = QString(245, QLatin1Char('a')) + QStringLiteral(".json"); // 250 bytes
    m_alertsPath = m_dir.filePath(QStringLiteral("data/") + name);
    // SetUp has already pointed the variable at the usual path, so it is set again here, before
    // the center starts.
    qputenv("QUESSABRIN_ALERTS_PATH", QFile::encodeName(m_alertsPath));
    writeAlertsFile("not json");

    AlertCenter& center = start();
    ASSERT_TRUE(center.lastError());
    // Several saves follow the move, so a failure at the first or at a later one would show as a
    // missing alert or a save error.
    for (int i = 0; i < 3; ++i)
        center.sendTestAlert();
    EXPECT_EQ(fileAlerts().size(), 3u);
    EXPECT_FALSE(center.lastError()->startsWith(QStringLiteral("Couldn't save")))
        << center.lastError()->toStdString();

    const QDir folder = QFileInfo(m_alertsPath).dir();
    QStringList kept;
    // Searched by the middle part of the name, because the shortened beginning is not known here
    // and a pattern with the full name would not match.
    for (const QString& entry : folder.entryList(QDir::Files)) {
        if (entry.contains(QStringLiteral(".unreadable-")))
            kept.append(entry);
    }
    ASSERT_EQ(kept.size(), 1) << folder.entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(readFile(folder.filePath(kept[0])), QByteArray("not json"));

    EXPECT_EQ(start().alerts().size(), 3u);
}

// Two alerts as the file holds them (whole seconds), one with every
// optional key and evidence, one without.
std::vector<MonitorAlert> historyAlerts()
{
    MonitorAlert finding;
    finding.id = *parseUuid("0F8FAD5B-D9CB-469F-A165-70867728950E");
    finding.kind = MonitorAlert::Kind::finding;
    // The key keeps the 250 milliseconds that the event time below has lost. That is how the same
    // finding is still recognised after a restart.
    finding.key = "Password brute force|1772373909250|12 failed logins";
    finding.eventTime = at(1772373909);
    finding.raisedAt = at(1772373910);
    finding.severityRaw = 3;
    finding.rule = "Password brute force";
    finding.category = "Credential Access";
    finding.technique = "T1110";
    finding.summary = "12 failed logins";
    finding.explanation = "Many failures in a row.";
    finding.user = "root";
    finding.process = "sshd (412)";
    finding.evidence = {"exec /usr/bin/login", "exec /usr/bin/su"};
    MonitorAlert monitor;
    monitor.id = *parseUuid("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    monitor.kind = MonitorAlert::Kind::monitor;
    monitor.key = "monitor|1772373800.5";
    monitor.eventTime = at(1772373800);
    monitor.raisedAt = at(1772373800);
    monitor.severityRaw = 7; // out of range: reads as high, kept as written
    monitor.rule = "Background monitoring stopped";
    monitor.category = "Monitor";
    monitor.summary = "eslogger exited";
    monitor.explanation = "Live capture ended.";
    monitor.user = "\u2014";
    // Acknowledged, unlike the other alert, so a center that loads both must count 1 as open.
    monitor.acknowledged = true;
    return {finding, monitor};
}

// `find` must occur in `text`; its first occurrence becomes `replacement`.
std::string replaced(std::string text, std::string_view find, std::string_view replacement)
{
    // Missing text fails the test. Without this check "ExtraKeysIgnored" would pass on a file that
    // had never been edited.
    const auto at = text.find(find);
    EXPECT_NE(at, std::string::npos) << find;
    if (at != std::string::npos)
        text.replace(at, find.size(), replacement);
    return text;
}

// One row takes the encoded good history, changes it and says whether the result should load. The
// edit is a plain function pointer, so its lambda cannot capture anything.
struct HistoryCase {
    const char* name;
    std::string (*edit)(std::string goodFile);
    bool loads;
};

// The edits look for exact pieces of the encoder's output, spaces and line breaks included, so a
// change of its layout has to be followed here. Each edit spoils at most one place, yet a bad row
// expects the whole file to be refused and not just the entry concerned.
const HistoryCase kHistoryCases[] = {
    {"Good", [](std::string file) { return file; }, true},
    {"ExtraKeysIgnored",
        [](std::string file) {
            return replaced(std::move(file), "\"kind\": \"monitor\",",
                "\"kind\": \"monitor\", \"colour\": [1, {}], \"note\": null,");
        },
        true},
    {"BadUuid",
        [](std::string file) {
            // Only the last character changes, from E to Z, which is not a hexadecimal digit.
            return replaced(std::move(file), "7C9E6679-7425-40DE-944B-E07FC1F90AE7",
                "7C9E6679-7425-40DE-944B-E07FC1F90AEZ");
        },
        false},
    {"FractionalSeconds",
        [](std::string file) {
            // Times in the file are whole seconds, so a fraction is refused instead of being cut
            // off.
            return replaced(std::move(file), "\"2026-03-01T14:05:09Z\"", "\"2026-03-01T14:05:09.250Z\"");
        },
        false},
    {"UnknownKind",
        [](std::string file) {
            return replaced(std::move(file), "\"kind\": \"monitor\"", "\"kind\": \"warning\"");
        },
        false},
    {"MissingKey",
        [](std::string file) { return replaced(std::move(file), ",\n    \"acknowledged\": true", ""); },
        false},
    {"NotAnArray", [](std::string file) { return "{\"alerts\": " + file + "}"; }, false},
    {"NotJson", [](std::string file) { return file.substr(0, file.size() / 2); }, false},
};

// Takes the parameter interface alone, because the fixture already derives from the test base
// class and a parameterised base would bring in a second copy of it.
class AlertHistoryAtStart : public AlertCenterTest, public ::testing::WithParamInterface<HistoryCase> { };

// A good file loads exactly; any bad one leaves the list empty, is reported,
// and is kept byte for byte beside the new history, so nothing is lost.
TEST_P(AlertHistoryAtStart, GoodLoadsExactlyBadIsKeptAsideAndReported)
{
    const HistoryCase& c = GetParam();
    const std::vector<MonitorAlert> good = historyAlerts();
    const QByteArray bytes = QByteArray::fromStdString(c.edit(AlertsFile::encode(good)));
    writeAlertsFile(bytes);

    AlertCenter& center = start();
    const QDir folder = QFileInfo(m_alertsPath).dir();
    const QStringList keptPattern{QStringLiteral("alerts.json.unreadable-*")};
    if (c.loads) {
        EXPECT_EQ(center.alerts(), good);
        EXPECT_EQ(center.alerts()[1].severity(), Severity::high);
        // Keys loaded from the file are remembered for both kinds of alert, while a monitor alert
        // raised during a run does not add its key.
        EXPECT_EQ(center.seenKeys(), (std::unordered_set<std::string>{good[0].key, good[1].key}));
        EXPECT_EQ(center.unacknowledgedCount(), 1);
        EXPECT_EQ(m_badge->counts, std::vector<int>{1});
        EXPECT_FALSE(center.lastError());
        center.sendTestAlert();
        const auto saved = fileAlerts();
        ASSERT_EQ(saved.size(), 3u);
        // The test alert was put in front, so the comparison starts at the second entry. Equality
        // covers the raw severity of 7, which reads as high but must not be written back as 3.
        EXPECT_EQ(std::vector(saved.begin() + 1, saved.end()), good); // raw 7 written back as 7
        EXPECT_TRUE(folder.entryList(keptPattern, QDir::Files).isEmpty());
        // The rest of the test is for files that must not load.
        return;
    }

    EXPECT_TRUE(center.alerts().empty());
    EXPECT_TRUE(center.seenKeys().empty());
    ASSERT_TRUE(center.lastError());
    EXPECT_TRUE(center.lastError()->startsWith(QStringLiteral("Couldn't read alert history: ")))
        << center.lastError()->toStdString();
    // Compared before anything is saved: start-up alone must leave the unreadable file as it is.
    EXPECT_EQ(readFile(m_alertsPath), bytes);

    center.sendTestAlert();
    const auto saved = fileAlerts();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].rule, "Test alert");
    const QStringList kept = folder.entryList(keptPattern, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    // Comparing the bytes and not the decoded content matters here, since the file cannot be
    // decoded.
    EXPECT_EQ(readFile(folder.filePath(kept[0])), bytes);
    ASSERT_TRUE(center.lastError());
    EXPECT_TRUE(center.lastError()->contains(kept[0])) << center.lastError()->toStdString();
}

INSTANTIATE_TEST_SUITE_P(AlertCenter, AlertHistoryAtStart, ::testing::ValuesIn(kHistoryCases),
    [](const auto& info) { return std::string(info.param.name); });

// Something other than a regular file at the alerts path (a FIFO would
// block an ordinary open for ever) is never read or replaced: the center
// starts with an empty list, says why, and keeps new alerts in memory.
TEST_F(AlertCenterTest, AFifoAtTheAlertsPathIsRefusedWithoutBlocking)
{
    QDir().mkpath(QFileInfo(m_alertsPath).path());
    const QByteArray fifo = QFile::encodeName(m_alertsPath);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Should start-up block in open(), a writer after a while releases it so
    // that the test fails instead of hanging.
    std::atomic<bool> started{false};
    // Tells the main thread that the guard managed to open the FIFO for writing, which is the sign
    // that start-up was stuck.
    std::atomic<bool> released{false};
    std::thread guard([&] {
        // Up to 100 waits of 100 milliseconds give start-up about ten seconds, and the loop ends
        // early once it has returned.
        for (int wait = 0; wait < 100 && !started; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (started)
            return;
        // Opening a FIFO for writing without blocking fails when nobody has it open for reading.
        // It succeeds only if a reader is waiting, and that reader is then let go.
        const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        released = fd >= 0;
        if (fd >= 0)
            ::close(fd);
    });
    AlertCenter& center = start();
    // Set only after the constructor has returned. The join follows before any check that could
    // leave the test, since destroying a running thread object would end the program.
    started = true;
    guard.join();
    EXPECT_FALSE(released) << "start-up blocked on the FIFO";
    EXPECT_TRUE(center.alerts().empty());
    EXPECT_EQ(center.lastError(), QStringLiteral("Couldn't read alert history: not a regular file."));

    center.sendTestAlert();
    center.waitForSaved();
    EXPECT_EQ(center.alerts().size(), 1u);
    // The save is refused as well, so the error changes from reading to saving while the alert
    // stays in the list.
    ASSERT_TRUE(center.lastError());
    EXPECT_TRUE(center.lastError()->startsWith(QStringLiteral("Couldn't save alert history: ")));
    struct stat info { };
    ASSERT_EQ(::stat(fifo.constData(), &info), 0);
    // Asking for the file's state does not open it, so this check cannot block on the FIFO.
    EXPECT_TRUE(S_ISFIFO(info.st_mode)); // left as it was
}

// Two processes on one alerts file would each write their own list, the
// last one winning. The center that holds the file's lock writes; another
// (the lock is per open file, so a second center here stands for a second
// process) reads the history, works from memory, says so and never writes.
TEST_F(AlertCenterTest, ASecondCenterOnTheSameFileWorksFromMemory)
{
    const QString inUse
        = QStringLiteral("The alerts file is in use by another Quessabrin process; alerts are not saved.");
    // The file keeps whole seconds, so lists are compared by their ids.
    const auto ids = [](const std::vector<MonitorAlert>& alerts) {
        std::vector<Uuid> out;
        for (const auto& alert : alerts)
            out.push_back(alert.id);
        return out;
    };
    AlertCenter& first = start();
    first.sendTestAlert();
    EXPECT_EQ(fileAlerts().size(), 1u);

    // Built beside the first and not through start(), which would destroy the first and free its
    // lock. m_center is still the first, so fileAlerts() below waits for the first center's saves.
    auto second = std::make_unique<AlertCenter>(recordingSetup());
    EXPECT_EQ(second->lastError(), inUse);
    EXPECT_EQ(ids(second->alerts()), ids(first.alerts()));
    second->sendTestAlert();
    second->raiseMonitorAlert(QStringLiteral("eslogger exited"));
    second->acknowledgeAll();
    second->waitForSaved();
    // One alert came from the shared history and two were added in memory.
    EXPECT_EQ(second->alerts().size(), 3u);
    EXPECT_EQ(second->lastError(), inUse);
    // The second center has been waited for by now, so a write of its three alerts would show
    // here.
    EXPECT_EQ(ids(fileAlerts()), ids(first.alerts())); // only the holder's list is on disk

    first.sendTestAlert();
    EXPECT_EQ(fileAlerts().size(), 2u);
    second.reset();
    // Destroying the second center must not write its list either, or the holder's two alerts
    // would be replaced.
    EXPECT_EQ(fileAlerts().size(), 2u);

    // The lock goes with its center: the next one takes it and saves.
    AlertCenter& next = start();
    // start() destroyed the first center before building this one, so the lock was free and the
    // message about another process is gone.
    EXPECT_FALSE(next.lastError());
    next.sendTestAlert();
    EXPECT_EQ(fileAlerts().size(), 3u);
}

// Nothing is created at start-up: the folder and the lock come with the first
// save. Two centers that both started before it still never both write: the
// second to save finds the lock taken.
TEST_F(AlertCenterTest, TheFirstSaveCreatesTheFolderAndTakesTheLock)
{
    const QString folder = QFileInfo(m_alertsPath).path();
    const QString lock = m_alertsPath + QStringLiteral(".lock");
    AlertCenter& first = start();
    auto second = std::make_unique<AlertCenter>(recordingSetup());
    // Changing a setting writes to the settings file only and must not bring the alerts folder
    // into being.
    first.setMinimumSeverity(Severity::low);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(first.lastError());
    // Neither center has tried to take the lock yet, so the second has nothing to complain about
    // until it saves.
    EXPECT_FALSE(second->lastError());

    first.sendTestAlert();
    EXPECT_EQ(fileAlerts().size(), 1u);
    EXPECT_TRUE(QFileInfo(lock).isFile());
    EXPECT_FALSE(first.lastError());

    second->sendTestAlert();
    second->waitForSaved();
    EXPECT_EQ(second->lastError(), AlertCenter::inUseMessage());
    // The second center started before there was a history, so it holds just its own alert. The
    // file has one alert as well, and the ids tell whose it is.
    EXPECT_EQ(second->alerts().size(), 1u);
    ASSERT_EQ(fileAlerts().size(), 1u);
    EXPECT_EQ(fileAlerts().front().id, first.alerts().front().id);
}

TEST_F(AlertCenterTest, SaveFailureSetsLastErrorEveryTime)
{
    // The alerts "folder" is a file, so the folder cannot be made.
    QFile blocker(m_dir.filePath(QStringLiteral("data")));
    // A regular file now stands where the first folder of the path should be, so creating the
    // folders fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AlertCenter& center = start();
    center.sendTestAlert();
    center.waitForSaved();
    ASSERT_TRUE(center.lastError());
    EXPECT_TRUE(center.lastError()->startsWith(QStringLiteral("Couldn't save alert history: ")));
    EXPECT_EQ(center.alerts().size(), 1u); // the change stays in memory

    // Cleared so that an error seen afterwards must come from the second save, not from the first.
    center.setLastError(std::nullopt);
    center.acknowledgeAll();
    center.waitForSaved();
    EXPECT_TRUE(center.lastError());
}

// ---- Login item ----

TEST_F(AlertCenterTest, LaunchAtLoginFollowsTheRealStatus)
{
    m_loginStatus = LoginItemStatus::requiresApproval;
    AlertCenter& center = start();
    EXPECT_EQ(center.loginItemStatus(), LoginItemStatus::requiresApproval);
    // Waiting for the user's approval counts as on, because the login item has been registered.
    EXPECT_TRUE(center.launchAtLogin());

    center.setLaunchAtLogin(false);
    EXPECT_EQ(m_loginItem->calls, std::vector<bool>{false});
    EXPECT_FALSE(center.launchAtLogin());
    center.setLaunchAtLogin(true);
    EXPECT_EQ(center.loginItemStatus(), LoginItemStatus::enabled);

    m_loginItem->failure = QStringLiteral("Permission denied");
    // Set behind the center's back to a value it has not seen, so the test can tell a fresh
    // reading from the old status, enabled, and from the one requested.
    m_loginItem->current = LoginItemStatus::notFound;
    QSignalSpy status(&center, &AlertCenter::loginItemStatusChanged);
    center.setLaunchAtLogin(false);
    EXPECT_EQ(center.lastError(), QStringLiteral("Couldn't update the login item: Permission denied"));
    EXPECT_EQ(center.loginItemStatus(), LoginItemStatus::notFound); // read again after the failure
    EXPECT_FALSE(center.launchAtLogin());
    // The failed call gives one signal for the status read afterwards, with none for the value
    // that was asked for.
    EXPECT_EQ(status.size(), 1);
}

TEST_F(AlertCenterTest, RefreshingTheLoginItemReadsAChangeMadeOutside)
{
    AlertCenter& center = start();
    QSignalSpy status(&center, &AlertCenter::loginItemStatusChanged);
    center.refreshLoginItemStatus();
    EXPECT_EQ(status.size(), 0); // unchanged: no signal

    m_loginItem->current = LoginItemStatus::requiresApproval;
    center.refreshLoginItemStatus();
    EXPECT_EQ(center.loginItemStatus(), LoginItemStatus::requiresApproval);
    EXPECT_EQ(status.size(), 1);
    // Refreshing only reads the status. A call to enable or disable the item would undo what the
    // user chose outside the program.
    EXPECT_TRUE(m_loginItem->calls.empty()); // read only
}

} // namespace
