#pragma once

#include "Live/LiveMonitor.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// What the user reads when eslogger is refused for want of Full Disk Access.
inline const QString kFullDiskAccess
    = QStringLiteral("eslogger was refused: Quessabrin needs Full Disk Access. "
                     "Grant it in System Settings \u203A Privacy & Security "
                     "\u203A Full Disk Access (see ES Setup), then start again.");

// Results arrive through the event loop, and a stopped watchdog is deleted
// through it: each poll turns it for a moment.
inline bool waitFor(
    const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
{
    return waitUntil(done, limit, [] { QTest::qWait(10); });
}

// One eslogger event of a process other than the test's.
inline std::string exitEventLine()
{
    return R"({"schema_version":1,"version":7,"event_type":15,"time":"2026-12-12T10:00:00.100Z","seq_num":1,)"
           R"("global_seq_num":1,"process":{"audit_token":{"pid":3999999,"pidversion":1,"euid":0,"ruid":0,)"
           R"("auid":501},"executable":{"path":"/bin/sh"},"ppid":1},"event":{"exit":{"stat":0}}})"
           "\n";
}

// `body` as an executable /bin/sh script at `path`; returns `path`.
inline QString writeShellScript(const QString& path, const QByteArray& body)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// A live monitor's surroundings in a private folder: its settings, a
// temporary folder for the capture folders, and scripts standing in for the
// programs it starts.
class LiveMonitorFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("tmp")));
        m_settings = std::make_unique<QSettings>(settingsPath(), QSettings::IniFormat);
    }

    QString settingsPath() const { return m_dir.filePath(QStringLiteral("settings.ini")); }
    QString temporaryFolder() const { return m_dir.filePath(QStringLiteral("tmp")); }

    // Fast timings, the private temporary folder, and the privileged command
    // run by /bin/sh itself; the eslogger and the clock are the defaults.
    LiveMonitor::Environment fastEnvironment() const
    {
        using std::chrono::milliseconds;
        auto env = LiveMonitor::defaultEnvironment();
        env.temporaryFolder = temporaryFolder();
        env.analysisDelay = milliseconds(20);
        env.helperPollInterval = milliseconds(20);
        env.helperPolls = 1000; // the real helper takes 1.5 s to report; a loaded machine more
        env.watchdogInterval = milliseconds(200);
        env.launcher = {PrivilegedLauncher::Kind::direct, QStringLiteral("/bin/sh")};
        return env;
    }

    // The real helper code with the stand-in eslogger.
    static void useTestHelper(LiveMonitor::Environment& env)
    {
        env.esloggerPath = QStringLiteral(QUESSABRIN_TEST_ESLOGGER);
        env.helperExecutable = QStringLiteral(QUESSABRIN_LIVE_TEST_HELPER);
    }

    QString script(const QString& name, const QByteArray& body)
    {
        return writeShellScript(m_dir.filePath(name), body);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
};
