#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Whether the user can be shown notifications at all.
enum class NotificationAuthorization { notDetermined, denied, authorized };

// One notification as the alert center builds it; the platform layer decides
// how each item reaches the notification server.
struct Notification {
    QString title;
    QString subtitle;
    QString body;
    QString alertID; // the alert a click leads to (canonical UUID text)
    QString threadID; // notifications of one thread belong together
    bool sound = false;

    bool operator==(const Notification&) const = default;
};

// The desktop's notification centre. Lives on the GUI thread; every call
// returns at once and callbacks run later on the same thread.
class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Fire and forget: a notification the server refuses is dropped silently.
    virtual void post(const Notification& notification) = 0;
    // Closes every notification this object posted that is still shown.
    virtual void removeAllDelivered() = 0;
    // Asks the user for permission where the platform has such a prompt,
    // then calls `done`.
    virtual void requestAuthorization(std::function<void()> done) = 0;
    virtual void fetchStatus(std::function<void(NotificationAuthorization)> done) = 0;

signals:
    // The user clicked a notification; carries its alert id.
    void activated(const QString& alertID);
};
