#include "Analysis/CLIAnalysis.h"
#include "ES/UserResolver.h"
#include "Live/ESLoggerHelper.h"
#include "Shell/MainWindow.h"

#include <QApplication>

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
    QApplication::setApplicationName(QStringLiteral("Quessabrin"));
    MainWindow window;
    window.show();
    return app.exec();
}
