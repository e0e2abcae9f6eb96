#include "Services/ESLoggerHelper.h"
#include "Views/MainWindow.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // Root helper mode comes first; it returns only when not asked for.
    ESLoggerHelper::runIfRequested(argc, argv);

    // The argument list is copied before QApplication may rewrite argv.
    const std::vector<std::string> arguments(argv, argv + argc);
    (void)arguments;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quessabrin"));
    MainWindow window;
    window.show();
    return app.exec();
}
