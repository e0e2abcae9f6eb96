// The window's side of the executable: a module that main loads only when
// it opens a window, so that the headless modes never load Qt.
#include "WindowEntry.h"

#include "Services/AppServices.h"
#include "Services/LaunchArguments.h"
#include "Shell/AppDelegate.h"
#include "Shell/ExportProgress.h"
#include "Shell/GuardedApplication.h"
#include "Shell/MainWindow.h"
#include "Shell/SingleInstance.h"
#include "Shell/Snapshotter.h"
#include "Shell/TrayHost.h"
#include "Store/LocalPath.h"
#include "Style/DestructiveStyle.h"

#include <QApplication>
#include <QDir>
#include <QSettings>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The sanitizer builds tear everything down at the end, so that every
// screen is destroyed under their checks and the leak check runs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kEndWithoutTeardown = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kEndWithoutTeardown = false;
#else
constexpr bool kEndWithoutTeardown = true;
#endif
#else
constexpr bool kEndWithoutTeardown = true;
#endif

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
int runApplication(GuardedApplication& app, const std::vector<std::string>& argv)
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
    // A step that failed past every owner's own edge is told where the
    // store's failures are.
    QObject::connect(&app, &GuardedApplication::stepFailed, &services.store(),
        [&services](const QString& sentence) { services.store().setLastError(sentence); });

    MainWindow window(services);
    services.attachMainWindow(&window);
    TrayHost tray(services);
    window.show();
    services.applicationLaunched();
    const int status = app.exec();

    // The quit: the windows go at once, an export under way is finished or
    // cancelled (never left half-written), the settings and the alerts reach
    // their files. The live capture was released when the loop ended.
    for (QWidget* topLevel : QApplication::topLevelWidgets())
        topLevel->hide();
    ExportProgress::settleBeforeQuit(services.exports());
    QSettings().sync();
    services.alerts().waitForSaved();
    if (kEndWithoutTeardown) {
        // Nothing else needs freeing, and the teardown of the screens and
        // the captures is what a quit waited for: 35-560 ms with 78,720
        // events loaded (bench/quit_time.sh), against 20-70 ms without it;
        // a load under way is not waited for either.
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}

QtMessageHandler g_earlierHandler = nullptr;

// Installed while QApplication starts its platform. Qt ends the process with
// abort() when no platform can start, as when DISPLAY names an X server that
// cannot be reached (a stale DISPLAY over ssh): the process ends with status
// 2 and the reason instead. Other messages go where they went.
void platformStartHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        if (g_earlierHandler)
            g_earlierHandler(type, context, message);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        return;
    }
    // Qt's own text advises reinstalling; the platform's warnings before it
    // already say what failed.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr, "quessabrin: the window cannot open: no display could be reached (DISPLAY=%s%s%s)\n",
        display ? display : "", wayland ? ", WAYLAND_DISPLAY=" : "", wayland ? wayland : "");
    std::fflush(stderr);
    std::_Exit(2);
}

} // namespace

extern "C" int quessabrinRunWindow(int* argc, char** argv)
{
    // The argument list is copied before QApplication may rewrite argv.
    const std::vector<std::string> arguments(argv, argv + *argc);
    g_earlierHandler = qInstallMessageHandler(platformStartHandler);
    GuardedApplication app(*argc, argv);
    qInstallMessageHandler(g_earlierHandler);
    QCoreApplication::setOrganizationName(QStringLiteral("Quessabrin"));
    QCoreApplication::setApplicationName(QStringLiteral("Quessabrin"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quessabrin"));
    DestructiveStyle::install();
    return runApplication(app, arguments);
}
