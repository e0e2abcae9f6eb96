/*
 * Drives FreedesktopNotifier against a fake notification server on a private bus and checks what
 * passes between them: the fields of a notification, capability queries, close calls, clicks and
 * closings. The tests on the fixture call start() first, act on the notifier and then wait for the
 * server's records, because the calls arrive asynchronously. Server and notifier have a connection
 * each, so the traffic really crosses the bus. Two tests do without the server: one has a notifier
 * with no bus at all, the other reads the message that LauncherBadge builds.
 */
#include "Platform/FreedesktopNotifier.h"
#include "Platform/LauncherBadge.h"

#include "PrivateBus.h"

#include <QDBusArgument>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The body contains <, > and &, so that escaping or its absence shows, and the subtitle is kept
// apart from it, since the notifier is expected to join the two with a line break.
Notification sample(bool sound = true)
{
    Notification n;
    n.title = QStringLiteral("High: Password brute force");
    n.subtitle = QStringLiteral("Credential Access \u00b7 T1110 \u00b7 root");
    n.body = QStringLiteral("12 failed <b>logins</b> & counting");
    n.alertID = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
    n.threadID = QStringLiteral("quessabrin.alerts");
    n.sound = sound;
    return n;
}

class NotifierOnBus : public PrivateBusTest<> {
protected:
    // A server with these capabilities on its own connection, and a notifier
    // on another, as two processes would be.
    void start(QStringList capabilities)
    {
        m_server = std::make_unique<FakeNotificationServer>(std::move(capabilities));
        m_serverConnection = std::make_unique<QDBusConnection>(s_bus->connect());
        ASSERT_TRUE(m_server->publish(*m_serverConnection));
        m_notifier = std::make_unique<FreedesktopNotifier>(s_bus->connect());
    }

    void TearDown() override
    {
        // The notifier goes first, while the server it talks to is still there. Then the name and
        // the object path are withdrawn before the server object behind them is destroyed. The
        // connection is null if start() has not run.
        m_notifier.reset();
        if (m_serverConnection) {
            m_serverConnection->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
            m_serverConnection->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        }
        m_server.reset();
    }

    std::unique_ptr<FakeNotificationServer> m_server;
    std::unique_ptr<QDBusConnection> m_serverConnection;
    std::unique_ptr<FreedesktopNotifier> m_notifier;
};

struct MarkupCase {
    const char* name;
    bool serverRendersMarkup;
    bool sound;
    const char* wantBody;
};

const MarkupCase kMarkupCases[] = {
    {"MarkupEscaped", true, true,
        "Credential Access \u00b7 T1110 \u00b7 root\n12 failed &lt;b&gt;logins&lt;/b&gt; &amp; counting"},
    {"PlainLeftAlone", false, false,
        "Credential Access \u00b7 T1110 \u00b7 root\n12 failed <b>logins</b> & counting"},
};

// NotifierOnBus already brings the test base class, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class NotifierMarkup : public NotifierOnBus, public ::testing::WithParamInterface<MarkupCase> { };

TEST_P(NotifierMarkup, NotifyCarriesTitleSubtitleAndBody)
{
    const MarkupCase& c = GetParam();
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    // This capability alone decides the escaping. A server that renders markup needs &lt;b&gt; to
    // show the characters <b>; one that does not would show the entities themselves, so it must
    // get the text unchanged.
    if (c.serverRendersMarkup)
        capabilities << QStringLiteral("body-markup");
    start(capabilities);

    m_notifier->post(sample(c.sound));
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 1; }));

    const auto& notify = m_server->notifies.front();
    EXPECT_EQ(notify.appName, QStringLiteral("Quessabrin"));
    EXPECT_EQ(notify.summary, QStringLiteral("High: Password brute force")); // the title is never markup
    EXPECT_EQ(notify.body, QString::fromUtf8(c.wantBody));
    EXPECT_TRUE(notify.actions.contains(QStringLiteral("default")));
    // The two hints are opposites: with sound there is a sound-name and no suppression, without it
    // there is no sound-name and suppress-sound is true. A missing suppress-sound would also read
    // as false here, so the first case accepts either form.
    EXPECT_EQ(notify.hints.contains(QStringLiteral("sound-name")), c.sound);
    EXPECT_EQ(notify.hints.value(QStringLiteral("suppress-sound")).toBool(), !c.sound);
    // Urgency 1 is the normal level of the notification specification. A missing hint would read
    // as 0, so this also proves that it was sent.
    EXPECT_EQ(notify.hints.value(QStringLiteral("urgency")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Notifier, NotifierMarkup, ::testing::ValuesIn(kMarkupCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotifierOnBus, CapabilitiesAreAskedOnceForABurst)
{
    start({QStringLiteral("body")});
    // The posts follow one another without a wait in between, so the later two come while the
    // question about capabilities may still be open; they have to share its answer and still be
    // delivered.
    for (int i = 0; i < 3; ++i)
        m_notifier->post(sample());
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 3; }));
    EXPECT_EQ(m_server->capabilityQueries, 1);
}

TEST_F(NotifierOnBus, ClickLeadsToTheAlertUntilTheNotificationCloses)
{
    start({QStringLiteral("actions")});
    QSignalSpy activated(m_notifier.get(), &Notifier::activated);
    Notification first = sample();
    Notification second = sample();
    second.alertID = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
    m_notifier->post(first);
    m_notifier->post(second);
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 2; }));
    // The server's ids are known once Notify has answered; a round trip
    // through the server proves the replies were processed.
    m_notifier->fetchStatus([](NotificationAuthorization) {});
    // The posts account for one capability query and fetchStatus() for another, so a count of 2
    // marks that the round trip has reached the server.
    ASSERT_TRUE(waitUntil([&] { return m_server->capabilityQueries == 2; }));

    // The second notification is clicked, not the first, so a notifier that mixed up the server's
    // ids would report the wrong alert.
    m_server->invokeAction(m_server->notifies[1].id, QStringLiteral("default"));
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.takeFirst().at(0).toString(), second.alertID);

    // Of these clicks only the last may lead anywhere. Signals of one connection arrive in the
    // order sent, so once the last one has been reported the earlier ones have been dealt with,
    // and a count of 1 shows they were ignored. It also shows that a click does not forget a
    // notification: the second one is clicked here again.
    m_server->invokeAction(999, QStringLiteral("default")); // not ours
    m_server->closed(m_server->notifies[0].id);
    m_server->invokeAction(m_server->notifies[0].id, QStringLiteral("default")); // closed: forgotten
    m_server->invokeAction(m_server->notifies[1].id, QStringLiteral("default"));
    ASSERT_TRUE(activated.wait(5000));
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated.takeFirst().at(0).toString(), second.alertID);
}

TEST_F(NotifierOnBus, RemoveAllDeliveredClosesEveryShownNotification)
{
    start({QStringLiteral("actions")});
    m_notifier->post(sample());
    m_notifier->post(sample());
    ASSERT_TRUE(waitUntil([&] { return m_server->notifies.size() == 2; }));
    m_notifier->fetchStatus([](NotificationAuthorization) {});
    ASSERT_TRUE(waitUntil([&] { return m_server->capabilityQueries == 2; }));

    m_notifier->removeAllDelivered();
    ASSERT_TRUE(waitUntil([&] { return m_server->closeCalls.size() == 2; }));
    // The ids are compared in order as well, so the notifications have to be closed in the order
    // they were posted.
    EXPECT_EQ(m_server->closeCalls, (std::vector<uint>{m_server->notifies[0].id, m_server->notifies[1].id}));

    QSignalSpy activated(m_notifier.get(), &Notifier::activated);
    m_server->invokeAction(m_server->notifies[0].id, QStringLiteral("default"));
    // Nothing can be waited for when no signal is expected, so another round trip follows the
    // click: one query from the posts and two from fetchStatus() make 3.
    m_notifier->fetchStatus([](NotificationAuthorization) {});
    ASSERT_TRUE(waitUntil([&] { return m_server->capabilityQueries == 3; }));
    EXPECT_EQ(activated.size(), 0);
}

TEST_F(NotifierOnBus, AuthorizedExactlyWhenTheServiceAnswers)
{
    start({});
    std::optional<NotificationAuthorization> status;
    m_notifier->fetchStatus([&](NotificationAuthorization s) { status = s; });
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorization::authorized);

    // No one owns the name on this bus and nothing can be activated.
    m_serverConnection->unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    // A new notifier is used, as m_notifier has already had answers from the server. Its
    // authorization request must call back even though nobody is there to answer it.
    FreedesktopNotifier alone(s_bus->connect());
    bool requested = false;
    alone.requestAuthorization([&] { requested = true; });
    // Without the reset the value from the first half would satisfy the wait below at once.
    status.reset();
    alone.fetchStatus([&](NotificationAuthorization s) { status = s; });
    ASSERT_TRUE(waitUntil([&] { return requested && status.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorization::denied);
}

TEST(Notifier, WithoutABusEverythingIsDeniedAndNothingBreaks)
{
    // A connection looked up by a name that was never registered is an unconnected one, so each
    // call below runs without a bus.
    FreedesktopNotifier notifier(QDBusConnection(QStringLiteral("quessabrin-no-such-connection")));
    notifier.post(sample());
    notifier.removeAllDelivered();
    std::optional<NotificationAuthorization> status;
    notifier.fetchStatus([&](NotificationAuthorization s) { status = s; });
    EXPECT_FALSE(status.has_value()); // answered later, like a reply
    ASSERT_TRUE(waitUntil([&] { return status.has_value(); }));
    EXPECT_EQ(*status, NotificationAuthorization::denied);
}

TEST(LauncherBadge, UpdateSignalCarriesTheCount)
{
    struct Case {
        int count;
        qint64 wantCount;
        bool wantVisible;
    };
    // Zero and negative counts hide the badge and are sent as 0: -3 gives count 0 and
    // count-visible false.
    for (const Case c : {Case{12, 12, true}, Case{1, 1, true}, Case{0, 0, false}, Case{-3, 0, false}}) {
        const QDBusMessage message = LauncherBadge::updateMessage(c.count);
        EXPECT_EQ(message.type(), QDBusMessage::SignalMessage);
        EXPECT_EQ(message.interface(), QStringLiteral("com.canonical.Unity.LauncherEntry"));
        EXPECT_EQ(message.member(), QStringLiteral("Update"));
        ASSERT_EQ(message.arguments().size(), 2);
        EXPECT_EQ(message.arguments()[0].toString(), QStringLiteral("application://quessabrin.desktop"));
        const QVariantMap properties = message.arguments()[1].toMap();
        EXPECT_EQ(properties.value(QStringLiteral("count")).toLongLong(), c.wantCount) << c.count;
        // The conversion above accepts other number types too, so the type is checked by itself: a
        // LongLong goes over D-Bus as a 64-bit integer, while an int would go as a 32-bit one.
        EXPECT_EQ(properties.value(QStringLiteral("count")).typeId(), QMetaType::LongLong);
        EXPECT_EQ(properties.value(QStringLiteral("count-visible")).toBool(), c.wantVisible) << c.count;
    }
}

} // namespace
