#include "Analysis/CLIAnalysis.h"
#include "ES/UserResolver.h"
#include "Live/ESLoggerHelper.h"
#include "Shell/AppDelegate.h"
#include "Shell/AppServices.h"
#include "Shell/LaunchArguments.h"
#include "Shell/MainWindow.h"
#include "Shell/SingleInstance.h"
#include "Shell/Snapshotter.h"
#include "Shell/TrayHost.h"
#include "Style/DestructiveStyle.h"

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage
    = "usage: quessabrin --analyse <capture file, \"-\" for the sample incident, or --stream-test>\n"
      "       quessabrin --write-sample <path>\n"
      "       quessabrin --eslogger-helper <fifo path> <application pid> <event names>\n";

// A headless mode named without the arguments it needs. It must not fall
// through to the window: without a display Qt would abort.
bool isIncompleteMode(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
        return false;
    const std::string& mode = arguments[1];
    if (mode == "--analyse" || mode == "--write-sample")
        return arguments.size() < 3;
    return mode == "--eslogger-helper"; // complete, it never returns from runIfRequested
}

// The graphical application: one per login, its services, the main window,
// the tray host; returns the exit status.
int runApplication(QApplication& app)
{
    // A screenshot run renders its own data and never hands it elsewhere.
    const bool snapshotRun = Snapshotter::directory().has_value();
    const QStringList files = parseLaunchArguments(QCoreApplication::arguments(), QDir::currentPath()).files;
    if (!snapshotRun && SingleInstance::forwardToRunning(files))
        return 0;

    AppServices services;
    SingleInstance instance([&services](const QStringList& files) {
        if (!files.isEmpty())
            services.openFiles(files);
        services.reopen();
    });
    // A launch that started at the same moment may have taken the name
    // first: hand over to it. Without a bus this launch runs alone.
    if (!snapshotRun && !instance.claim() && SingleInstance::forwardToRunning(files))
        return 0;

    AppDelegate::install(app, services);

    MainWindow window(services);
    services.attachMainWindow(&window);
    TrayHost tray(services);
    window.show();
    services.applicationLaunched();
    return app.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // Root helper mode comes first; it returns only when not asked for.
    ESLoggerHelper::runIfRequested(argc, argv);

    // The argument list is copied before QApplication may rewrite argv.
    const std::vector<std::string> arguments(argv, argv + argc);

    if (isIncompleteMode(arguments)) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    // The headless modes need no display and run before any Qt object exists.
    // Arguments after the second are ignored.
    if (arguments.size() >= 3) {
        if (arguments[1] == "--write-sample")
            return CLIAnalysis::writeSample(arguments[2]);
        if (arguments[1] == "--analyse")
            return CLIAnalysis::run(
                arguments[2], UserResolver::shared(), stdout, stderr, CLIAnalysis::Ending::exitProcess);
    }

    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quessabrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Quessabrin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quessabrin"));
    DestructiveStyle::install();
    return runApplication(app);
}
