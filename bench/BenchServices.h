#pragma once

#include "Services/AppServices.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

// The application's services as main builds them, on private settings in
// `home` and the alerts file home/alerts.json, with no tray.
inline std::unique_ptr<AppServices> makeBenchServices(const QTemporaryDir& home)
{
    qputenv("QUESSABRIN_ALERTS_PATH", QFile::encodeName(home.filePath(QStringLiteral("alerts.json"))));
    AppServices::Environment environment;
    environment.liveSettings
        = std::make_unique<QSettings>(home.filePath(QStringLiteral("live.ini")), QSettings::IniFormat);
    environment.alerts.settings
        = std::make_unique<QSettings>(home.filePath(QStringLiteral("alerts.ini")), QSettings::IniFormat);
    environment.trayAvailable = [] { return false; };
    environment.arguments = QStringList{QStringLiteral("quessabrin")};
    return std::make_unique<AppServices>(std::move(environment));
}
