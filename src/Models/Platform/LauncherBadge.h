#pragma once

#include "Platform/Badge.h"

#include <QDBusConnection>
#include <QDBusMessage>

// The count on the launcher icon through the com.canonical.Unity.LauncherEntry
// Update signal, which docks and panels (Unity, Plasma, Dash to Dock) listen
// for. A signal needs no listener, so nothing can fail here.
class LauncherBadge : public Badge {
public:
    explicit LauncherBadge(QDBusConnection connection = QDBusConnection::sessionBus());

    void setCount(int count) override;

    // The signal for `count`; pure.
    static QDBusMessage updateMessage(int count);

private:
    QDBusConnection m_connection;
};
