/*
 * Runs a private dbus-daemon in a temporary folder, hands out named connections to it, and answers
 * as a notification server on one of them. The bus constructor writes the config, starts the
 * daemon and reads its address from standard output; connect() needs that address, and a failed
 * start leaves it empty with the reason in m_error. The fake server has to be published before it
 * emits signals, because publish() stores the connection they are sent on. Tests use waitUntil()
 * to keep the event loop turning while messages travel.
 */
#include "PrivateBus.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

namespace {

// The %1 becomes the temporary folder, where the daemon creates its socket. Without the own rule
// the bus would refuse registerService().
constexpr char kConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Shared by all PrivateBus objects, since Qt keeps connections in one table per process and a
// reused name would return the earlier connection.
int s_connectionCounter = 0;

} // namespace

PrivateBus::PrivateBus()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly)) {
        m_error = config.errorString();
        return;
    }
    config.write(QString::fromUtf8(kConfig).arg(m_dir.path()).toUtf8());
    // Closing flushes the buffered text, so the daemon reads a complete file.
    config.close();

    // With --nofork the daemon stays the direct child of m_daemon, so the destructor can stop it;
    // the address goes to descriptor 1, which is read below.
    m_daemon.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
            QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(10000)) {
        m_error = m_daemon.errorString();
        return;
    }
    // A started process may not have printed its address yet, so this waits for a whole line in
    // slices of 100 ms, for about 10 seconds at most.
    QDeadlineTimer deadline(10000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon printed no address: ")
            + QString::fromUtf8(m_daemon.readAllStandardError());
}

PrivateBus::~PrivateBus()
{
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // A daemon that ignores the polite request for 5 seconds is killed; the last wait collects
        // it before QProcess is destroyed.
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect()
{
    const QString name = QStringLiteral("quessabrin-test-%1").arg(++s_connectionCounter);
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

FakeNotificationServer::FakeNotificationServer(QStringList capabilities)
    : capabilities(std::move(capabilities))
{ }

bool FakeNotificationServer::publish(QDBusConnection connection)
{
    m_connection = connection;
    // The object is registered before the name, so a client that sees the name also finds the
    // object behind it.
    return connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this)
        && connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

bool FakeNotificationServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    if (message.interface() != QStringLiteral("org.freedesktop.Notifications"))
        return false;
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    if (member == QStringLiteral("GetCapabilities")) {
        ++capabilityQueries;
        connection.send(message.createReply(QVariant(capabilities)));
        return true;
    }
    // The arguments are app name, replaced id, icon, summary, body, actions, hints and timeout.
    // The replaced id is not looked at, so a replacing call is recorded as a new entry with a new
    // id.
    if (member == QStringLiteral("Notify") && args.size() == 8) {
        Notify notify;
        notify.appName = args[0].toString();
        notify.summary = args[3].toString();
        notify.body = args[4].toString();
        notify.actions = args[5].toStringList();
        // A map can arrive still marshalled in a QDBusArgument, which qdbus_cast unpacks.
        notify.hints = qdbus_cast<QVariantMap>(args[6]);
        notify.id = m_nextID++;
        notifies.push_back(notify);
        connection.send(message.createReply(QVariant::fromValue(notify.id)));
        return true;
    }
    if (member == QStringLiteral("CloseNotification") && args.size() == 1) {
        closeCalls.push_back(args[0].toUInt());
        connection.send(message.createReply());
        return true;
    }
    return false;
}

void FakeNotificationServer::invokeAction(uint id, const QString& key)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    signal << id << key;
    m_connection.send(signal);
}

void FakeNotificationServer::closed(uint id)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"));
    signal << id << uint(2);
    m_connection.send(signal);
}

bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents() returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning.
        QThread::msleep(1);
    }
    return true;
}
