#include "Platform/FreedesktopNotifier.h"

#include "Support/Guard.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// A server that never reports closed notifications must not grow the table
// without bound; the oldest entries can no longer be clicked in practice.
constexpr std::size_t kMaxRemembered = 1000;

QDBusMessage call(const QString& method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection connection, QObject* parent)
    : Notifier(parent)
    , m_connection(std::move(connection))
{
    if (!m_connection.isConnected())
        return;
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
        SLOT(onNotificationClosed(uint, uint)));
}

QString FreedesktopNotifier::escapeMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

QList<QVariant> FreedesktopNotifier::notifyArguments(const Notification& notification, bool bodyMarkup)
{
    QString body = notification.subtitle + u'\n' + notification.body;
    if (bodyMarkup)
        body = escapeMarkup(body);
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)); // normal: shown, not critical
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("quessabrin"));
    if (!notification.threadID.isEmpty())
        hints.insert(QStringLiteral("category"), QStringLiteral("x-") + notification.threadID);
    if (notification.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    const QStringList actions{kDefaultAction, QStringLiteral("Show Alert")};
    return {
        QStringLiteral("Quessabrin"), uint(0), QString(), notification.title, body, actions, hints, int(-1)};
}

void FreedesktopNotifier::queryCapabilities(std::function<void(bool)> done)
{
    m_queryWaiters.push_back(std::move(done));
    if (m_queryInFlight)
        return;
    m_queryInFlight = true;
    // Runs from the event loop (a reply, or the queued answer below), so
    // nothing may leave it: a notification or a status that cannot be had
    // for want of memory is dropped; its alert is in the list all the same.
    auto finish = [this](std::optional<QStringList> capabilities) {
        m_queryInFlight = false;
        Guard::run(
            [&] {
                if (capabilities)
                    m_capabilities = std::move(capabilities);
                auto waiters = std::move(m_queryWaiters);
                m_queryWaiters.clear();
                for (auto& waiter : waiters)
                    waiter(capabilities.has_value());
            },
            [](const JobFailure&) {});
    };
    if (!m_connection.isConnected()) {
        // Answer later, as a reply would, so callers see one behaviour.
        QMetaObject::invokeMethod(
            this, [finish] { finish(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    auto* watcher
        = new QDBusPendingCallWatcher(m_connection.asyncCall(call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [finish](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        std::optional<QStringList> capabilities;
        Guard::run(
            [&] {
                const QDBusPendingReply<QStringList> reply = *w;
                if (!reply.isError())
                    capabilities = reply.value();
            },
            [](const JobFailure&) {});
        finish(std::move(capabilities));
    });
}

void FreedesktopNotifier::post(const Notification& notification)
{
    if (m_capabilities) {
        send(notification);
        return;
    }
    // Whether the body may carry markup decides the escaping, so the first
    // notifications wait for the server's capabilities.
    m_waiting.push_back(notification);
    queryCapabilities([this](bool) {
        auto waiting = std::move(m_waiting);
        m_waiting.clear();
        for (const auto& n : waiting)
            send(n);
    });
}

void FreedesktopNotifier::send(const Notification& notification)
{
    if (!m_connection.isConnected())
        return;
    // Without an answer about capabilities, escaping is the safe side.
    const bool markup = !m_capabilities || m_capabilities->contains(QStringLiteral("body-markup"));
    QDBusMessage message = call(QStringLiteral("Notify"));
    message.setArguments(notifyArguments(notification, markup));
    auto* watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(message), this);
    const QString alertID = notification.alertID;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, sent = m_sent, alertID](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            // From the event loop: a reply that cannot be kept for want of
            // memory leaves its notification unclickable, nothing worse.
            Guard::run(
                [&] {
                    const QDBusPendingReply<uint> reply = *w;
                    if (reply.isError())
                        return;
                    const uint id = reply.value();
                    if (sent.isCancelled()) {
                        // Everything was removed while this one was on its way.
                        QDBusMessage close = call(QStringLiteral("CloseNotification"));
                        close << id;
                        m_connection.send(close);
                        return;
                    }
                    remember(id, alertID);
                },
                [](const JobFailure&) {});
        });
}

void FreedesktopNotifier::remember(uint id, const QString& alertID)
{
    if (!m_shown.contains(id))
        m_shownOrder.push_back(id);
    m_shown.insert(id, alertID);
    while (m_shownOrder.size() > kMaxRemembered) {
        m_shown.remove(m_shownOrder.front());
        m_shownOrder.pop_front();
    }
}

void FreedesktopNotifier::removeAllDelivered()
{
    m_sent.cancel();
    m_sent = CancelToken();
    m_waiting.clear(); // posted but not yet sent: would only be closed on arrival
    if (m_connection.isConnected()) {
        for (const uint id : m_shownOrder) {
            QDBusMessage close = call(QStringLiteral("CloseNotification"));
            close << id;
            m_connection.send(close);
        }
    }
    m_shown.clear();
    m_shownOrder.clear();
}

void FreedesktopNotifier::requestAuthorization(std::function<void()> done)
{
    // The freedesktop service has no permission prompt: asking is asking
    // whether it answers.
    queryCapabilities([done = std::move(done)](bool) { done(); });
}

void FreedesktopNotifier::fetchStatus(std::function<void(NotificationAuthorization)> done)
{
    queryCapabilities([done = std::move(done)](bool answered) {
        done(answered ? NotificationAuthorization::authorized : NotificationAuthorization::denied);
    });
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString& actionKey)
{
    const auto it = m_shown.constFind(id);
    if (it == m_shown.constEnd())
        return; // another application's notification, or one we no longer know
    Q_UNUSED(actionKey) // servers without a default action send the button's key
    emit activated(it.value());
}

void FreedesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    if (m_shown.remove(id) > 0)
        std::erase(m_shownOrder, id);
}
