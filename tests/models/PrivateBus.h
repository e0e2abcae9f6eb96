#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

// A session bus of the test's own (dbus-daemon with no service activation),
// so tests never reach the desktop's real notification server.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !m_address.isEmpty(); }
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    // A fresh connection to this bus; closed by the destructor.
    QDBusConnection connect();

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connections;
};

// A private bus shared by a suite's tests, started before the first of
// them; each test stops at once when it could not start. `Base` is the
// fixture the suite would derive from otherwise.
template <class Base = ::testing::Test> class PrivateBusTest : public Base {
protected:
    static void SetUpTestSuite() { s_bus = new PrivateBus; }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }
    void SetUp() override
    {
        Base::SetUp();
        ASSERT_TRUE(s_bus->isRunning()) << s_bus->error().toStdString();
    }

    static inline PrivateBus* s_bus = nullptr;
};

// A stand-in for org.freedesktop.Notifications that records what it is
// asked and answers like a real server.
class FakeNotificationServer : public QDBusVirtualObject {
public:
    struct Notify {
        QString appName;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    explicit FakeNotificationServer(QStringList capabilities);

    // Takes the well-known name on `connection`; false when it fails.
    bool publish(QDBusConnection connection);
    void invokeAction(uint id, const QString& key);
    void closed(uint id);

    QStringList capabilities;
    std::vector<Notify> notifies;
    std::vector<uint> closeCalls;
    int capabilityQueries = 0;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString&) const override { return {}; }

private:
    QDBusConnection m_connection{QString()};
    uint m_nextID = 1;
};

// Runs the event loop until `done` holds; false after `timeoutMs`. The
// timeout only bounds a failing test; nothing is measured.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000);
