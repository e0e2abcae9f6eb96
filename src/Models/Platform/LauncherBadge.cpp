/*
 * Packs a count into a D-Bus signal and sends it on the stored connection, or does nothing while
 * that connection is down.
 */
#include "Platform/LauncherBadge.h"

#include <QVariantMap>

LauncherBadge::LauncherBadge(QDBusConnection connection)
    : m_connection(std::move(connection))
{ }

QDBusMessage LauncherBadge::updateMessage(int count)
{
    QDBusMessage message
        = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/quessabrin"),
            QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    // Negative counts are clamped and hidden: -3 sends count 0 with count-visible false, 5 sends 5
    // with true.
    properties.insert(QStringLiteral("count"), QVariant::fromValue<qint64>(count > 0 ? count : 0));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    message << QStringLiteral("application://quessabrin.desktop") << properties;
    return message;
}

void LauncherBadge::setCount(int count)
{
    if (m_connection.isConnected())
        m_connection.send(updateMessage(count));
}
