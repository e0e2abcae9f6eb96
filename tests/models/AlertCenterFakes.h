#pragma once

#include "Platform/Badge.h"
#include "Platform/LoginItem.h"
#include "Platform/Notifier.h"

#include <vector>

// Platform stand-ins that record what the alert center asks of them.
class FakeNotifier : public Notifier {
public:
    std::vector<Notification> posted;
    int removeAllCalls = 0;
    int authorizationRequests = 0;
    int statusFetches = 0;
    NotificationAuthorization status = NotificationAuthorization::authorized;

    void post(const Notification& notification) override { posted.push_back(notification); }
    void removeAllDelivered() override { ++removeAllCalls; }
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
    void click(const QString& alertID) { emit activated(alertID); }
};

class FakeBadge : public Badge {
public:
    std::vector<int> counts;
    void setCount(int count) override { counts.push_back(count); }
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
        if (failure)
            return failure;
        current = enabled ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
        return std::nullopt;
    }
};
