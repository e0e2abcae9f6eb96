#include "Shell/AppDelegate.h"

#include "Services/AppServices.h"

#include <QApplication>

namespace AppDelegate {

void install(QApplication& application, AppServices& services)
{
    // Closing the window hides the application only while a tray icon
    // remains to bring it back.
    const auto applyQuitRule
        = [&services] { QApplication::setQuitOnLastWindowClosed(!services.runsInBackground()); };
    applyQuitRule();
    QObject::connect(&services, &AppServices::runsInBackgroundChanged, &services, applyQuitRule);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &services,
        [&services] { services.applicationWillTerminate(); });
}

} // namespace AppDelegate
