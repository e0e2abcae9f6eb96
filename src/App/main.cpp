#include "Analysis/CLIAnalysis.h"
#include "ES/UserResolver.h"
#include "Live/ESLoggerHelper.h"
#include "Shell/MainWindow.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // Root helper mode comes first; it returns only when not asked for.
    ESLoggerHelper::runIfRequested(argc, argv);

    // The argument list is copied before QApplication may rewrite argv.
    const std::vector<std::string> arguments(argv, argv + argc);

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
