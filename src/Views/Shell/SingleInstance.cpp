#include "Shell/SingleInstance.h"

#include "Store/LocalPath.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace {

constexpr int kForwardTimeoutMs = 5000;

} // namespace

bool SingleInstance::forwardToRunning(const QStringList& files, const QString& serviceName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (!bus.interface()->isServiceRegistered(serviceName).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName, kObjectPath, QStringLiteral("org.quessabrin.Quessabrin"), QStringLiteral("Open"));
    // The bus carries UTF-8 only: a name that is not goes as a file URL.
    QStringList handed;
    for (const QString& file : files)
        handed.append(LocalPath::toTransport(file));
    call << handed;
    // Runs before this launch has any window; a holder of the name that does
    // not answer leaves this launch to run alone.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kForwardTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

SingleInstance::SingleInstance(std::function<void(const QStringList&)> open, QObject* parent)
    : QObject(parent)
    , m_open(std::move(open))
{ }

SingleInstance::~SingleInstance()
{
    if (m_serviceName.isEmpty())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kObjectPath);
    bus.unregisterService(m_serviceName);
}

bool SingleInstance::claim(const QString& serviceName)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The object first, so a launch that sees the name can call it at once.
    if (!bus.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    if (!bus.registerService(serviceName)) {
        bus.unregisterObject(kObjectPath);
        return false;
    }
    m_serviceName = serviceName;
    return true;
}

void SingleInstance::Open(const QStringList& files)
{
    QStringList paths;
    for (const QString& file : files)
        paths.append(LocalPath::fromTransport(file));
    if (m_open)
        m_open(paths);
}
