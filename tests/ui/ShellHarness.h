/*
 * Gives widget tests a real store and services cut off from the user's own settings and desktop.
 * The fixture points settings and environment paths into a temporary folder, fills an
 * AppServices::Environment with fakes and builds the services from it; teardown waits for the
 * store to go idle before destroying them. Helpers poll conditions while the event loop runs,
 * because loading and filtering can finish later than the calls that start them. The dialog fake
 * answers at once from fields the test has set.
 */
#pragma once

#include "../models/AlertCenterFakes.h"
#include "Services/AppServices.h"
#include "Services/Dialogs.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

// Answers the shell's dialogs from the test: the file chooser returns
// `filesToChoose` (empty: cancelled), the save chooser `saveTo` (empty:
// cancelled); every request (and each save request's proposed name) and
// error is recorded.
class FakeDialogs : public Dialogs {
public:
    QStringList filesToChoose;
    QString saveTo;
    std::vector<OpenRequest> openRequests;
    QStringList suggestedNames;
    std::vector<SaveRequest> saveRequests;
    QStringList errors;

    // The callback runs before this returns. A cancelled dialog leaves it uncalled, yet the
    // request is still recorded.
    void chooseFiles(
        QWidget*, const OpenRequest& request, std::function<void(const QStringList&)> chosen) override
    {
        openRequests.push_back(request);
        if (!filesToChoose.isEmpty())
            chosen(filesToChoose);
    }
    void chooseSavePath(
        QWidget*, const SaveRequest& request, std::function<void(const QString&)> chosen) override
    {
        suggestedNames.append(request.suggestedName);
        saveRequests.push_back(request);
        if (!saveTo.isEmpty())
            chosen(saveTo);
    }
    void showError(QWidget*, const QString& text) override { errors.append(text); }
};

// Services on private settings, fake notifier, badge and login item, no
// tray and no launch arguments; the store is the real one. en_US, private
// XDG folders and alerts file.
class ShellHarness : public ::testing::Test {
protected:
    // Derived fixtures that override this call it first, since services() and store() have nothing
    // to return before it.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The variables are set before the services are built, so that whatever reads them at
        // construction already gets the private paths.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
        qputenv("QUESSABRIN_ALERTS_PATH", QFile::encodeName(m_dir.filePath(QStringLiteral("alerts.json"))));

        AppServices::Environment environment;
        environment.liveSettings
            = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("live.ini")), QSettings::IniFormat);
        environment.alerts.settings
            = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("alerts.ini")), QSettings::IniFormat);
        auto notifier = std::make_unique<FakeNotifier>();
        // Kept before ownership moves into the environment; not to be used once the services are
        // gone.
        m_notifier = notifier.get();
        environment.alerts.notifier = std::move(notifier);
        environment.alerts.badge = std::make_unique<FakeBadge>();
        environment.alerts.loginItem = std::make_unique<FakeLoginItem>();
        environment.trayAvailable = [] { return false; };
        environment.arguments = QStringList{QStringLiteral("quessabrin")};
        environment.workingFolder = m_dir.path();
        m_services = std::make_unique<AppServices>(std::move(environment));
    }

    void TearDown() override
    {
        // Loading or filtering may still be running, and the store must not be destroyed under it.
        // The result is ignored, so after 60 s teardown goes on regardless.
        waitUntil([this] { return !store().isBusy() && !store().isFiltering(); });
        m_services.reset();
        qunsetenv("QUESSABRIN_ALERTS_PATH");
    }

    AppServices& services() { return *m_services; }
    EventStore& store() { return m_services->store(); }
    FakeNotifier& notifier() { return *m_notifier; }
    QString tempPath(const QString& name) const { return m_dir.filePath(name); }

    // A file of `content` in the test's folder.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        // An existing file is replaced. The QFile closes on return, so the content is written out
        // before a caller uses the path.
        const QString path = tempPath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Checks about every 5 ms; qWait runs the event loop, without which queued signals would not
    // arrive. The condition is evaluated once more at the end, so one that comes true during the
    // last wait counts. Even an already true one is called twice, so it should have no side
    // effects.
    static bool waitUntil(const std::function<bool()>& condition, int milliseconds = 60000)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!condition() && !deadline.hasExpired())
            QTest::qWait(5);
        return condition();
    }

    // The sample incident, loaded and filtered.
    void loadSample()
    {
        // A failed assertion in this helper ends the helper, not the test that called it.
        store().openSample();
        ASSERT_TRUE(waitUntil([this] { return !store().isBusy() && !store().isFiltering(); }));
        ASSERT_FALSE(store().events()->empty());
    }

    void waitIdle()
    {
        ASSERT_TRUE(waitUntil([this] { return !store().isBusy() && !store().isFiltering(); }));
    }

    static void show(QWidget& widget, QSize size = {1440, 900}) { showExposed(widget, size); }

    // Searches all descendants. A missing widget fails the test without stopping it and yields
    // null.
    template <class T> static T* find(QWidget& root, const QString& name)
    {
        T* found = root.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

private:
    // Declared first, so it is removed last, after the services that keep files in it.
    QTemporaryDir m_dir;
    std::unique_ptr<AppServices> m_services;
    FakeNotifier* m_notifier = nullptr;
};
