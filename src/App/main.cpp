#include "Analysis/CLIAnalysis.h"
#include "ES/UserResolver.h"
#include "Live/ESLoggerHelper.h"
#include "Services/AppServices.h"
#include "Services/LaunchArguments.h"
#include "Shell/AppDelegate.h"
#include "Shell/MainWindow.h"
#include "Shell/SingleInstance.h"
#include "Shell/Snapshotter.h"
#include "Shell/TrayHost.h"
#include "Store/LocalPath.h"
#include "Style/DestructiveStyle.h"

#include <QApplication>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr const char* kUsage
    = "usage: quessabrin --analyse <capture file, \"-\" for the sample incident, or --stream-test>\n"
      "       quessabrin --write-sample <path>\n"
      "       quessabrin --eslogger-helper <fifo path> <application pid> <event names>\n"
      "       quessabrin [--screen <name>] [--sample] [capture file ...]\n";

// A mode or option named without the value it needs. It must not fall
// through to the window: without a display Qt would abort.
bool isIncompleteMode(const std::vector<std::string>& arguments)
{
    if (arguments.size() < 2)
        return false;
    const std::string& mode = arguments[1];
    if (mode == "--analyse" || mode == "--write-sample")
        return arguments.size() < 3;
    if (mode == "--eslogger-helper")
        return true; // complete, it never returns from runIfRequested
    // The window reads the name after the first "--screen".
    const auto screen = std::find(arguments.begin() + 1, arguments.end(), "--screen");
    return screen != arguments.end() && screen + 1 == arguments.end();
}

// The current folder as LocalPath text, its bytes kept.
QString currentFolder()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return QDir::currentPath();
        buffer.resize(buffer.size() * 2);
    }
    return LocalPath::fromBytes(QByteArray(buffer.data()));
}

// The graphical application: one per login, its services, the main window,
// the tray host; returns the exit status. `argv` is the command line as the
// system gave it: QCoreApplication::arguments() would turn the bytes of a
// name that is not UTF-8 into U+FFFD.
int runApplication(QApplication& app, const std::vector<std::string>& argv)
{
    QStringList arguments;
    for (const std::string& argument : argv)
        arguments.append(LocalPath::fromBytes(QByteArray::fromStdString(argument)));
    const QString folder = currentFolder();

    // A screenshot run renders its own data and never hands it elsewhere.
    // Files go over as absolute paths, named from this launch's folder.
    const bool snapshotRun = Snapshotter::directory().has_value();
    const QStringList files = parseLaunchArguments(arguments, folder).files;
    if (!snapshotRun && SingleInstance::forwardToRunning(files))
        return 0;

    AppServices::Environment environment;
    environment.arguments = arguments;
    environment.workingFolder = folder;
    AppServices services(std::move(environment));
    SingleInstance instance([&services](const QStringList& files) {
        if (!files.isEmpty())
            services.openFiles(files);
        services.reopen();
    });
    // A launch that started at the same moment may have taken the name
    // first: hand over to it. Without a bus this launch runs alone.
    if (!snapshotRun && !instance.claim() && SingleInstance::forwardToRunning(files))
        return 0;

    // The screenshot run, when the environment asks for one, starts once the
    // window has appeared and the launch's loads have begun.
    QObject::connect(&services, &AppServices::mainWindowFirstAppeared, &services,
        [&services] { Snapshotter::run(services); });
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
    return runApplication(app, arguments);
}
