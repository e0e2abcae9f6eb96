/*
 * Drives the alert center and its real notifier against a recording notification server on a
 * private D-Bus, and checks what the server is sent and what a click sent back does. A test calls
 * start() with the capabilities the server should claim, hands findings to the center, and waits
 * for the notifications to arrive. It then calls settle() before it clicks or clears, because both
 * depend on the ids in the server's replies.
 */
#include "Alerts/AlertCenter.h"
#include "Platform/FreedesktopNotifier.h"

#include "AlertCenterFakes.h"
#include "PrivateBus.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The alert center with the real freedesktop notifier, on a private bus with
// a recording notification server: what the user's desktop would be sent.
class AlertCenterOnBus : public PrivateBusTest<> {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        // A fatal failure in the base SetUp() returns only from that function, so it has to be
        // checked for here before going on.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(m_dir.isValid());
        // Set before start() makes the center, so its alerts file lies in this test's own
        // directory. TearDown() unsets it, since the environment outlives the fixture.
        qputenv("QUESSABRIN_ALERTS_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("alerts.json"))));
    }

    // The server is published before the notifier exists, so the notifier's first call already
    // finds an owner for the service name. Server and notifier each get their own connection, as
    // two separate programs would.
    void start(QStringList capabilities)
    {
        m_server = std::make_unique<FakeNotificationServer>(std::move(capabilities));
        m_serverConnection = std::make_unique<QDBusConnection>(s_bus->connect());
        ASSERT_TRUE(m_server->publish(*m_serverConnection));

        AlertCenterSetup setup;
        setup.settings = std::make_unique<QSettings>(
            m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
        auto notifier = std::make_unique<FreedesktopNotifier>(s_bus->connect());
        // Taken before ownership moves into the setup and on to the center. The pointer is for
        // settle() and is good only while `m_center` lives.
        m_notifier = notifier.get();
        setup.notifier = std::move(notifier);
        setup.badge = std::make_unique<FakeBadge>();
        setup.loginItem = std::make_unique<FakeLoginItem>();
        m_center = std::make_unique<AlertCenter>(std::move(setup));
        // The tests also send low and medium findings, which a higher minimum could hold back.
        m_center->setMinimumSeverity(Severity::info);
    }

    // Replies on one connection are handled in order, so once a later
    // capabilities query has answered, every Notify reply before it has been
    // handled and the notifier knows the server's ids.
    void settle()
    {
        bool answered = false;
        m_notifier->fetchStatus([&](NotificationAuthorization) { answered = true; });
        ASSERT_TRUE(waitUntil([&] { return answered; }));
    }

    void TearDown() override
    {
        // The center goes first, while the server its notifier talks to is still there. The name
        // and object are then withdrawn before the server object is destroyed. The connection is
        // null if start() was never reached.
        m_center.reset();
        if (m_serverConnection) {
            m_serverConnection->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            m_serverConnection->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        }
        m_server.reset();
        qunsetenv("QUESSABRIN_ALERTS_PATH");
    }

    // The reference points into the center's own list, so use it before the alerts change.
    // ADD_FAILURE is used because the fatal gtest macros return without a value and cannot stand
    // in a function that returns one.
    const MonitorAlert& alertWithRule(const std::string& rule) const
    {
        for (const auto& alert : m_center->alerts()) {
            if (alert.rule == rule)
                return alert;
        }
        ADD_FAILURE() << "no alert " << rule;
        return m_center->alerts().front();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<QDBusConnection> m_serverConnection;
    FreedesktopNotifier* m_notifier = nullptr;
    std::unique_ptr<AlertCenter> m_center;
};

// The summary holds tags and an ampersand on purpose, to show whether the body was escaped. The
// body's first line is made of category, technique and user, and its second is the summary.
Finding finding(std::string rule, Severity severity, std::int64_t second = 1772373909)
{
    Finding f;
    f.rule = std::move(rule);
    f.category = "Credential Access";
    f.severity = severity;
    f.technique = "T1110";
    f.time = TimePoint{std::chrono::seconds{second}};
    f.summary = "12 failed <b>logins</b> & counting";
    f.explanation = "Many failures in a row.";
    f.user = "root";
    f.process = "sshd (412)";
    return f;
}

struct SingleCase {
    const char* name;
    bool serverRendersMarkup;
    const char* wantBody;
};

// The same finding is sent to both kinds of server. One that claims "body-markup" must get < as
// &lt; and & as &amp;, or it would take the text for tags; one that does not would show those
// entities literally, so it gets the text unchanged.
const SingleCase kSingleCases[] = {
    {"PlainServer", false, "Credential Access \u00b7 T1110 \u00b7 root\n12 failed <b>logins</b> & counting"},
    {"MarkupServer", true,
        "Credential Access \u00b7 T1110 \u00b7 root\n12 failed &lt;b&gt;logins&lt;/b&gt; &amp; counting"},
};

// TEST_P needs a fixture that also carries the parameter, and the shared fixture has none because
// the TEST_F tests use it too.
class SingleAlertOnBus : public AlertCenterOnBus, public ::testing::WithParamInterface<SingleCase> { };

TEST_P(SingleAlertOnBus, OneAlertIsOneNotificationAndItsClickSelectsIt)
{
    const SingleCase& c = GetParam();
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    if (c.serverRendersMarkup)
        capabilities << QStringLiteral("body-markup");
    start(capabilities);

    m_center->handle(std::vector{finding("Password <brute> force", Severity::high)}, {});
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 1; }));
    settle();
    // Counted again after settle(), because a second notification sent for the same alert might
    // arrive only after the wait above has ended.
    ASSERT_EQ(m_server->notifies.size(), 1u);
    const auto& notify = m_server->notifies.front();
    EXPECT_EQ(notify.summary, QStringLiteral("High: Password <brute> force")); // titles are never markup
    EXPECT_EQ(notify.body, QString::fromUtf8(c.wantBody));

    // The spy must exist before the click is sent, since it records only signals emitted after it
    // is made.
    QSignalSpy clicked(m_center.get(), &AlertCenter::alertNotificationClicked);
    m_server->invokeAction(notify.id, QStringLiteral("default"));
    ASSERT_TRUE(clicked.wait(5000));
    EXPECT_EQ(m_center->selectedAlertID(), m_center->alerts().front().id);
}

INSTANTIATE_TEST_SUITE_P(AlertCenter, SingleAlertOnBus, ::testing::ValuesIn(kSingleCases),
    [](const auto& info) { return std::string(info.param.name); });

// Five findings handed over together give one notification, whereas two give one each, as the next
// test shows. The title counts all five but names only the highest severity among them. The body
// lists the first four rules in the order given and leaves out "e".
TEST_F(AlertCenterOnBus, FiveAlertsAreOneSummaryThatLeadsToTheMostSevere)
{
    start({QStringLiteral("actions"), QStringLiteral("body")});
    m_center->handle(
        std::vector{finding("a", Severity::medium), finding("b", Severity::high),
            finding("c", Severity::high), finding("d", Severity::critical), finding("e", Severity::low)},
        {});
    ASSERT_EQ(m_center->alerts().size(), 5u);
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 1; }));
    settle();
    ASSERT_EQ(m_server->notifies.size(), 1u);
    const auto& notify = m_server->notifies.front();
    EXPECT_EQ(notify.summary, QStringLiteral("5 new critical alerts"));
    EXPECT_EQ(
        notify.body, QStringLiteral("Quessabrin background monitor\n\u2022 a\n\u2022 b\n\u2022 c\n\u2022 d"));

    QSignalSpy clicked(m_center.get(), &AlertCenter::alertNotificationClicked);
    m_server->invokeAction(notify.id, QStringLiteral("default"));
    ASSERT_TRUE(clicked.wait(5000));
    // "d" is neither first nor last in the list, so selecting by position would not pass.
    EXPECT_EQ(m_center->selectedAlertID(), alertWithRule("d").id);
}

TEST_F(AlertCenterOnBus, ClearAllClosesWhatWasShown)
{
    start({QStringLiteral("actions")});
    m_center->handle(std::vector{finding("a", Severity::high), finding("b", Severity::high)}, {});
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 2; }));
    // The notifier can close only what it has an id for, and the ids come with the Notify replies,
    // so these must be handled before clearAll().
    settle();
    m_center->clearAll();
    ASSERT_TRUE(waitUntil([&] { return m_server->closeCalls.size() == 2; }));
    // One close for each notification, in the order they were shown.
    EXPECT_EQ(m_server->closeCalls, (std::vector<uint>{m_server->notifies[0].id, m_server->notifies[1].id}));
}

} // namespace
