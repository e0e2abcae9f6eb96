/*
 * Builds the application's services inside a temporary folder and hands tests the store and the
 * fakes behind them. A test describes its setup in Options and calls make() first, because the
 * accessors dereference pointers that are null until then. Loading finishes asynchronously, so the
 * helpers poll through waitUntil(), which keeps the event loop turning. The destructor waits for
 * the same work before it takes the services down.
 */
#pragma once

#include "../models/AlertCenterFakes.h"
#include "Services/AppServices.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// Services made as main makes them, but on private settings and alerts file,
// a fake notifier, badge and login item, a chosen tray and chosen arguments.
class ServicesHarness {
public:
    struct Options {
        bool tray = true;
        QStringList arguments{QStringLiteral("quessabrin")};
        // Written to the alert center's settings before it reads them.
        std::optional<bool> openWindowAtLaunch;
        std::optional<bool> keepRunningInBackground;
        std::optional<bool> showMenuBarIcon;
        std::optional<bool> startCaptureAtLaunch;
        // Changes to the live monitor's platform parts.
        std::function<void(LiveMonitor::Environment&)> adjustLive;
    };

    static Options withArguments(QStringList arguments)
    {
        Options options;
        options.arguments = std::move(arguments);
        return options;
    }
    static Options withTray(bool tray)
    {
        Options options;
        options.tray = tray;
        return options;
    }

    // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    ServicesHarness() { EXPECT_TRUE(m_dir.isValid()); }
    ~ServicesHarness()
    {
        // A test may end without having called make(); then there is nothing to wait for.
        if (m_services) {
            waitUntil([this] { return !store().isBusy() && !store().isFiltering(); });
            m_services->alerts().waitForSaved();
        }
        // Reset here, the services go while the variable is still set and the folder, a member,
        // still exists.
        m_services.reset();
        qunsetenv("QUESSABRIN_ALERTS_PATH");
    }

    AppServices& make(const Options& options)
    {
        // Set before AppServices is constructed below. The variable belongs to the whole process,
        // so harnesses alive together would share the last path set.
        qputenv("QUESSABRIN_ALERTS_PATH", QFile::encodeName(path(QStringLiteral("alerts.json"))));
        auto alertSettings
            = std::make_unique<QSettings>(path(QStringLiteral("alerts.ini")), QSettings::IniFormat);
        const auto preset = [&](const char* key, std::optional<bool> value) {
            // An empty optional leaves the key absent, which is not the same as storing false.
            if (value)
                alertSettings->setValue(QString::fromLatin1(key), *value);
        };
        preset("monitor.openWindow", options.openWindowAtLaunch);
        preset("monitor.background", options.keepRunningInBackground);
        preset("monitor.menubar", options.showMenuBarIcon);
        preset("monitor.autostart", options.startCaptureAtLaunch);

        AppServices::Environment environment;
        environment.liveSettings
            = std::make_unique<QSettings>(path(QStringLiteral("live.ini")), QSettings::IniFormat);
        environment.live.analysisDelay = std::chrono::milliseconds(0);
        // Runs after the delay is zeroed, so a test can put its own delay back.
        if (options.adjustLive)
            options.adjustLive(environment.live);
        environment.alerts.settings = std::move(alertSettings);
        auto notifier = std::make_unique<FakeNotifier>();
        // The raw pointer is taken before ownership moves away; it is valid only as long as the
        // services keep the fake.
        m_notifier = notifier.get();
        environment.alerts.notifier = std::move(notifier);
        environment.alerts.badge = std::make_unique<FakeBadge>();
        auto loginItem = std::make_unique<FakeLoginItem>();
        m_loginItem = loginItem.get();
        environment.alerts.loginItem = std::move(loginItem);
        // Captures the flag by value: `options` may be a temporary that ends before the services
        // do.
        environment.trayAvailable = [tray = options.tray] { return tray; };
        environment.arguments = options.arguments;
        environment.workingFolder = m_dir.path();
        environment.hideDelay = std::chrono::milliseconds(0);
        m_services = std::make_unique<AppServices>(std::move(environment));
        return *m_services;
    }

    AppServices& services() { return *m_services; }
    EventStore& store() { return m_services->store(); }
    FakeNotifier& notifier() { return *m_notifier; }
    FakeLoginItem& loginItem() { return *m_loginItem; }
    QString path(const QString& name) const { return m_dir.filePath(name); }

    static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000)
    {
        const QDeadlineTimer deadline(milliseconds);
        // Tests the condition first, so one that already holds costs no wait; qWait runs the
        // events that let it change.
        while (!condition() && !deadline.hasExpired())
            QTest::qWait(5);
        return condition();
    }

    // What the live monitor reports when its helper dies during a capture.
    void reportUnexpectedStop(const QString& message) { emit m_services->live().unexpectedStop(message); }

    void waitIdle()
    {
        // A fatal failure returns from this function only; the caller carries on.
        ASSERT_TRUE(waitUntil([this] { return !store().isBusy() && !store().isFiltering(); }));
    }

    void loadSample()
    {
        store().openSample();
        waitIdle();
        ASSERT_FALSE(store().events()->events.empty());
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<AppServices> m_services;
    FakeNotifier* m_notifier = nullptr;
    FakeLoginItem* m_loginItem = nullptr;
};
