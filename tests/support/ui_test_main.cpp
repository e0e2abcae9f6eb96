#include "Style/DestructiveStyle.h"

#include <gtest/gtest.h>

#include "ExpectedStepFailures.h"
#include "Shell/GuardedApplication.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <ctime>

// Shared main of the widget tests: offscreen, UTC, en_US, one QApplication,
// and private XDG folders so no test reads or writes the user's settings,
// alerts or autostart entries.
int main(int argc, char** argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    const auto privateFolder = [&home](const char* variable, const char* name) {
        const QString path = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv(variable, QFile::encodeName(path).constData(), 1);
    };
    privateFolder("XDG_CONFIG_HOME", "config");
    privateFolder("XDG_DATA_HOME", "data");
    privateFolder("XDG_CACHE_HOME", "cache");
    privateFolder("XDG_RUNTIME_DIR", "runtime");
    unsetenv("QUESSABRIN_SNAPSHOT_DIR");
    unsetenv("QUESSABRIN_SNAPSHOT_SCREENS");
    unsetenv("QUESSABRIN_ALERTS_PATH");

    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    GuardedApplication app(argc, argv); // the program's own, with its net under the event loop
    // What the net catches is a fault of the test that ran the step, unless
    // it made the step fail on purpose.
    QObject::connect(&app, &GuardedApplication::stepFailed, [](const QString& sentence) {
        if (!ExpectedStepFailures::expected())
            ADD_FAILURE() << "a step failed: " << sentence.toStdString();
    });
    DestructiveStyle::install(); // as the application draws
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
