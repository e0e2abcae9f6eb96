#pragma once

#include "Platform/Notifier.h"
#include "Support/LatestJob.h"

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QStringList>

#include <deque>
#include <optional>

class QDBusMessage;

// Notifications through the freedesktop org.freedesktop.Notifications
// service on a D-Bus connection (the session bus by default). "Authorized"
// means the service answers. Text from alerts is escaped when the server
// renders markup in bodies, so capture content can never format itself.
class FreedesktopNotifier : public Notifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(
        QDBusConnection connection = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void post(const Notification& notification) override;
    void removeAllDelivered() override;
    void requestAuthorization(std::function<void()> done) override;
    void fetchStatus(std::function<void(NotificationAuthorization)> done) override;

    // The arguments of one Notify call, in order; pure.
    static QList<QVariant> notifyArguments(const Notification& notification, bool bodyMarkup);
    // `&`, `<` and `>` as entities: enough for the markup subset servers accept.
    static QString escapeMarkup(const QString& text);

private slots:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void queryCapabilities(std::function<void(bool answered)> done);
    void send(const Notification& notification);
    void remember(uint id, const QString& alertID);

    QDBusConnection m_connection;
    std::optional<QStringList> m_capabilities; // known once the server answered
    std::vector<Notification> m_waiting; // posted before the capabilities were known
    bool m_queryInFlight = false;
    std::vector<std::function<void(bool)>> m_queryWaiters;
    QHash<uint, QString> m_shown; // server id → alert id
    std::deque<uint> m_shownOrder; // oldest first, to bound m_shown
    // Shared by the notifications sent since the last removeAllDelivered,
    // which sets it: one that arrives after is closed at once.
    CancelToken m_sent;
};
