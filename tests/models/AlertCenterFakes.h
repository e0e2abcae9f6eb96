/*
 * Replaces the notifier, the badge and the login item with recorders, so that a test can run an
 * alert center without the platform and read back what it was asked to do. A test sets a failure
 * before the call that should meet it: the notifier and the badge throw it, while the login item
 * returns it as text. Callbacks run before the call returns, so no event loop is needed for them.
 */
#pragma once

#include "Platform/Badge.h"
#include "Platform/LoginItem.h"
#include "Platform/Notifier.h"

#include <exception>
#include <functional>
#include <vector>

// Platform stand-ins that record what the alert center asks of them.
class FakeNotifier : public Notifier {
public:
    std::vector<Notification> posted;
    int removeAllCalls = 0;
    int authorizationRequests = 0;
    int statusFetches = 0;
    NotificationAuthorization status = NotificationAuthorization::authorized;
    // Set: posting or removing throws it, as the bus does when memory runs out.
    std::exception_ptr failure;

    void post(const Notification& notification) override
    {
        if (failure)
            std::rethrow_exception(failure);
        posted.push_back(notification);
    }
    void removeAllDelivered() override
    {
        // Counted before the throw, so a failed removal still shows as a call. A failed post, by
        // contrast, leaves nothing in the posted list.
        ++removeAllCalls;
        if (failure)
            std::rethrow_exception(failure);
    }
    void requestAuthorization(std::function<void()> done) override
    {
        ++authorizationRequests;
        done();
    }
    void fetchStatus(std::function<void(NotificationAuthorization)> done) override
    {
        ++statusFetches;
        done(status);
    }
    // Plays the user's part by emitting the base class's signal with whatever id the test chooses,
    // malformed ones included.
    void click(const QString& alertID) { emit activated(alertID); }
};

class FakeBadge : public Badge {
public:
    std::vector<int> counts;
    std::exception_ptr failure; // set: the count throws it
    void setCount(int count) override
    {
        if (failure)
            std::rethrow_exception(failure);
        counts.push_back(count);
    }
};

class FakeLoginItem : public LoginItem {
public:
    LoginItemStatus current = LoginItemStatus::notRegistered;
    std::optional<QString> failure;
    std::vector<bool> calls;

    LoginItemStatus status() const override { return current; }
    std::optional<QString> setEnabled(bool enabled) override
    {
        calls.push_back(enabled);
        // The status stays as it was on failure, so a caller that reads it again sees the real
        // state and not the one it asked for.
        if (failure)
            return failure;
        current = enabled ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
        return std::nullopt;
    }
};
